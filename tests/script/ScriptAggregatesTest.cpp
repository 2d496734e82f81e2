// The aggregates over a form's records, its query grids and script queries
// on a real database: the tally design is the club design with members
// whose fees are partly empty (Ann -, Bob 50, Cid -, Dan 70), and a query
// grid of the same members (columns "Member" and "Fee due").
#include "ScriptHost.h"
#include "ScriptSession.h"
#include "data/TestDatabase.h"

#include "data/DBEngine.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "data/SqlPorts.h"
#include "db/DataSet.h"
#include "db/Fields.h"
#include "model/KxForm.h"
#include "script/ScriptErrors.h"
#include "script/ScriptServices.h"
#include "sql/SqlServices.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

using Strings = std::vector<std::string>;

// The database is built once and shared by the suite, while each test gets its own script session.
// A test that leaves a row behind therefore changes what the others count and must remove it.
class ScriptAggregates : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Client();
    Db() = BuildTestDatabase("tally");
  }
  // A function-local static, so the path is created on first use and outlives the single fixture
  // objects.
  static std::string& Db() {
    static std::string Path;
    return Path;
  }
  void SetUp() override {
    // The result is thrown away on purpose: taking the trace empties it, so lines from an earlier
    // test cannot show up in this one.
    TakeTrace();
    ClearLastScriptError();
    InstallScriptServices(TraceOptions());
    SetSqlServices(&SqlDialectServices()); // as start-up installs it
  }
  void TearDown() override {
    // The session goes first, while the SQL and script services it was working with are still
    // installed.
    Tally.reset();
    SetSqlServices(nullptr);
    UninstallScriptServices();
  }
  // The members' record set whose module holds Source; its procedure Run
  // is called by Call.
  TSsRecordSet& Members(const std::string& Source) {
    // Replaces the previous session, so a record set from an earlier call in the same test must
    // not be used any more. The 1 given to Design below is the id of this row.
    Tally = std::make_unique<TScriptSession>(
        Db(), std::vector<TScriptRow>{{1, skWebForm, "MembersModule", Source}});
    // Does not stop the test: a compile error is reported with its messages and the test runs on.
    EXPECT_FALSE(Tally->Session().GetScriptMan().HasErrors())
        << MessageText(Tally->Session().GetScriptMan());
    return Tally->Session().AddRecordSet(Tally->Design(1));
  }
  // Returns the lines the procedure traced. An exception becomes one more line, "! " plus its
  // message, after whatever was traced before it, so a test can check both in one comparison.
  static Strings Call(TSsRecordSet& RS, const std::string& Proc = "Run") {
    Variant R;
    try {
      EXPECT_TRUE(RS.Runner->TryRunProc(Proc, {}, R));
    } catch (const std::exception& E) {
      Strings T = TakeTrace();
      T.push_back(std::string("! ") + E.what());
      return T;
    }
    return TakeTrace();
  }
  std::unique_ptr<TScriptSession> Tally;
};

TEST_F(ScriptAggregates, OverTheFormsRecordsByFieldName) {
  TSsRecordSet& RS =
      Members("procedure Run; begin\n"
              "  Trace(IntToStr(DCount(Self)));\n"
              "  Trace(FloatToStr(DSum(Self, 'Fee')) + ' ' + FloatToStr(DAvg(Self, 'fee')));\n"
              "  Trace(VarToStr(DMax(Self, 'Fee')) + ' ' + VarToStr(DMin(Self, 'Fee')));\n"
              "  Trace(VarToStr(DMin(Self, 'Name')) + ' ' + VarToStr(DMax(Self, 'f101')));\n"
              "  Trace(DMerge(Self, 'Name', ', ') + '|' + DMerge(Self, 'Fee', ';'));\n"
              "end;");
  // Empty fees count as records but not as values: 4 records, sum 50 + 70 = 120, average 120 / 2 =
  // 60 and not 30, minimum 50. DMerge does keep their places, hence ";50;;70". Field names match
  // in any case, and the column name f101 works as well as Name.
  EXPECT_EQ(Call(RS), (Strings{"4", "120 60", "70 50", "Ann Dan", "Ann, Bob, Cid, Dan|;50;;70"}));
}

TEST_F(ScriptAggregates, OverQueryGridsAndScriptQueries) {
  struct TRow {
    const char* Name;
    const char* Body;
    Strings Expected;
  };
  // The aliases matter: the result has columns who and fee, so 'Name' is unknown to it although
  // the table has that field.
  const std::string Query =
      "Q := Session.SQLSelect('select [Name] as who, [Fee] as fee from [Members] order by 1');";
  // A grid column is found by its caption ("Fee due") or by its data set column ("fee"). The two
  // cursor rows move first, aggregate, then trace the position: two MoveNext calls from record 1
  // must still give record 3, Cid.
  const TRow Rows[] = {
      {"GridByColumnCaption",
       "Trace(IntToStr(DCount(qgFees)) + ' ' + FloatToStr(DSum(qgFees, 'Fee due')) + ' ' +\n"
       "  FloatToStr(DAvg(qgFees, 'fee due')));",
       {"4 120 60"}},
      {"GridByItsDataSetColumn",
       "Trace(VarToStr(DMax(qgFees, 'fee')) + ' ' + VarToStr(DMin(qgFees, 'Member')) + ' ' +\n"
       "  DMerge(qgFees, 'Member', ','));",
       {"70 Ann Ann,Bob,Cid,Dan"}},
      {"GridCursorStays",
       "qgFees.MoveTo(2); DSum(qgFees, 'Fee due'); Trace(IntToStr(qgFees.RecNo));",
       {"2"}},
      {"GridUnknownName", "DSum(qgFees, 'Nope');", {"! Field not found: Nope"}},
      {"QueryByColumn",
       "Trace(IntToStr(DCount(Q)) + ' ' + FloatToStr(DSum(Q, 'fee')) + ' ' +\n"
       "  VarToStr(DMin(Q, 'FEE')) + ' ' + DMerge(Q, 'who', '/'));",
       {"4 120 50 Ann/Bob/Cid/Dan"}},
      {"QueryCursorStays",
       "Q.MoveNext; Q.MoveNext; DAvg(Q, 'fee'); Trace(IntToStr(Q.RecNo) + ' ' + "
       "Q.Field[0].AsString);",
       {"3 Cid"}},
      {"QueryUnknownColumn", "DMax(Q, 'Name');", {"! Field not found: Name"}},
  };
  // All rows go into one module as procedures R0, R1 and so on, each with its own Q. A syntax
  // error in one body therefore breaks the module for all of them.
  std::string Source;
  for (size_t I = 0; I < std::size(Rows); ++I)
    Source += "procedure R" + std::to_string(I) + "; var Q: TkxSQLQuery; begin\n  " + Query +
              "\n  " + Rows[I].Body + "\nend;\n";
  TSsRecordSet& RS = Members(Source);
  ASSERT_TRUE(RS.TryOpen());
  // The rows run in order on the same open form, so the grid's position carries over; a row that
  // depends on it has to set it itself.
  for (size_t I = 0; I < std::size(Rows); ++I)
    EXPECT_EQ(Call(RS, "R" + std::to_string(I)), Rows[I].Expected) << Rows[I].Name;
}

TEST_F(ScriptAggregates, TheCursorStaysAndAnEditStaysAnEdit) {
  TSsRecordSet& RS = Members("procedure Run; begin Trace(IntToStr(DCount(Self))); "
                             "Trace(FloatToStr(DSum(Self, 'Fee'))); end;");
  ASSERT_TRUE(RS.TryOpen());
  TDataSet& D = RS.Data();
  D.First();
  D.Next();
  int Scrolls = 0;
  // Attached after the moves to record 2, so only scrolls caused by the aggregates are counted.
  D.AfterScroll = [&](TDataSet&) { ++Scrolls; };
  D.Edit();
  D.FieldByName("f102").SetValue(Variant(55));
  // The unsaved value takes part: Bob's 50 is now 55, and 55 + 70 = 125.
  EXPECT_EQ(Call(RS), (Strings{"4", "125"}));
  EXPECT_EQ(D.State(), TDataSetState::dsEdit);
  EXPECT_EQ(D.RecNo(), 2);
  EXPECT_EQ(D.FieldByName("f102").AsString(), "55");
  EXPECT_EQ(Scrolls, 0);
  // Shows that the handler is still attached after the walk; otherwise zero scrolls would also be
  // what a lost handler gives.
  ASSERT_TRUE(D.AfterScroll);
  D.Cancel();
}

// A new record that the walk posts is the record the frame comes back to:
// the edit reopens on it, not on the record the walk ended on.
TEST_F(ScriptAggregates, ANewRecordIsTheOneInEditAfterwards) {
  TSsRecordSet& RS = Members("procedure Run; begin Trace(IntToStr(DCount(Self))); end;");
  ASSERT_TRUE(RS.TryOpen());
  TDataSet& D = RS.Data();
  D.First();
  D.Next();
  D.Insert();
  D.FieldByName("f101").SetValue(Variant("Eve"));
  // Five, not four: the new record has been posted, which is why the state below is dsEdit and no
  // longer dsInsert.
  EXPECT_EQ(Call(RS), (Strings{"5"}));
  EXPECT_EQ(D.State(), TDataSetState::dsEdit);
  EXPECT_EQ(D.RecNo(), 2);
  EXPECT_EQ(D.FieldByName("f101").AsString(), "Eve");
  D.Cancel();
  // Cancel only ends the reopened edit; the posted row stays in the shared table and would turn
  // the 4 expected elsewhere into 5.
  Tally->Session().DBase().Execute("delete from t1 where f101 = 'Eve'");
}

TEST_F(ScriptAggregates, UnknownFieldsAndObjectsFail) {
  TSsRecordSet& RS = Members("procedure Run; var L: TStringList; begin\n"
                             "  try DSum(Self, 'Nope'); except Trace(ExceptionParam); end;\n"
                             "  L := TStringList.Create; DCount(L);\n"
                             "end;");
  // The first error is caught by the script itself, which goes on; the second is not caught, so it
  // arrives through Call with the "! " mark.
  EXPECT_EQ(Call(RS), (Strings{"Field not found: Nope",
                               "! An aggregate needs a form, a query grid or a query, not "
                               "TStringList"}));
}

TEST_F(ScriptAggregates, ComponentIdsAndFieldNames) {
  TSsRecordSet& RS = Members("procedure Run; begin\n"
                             "  Trace(GetComponentFieldName(CalcEdit1) + ' ' + "
                             "IntToStr(GetComponentId(CalcEdit1)));\n"
                             "  Trace('[' + GetComponentFieldName(grdVisits) + '] ' + "
                             "IntToStr(GetComponentId(grdVisits)));\n"
                             "  Trace('[' + GetComponentFieldName(Self) + ']');\n"
                             "end;");
  // CalcEdit1 shows Fee, so both its field name and its id come back. The grid has an id but no
  // field, and the form has no field either; both give an empty name, not an error.
  EXPECT_EQ(Call(RS), (Strings{"Fee 102", "[] 2", "[]"}));
}

} // namespace
} // namespace kx::test
