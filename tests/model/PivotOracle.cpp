// The plain transcription. Where the table's definition was mended, the
// mend is written here the same way: texts of columns are their values'
// texts in the process formats; Null sorts first and equal values keep the
// order the walk met them; a row's column texts are looked for among the
// column headings only; a span is only set on a cell inside the matrix;
// the counts of subtotal and grand-total rows are summed as whole numbers.
#include "PivotOracle.h"

#include "base/FormatSettings.h"
#include "base/SysUtils.h"
#include "base/Utf8.h"
#include "db/DataSet.h"
#include "db/FieldTypes.h"
#include "db/Fields.h"
#include "model/KxPivotGrid.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kx::test {

namespace {

// Computes the pivot table the slow, direct way, for tests to compare with. Run lays out the row
// headings, then the column headings, puts the records' texts into the cells, totals down the
// columns, then along the rows, and last hides what is not shown. Markers in the matrix carry the
// structure between these steps: 1 on a grand total, L + 2 on a row heading or a column total of
// level L. To find the values under a heading, the data set is walked again, filtered by the
// TParent pairs above it.
struct TParent {
  std::string Name;
  Variant Value;
};

struct TRunning {
  bool Empty = true;
  Variant Value;
  int64_t Count = 0;
  int32_t Row = 0;
};

bool SameVariant(const Variant& A, const Variant& B) {
  if (A.IsNull() || B.IsNull()) return A.IsNull() && B.IsNull();
  if (A.IsString() || B.IsString())
    return A.IsString() && B.IsString() && A.GetString() == B.GetString();
  return A.AsDouble() == B.AsDouble();
}

class TOracle {
public:
  TOracle(TkxPivotGrid& Grid, TDataSet& DataSet) : G(Grid), DS(DataSet) {}

  TPivotOracleResult Run() {
    TPivotOracleResult Res;
    M.SetRowCount(0);
    M.SetColCount(0);
    // Removes the fields the data set lacks from the grid itself, before R, C and D are counted.
    // Walking from the end keeps a deletion from shifting items not yet visited.
    for (TFieldCollection* List : {&G.RowFields, &G.ColFields, &G.DataFields})
      for (int I = List->Count() - 1; I >= 0; --I)
        if (!DS.FindField(List->GetItem(I)->FieldName)) List->Delete(I);
    R = G.RowFields.Count();
    C = G.ColFields.Count();
    D = G.DataFields.Count();
    DS.First();
    if (R == 0 || C == 0 || D == 0 || DS.Eof()) {
      Res.Cells = M;
      return Res;
    }
    // Any failure in the steps below ends in an empty matrix; FixedCols and FixedRows are set last
    // and so stay as they were.
    try {
      M.SetColCount(100);
      M.SetRowCount(100);
      RowHeadings();
      ColHeadings();
      M.SetRowSpan(0, 0, C);
      M.SetColSpan(0, 0, R + 1);
      M.SetRowSpan(M.ColCount() - 1, 0, C);
      FillValues();
      for (int32_t Col = R + 1; Col < M.ColCount(); ++Col)
        CalcColTotals(Col);
      for (int32_t Row = C; Row < M.RowCount(); ++Row)
        CalcRowTotals(Row);
      Visibility();
      Res.FixedCols = R + 1;
      Res.FixedRows = C;
    } catch (...) {
      M.SetRowCount(0);
      M.SetColCount(0);
    }
    Res.Cells = M;
    return Res;
  }

private:
  const TFieldItem& RF(int I) { return *G.RowFields.GetItem(I); }
  const TFieldItem& CF(int I) { return *G.ColFields.GetItem(I); }
  const TFieldItem& DF(int I) { return *G.DataFields.GetItem(I); }
  std::string Text(const std::string& Column) { return DS.FieldByName(Column).Value().AsString(); }

  std::vector<Variant> CollectValues(const TFieldItem& F, const std::vector<TParent>& Parents) {
    std::vector<Variant> List;
    for (DS.First(); !DS.Eof(); DS.Next()) {
      bool Match = true;
      for (const TParent& P : Parents)
        if (Text(P.Name) != P.Value.AsString()) Match = false;
      if (!Match) continue;
      TField& Field = DS.FieldByName(F.FieldName);
      // A type without a conversion here, such as flBool or flNone, leaves Null for each record
      // and so gives a single heading.
      Variant V = Variant::Null();
      if (F.DataType == flText) V = Variant(Field.Value().AsString());
      if (F.DataType == flNumber) V = Variant(Field.AsFloat());
      if (F.DataType == flDate || F.DataType == flTime)
        V = Variant::FromDateTime(Field.AsDateTime());
      bool Known = false;
      // Two numbers that differ but print alike stay two headings; FillValues matches by text and
      // puts the records of both under the first.
      for (const Variant& W : List)
        if (SameVariant(W, V)) Known = true;
      if (!Known) List.push_back(V);
    }
    std::stable_sort(List.begin(), List.end(), [&](const Variant& A, const Variant& B) {
      if (F.DataType == flText) return Utf8CompareText(A.AsString(), B.AsString()) < 0;
      if (A.IsNull() || B.IsNull()) return A.IsNull() && !B.IsNull();
      return A.AsDouble() < B.AsDouble();
    });
    return List;
  }

  // Names the D rows of a block in column R. The Item pointers lead into the grid's own list, and
  // row heights and totals read them later, so each block needs this call.
  void DataNames(int32_t Row) {
    for (int J = 0; J < D; ++J) {
      M.Cell(R, Row + J).Text = DF(J).Caption;
      M.Cell(R, Row + J).Item = &DF(J);
    }
  }

  // Each value gets a block of D rows, followed by the blocks of the next level; Cursor is the
  // next free row. Returns the rows added, nested ones included.
  int32_t AddRowHeaders(int L, const std::vector<TParent>& Parents) {
    int32_t Start = Cursor;
    for (const Variant& V : CollectValues(RF(L), Parents)) {
      M.SetRowCount(Cursor + D);
      M.Cell(L, Cursor).Text = V.AsString();
      M.Cell(L, Cursor).Marker = L + 2;
      M.SetColSpan(L, Cursor, R - L);
      M.SetRowSpan(L, Cursor, D);
      DataNames(Cursor);
      int32_t BlockStart = Cursor;
      Cursor += D;
      if (L != R - 1) {
        std::vector<TParent> P = Parents;
        P.push_back({RF(L).FieldName, V});
        int32_t Added = AddRowHeaders(L + 1, P);
        if (Added > 0) M.SetRowSpan(L, BlockStart + D, Added);
      }
    }
    return Cursor - Start;
  }

  void RowHeadings() {
    for (int32_t Col = 0; Col <= R - 2; ++Col)
      M.SetColWidths(Col, G.Indent);
    Cursor = C;
    AddRowHeaders(0, {});
    M.SetRowCount(Cursor + D);
    M.Cell(0, Cursor).Text = G.GrandTotalCaption;
    M.Cell(0, Cursor).Marker = 1;
    M.SetColSpan(0, Cursor, R);
    M.SetRowSpan(0, Cursor, D);
    DataNames(Cursor);
    M.SetColWidths(R - 1, RF(R - 1).Width);
    M.SetColWidths(R, DF(0).Width);
    for (int32_t Row = C; Row < M.RowCount(); ++Row)
      M.SetRowHeights(Row, M.Cell(R, Row).Item->Height);
  }

  void GrowCols() {
    if (Cursor > M.ColCount() - 1) M.SetColCount(M.ColCount() + 100);
  }

  // Unlike a row heading, a column heading shares its place with its first nested one, and its
  // total column comes after them. With R = 1, a year at column 2 over two months without totals
  // takes columns 2 and 3, its total column 4, and the next year starts at 5.
  int32_t AddColHeaders(int L, const std::vector<TParent>& Parents) {
    int32_t Start = Cursor;
    for (const Variant& V : CollectValues(CF(L), Parents)) {
      GrowCols();
      M.Cell(Cursor, L).Text = V.AsString();
      Headings.insert({Cursor, L});
      int32_t First = Cursor;
      if (L != C - 1) {
        std::vector<TParent> P = Parents;
        P.push_back({CF(L).FieldName, V});
        M.SetColSpan(First, L, AddColHeaders(L + 1, P));
      }
      if (CF(L).ShowTotal) {
        ++Cursor;
        GrowCols();
        M.SetRowSpan(Cursor, L, C - L);
        M.Cell(Cursor, L).Marker = L + 2;
        M.Cell(Cursor, L).Text = CF(L).TotalCaption;
        Headings.insert({Cursor, L});
      }
      ++Cursor;
    }
    int32_t Used = Cursor - Start;
    // Leaves Cursor on the last column used, not the next free one, which is what the caller's own
    // steps forward start from.
    --Cursor;
    return Used;
  }

  void ColHeadings() {
    M.SetColCount(100);
    Cursor = R + 1;
    AddColHeaders(0, {});
    M.SetColCount(Cursor + 2);
    M.Cell(M.ColCount() - 1, 0).Marker = 1;
    M.Cell(M.ColCount() - 1, 0).Text = G.GrandTotalCaption;
    for (int32_t Col = R + 1; Col < M.ColCount(); ++Col) {
      M.SetColWidths(Col, CF(C - 1).Width);
      for (int K = C - 2; K >= 0; --K)
        if (M.Cell(Col, K).Item || M.Cell(Col, K).Marker) M.SetColWidths(Col, CF(K).TotalWidth);
    }
    if (G.ShowGrandTotalY) M.SetColWidths(M.ColCount() - 1, G.GrandTotalWidth);
    for (int K = 0; K < C; ++K)
      M.SetRowHeights(K, CF(K).Height);
  }

  void FillValues() {
    for (DS.First(); !DS.Eof(); DS.Next()) {
      int32_t Row = C;
      // Each level searches on from where the level above stopped, so a city is found under its
      // own region and not under an earlier one that has a city of the same name. A search without
      // a match stops at the last block.
      for (int L = 0; L < R; ++L) {
        std::string T = Text(RF(L).FieldName);
        while (Row < M.RowCount() - D &&
               !(M.Cell(L, Row).Marker == L + 2 && M.Cell(L, Row).Text == T))
          Row += D;
      }
      int32_t Col = R + 1;
      for (int L = 0; L < C; ++L) {
        std::string T = Text(CF(L).FieldName);
        while (Col < M.ColCount() - 1 && !(Headings.count({Col, L}) && M.Cell(Col, L).Text == T))
          ++Col;
      }
      if (Row < C || Col < R + 1) continue;
      for (int J = 0; J < D; ++J) {
        const Variant& V = DS.FieldByName(DF(J).FieldName).Value();
        if (V.IsEmptyOrNull()) continue;
        std::string& Cell = M.Cell(Col, Row + J).Text;
        if (!Cell.empty()) Cell += G.DataDelimiter;
        Cell += V.AsString();
      }
    }
  }

  static bool ConvertText(const std::string& S, TRpFieldType Type, Variant& V) {
    // Formatted subtotals come back through here when rows are totalled: with a comma as
    // separator, 1,234.00 must become 1234.00 before it reads as a number.
    if (Type == flNumber) {
      std::string T;
      for (char Ch : S)
        if (Ch != DefaultFormatSettings()->ThousandSeparator) T += Ch;
      double X;
      if (!TryStrToFloat(T, X)) return false;
      V = Variant(X);
      return true;
    }
    if (Type == flDate || Type == flTime) {
      TDateTime X;
      if (!TryStrToDateTime(S, X)) return false;
      V = Variant(X);
      return true;
    }
    if (Type == flBool || Type == flObject || Type == flCounter || Type == flRecId) {
      int64_t X;
      if (!TryStrToInt64(S, X)) return false;
      V = Variant(X);
      return true;
    }
    V = Variant(S);
    return true;
  }

  static void AddValue(TRunning& T, const Variant& V, TRpTotalFunc F) {
    if (T.Empty) {
      T.Empty = false;
      T.Value = V;
      T.Count = 1;
      return;
    }
    auto Greater = [](const Variant& A, const Variant& B) {
      if (A.IsString()) return A.GetString() > B.GetString();
      if (A.IsInteger()) return A.GetInt() > B.GetInt();
      return A.AsDouble() > B.AsDouble();
    };
    if (F == tfSum || F == tfAvg) {
      if (V.IsString())
        T.Value = Variant(T.Value.GetString() + V.GetString());
      else if (V.IsInteger())
        T.Value = Variant(T.Value.GetInt() + V.GetInt());
      else
        T.Value = Variant(T.Value.AsDouble() + V.AsDouble());
    }
    if (F == tfMax && Greater(V, T.Value)) T.Value = V;
    if (F == tfMin && Greater(T.Value, V)) T.Value = V;
    ++T.Count;
  }

  // Tries the whole text first and the parts only if that fails. With the default delimiter, 2; 3
  // adds two numbers, but as text a; b converts whole and counts as one value.
  void Accumulate(TRunning& T, const std::string& S, TRpTotalFunc F, TRpFieldType Type) {
    if (F == tfNone || S.empty()) return;
    Variant V;
    if (ConvertText(S, Type, V)) {
      AddValue(T, V, F);
      return;
    }
    const std::string& Delim = G.DataDelimiter;
    if (Delim.empty()) return;
    size_t From = 0;
    for (;;) {
      size_t To = S.find(Delim, From);
      std::string Part = S.substr(From, To == std::string::npos ? std::string::npos : To - From);
      if (!Part.empty() && ConvertText(Part, Type, V)) AddValue(T, V, F);
      if (To == std::string::npos) break;
      From = To + Delim.size();
    }
  }

  // A count returns before the type is looked at, so a count of dates is not printed as a date. A
  // merge has no total and gives an empty text. For an average, 2 and 3 give 5 / 2 = 2.5.
  static std::string TotalText(const TRunning& T, TRpTotalFunc F, TRpFieldType Type,
                               const std::string& Format) {
    if (T.Empty) return "";
    Variant V;
    if (F == tfSum || F == tfMax || F == tfMin)
      V = T.Value;
    else if (F == tfAvg)
      V = Variant(T.Value.AsDouble() / double(T.Count));
    else if (F == tfCount)
      return IntToStr(T.Count);
    else
      return "";
    if (Type == flDate) return DateToStr(V.AsDouble());
    if (Type == flTime) return TimeToStr(V.AsDouble());
    if (Type == flNumber && !Format.empty()) return FormatFloat(Format, V.AsDouble());
    return V.AsString();
  }

  std::string FormatOf(const TFieldItem& Item) {
    if (Item.Func == tfCount) return "";
    TField& F = DS.FieldByName(Item.FieldName);
    return IsNumericType(F.DataType()) ? F.DisplayFormat : "";
  }

  // Level of a block, from its first row, where its marker stands: 0 for the grand total, L + 1
  // for a row heading of level L, so R for the innermost, which holds the values.
  int BlockLevel(int32_t FirstRow) {
    for (int L = R - 1; L >= 0; --L)
      if (M.Cell(L, FirstRow).Marker) return M.Cell(L, FirstRow).Marker - 1;
    return -1;
  }

  // A subtotal row stands above its group, so its text is written only when the group has ended;
  // Tot remembers the row until then. With R = 2 and blocks of levels 1, 2, 2, 1, 2, 0, the second
  // 1 writes the first group's total, and the 0 writes the second group's and the grand total.
  void CalcColTotals(int32_t Col) {
    for (int J = 0; J < D; ++J) {
      const TFieldItem& Item = *M.Cell(R, C + J).Item;
      std::string Format = FormatOf(Item);
      std::vector<TRunning> Tot(size_t(R) + 1);
      Tot[0].Row = M.RowCount() - D + J;
      int Prev = 0;
      for (int32_t Row = C + J; Row < M.RowCount(); Row += D) {
        int Level = BlockLevel(Row - J);
        if (Level < Prev) {
          for (int K = Level; K <= Prev - 1; ++K)
            if (!Tot.at(size_t(K)).Empty) {
              M.Cell(Col, Tot[size_t(K)].Row).Text =
                  TotalText(Tot[size_t(K)], Item.Func, Item.DataType, Format);
              Tot[size_t(K)] = TRunning();
            }
        } else if (Level == R) {
          // Innermost rows alone are added, to each level at once; adding subtotal rows too would
          // count values twice.
          for (int K = 0; K <= R; ++K)
            Accumulate(Tot[size_t(K)], M.Cell(Col, Row).Text, Item.Func, Item.DataType);
        }
        Prev = Level;
        Tot.at(size_t(Level)).Row = Row;
      }
    }
  }

  void CalcRowTotals(int32_t Row) {
    const TFieldItem& Item = *M.Cell(R, Row).Item;
    TRpTotalFunc F = Item.Func;
    TRpFieldType Type = Item.DataType;
    std::string Format = FormatOf(Item);
    if (F == tfNone) return;
    // In a subtotal row the cells already hold counts: 2 and 3 must add up to 5, while counting
    // the cells would give 2.
    if (F == tfCount && BlockLevel(Row - Item.Index()) < R) {
      F = tfSum;
      Type = flCounter;
      Format = "";
    }
    std::vector<TRunning> Tot(size_t(C) + 1);
    for (int32_t Col = R + 1; Col < M.ColCount(); ++Col) {
      int Level = -1;
      for (int K = 0; K < C && Level < 0; ++K)
        if (M.Cell(Col, K).Item || M.Cell(Col, K).Marker) Level = M.Cell(Col, K).Marker - 1;
      const std::string S = M.Cell(Col, Row).Text;
      // An ordinary column feeds the open totals; a total column, which stands to the right of its
      // group, writes its level's total and starts it anew.
      if (Level == -1) {
        Accumulate(Tot[0], S, F, Type);
        for (int K = 1; K <= C; ++K)
          if (CF(K - 1).ShowTotal) Accumulate(Tot[size_t(K)], S, F, Type);
      } else if (!Tot.at(size_t(Level)).Empty) {
        M.Cell(Col, Row).Text = TotalText(Tot[size_t(Level)], F, Type, Format);
        Tot[size_t(Level)] = TRunning();
      }
    }
  }

  // Subtotal rows that are not shown are blanked, not removed, because they carry the heading of
  // their group, which then takes in column R too. The grand-total block is left out of the walk,
  // as its marker in column 0 would match.
  void Visibility() {
    for (int L = R - 2; L >= 0; --L) {
      if (RF(L).ShowTotal) continue;
      for (int32_t Row = C; Row < M.RowCount() - D; Row += D) {
        if (!M.Cell(L, Row).Item && !M.Cell(L, Row).Marker) continue;
        for (int32_t Col = R; Col < M.ColCount(); ++Col) {
          for (int32_t K = Row; K < Row + D; ++K)
            M.Cell(Col, K).Text = "";
          M.SetRowSpan(Col, Row, D);
        }
        M.SetColSpan(L, Row, R - L + 1);
        M.SetRowSpan(L, Row, D);
      }
    }
    // Cut only now: reaching the grand-total row is what writes out the last group's subtotals, so
    // it must exist while totals are computed. X governs the rows at the bottom, Y the last
    // column.
    if (!G.ShowGrandTotalX) M.SetRowCount(M.RowCount() - D);
    if (!G.ShowGrandTotalY) M.SetColCount(M.ColCount() - 1);
  }

  TkxPivotGrid& G;
  TDataSet& DS;
  TPivotCells M;
  int R = 0, C = 0, D = 0;
  int32_t Cursor = 0;
  std::set<std::pair<int32_t, int>> Headings; // (column, row) of each column heading written
};

} // namespace

// Changes the grid it is given: fields unknown to DS are gone from its lists afterwards, and the
// data set's current record may have moved.
TPivotOracleResult PivotOracle(TkxPivotGrid& Grid, TDataSet& DS) {
  return TOracle(Grid, DS).Run();
}

} // namespace kx::test
