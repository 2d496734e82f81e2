/*
 * Turns a computed pivot matrix into an HTML table. ToHtml walks the matrix row by row, skips
 * cells covered by an earlier span and asks GetCellStyle for the look of the rest. GetCellStyle
 * gathers the cell's row and column facts in a TStyleContext, lets CaseStyle choose by position,
 * with DataCellStyle for plain data cells, and then fills gaps in the fixed area from the grid.
 * PivotGridTable has to run Build before ToHtml, since the styles and spans are read from the
 * built cells.
 */
#include "render/PivotHtml.h"

#include "base/TextHelpers.h"
#include "db/DataSet.h"
#include "model/KxPivotGrid.h"
#include "render/ControlStyle.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace kx {

namespace {

bool Missing(TColor C) {
  return C == clNone;
}

bool Missing(const TkxFont* F) {
  return !F || F->IsDefault();
}

// What one cell's style depends on besides the case table: the row's data
// field, the block's row level and the column's total level.
class TStyleContext {
public:
  TStyleContext(const TkxPivotGrid& Grid, int32_t Col, int32_t Row)
      : G(Grid), M(Grid.Cells), Col(Col), Row(Row), R(Grid.RowFields.Count()),
        C(Grid.ColFields.Count()), D(Grid.DataFields.Count()) {
    // Column R, right after the R row headings, holds the cell that names the row's data field. A
    // matrix narrower than that leaves Item null.
    const TKGridCell* Name = CellAt(R, Row);
    Item = Name ? Name->Item : nullptr;
  }

  // The field lists and the matrix can disagree before a build, so a position outside the matrix
  // gives null instead of a read past its end.
  const TKGridCell* CellAt(int32_t X, int32_t Y) const {
    if (X < 0 || Y < 0 || X >= M.ColCount() || Y >= M.RowCount()) return nullptr;
    return &M.Cell(X, Y);
  }
  const TFieldItem* RowField(int L) const {
    return L >= 0 && L < R ? G.RowFields.GetItem(L) : nullptr;
  }
  const TFieldItem* ColField(int K) const {
    return K >= 0 && K < C ? G.ColFields.GetItem(K) : nullptr;
  }

  // The first heading row k <= C-2 whose cell in this column spans more
  // than one row: the column totals column field k; -1 for a data column.
  int TotalLevel() const {
    // The last heading row, C - 1, is left out. With C = 3 only rows 0 and 1 are tested, and with
    // C = 1 no column counts as a total.
    for (int K = 0; K <= C - 2; ++K)
      if (CellAt(Col, K) && M.RowSpan(Col, K) > 1) return K;
    return -1;
  }
  // The first row heading column whose cell in the block's first row
  // carries an item or a marker; -1 when none.
  int RowLevel() const {
    int Index = Item ? G.DataFields.IndexOf(Item) : 0;
    // A block has one row per data field, so stepping back by the field's index reaches its first
    // row: index 2 in row 7 gives row 5. An unknown field (-1) counts as 0.
    int32_t First = Row - std::max(Index, 0);
    for (int L = 0; L < R; ++L) {
      const TKGridCell* Cell = CellAt(L, First);
      if (Cell && (Cell->Item || Cell->Marker)) return L;
    }
    return -1;
  }

  const TkxPivotGrid& G;
  const TPivotCells& M;
  const int32_t Col, Row;
  const int R, C, D;
  const TFieldItem* Item = nullptr; // the row's data field
};

void DataCellStyle(const TStyleContext& X, TPivotCellStyle& S) {
  // Looks are taken in order: the data field, the row level's field, then the column field.
  // Background and font are settled separately, so they may come from different fields.
  S.Background = X.Item ? X.Item->Color : clNone;
  S.Font = X.Item ? &X.Item->Font : nullptr;
  int L = X.RowLevel();
  if (const TFieldItem* Level = X.RowField(L);
      Level && (Missing(S.Background) || Missing(S.Font) || !Level->ShowTotal)) {
    // The rows of a hidden subtotal band take the row field's look whole.
    if (L < X.R - 1 && !Level->ShowTotal) {
      // This overwrites even a colour or font the data field set itself. A value missing here too
      // can still come from the column field below.
      S.Background = Level->Color;
      S.Font = &Level->Font;
    } else {
      if (Missing(S.Background)) S.Background = Level->Color;
      if (Missing(S.Font)) S.Font = &Level->Font;
    }
  }
  if (!Missing(S.Background) && !Missing(S.Font)) return;
  int K = X.TotalLevel();
  // A total column uses the total look of the field it totals, any other column the plain look of
  // the last column field. Without column fields the index is -1 and Field is null.
  const TFieldItem* Field = K >= 0 ? X.ColField(K) : X.ColField(X.C - 1);
  if (!Field) return;
  if (Missing(S.Background)) S.Background = K >= 0 ? Field->TotalColor : Field->Color;
  if (Missing(S.Font)) S.Font = K >= 0 ? &Field->TotalFont : &Field->Font;
}

void CaseStyle(const TStyleContext& X, TPivotCellStyle& S) {
  const TkxPivotGrid& G = X.G;
  const TFieldItem* Item = X.Item;
  const int32_t Col = X.Col, Row = X.Row;
  // The grand total takes the last D rows: with 12 rows and 2 data fields, rows 10 and 11.
  const bool GrandRows = G.ShowGrandTotalX && Row >= X.M.RowCount() - X.D;
  const bool GrandCol = G.ShowGrandTotalY && Col == X.M.ColCount() - 1;
  // The order of the branches matters, since their areas overlap: the corner also lies in the
  // heading rows, and the grand total rows also cross the row heading columns.
  if (Col == 0 && Row == 0) {
    S.LineColor = G.Colors.FixedCellLines;
    S.Background = G.CornerColor;
  } else if (GrandRows && Col <= X.R) {
    S.LineColor = G.Colors.FixedCellLines;
    S.Background = Item && !Missing(Item->FixedColor) ? Item->FixedColor : G.GrandTotalFixedColor;
    S.Font = Item && !Missing(&Item->FixedFont) ? &Item->FixedFont : &G.GrandTotalFixedFont;
  } else if (GrandRows) {
    S.Background = Item && !Missing(Item->Color) ? Item->Color : G.GrandTotalColor;
    S.Font = Item && !Missing(&Item->Font) ? &Item->Font : &G.GrandTotalFont;
    // Where grand total row and grand total column meet, no column field is consulted.
    if (GrandCol) return;
    if (const TFieldItem* Field = X.ColField(X.TotalLevel())) {
      if (Missing(S.Background)) S.Background = Field->TotalColor;
      if (Missing(S.Font)) S.Font = &Field->TotalFont;
    }
  } else if (GrandCol && Row == 0) {
    S.LineColor = G.Colors.FixedCellLines;
    S.Background = G.GrandTotalFixedColor;
    S.Font = &G.GrandTotalFixedFont;
  } else if (GrandCol && Row >= X.C) {
    S.Background = Item && !Missing(Item->Color) ? Item->Color : G.GrandTotalColor;
    S.Font = Item && !Missing(&Item->Font) ? &Item->Font : &G.GrandTotalFont;
  } else if (Col < X.R) {
    S.LineColor = G.Colors.FixedCellLines;
    const TFieldItem* Field = X.RowField(Col);
    S.Background = Field->FixedColor;
    S.Font = &Field->FixedFont;
  } else if (Col == X.R && Row >= X.C) {
    S.LineColor = G.Colors.FixedCellLines;
    const TFieldItem* Level = X.RowField(X.RowLevel());
    S.Background = Item && !Missing(Item->FixedColor) ? Item->FixedColor
                   : Level                            ? Level->FixedColor
                                                      : clNone;
    S.Font = Item && !Missing(&Item->FixedFont) ? &Item->FixedFont
             : Level                            ? &Level->FixedFont
                                                : nullptr;
  } else if (Row < X.C) {
    S.LineColor = G.Colors.FixedCellLines;
    const TFieldItem* Field = X.ColField(Row);
    // Same rule as TotalLevel: a heading above the last heading row that spans several rows is a
    // total's heading.
    bool TotalHeading = Row < X.C - 1 && X.M.RowSpan(Col, Row) > 1;
    S.Background = TotalHeading ? Field->TotalFixedColor : Field->FixedColor;
    S.Font = TotalHeading ? &Field->TotalFixedFont : &Field->FixedFont;
  } else {
    DataCellStyle(X, S);
  }
}

void AppendInt(std::string& S, int64_t V) {
  // The longest 64-bit value has 20 characters with its sign, so to_chars cannot run out of room.
  // It writes no terminating zero, hence the append up to Res.ptr.
  char Buf[24];
  auto Res = std::to_chars(Buf, Buf + sizeof Buf, V);
  S.append(Buf, Res.ptr);
}

const char* HAlignWord(int32_t A) {
  switch (A) {
  case 1:
    return "center";
  case 2:
    return "right";
  case 3:
    return "justify";
  default:
    return nullptr;
  }
}

const char* VAlignWord(int32_t A) {
  switch (A) {
  case 0:
    return "top";
  case 2:
    return "bottom";
  default:
    return nullptr;
  }
}

} // namespace

// The returned Font points into the grid or one of its items, so the style must not outlive them.
TPivotCellStyle GetCellStyle(const TkxPivotGrid& Grid, int32_t Col, int32_t Row) {
  TPivotCellStyle S;
  TStyleContext X(Grid, Col, Row);
  CaseStyle(X, S);
  if (Row < Grid.FixedRows || Col < Grid.FixedCols) {
    if (Missing(S.Background)) S.Background = Grid.Colors.FixedCellBkGnd;
    if (Missing(S.Font)) S.Font = &Grid.FixedFont;
  }
  // Alignment applies only right of the data field's name column and below the headings; other
  // cells keep the defaults 0 and 1.
  if (Col > X.R && Row >= X.C && X.Item) {
    S.HAlign = X.Item->HAlign;
    S.VAlign = X.Item->VAlign;
  }
  return S;
}

std::string PivotColorToHtml(TColor Color) {
  return ColorToHtml(Color);
}

std::string PivotFontCss(const TkxFont& Font) {
  std::string S = "font:";
  if (Font.Style() & FontStyleBit(fsItalic)) S += "italic ";
  if (Font.Style() & FontStyleBit(fsBold)) S += "bold ";
  // Bold, size 12, no name and clDefault give "font:bold 12px verdana;". The CSS shorthand needs
  // the size before the family, so a size is written even when the font has none.
  if (Font.Size() <= 0) {
    S += "100% ";
  } else {
    AppendInt(S, Font.Size());
    S += "px ";
  }
  S += Font.Name().empty() || Font.Name() == "default" ? std::string("verdana")
                                                       : CssFontName(Font.Name());
  S += ';';
  if (Font.Color() != clDefault) S += "color:" + PivotColorToHtml(Font.Color()) + ";";
  return S;
}

std::string ToHtml(const TkxPivotGrid& Grid) {
  const TPivotCells& M = Grid.Cells;
  const int32_t Cols = M.ColCount(), Rows = M.RowCount();
  int64_t Width = 0;
  for (int32_t C = 0; C < Cols; ++C)
    Width += M.ColWidths(C);
  std::string H;
  H.reserve(size_t(Rows) * size_t(Cols) * 48 + 128);
  H += "<table width=";
  AppendInt(H, Width);
  H += " border=1";
  if (Grid.Colors.CellBkGnd != clNone)
    H += " bgcolor=" + PivotColorToHtml(Grid.Colors.CellBkGnd) +
         " bordercolor=" + PivotColorToHtml(Grid.Colors.CellLines);
  H += " style=\" border-collapse: collapse;" + PivotFontCss(Grid.Font()) + "\">";
  // Cells inside the rectangle of a spanning cell written before them; a
  // span past the matrix is written as it is and covers what lies inside.
  std::vector<bool> Covered(size_t(Rows) * size_t(Cols));
  for (int32_t R = 0; R < Rows; ++R) {
    H += "<tr height=";
    AppendInt(H, M.RowHeights(R));
    H += "px>";
    for (int32_t C = 0; C < Cols; ++C) {
      // Covered is one flat array, row after row: with 5 columns, row 2, column 3 is entry 13.
      if (Covered[size_t(R) * size_t(Cols) + size_t(C)]) continue;
      TPivotCellStyle S = GetCellStyle(Grid, C, R);
      H += "<td";
      if (S.Background != clNone) H += " bgcolor=" + PivotColorToHtml(S.Background);
      // A column of width 0 still gets its cell, which keeps the columns aligned, but its text is
      // left out below.
      H += " width=";
      AppendInt(H, M.ColWidths(C));
      H += "px";
      int32_t ColSpan = M.ColSpan(C, R), RowSpan = M.RowSpan(C, R);
      if (ColSpan > 1) {
        H += " colspan=";
        AppendInt(H, ColSpan);
      }
      if (RowSpan > 1) {
        H += " rowspan=";
        AppendInt(H, RowSpan);
      }
      if (ColSpan > 1 || RowSpan > 1) {
        // The sum is made in 64 bits so a huge span cannot overflow, then cut at the edge: row 3
        // with span 3 in 4 rows stops at 4.
        int32_t ToRow = int32_t(std::min<int64_t>(int64_t(R) + RowSpan, Rows));
        int32_t ToCol = int32_t(std::min<int64_t>(int64_t(C) + ColSpan, Cols));
        for (int32_t Y = R; Y < ToRow; ++Y)
          for (int32_t X = C; X < ToCol; ++X)
            Covered[size_t(Y) * size_t(Cols) + size_t(X)] = true;
      }
      if (const char* A = S.HAlign != 0 ? HAlignWord(S.HAlign) : nullptr) {
        H += " align=";
        H += A;
      }
      if (const char* A = S.VAlign != 1 ? VAlignWord(S.VAlign) : nullptr) {
        H += " valign=";
        H += A;
      }
      std::string Style;
      // A font equal to the grid's is not repeated, because the table's own style already sets it.
      if (!Missing(S.Font) && !S.Font->IsEqual(Grid.Font())) Style = PivotFontCss(*S.Font);
      if (S.LineColor != clNone && S.LineColor != Grid.Colors.CellLines)
        Style += "border-color:" + PivotColorToHtml(S.LineColor);
      if (!Style.empty()) H += " style=\"" + Style + "\"";
      H += '>';
      // A typed value never reads as a placeholder of the page around it.
      if (M.ColWidths(C) > 0) H += StrToPageText(M.Cell(C, R).Text);
      H += "</td>";
    }
    H += "</tr>";
  }
  H += "</table>";
  return H;
}

std::string PivotGridTable(TkxPivotGrid& Grid, TDataSet* QueryData) {
  // The grid takes the data set even when it is null or closed; the matrix is then not rebuilt.
  Grid.DataSet = QueryData;
  if (!QueryData || !QueryData->Active()) return {};
  Grid.Build();
  return ToHtml(Grid);
}

} // namespace kx
