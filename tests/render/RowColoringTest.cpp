// Row colouring on the demo application's customers: rules parsed against
// a private copy of the Customers form and evaluated row by row on the
// customers of a database that the demo's builder made.
#include "data/TestDatabase.h"

#include "base/Colors.h"
#include "base/Exceptions.h"
#include "base/StringList.h"
#include "data/DBEngine.h"
#include "data/KxDataSet.h"
#include "data/MetaData.h"
#include "expr/ExprColoring.h"
#include "expr/ExprMemRecordSet.h"
#include "model/KxForm.h"
#include "model/KxReports.h"
#include "render/RowColoring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace kx {
namespace {

// The current row of a query dataset as expressions read it.
class TDataSetRow : public IExprDataSet {
public:
  explicit TDataSetRow(TDataSet& DS) : FDS(DS) {}
  bool HasField(std::string_view Column) override { return FDS.FindField(Column) != nullptr; }
  Variant FieldValue(std::string_view Column) override { return FDS.FieldByName(Column).Value(); }

private:
  TDataSet& FDS;
};

// A form record set over the customers dataset.
class TCustomersRecordSet : public IExprRecordSet {
public:
  TCustomersRecordSet(TkxForm& Form, TDataSet& DS) : FForm(Form), FRow(DS) {}
  TkxForm* Form() override { return &FForm; }
  const TReportData* QueryDesign() override { return nullptr; }
  IExprRecordSet* Parent() override { return nullptr; }
  IExprDataSet& DataSet() override { return FRow; }
  IExprDataSet* RowsCopy() override { return nullptr; }
  IExprSession& Session() override { return FSession; }
  // Colouring only reads the rows.
  bool IsEditing() override { return false; }
  void SetFieldValue(TkxField&, const Variant&) override {
    throw Exception("The customers of the colouring test are read-only");
  }

private:
  TkxForm& FForm;
  TDataSetRow FRow;
  TExprMemSession FSession;
};

class DemoColoring : public ::testing::Test {
protected:
  void SetUp() override {
    static const std::string Path =
        test::BuildDatabaseFrom(std::string(KX_SOURCE_DIR) + "/demo/app", "rows");
    Engine.SetDatabase(Path);
    Engine.Connect();
    Design = Cache.Acquire(Engine.DatabasePath, 0, "demo");
    Design->LoadForms(Engine);
    Customers = Design->CreateForm(2);
    // The first three customers, whom the cases below describe.
    Rows = Engine.OpenDataSet("select * from t2 where id <= 3 order by id");
    RecordSet = std::make_unique<TCustomersRecordSet>(*Customers, *Rows);
  }
  void TearDown() override {
    RecordSet.reset();
    Rows.reset();
    Engine.Disconnect();
  }

  void AddRule(TColor Color, const char* FieldName, const char* Condition) {
    TColoringData* R = Rules.Add();
    R->Color = Color;
    R->FieldName = FieldName;
    R->Expression = Condition;
  }

  // The row class and the Name cell's class of each customer, in id order.
  std::vector<std::pair<std::string, std::string>> ClassesPerRow() {
    TRowColoring C{Rules, Trees, ColoringPrefix(Customers.get(), nullptr)};
    std::vector<std::pair<std::string, std::string>> R;
    for (Rows->First(); !Rows->Eof(); Rows->Next())
      R.emplace_back(GetColoringClass(C, ""), GetColoringClass(C, "Name"));
    return R;
  }

  std::shared_ptr<TFbClient> Fb = test::Client(); // before the engine is made
  test::TScratchAppDir App{"coloring"};
  TDBEngine Engine;
  TMetaManager Cache;
  TMetaDataRef Design;
  std::unique_ptr<TkxForm> Customers;
  std::unique_ptr<TkxDataSet> Rows;
  std::unique_ptr<TCustomersRecordSet> RecordSet;
  TColoringList Rules;
  TColoringTrees Trees;
};

// Customers: 1 Corner Café (credit limit 2500, notes, active), 2 Harbour
// Bakery (1200, no notes, active), 3 Old Town Books (0, notes, not active).
TEST_F(DemoColoring, OnlyBooleanTrueMatchesAndTheFirstMatchWins) {
  AddRule(clYellow, "", "[Notes]");               // 0: a text, or Null
  AddRule(clYellow, "", "[Notes] = 'x'");         // 1: False, or Null without notes
  AddRule(clYellow, "", "1");                     // 2: a number
  AddRule(clYellow, "", "'x'");                   // 3: a text
  AddRule(clYellow, "", "[Active]");              // 4: the check box's number 1
  AddRule(clRed, "", "[Credit limit] > 2000");    // 5: customer 1
  AddRule(clLime, "", "[Credit limit] > 1000");   // 6: customers 1 and 2
  AddRule(clAqua, "Name", "[Active] = 0");        // 7: the Name cell of customer 3
  AddRule(clAqua, "Name", "[Credit limit] >= 0"); // 8: every Name cell, after 7
  AddRule(clAqua, "", "");                        // 9: no condition, no part
  Trees.Parse(Rules, *RecordSet, false);
  EXPECT_EQ(ClassesPerRow(), (std::vector<std::pair<std::string, std::string>>{
                                 {"fm2tr5", "fm2td8"}, {"fm2tr6", "fm2td8"}, {"", "fm2td7"}}));
}

TEST_F(DemoColoring, CssOfTheParsedRules) {
  AddRule(clRed, "", "[Credit limit] > 2000");
  AddRule(clAqua, "Name", "[Active] = 0");
  AddRule(clLime, "", "");
  AddRule(clYellow, "", "[Active] = 1");
  Trees.Parse(Rules, *RecordSet, false);
  TRowColoring C{Rules, Trees, ColoringPrefix(Customers.get(), nullptr)};
  std::string Css = "div.data td:nth-child(2), div.data th:nth-child(2) { text-align: left; }\n";
  ColoringCss(C, Css);
  EXPECT_EQ(Css, "div.data td:nth-child(2), div.data th:nth-child(2) { text-align: left; }\n.fm2tr"
                 "0 td {background-color:#FF0000;}\ntr td.fm2td1 {background-color:#00FFFF;}\n.fm2"
                 "tr3 td {background-color:#FFFF00;}\n");

  TStringList Styles;
  Styles.Add("color:#000000;");
  AddColoringCss(C, Styles);
  ASSERT_EQ(Styles.Count(), 4);
  EXPECT_EQ(Styles[1], ".fm2tr0 td {background-color:#FF0000;}");
  EXPECT_EQ(Styles[2], "tr td.fm2td1 {background-color:#00FFFF;}");
  EXPECT_EQ(Styles[3], ".fm2tr3 td {background-color:#FFFF00;}");
  EXPECT_EQ(Styles.Objects(0), nullptr) << "a class body";
  for (int I = 1; I < 4; ++I)
    EXPECT_EQ(reinterpret_cast<intptr_t>(Styles.Objects(I)), 1) << "a raw rule " << I;
}

TEST_F(DemoColoring, ARuleThatDoesNotParseSwitchesOffTheRulesAfterIt) {
  AddRule(clRed, "", "[Credit limit] > 2000");
  AddRule(clLime, "", "[No such field] = 1");
  AddRule(clYellow, "", "[Credit limit] >= 0");
  Trees.Parse(Rules, *RecordSet, false);
  EXPECT_NE(Trees.Tree(0), nullptr);
  EXPECT_EQ(Trees.Tree(1), nullptr);
  EXPECT_EQ(Trees.Tree(2), nullptr);
  EXPECT_EQ(ClassesPerRow(),
            (std::vector<std::pair<std::string, std::string>>{{"fm2tr0", ""}, {"", ""}, {"", ""}}));
  std::string Css;
  ColoringCss(TRowColoring{Rules, Trees, "fm2"}, Css);
  EXPECT_EQ(Css, ".fm2tr0 td {background-color:#FF0000;}\n");
}

TEST_F(DemoColoring, TheDesignFormKeepsNoTrees) {
  AddRule(clRed, "", "[Credit limit] > 2000");
  Customers->Coloring.Assign(Rules);
  Trees.Parse(Customers->Coloring, *RecordSet, false);
  EXPECT_NE(Trees.Tree(0), nullptr);
  EXPECT_EQ(Customers->Coloring.Items(0)->Expr, nullptr) << "trees live beside the rules";
}

TEST(ColoringPrefix, QueryOrForm) {
  TkxForm Form;
  Form.Id = 12;
  TReportData Query;
  Query.Id = 4;
  EXPECT_EQ(ColoringPrefix(&Form, nullptr), "fm12");
  EXPECT_EQ(ColoringPrefix(&Form, &Query), "q4");
}

} // namespace
} // namespace kx
