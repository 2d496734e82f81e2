// The pivot table's HTML: the style every kind of cell takes from the grid
// and its field items, the exact text of a small table, and, on generated
// shapes, that the written cells cover the matrix once.
#include "base/ServerFormats.h"
#include "model/PivotFixture.h"

#include "base/Colors.h"
#include "model/KxPivotGrid.h"
#include "render/PivotHtml.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace kx {
namespace {

using test::AddPivotField;
using test::FillPivotData;

// --- cell styles ---

// Rows r (outer, with totals) and k; columns y (with totals) and q; data
// fields d0 and d1 over v. Every colour of the grid and of its items is a
// colour of its own and every font has a name of its own, both called by
// a key ("r.Fixed", "GT"): the style of a cell names where it came from.
// d1 has no colour or font of its own, so that its cells show the
// fallbacks.
//
// The matrix (column, row): 0 r, 1 k, 2 data names, 3 q1 under 2024, 4 the
// total of 2024, 5 the grand total; rows 0-1 headings, 2-3 the block of n,
// 4-5 n.a, 6-7 the grand totals.
class TStyledGrid {
public:
  TStyledGrid() {
    FillPivotData(DS,
                  {{"r", TFieldType::ftString},
                   {"k", TFieldType::ftString},
                   {"y", TFieldType::ftInteger},
                   {"q", TFieldType::ftString},
                   {"v", TFieldType::ftFloat}},
                  {{"n", "a", 2024, "q1", 1}});
    Items["r"] = AddPivotField(G.RowFields, "r");
    Items["r"]->ShowTotal = true;
    Items["k"] = AddPivotField(G.RowFields, "k");
    Items["y"] = AddPivotField(G.ColFields, "y", flNumber);
    Items["y"]->ShowTotal = true;
    Items["q"] = AddPivotField(G.ColFields, "q");
    Items["d0"] = AddPivotField(G.DataFields, "v", flNumber, tfSum, "Sum");
    Items["d0"]->HAlign = halRight;
    Items["d0"]->VAlign = valTop;
    Items["d1"] = AddPivotField(G.DataFields, "v", flNumber, tfCount, "Count");
    Items["d1"]->HAlign = halJustify;
    Items["d1"]->VAlign = valBottom;
    G.ShowGrandTotalX = G.ShowGrandTotalY = true;

    Color("Corner", G.CornerColor);
    Color("GTFixed", G.GrandTotalFixedColor);
    Color("GT", G.GrandTotalColor);
    Color("FixedBk", G.Colors.FixedCellBkGnd);
    Color("Lines", G.Colors.FixedCellLines);
    Font("GTFixed", G.GrandTotalFixedFont);
    Font("GT", G.GrandTotalFont);
    Font("Fixed", G.FixedFont);
    for (auto& [Key, I] : Items) {
      if (Key == "d1") continue;
      Color(Key + ".Color", I->Color);
      Color(Key + ".Fixed", I->FixedColor);
      Color(Key + ".Total", I->TotalColor);
      Color(Key + ".TotalFixed", I->TotalFixedColor);
      Font(Key + ".Color", I->Font);
      Font(Key + ".Fixed", I->FixedFont);
      Font(Key + ".Total", I->TotalFont);
      Font(Key + ".TotalFixed", I->TotalFixedFont);
    }
  }

  void Build() {
    G.DataSet = &DS;
    G.Build();
  }
  // The key of a colour; "" for clNone, "?" for a colour no key has.
  std::string ColorKey(TColor C) const {
    if (C == clNone) return "";
    for (auto& [Key, Value] : Colors)
      if (Value == C) return Key;
    return "?";
  }
  // The key of a font (its name); "" for none, "default" for a default font.
  static std::string FontKey(const TkxFont* F) {
    if (!F) return "";
    return F->IsDefault() ? "default" : F->Name();
  }

  TMemDataSet DS;
  TkxPivotGrid G;
  std::map<std::string, TFieldItem*> Items;

private:
  void Color(const std::string& Key, TColor& C) {
    C = TColor(0x100 + Colors.size() * 0x10101);
    Colors[Key] = C;
  }
  static void Font(const std::string& Key, TkxFont& F) { F.SetName(Key); }

  std::map<std::string, TColor> Colors;
};

struct TStyleCase {
  const char* Name;
  std::function<void(TStyledGrid&)> Change; // before the computation
  int32_t Col, Row;
  const char* Line;
  const char* Background;
  const char* Font;
  int32_t HAlign = 0, VAlign = 1;
};
void PrintTo(const TStyleCase& C, std::ostream* Os) {
  *Os << C.Name;
}

void Same(TStyledGrid&) {}

class PivotCellStyle : public ::testing::TestWithParam<TStyleCase> {};

TEST_P(PivotCellStyle, ComesFromTheRightColourAndFont) {
  test::TServerFormats Formats;
  const TStyleCase& C = GetParam();
  TStyledGrid S;
  C.Change(S);
  S.Build();
  ASSERT_EQ(S.G.ColCount(), 6);
  ASSERT_EQ(S.G.RowCount(), 8);
  TPivotCellStyle Style = GetCellStyle(S.G, C.Col, C.Row);
  EXPECT_EQ(S.ColorKey(Style.LineColor), C.Line);
  EXPECT_EQ(S.ColorKey(Style.Background), C.Background);
  EXPECT_EQ(TStyledGrid::FontKey(Style.Font), C.Font);
  EXPECT_EQ(Style.HAlign, C.HAlign);
  EXPECT_EQ(Style.VAlign, C.VAlign);
}

void NoGrandTotalLook(TStyledGrid& S) {
  S.G.GrandTotalColor = clNone;
  S.G.GrandTotalFont.Assign(TkxFont());
}
void NoOuterTotals(TStyledGrid& S) {
  S.Items["r"]->ShowTotal = false;
}
void NoInnerRowLook(TStyledGrid& S) {
  S.Items["k"]->Color = clNone;
  S.Items["k"]->Font.Assign(TkxFont());
}
void NoOuterHeadingLook(TStyledGrid& S) {
  S.Items["r"]->FixedColor = clNone;
  S.Items["r"]->FixedFont.Assign(TkxFont());
}

INSTANTIATE_TEST_SUITE_P(
    Table, PivotCellStyle,
    ::testing::Values(
        TStyleCase{"Corner", Same, 0, 0, "Lines", "Corner", "Fixed"},
        TStyleCase{"GrandTotalHeadingOfOwnField", Same, 0, 6, "Lines", "d0.Fixed", "d0.Fixed"},
        TStyleCase{"GrandTotalNameWithoutFieldLook", Same, 2, 7, "Lines", "GTFixed", "GTFixed"},
        TStyleCase{"GrandTotalOfOwnField", Same, 3, 6, "", "d0.Color", "d0.Color", 2, 0},
        TStyleCase{"GrandTotalWithoutFieldLook", Same, 4, 7, "", "GT", "GT", 3, 2},
        TStyleCase{"GrandTotalOfTotalColumnFallsToColumnTotalLook", NoGrandTotalLook, 4, 7, "",
                   "y.Total", "y.Total", 3, 2},
        TStyleCase{"GrandTotalOfDataColumnWithoutAnyLook", NoGrandTotalLook, 3, 7, "", "",
                   "default", 3, 2},
        TStyleCase{"GrandTotalColumnHeading", Same, 5, 0, "Lines", "GTFixed", "GTFixed"},
        TStyleCase{"GrandTotalColumnOfOwnField", Same, 5, 2, "", "d0.Color", "d0.Color", 2, 0},
        TStyleCase{"GrandTotalColumnWithoutFieldLook", Same, 5, 3, "", "GT", "GT", 3, 2},
        TStyleCase{"OuterRowHeading", Same, 0, 2, "Lines", "r.Fixed", "r.Fixed"},
        TStyleCase{"InnerRowHeading", Same, 1, 4, "Lines", "k.Fixed", "k.Fixed"},
        TStyleCase{"RowHeadingWithoutLookTakesTheFixedOnes", NoOuterHeadingLook, 0, 2, "Lines",
                   "FixedBk", "Fixed"},
        TStyleCase{"DataNameOfOwnField", Same, 2, 2, "Lines", "d0.Fixed", "d0.Fixed"},
        TStyleCase{"DataNameOfOuterBlock", Same, 2, 3, "Lines", "r.Fixed", "r.Fixed"},
        TStyleCase{"DataNameOfInnerBlock", Same, 2, 5, "Lines", "k.Fixed", "k.Fixed"},
        TStyleCase{"ColumnValueHeading", Same, 3, 0, "Lines", "y.Fixed", "y.Fixed"},
        TStyleCase{"ColumnTotalHeading", Same, 4, 0, "Lines", "y.TotalFixed", "y.TotalFixed"},
        TStyleCase{"InnerColumnHeading", Same, 3, 1, "Lines", "q.Fixed", "q.Fixed"},
        TStyleCase{"DataOfOwnField", Same, 3, 4, "", "d0.Color", "d0.Color", 2, 0},
        TStyleCase{"DataWithoutFieldLookTakesTheRowFields", Same, 3, 5, "", "k.Color", "k.Color", 3,
                   2},
        TStyleCase{"SubtotalWithoutFieldLookTakesTheOuterField", Same, 3, 3, "", "r.Color",
                   "r.Color", 3, 2},
        TStyleCase{"SubtotalOfOwnFieldKeepsItsLook", Same, 3, 2, "", "d0.Color", "d0.Color", 2, 0},
        TStyleCase{"HiddenSubtotalBandTakesTheOuterFieldWhole", NoOuterTotals, 3, 2, "", "r.Color",
                   "r.Color", 2, 0},
        TStyleCase{"DataWithoutRowLookTakesTheLastColumnField", NoInnerRowLook, 3, 5, "", "q.Color",
                   "q.Color", 3, 2},
        TStyleCase{"TotalColumnWithoutRowLookTakesTheColumnTotal", NoInnerRowLook, 4, 5, "",
                   "y.Total", "y.Total", 3, 2}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// --- the table's text ---

TEST(PivotHtml, ColoursAndFonts) {
  TkxFont F;
  EXPECT_EQ(PivotFontCss(F), "font:100% verdana;");
  F.SetName("default");
  F.SetSize(12);
  F.SetStyle(FontStyleBit(fsBold) | FontStyleBit(fsItalic));
  F.SetColor(0x0000FF);
  EXPECT_EQ(PivotFontCss(F), "font:italic bold 12px verdana;color:#FF0000;");
  F.SetName("Arial");
  F.SetColor(0x123456);
  EXPECT_EQ(PivotFontCss(F), "font:italic bold 12px Arial;color:#563412;");
  EXPECT_EQ(PivotColorToHtml(0xA0B0C0), "#C0B0A0");
}

// Rows k, columns c, the sum of v, both grand totals; one cell holds two
// values and a text to escape, the data field aligns right, one heading
// font differs from the table's.
TEST(PivotHtml, ExactTextOfASmallTable) {
  test::TServerFormats Formats;
  TMemDataSet DS;
  FillPivotData(
      DS, {{"k", TFieldType::ftString}, {"c", TFieldType::ftString}, {"v", TFieldType::ftFloat}},
      {{"a<b", "x", 5}, {"a<b", "x", 7.5}, {"c", "y", 3}});
  TkxPivotGrid G;
  AddPivotField(G.RowFields, "k");
  AddPivotField(G.ColFields, "c")->FixedFont.SetSize(11);
  TFieldItem* Sum = AddPivotField(G.DataFields, "v", flNumber, tfSum, "Sum");
  Sum->HAlign = halRight;
  Sum->Color = 0x00FF00;
  G.ShowGrandTotalX = G.ShowGrandTotalY = true;
  G.GrandTotalCaption = "All";
  G.DataSet = &DS;
  G.Build();
  const std::string Lines = "border-color:#000000";
  const std::string Expected = "<table width=370 border=1 bgcolor=#FFFFFF bordercolor=#C0C0C0"
                               " style=\" border-collapse: collapse;font:13px Verdana;\">"
                               "<tr height=20px>"
                               "<td bgcolor=#DDDDDD width=80px colspan=2 style=\"" +
                               Lines +
                               "\"></td>"
                               "<td bgcolor=#DDDDDD width=80px style=\"font:11px verdana;" +
                               Lines +
                               "\">x</td>"
                               "<td bgcolor=#DDDDDD width=80px style=\"font:11px verdana;" +
                               Lines +
                               "\">y</td>"
                               "<td bgcolor=#DDDDDD width=50px style=\"" +
                               Lines +
                               "\">All</td>"
                               "</tr><tr height=20px>"
                               "<td bgcolor=#DDDDDD width=80px style=\"" +
                               Lines +
                               "\">a&lt;b</td>"
                               "<td bgcolor=#DDDDDD width=80px style=\"" +
                               Lines +
                               "\">Sum</td>"
                               "<td bgcolor=#00FF00 width=80px align=right>5; 7,5</td>"
                               "<td bgcolor=#00FF00 width=80px align=right></td>"
                               "<td bgcolor=#00FF00 width=50px align=right>12,5</td>"
                               "</tr><tr height=20px>"
                               "<td bgcolor=#DDDDDD width=80px style=\"" +
                               Lines +
                               "\">c</td>"
                               "<td bgcolor=#DDDDDD width=80px style=\"" +
                               Lines +
                               "\">Sum</td>"
                               "<td bgcolor=#00FF00 width=80px align=right></td>"
                               "<td bgcolor=#00FF00 width=80px align=right>3</td>"
                               "<td bgcolor=#00FF00 width=50px align=right>3</td>"
                               "</tr><tr height=20px>"
                               "<td bgcolor=#DDDDDD width=80px style=\"" +
                               Lines +
                               "\">All</td>"
                               "<td bgcolor=#DDDDDD width=80px style=\"" +
                               Lines +
                               "\">Sum</td>"
                               "<td bgcolor=#00FF00 width=80px align=right>12,5</td>"
                               "<td bgcolor=#00FF00 width=80px align=right>3</td>"
                               "<td bgcolor=#00FF00 width=50px align=right>15,5</td>"
                               "</tr></table>";
  EXPECT_EQ(ToHtml(G), Expected);
}

TEST(PivotHtml, AnEmptyTableHasNoRowsAndNoWidth) {
  TkxPivotGrid G;
  G.Colors.CellBkGnd = clNone;
  G.Build();
  EXPECT_EQ(ToHtml(G), "<table width=0 border=1 style=\" border-collapse: collapse;font:13px "
                       "Verdana;\"></table>");
}

// A span reaching past the matrix is written as it is; the cells it would
// cover are left out, and nothing outside the matrix is read.
TEST(PivotHtml, SpansPastTheMatrixAreWrittenAsTheyAre) {
  TkxPivotGrid G;
  G.Colors.CellBkGnd = clNone;
  G.Colors.FixedCellLines = G.Colors.CellLines;
  G.Cells.Cell(0, 0).Text = "a";
  G.Cells.SetColSpan(1, 0, 5);
  G.Cells.SetRowSpan(1, 0, 9);
  G.Cells.Cell(0, 1).Text = "b";
  const std::string H = ToHtml(G);
  EXPECT_NE(H.find("<tr height=20px><td bgcolor=#DDDDDD width=40px>a</td><td width=40px "
                   "colspan=5 rowspan=9></td></tr><tr height=20px><td width=40px>b</td></tr>"),
            std::string::npos)
      << H;
}

// Lays the written cells out as a browser does (each cell in the next slot
// of its row that no cell above spans) and counts how often each matrix
// position is covered; a cell past the matrix counts as outside.
std::vector<int> Coverage(const std::string& Html, int32_t Cols, int32_t Rows, int& Outside) {
  std::vector<int> Count(size_t(Cols) * size_t(Rows));
  std::vector<std::vector<bool>> Taken;
  static const std::regex Tr("<tr [^>]*>(.*?)</tr>");
  static const std::regex Td("<td([^>]*)>");
  static const std::regex ColSpan(" colspan=(\\d+)");
  static const std::regex RowSpan(" rowspan=(\\d+)");
  Outside = 0;
  int32_t Row = 0;
  for (auto It = std::sregex_iterator(Html.begin(), Html.end(), Tr); It != std::sregex_iterator();
       ++It, ++Row) {
    const std::string Cells = (*It)[1];
    int32_t Col = 0;
    for (auto Cell = std::sregex_iterator(Cells.begin(), Cells.end(), Td);
         Cell != std::sregex_iterator(); ++Cell) {
      const std::string Attrs = (*Cell)[1];
      std::smatch M;
      int32_t CS = std::regex_search(Attrs, M, ColSpan) ? std::stoi(M[1]) : 1;
      int32_t RS = std::regex_search(Attrs, M, RowSpan) ? std::stoi(M[1]) : 1;
      auto Busy = [&](int32_t C, int32_t R) {
        return size_t(R) < Taken.size() && size_t(C) < Taken[size_t(R)].size() &&
               Taken[size_t(R)][size_t(C)];
      };
      while (Busy(Col, Row))
        ++Col;
      for (int32_t R = Row; R < Row + RS; ++R)
        for (int32_t C = Col; C < Col + CS; ++C) {
          if (Taken.size() <= size_t(R)) Taken.resize(size_t(R) + 1);
          if (Taken[size_t(R)].size() <= size_t(C)) Taken[size_t(R)].resize(size_t(C) + 1);
          Taken[size_t(R)][size_t(C)] = true;
          if (R < Rows && C < Cols)
            ++Count[size_t(R) * size_t(Cols) + size_t(C)];
          else
            ++Outside;
        }
      Col += CS;
    }
  }
  return Count;
}

TEST(PivotHtml, WrittenCellsCoverEveryPositionOnce) {
  test::TServerFormats Formats;
  int Tables = 0;
  for (uint32_t Seed = 1; Seed <= 300; ++Seed) {
    TMemDataSet DS;
    TkxPivotGrid G;
    test::GeneratePivotShape(Seed, DS, G);
    G.DataSet = &DS;
    G.Build();
    if (G.RowCount() == 0) continue;
    ++Tables;
    SCOPED_TRACE("seed " + std::to_string(Seed));
    int Outside = 0;
    std::vector<int> Count = Coverage(ToHtml(G), G.ColCount(), G.RowCount(), Outside);
    EXPECT_EQ(Outside, 0);
    for (int32_t R = 0; R < G.RowCount(); ++R)
      for (int32_t C = 0; C < G.ColCount(); ++C)
        ASSERT_EQ(Count[size_t(R) * size_t(G.ColCount()) + size_t(C)], 1)
            << "cell " << C << ", " << R;
  }
  EXPECT_GT(Tables, 100);
}

} // namespace
} // namespace kx
