// Cached changes: logged in order, applied through the update transaction
// with the statements of their provider, merged on commit, pending again after
// a rollback so that a retry can replay every dataset of the save.
#include "FbTestEnv.h"

#include "base/Exceptions.h"
#include "db/ApplyRetry.h"
#include "db/FbError.h"
#include "db/SqlQuery.h"
#include "db/SqlScript.h"
#include "db/Statement.h"
#include "db/ValueConvert.h"

#include <set>
#include <thread>

namespace kx::test {
namespace {

class CachedUpdates : public TDbTest {
protected:
  void SetUp() override {
    TDbTest::SetUp();
    ExecuteSqlScript(*Conn, *WriteTrans,
                     "create table t (id integer not null primary key, name varchar(20), "
                     "  qty integer);"
                     "create table s (id integer not null primary key, pid integer, note "
                     "  varchar(20));"
                     "commit;"
                     "insert into t values (1, 'one', 10);"
                     "insert into t values (2, 'two', 20);"
                     "insert into t values (3, 'three', 30);");
  }
  void Bind(TSqlQuery& Q, const std::string& Table) {
    Q.Name = Table;
    Q.Database = Conn.get();
    Q.SetTransaction(ReadTrans.get());
    Q.SetUpdateTransaction(WriteTrans.get());
    Q.SQL = "select * from " + Table + " order by id";
    if (Table == "t") {
      Q.InsertSQL = "insert into t (id, name, qty) values (:id, :name, :qty)";
      Q.UpdateSQL = "update t set id=:id, name=:name, qty=:qty where id=:OLD_id";
      Q.DeleteSQL = "delete from t where id=:id";
    } else {
      Q.InsertSQL = "insert into s (id, pid, note) values (:id, :pid, :note)";
      Q.UpdateSQL = "update s set note=:note where id=:id";
      Q.DeleteSQL = "delete from s where id=:id";
    }
  }
  // The rows of a table as "id:name:qty" through a fresh read.
  std::string Contents(const std::string& Sql = "select id, name, qty from t order by id") {
    TFbTransaction T(*Conn);
    T.Params = {"read", "read_committed", "rec_version", "nowait"};
    TFbStatement S(*Conn);
    S.Prepare(T, Sql);
    S.Execute(T);
    std::string R;
    while (S.Fetch()) {
      for (int I = 0; I < S.ColumnCount(); ++I)
        R += (I ? ":" : "") + (S.IsNull(I)                ? std::string("-")
                               : S.GetValue(I).IsString() ? S.GetValue(I).GetString()
                                                          : std::to_string(S.GetValue(I).GetInt()));
      R += " ";
    }
    return R;
  }
  // Changes: row 1 renamed, row 2 deleted, row 4 added, the key of 3 changed.
  void ChangeT(TSqlQuery& Q) {
    Q.Open();
    Q.Edit();
    Q.FieldByName("name").SetValue("uno");
    Q.Post();
    Q.Next();
    Q.Delete();
    Q.Append();
    Q.FieldByName("id").SetValue(4);
    Q.FieldByName("name").SetValue("four");
    Q.Post();
    ASSERT_TRUE(Q.Locate("id", 3));
    Q.Edit();
    Q.FieldByName("id").SetValue(33);
    Q.Post();
  }
};

TEST_F(CachedUpdates, ApplyAndCommitMergesTheLog) {
  TSqlQuery Q;
  Bind(Q, "t");
  ChangeT(Q);
  EXPECT_EQ(Q.ChangeCount(), 4u);
  EXPECT_TRUE(Q.UpdatesPending());
  Q.ApplyUpdates();
  EXPECT_FALSE(Q.UpdatesPending());
  EXPECT_EQ(Q.ChangeCount(), 4u); // applied, kept until the commit
  EXPECT_EQ(WriteTrans->AppliedDataSets(), std::vector<TDataSet*>{&Q});
  WriteTrans->Commit();
  EXPECT_EQ(Q.ChangeCount(), 0u);
  EXPECT_TRUE(WriteTrans->AppliedDataSets().empty());
  EXPECT_EQ(Q.UpdateStatus(), TUpdateStatus::usUnmodified);
  // Old values are now what was applied.
  EXPECT_EQ(Q.FieldByName("id").OldValue().GetInt(), 33);
  EXPECT_EQ(Contents(), "1:uno:10 4:four:- 33:three:30 ");
}

TEST_F(CachedUpdates, RollbackMakesAppliedChangesPendingForReplay) {
  TSqlQuery Q;
  Bind(Q, "t");
  ChangeT(Q);
  Q.ApplyUpdates();
  WriteTrans->Rollback();
  EXPECT_TRUE(Q.UpdatesPending());
  EXPECT_EQ(Contents(), "1:one:10 2:two:20 3:three:30 ");
  // The replay writes the same statements again: the old key of row 3 is
  // still 3, the insert of row 4 does not meet itself.
  Q.ApplyUpdates();
  WriteTrans->Commit();
  EXPECT_EQ(Contents(), "1:uno:10 4:four:- 33:three:30 ");
}

TEST_F(CachedUpdates, FailedApplyLeavesEverythingPendingAfterRollback) {
  TSqlQuery Q;
  Bind(Q, "t");
  Q.Open();
  Q.Edit();
  Q.FieldByName("qty").SetValue(11);
  Q.Post();
  Q.Append();
  Q.FieldByName("id").SetValue(2); // a duplicate key
  Q.Post();
  EXPECT_THROW(Q.ApplyUpdates(), EIBDatabaseError);
  WriteTrans->Rollback();
  EXPECT_TRUE(Q.UpdatesPending());
  EXPECT_EQ(Contents(), "1:one:10 2:two:20 3:three:30 ");
  Q.FieldByName("id"); // still usable
  Q.CancelUpdates();
  EXPECT_FALSE(Q.UpdatesPending());
  EXPECT_EQ(Q.RecordCount(), 3);
  Q.First();
  EXPECT_EQ(Q.FieldByName("qty").AsInteger(), 10);
}

TEST_F(CachedUpdates, DatasetsWithoutStatementsRefuseToApply) {
  TSqlQuery Q;
  Bind(Q, "t");
  Q.InsertSQL.clear();
  Q.Open();
  Q.Append();
  Q.FieldByName("id").SetValue(9);
  Q.Post();
  try {
    Q.ApplyUpdates();
    FAIL();
  } catch (const EDatabaseError& E) {
    EXPECT_STREQ(E.what(), "t: no insert statement to apply the cached changes with");
  }
  // A row that never reached the database leaves no trace when deleted.
  Q.Delete();
  EXPECT_EQ(Q.ChangeCount(), 0u);
  Q.ApplyUpdates();
}

// A provider that names only the changed columns, as the engine does for
// form tables.
class TChangedColumnsQuery : public TSqlQuery {
public:
  std::vector<std::string> Statements;

protected:
  std::string GetUpdateSQL(TUpdateKind Kind) override {
    if (Kind != TUpdateKind::ukModify) return TSqlQuery::GetUpdateSQL(Kind);
    std::string Sql = "update t set id=:id,";
    for (const char* C : {"name", "qty"})
      if (!SameValue(FieldByName(C).Value(), FieldByName(C).OldValue()))
        Sql += std::string(C) + "=:" + C + ",";
    Sql.pop_back();
    Sql += " where id=:id";
    Statements.push_back(Sql);
    return Sql;
  }
};

TEST_F(CachedUpdates, ProvidersSeeOldAndNewValuesOfTheAppliedRow) {
  TChangedColumnsQuery Q;
  Bind(Q, "t");
  Q.Open();
  Q.Edit();
  Q.FieldByName("qty").SetValue(12);
  Q.Post();
  Q.Next();
  Q.Edit();
  Q.Post(); // no change at all still updates the key
  Q.ApplyUpdates();
  WriteTrans->Commit();
  EXPECT_EQ(Q.Statements, (std::vector<std::string>{"update t set id=:id,qty=:qty where id=:id",
                                                    "update t set id=:id where id=:id"}));
  EXPECT_EQ(Contents(), "1:one:12 2:two:20 3:three:30 ");
}

TEST_F(CachedUpdates, LockConflictRetryReplaysEveryDatasetOfTheSave) {
  TSqlQuery Main, Sub;
  Bind(Main, "t");
  Bind(Sub, "s");
  Main.Open();
  Main.Edit();
  Main.FieldByName("qty").SetValue(15);
  Main.Post();
  Sub.Open();
  for (int I = 1; I <= 2; ++I) {
    Sub.Append();
    Sub.FieldByName("id").SetValue(I);
    Sub.FieldByName("pid").SetValue(1);
    Sub.Post();
  }
  // Another attachment holds row 3 of t, which the sub-form's save touches
  // through a trigger-less second change of Main below.
  auto Other = Attach();
  TFbTransaction OtherTrans(*Other);
  OtherTrans.Params = WriteTrans->Params;
  TFbStatement Hold(*Other);
  Hold.Prepare(OtherTrans, "update t set qty = qty where id = 3");
  Hold.Execute(OtherTrans);
  TSqlQuery Third;
  Bind(Third, "t");
  Third.Open();
  ASSERT_TRUE(Third.Locate("id", 3));
  Third.Edit();
  Third.FieldByName("name").SetValue("tres");
  Third.Post();

  // The other writer gives up after the second conflict.
  int Retries = 0;
  auto OnRetry = [&](int Attempt, const std::exception&) {
    ++Retries;
    if (Attempt == 2) OtherTrans.Rollback();
  };
  for (TSqlQuery* Q : {&Main, &Sub, &Third})
    ApplyUpdatesWithRetry(*Q, 3, std::chrono::milliseconds(1), OnRetry);
  EXPECT_EQ(Retries, 2);
  EXPECT_EQ(WriteTrans->AppliedDataSets(), (std::vector<TDataSet*>{&Main, &Sub, &Third}));
  WriteTrans->Commit();
  EXPECT_EQ(Contents(), "1:one:15 2:two:20 3:tres:30 ");
  EXPECT_EQ(Contents("select id, pid, note from s order by id"), "1:1:- 2:1:- ");
  for (TSqlQuery* Q : {&Main, &Sub, &Third})
    EXPECT_EQ(Q->ChangeCount(), 0u);
}

TEST_F(CachedUpdates, RetryGivesUpAndRollsBackOnAnyOtherError) {
  TSqlQuery Q;
  Bind(Q, "t");
  Q.Open();
  Q.Edit();
  Q.FieldByName("qty").SetValue(1);
  Q.Post();
  auto Other = Attach();
  TFbTransaction OtherTrans(*Other);
  OtherTrans.Params = WriteTrans->Params;
  TFbStatement Hold(*Other);
  Hold.Prepare(OtherTrans, "update t set qty = 0 where id = 1");
  Hold.Execute(OtherTrans);
  int Retries = 0;
  // Three conflicts in a row raise the third.
  EXPECT_THROW(ApplyUpdatesWithRetry(Q, 3, std::chrono::milliseconds(1),
                                     [&](int, const std::exception&) { ++Retries; }),
               EIBDatabaseError);
  EXPECT_EQ(Retries, 2);
  EXPECT_FALSE(WriteTrans->Active());
  EXPECT_TRUE(Q.UpdatesPending());
  OtherTrans.Rollback();
  // A failure that is not a conflict is not retried, and is rolled back too.
  Q.UpdateSQL = "update t set qty=:qty where nonsense=:id";
  Retries = 0;
  EXPECT_THROW(ApplyUpdatesWithRetry(Q, 3, std::chrono::milliseconds(1),
                                     [&](int, const std::exception&) { ++Retries; }),
               EIBDatabaseError);
  EXPECT_EQ(Retries, 0);
  EXPECT_FALSE(WriteTrans->Active());
  // A closed dataset applies nothing.
  Q.Close();
  ApplyUpdatesWithRetry(Q);
}

// The waits between the tries of colliding saves: drawn, not fixed, so two
// sessions that met at one row do not meet again after the same wait; each
// retry waits longer than the one before on average.
TEST(RetryPauses, AreDrawnAroundAGrowingMean) {
  using std::chrono::microseconds;
  using std::chrono::milliseconds;
  struct {
    const char* Name;
    int Base, Retry;
    int64_t Low, High; // microseconds; High excluded
  } Cases[] = {
      {"FirstRetry", 50, 1, 25000, 75000},
      {"SecondRetry", 50, 2, 50000, 150000},
      {"NoBaseNoWait", 0, 2, 0, 1},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::set<int64_t> Drawn;
    for (int I = 0; I < 200; ++I) {
      const int64_t W = RetryPause(milliseconds(C.Base), C.Retry).count();
      EXPECT_GE(W, C.Low);
      EXPECT_LT(W, C.High);
      Drawn.insert(W);
    }
    if (C.Base > 0) {
      // Spread over the range, not bunched at one wait.
      EXPECT_GT(Drawn.size(), 100u);
      EXPECT_LT(*Drawn.begin(), C.Low + (C.High - C.Low) / 4);
      EXPECT_GT(*Drawn.rbegin(), C.High - (C.High - C.Low) / 4);
    }
  }
  // Two threads, as two sessions' requests, draw different waits.
  std::vector<int64_t> A, B;
  auto Draw = [](std::vector<int64_t>& Out) {
    for (int I = 0; I < 8; ++I)
      Out.push_back(RetryPause(milliseconds(50), 1).count());
  };
  std::thread Ta(Draw, std::ref(A)), Tb(Draw, std::ref(B));
  Ta.join();
  Tb.join();
  EXPECT_NE(A, B);
}

// A conflict known only by its text (no Firebird status vector with it) is
// told by any of the server's wordings.
TEST(RetryPauses, ConflictsAreToldByTheirWording) {
  struct {
    const char* Name;
    const char* Text;
    bool Conflict;
  } Cases[] = {
      {"LockConflict", "lock conflict on no wait transaction", true},
      {"Deadlock", "deadlock\nupdate conflicts with concurrent update", true},
      {"UpdateConflict", "Script statement 2: update conflicts with concurrent update", true},
      {"OtherError", "violation of PRIMARY or UNIQUE KEY constraint", false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(IsLockConflictError(EDatabaseError(C.Text)), C.Conflict);
  }
}

TEST_F(CachedUpdates, ScriptsRollBackOnAnyFailure) {
  EXPECT_THROW(ExecuteSqlScript(*Conn, *WriteTrans,
                                "insert into t values (7, 'seven', 7);"
                                "insert into t values (1, 'dup', 1);"),
               EIBDatabaseError);
  EXPECT_FALSE(WriteTrans->Active());
  EXPECT_EQ(Contents(), "1:one:10 2:two:20 3:three:30 ");
  try {
    RunSqlScript(*Conn, *WriteTrans, "delete from t where id = 3; select nothing from t;");
    FAIL();
  } catch (const EDatabaseError& E) {
    EXPECT_EQ(std::string(E.what()).rfind("Script statement 2: ", 0), 0u) << E.what();
  }
  WriteTrans->Rollback();
  ExecuteSqlScript(*Conn, *WriteTrans,
                   "set term ^ ;"
                   "execute block as declare n integer; begin "
                   "  select count(*) from t into :n; "
                   "  insert into t values (100, 'count', :n); end^"
                   "set term ; ^"
                   "delete from t where id < 3;");
  EXPECT_EQ(Contents(), "3:three:30 100:count:3 ");
}

} // namespace
} // namespace kx::test
