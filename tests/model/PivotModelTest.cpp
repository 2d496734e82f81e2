#include "model/PivotModel.h"
#include "model/KxForm.h"
#include "model/KxPivotGrid.h"
#include "model/LfmParser.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(PivotCells, NewMatrixAndResizing) {
  TPivotCells M;
  EXPECT_EQ(M.ColCount(), 2);
  EXPECT_EQ(M.RowCount(), 2);
  EXPECT_EQ(M.ColWidths(1), 40);
  EXPECT_EQ(M.RowHeights(1), 20);
  M.Cell(1, 1).Text = "x";
  M.SetColCount(1);
  M.SetColCount(3);
  EXPECT_EQ(M.Cell(1, 1).Text, ""); // dropped, then grown back empty
  EXPECT_EQ(M.ColWidths(2), 40);
  M.SetRowCount(4);
  EXPECT_EQ(M.Cell(2, 3).ColSpan, 1);
  EXPECT_EQ(M.RowHeights(3), 20);
  EXPECT_THROW(M.Cell(3, 0), EListError);
  EXPECT_THROW(M.Cell(0, -1), EListError);
}

TEST(PivotCells, Spans) {
  TPivotCells M;
  M.SetColSpan(0, 0, 2);
  M.SetColSpan(0, 0, 0); // ignored
  M.SetRowSpan(0, 0, -1);
  EXPECT_EQ(M.ColSpan(0, 0), 2);
  EXPECT_EQ(M.RowSpan(0, 0), 1);
  M.Cell(1, 1).RowSpan = 0;
  EXPECT_EQ(M.RowSpan(1, 1), 1);
  M.ClearCells();
  EXPECT_EQ(M.ColSpan(0, 0), 1);
}

TEST(PivotGridDesign, DefaultsOfARead) {
  TLfmParser P;
  auto F = P.Parse("object F: TkxForm\n  object pg: TkxPivotGrid\n  end\nend\n");
  ASSERT_TRUE(F);
  auto* G = dynamic_cast<TkxPivotGrid*>(F->FindComponent("pg"));
  ASSERT_TRUE(G);
  EXPECT_EQ(G->Width(), 300);
  EXPECT_EQ(G->Height(), 150);
  EXPECT_EQ(G->ColCount(), 2);
  EXPECT_EQ(G->RowCount(), 2);
  EXPECT_EQ(G->ColWidths(0), 40);
  EXPECT_EQ(G->FixedFont.Name(), "Verdana");
  EXPECT_EQ(G->GrandTotalFont.Size(), 13);
  EXPECT_EQ(G->CornerColor, 0xDDDDDD);
  EXPECT_EQ(G->GrandTotalWidth, 50);
  EXPECT_EQ(G->Indent, 10);
  EXPECT_EQ(G->DataDelimiter, "; ");
  EXPECT_EQ(G->Colors.CellLines, 0xC0C0C0);
  EXPECT_FALSE(G->ShowGrandTotalX || G->ShowGrandTotalY);

  // Assign copies every field item into fresh items.
  TkxPivotGrid Copy;
  G->RowFields.AddField()->Caption = "a";
  G->RowFields.AddField();
  G->RowFields.AddField();
  Copy.Assign(*G);
  ASSERT_EQ(Copy.RowFields.Count(), 3);
  EXPECT_EQ(Copy.RowFields.GetItem(0)->Caption, "a");
  EXPECT_NE(Copy.RowFields.GetItem(0), G->RowFields.GetItem(0));
}

} // namespace
} // namespace kx
