// The pivot grid's model: the cell matrix and its resizing, the defaults of a
// new grid and of its field items and colours, the field lists with their
// items' Index and owner, Assign, and a pivot grid read from a form design.
#include "model/PivotModel.h"
#include "base/FileText.h"
#include "model/KxPivotGrid.h"

#include "base/Exceptions.h"
#include "model/KxForm.h"
#include "model/LfmParser.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

// Exercises the pivot grid's classes on their own: no data set is opened and no table computed
// here. The first tests build a matrix, a grid or a field list on the stack, so they share nothing
// and can run in any order. The PivotDesign tests go through the parser instead: SetUp reads a
// design file from KX_TEST_DATA_DIR anew for each test and leaves Grid pointing into the form it
// parsed. One font check serves both a fresh grid and one read from a design.
std::string Fixture(const char* Name) {
  return ReadFileText(std::string(KX_TEST_DATA_DIR) + "/" + Name);
}

// --- the matrix ---

TEST(PivotCells, NewMatrixIsTwoByTwoWithDefaultSizes) {
  // Cells are addressed column first, then row, here and in the span calls.
  TPivotCells M;
  EXPECT_EQ(M.ColCount(), 2);
  EXPECT_EQ(M.RowCount(), 2);
  for (int I = 0; I < 2; ++I) {
    EXPECT_EQ(M.ColWidths(I), 40);
    EXPECT_EQ(M.RowHeights(I), 20);
    for (int J = 0; J < 2; ++J) {
      const TKGridCell& C = M.Cell(I, J);
      EXPECT_EQ(C.Text, "");
      EXPECT_EQ(C.Item, nullptr);
      EXPECT_EQ(C.Marker, 0);
      EXPECT_EQ(M.ColSpan(I, J), 1);
      EXPECT_EQ(M.RowSpan(I, J), 1);
    }
  }
}

TEST(PivotCells, ResizingKeepsWhatStaysAndClearsWhatWasDropped) {
  TPivotCells M;
  M.Cell(0, 0).Text = "kept";
  M.Cell(1, 1).Text = "dropped column";
  M.SetColSpan(1, 1, 3);
  M.SetColWidths(0, 77);
  M.SetColWidths(1, 55);
  M.SetRowHeights(1, 33);

  // Drops column 1 with its text, its span of 3 and its width of 55. A mere change of the count
  // would let all three reappear when the matrix grows back to 3 columns.
  M.SetColCount(1);
  EXPECT_EQ(M.ColCount(), 1);
  EXPECT_THROW(M.Cell(1, 0), EListError);
  M.SetColCount(3); // grown back: empty cells, default widths
  EXPECT_EQ(M.Cell(0, 0).Text, "kept");
  EXPECT_EQ(M.Cell(1, 1).Text, "");
  EXPECT_EQ(M.ColSpan(1, 1), 1);
  EXPECT_EQ(M.ColWidths(0), 77);
  EXPECT_EQ(M.ColWidths(1), 40);
  EXPECT_EQ(M.ColWidths(2), 40);

  M.Cell(2, 1).Text = "dropped row";
  M.SetRowCount(1);
  M.SetRowCount(3); // new rows carry ColCount empty cells
  EXPECT_EQ(M.Cell(2, 1).Text, "");
  EXPECT_EQ(M.Cell(2, 2).Text, "");
  EXPECT_EQ(M.RowHeights(1), 20);
  EXPECT_EQ(M.Cell(0, 0).Text, "kept");

  M.SetRowCount(-4); // a negative count empties the matrix
  EXPECT_EQ(M.RowCount(), 0);
  // The counts are independent: the rows are gone but the 3 columns stay, so the lookups below
  // fail on the row alone.
  EXPECT_EQ(M.ColCount(), 3);
  EXPECT_THROW(M.Cell(0, 0), EListError);
  EXPECT_THROW(M.RowHeights(0), EListError);
}

TEST(PivotCells, SizeBeyondTheCapIsRefusedAndLeavesTheMatrix) {
  TPivotCells M;
  // The unary plus turns each captureless lambda into a plain function pointer; the two lambdas
  // have different types, and the braced list needs one. The first size asks for 2000000000 x 2
  // cells, a product beyond a signed 32-bit integer, the second for 2 x 4194304, twice the cap.
  for (auto Resize : {+[](TPivotCells& X) { X.SetColCount(2000000000); },
                      +[](TPivotCells& X) { X.SetRowCount(int32_t(TPivotCells::MaxCells)); }}) {
    EXPECT_THROW(Resize(M), EListError);
    EXPECT_EQ(M.ColCount(), 2);
    EXPECT_EQ(M.RowCount(), 2);
  }
  // With no rows the widths alone are still held.
  M.SetRowCount(0);
  // Zero rows make the product 0 x 4194305 = 0, so a check of the cell count alone would let this
  // through; the column count has to be held to the cap as well.
  EXPECT_THROW(M.SetColCount(int32_t(TPivotCells::MaxCells) + 1), EListError);
}

TEST(PivotCells, Spans) {
  TPivotCells M;
  struct {
    int32_t Set;
    int32_t Read;
  } Cases[] = {{2, 2}, {0, 2}, {-1, 2}, {1, 1}, {5, 5}};
  // The cases run in order on the same two cells, and the expected value depends on the one
  // before: 2 is stored first, 0 and -1 are ignored and so still read 2, then 1 and 5 replace it.
  // A span of 5 is kept although the matrix has two columns, so a span is not clipped to the size.
  for (auto& C : Cases) {
    M.SetColSpan(0, 0, C.Set);
    M.SetRowSpan(0, 1, C.Set);
    EXPECT_EQ(M.ColSpan(0, 0), C.Read) << C.Set;
    EXPECT_EQ(M.RowSpan(0, 1), C.Read) << C.Set;
  }
  // Written straight into the cell, past the setter that ignores 0, so the reading side has to
  // raise it to 1.
  M.Cell(1, 1).RowSpan = 0; // a stored 0 reads as one cell
  M.Cell(1, 1).ColSpan = 0;
  EXPECT_EQ(M.RowSpan(1, 1), 1);
  EXPECT_EQ(M.ColSpan(1, 1), 1);
  EXPECT_THROW(M.SetColSpan(2, 0, 1), EListError);
  M.Cell(1, 0).Marker = 3;
  M.ClearCells();
  EXPECT_EQ(M.ColSpan(0, 0), 1);
  EXPECT_EQ(M.Cell(1, 0).Marker, 0);
  EXPECT_EQ(M.ColCount(), 2);
}

// --- defaults ---

void ExpectVerdana13(const TkxFont& F, const char* Which) {
  // Which is streamed into each check because several fonts pass through here, and the failing
  // line alone would not tell them apart.
  EXPECT_EQ(F.Name(), "Verdana") << Which;
  EXPECT_EQ(F.Size(), 13) << Which;
  EXPECT_EQ(F.Style(), 0) << Which;
  EXPECT_EQ(F.Color(), clDefault) << Which;
}

TEST(PivotGrid, NewGridHasTheDesignDefaults) {
  TkxPivotGrid G;
  EXPECT_EQ(G.Width(), 300);
  EXPECT_EQ(G.Height(), 150);
  ExpectVerdana13(G.Font(), "Font");
  ExpectVerdana13(G.FixedFont, "FixedFont");
  ExpectVerdana13(G.GrandTotalFixedFont, "GrandTotalFixedFont");
  ExpectVerdana13(G.GrandTotalFont, "GrandTotalFont");
  ExpectVerdana13(G.SelectedFont, "SelectedFont");
  EXPECT_EQ(G.ColCount(), 2);
  EXPECT_EQ(G.RowCount(), 2);
  EXPECT_EQ(G.ColWidths(1), 40);
  EXPECT_EQ(G.RowHeights(1), 20);
  EXPECT_EQ(G.RowFields.Count() + G.ColFields.Count() + G.DataFields.Count(), 0);
  EXPECT_EQ(G.CornerColor, 0xDDDDDD);
  EXPECT_EQ(G.GrandTotalColor, 0xDDDDDD);
  EXPECT_EQ(G.GrandTotalFixedColor, 0xDDDDDD);
  EXPECT_EQ(G.GrandTotalWidth, 50);
  EXPECT_EQ(G.Indent, 10);
  EXPECT_EQ(G.DataDelimiter, "; ");
  EXPECT_EQ(G.GrandTotalCaption, "");
  EXPECT_EQ(G.Id, 0);
  EXPECT_EQ(G.FixedCols, 0);
  EXPECT_EQ(G.FixedRows, 0);
  EXPECT_EQ(G.DataSet, nullptr);
  EXPECT_FALSE(G.ShowGrandTotalX || G.ShowGrandTotalY || G.WordWrap);
}

TEST(PivotGrid, ColourDefaults) {
  TKGridColors C;
  EXPECT_EQ(C.FixedCellBkGnd, 0xDDDDDD);
  EXPECT_EQ(C.CellBkGnd, 0xFFFFFF);
  EXPECT_EQ(C.FixedCellLines, 0);
  EXPECT_EQ(C.CellLines, 0xC0C0C0);
  EXPECT_EQ(TkxPivotGrid().Colors, C);
}

TEST(PivotGrid, FieldItemDefaults) {
  TFieldCollection L;
  const TFieldItem& I = *L.AddField();
  EXPECT_EQ(I.Caption, "");
  EXPECT_EQ(I.FieldName, "");
  EXPECT_EQ(I.TotalCaption, "");
  EXPECT_EQ(I.DataType, flNone);
  EXPECT_EQ(I.Func, tfNone);
  EXPECT_EQ(I.HAlign, halLeft);
  EXPECT_EQ(I.VAlign, valCenter);
  EXPECT_EQ(I.Width, 80);
  EXPECT_EQ(I.Height, 20);
  EXPECT_EQ(I.TotalWidth, 80);
  EXPECT_FALSE(I.ShowTotal);
  for (TColor C : {I.Color, I.FixedColor, I.TotalColor, I.TotalFixedColor})
    EXPECT_EQ(C, clNone);
  for (const TkxFont* F : {&I.Font, &I.FixedFont, &I.TotalFont, &I.TotalFixedFont})
    EXPECT_TRUE(F->IsDefault());
}

// --- field lists ---

TEST(PivotGrid, FieldItemsKnowTheirListAndPosition) {
  TFieldCollection L;
  TFieldItem* A = L.AddField();
  TFieldItem* B = L.AddField();
  EXPECT_EQ(A->Owner(), &L);
  EXPECT_EQ(B->Owner(), &L);
  EXPECT_EQ(A->Index(), 0);
  EXPECT_EQ(B->Index(), 1);
  EXPECT_EQ(L.GetItem(1), B);
  EXPECT_THROW(L.GetItem(2), EListError);
  EXPECT_THROW(L.GetItem(-1), EListError);

  TFieldItem Free(*A); // a copy belongs to no list
  // Owner and Index belong to the object's place in a list, not to its properties, so copying
  // yields no list and the index -1.
  EXPECT_EQ(Free.Owner(), nullptr);
  EXPECT_EQ(Free.Index(), -1);
  *B = *A; // assigning properties keeps the list and place
  EXPECT_EQ(B->Owner(), &L);
  EXPECT_EQ(B->Index(), 1);

  L.Clear();
  EXPECT_EQ(L.Count(), 0);
}

TEST(PivotGrid, FontSettersCopyIntoTheItemsOwnFonts) {
  TFieldItem I;
  TkxFont F;
  F.SetName("Arial");
  F.SetSize(9);
  const TkxFont* Own = &I.TotalFont;
  I.SetTotalFont(F);
  // Changing the source afterwards must not reach the item: it still reads 9, not 20.
  F.SetSize(20);
  EXPECT_EQ(&I.TotalFont, Own);
  EXPECT_EQ(I.TotalFont.Name(), "Arial");
  EXPECT_EQ(I.TotalFont.Size(), 9);
}

// --- Assign ---

TEST(PivotGrid, AssignCopiesTheDesignAndTheSizeButNotTheCells) {
  TkxPivotGrid S;
  // The values set here differ from the defaults, so a property that Assign left out would show as
  // the default in D. ShowGrandTotalY and CellBkGnd stay untouched to check that they arrive as
  // they were.
  S.Name = "pg";
  S.Id = 9;
  S.Colors.CellLines = clRed;
  S.CornerColor = clYellow;
  S.GrandTotalColor = clBlue;
  S.GrandTotalFixedColor = clGreen;
  S.FixedFont.SetName("Arial");
  S.SelectedFont.SetSize(8);
  S.GrandTotalFixedFont.SetStyle(FontStyleBit(fsBold));
  S.GrandTotalFont.SetColor(clRed);
  S.GrandTotalWidth = 66;
  S.GrandTotalCaption = "Total";
  S.ShowGrandTotalX = true;
  S.WordWrap = true;
  S.DataDelimiter = " | ";
  S.Indent = 14;
  S.FixedRows = 2;
  S.FixedCols = 3;
  const char* Names[] = {"region", "city", "shop"};
  for (const char* N : Names) {
    TFieldItem* I = S.RowFields.AddField();
    I->FieldName = N;
    I->Width = 111;
    I->Font.SetName("Tahoma");
  }
  S.ColFields.AddField()->FieldName = "year";
  S.DataFields.AddField()->Func = tfAvg;
  S.SetColCount(5);
  S.SetRowCount(4);
  S.Cells.Cell(4, 3).Text = "computed";

  TkxPivotGrid D;
  // D is 2 x 2 here, and this cell has to outlive the resizing to 5 x 4 that Assign does.
  D.Cells.Cell(0, 0).Text = "own";
  D.Assign(S);
  EXPECT_EQ(D.Name, "pg");
  EXPECT_EQ(D.Id, 9);
  EXPECT_EQ(D.Colors.CellLines, clRed);
  EXPECT_EQ(D.Colors.CellBkGnd, 0xFFFFFF);
  EXPECT_EQ(D.CornerColor, clYellow);
  EXPECT_EQ(D.GrandTotalColor, clBlue);
  EXPECT_EQ(D.GrandTotalFixedColor, clGreen);
  EXPECT_TRUE(D.FixedFont.IsEqual(S.FixedFont));
  EXPECT_TRUE(D.SelectedFont.IsEqual(S.SelectedFont));
  EXPECT_TRUE(D.GrandTotalFixedFont.IsEqual(S.GrandTotalFixedFont));
  EXPECT_TRUE(D.GrandTotalFont.IsEqual(S.GrandTotalFont));
  EXPECT_EQ(D.GrandTotalWidth, 66);
  EXPECT_EQ(D.GrandTotalCaption, "Total");
  EXPECT_TRUE(D.ShowGrandTotalX);
  EXPECT_FALSE(D.ShowGrandTotalY);
  EXPECT_TRUE(D.WordWrap);
  EXPECT_EQ(D.DataDelimiter, " | ");
  EXPECT_EQ(D.Indent, 14);
  EXPECT_EQ(D.FixedRows, 2);
  EXPECT_EQ(D.FixedCols, 3);
  EXPECT_EQ(D.ColCount(), 5);
  EXPECT_EQ(D.RowCount(), 4);
  EXPECT_EQ(D.Cells.Cell(4, 3).Text, "");    // cell contents are not copied
  EXPECT_EQ(D.Cells.Cell(0, 0).Text, "own"); // nor cleared

  // Three new items with equal properties and fonts of their own.
  ASSERT_EQ(D.RowFields.Count(), 3);
  for (int I = 0; I < 3; ++I) {
    const TFieldItem* A = S.RowFields.GetItem(I);
    const TFieldItem* B = D.RowFields.GetItem(I);
    EXPECT_NE(A, B);
    EXPECT_EQ(B->FieldName, Names[I]);
    EXPECT_EQ(B->Width, 111);
    EXPECT_EQ(B->Owner(), &D.RowFields);
    EXPECT_EQ(B->Index(), I);
    EXPECT_NE(&B->Font, &A->Font);
    EXPECT_TRUE(B->Font.IsEqual(A->Font));
  }
  S.RowFields.GetItem(0)->Font.SetName("Courier");
  EXPECT_EQ(D.RowFields.GetItem(0)->Font.Name(), "Tahoma");
  ASSERT_EQ(D.ColFields.Count(), 1);
  EXPECT_EQ(D.ColFields.GetItem(0)->FieldName, "year");
  ASSERT_EQ(D.DataFields.Count(), 1);
  EXPECT_EQ(D.DataFields.GetItem(0)->Func, tfAvg);

  // Assigning again replaces the lists instead of appending to them.
  D.Assign(S);
  EXPECT_EQ(D.RowFields.Count(), 3);
}

// --- read from a design ---

class PivotDesign : public ::testing::Test {
protected:
  // Runs before each test. A failed ASSERT here keeps the test body from running, so the tests may
  // use Grid without a check of their own.
  void SetUp() override {
    Form = Parser.Parse(Fixture("pivot_sales.lfm"));
    ASSERT_TRUE(Form);
    Grid = Form->FindPivotGrid("pgSales");
    ASSERT_TRUE(Grid);
  }
  TLfmParser Parser;
  // Owns the grid that Grid points to, so it must stay alive as long as Grid is used.
  std::unique_ptr<TkxForm> Form;
  TkxPivotGrid* Grid = nullptr;
};

TEST_F(PivotDesign, GridPropertiesOverTheDefaults) {
  EXPECT_EQ(Grid->Parent(), Form.get());
  EXPECT_EQ(Grid->Left(), 8);
  EXPECT_EQ(Grid->Width(), 400);
  EXPECT_EQ(Grid->Height(), 200);
  EXPECT_EQ(Grid->Id, 5);
  EXPECT_EQ(Grid->GrandTotalCaption, "All");
  // False is also the default for X, while the true for Y can only come from the design.
  EXPECT_FALSE(Grid->ShowGrandTotalX);
  EXPECT_TRUE(Grid->ShowGrandTotalY);
  EXPECT_EQ(Grid->Colors.CellLines, clBlue);
  // What the design leaves out keeps the class's defaults.
  EXPECT_EQ(Grid->Colors.FixedCellBkGnd, 0xDDDDDD);
  EXPECT_EQ(Grid->Colors.CellBkGnd, 0xFFFFFF);
  EXPECT_EQ(Grid->DataDelimiter, "; ");
  EXPECT_EQ(Grid->Indent, 10);
  EXPECT_EQ(Grid->GrandTotalWidth, 50);
  ExpectVerdana13(Grid->FixedFont, "FixedFont");
  // The matrix takes the design's size through the resizing setters.
  EXPECT_EQ(Grid->ColCount(), 3);
  EXPECT_EQ(Grid->RowCount(), 4);
  // Column 2 and row 3 did not exist in the 2 x 2 matrix of a new grid; their default sizes and
  // the readable cell (2, 3) show that the storage grew with the counts.
  EXPECT_EQ(Grid->ColWidths(2), 40);
  EXPECT_EQ(Grid->RowHeights(3), 20);
  EXPECT_EQ(Grid->Cells.Cell(2, 3).Text, "");
}

TEST_F(PivotDesign, FieldListsCarryTheirItemsWithIndexAndOwner) {
  struct TExpected {
    const TFieldCollection* List;
    int Index;
    const char* FieldName;
    const char* Caption;
    TRpTotalFunc Func;
    TRpFieldType DataType;
    TKHAlign HAlign;
    TKVAlign VAlign;
    int32_t Width, Height, TotalWidth;
  };
  // A width or total width other than 80, a height other than 20, or an alignment other than left
  // and centre comes from the design, such as the region's width of 120 or the total width of 60
  // for the orders. The remaining ones check that an item keeps its defaults.
  const TExpected Cases[] = {
      {&Grid->RowFields, 0, "region", "Region", tfNone, flNone, halLeft, valCenter, 120, 20, 80},
      {&Grid->RowFields, 1, "city", "", tfNone, flNone, halCenter, valCenter, 80, 20, 80},
      {&Grid->ColFields, 0, "year", "", tfNone, flNumber, halLeft, valCenter, 80, 22, 80},
      {&Grid->DataFields, 0, "amount", "Amount", tfSum, flNumber, halRight, valTop, 80, 20, 80},
      {&Grid->DataFields, 1, "orders", "Orders", tfCount, flNone, halLeft, valCenter, 80, 20, 60},
  };
  // The table checks just the items it names, so the counts are needed to catch extra ones.
  EXPECT_EQ(Grid->RowFields.Count(), 2);
  EXPECT_EQ(Grid->ColFields.Count(), 1);
  EXPECT_EQ(Grid->DataFields.Count(), 2);
  for (const TExpected& E : Cases) {
    const TFieldItem* I = E.List->GetItem(E.Index);
    SCOPED_TRACE(E.FieldName);
    EXPECT_EQ(I->Owner(), E.List);
    EXPECT_EQ(I->Index(), E.Index);
    EXPECT_EQ(I->FieldName, E.FieldName);
    EXPECT_EQ(I->Caption, E.Caption);
    EXPECT_EQ(I->Func, E.Func);
    EXPECT_EQ(I->DataType, E.DataType);
    EXPECT_EQ(I->HAlign, E.HAlign);
    EXPECT_EQ(I->VAlign, E.VAlign);
    EXPECT_EQ(I->Width, E.Width);
    EXPECT_EQ(I->Height, E.Height);
    EXPECT_EQ(I->TotalWidth, E.TotalWidth);
  }
  const TFieldItem& Region = *Grid->RowFields.GetItem(0);
  EXPECT_TRUE(Region.ShowTotal);
  EXPECT_EQ(Region.TotalCaption, "Region total");
  EXPECT_EQ(Region.FixedFont.Name(), "Arial");
  EXPECT_EQ(Region.FixedFont.Size(), 11);
  // FixedFont was set by the design but Font was not: setting one of an item's fonts must leave
  // the others alone.
  EXPECT_TRUE(Region.Font.IsDefault());
  EXPECT_EQ(Grid->ColFields.GetItem(0)->TotalFixedColor, clYellow);
  const TFieldItem& Amount = *Grid->DataFields.GetItem(0);
  EXPECT_EQ(Amount.Color, 0xF0F0F0);
  EXPECT_EQ(Amount.TotalFont.Style(), FontStyleBit(fsBold));
  EXPECT_EQ(Amount.TotalColor, clNone);
}

TEST_F(PivotDesign, AFormCopyGetsTheGridThroughAssign) {
  TkxPivotGrid Copy;
  Copy.Assign(*Grid);
  ASSERT_EQ(Copy.DataFields.Count(), 2);
  // The owner has to be the copy's own list, not the one in the parsed form.
  EXPECT_EQ(Copy.DataFields.GetItem(1)->Owner(), &Copy.DataFields);
  EXPECT_EQ(Copy.DataFields.GetItem(1)->Func, tfCount);
  EXPECT_EQ(Copy.RowFields.GetItem(0)->FixedFont.Name(), "Arial");
  EXPECT_EQ(Copy.ColCount(), 3);
  EXPECT_EQ(Copy.RowCount(), 4);
}

TEST(PivotDesignErrors, AnOversizedMatrixIsAClearError) {
  TLfmParser P;
  const char* Text = "object F: TkxForm\n"
                     "  object pg: TkxPivotGrid\n"
                     "    ColCount = 2000000000\n"
                     "  end\n"
                     "end\n";
  // A try block rather than EXPECT_THROW, because the message is checked too. An exception of
  // another type passes the handler and fails the test.
  try {
    P.Parse(Text);
    FAIL() << "no error";
  } catch (const EListError& E) {
    // The design gives no row count, so the message shows the default 2; the text before the colon
    // tells which grid was at fault.
    EXPECT_EQ(E.Message(), "Pivot grid pg: Pivot table of 2000000000 x 2 cells exceeds the limit "
                           "of 4194304 cells");
  }
}

} // namespace
} // namespace kx
