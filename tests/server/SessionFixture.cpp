/*
 * Builds demo databases with the embedded engine, runs the server on a thread of the test process,
 * and plays a browser that carries cookies from one reply into the next request. The database
 * helpers load the engine before they touch it and place new files under EngineDir(). The
 * in-process server sets the application folder, log file and settings for the whole process, so
 * two of them must not live at the same time. Requests go through TBrowser::Send, and the small
 * parsers at the end take error codes, texts and fresh values out of the replies.
 */
#include "SessionFixture.h"

#include "BuiltDatabases.h"
#include "base/AppPaths.h"
#include "base/AppSettings.h"
#include "base/FileText.h"
#include "base/Logger.h"
#include "base/UrlCoding.h"
#include "base/WholeFile.h"
#include "data/AppDatabaseBuilder.h"
#include "data/DBEngine.h"
#include "data/KxDataSet.h"
#include "db/DataSet.h"
#include "db/FbClient.h"
#include "server/MainServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace fs = std::filesystem;

namespace kxtest {

// The static's initializer runs once per process, so every helper may call this first at no cost.
// If the load throws, the static stays unset and the next call tries again.
void LoadEngine() {
  static bool Loaded = [] {
    // Read by the embedded engine when it starts, so set before the load.
    UseOwnEngineFolders();
    // An empty KX_FBCLIENT counts as unset.
    const char* Env = std::getenv("KX_FBCLIENT");
    kx::SetDBClient(kx::TFbClient::Load(Env && *Env ? Env : "libfbclient.so.2"));
    return true;
  }();
  (void)Loaded;
}

namespace {

// Builds the demo database at Path from Design, or from a copy of it that
// Edit changes; without users when WithUsers is false.
void BuildDemo(const std::string& Path, bool WithUsers,
               const std::function<void(const std::string& DesignDir)>& Edit) {
  std::string Design = std::string(KX_SOURCE_DIR) + "/demo/app";
  // Both changes below write into the design folder, so they work on a copy and the source tree's
  // demo stays as it is.
  if (!WithUsers || Edit) {
    const std::string Copy = Path + "-design";
    fs::remove_all(Copy);
    fs::copy(Design, Copy, fs::copy_options::recursive);
    Design = Copy;
  }
  // The demo's design without its users (its roles and interfaces stay):
  // anyone may log in.
  if (!WithUsers) fs::remove(Design + "/users/users.xml");
  // Runs after the users are removed, so Edit sees the design as it will be built, and may add a
  // users file of its own.
  if (Edit) Edit(Design);
  kx::TAppDatabaseBuilder B(kx::DBClient(), Design);
  B.Build(Path);
  // Only the copy may be deleted: with users and no Edit, Design is still the source tree's
  // folder.
  if (Design != std::string(KX_SOURCE_DIR) + "/demo/app") fs::remove_all(Design);
}

// The counter keeps paths apart within the process even for one stem: "service" gives
// service-1.fdb, then perhaps service-2.fdb. A file left there earlier is removed.
std::string NewDatabasePath(const std::string& Stem) {
  static int Counter = 0;
  std::string Path = EngineDir() + "/" + Stem + "-" + std::to_string(++Counter) + ".fdb";
  fs::remove(Path);
  return Path;
}

} // namespace

// Two different edits need different stems, since the stem is all that tells their builds apart:
// Stem "x" with Edit and no users is named "demo-edited-x-without-users".
std::string BuildDemoDatabase(const std::string& Stem, bool WithUsers,
                              const std::function<void(const std::string& DesignDir)>& Edit) {
  LoadEngine();
  const std::string Path = NewDatabasePath(Stem);
  // The builds of the plain design are shared; an edited one is named by
  // its stem.
  const std::string Name =
      std::string(Edit ? "demo-edited-" + Stem : "demo") + (WithUsers ? "" : "-without-users");
  kx::test::CopyOfBuilt(Name, {std::string(KX_SOURCE_DIR) + "/demo/app"}, Path,
                        [&](const std::string& P) { BuildDemo(P, WithUsers, Edit); });
  return Path;
}

// Replaces the first occurrence only. A missing From fails the test and leaves the file untouched,
// but ASSERT returns from this function alone, so the caller carries on.
void ReplaceInFile(const std::string& Path, const std::string& From, const std::string& To) {
  std::string S = kx::ReadFileText(Path);
  const size_t At = S.find(From);
  ASSERT_NE(At, std::string::npos) << Path << ": " << From;
  S.replace(At, From.size(), To);
  kx::WriteWholeFile(Path, S);
}

// Adds an edit field with Id 499 and a grid column whose Tag repeats that number. Both
// replacements depend on the exact text and indentation of the form file.
void AddProductsListColumn(const std::string& Design) {
  const std::string Lfm = Design + "/forms/4-products.lfm";
  ReplaceInFile(Lfm, "  object Grid: TkxGrid\n",
                "  object edExtra: TkxEdit\n    Left = 120\n    Top = 380\n    Width = 120\n"
                "    Height = 25\n    Id = 499\n    FieldName = 'Extra'\n    FieldSize = 20\n"
                "  end\n  object Grid: TkxGrid\n");
  ReplaceInFile(Lfm, "        Title.Caption = 'Unit'\n      end>",
                "        Title.Caption = 'Unit'\n      end\n      item\n        Tag = 499\n"
                "        Width = 60\n        Title.Caption = 'Extra'\n      end>");
}

// Skips the shared builds and runs the builder each time.
std::string BuildDemoDatabaseAfresh(const std::string& Stem) {
  LoadEngine();
  const std::string Path = NewDatabasePath(Stem);
  BuildDemo(Path, true, {});
  return Path;
}

void TouchDesign(const std::string& DatabasePath) {
  LoadEngine();
  kx::TDBEngine Engine;
  Engine.SetDatabase(DatabasePath);
  Engine.Connect();
  Engine.Execute("update kx_main set lastmodified = lastmodified + 1");
  Engine.Disconnect();
}

std::string FirstValueOf(const std::string& DatabasePath, const std::string& Sql) {
  LoadEngine();
  kx::TDBEngine Engine;
  Engine.SetDatabase(DatabasePath);
  Engine.Connect();
  std::unique_ptr<kx::TDataSet> D = Engine.OpenDataSet(Sql);
  std::string V = D->IsEmpty() ? "" : D->Fields(0).AsString();
  // The data set goes before the connection it was opened on is closed; V already holds the text.
  D.reset();
  Engine.Disconnect();
  return V;
}

TInProcessServer::TInProcessServer(const std::string& Name, const std::string& Connections,
                                   const std::string& ServerKeys,
                                   const std::function<bool(int Port)>& Answers) {
  LoadEngine();
  // A free port can be taken by a parallel test before this server binds
  // it: then the server stops at once, and another port is tried.
  for (int Attempt = 1;; ++Attempt) {
    FPort = FreePort();
    // The keys given come first, so that they win over the defaults here
    // (a key given twice keeps its first value).
    std::string Config = "[Server]\nPort=" + std::to_string(FPort) + "\nLanguage=en\n" +
                         ServerKeys + "\nDebugMode=1\n" + Connections;
    FFolder = std::make_unique<TAppFolder>(Name, Config);
    kx::SetAppDir(FFolder->Dir());
    kx::Logger().SetFileName(FFolder->Dir() + "kxwebsrv.log");
    kx::AppSettings().LoadFromText(Config);
    FServer = std::make_unique<kx::TMainServer>(kx::AppSettings(), FFolder->Dir());
    // Shared with the thread by value, because the thread outlives this constructor's locals. It
    // is set whether Run returns or throws.
    auto Ended = std::make_shared<std::atomic<bool>>(false);
    FThread = std::thread([this, Ended] {
      try {
        FServer->Run();
      } catch (const std::exception&) {
        // Reported below, after the wait.
      }
      *Ended = true;
    });
    // A busy machine (sanitizers, parallel tests) may take a while to start.
    bool Up = WaitFor(
        [&] {
          // A server that has ended will never answer, so the wait stops here; the check after it
          // tells this case from a real answer.
          if (*Ended) return true;
          try {
            return Answers ? Answers(FPort) : kxtest::Get(FPort, "/").Status == 200;
          } catch (const std::exception&) {
            // A failed request means not up yet, and the poll goes on.
            return false;
          }
        },
        60000);
    if (Up && !*Ended) return;
    FServer->Stop();
    // The thread must be joined before the next attempt assigns to FThread: assigning over a
    // joinable std::thread terminates the process.
    FThread.join();
    // Only a server that ended by itself is tried again, up to three attempts; one that runs
    // without answering throws at once.
    if (!*Ended || Attempt == 3)
      throw std::runtime_error("the in-process server does not answer on port " +
                               std::to_string(FPort));
  }
}

TInProcessServer::~TInProcessServer() {
  // Run uses FServer on the other thread, so the order is stop, join, then destroy.
  FServer->Stop();
  if (FThread.joinable()) FThread.join();
  FServer.reset();
  kx::SetAppDir("");
}

std::string LoginBody(const std::string& User, const std::string& Pwd) {
  return "user=" + kx::PercentEncode(User, "") + "&pwd=" + kx::PercentEncode(Pwd, "");
}

std::string TBrowser::CookieHeader() const {
  std::string H;
  for (auto& [N, V] : FCookies)
    H += (H.empty() ? "" : "; ") + N + "=" + V;
  return H.empty() ? "" : "Cookie: " + H + "\r\n";
}

namespace {

// The request's header lines up to the cookies: Host (unless Headers name
// one) and Headers.
std::string HeaderLines(const std::vector<std::string>& Headers) {
  std::string H;
  bool OwnHost = false;
  for (const std::string& L : Headers) {
    // The match is on exact case, at the start of the line.
    OwnHost = OwnHost || L.rfind("Host:", 0) == 0;
    H += L + "\r\n";
  }
  return (OwnHost ? "" : "Host: 127.0.0.1\r\n") + H;
}

} // namespace

THttpReply TBrowser::Send(const std::string& Raw) {
  THttpReply R;
  if (FAddress.empty()) {
    R = SendRaw(FPort, Raw);
  } else {
    TRawConnection C(FPort, FAddress);
    C.Send(Raw);
    R = ParseRawReply(C.ReadReply(FReplyTimeoutMs));
  }
  // Keeps name and value and drops the attributes: "a=1; Path=/" has Eq 1 and Semi 3, so one
  // character, "1", is stored. A later cookie of the same name replaces it.
  for (const std::string& C : R.AllHeaders("Set-Cookie")) {
    size_t Eq = C.find('='), Semi = C.find(';');
    if (Eq == std::string::npos) continue;
    FCookies[C.substr(0, Eq)] = C.substr(Eq + 1, Semi == std::string::npos ? Semi : Semi - Eq - 1);
  }
  return R;
}

THttpReply TBrowser::Get(const std::string& Target, const std::vector<std::string>& Headers) {
  return Send("GET " + Target + " HTTP/1.1\r\n" + HeaderLines(Headers) + CookieHeader() + "\r\n");
}

THttpReply TBrowser::Post(const std::string& Target, const std::string& Body,
                          const std::string& ContentType, const std::vector<std::string>& Headers) {
  return Send("POST " + Target + " HTTP/1.1\r\n" + HeaderLines(Headers) +
              "Content-Type: " + ContentType + "\r\n" + CookieHeader() +
              "Content-Length: " + std::to_string(Body.size()) + "\r\n\r\n" + Body);
}

THttpReply TBrowser::Login(const std::string& Conn, const std::string& User,
                           const std::string& Pwd) {
  return Post("/" + Conn + "/?login", LoginBody(User, Pwd));
}

std::string LogInToDemo(TBrowser& B, const std::string& User, const std::string& Pwd) {
  // The first request collects the cookies that the login then sends back.
  B.Get("/demo/");
  THttpReply R = B.Login("demo", User, Pwd);
  EXPECT_EQ(R.Status, 222) << R.Body;
  auto J = nlohmann::json::parse(R.Body, nullptr, false);
  return J.is_object() ? J.value("url", "") : "";
}

std::string TBrowser::Cookie(const std::string& Name) const {
  auto It = FCookies.find(Name);
  return It == FCookies.end() ? "" : It->second;
}

nlohmann::json JsonOf(const THttpReply& R) {
  // With exceptions off, a body that is not JSON gives a discarded value, for which is_object() is
  // false.
  return nlohmann::json::parse(R.Body, nullptr, false);
}

int ErrorCode(const THttpReply& R) {
  const nlohmann::json J = JsonOf(R);
  return J.is_object() ? J.value("code", 0) : 0;
}

std::string ErrorText(const THttpReply& R) {
  const nlohmann::json J = JsonOf(R);
  return J.is_object() ? J.value("error", std::string()) : std::string();
}

std::string FreshOf(const std::string& Page, const std::string& Mark) {
  const size_t P = Page.find(Mark);
  if (P == std::string::npos) return "";
  const size_t E = Page.find_first_of(" >", P + Mark.size());
  // For Mark "fresh=" at 0 in "fresh=abc>", E is 9 and the length 9 - 0 - 6 = 3, "abc". Without an
  // end character the length is huge and substr stops at the page's end.
  return Page.substr(P + Mark.size(), E - P - Mark.size());
}

} // namespace kxtest
