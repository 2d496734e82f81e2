// The requests queued behind a session's lock: one whose client has gone
// runs nothing, and only a few may wait at once, the next refused at once.
// The test holds the session's lock itself, so the requests queue behind
// it for as long as it takes; every page the products' list makes counts
// its rows in a sequence of the database, which tells how many pages ran.
#include "SessionFixture.h"

#include "TextChecks.h"
#include "data/DBEngine.h"
#include "data/Session.h"
#include "data/SqlPorts.h"
#include "server/MainServer.h"
#include "sql/SqlServices.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kxtest {
namespace {

class SessionQueue : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    kx::SetSqlServices(&kx::SqlDialectServices()); // as start-up installs it
    Db = new std::string(BuildDemoDatabase("session-queue", true, AddProductsListColumn));
    {
      kx::TDBEngine E;
      E.SetDatabase(*Db);
      E.Connect();
      E.Execute("create sequence g_rows_listed");
      E.Execute("alter table t4 drop f499");
      E.Execute("alter table t4 add f499 computed by (gen_id(g_rows_listed, 1))");
      E.Disconnect();
    }
    Server = new TInProcessServer("session-queue", "[demo]\nDatabase=" + *Db + "\n");
  }
  static void TearDownTestSuite() {
    delete Server;
    Server = nullptr;
    delete Db;
    Db = nullptr;
    kx::SetSqlServices(nullptr);
  }

  void SetUp() override {
    LogInToDemo(B);
    std::lock_guard L(Server->Server().Sessions());
    Session = Server->Server().Sessions().FindSession(B.Cookie("demo_browserid"), "demo");
    ASSERT_TRUE(Session);
  }
  void TearDown() override {
    if (Held) Session->UnlockSession();
    Session.reset();
    B.Get("/demo/?logout");
  }

  // The rows the products' list has computed so far.
  static long RowsListed() {
    return std::stol(FirstValueOf(*Db, "select gen_id(g_rows_listed, 0) from rdb$database"));
  }
  // What one list page costs: its rows.
  long OnePage() {
    const long Before = RowsListed();
    EXPECT_EQ(B.Get("/demo/?fm=4").Status, 200);
    return RowsListed() - Before;
  }
  // The list page asked for on a connection of its own.
  std::unique_ptr<TRawConnection> AskForList(const std::string& Version = "1.1") {
    auto C = std::make_unique<TRawConnection>(Server->Port());
    C->Send("GET /demo/?fm=4 HTTP/" + Version + "\r\nHost: 127.0.0.1\r\nCookie: demo_browserid=" +
            B.Cookie("demo_browserid") + "\r\n\r\n");
    return C;
  }
  // The session busy with a request of the test's own.
  void Hold() {
    Session->LockSession();
    Held = true;
  }
  void Release() {
    Held = false;
    Session->UnlockSession();
  }
  // Waits until Count requests have the session pinned (queued, the lock
  // being held), or until none has (all served).
  bool Pinned(int Count) {
    return WaitFor([&] { return Session->BusyCount() == Count; }, 30000);
  }

  static std::string* Db;
  static TInProcessServer* Server;
  TBrowser B{Server->Port()};
  std::shared_ptr<kx::TSession> Session;
  bool Held = false;
};
std::string* SessionQueue::Db = nullptr;
TInProcessServer* SessionQueue::Server = nullptr;

// A browser reloading a slow page: every request it gave up closes its
// connection while it waits for the one before. None of them makes its
// page after the close.
TEST_F(SessionQueue, RequestsOfClientsThatClosedWhileQueuedRunNoPage) {
  const long Page = OnePage();
  ASSERT_GT(Page, 0) << "the list counts its rows";
  Hold();
  constexpr int Burst = kx::TMainServer::MaxSessionWaiters;
  std::vector<std::unique_ptr<TRawConnection>> Clients;
  for (int I = 0; I < Burst; ++I)
    Clients.push_back(AskForList());
  ASSERT_TRUE(Pinned(Burst)) << Session->BusyCount();
  const long AtClose = RowsListed();
  for (auto& C : Clients) {
    EXPECT_TRUE(C->EndSending(10000));
    C.reset();
  }
  Release();
  ASSERT_TRUE(Pinned(0)) << Session->BusyCount();
  EXPECT_LE(RowsListed() - AtClose, Page) << "no more than one page's rows after the close";
  // The session serves the next page as ever.
  EXPECT_EQ(OnePage(), Page);
}

// How a client ends its sending while its request waits, and whether it
// still gets its page. A client that lets the connection stay open ends
// only when it gives up; one that asked for the close may end its sending
// to say it sends nothing more, and reads the answer.
TEST_F(SessionQueue, AClientThatEndsItsSendingIsGoneUnlessItAskedForTheClose) {
  const long Page = OnePage();
  const struct {
    const char* Name;
    const char* Version;
    bool EndsSending;
    bool Answered;
  } Cases[] = {
      {"KeptConnectionStaysOpen", "1.1", false, true},
      {"KeptConnectionEndsItsSending", "1.1", true, false},
      {"Http10StaysOpen", "1.0", false, true},
      {"Http10EndsItsSending", "1.0", true, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    Hold();
    std::unique_ptr<TRawConnection> Client = AskForList(C.Version);
    ASSERT_TRUE(Pinned(1));
    if (C.EndsSending) {
      ASSERT_TRUE(Client->EndSending(10000));
    }
    const long Before = RowsListed();
    Release();
    const std::string Reply = Client->ReadReply(60000);
    EXPECT_EQ(StatusOf(Reply), C.Answered ? 200 : 0) << Reply.substr(0, 400);
    ASSERT_TRUE(Pinned(0));
    EXPECT_EQ(RowsListed() - Before, C.Answered ? Page : 0);
  }
}

// Past MaxSessionWaiters requests waiting, the next is refused at once with
// the reason, and the log says so once; those waiting are served.
TEST_F(SessionQueue, TheRequestPastTheWaitersIsRefusedAtOnce) {
  Hold();
  std::vector<std::unique_ptr<TRawConnection>> Waiting;
  for (int I = 0; I < kx::TMainServer::MaxSessionWaiters; ++I)
    Waiting.push_back(AskForList());
  ASSERT_TRUE(Pinned(kx::TMainServer::MaxSessionWaiters));
  for (const char* Kind : {"Page", "Command"}) {
    SCOPED_TRACE(Kind);
    const bool Post = std::string(Kind) == "Command";
    // Answered while the lock is held: nothing but the refusal can answer.
    const THttpReply R = Post ? B.Post("/demo/?fm=4&rec=1&formdel", "") : B.Get("/demo/?fm=4");
    EXPECT_EQ(R.Status, 503);
    EXPECT_TRUE(Has(R.Body, "This session has 8 requests waiting already.")) << R.Body;
  }
  const std::string Log = Server->Folder().Log();
  const std::string Line = "has 8 requests waiting for its lock; more are refused (503)";
  EXPECT_TRUE(Has(Log, Line)) << Log;
  EXPECT_EQ(Log.find(Line), Log.rfind(Line)) << "one line for the burst";
  EXPECT_TRUE(Has(Log, "Session busy: a session of demo from 127.0.0.1")) << Log;
  Release();
  for (auto& C : Waiting)
    EXPECT_EQ(StatusOf(C->ReadReply(60000)), 200);
  ASSERT_TRUE(Pinned(0));
  // Nothing was deleted.
  EXPECT_EQ(B.Get("/demo/?fm=4&rec=1").Status, 200);
  B.Post("/demo/?fm=4&rec=1&cancel", "");
}

} // namespace
} // namespace kxtest
