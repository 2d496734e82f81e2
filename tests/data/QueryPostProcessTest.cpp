// Calculated fields, expression filter and in-memory sort of a query
// dataset read from the catalog database: six measures (a value with three
// decimals, one of them Null and one 0, and a label, one of them Null),
// selected by a select text set directly, with the columns f5 (value) and
// f6 (label) of a query design and its calculated columns cf1 to cf4.
#include "data/QueryFixture.h"
#include "data/TestDatabase.h"

#include "data/DBEngine.h"
#include "data/QueryPostProcess.h"
#include "expr/ExprTypes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kx::test {
namespace {

// The design: source columns Value (f5) and Label (f6); calculated Rounded
// (cf1, two decimals), Blank (cf2, no expression), Units (cf3, no
// decimals) and Tag (cf4, text).
struct TMeasuresQuery : TQueryDesign {
  TMeasuresQuery() : TQueryDesign(8) {
    AddField(5, "Value", flNumber);
    AddField(6, "Label", flText);
    AddCalc(1, "Rounded", flNumber, 2, "[Value]");
    AddCalc(2, "Blank", flNumber, 2, "  ");
    AddCalc(3, "Units", flNumber, 0, "[Value]");
    AddCalc(4, "Tag", flText, 20, "[Label]");
  }
};

class QueryPostProcess : public ::testing::Test {
public:
  static void SetUpTestSuite() {
    Path = new std::string(BuildTestDatabase("catalog"));
    Engine = new TDBEngine(Client());
    Engine->SetDatabase(*Path);
    Engine->Connect();
  }
  static void TearDownTestSuite() {
    delete Engine;
    delete Path;
  }
  static std::string* Path;
  static TDBEngine* Engine;

protected:
  void Open(const std::string& Order = "id") {
    Engine->AttachDataSet(RS.Data);
    RS.Data.SQL = "select id, f801 as f5, f802 as f6 from t8 order by " + Order;
    RS.Data.Open();
    RS.Data.BeforeScroll = [this](TDataSet&) { ++BeforeCalls; };
    RS.Data.AfterScroll = [this](TDataSet&) { ++AfterCalls; };
  }
  std::vector<int64_t> Ids() {
    std::vector<int64_t> R;
    TScrollOff Off(RS.Data);
    for (RS.Data.First(); !RS.Data.Eof(); RS.Data.Next())
      R.push_back(RS.Data.FieldByName("id").AsInteger());
    RS.Data.First();
    return R;
  }
  // A column of every row, by id.
  std::vector<Variant> Column(const char* Name) {
    std::vector<Variant> R;
    TScrollOff Off(RS.Data);
    for (RS.Data.First(); !RS.Data.Eof(); RS.Data.Next())
      R.push_back(RS.Data.FieldByName(Name).Value());
    RS.Data.First();
    return R;
  }
  struct TScrollOff {
    explicit TScrollOff(TDataSet& D) : D(D), B(D.BeforeScroll), A(D.AfterScroll) {
      D.BeforeScroll = D.AfterScroll = nullptr;
    }
    ~TScrollOff() {
      D.BeforeScroll = B;
      D.AfterScroll = A;
    }
    TDataSet& D;
    TDataSetNotifyEvent B, A;
  };

  TMeasuresQuery Query;
  TQueryRecordSet RS{Query.Design};
  int BeforeCalls = 0, AfterCalls = 0;
};
std::string* QueryPostProcess::Path = nullptr;
TDBEngine* QueryPostProcess::Engine = nullptr;

TEST_F(QueryPostProcess, CalculatedColumnsRoundAndKeepNull) {
  Open();
  CalcQueryFields(RS, RS.Data);
  EXPECT_EQ(BeforeCalls + AfterCalls, 0); // the walk triggers nothing
  EXPECT_EQ(RS.Data.RecNo(), 1);
  EXPECT_TRUE(RS.Data.LogChanges);
  std::vector<Variant> Rounded = Column("cf1"), Blank = Column("cf2"), Units = Column("cf3"),
                       Tag = Column("cf4");
  EXPECT_DOUBLE_EQ(Rounded[0].AsDouble(), 2.68); // 2.675 to two decimals
  EXPECT_DOUBLE_EQ(Rounded[3].AsDouble(), 1.2);
  EXPECT_TRUE(Rounded[2].IsNull()); // a Null value gives Null
  for (const Variant& V : Blank)
    EXPECT_TRUE(V.IsNull()); // a blank expression gives Null in every row
  EXPECT_DOUBLE_EQ(Units[0].AsDouble(), 3);
  EXPECT_DOUBLE_EQ(Units[3].AsDouble(), 1);
  EXPECT_EQ(Tag[0].AsString(), "a");
  EXPECT_TRUE(Tag[3].IsNull());
  ASSERT_TRUE(RS.Data.BeforeScroll && RS.Data.AfterScroll);
}

struct TFilterCase {
  const char* Name;
  const char* Filter;
  std::vector<int64_t> Kept;
};

class QueryFilter : public QueryPostProcess, public ::testing::WithParamInterface<TFilterCase> {};

TEST_P(QueryFilter, KeepsAllButFalseAndRefreshesOnce) {
  Query.Design.Filter = GetParam().Filter;
  Open();
  CalcQueryFields(RS, RS.Data);
  FilterQuery(RS, RS.Data);
  EXPECT_EQ(BeforeCalls, 1);
  EXPECT_EQ(AfterCalls, 1);
  EXPECT_FALSE(RS.Data.ControlsDisabled());
  EXPECT_EQ(Ids(), GetParam().Kept);
}

const TFilterCase kFilterCases[] = {
    {"NullKeepsTheRow", "[Value] > 1", {1, 2, 3, 4}},
    {"CalculatedColumn", "[Units] = 0", {5, 6}},
    {"AllFalseEmptiesTheSet", "1 = 2", {}},
    {"NotABooleanKeepsEveryRow", "[Value]", {1, 2, 3, 4, 5, 6}},
};
INSTANTIATE_TEST_SUITE_P(Filters, QueryFilter, ::testing::ValuesIn(kFilterCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(QueryPostProcess, BlankFilterTouchesNothing) {
  Query.Design.Filter = " ";
  Open();
  FilterQuery(RS, RS.Data);
  EXPECT_EQ(BeforeCalls + AfterCalls, 0);
  EXPECT_EQ(Ids(), (std::vector<int64_t>{1, 2, 3, 4, 5, 6}));
}

TEST_F(QueryPostProcess, SortByCalculatedColumnThenSourceColumn) {
  Query.SortBy("cf3", true);
  Query.SortBy("f5", false);
  ASSERT_TRUE(SortUsesCalcField(Query.Design));
  Open("id desc");
  CalcQueryFields(RS, RS.Data);
  SortQuery(Query.Design, RS.Data);
  EXPECT_EQ(RS.Data.IndexName(), "MY_INDEX");
  std::vector<int64_t> Order = Ids();
  std::erase(Order, 3); // Units Null: its place is the dataset's
  // Units 3 (values 2.675, 3), 1 (1.2), 0 (0, 0.4).
  EXPECT_EQ(Order, (std::vector<int64_t>{1, 2, 4, 5, 6}));
  EXPECT_EQ(RS.Data.RecNo(), 1);
}

TEST_F(QueryPostProcess, SortBySourceColumnsOnlyLeavesTheSqlOrder) {
  Query.SortBy("f5", true);
  EXPECT_FALSE(SortUsesCalcField(Query.Design));
  Open("id desc");
  CalcQueryFields(RS, RS.Data);
  SortQuery(Query.Design, RS.Data);
  EXPECT_EQ(RS.Data.IndexName(), "");
  EXPECT_EQ(Ids(), (std::vector<int64_t>{6, 5, 4, 3, 2, 1}));
}

TEST_F(QueryPostProcess, ErrorInRow5LeavesRow1CurrentWithTheHandlersBack) {
  Query.Design.CalcFields.GetCalcField(0)->Expression = "10 / [Value]"; // row 5 is 0
  Open();
  EXPECT_THROW(CalcQueryFields(RS, RS.Data), ECalcError);
  EXPECT_EQ(RS.Data.RecNo(), 1);
  EXPECT_EQ(RS.Data.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(BeforeCalls + AfterCalls, 0);
  ASSERT_TRUE(RS.Data.BeforeScroll && RS.Data.AfterScroll);
  std::vector<Variant> Ten = Column("cf1");
  EXPECT_DOUBLE_EQ(Ten[1].AsDouble(), 3.33); // the rows before it are done
  EXPECT_TRUE(Ten[4].IsNull());              // the row that failed is not half written

  Query.Design.Filter = "10 / [Value] > 1";
  EXPECT_THROW(FilterQuery(RS, RS.Data), ECalcError);
  EXPECT_EQ(RS.Data.RecNo(), 1);
  EXPECT_EQ(BeforeCalls, 1); // refreshed also after the error
  EXPECT_EQ(AfterCalls, 1);
  EXPECT_FALSE(RS.Data.ControlsDisabled());
}

TEST_F(QueryPostProcess, ParseErrorTouchesNoRow) {
  Query.Design.CalcFields.GetCalcField(3)->Expression = "[Nowhere]";
  Open();
  EXPECT_THROW(CalcQueryFields(RS, RS.Data), ECalcError);
  EXPECT_TRUE(Column("cf1")[0].IsNull());
  EXPECT_EQ(BeforeCalls + AfterCalls, 0);
}

} // namespace
} // namespace kx::test
