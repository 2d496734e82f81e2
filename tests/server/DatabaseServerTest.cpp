// The application's database on a Firebird server ("host/port:path") rather
// than in the embedded engine: private servers of Debian's firebird3.0-server
// (scripts/firebird-server), each with its own folder, port and SYSDBA
// password. A design saved meanwhile reaches new logins only; two web-server
// processes share one database, also behind nginx balancing them, one of
// them killed; a designer's client changes a record and the design beside
// the web server; a record opens whole while others save it; and a session
// lives through the database server's restart.
#include "DatabaseServers.h"
#include "SessionFixture.h"
#include "TestWaits.h"
#include "TextChecks.h"

#include "base/FileText.h"
#include "data/DBEngine.h"
#include "data/KxConnection.h"
#include "data/MetaData.h"
#include "data/Session.h"
#include "db/Connection.h"
#include "db/Transaction.h"
#include "server/MainServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kxtest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool IsLoginPage(const THttpReply& R) {
  return R.Status == 200 && R.Body.find("loginform") != std::string::npos;
}

// --- one server shared by the cases that do not stop it ---

class DatabaseServer : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    LoadEngine();
    Server = new TDatabaseServer("shared");
  }
  static void TearDownTestSuite() {
    delete Server;
    Server = nullptr;
  }
  void SetUp() override { ASSERT_GT(Server->Port(), 0); }

  static TDatabaseServer* Server;
};

TDatabaseServer* DatabaseServer::Server = nullptr;

// What the embedded test of the design timestamp checks, on the server: a
// new timestamp gives new logins a new design while the open session keeps
// its own.
TEST_F(DatabaseServer, ANewDesignTimestampGivesNewLoginsANewDesign) {
  const std::string Path = BuildDemoDatabase("server-stamp");
  TInProcessServer Web("server-stamp", Server->Section("demo", Path));
  TBrowser A(Web.Port()), B(Web.Port());
  ASSERT_EQ(LogInToDemo(A), "?fm=2");
  auto SessionOf = [&](TBrowser& Br) {
    std::lock_guard L(Web.Server().Sessions());
    std::shared_ptr<kx::TSession> S =
        Web.Server().Sessions().FindSession(Br.Cookie("demo_browserid"), "demo");
    return S ? S->MetaData() : nullptr;
  };
  kx::TMetaData* Old = SessionOf(A);
  ASSERT_NE(Old, nullptr);
  {
    kx::TDBEngine Designer;
    Designer.SetDatabase(Server->Database(Path));
    Designer.Password = Server->Password();
    Designer.Connect();
    Designer.Execute("update kx_main set lastmodified = lastmodified + 1");
    Designer.Disconnect();
  }
  ASSERT_EQ(LogInToDemo(B), "?fm=2");
  kx::TMetaData* New = SessionOf(B);
  ASSERT_NE(New, nullptr);
  EXPECT_NE(Old, New);
  EXPECT_NE(Old->LastModified, New->LastModified);
  EXPECT_EQ(SessionOf(A), Old) << "the open session keeps its design";
  EXPECT_EQ(Web.Server().MetaMan().Count(), 2);
  EXPECT_EQ(A.Get("/demo/?fm=2").Status, 200);
}

// The designer at work beside the web server: while the web server's
// sessions hold the database through the server, isql-fb (another client,
// as the desktop designer is) changes a record and the design timestamp.
// The next page of a live session shows the record as changed; a new login
// gets the new design and the live session keeps its own.
TEST_F(DatabaseServer, ADesignerBesideTheWebServerChangesARecordAndTheDesign) {
  const std::string Path = BuildDemoDatabase("server-designer");
  TInProcessServer Web("server-designer", Server->Section("demo", Path));
  TBrowser A(Web.Port()), B(Web.Port());
  ASSERT_EQ(LogInToDemo(A), "?fm=2");
  ASSERT_FALSE(Has(A.Get("/demo/?fm=2").Body, "Changed by the designer"));
  kx::TMetaData* Old = nullptr;
  {
    std::lock_guard L(Web.Server().Sessions());
    Old = Web.Server().Sessions().FindSession(A.Cookie("demo_browserid"), "demo")->MetaData();
  }
  std::string Out;
  ASSERT_EQ(Server->Isql(Path,
                         "update t2 set f201 = 'Changed by the designer' where id = 2;\n"
                         "update kx_main set lastmodified = lastmodified + 1;\n"
                         "commit;\n",
                         &Out),
            0)
      << Out;
  const THttpReply List = A.Get("/demo/?fm=2");
  EXPECT_EQ(List.Status, 200);
  EXPECT_TRUE(Has(List.Body, "Changed by the designer")) << List.Body;
  EXPECT_TRUE(Has(A.Get("/demo/?fm=2&rec=2").Body, "Changed by the designer"));
  ASSERT_EQ(LogInToDemo(B), "?fm=2");
  std::lock_guard L(Web.Server().Sessions());
  kx::TMetaData* New =
      Web.Server().Sessions().FindSession(B.Cookie("demo_browserid"), "demo")->MetaData();
  EXPECT_NE(New, Old) << "a new login reads the new design";
  EXPECT_NE(New->LastModified, Old->LastModified);
  EXPECT_EQ(Web.Server().Sessions().FindSession(A.Cookie("demo_browserid"), "demo")->MetaData(),
            Old)
      << "the live session keeps its design";
}

// --- a record opened while others save it ---

// Notes of one saved version: its marker, then Size times one letter, then
// its end, so a page shows whether it read a version whole.
std::string NotesOf(int Writer, int Save) {
  constexpr size_t Size = 3000;
  return "Saved-v" + std::to_string(Writer) + "-" + std::to_string(Save) + "=" +
         std::string(Size, char('a' + (Writer * 7 + Save) % 26)) + "=end";
}

// Whether Page shows the notes of one saved version whole.
bool ShowsWholeNotes(const std::string& Page) {
  const size_t At = Page.find("Saved-v");
  if (At == std::string::npos) return false;
  int Writer = 0, Save = 0;
  if (std::sscanf(Page.c_str() + At, "Saved-v%d-%d=", &Writer, &Save) != 2) return false;
  const std::string Whole = NotesOf(Writer, Save);
  return Page.compare(At, Whole.size(), Whole) == 0;
}

// Writers save a customer's notes through their record pages again and
// again while readers open the same record: every open is a page (no
// database error, no "record not found") that shows one saved version of
// the notes whole. Bounded by a count of saves and opens, and by time.
void OpensWhileOthersSave(int Port) {
  constexpr int Rec = 5, Writers = 3, Readers = 4, SavesEach = 60, OpensEach = 200;
  const auto Until = std::chrono::steady_clock::now() + kx::test::Scaled(90s);
  const std::string Url = "/demo/?fm=2&rec=" + std::to_string(Rec);
  auto Encoded = [](std::string S) {
    for (size_t I; (I = S.find('=')) != std::string::npos;)
      S.replace(I, 1, "%3D");
    return S;
  };
  {
    TBrowser First(Port);
    ASSERT_EQ(LogInToDemo(First), "?fm=2");
    TCustomerEdit E{First, Rec, ""};
    ASSERT_EQ(E.Open().Status, 200);
    ASSERT_EQ(E.Change("f203=" + Encoded(NotesOf(0, 0))).Status, 222);
    ASSERT_EQ(E.Save().Status, 222);
  }
  std::mutex Lock;
  std::vector<std::string> Failures;
  std::atomic<int> Opens{0}, Saves{0};
  auto Fail = [&](const std::string& What) {
    std::lock_guard G(Lock);
    if (Failures.size() < 5) Failures.push_back(What);
  };
  std::vector<std::thread> Threads;
  for (int W = 1; W <= Writers; ++W)
    Threads.emplace_back([&, W] {
      // Each from an address of its own: one address holds few sessions.
      TBrowser B(Port, "127.0.0." + std::to_string(10 + W));
      if (LogInToDemo(B) != "?fm=2") return Fail("writer login");
      TCustomerEdit E{B, Rec, ""};
      for (int N = 1; N <= SavesEach && std::chrono::steady_clock::now() < Until; ++N) {
        const THttpReply Page = E.Open();
        if (Page.Status != 200)
          Fail("writer open: " + std::to_string(Page.Status) + " " + Page.Body.substr(0, 300));
        E.Change("f203=" + Encoded(NotesOf(W, N)));
        const THttpReply Saved = E.Save();
        // Two writers meeting on the record is a collision the page tells;
        // anything else is a fault.
        if (Saved.Status == 222)
          ++Saves;
        else if (ErrorCode(Saved) != 99)
          Fail("save: " + std::to_string(Saved.Status) + " " + Saved.Body.substr(0, 300));
        B.Post(Url + "&cancel", "");
      }
    });
  for (int R = 0; R < Readers; ++R)
    Threads.emplace_back([&, R] {
      TBrowser B(Port, "127.0.0." + std::to_string(20 + R));
      if (LogInToDemo(B) != "?fm=2") return Fail("reader login");
      for (int N = 0; N < OpensEach && std::chrono::steady_clock::now() < Until; ++N) {
        const THttpReply Page = B.Get(Url);
        ++Opens;
        if (Page.Status != 200)
          Fail("open: " + std::to_string(Page.Status) + " " + Page.Body.substr(0, 300));
        else if (!ShowsWholeNotes(Page.Body))
          Fail("open shows no whole version of the notes");
        B.Post(Url + "&cancel", "");
      }
    });
  for (std::thread& T : Threads)
    T.join();
  for (const std::string& F : Failures)
    ADD_FAILURE() << F;
  EXPECT_GT(Saves.load(), 0);
  EXPECT_GT(Opens.load(), 0);
}

TEST_F(DatabaseServer, ARecordOpensWholeWhileOthersSaveIt) {
  const std::string Path = BuildDemoDatabase("server-saves-beside");
  TInProcessServer Web("server-saves-beside", Server->Section("demo", Path));
  OpensWhileOthersSave(Web.Port());
}

TEST(EmbeddedSavesBesideOpens, ARecordOpensWholeWhileOthersSaveIt) {
  LoadEngine();
  const std::string Path = BuildDemoDatabase("embedded-saves-beside");
  TInProcessServer Web("embedded-saves-beside", "[demo]\nDatabase=" + Path + "\n");
  OpensWhileOthersSave(Web.Port());
}

// Two web-server processes on one server database: both serve logins; a
// save in one is on the other's next page; saves of both that meet a
// record held by another client are tried again and answered with the
// collision message, their changes kept, and once the record is free both
// are saved with nothing lost.
TEST_F(DatabaseServer, TwoWebServerProcessesShareOneDatabase) {
  const std::string Path = BuildDemoDatabase("server-two");
  TWebProcess One("server-one", Server->Section("demo", Path));
  TWebProcess Two("server-two", Server->Section("demo", Path));
  ASSERT_TRUE(One.Process->WaitListening(One.Port)) << One.Process->Output();
  ASSERT_TRUE(Two.Process->WaitListening(Two.Port)) << Two.Process->Output();
  TBrowser A(One.Port), B(Two.Port);
  ASSERT_EQ(LogInToDemo(A), "?fm=2");
  ASSERT_EQ(LogInToDemo(B), "?fm=2");

  TCustomerEdit EditA{A, 3, ""};
  ASSERT_EQ(EditA.Open().Status, 200);
  ASSERT_EQ(EditA.Change("f201=Saved by one").Status, 222);
  ASSERT_EQ(EditA.Save().Status, 222);
  EXPECT_TRUE(Has(B.Get("/demo/?fm=2").Body, "Saved by one")) << "the other's next list";
  EXPECT_TRUE(Has(B.Get("/demo/?fm=2&rec=3").Body, "Saved by one")) << "the other's next record";
  B.Post("/demo/?fm=2&rec=3&cancel", "");

  // A third client holds record 4 in a transaction that stays open.
  kx::TDBEngine Holder;
  Holder.SetDatabase(Server->Database(Path));
  Holder.Password = Server->Password();
  Holder.Connect();
  Holder.Connection().ExecuteDirect("update t2 set f205 = f205 where id = 4", &Holder.WriteTrans());

  TCustomerEdit EditOne{A, 4, ""}, EditTwo{B, 4, ""};
  ASSERT_EQ(EditOne.Open().Status, 200);
  ASSERT_EQ(EditTwo.Open().Status, 200);
  ASSERT_EQ(EditOne.Change("f201=Name from one").Status, 222);
  ASSERT_EQ(EditTwo.Change("f203=Notes from two").Status, 222);
  auto TimedSave = [](TCustomerEdit& E) {
    const auto Start = std::chrono::steady_clock::now();
    THttpReply R = E.Save();
    return std::make_pair(R, std::chrono::steady_clock::now() - Start);
  };
  auto SavingOne = std::async(std::launch::async, [&] { return TimedSave(EditOne); });
  auto SavingTwo = std::async(std::launch::async, [&] { return TimedSave(EditTwo); });
  for (auto* Saving : {&SavingOne, &SavingTwo}) {
    auto [R, Took] = Saving->get();
    EXPECT_EQ(R.Status, 223) << R.Body;
    EXPECT_EQ(ErrorCode(R), 99) << R.Body;
    EXPECT_EQ(ErrorText(R),
              "Another user changed this record at the same time. Your changes are kept: save "
              "again.");
    // Three tries, with waits of at least 25 and 50 ms before the retries.
    EXPECT_GE(Took, 75ms) << "the colliding save was not tried again";
  }
  for (TWebProcess* W : {&One, &Two})
    EXPECT_TRUE(Has(W->Folder->Log(), "record 4: the save met another transaction's lock"))
        << W->Folder->Log();
  Holder.WriteTrans().Rollback();
  Holder.Disconnect();

  // Each page kept its changes: saved now, neither overwrites the other's.
  EXPECT_EQ(EditOne.Save().Status, 222);
  EXPECT_EQ(EditTwo.Save().Status, 222);
  for (TBrowser* Br : {&A, &B}) {
    const std::string Page = Br->Get("/demo/?fm=2&rec=4").Body;
    EXPECT_TRUE(Has(Page, "Name from one")) << Page;
    EXPECT_TRUE(Has(Page, "Notes from two")) << Page;
  }
}

// --- two web servers behind nginx ---

// nginx balancing the two web servers on the client's address, as
// docs/BALANCER.md sets it up; each reply names the server that answered it
// (the last one nginx tried) in X-Served-By.
std::unique_ptr<TNginxProcess> StartBalancer(const std::string& Dir, int One, int Two) {
  return std::make_unique<TNginxProcess>(Dir, [&](int Port) {
    auto Backend = [](int P) {
      return "    server 127.0.0.1:" + std::to_string(P) + " max_fails=1 fail_timeout=60s;\n";
    };
    return "worker_processes 1;\ndaemon off;\npid " + Dir + "/nginx.pid;\nerror_log " + Dir +
           "/logs/error.log warn;\nevents { worker_connections 512; }\nhttp {\n" +
           TNginxProcess::CommonLines(Dir) +
           "  upstream kexora {\n    hash $remote_addr consistent;\n" + Backend(One) +
           Backend(Two) +
           "    keepalive 16;\n    keepalive_timeout 4s;\n  }\n  server {\n    listen 127.0.0.1:" +
           std::to_string(Port) +
           ";\n    location / {\n      proxy_pass http://kexora;\n      proxy_http_version 1.1;\n"
           "      proxy_set_header Connection \"\";\n      proxy_set_header Host $http_host;\n"
           "      proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;\n"
           "      proxy_set_header X-Forwarded-Proto $scheme;\n"
           "      add_header X-Served-By $upstream_addr always;\n    }\n  }\n}\n";
  });
}

// The port of the web server that answered through the balancer; 0 when
// nginx answered by itself.
int ServedBy(const THttpReply& R) {
  const std::string Tried = R.Header("X-Served-By");
  const size_t Colon = Tried.rfind(':');
  return Colon == std::string::npos ? 0 : std::atoi(Tried.c_str() + Colon + 1);
}

// One client of the balancer: a browser at an address of its own, the
// customer record it saves its notes in, and the notes of its saves.
struct TBalancedClient {
  std::unique_ptr<TBrowser> B;
  int Rec = 0;
  int Server = 0;         // the port of the web server its login went to
  int Saves = 0;          // saves tried
  std::string Acked;      // the notes of its last save answered 222
  std::string Unanswered; // the notes of a save after it that got no 222
};

// Two web servers on one database behind nginx hashing the client's address,
// each trusting nginx for it: every user stays on the server of their login
// across their pages and saves. One server is killed while its users save:
// the other's users see nothing of it; the killed one's users get the other
// server's login page at their next page, log in there and save again; every
// save that was answered 222 is in the database.
TEST_F(DatabaseServer, TwoWebServersBehindABalancerLoseNoAcknowledgedSave) {
  const std::string Path = BuildDemoDatabase("server-balanced");
  const std::string Trust = "TrustedProxies=127.0.0.1\n";
  TWebProcess One("balanced-one", Server->Section("demo", Path), Trust);
  TWebProcess Two("balanced-two", Server->Section("demo", Path), Trust);
  ASSERT_TRUE(One.Process->WaitListening(One.Port)) << One.Process->Output();
  ASSERT_TRUE(Two.Process->WaitListening(Two.Port)) << Two.Process->Output();
  std::unique_ptr<TNginxProcess> Nginx =
      StartBalancer(One.Folder->Dir() + "nginx", One.Port, Two.Port);
  ASSERT_TRUE(Nginx->Running()) << "nginx did not start";

  std::atomic<int> Logins{0}, Pages{0}, Saves{0}; // the savers below count too
  auto Page = [&](TBalancedClient& C, const std::string& Target) {
    ++Pages;
    return C.B->Get(Target);
  };
  // A save of new notes on the client's record, through its page.
  auto Save = [&](TBalancedClient& C) {
    const std::string Notes = "Notes " + std::to_string(C.Rec) + "/" + std::to_string(++C.Saves);
    const std::string Url = "/demo/?fm=2&rec=" + std::to_string(C.Rec);
    const THttpReply Open = Page(C, Url);
    const std::string Token = FreshOf(Open.Body);
    ++Saves;
    const THttpReply Typed = C.B->Post(Url + "&fieldchange", "f203=" + Notes + "&fresh=" + Token);
    // The first answer that is not 222 (the typing's, when that failed).
    const THttpReply Saved =
        Typed.Status == 222 ? C.B->Post(Url + "&post", "fresh=" + Token) : Typed;
    if (Saved.Status == 222) {
      C.Acked = Notes;
      C.Unanswered.clear();
    } else {
      C.Unanswered = Notes;
    }
    return Saved;
  };

  // Clients at addresses of their own until each server has some.
  std::vector<TBalancedClient> Clients;
  std::map<int, int> PerServer;
  for (int Host = 30; Host < 70; ++Host) {
    if (Clients.size() >= 12 && PerServer[One.Port] >= 3 && PerServer[Two.Port] >= 3) break;
    TBalancedClient C;
    C.B = std::make_unique<TBrowser>(Nginx->Port(), "127.0.0." + std::to_string(Host));
    C.Rec = int(Clients.size()) + 10;
    const THttpReply LoginPage = Page(C, "/demo/");
    ASSERT_TRUE(IsLoginPage(LoginPage)) << LoginPage.Raw;
    C.Server = ServedBy(LoginPage);
    ++Logins;
    const THttpReply In = C.B->Post("/demo/?login", LoginBody("clerk", "clerk"));
    ASSERT_EQ(In.Status, 222) << In.Body;
    EXPECT_EQ(ServedBy(In), C.Server) << "the login went to another server than its page";
    ++PerServer[C.Server];
    Clients.push_back(std::move(C));
  }
  ASSERT_GT(PerServer[One.Port], 0);
  ASSERT_GT(PerServer[Two.Port], 0);

  // Pages and saves: each stays on its server, logged in.
  for (TBalancedClient& C : Clients) {
    for (const char* Target : {"/demo/?fm=2", "/demo/?fm=4"}) {
      const THttpReply R = Page(C, Target);
      EXPECT_EQ(R.Status, 200) << R.Body;
      EXPECT_FALSE(IsLoginPage(R)) << C.Rec << ": logged out";
      EXPECT_EQ(ServedBy(R), C.Server) << C.Rec << ": moved to the other server";
    }
    EXPECT_EQ(Save(C).Status, 222);
  }

  // The users of server One save on while it is killed.
  std::atomic<bool> Killed{false};
  std::vector<TBalancedClient*> OnOne, OnTwo;
  for (TBalancedClient& C : Clients)
    (C.Server == One.Port ? OnOne : OnTwo).push_back(&C);
  std::vector<std::future<void>> Saving;
  std::atomic<int> SavedBeforeKill{0};
  // How the savers' last saves were answered (at or after the kill).
  std::mutex EndsLock;
  std::map<std::string, int> SaverEnds;
  for (TBalancedClient* C : OnOne)
    Saving.push_back(std::async(std::launch::async, [&, C] {
      for (int I = 0; I < 1000; ++I) {
        const bool After = Killed.load();
        const THttpReply R = Save(*C);
        if (R.Status == 222 && !After) ++SavedBeforeKill;
        if (R.Status != 222) {
          std::lock_guard L(EndsLock);
          ++SaverEnds["status " + std::to_string(R.Status)];
        }
        if (After || R.Status != 222) return;
      }
    }));
  ASSERT_TRUE(WaitFor([&] { return SavedBeforeKill.load() >= int(OnOne.size()); }, 60000));
  One.Process->StopWith(SIGKILL);
  Killed = true;
  for (auto& F : Saving)
    F.get();

  // What each group sees at its next page.
  std::map<std::string, int> SeenOnOne, SeenOnTwo;
  auto Seen = [&](const THttpReply& R) -> std::string {
    if (R.Status != 200) return "status " + std::to_string(R.Status);
    if (IsLoginPage(R))
      return ServedBy(R) == Two.Port ? "the login page of server Two" : "a login page";
    return ServedBy(R) == Two.Port ? "their page from server Two" : "a page";
  };
  for (TBalancedClient* C : OnTwo) {
    const THttpReply R = Page(*C, "/demo/?fm=2");
    ++SeenOnTwo[Seen(R)];
    EXPECT_FALSE(IsLoginPage(R)) << C->Rec << ": logged out by the other server's end";
    EXPECT_EQ(ServedBy(R), Two.Port);
    EXPECT_EQ(Save(*C).Status, 222);
  }
  for (TBalancedClient* C : OnOne) {
    const THttpReply R = Page(*C, "/demo/?fm=2");
    ++SeenOnOne[Seen(R)];
    EXPECT_TRUE(IsLoginPage(R)) << C->Rec << ": " << R.Status << " " << R.Body;
    EXPECT_EQ(ServedBy(R), Two.Port);
    ++Logins;
    const THttpReply In = C->B->Post("/demo/?login", LoginBody("clerk", "clerk"));
    ASSERT_EQ(In.Status, 222) << In.Body;
    EXPECT_EQ(ServedBy(In), Two.Port);
    EXPECT_EQ(Save(*C).Status, 222);
  }

  // Every acknowledged save is stored (or a later one that got no answer).
  kx::TDBEngine Reader;
  Reader.SetDatabase(Server->Database(Path));
  Reader.Password = Server->Password();
  Reader.Connect();
  int Lost = 0;
  for (const TBalancedClient& C : Clients) {
    std::unique_ptr<kx::TDataSet> D =
        Reader.OpenDataSet("select f203 from t2 where id = " + std::to_string(C.Rec));
    const std::string Stored = D->IsEmpty() ? "" : D->Fields(0).AsString();
    if (Stored != C.Acked && (C.Unanswered.empty() || Stored != C.Unanswered)) {
      ++Lost;
      ADD_FAILURE() << "record " << C.Rec << ": stored \"" << Stored << "\", acknowledged \""
                    << C.Acked << "\"";
    }
  }
  Reader.Disconnect();
  EXPECT_EQ(Lost, 0);

  auto Text = [](const std::map<std::string, int>& M) {
    std::string T;
    for (const auto& [What, N] : M)
      T += (T.empty() ? "" : ", ") + std::to_string(N) + " " + What;
    return T;
  };
  std::printf("balancer: %zu users (%zu on server One, %zu on server Two), %d logins, %d pages, "
              "%d saves tried\n"
              "balancer: server One killed while its users saved; their last save: %s\n"
              "balancer: server One's users' next page: %s\n"
              "balancer: server Two's users' next page: %s\n"
              "balancer: acknowledged saves lost: %d\n",
              Clients.size(), OnOne.size(), OnTwo.size(), Logins.load(), Pages.load(), Saves.load(),
              Text(SaverEnds).c_str(), Text(SeenOnOne).c_str(), Text(SeenOnTwo).c_str(), Lost);
}

// --- a designer's DDL beside a browsing session ---

struct TDdlCase {
  const char* Name;
  TEngine Engine;
  const char* Ddl;  // the designer's, committed with a new design stamp
  const char* Then; // the designer's next statement, on the changed table
  int KeptTime;     // the web server's KeptStatementTime, seconds
  // Seconds the DDL may take at most, before the machine's load is allowed
  // for: the kept time plus a second when it needs the session to let go of
  // the table, else 1.
  int Within;
  bool Browsing;     // the session keeps asking for pages meanwhile
  const char* Shows; // what the next list page shows ("": an error page)
  // The database's error that page logs, one of those between "|": a
  // session that prepares the table again while the DROP commits is told
  // that the table's id "is not defined".
  const char* Error;
};

void PrintTo(const TDdlCase& C, std::ostream* Out) {
  *Out << C.Name;
}

// The designer changes the products' table (t4) beside a session that
// browses it, as the desktop designer does: from a second attachment (on
// the embedded engine one in this process, since the engine holds the file
// for its process; on the server one over the network), in a transaction
// that waits for locks, with the design's stamp (kx_main.lastmodified)
// changed in the same transaction. The session keeps its statements and
// its read transaction from page to page: a changed column needs no lock
// they hold and passes at once; DROP TABLE waits until the session lets go
// of them, idle for the kept time (the server's idle tick releases them) or
// browsing on (a request after the kept time renews them). The session's
// next page shows the table as it is now: a dropped column it showed or the
// dropped table is an error page, never a list of Nulls.
class DatabaseServerDesignerDdl : public TDatabaseServerSuite<TDdlCase> {};

TEST_P(DatabaseServerDesignerDdl, PassesBesideABrowsingSessionThatShowsTheChangedTable) {
  const TDdlCase& C = GetParam();
  LoadEngine();
  const std::string Stem = std::string("designer-ddl-") + C.Name;
  const TCaseDatabase Db = DatabaseOn(C.Engine, BuildDemoDatabase(Stem), "designer-ddl");
  TInProcessServer Web(Stem, Db.Section(),
                       "KeptStatementTime=" + std::to_string(C.KeptTime) + "\n");
  const std::string List = "/demo/?fm=4", Record = "/demo/?fm=4&rec=1";
  TBrowser A(Web.Port());
  ASSERT_EQ(LogInToDemo(A), "?fm=2");
  ASSERT_EQ(A.Get(List).Status, 200);
  ASSERT_EQ(A.Get(Record).Status, 200);
  const THttpReply Before = A.Get(List);
  ASSERT_TRUE(Has(Before.Body, "Espresso beans 1 kg")) << Before.Body;
  std::shared_ptr<kx::TSession> S;
  {
    std::lock_guard L(Web.Server().Sessions());
    S = Web.Server().Sessions().FindSession(A.Cookie("demo_browserid"), "demo");
  }
  ASSERT_TRUE(S);
  {
    std::lock_guard L(*S);
    ASSERT_GT(S->DBase().Connection().KeptStatementCount(), 0u) << "the session keeps statements";
  }
  const auto Browsed = std::chrono::steady_clock::now();

  std::atomic<bool> Stop{false};
  std::atomic<int> Pages{0};
  std::thread Browsing;
  if (C.Browsing)
    Browsing = std::thread([&] {
      while (!Stop) {
        A.Get(List);
        ++Pages;
      }
    });
  auto Designer = std::async(std::launch::async, [&]() -> std::string {
    try {
      TDesigner D(Db);
      D.Run(C.Ddl);
      D.RunAndCommit("update kx_main set lastmodified = lastmodified + 1");
      if (*C.Then) D.RunAndCommit(C.Then);
      return "";
    } catch (const std::exception& E) {
      return E.what();
    }
  });
  const auto Bound = Browsed + std::chrono::seconds(C.Within) + kx::test::Scaled(1s);
  const bool Passed = Designer.wait_until(Bound) == std::future_status::ready;
  Stop = true;
  if (Browsing.joinable()) Browsing.join();
  EXPECT_TRUE(Passed) << C.Ddl << ": still waiting after "
                      << std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - Browsed)
                             .count()
                      << " ms";
  if (!Passed) {
    // The session's end lets the designer through.
    A.Get("/demo/?logout");
    S.reset();
    Designer.wait();
    return;
  }
  ASSERT_EQ(Designer.get(), "") << C.Ddl;
  if (C.Browsing) {
    EXPECT_GT(Pages.load(), 0);
  }

  const THttpReply Next = A.Get(List);
  if (*C.Shows) {
    EXPECT_EQ(Next.Status, 200) << Next.Body;
    EXPECT_TRUE(Has(Next.Body, C.Shows)) << Next.Body;
  } else {
    EXPECT_EQ(Next.Status, 99);
    EXPECT_TRUE(Has(Next.Body, "Database error")) << Next.Body;
    EXPECT_FALSE(Has(Next.Body, "Espresso beans 1 kg")) << "no list without the table's values";
    const std::string Log = Web.Folder().Log();
    bool Logged = false;
    for (std::string Errors = C.Error; !Logged && !Errors.empty();) {
      const size_t Bar = std::min(Errors.find('|'), Errors.size());
      Logged = Has(Log, Errors.substr(0, Bar));
      Errors.erase(0, Bar + 1);
    }
    EXPECT_TRUE(Logged) << C.Error << " in " << Log;
  }
}

constexpr const char* AddColumn = "alter table t4 add f499 varchar(20)";
constexpr const char* AddedRow = "insert into t4 (id, f401, f402, f403, f499) values "
                                 "(90, 'Added beside the new column', 1.5, 'pcs', 'new')";
constexpr const char* DropShown = "alter table t4 drop f403";
constexpr const char* Widen = "alter table t4 alter f403 type varchar(40)";
constexpr const char* LongUnit =
    "update t4 set f403 = 'boxes of a hundred and twenty' where id = 1";
constexpr const char* DropTable = "drop table t4";

INSTANTIATE_TEST_SUITE_P(
    , DatabaseServerDesignerDdl,
    ::testing::Values(TDdlCase{"EmbeddedAddColumn", TEngine::Embedded, AddColumn, AddedRow, 60, 1,
                               false, "Added beside the new column", ""},
                      TDdlCase{"EmbeddedDropShownColumn", TEngine::Embedded, DropShown, "", 60, 1,
                               false, "", "Column unknown"},
                      TDdlCase{"EmbeddedAlterType", TEngine::Embedded, Widen, LongUnit, 60, 1,
                               false, "boxes of a hundred and twenty", ""},
                      TDdlCase{"EmbeddedDropTableIdle", TEngine::Embedded, DropTable, "", 2, 3,
                               false, "", "Table unknown|table id"},
                      TDdlCase{"EmbeddedDropTableBrowsing", TEngine::Embedded, DropTable, "", 2, 3,
                               true, "", "Table unknown|table id"},
                      TDdlCase{"ServerAddColumn", TEngine::Server, AddColumn, AddedRow, 60, 1,
                               false, "Added beside the new column", ""},
                      TDdlCase{"ServerDropShownColumn", TEngine::Server, DropShown, "", 60, 1,
                               false, "", "Column unknown"},
                      TDdlCase{"ServerAlterType", TEngine::Server, Widen, LongUnit, 60, 1, false,
                               "boxes of a hundred and twenty", ""},
                      TDdlCase{"ServerDropTableIdle", TEngine::Server, DropTable, "", 2, 3, false,
                               "", "Table unknown|table id"},
                      TDdlCase{"ServerDropTableBrowsing", TEngine::Server, DropTable, "", 2, 3,
                               true, "", "Table unknown|table id"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// --- a server of its own, stopped and started while a session lives ---

enum class TStop { Orderly, Crash };

struct TStopCase {
  const char* Name;
  TStop How;
};

class DatabaseServerRestart : public ::testing::TestWithParam<TStopCase> {
protected:
  void SetUp() override {
    LoadEngine();
    Server = std::make_unique<TDatabaseServer>(std::string("restart-") + GetParam().Name);
    Path = BuildDemoDatabase(std::string("server-restart-") + GetParam().Name);
    Web = std::make_unique<TInProcessServer>("server-restart", Server->Section("demo", Path));
  }
  void TearDown() override {
    Web.reset();
    Server.reset();
  }
  void StopServer() {
    if (GetParam().How == TStop::Crash)
      Server->Kill();
    else
      Server->Stop();
  }
  kx::TSession* SessionOf(TBrowser& B) {
    std::lock_guard L(Web->Server().Sessions());
    return Web->Server().Sessions().FindSession(B.Cookie("demo_browserid"), "demo").get();
  }
  int SessionCount() {
    std::lock_guard L(Web->Server().Sessions());
    return Web->Server().Sessions().Count();
  }

  std::unique_ptr<TDatabaseServer> Server;
  std::string Path;
  std::unique_ptr<TInProcessServer> Web;
};

// Logged in, the database server goes down: a page answers that the
// database cannot be reached (never an empty 500), and so does a save.
// Once it is back, the same session is served without a new login, its
// design still loaded, and a record is saved.
TEST_P(DatabaseServerRestart, ASessionOutlivesTheDatabaseServersRestart) {
  TBrowser A(Web->Port());
  ASSERT_EQ(LogInToDemo(A), "?fm=2");
  ASSERT_EQ(A.Get("/demo/?fm=2").Status, 200);
  kx::TSession* S = SessionOf(A);
  ASSERT_NE(S, nullptr);
  kx::TMetaData* Design = S->MetaData();
  TCustomerEdit Edit{A, 2, ""};
  ASSERT_EQ(Edit.Open().Status, 200);
  ASSERT_EQ(Edit.Change("f201=Typed before the restart").Status, 222);

  StopServer();
  const THttpReply Down = A.Get("/demo/?fm=2");
  EXPECT_EQ(Down.Status, 503) << Down.Body;
  EXPECT_TRUE(Has(Down.Body, "Cannot connect to the database")) << Down.Body;
  const THttpReply SaveDown = Edit.Save();
  EXPECT_EQ(SaveDown.Status, 223) << SaveDown.Body;
  EXPECT_EQ(ErrorCode(SaveDown), 10) << SaveDown.Body;
  EXPECT_EQ(ErrorText(SaveDown), "Cannot connect to the database");

  Server->Start();
  const THttpReply Up = A.Get("/demo/?fm=2");
  EXPECT_EQ(Up.Status, 200) << Up.Body;
  EXPECT_FALSE(IsLoginPage(Up)) << "the session stays logged in";
  EXPECT_TRUE(Has(Up.Body, "<table")) << Up.Body;
  EXPECT_EQ(SessionOf(A), S);
  EXPECT_EQ(S->MetaData(), Design) << "the design stays loaded";
  EXPECT_EQ(SessionCount(), 1);

  const THttpReply Page = Edit.Open();
  ASSERT_EQ(Page.Status, 200);
  EXPECT_FALSE(Has(Page.Body, "Typed before the restart")) << "the edit was dropped";
  ASSERT_EQ(Edit.Change("f201=Saved after the restart").Status, 222);
  EXPECT_EQ(Edit.Save().Status, 222);
  EXPECT_TRUE(Has(A.Get("/demo/?fm=2").Body, "Saved after the restart"));
  const std::string Log = Web->Folder().Log();
  EXPECT_TRUE(Has(Log, "the connection to the database was lost")) << Log;
}

// The server restarts between two requests: the next page finds the
// connection lost, connects afresh and renders as usual; a save of a
// record edited before the restart answers that the connection was lost
// and the change must be made again, and the record page then shows the
// record as stored, ready for a save that succeeds.
TEST_P(DatabaseServerRestart, ARequestAfterARestartConnectsAfresh) {
  TBrowser A(Web->Port());
  ASSERT_EQ(LogInToDemo(A), "?fm=2");
  StopServer();
  Server->Start();
  const THttpReply List = A.Get("/demo/?fm=2");
  EXPECT_EQ(List.Status, 200) << List.Body;
  EXPECT_TRUE(Has(List.Body, "<table")) << List.Body;

  TCustomerEdit Edit{A, 3, ""};
  ASSERT_EQ(Edit.Open().Status, 200);
  ASSERT_EQ(Edit.Change("f201=Lost with the connection").Status, 222);
  StopServer();
  Server->Start();
  const THttpReply Lost = Edit.Save();
  EXPECT_EQ(Lost.Status, 223) << Lost.Body;
  EXPECT_EQ(ErrorCode(Lost), 10) << Lost.Body;
  EXPECT_EQ(ErrorText(Lost), "The connection to the database was lost. Make your changes again.");

  const THttpReply Page = Edit.Open();
  ASSERT_EQ(Page.Status, 200) << Page.Body;
  EXPECT_FALSE(Has(Page.Body, "Lost with the connection"));
  ASSERT_EQ(Edit.Change("f201=Saved on the new connection").Status, 222);
  EXPECT_EQ(Edit.Save().Status, 222);
  EXPECT_TRUE(Has(A.Get("/demo/?fm=2").Body, "Saved on the new connection"));
  EXPECT_EQ(SessionCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(, DatabaseServerRestart,
                         ::testing::Values(TStopCase{"Orderly", TStop::Orderly},
                                           TStopCase{"Crash", TStop::Crash}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
} // namespace kxtest
