// Saves and deletes that collide with another user's change of the same
// record, over HTTP on the demo database: a save that still finds the
// record locked after its retries is told so in words of its own, the
// record stays in edit with its changes, the next save writes them, and no
// acknowledged save is lost when sessions save the same customers at once.
#include "SessionFixture.h"

#include "data/DBEngine.h"
#include "data/DataMessages.h"
#include "data/KxDataSet.h"
#include "data/Session.h"
#include "db/Transaction.h"
#include "server/MainServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

namespace kxtest {
namespace {

// Another attachment (a desktop client, another server) that has changed
// rows and not committed yet: they stay locked until Release.
class TLockHolder {
public:
  TLockHolder(const std::string& Database, const std::string& Sql) {
    FEngine.SetDatabase(Database);
    FEngine.Connect();
    auto D = FEngine.OpenDataSet("select 1 as x from rdb$database");
    D->SQL = Sql;
    D->SetTransaction(&FEngine.WriteTrans());
    D->ExecSQL();
  }
  void Release() { FEngine.WriteTrans().Rollback(); }

private:
  kx::TDBEngine FEngine;
};

size_t CountOf(const std::string& Text, const std::string& Part) {
  size_t N = 0;
  for (size_t P = Text.find(Part); P != std::string::npos; P = Text.find(Part, P + 1))
    ++N;
  return N;
}

class SaveCollisions : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Db() = BuildDemoDatabase("collisions");
    Server = new TInProcessServer("collisions", "[demo]\nDatabase=" + Db() + "\n");
  }
  static void TearDownTestSuite() {
    delete Server;
    Server = nullptr;
  }
  static std::string& Db() {
    static std::string Path;
    return Path;
  }
  // The first column of the first row of Sql, read by an attachment of its own.
  static std::string Stored(const std::string& Sql) {
    kx::TDBEngine E;
    E.SetDatabase(Db());
    E.Connect();
    std::string V = E.OpenDataSet(Sql)->Fields(0).AsString();
    E.Disconnect();
    return V;
  }
  // A browser of its own loopback address (the server keeps a few sessions
  // of one user per address), logged in as the administrator.
  static std::unique_ptr<TBrowser> LoggedIn(int N) {
    auto B = std::make_unique<TBrowser>(Server->Port(), "127.0.3." + std::to_string(N + 1));
    EXPECT_EQ(LogInToDemo(*B), "?fm=2");
    return B;
  }
  // Opens customer Rec's page and changes one field; the page's token.
  static std::string Change(TBrowser& B, int Rec, const std::string& Field) {
    const std::string Url = "/demo/?fm=2&rec=" + std::to_string(Rec);
    THttpReply Page = B.Get(Url);
    EXPECT_EQ(Page.Status, 200) << Page.Body;
    const std::string Token = FreshOf(Page.Body);
    THttpReply R = B.Post(Url + "&fieldchange", Field + "&fresh=" + Token);
    EXPECT_EQ(R.Status, 222) << R.Body;
    return Token;
  }
  static THttpReply Command(TBrowser& B, int Rec, const std::string& Cmd,
                            const std::string& Token) {
    return B.Post("/demo/?fm=2&rec=" + std::to_string(Rec) + "&" + Cmd, "fresh=" + Token);
  }
  static bool IsCollision(const THttpReply& R, const kx::TResourceString& Msg) {
    return R.Status == 223 && ErrorCode(R) == 99 && ErrorText(R) == Msg.Text();
  }

  static TInProcessServer* Server;
};

TInProcessServer* SaveCollisions::Server = nullptr;

// A save that finds the record locked on every try: the user reads what
// happened, the log names the record once, the page still holds the
// changes, and the same save goes through once the other side is done.
TEST_F(SaveCollisions, AHeldRecordIsToldAndTheNextSaveWritesTheChanges) {
  auto B = LoggedIn(0);
  const std::string Before = Stored("select f201 from t2 where id=4");
  const std::string Token = Change(*B, 4, "f201=Held%20over");
  TLockHolder Holder(Db(), "update t2 set f205=f205 where id=4");
  const size_t Logged = Server->Folder().Log().size();
  THttpReply R = Command(*B, 4, "post", Token);
  EXPECT_TRUE(IsCollision(R, kx::rssavecollision)) << R.Status << " " << R.Body;
  // One line names the record and holds the database's error; nothing
  // else of the save's tries is logged.
  const std::string Log = Server->Folder().Log().substr(Logged);
  EXPECT_EQ(CountOf(Log, " Form 2 (Customers), record 4: the save met another transaction's "
                         "lock on each of its 3 tries: EIBDatabaseError: "),
            1u)
      << Log;
  EXPECT_EQ(CountOf(Log, "EIBDatabaseError"), 1u) << Log;
  EXPECT_EQ(Stored("select f201 from t2 where id=4"), Before);
  // The page comes back still editing, with the typed name.
  THttpReply Page = B->Get("/demo/?fm=2&rec=4");
  EXPECT_NE(Page.Body.find("data-state=edit"), std::string::npos);
  EXPECT_NE(Page.Body.find("value=\"Held over\""), std::string::npos);
  Holder.Release();
  R = Command(*B, 4, "post", FreshOf(Page.Body));
  EXPECT_EQ(R.Status, 222) << R.Body;
  EXPECT_EQ(Stored("select f201 from t2 where id=4"), "Held over");
}

// A delete that finds the record locked on every try: told in words of its
// own, nothing deleted, and deleting again works once the lock is gone.
TEST_F(SaveCollisions, AHeldRecordIsNotDeletedAndIsToldSo) {
  auto B = LoggedIn(1);
  const std::string Url = "/demo/?fm=2&rec=44";
  THttpReply Page = B->Get(Url);
  ASSERT_EQ(Page.Status, 200);
  const std::string Lines = Stored("select count(*) from t3 where pid=44");
  TLockHolder Holder(Db(), "update t2 set f205=f205 where id=44");
  THttpReply R = Command(*B, 44, "del", FreshOf(Page.Body));
  EXPECT_TRUE(IsCollision(R, kx::rsdeletecollision)) << R.Status << " " << R.Body;
  EXPECT_EQ(CountOf(Server->Folder().Log(), " Form 2 (Customers), record 44: the delete met "), 1u);
  EXPECT_EQ(Stored("select count(*) from t2 where id=44"), "1");
  EXPECT_EQ(Stored("select count(*) from t3 where pid=44"), Lines);
  Holder.Release();
  R = Command(*B, 44, "del", FreshOf(Page.Body));
  EXPECT_EQ(R.Status, 222) << R.Body;
  EXPECT_EQ(Stored("select count(*) from t2 where id=44"), "0");
  EXPECT_EQ(Stored("select count(*) from t3 where pid=44"), "0");
}

// Sessions saving the same three customers at once, each the only writer of
// one field, with one try per save so that collisions come often: every
// answer is a save or the collision message, a collided save goes through
// when saved again, and each field ends with its writer's last save.
TEST_F(SaveCollisions, ConcurrentSavesOfTheSameRecordsLoseNothing) {
  auto Day = [](int K) {
    // Two digits, built without a string sum that g++ 12's optimiser
    // mistakes for an overlapping copy.
    char Text[4];
    std::snprintf(Text, sizeof Text, "%02d", K % 28 + 1);
    return std::string(Text);
  };
  struct TWriter {
    const char* Field;
    std::function<std::string(int Save)> Posted;
    const char* Column; // read back as the Shown text
    std::function<std::string(int Save)> Shown;
  } Writers[] = {
      {"f201", [](int K) { return "Writer%20" + std::to_string(K); }, "f201",
       [](int K) { return "Writer " + std::to_string(K); }},
      {"f205", [](int K) { return std::to_string(100 + K); }, "cast(f205 as integer)",
       [](int K) { return std::to_string(100 + K); }},
      {"f202", [&](int K) { return Day(K) + ".03.2020"; }, "extract(day from f202)",
       [](int K) { return std::to_string(K % 28 + 1); }},
  };
  constexpr int Saves = 24;
  constexpr int Records[] = {1, 2, 3};
  std::vector<std::unique_ptr<TBrowser>> Browsers;
  for (int I = 0; I < 3; ++I)
    Browsers.push_back(LoggedIn(10 + I));
  {
    std::lock_guard L(Server->Server().Sessions());
    for (auto& B : Browsers)
      Server->Server()
          .Sessions()
          .FindSession(B->Cookie("demo_browserid"), "demo")
          ->DBase()
          .ApplyAttempts = 1;
  }
  const size_t LoggedBefore =
      CountOf(Server->Folder().Log(), ": the save met another transaction's lock");
  std::atomic<int> Collisions{0};
  std::mutex Failures;
  std::vector<std::string> Unexpected;
  std::vector<std::thread> Threads;
  for (int W = 0; W < 3; ++W) {
    Threads.emplace_back([&, W] {
      TBrowser& B = *Browsers[W];
      for (int K = 0; K < Saves; ++K) {
        const int Rec = Records[K % 3];
        const std::string Token =
            Change(B, Rec, std::string(Writers[W].Field) + "=" + Writers[W].Posted(K));
        THttpReply R = Command(B, Rec, "post", Token);
        for (int Again = 0; Again < 50 && IsCollision(R, kx::rssavecollision); ++Again) {
          ++Collisions;
          R = Command(B, Rec, "post", Token);
        }
        if (R.Status != 222) {
          std::lock_guard L(Failures);
          Unexpected.push_back(std::to_string(R.Status) + " " + R.Body);
        }
      }
    });
  }
  for (std::thread& T : Threads)
    T.join();
  EXPECT_TRUE(Unexpected.empty()) << Unexpected.front();
  RecordProperty("collisions", Collisions.load());
  // Each collision is logged once.
  EXPECT_EQ(CountOf(Server->Folder().Log(), ": the save met another transaction's lock"),
            LoggedBefore + size_t(Collisions.load()));
  for (int W = 0; W < 3; ++W)
    for (int R = 0; R < 3; ++R) {
      const int Last = Saves - 3 + R; // the last save of record Records[R]
      SCOPED_TRACE(std::string(Writers[W].Field) + " of record " + std::to_string(Records[R]));
      EXPECT_EQ(Stored(std::string("select ") + Writers[W].Column +
                       " from t2 where id=" + std::to_string(Records[R])),
                Writers[W].Shown(Last));
    }
}

} // namespace
} // namespace kxtest
