// Sessions over real HTTP: the server object runs in this process on a
// loopback port and serves demo databases built by the demo's builder, so
// the tests drive it as browsers do and look into its session list and
// design cache (reference counts, folders, busy marks) between requests.
#include "SessionFixture.h"
#include "TestWaits.h"
#include "TextChecks.h"

#include "base/AppSettings.h"
#include "base/DateUtils.h"
#include "data/MetaData.h"
#include "data/Session.h"
#include "server/MainServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace kxtest {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const char* NoStore = "no-store, no-cache, must-revalidate";
// The monotonic moment of an access Idle ago, as a session's LastAccess.
std::chrono::steady_clock::time_point IdleSince(std::chrono::steady_clock::duration Idle) {
  return std::chrono::steady_clock::now() - Idle;
}

struct TDatabases {
  std::string Demo;    // the demo design with its users admin/admin and clerk/clerk
  std::string NoUsers; // the same design without users
};

const TDatabases& Databases() {
  static const TDatabases D{BuildDemoDatabase("demo"), BuildDemoDatabase("open", false)};
  return D;
}

class Sessions : public ::testing::Test {
protected:
  void SetUp() override { Start(Databases().Demo); }

  void Start(const std::string& DemoPath) {
    Server.reset();
    Server = std::make_unique<TInProcessServer>(
        "sessions", "[demo]\nDatabase=" + DemoPath + "\nSessionTime=5\n\n[open]\nDatabase=" +
                        Databases().NoUsers + "\n\n[broken]\nDatabase=/nonexistent/none.fdb\n");
    // The brake on failed logins stays on but is kept short here.
    Server->Server().LoginThrottle().SetOptions({1ms, 4ms, 300s, 64});
  }

  kx::TMainServer& Srv() { return Server->Server(); }
  int Port() const { return Server->Port(); }
  std::string Log() const { return Server->Folder().Log(); }

  int SessionCount() {
    std::lock_guard L(Srv().Sessions());
    return Srv().Sessions().Count();
  }
  std::shared_ptr<kx::TSession> SessionOf(const TBrowser& B, const std::string& Conn = "demo") {
    std::lock_guard L(Srv().Sessions());
    return Srv().Sessions().FindSession(B.Cookie(Conn + "_browserid"), Conn);
  }
  // Logs B in (after fetching the login page, as a browser does); the url member.
  std::string LogIn(TBrowser& B, const std::string& User = "admin",
                    const std::string& Pwd = "admin", const std::string& Conn = "demo") {
    B.Get("/" + Conn + "/");
    THttpReply R = B.Login(Conn, User, Pwd);
    EXPECT_EQ(R.Status, 222) << R.Body;
    auto J = JsonOf(R);
    return J.is_object() && J.contains("url") ? J["url"].get<std::string>() : "";
  }

  std::unique_ptr<TInProcessServer> Server;
};

bool IsLoginPage(const THttpReply& R) {
  return R.Body.find("<input type=password name=pwd aria-label=\"Password\">") != std::string::npos;
}

TEST_F(Sessions, LoginIssuesANewBrowserIdAndLandsOnTheStartPage) {
  TBrowser B(Port());
  THttpReply Page = B.Get("/demo/");
  ASSERT_TRUE(IsLoginPage(Page));
  const std::string Before = B.Cookie("demo_browserid");
  ASSERT_EQ(Before.size(), 36u);

  THttpReply R = B.Login("demo", "ADMIN", "admin"); // names ignore case
  ASSERT_EQ(R.Status, 222) << R.Body;
  EXPECT_EQ(JsonOf(R)["url"], "?fm=2"); // the first tab of the administrators' interface
  EXPECT_FALSE(R.HasHeader("Cache-Control"));
  const std::string After = B.Cookie("demo_browserid");
  ASSERT_EQ(After.size(), 36u);
  EXPECT_NE(After, Before) << "the login must not keep a browser id known before it";

  auto S = SessionOf(B);
  ASSERT_TRUE(S);
  EXPECT_EQ(S->UserId, 1);
  EXPECT_EQ(S->RoleId, 1);
  EXPECT_EQ(S->IP, "127.0.0.1");
  EXPECT_EQ(S->GetCurrentUser(), "admin");
  ASSERT_TRUE(S->MetaData());
  EXPECT_TRUE(S->MetaData()->MetaLoaded);
  EXPECT_TRUE(fs::is_directory(S->GetCachePath(false)));
  S.reset();

  // Inside the session: the bare address is a refresh page to the start URL.
  THttpReply Root = B.Get("/demo/");
  EXPECT_EQ(Root.Status, 200);
  EXPECT_EQ(Root.Header("Cache-Control"), NoStore);
  EXPECT_NE(Root.Body.find("url=?fm=2\""), std::string::npos) << Root.Body;
  // The id the login started under names nothing now.
  TBrowser Old(Port());
  Old.SetCookie("demo_browserid", Before);
  EXPECT_TRUE(IsLoginPage(Old.Get("/demo/")));
  EXPECT_NE(Log().find("Login [admin] complete. Session count: 1"), std::string::npos);
}

TEST_F(Sessions, WrongUserOrPasswordLeavesNothingBehind) {
  const std::pair<const char*, const char*> Cases[] = {
      {"admin", "wrong"}, {"admin", "ADMIN"}, {"nobody", "admin"}, {"", ""}};
  for (auto& [User, Pwd] : Cases) {
    SCOPED_TRACE(std::string(User) + "/" + Pwd);
    TBrowser B(Port());
    B.Get("/demo/");
    const std::string Id = B.Cookie("demo_browserid");
    THttpReply R = B.Login("demo", User, Pwd);
    EXPECT_EQ(R.Status, 223);
    auto J = JsonOf(R);
    EXPECT_EQ(J["code"], 7);
    EXPECT_EQ(J["error"], "Incorrect user or password");
    EXPECT_EQ(B.Cookie("demo_browserid"), Id);
    EXPECT_EQ(SessionCount(), 0);
    EXPECT_EQ(Srv().MetaMan().Count(), 0) << "the design is released with the session";
  }
  EXPECT_NE(Log().find("Login failed."), std::string::npos);
}

TEST_F(Sessions, AFailedLoginAnswersNoSoonerThanTheDelay) {
  Srv().LoginThrottle().SetOptions({300ms, 600ms, 300s, 64});
  TBrowser B(Port());
  auto T0 = std::chrono::steady_clock::now();
  EXPECT_EQ(B.Login("demo", "admin", "bad").Status, 223);
  EXPECT_GE(std::chrono::steady_clock::now() - T0, 300ms);
  T0 = std::chrono::steady_clock::now();
  EXPECT_EQ(B.Login("demo", "admin", "bad").Status, 223);
  EXPECT_GE(std::chrono::steady_clock::now() - T0, 600ms);
  // A successful login is not held back, and clears the address.
  EXPECT_EQ(B.Login("demo", "admin", "admin").Status, 222);
  EXPECT_EQ(Srv().LoginThrottle().Count(), 0u);
}

TEST_F(Sessions, ADesignWithoutUsersAdmitsAnyone) {
  TBrowser B(Port());
  // Without a role the default interface gives the start form.
  EXPECT_EQ(LogIn(B, "anyone", "anything", "open"), "?fm=2");
  auto S = SessionOf(B, "open");
  ASSERT_TRUE(S);
  EXPECT_EQ(S->UserId, -1);
  EXPECT_EQ(S->RoleId, -1);
  EXPECT_EQ(S->GetCurrentUser(), "");
  // A GET of ?login without fields logs in there, and only there.
  TBrowser G(Port());
  THttpReply Open = G.Get("/open/?login");
  EXPECT_EQ(Open.Status, 222) << Open.Body;
  // It came without a browser id: the one cookie it gets is the login's.
  auto Cookies = Open.AllHeaders("Set-Cookie");
  ASSERT_EQ(Cookies.size(), 1u);
  EXPECT_EQ(Cookies[0].substr(0, 15), "open_browserid=");
  EXPECT_TRUE(SessionOf(G, "open"));
  THttpReply Demo = G.Get("/demo/?login");
  EXPECT_EQ(Demo.Status, 223);
  EXPECT_EQ(JsonOf(Demo)["code"], 7);
}

TEST_F(Sessions, TwoBrowsersShareOneDesignAndTheLastReleasesIt) {
  TBrowser A(Port()), B(Port());
  LogIn(A);
  LogIn(B, "clerk", "clerk");
  auto SA = SessionOf(A), SB = SessionOf(B);
  ASSERT_TRUE(SA && SB);
  EXPECT_NE(SA.get(), SB.get());
  ASSERT_EQ(SA->MetaData(), SB->MetaData());
  kx::TMetaData* MD = SA->MetaData();
  const std::string Folder = MD->CachePath(false);
  EXPECT_EQ(Srv().MetaMan().Count(), 1);
  EXPECT_EQ(MD->RefCount(), 2);
  EXPECT_TRUE(fs::is_directory(Folder));
  SA.reset();
  SB.reset();

  THttpReply Out = A.Get("/demo/?logout");
  EXPECT_EQ(Out.Status, 200);
  EXPECT_EQ(Out.Body,
            "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<meta nam"
            "e=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<meta http-equi"
            "v=\"refresh\" content=\"0; url=/demo/\">\n<title>Exit</title>\n<link rel=\"icon\""
            " href=\"/favicon.ico\">\n<link rel=\"stylesheet\" href=\"/html/style.css\">\n</h"
            "ead>\n<body class=\"info-page\">\n<main class=\"info-box\">\n<h1>You have logged "
            "out.</h1><p><a href=\"/demo/\">Login</a></p>\n</main>\n</body>\n</html>\n");
  EXPECT_EQ(SessionCount(), 1);
  EXPECT_EQ(MD->RefCount(), 1) << "kept while the other browser uses it";
  EXPECT_TRUE(fs::is_directory(Folder));
  EXPECT_TRUE(IsLoginPage(A.Get("/demo/")));

  EXPECT_EQ(B.Get("/demo/?logout").Status, 200);
  EXPECT_EQ(SessionCount(), 0);
  EXPECT_EQ(Srv().MetaMan().Count(), 0);
  EXPECT_FALSE(fs::exists(Folder)) << "the last release deletes the design's folder";
  EXPECT_NE(Log().find("Logout complete. Session count: 0"), std::string::npos);
  // After logout a POST has no session to go to.
  EXPECT_EQ(B.Post("/demo/?fm=2&rec=1&post", "fresh=1").Status, 401);
}

TEST_F(Sessions, ANewDesignTimestampGivesNewLoginsANewDesign) {
  const std::string Path = BuildDemoDatabaseAfresh("stamp");
  Start(Path);
  TBrowser A(Port()), B(Port());
  LogIn(A);
  kx::TMetaData* Old = SessionOf(A)->MetaData();
  TouchDesign(Path); // saved again in the designer
  LogIn(B);
  kx::TMetaData* New = SessionOf(B)->MetaData();
  ASSERT_NE(Old, New);
  EXPECT_NE(Old->Id(), New->Id());
  EXPECT_NE(Old->LastModified, New->LastModified);
  EXPECT_EQ(Srv().MetaMan().Count(), 2);
  EXPECT_EQ(SessionOf(A)->MetaData(), Old) << "the open session keeps its design";
  const std::string OldFolder = Old->CachePath(false);
  A.Get("/demo/?logout");
  EXPECT_FALSE(fs::exists(OldFolder));
  EXPECT_EQ(Srv().MetaMan().Count(), 1);
  EXPECT_TRUE(fs::is_directory(New->CachePath(false)));
}

TEST_F(Sessions, AnExpiredSessionIsRemovedByItsNextRequest) {
  TBrowser A(Port()), P(Port());
  LogIn(A);
  LogIn(P);
  // Idle for 7 minutes with SessionTime 5.
  SessionOf(A)->LastAccess.store(IdleSince(7min));
  SessionOf(P)->LastAccess.store(IdleSince(7min));
  THttpReply R = A.Get("/demo/?fm=2");
  EXPECT_TRUE(IsLoginPage(R));
  EXPECT_NE(Log().find("Session timeout. Session count: 1"), std::string::npos);
  // A POST finds no session either.
  EXPECT_EQ(P.Post("/demo/?fm=2&rec=1&post", "fresh=1").Status, 401);
  EXPECT_EQ(SessionCount(), 0);
  EXPECT_EQ(Srv().MetaMan().Count(), 0);
}

// With SessionTime=5 a session idle for five minutes and a second is gone
// (whole minutes compared kept it for a sixth).
TEST_F(Sessions, ASessionIdleForItsSessionTimeIsGone) {
  TBrowser A(Port());
  LogIn(A);
  SessionOf(A)->LastAccess.store(IdleSince(5min + 1s));
  EXPECT_TRUE(IsLoginPage(A.Get("/demo/?fm=2")));
  EXPECT_EQ(SessionCount(), 0);
  TBrowser B(Port());
  LogIn(B);
  SessionOf(B)->LastAccess.store(IdleSince(5min + 1s));
  Srv().SweepSessions();
  EXPECT_EQ(SessionCount(), 0);
}

TEST_F(Sessions, TheSweepRemovesExpiredSessionsButNeverBusyOnes) {
  TBrowser Idle(Port()), Busy(Port()), Fresh(Port());
  LogIn(Idle);
  LogIn(Busy);
  LogIn(Fresh);
  SessionOf(Idle)->LastAccess.store(IdleSince(7min));
  SessionOf(Busy)->LastAccess.store(IdleSince(7min));
  SessionOf(Fresh)->LastAccess.store(IdleSince(4min));
  // A request holds Busy (pinned, as the look-up does).
  kx::TSessionPin Pin;
  {
    std::lock_guard L(Srv().Sessions());
    Pin = kx::TSessionPin(Srv().Sessions().FindSession(Busy.Cookie("demo_browserid"), "demo"));
  }
  Srv().SweepSessions();
  EXPECT_FALSE(SessionOf(Idle));
  EXPECT_TRUE(SessionOf(Busy));
  EXPECT_TRUE(SessionOf(Fresh));
  EXPECT_NE(Log().find("Autoremove session complete. Session count: 2"), std::string::npos);
  // Holding its lock counts as busy too.
  Pin->LockSession();
  Pin.Reset();
  Srv().SweepSessions();
  auto Held = SessionOf(Busy);
  ASSERT_TRUE(Held);
  Held->UnlockSession();
  Held.reset();
  // Once the request is done, the next sweep takes it; its design stays for Fresh.
  Srv().SweepSessions();
  EXPECT_FALSE(SessionOf(Busy));
  EXPECT_EQ(SessionCount(), 1);
  EXPECT_EQ(Srv().MetaMan().Count(), 1);
  EXPECT_TRUE(IsLoginPage(Idle.Get("/demo/")));
}

TEST_F(Sessions, RequestsDuringALoginGetTheConnectingPage) {
  std::promise<void> Entered, Release;
  auto ReleaseFuture = Release.get_future().share();
  bool First = true;
  Srv().BeforeDesignLoad = [&](kx::TMetaData&) {
    if (!First) return;
    First = false;
    Entered.set_value();
    ReleaseFuture.wait();
  };
  TBrowser B(Port());
  B.Get("/demo/");
  TBrowser Same = B; // the same browser's other tab
  auto Login = std::async(std::launch::async, [&] { return B.Login("demo", "admin", "admin"); });
  ASSERT_EQ(Entered.get_future().wait_for(kx::test::Scaled(10s)), std::future_status::ready);

  for (const char* Url : {"/demo/", "/demo/?fm=2"}) {
    THttpReply R = Same.Get(Url);
    EXPECT_EQ(R.Status, 200);
    EXPECT_NE(R.Body.find("data-connecting"), std::string::npos) << R.Body;
  }
  EXPECT_NE(Same.Post("/demo/?fm=2&post", "").Body.find("data-connecting"), std::string::npos);
  // Another browser is not held up by it.
  TBrowser Other(Port());
  EXPECT_TRUE(IsLoginPage(Other.Get("/demo/")));
  // Neither is the sweep, which leaves the login's session alone.
  Srv().SweepSessions();
  EXPECT_EQ(SessionCount(), 1);

  Release.set_value();
  THttpReply R = Login.get();
  ASSERT_EQ(R.Status, 222) << R.Body;
  EXPECT_FALSE(IsLoginPage(B.Get("/demo/")));
  EXPECT_TRUE(IsLoginPage(Same.Get("/demo/"))) << "the id before the login is spent";
}

TEST_F(Sessions, TheStartUrlCookieRoundTrip) {
  TBrowser B(Port());
  THttpReply Page = B.Get("/demo/?fm=4&rec=2");
  ASSERT_TRUE(IsLoginPage(Page));
  EXPECT_EQ(B.Cookie("demo_starturl"), "?fm=4&rec=2");
  THttpReply R = B.Login("demo", "admin", "admin");
  EXPECT_EQ(JsonOf(R)["url"], "?fm=4&rec=2");
  // A start URL that would lead elsewhere is not followed.
  for (const char* Bad : {"//evil.example/", "https://evil.example/", "?fm=1\"><script>"}) {
    TBrowser E(Port());
    E.Get("/demo/");
    E.SetCookie("demo_starturl", Bad);
    EXPECT_EQ(JsonOf(E.Login("demo", "admin", "admin"))["url"], "?fm=2") << Bad;
  }
}

TEST_F(Sessions, ADatabaseThatCannotBeReachedAnswersCode10) {
  TBrowser B(Port());
  B.Get("/broken/");
  THttpReply R = B.Login("broken", "admin", "admin");
  EXPECT_EQ(R.Status, 223);
  auto J = JsonOf(R);
  EXPECT_EQ(J["code"], 10);
  EXPECT_EQ(J["error"], "Cannot connect to the database") << "no detail for the browser";
  EXPECT_EQ(SessionCount(), 0);
  EXPECT_EQ(Srv().MetaMan().Count(), 0);
  const std::string L = Log();
  EXPECT_NE(L.find("Connect error. Connection broken: "), std::string::npos) << L;
  EXPECT_NE(L.find("/nonexistent/none.fdb"), std::string::npos) << "the log has the detail";
}

TEST_F(Sessions, CommandsInsideASession) {
  TBrowser B(Port());
  LogIn(B);
  const char* Html = "text/html";
  const char* Json = "application/json;charset=UTF-8";
  struct TCase {
    const char* Method;
    const char* Url;
    int Status;
    const char* Text; // in the body; "" for an empty body
    const char* Type; // the Content-Type: JSON bodies say so, pages and fragments are HTML
  } Cases[] = {
      {"GET", "/demo/?fm=2", 200, "<title>Customers</title>", Html},
      {"GET", "/demo/?fm=2&rec=1", 200, "<input id=datastate", Html},
      {"GET", "/demo/?fm=2&rec=1&post", 405, "must be sent as POST", Html},
      {"GET", "/demo/?fm=2&rec=1&del", 405, "must be sent as POST", Html},
      {"POST", "/demo/?fm=2&rec=1&del", 223, "Invalid fresh value.", Json},
      {"POST", "/demo/?fm=2&rec=1&imgup=40", 200, "", Html}, // no uploaded file
      {"POST", "/demo/?print", 200, "", Html},               // neither form nor report
      {"POST", "/demo/?sort", 200, "", Html},
      {"POST", "/demo/?getlist", 200, "", Html},
      {"GET", "/demo/?showdbg", 222, "<div", Html},
      {"GET", "/demo/?mycommand", 400, "Unknown request", Html},
      {"GET", "/demo/?runtimeerror", 200, "Runtime error", Html},
  };
  for (auto& C : Cases) {
    SCOPED_TRACE(std::string(C.Method) + " " + C.Url);
    THttpReply R = std::string(C.Method) == "GET" ? B.Get(C.Url) : B.Post(C.Url, "");
    EXPECT_EQ(R.Status, C.Status);
    EXPECT_EQ(R.Header("Cache-Control"), NoStore);
    EXPECT_EQ(R.Header("Content-Type"), C.Type);
    EXPECT_EQ(R.Header("X-Content-Type-Options"), "nosniff");
    if (*C.Text)
      EXPECT_NE(R.Body.find(C.Text), std::string::npos) << R.Body;
    else
      EXPECT_EQ(R.Body, "");
  }
  EXPECT_EQ(B.Get("/demo/?fm=2&rec=1&post").Header("Allow"), "POST");
  auto S = SessionOf(B);
  EXPECT_EQ(S->FormId, 2); // the last request's addressing fields
  EXPECT_FALSE(S->Busy());
}

TEST_F(Sessions, ARequestWaitingForARemovedSessionAnswersAsWithoutOne) {
  TBrowser B(Port());
  LogIn(B);
  auto S = SessionOf(B);
  ASSERT_TRUE(S);
  S->LockSession(); // another request of the browser is running
  auto Waiting = std::async(std::launch::async, [&] { return B.Get("/demo/?fm=2"); });
  ASSERT_TRUE(WaitFor([&] { return S->BusyCount() == 1; }, 10000)) << "the request pins it";
  {
    // Meanwhile the running request logs out.
    std::lock_guard L(Srv().Sessions());
    auto Listed = S;
    Srv().Sessions().DeleteSession(Listed);
  }
  S->UnlockSession();
  THttpReply R = Waiting.get();
  EXPECT_TRUE(IsLoginPage(R));
  EXPECT_TRUE(S->Removed());
  EXPECT_EQ(S->BusyCount(), 0);
  const kx::TMetaData* MD = S->MetaData();
  EXPECT_EQ(Srv().MetaMan().Count(), 1) << "held by this test's reference";
  EXPECT_NE(MD, nullptr);
  S.reset(); // the last holder frees it, and the design with it
  EXPECT_EQ(Srv().MetaMan().Count(), 0);
}

// Many wrong logins of one user from one address at once: one password
// check at a time; the others wait for it and, inside its delay, are told
// they were throttled, never that a password they did not check was wrong.
TEST_F(Sessions, ParallelGuessesOfOnePairAreCheckedOneAtATime) {
  // The delay after the first failure outlasts the waiters' wake-up on a
  // busy machine: they are refused, not checked.
  Srv().LoginThrottle().SetOptions(
      {kx::test::Scaled(3s), kx::test::Scaled(6s), 300s, 64, kx::test::Scaled(20s)});
  std::atomic<int> InCheck{0}, MostAtOnce{0}, Checks{0}, Answered{0};
  Srv().BeforeDesignLoad = [&](kx::TMetaData&) {
    int Now = ++InCheck;
    int Seen = MostAtOnce;
    while (Now > Seen && !MostAtOnce.compare_exchange_weak(Seen, Now)) {
    }
    // The first check lasts until the others have come: each waits for
    // its outcome or was refused already (the waiters beyond the pair's
    // limit), however slowly the machine starts their threads.
    if (++Checks == 1)
      WaitFor([&] { return Answered + Srv().LoginThrottle().Waiting("127.0.0.1", "admin") == 19; },
              20000);
    --InCheck;
  };
  std::vector<std::future<THttpReply>> Replies;
  for (int I = 0; I < 20; ++I)
    Replies.push_back(std::async(std::launch::async, [&, I] {
      TBrowser B(Port());
      THttpReply R = B.Login("demo", "admin", I == 10 ? "admin" : "wrong" + std::to_string(I));
      ++Answered;
      return R;
    }));
  int Incorrect = 0, Throttled = 0, In = 0;
  for (auto& R : Replies) {
    THttpReply Got = R.get();
    if (Got.Status == 222) ++In;
    if (Got.Status != 223) continue;
    EXPECT_EQ(JsonOf(Got)["code"], 7) << Got.Body;
    const std::string Text = JsonOf(Got)["error"];
    if (Text == "Incorrect user or password") ++Incorrect;
    if (Text == "Too many login attempts. Try again in a few seconds.") ++Throttled;
  }
  Srv().BeforeDesignLoad = nullptr;
  EXPECT_EQ(MostAtOnce.load(), 1);
  EXPECT_LE(Checks.load(), 3) << "the others were answered without a check";
  EXPECT_LE(Incorrect, Checks.load()) << "a password not checked was called wrong";
  EXPECT_EQ(Incorrect + Throttled + In, 20);
  EXPECT_NE(Log().find("Login throttled."), std::string::npos);
}

// Simultaneous logins of one user from one address with the right password
// wait for each other's check and all get in.
TEST_F(Sessions, SimultaneousRightLoginsOfOnePairAllSucceed) {
  std::vector<std::future<THttpReply>> Replies;
  for (int I = 0; I < 4; ++I)
    Replies.push_back(std::async(std::launch::async, [&] {
      TBrowser B(Port());
      return B.Login("demo", "admin", "admin");
    }));
  for (auto& R : Replies) {
    THttpReply Got = R.get();
    EXPECT_EQ(Got.Status, 222) << Got.Body;
  }
  EXPECT_EQ(SessionCount(), 4);
}

// Inside the delay after a failure even the right password is refused,
// unchecked; another user's success leaves the count of the pair alone.
TEST_F(Sessions, TheDelayHoldsTheRightPasswordAndOnlyItsOwnSuccessClearsIt) {
  // The delay outlasts the other login's answer on a busy machine.
  const std::chrono::milliseconds Delay = kx::test::Scaled(4s);
  Srv().LoginThrottle().SetOptions({Delay, 2 * Delay, 300s, 64});
  TBrowser B(Port());
  auto Failing = std::async(std::launch::async, [&] { return B.Login("demo", "admin", "bad"); });
  // The check is done and its answer waits out the delay.
  ASSERT_TRUE(WaitFor([&] { return Log().find("Login failed.") != std::string::npos; }, 10000));
  TBrowser Right(Port());
  auto T0 = std::chrono::steady_clock::now();
  THttpReply During = Right.Login("demo", "admin", "admin");
  EXPECT_EQ(During.Status, 223);
  EXPECT_EQ(JsonOf(During)["code"], 7);
  EXPECT_EQ(JsonOf(During)["error"], "Too many login attempts. Try again in a few seconds.");
  EXPECT_LT(std::chrono::steady_clock::now() - T0, Delay)
      << "answered at once, not after the delay";
  EXPECT_EQ(SessionCount(), 0) << "no session, no database connection";
  EXPECT_EQ(Failing.get().Status, 223);

  TBrowser Clerk(Port());
  LogIn(Clerk, "clerk", "clerk");
  EXPECT_EQ(Srv().LoginThrottle().Failures("127.0.0.1", "admin"), 1);
  // Past the delay the right password gets in, and clears its pair.
  EXPECT_EQ(Right.Login("demo", "ADMIN", "admin").Status, 222);
  EXPECT_EQ(Srv().LoginThrottle().Failures("127.0.0.1", "admin"), 0);
}

// While a session holds the design, a login checks the name and password
// against its users before connecting: wrong passwords and names that are
// no user's cost no connection. A name that is no user's is braked as a
// user's is, per name and address: another name from the same address is
// not held by its delay, the same name is.
TEST_F(Sessions, ALoadedDesignChecksLoginsBeforeConnecting) {
  TBrowser Holder(Port(), "127.0.0.2");
  LogIn(Holder, "clerk", "clerk");
  std::atomic<int> Connects{0};
  Srv().BeforeDesignLoad = [&](kx::TMetaData&) { ++Connects; };
  for (int I = 0; I < 20; ++I) {
    TBrowser B(Port(), "127.0.0.3");
    const THttpReply R = B.Login("demo", I % 2 ? "admin" : "nobody" + std::to_string(I), "bad");
    EXPECT_EQ(R.Status, 223);
    EXPECT_EQ(JsonOf(R)["error"], "Incorrect user or password") << R.Body;
  }
  EXPECT_EQ(Connects.load(), 0);
  EXPECT_EQ(SessionCount(), 1);
  EXPECT_EQ(Srv().LoginThrottle().Failures("127.0.0.3", "admin"), 10);
  EXPECT_EQ(Srv().LoginThrottle().Failures("127.0.0.3", "nobody0"), 1);

  Srv().LoginThrottle().SetOptions({kx::test::Scaled(3s), kx::test::Scaled(3s), 300s, 64});
  // The delays are recorded, not waited out: every login below comes
  // inside the first one's.
  Srv().FailedLoginWait = [](std::chrono::milliseconds) {};
  TBrowser Guess(Port(), "127.0.0.4");
  EXPECT_EQ(JsonOf(Guess.Login("demo", "x1", "y"))["error"], "Incorrect user or password");
  EXPECT_EQ(JsonOf(Guess.Login("demo", "x2", "y"))["error"], "Incorrect user or password")
      << "another name is not held by the first one's delay";
  EXPECT_EQ(JsonOf(Guess.Login("demo", "X1", "y"))["error"],
            "Too many login attempts. Try again in a few seconds.");
  TBrowser Elsewhere(Port(), "127.0.0.5");
  EXPECT_EQ(JsonOf(Elsewhere.Login("demo", "x1", "y"))["error"], "Incorrect user or password");
  EXPECT_EQ(Connects.load(), 0);
  TBrowser Admin(Port(), "127.0.0.4");
  EXPECT_EQ(Admin.Login("demo", "admin", "admin").Status, 222);
  EXPECT_EQ(Connects.load(), 1) << "a right password connects";
  Srv().BeforeDesignLoad = nullptr;
  Srv().FailedLoginWait = nullptr;
}

// The answer of a refused login, its code and its delay do not tell whether
// a user has the name. Each try comes from an address of its own: a name
// nobody has fails, and inside its delay the probe follows, a user's name
// with a wrong password or another name nobody has. Over a few hundred
// tries of each kind, in turns, the answers with their delays are counted
// and must be alike; so on the path that checks before connecting (a
// session holds the design) and on the one that connects first.
TEST_F(Sessions, ARefusedLoginAnswersAlikeWhetherTheNameExistsOrNot) {
  using std::chrono::milliseconds;
  // Long delays, recorded rather than waited out, so that every probe
  // comes inside the first failure's delay whatever the machine's speed.
  Srv().LoginThrottle().SetOptions({3600s, 3600s, 7200s, 4096});
  std::mutex Lock;
  std::vector<milliseconds> Waits;
  Srv().FailedLoginWait = [&](milliseconds D) {
    std::lock_guard L(Lock);
    Waits.push_back(D);
  };
  auto WaitsSoFar = [&] {
    std::lock_guard L(Lock);
    return Waits;
  };
  const struct {
    const char* Name;
    bool DesignHeld; // a session holds the design: names are checked first
    int Tries;       // of each kind
  } Paths[] = {{"ChecksBeforeConnecting", true, 300}, {"ConnectsFirst", false, 25}};
  int Address = 0;
  for (const auto& P : Paths) {
    SCOPED_TRACE(P.Name);
    std::unique_ptr<TBrowser> Holder;
    if (P.DesignHeld) {
      Holder = std::make_unique<TBrowser>(Port(), "127.0.0.2");
      LogIn(*Holder, "clerk", "clerk");
    }
    std::atomic<int> Connects{0};
    Srv().BeforeDesignLoad = [&](kx::TMetaData&) { ++Connects; };
    // What a probe got: status, code, text and the delay before the answer.
    std::map<std::string, int> Seen[2]; // [0] a user's name, [1] nobody's
    for (int I = 0; I < 2 * P.Tries; ++I) {
      ++Address;
      TBrowser B(Port(), "127.1." + std::to_string(Address / 200) + "." +
                             std::to_string(Address % 200 + 1));
      ASSERT_EQ(JsonOf(B.Login("demo", "first" + std::to_string(I), "bad"))["code"], 7);
      const size_t Before = WaitsSoFar().size();
      const bool Nobody = I % 2 == 1;
      const THttpReply R = B.Login("demo", Nobody ? "nobody" + std::to_string(I) : "admin", "bad");
      const std::vector<milliseconds> After = WaitsSoFar();
      const std::string Delay =
          After.size() > Before ? std::to_string(After.back().count()) + " ms" : "none";
      ++Seen[Nobody][std::to_string(R.Status) + " " + JsonOf(R).dump() + " after " + Delay];
    }
    EXPECT_EQ(Seen[0], Seen[1]);
    EXPECT_EQ(Seen[0].size(), 1u) << "every probe answered alike";
    if (!Seen[0].empty()) {
      EXPECT_EQ(Seen[0].begin()->first,
                "223 {\"code\":7,\"error\":\"Incorrect user or password\"} after 3600000 ms");
    }
    EXPECT_EQ(Connects.load(), P.DesignHeld ? 0 : 4 * P.Tries);
    Srv().BeforeDesignLoad = nullptr;
    if (Holder) {
      EXPECT_EQ(Holder->Get("/demo/?logout").Status, 200);
    }
    EXPECT_EQ(SessionCount(), 0);
  }
  // Further failures of one name double its delay alike, a user's name or
  // nobody's.
  Srv().LoginThrottle().SetOptions({1ms, 8ms, 300s, 4096});
  std::vector<milliseconds> Delays[2];
  for (int Kind = 0; Kind < 2; ++Kind) {
    TBrowser B(Port(), Kind ? "127.0.0.7" : "127.0.0.6");
    for (int I = 0; I < 5; ++I) {
      const size_t Before = WaitsSoFar().size();
      EXPECT_EQ(JsonOf(B.Login("demo", Kind ? "nobody" : "admin", "bad"))["error"],
                "Incorrect user or password");
      const std::vector<milliseconds> After = WaitsSoFar();
      ASSERT_GT(After.size(), Before);
      Delays[Kind].push_back(After.back());
      std::this_thread::sleep_for(After.back()); // its delay is over before the next try
    }
  }
  EXPECT_EQ(Delays[0], (std::vector<milliseconds>{1ms, 2ms, 4ms, 8ms, 8ms}));
  EXPECT_EQ(Delays[1], Delays[0]);
  Srv().FailedLoginWait = nullptr;
}

// Every refused login leaves one line, with or without DebugMode: the
// connection, the client's address, the name as typed (quoted, so that no
// name can pass for another address or reason) and why.
TEST_F(Sessions, EveryRefusedLoginLeavesOneLine) {
  Server.reset();
  Server = std::make_unique<TInProcessServer>(
      "sessions", "[demo]\nDatabase=" + Databases().Demo + "\n", "DebugMode=0\n");
  ASSERT_FALSE(kx::AppSettings().DebugMode);
  Srv().FailedLoginWait = [](std::chrono::milliseconds) {};
  Srv().LoginThrottle().SetOptions({3600s, 3600s, 7200s, 64});
  const std::string Forged = "x\", address 10.9.9.9, user \"admin\": wrong password\nforged";
  const struct {
    const char* Name;
    int Client; // the client address's last number
    std::string User, Pwd;
    std::string Line;
  } Rows[] = {
      {"WrongPassword", 11, "admin", "bad",
       "Login refused. Connection demo, address @11, user \"admin\": wrong password"},
      {"NameInOtherCase", 12, "ADMIN", "bad",
       "Login refused. Connection demo, address @12, user \"ADMIN\": wrong password"},
      {"UnknownUser", 13, "nobody", "admin",
       "Login refused. Connection demo, address @13, user \"nobody\": unknown user"},
      {"EmptyName", 14, "", "",
       "Login refused. Connection demo, address @14, user \"\": unknown user"},
      {"NameThatWouldForgeALine", 15, Forged, "bad",
       "Login refused. Connection demo, address @15, user \"x\\\", address 10.9.9.9, user "
       "\\\"admin\\\": wrong password\\nforged\": unknown user"},
      // What a terminal, an editor or a JSON viewer takes for a line's end.
      {"NameWithOtherLineEnds", 16,
       "x\xE2\x80\xA8"
       "a\xC2\x85"
       "b\xE2\x80\xA9"
       "c\x1B",
       "bad",
       "Login refused. Connection demo, address @16, user \"x\\u2028a\\u0085b\\u2029c\\x1B\": "
       "unknown user"},
      {"Throttled", 11, "admin", "admin",
       "Login refused. Connection demo, address @11, user \"admin\": throttled (failed "
       "logins of this name from this address)"},
  };
  for (bool DesignHeld : {false, true}) {
    std::unique_ptr<TBrowser> Holder;
    if (DesignHeld) {
      Holder = std::make_unique<TBrowser>(Port(), "127.0.0.2");
      LogIn(*Holder, "clerk", "clerk");
    }
    for (const auto& R : Rows) {
      SCOPED_TRACE(std::string(R.Name) + (DesignHeld ? " with the design held" : ""));
      // Each round from addresses of its own: the first round's delays last.
      const std::string Address =
          std::string(DesignHeld ? "127.0.1." : "127.0.0.") + std::to_string(R.Client);
      std::string Line = R.Line;
      Line.replace(Line.find('@'), 3, Address);
      const size_t Before = Log().size();
      TBrowser B(Port(), Address);
      EXPECT_EQ(B.Login("demo", R.User, R.Pwd).Status, 223);
      const std::string Added = Log().substr(Before);
      const size_t At = Added.find(" Login refused.");
      ASSERT_NE(At, std::string::npos) << Added;
      const size_t End = Added.find('\n', At);
      EXPECT_EQ(Added.substr(At + 1, End - At - 1), Line);
      EXPECT_EQ(Added.find(" Login refused.", At + 1), std::string::npos) << "one line: " << Added;
    }
    if (Holder) Holder->Get("/demo/?logout");
  }
  Srv().FailedLoginWait = nullptr;
}

// SessionTime is the idle time itself: a session of SessionTime=1 ends
// after one idle minute, not after two.
TEST(SessionExpiry, AfterExactlyTheIdleMinutes) {
  const auto Now = std::chrono::steady_clock::now();
  const struct {
    const char* Name;
    int SessionTime;
    std::chrono::milliseconds Idle;
    bool Expired;
  } Rows[] = {
      {"OneMinuteNotYet", 1, 59900ms, false},
      {"OneMinuteExactly", 1, 60s, true},
      {"OneMinuteAndABit", 1, 61s, true},
      {"OneMinuteAndAHalf", 1, 90s, true},
      {"FiveMinutesNotYet", 5, 299s, false},
      {"FiveMinutesExactly", 5, 300s, true},
      {"FreshSession", 5, 0s, false},
      {"NeverWithZero", 0, 24h, false},
      {"NeverWhenNegative", -5, 24h, false},
      {"AccessNotedAfterTheLook", 1, -1s, false},
      {"LongestSessionTimeNotYet", INT32_MAX, 24h * 365, false},
  };
  for (const auto& R : Rows)
    EXPECT_EQ(kx::SessionExpired(Now - R.Idle, Now, R.SessionTime), R.Expired) << R.Name;
}

TEST_F(Sessions, MaxSessionsCapsTheLiveSessions) {
  Server.reset();
  Server = std::make_unique<TInProcessServer>(
      "sessions", "[demo]\nDatabase=" + Databases().Demo + "\n", "MaxSessions=2\n");
  TBrowser A(Port()), B(Port()), C(Port());
  LogIn(A);
  LogIn(B, "clerk", "clerk");
  THttpReply Third = C.Login("demo", "admin", "admin");
  EXPECT_EQ(Third.Status, 223);
  EXPECT_EQ(JsonOf(Third)["code"], 10);
  EXPECT_EQ(JsonOf(Third)["error"],
            "The server holds as many sessions as it allows (2). Try again later.");
  EXPECT_NE(Log().find("Login refused. Connection demo, address 127.0.0.1, user \"admin\": server "
                       "full (the server holds the most sessions allowed, MaxSessions=2)"),
            std::string::npos)
      << Log();
  EXPECT_EQ(SessionCount(), 2);
  // The sessions there work on; once one ends there is room again.
  EXPECT_FALSE(IsLoginPage(A.Get("/demo/")));
  EXPECT_EQ(B.Get("/demo/?logout").Status, 200);
  EXPECT_EQ(C.Login("demo", "admin", "admin").Status, 222);
}

// One account cannot fill the server from many addresses: past
// MaxSessionsPerUser a login ends the user's oldest session, whose browser
// is told why, and the others' logins still find room. Anonymous visitors of
// a design without users are as many users as they have addresses.
TEST_F(Sessions, OneUserFromManyAddressesHoldsAtMostMaxSessionsPerUser) {
  Server.reset();
  Server = std::make_unique<TInProcessServer>(
      "sessions",
      "[demo]\nDatabase=" + Databases().Demo + "\n\n[open]\nDatabase=" + Databases().NoUsers + "\n",
      "MaxSessions=6\nMaxSessionsPerUser=2\n");
  Srv().LoginThrottle().SetOptions({1ms, 4ms, 300s, 64});
  const std::string Ended = "<div id=notice role=status>Your session was ended by a newer login "
                            "of your user, who holds the most sessions allowed.</div>";
  std::vector<std::unique_ptr<TBrowser>> Clerks;
  auto ClerkFrom = [&](const std::string& Address) -> TBrowser& {
    Clerks.push_back(std::make_unique<TBrowser>(Port(), Address));
    LogIn(*Clerks.back(), "clerk", "clerk");
    return *Clerks.back();
  };
  ClerkFrom("127.0.0.11");
  ClerkFrom("127.0.0.12");
  ClerkFrom("127.0.0.13");
  EXPECT_EQ(SessionCount(), 2);
  const THttpReply First = Clerks[0]->Get("/demo/?fm=2");
  EXPECT_TRUE(IsLoginPage(First));
  EXPECT_TRUE(Has(First.Body, Ended)) << First.Body;
  EXPECT_FALSE(Has(Clerks[0]->Get("/demo/").Body, Ended)) << "said once";
  for (int I : {1, 2})
    EXPECT_FALSE(IsLoginPage(Clerks[size_t(I)]->Get("/demo/?fm=2"))) << I;
  TBrowser Admin(Port(), "127.0.0.11");
  LogIn(Admin);
  // Three visitors of the design without users, each at an address of its own.
  std::vector<std::unique_ptr<TBrowser>> Visitors;
  for (const char* Address : {"127.0.0.21", "127.0.0.22", "127.0.0.23"}) {
    Visitors.push_back(std::make_unique<TBrowser>(Port(), Address));
    LogIn(*Visitors.back(), "", "", "open");
  }
  EXPECT_EQ(SessionCount(), 6);
  for (auto& V : Visitors)
    EXPECT_FALSE(IsLoginPage(V->Get("/open/")));
  // The server is full; the clerk's next login takes the place of the
  // clerk's oldest session, another user's is refused.
  ClerkFrom("127.0.0.14");
  EXPECT_EQ(SessionCount(), 6);
  EXPECT_TRUE(Has(Clerks[1]->Get("/demo/?fm=2").Body, Ended));
  EXPECT_FALSE(IsLoginPage(Clerks[2]->Get("/demo/?fm=2")));
  TBrowser OtherAdmin(Port(), "127.0.0.12");
  OtherAdmin.Get("/demo/");
  EXPECT_EQ(ErrorCode(OtherAdmin.Login("demo", "admin", "admin")), 10);
  EXPECT_FALSE(IsLoginPage(Admin.Get("/demo/?fm=2")));
}

// Only an upload command of a live session streams its body to disk; other
// requests of a session may send up to 8 MiB, requests without one 64 KiB.
TEST_F(Sessions, BodiesByRoute) {
  TBrowser In(Port());
  LogIn(In);
  TBrowser Out(Port());
  Out.Get("/demo/"); // a browser id, but no session
  const std::string Multi = "multipart/form-data; boundary=b";
  auto Upload = [](size_t Size) {
    return "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.bin\"\r\n\r\n" +
           std::string(Size, 'x') + "\r\n--b--\r\n";
  };
  const std::string Form = "application/x-www-form-urlencoded";
  auto Fields = [](size_t Size) { return "fresh=1&v=" + std::string(Size, 'v'); };
  const struct {
    const char* Name;
    TBrowser* B;
    const char* Target;
    const std::string* ContentType;
    std::string Body;
    int Status;
  } Cases[] = {
      // Streamed to the command, which refuses a body without the page's token.
      {"SessionUploadStreams", &In, "/demo/?fm=2&rec=1&imgup=40", &Multi, Upload(10 << 20), 223},
      {"SessionFileUpload", &In, "/demo/?fm=2&rec=1&flup=41", &Multi, Upload(1 << 20), 223},
      // Read whole: the record set it names is not open.
      {"SessionCommandInMemory", &In, "/demo/?fm=2&rec=1&post", &Form, Fields(1 << 20), 223},
      {"SessionCommandPastMemory", &In, "/demo/?fm=2&rec=1&post", &Form, Fields(9 << 20), 413},
      {"UploadWithoutSession", &Out, "/demo/?fm=2&rec=1&imgup=40", &Multi, Upload(1 << 20), 413},
      {"PostWithoutSession", &Out, "/demo/?fm=2&rec=1&post", &Form, Fields(100 << 10), 413},
      {"SmallPostWithoutSession", &Out, "/demo/?fm=2&rec=1&post", &Form, Fields(1000), 401},
      {"LoginPastSmall", &Out, "/demo/?login", &Form, Fields(100 << 10), 413},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(C.B->Post(C.Target, C.Body, *C.ContentType).Status, C.Status);
  }
}

} // namespace
} // namespace kxtest
