// Loading the client, attaching, transactions and their errors, against real
// database files of the embedded engine.
#include "FbTestEnv.h"
#include "TestWaits.h"

#include "base/Exceptions.h"
#include "db/FbError.h"
#include "db/Statement.h"
#include "db/StatementTimer.h"

#include <ibase.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace kx::test {
namespace {

TEST(FbClient, LoadFailuresAreErrorsNotCrashes) {
  try {
    TFbClient::Load("/nonexistent/libfbclient.so");
    FAIL();
  } catch (const EDatabaseError& E) {
    EXPECT_NE(std::string(E.what()).find("/nonexistent/libfbclient.so"), std::string::npos);
  }
  // A real library without the ISC entry points.
  try {
    TFbClient::Load("libm.so.6");
    FAIL();
  } catch (const EDatabaseError& E) {
    EXPECT_NE(std::string(E.what()).find("entry point isc_attach_database not found"),
              std::string::npos)
        << E.what();
  }
}

TEST(FbTransaction, ParameterBlockFromItemNames) {
  std::string Tpb = TFbTransaction::BuildTpb(
      {"isc_tpb_read", "isc_tpb_read_committed", "isc_tpb_rec_version", "isc_tpb_nowait"});
  EXPECT_EQ(Tpb, std::string({isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                              isc_tpb_rec_version, isc_tpb_nowait}));
  EXPECT_EQ(TFbTransaction::BuildTpb({"write", "CONCURRENCY", "wait"}),
            std::string({isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency, isc_tpb_wait}));
  EXPECT_THROW(TFbTransaction::BuildTpb({"isc_tpb_bogus"}), EDatabaseError);
}

TEST(FbConnection, AttachErrorsCarryTheFirebirdMessage) {
  TFbConnection C(Client());
  C.DatabaseName = ScratchDir() + "/missing/none.fdb";
  try {
    C.Open();
    FAIL();
  } catch (const EIBDatabaseError& E) {
    EXPECT_NE(std::string(E.what()).find("none.fdb"), std::string::npos) << E.what();
    EXPECT_NE(E.GDSErrorCode(), 0);
  }
  EXPECT_FALSE(C.Connected());
  TFbConnection NoName(Client());
  EXPECT_THROW(NoName.Open(), EDatabaseError);
}

class FbConnectionDb : public TDbTest {};

TEST_F(FbConnectionDb, CommitAndRollbackDecideWhatOthersSee) {
  Exec("create table t (id integer not null primary key, name varchar(20))");
  TFbStatement Ins(*Conn);
  Ins.Prepare(*WriteTrans, "insert into t (id, name) values (:id, :name)");
  Ins.Params().Set("id", 1);
  Ins.Params().Set("name", "kept");
  Ins.Execute(*WriteTrans);
  EXPECT_EQ(Ins.RowsAffected(), 1);
  WriteTrans->Commit();
  Ins.Params().Set("id", 2);
  Ins.Params().Set("name", "dropped");
  Ins.Execute(*WriteTrans);
  WriteTrans->Rollback();
  EXPECT_FALSE(WriteTrans->Active());

  TFbStatement Sel(*Conn);
  Sel.Prepare(*ReadTrans, "select name from t order by id");
  Sel.Execute(*ReadTrans);
  std::vector<std::string> Names;
  while (Sel.Fetch())
    Names.push_back(Sel.GetValue(0).GetString());
  EXPECT_EQ(Names, std::vector<std::string>{"kept"});
}

TEST_F(FbConnectionDb, SqlErrorsNameTheProblem) {
  TFbStatement S(*Conn);
  try {
    S.Prepare(*ReadTrans, "select nothing from nowhere");
    FAIL();
  } catch (const EIBDatabaseError& E) {
    EXPECT_NE(std::string(E.what()).find("NOWHERE"), std::string::npos) << E.what();
    EXPECT_EQ(E.SQLCode(), -204);
  }
  EXPECT_FALSE(S.Prepared());
  EXPECT_THROW(S.Execute(*ReadTrans), EDatabaseError);
}

TEST_F(FbConnectionDb, LockConflictBetweenTwoAttachments) {
  Exec("create table t (id integer not null primary key, v integer)");
  Exec("insert into t values (1, 0)");
  auto Other = Attach();
  TFbTransaction OtherTrans(*Other);
  OtherTrans.Params = WriteTrans->Params;
  TFbStatement Upd1(*Conn), Upd2(*Other);
  Upd1.Prepare(*WriteTrans, "update t set v = v + 1 where id = 1");
  Upd2.Prepare(OtherTrans, "update t set v = v + 10 where id = 1");
  Upd1.Execute(*WriteTrans);
  try {
    Upd2.Execute(OtherTrans);
    FAIL() << "the second writer was not refused";
  } catch (const EIBDatabaseError& E) {
    // Firebird 2.5 says "lock conflict on no wait transaction" (isc_lock_conflict);
    // Firebird 3 and later report the same refusal of a no-wait writer as
    // "deadlock" / "update conflicts with concurrent update".
    std::string Msg = E.what();
    EXPECT_TRUE(Msg.find("lock conflict on no wait transaction") != std::string::npos ||
                Msg.find("update conflicts with concurrent update") != std::string::npos)
        << Msg;
    EXPECT_TRUE(E.HasErrorCode(isc_lock_conflict) || E.HasErrorCode(isc_update_conflict))
        << E.GDSErrorCode();
    EXPECT_TRUE(E.IsLockConflict());
  }
  OtherTrans.Rollback();
  WriteTrans->Commit();
  // Once the first writer is done, the second one goes through.
  Upd2.Execute(OtherTrans);
  OtherTrans.Commit();
  TFbStatement Sel(*Conn);
  Sel.Prepare(*ReadTrans, "select v from t");
  Sel.Execute(*ReadTrans);
  ASSERT_TRUE(Sel.Fetch());
  EXPECT_EQ(Sel.GetValue(0).GetInt(), 11);
}

TEST_F(FbConnectionDb, GeneratorsAndClosingWithOpenObjects) {
  Exec("create generator gen_t12");
  EXPECT_EQ(GenId(*Conn, *WriteTrans, "gen_t12"), 1);
  EXPECT_EQ(GenId(*Conn, *WriteTrans, "gen_t12", 5), 6);
  WriteTrans->Commit();
  // Closing the connection ends a running transaction and an open cursor;
  // using them afterwards is an error, not a crash.
  TFbStatement S(*Conn);
  S.Prepare(*ReadTrans, "select 1 from rdb$database");
  S.Execute(*ReadTrans);
  Conn->Close();
  EXPECT_FALSE(ReadTrans->Active());
  EXPECT_FALSE(S.Prepared());
  EXPECT_FALSE(S.Fetch());
  EXPECT_THROW(ReadTrans->StartTransaction(), EDatabaseError);
  Conn->Open();
}

} // namespace
} // namespace kx::test

namespace kx::test {
namespace {

class FbConnectionDbLimit : public TDbTest {};

// A selectable block counting to two billion before its one row: minutes of
// a core, so a second's limit must cut it short, and the attachment must
// serve the next statement as if nothing happened.
TEST_F(FbConnectionDbLimit, AStatementPastTheLimitIsCancelled) {
  Conn->StatementTimeLimit = 1;
  TFbStatement Loop(*Conn);
  Loop.Prepare(*ReadTrans,
               "execute block returns (n integer) as begin n = 0; "
               "while (n < 2000000000) do n = n + 1; suspend; end",
               false);
  try {
    Loop.Execute(*ReadTrans);
    while (Loop.Fetch()) {
    }
    FAIL() << "the loop ran to its end";
  } catch (const EStatementTimeLimit& E) {
    EXPECT_EQ(std::string(E.what()),
              "The request was stopped: the database took longer than 1 s. Narrow the filter or "
              "ask for less at once.");
  }
  // The attachment, its transaction and the statement itself go on.
  for (int Round = 0; Round < 3; ++Round) {
    TFbStatement Next(*Conn);
    Next.Prepare(*ReadTrans, "select count(*) from rdb$relations");
    Next.Execute(*ReadTrans);
    ASSERT_TRUE(Next.Fetch()) << Round;
    EXPECT_GT(Next.GetValue(0).GetInt(), 0) << Round;
  }
  Loop.Prepare(*ReadTrans,
               "execute block returns (n integer) as begin n = 0; "
               "while (n < 1000) do n = n + 1; suspend; end",
               false);
  Loop.Execute(*ReadTrans);
  ASSERT_TRUE(Loop.Fetch());
  EXPECT_EQ(Loop.GetValue(0).GetInt(), 1000);
}

// Two calls of different limits at once. The timer's thread sleeps until
// the earliest deadline it knows, so a call armed with a sooner one while it
// sleeps for a later one (an hour away) must wake it: the short call is
// stopped at its own limit, long before the hour, and the long one runs on.
TEST_F(FbConnectionDbLimit, AShorterDeadlineArmedDuringALongerOneIsKept) {
  const char* Counting = "execute block returns (n integer) as begin n = 0; "
                         "while (n < 2000000000) do n = n + 1; suspend; end";
  // Runs Counting on Connection until it ends; Ended is set then, Stopped
  // when the time limit stopped it.
  auto Count = [&](TFbConnection& Connection, TFbTransaction& Trans, std::atomic<bool>& Ended,
                   std::atomic<bool>* Stopped) {
    try {
      TFbStatement S(Connection);
      S.Prepare(Trans, Counting, false);
      S.Execute(Trans);
      while (S.Fetch()) {
      }
    } catch (const EStatementTimeLimit&) {
      if (Stopped) *Stopped = true;
    } catch (const std::exception&) {
      // Cancelled by the test at its end.
    }
    Ended = true;
  };
  std::unique_ptr<TFbConnection> Long = Attach();
  Long->StatementTimeLimit = 3600;
  TFbTransaction LongTrans(*Long);
  LongTrans.Params = ReadTrans->Params;
  std::atomic<bool> LongEnded{false}, ShortEnded{false}, ShortStopped{false};
  std::thread LongRunner([&] { Count(*Long, LongTrans, LongEnded, nullptr); });
  // The long call runs (the engine lists its statement as active) before
  // the short one is armed: the thread sleeps for the long deadline then.
  Conn->StatementTimeLimit = 0;
  auto Until = std::chrono::steady_clock::now() + Scaled(std::chrono::seconds(30));
  bool Running = false;
  while (!Running && !LongEnded && std::chrono::steady_clock::now() < Until) {
    TFbStatement Active(*Conn);
    Active.Prepare(*ReadTrans, "select count(*) from mon$statements where mon$state = 1 and "
                               "mon$attachment_id <> current_connection");
    Active.Execute(*ReadTrans);
    Running = Active.Fetch() && Active.GetValue(0).GetInt() > 0;
    Active.CloseCursor();
    ReadTrans->Commit(); // the monitoring tables are read anew in the next transaction
    if (!Running) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(Running) << "the long call did not start";
  Conn->StatementTimeLimit = 1;
  std::thread ShortRunner([&] { Count(*Conn, *ReadTrans, ShortEnded, &ShortStopped); });
  Until = std::chrono::steady_clock::now() + Scaled(std::chrono::seconds(60));
  while (!ShortEnded && std::chrono::steady_clock::now() < Until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(ShortStopped) << "the short call was not stopped at its limit";
  EXPECT_FALSE(LongEnded) << "the long call was stopped with the short one";
  ISC_STATUS_ARRAY Status;
  if (!ShortEnded) Conn->Client().fb_cancel_operation(Status, Conn->Handle(), fb_cancel_raise);
  ShortRunner.join();
  Long->Client().fb_cancel_operation(Status, Long->Handle(), fb_cancel_raise);
  LongRunner.join();
  if (LongTrans.Active()) LongTrans.Rollback();
}

} // namespace
} // namespace kx::test
