// A pivot table over a real Firebird query: headings, cell texts and totals
// of every column type in the process formats, and the pivot box that a
// record page fills only while the query is open.
#include "data/TestDatabase.h"

#include "base/ServerFormats.h"
#include "data/DBEngine.h"
#include "data/KxDataSet.h"
#include "db/Fields.h"
#include "model/KxPivotGrid.h"
#include "model/PivotFixture.h"
#include "render/PivotHtml.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kx {
namespace {

class PivotQuery : public ::testing::Test {
protected:
  void SetUp() override {
    static const std::string Path = [] {
      std::string P = test::BuildDatabaseFrom(std::string(KX_SOURCE_DIR) + "/demo/app", "pivot");
      TDBEngine E;
      E.SetDatabase(P);
      E.Connect();
      E.Execute("create table pv (region varchar(20), n integer, amount numeric(15,2), "
                "ratio double precision, sold date, tm time, ts timestamp);"
                "commit;"
                "insert into pv values ('North', 1, 12.50, 0.5, '2024-01-02', '09:30:00', "
                "'2024-01-02 10:00:00');"
                "insert into pv values ('North', 2, 1234.25, null, '2024-01-02', '10:00:00', "
                "null);"
                "insert into pv values ('south', 1, null, 2.25, '2024-02-03', '08:15:00', "
                "'2024-02-03 00:00:00');"
                "insert into pv values ('South', null, 3, 1.5, null, null, null)");
      E.Disconnect();
      return P;
    }();
    Engine = std::make_unique<TDBEngine>();
    Engine->SetDatabase(Path);
    Engine->Connect();
    Rows = Engine->OpenDataSet("select * from pv order by region, n");
  }
  void TearDown() override {
    Rows.reset();
    if (Engine) Engine->Disconnect();
  }

  std::vector<std::string> Row(const TkxPivotGrid& G, int32_t R) {
    std::vector<std::string> T;
    for (int32_t C = 0; C < G.ColCount(); ++C)
      T.push_back(G.Cells.Cell(C, R).Text);
    return T;
  }

  test::TServerFormats Formats;
  std::unique_ptr<TDBEngine> Engine; // after the client is loaded
  std::unique_ptr<TkxDataSet> Rows;
};

using V = std::vector<std::string>;

// Regions by name, case aside ("south" and "South" are two values, sorted
// together); days as dates. A Null day reads "" but heads as the zero date:
// its row finds no column and its values go to the grand-total column,
// which the row totals of the grand-total rows then write over.
TEST_F(PivotQuery, TextsAndTotalsInTheProcessFormats) {
  Rows->FieldByName("amount").DisplayFormat = "#,##0.00";
  TkxPivotGrid G;
  test::AddPivotField(G.RowFields, "region", flText);
  test::AddPivotField(G.ColFields, "sold", flDate);
  test::AddPivotField(G.DataFields, "amount", flNumber, tfSum, "Amount");
  test::AddPivotField(G.DataFields, "ratio", flNumber, tfAvg, "Ratio");
  test::AddPivotField(G.DataFields, "n", flCounter, tfMax, "N");
  test::AddPivotField(G.DataFields, "tm", flTime, tfMin, "From");
  test::AddPivotField(G.DataFields, "ts", flDate, tfCount, "Stamps");
  G.ShowGrandTotalX = G.ShowGrandTotalY = true;
  G.GrandTotalCaption = "All";
  G.DataSet = Rows.get();
  G.Build();
  ASSERT_EQ(G.ColCount(), 6);
  ASSERT_EQ(G.RowCount(), 1 + 4 * 5);
  EXPECT_EQ(Row(G, 0), (V{"", "", "30.12.1899", "02.01.2024", "03.02.2024", "All"}));
  EXPECT_EQ(Row(G, 1), (V{"North", "Amount", "", "12,5; 1234,25", "", "1 246,75"}));
  EXPECT_EQ(Row(G, 2), (V{"", "Ratio", "", "0,5", "", "0,5"}));
  EXPECT_EQ(Row(G, 3), (V{"", "N", "", "1; 2", "", "2"}));
  EXPECT_EQ(Row(G, 4),
            (V{"", "From", "", "30.12.1899 09:30:00; 30.12.1899 10:00:00", "", "09:30:00"}));
  EXPECT_EQ(Row(G, 5), (V{"", "Stamps", "", "02.01.2024 10:00:00", "", "1"}));
  EXPECT_EQ(Row(G, 6), (V{"South", "Amount", "", "", "", "3"}));
  EXPECT_EQ(Row(G, 11), (V{"south", "Amount", "", "", "", ""}));
  EXPECT_EQ(Row(G, 12), (V{"", "Ratio", "", "", "2,25", "2,25"}));
  EXPECT_EQ(Row(G, 15), (V{"", "Stamps", "", "", "03.02.2024", "1"}));
  EXPECT_EQ(Row(G, 16), (V{"All", "Amount", "", "1 246,75", "", "1 246,75"}));
  EXPECT_EQ(Row(G, 17), (V{"", "Ratio", "", "0,5", "2,25", "1,375"}));
  EXPECT_EQ(Row(G, 20), (V{"", "Stamps", "", "1", "1", "2"}));
}

TEST_F(PivotQuery, TheBoxHoldsTheTableOnlyWhileTheQueryIsOpen) {
  TkxPivotGrid G;
  test::AddPivotField(G.RowFields, "region", flText);
  test::AddPivotField(G.ColFields, "n", flNumber);
  test::AddPivotField(G.DataFields, "amount", flNumber, tfSum, "Amount");
  const std::string Html = PivotGridTable(G, Rows.get());
  EXPECT_EQ(Html, ToHtml(G));
  EXPECT_NE(Html.find(">North</td>"), std::string::npos) << Html;
  EXPECT_EQ(G.DataSet, Rows.get());
  Rows->Close();
  EXPECT_EQ(PivotGridTable(G, Rows.get()), "");
  EXPECT_EQ(PivotGridTable(G, nullptr), "");
  EXPECT_EQ(G.DataSet, nullptr);
}

} // namespace
} // namespace kx
