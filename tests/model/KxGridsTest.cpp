// Grids: visible columns, sort-column lists, and the query grid's script
// operations on its query record set (requery rules, columns by caption).
#include "model/KxGrids.h"
#include "FakeRecordSet.h"
#include "base/Exceptions.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

using test::FakeQuery;

// A column counts as visible only when Visible is set and Width is above zero, so {true, 0} and
// {false, 40} drop out and the count is 2.
TEST(KxGridsTest, VisibleColumnsAreVisibleAndWide) {
  struct Case {
    bool Visible;
    int Width;
  };
  const Case Columns[] = {{true, 50}, {true, 0}, {false, 40}, {true, 1}};
  TkxGrid G;
  for (auto& C : Columns) {
    TkxColumn* Col = G.Columns.Add();
    Col->Visible = C.Visible;
    Col->Width = C.Width;
    // Id copies Width so that the FindColumn(40) check can tell a lookup by Id from one by
    // position: Id 40 sits at index 2.
    Col->Id = C.Width;
  }
  EXPECT_EQ(G.GetVisibleColumnCount(), 2);
  EXPECT_EQ(G.Columns.FindColumn(40), G.Columns.Columns(2));
  EXPECT_EQ(G.Columns.FindColumn(99), nullptr);
  EXPECT_EQ(G.Columns.IndexOf(G.Columns.Columns(3)), 3);
  EXPECT_THROW(G.Columns.Columns(4), EListError);
}

// Entries are separated by "|", and each holds a column index and a direction flag split by ";".
// Flag 1 gives descending. A flag that is not a number, as in "5;x", reads as ascending, while a
// column index that is not a number raises EConvertError.
TEST(KxGridsTest, SortColumns) {
  TkxSortColList L;
  L.AddFromText("2;1|0;0|5;x");
  ASSERT_EQ(L.Count(), 3);
  EXPECT_TRUE(L.Items(0)->Desc);
  EXPECT_FALSE(L.Items(1)->Desc);
  EXPECT_FALSE(L.Items(2)->Desc);
  EXPECT_EQ(L.FindCol(5), L.Items(2));
  EXPECT_EQ(L.FindCol(7), nullptr);
  L.RemoveCol(L.Items(0));
  EXPECT_EQ(L.Count(), 2);
  EXPECT_EQ(L.Items(0)->ColIndex, 0);
  TkxSortColList Bad;
  EXPECT_THROW(Bad.AddFromText("x;1"), EConvertError);
}

// Joins a query grid to a fake query whose captions map to dataset names, such as "Amount" to cf1.
// Q is declared before G, so it is destroyed after the grid that points to it.
struct QueryGrid {
  FakeQuery Q;
  TkxQueryGrid G;
  QueryGrid() {
    G.RecordSet = &Q;
    Q.Name = "Orders";
    Q.Captions = {{"Amount", "cf1"}, {"Client Name", "f12"}};
    Q.DS.Values = {{"cf1", Variant(2.5)}, {"f12", Variant::Null()}};
  }
};

// Each case gets a fresh grid, so its log holds just the calls of that one operation. MoveTo
// counts records from 1: after the reopen, MoveTo(4) becomes MoveBy 3. Refresh closes and opens by
// itself and must not add a second Open.
TEST(KxGridsTest, QueryOperationsReopenFirstWhenNeeded) {
  struct Case {
    const char* What;
    std::function<void(TkxQueryGrid&)> Act;
    std::vector<std::string> Log;
  };
  const Case Cases[] = {
      {"MoveFirst", [](TkxQueryGrid& G) { G.MoveFirst(); }, {"Open", "First"}},
      {"MoveNext", [](TkxQueryGrid& G) { G.MoveNext(); }, {"Open", "Next"}},
      {"MoveTo", [](TkxQueryGrid& G) { G.MoveTo(4); }, {"Open", "MoveBy 3"}},
      {"BOF", [](TkxQueryGrid& G) { G.Bof(); }, {"Open", "Bof"}},
      {"EOF does not reopen", [](TkxQueryGrid& G) { G.Eof(); }, {"Eof"}},
      {"GotoRecord", [](TkxQueryGrid& G) { G.GotoRecord(5); }, {"Open", "Locate id"}},
      {"Refresh", [](TkxQueryGrid& G) { G.Refresh(); }, {"Close", "Open"}},
      {"Fields", [](TkxQueryGrid& G) { G.Fields("amount"); }, {"Open"}},
  };
  for (auto& C : Cases) {
    SCOPED_TRACE(C.What);
    QueryGrid T;
    T.Q.FNeedOpen = true;
    C.Act(T.G);
    EXPECT_EQ(T.Q.Log, C.Log);
  }
}

TEST(KxGridsTest, QueryColumnsAreFoundByCaption) {
  QueryGrid T;
  EXPECT_EQ(T.G.Fields("AMOUNT").AsDouble(), 2.5);
  EXPECT_EQ(T.G.AsF("Amount"), 2.5);
  EXPECT_EQ(T.G.AsI("client name"), 0); // Null reads as 0
  EXPECT_EQ(T.G.AsS("Client Name"), "");
  EXPECT_TRUE(T.G.Fields("Client Name").IsNull());
  try {
    T.G.Fields("Price");
    FAIL();
  } catch (const Exception& E) {
    EXPECT_STREQ(E.what(), "Field not found: Price");
  }
  // Each caption in the list is translated to its dataset name, ignoring case, before the query
  // sees it. One unknown caption makes the whole call raise.
  EXPECT_TRUE(T.G.Locate("Amount;client name", Variant(TVariantArray{1, 2}), 0));
  EXPECT_EQ(T.Q.DS.LastLocateFields, "cf1;f12");
  EXPECT_THROW(T.G.Locate("Amount;Nope", Variant(1), 0), Exception);
}

TEST(KxGridsTest, QueryCloseMarksTheQueryForThePageUpdate) {
  QueryGrid T;
  T.G.Close();
  T.G.Close();
  EXPECT_EQ(T.Q.Log, (std::vector<std::string>{"Close", "Close"}));
  EXPECT_EQ(T.Q.MarkedCount, 2); // the parent record set keeps it once
  T.G.DisableScrollEvents();
  EXPECT_TRUE(T.G.ScrollEventsDisabled());
  T.G.EnableScrollEvents();
  EXPECT_FALSE(T.G.ScrollEventsDisabled());
  EXPECT_EQ(T.G.QueryName(), "Orders");
  EXPECT_FALSE(T.G.Editable());
  EXPECT_EQ(T.G.RecId(), 42);
}

// With no RecordSet assigned, operations must raise a kx Exception instead of reaching through a
// null pointer.
TEST(KxGridsTest, QueryGridOfADesignFormRaises) {
  TkxQueryGrid G;
  G.Name = "QG1";
  EXPECT_THROW(G.MoveFirst(), Exception);
  EXPECT_THROW(G.Fields("x"), Exception);
}

} // namespace
} // namespace kx
