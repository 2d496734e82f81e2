// A browser's page loads over HTTPS: the demo's login page and every file it
// references, then the customers' list page (?fm=2, as admin) and its
// files, walked again and again by N clients side by side (N = 1 and 8),
// each a session of its own from an address of its own, each next request
// as soon as the last is answered; requests per second. Our server runs in
// this process on a loopback port with a self-signed certificate.
//
// The anchor is what those page loads cannot avoid: nginx (4 worker
// processes, the same certificate, OpenSSL) sending the static files and
// saved copies of the two pages, and before each page the statements that
// page runs (their texts taken from the client library's entry points
// during a page of a first server that keeps no statement, where a page
// prepares every statement it runs; but for the list's count, which that
// server runs on every page and the measured one, keeping it, once in its
// kept time), each prepared, run and fetched bare
// through the client library, in the client's thread on an attachment of
// its own (N attachments for N clients), as bench_page composes its anchor.
// The anchor does not do: the login page's template, the session look-up
// and lock, the list page's record set and rendering. Target: at least 0.8
// of the anchor on 1 and on 8 sessions.
//
// Connections: one a request on both sides (each a full TLS handshake);
// KX_BENCH_KEEP=1 keeps them on both sides (HTTP keep-alive, one connection
// a client, as browsers load such a set), a pair of its own in
// bench/run-all. The two sides take turns (ours 1, anchor 1, ours 8, anchor
// 8) for a fixed time each; medians over the rounds.
//
// The database is the demo's file through the embedded engine, or the same
// file through the private Firebird server of $KX_FIREBIRD_SERVER (see
// bench/BenchDatabase.h); the pairs' names say which.
//
//   bench_https_set [seconds per case, default 2] [rounds, default 3]
#include "SessionFixture.h"
#include "bench/BenchClient.h"
#include "bench/BenchDatabase.h"
#include "bench/BenchReport.h"

#include "base/AppSettings.h"
#include "bench/db/BareFetch.h"
#include "data/DBEngine.h"
#include "db/Connection.h"
#include "db/FbClient.h"
#include "db/Transaction.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kMaxSessions = 8;

// One request of the set: its path at our server and at nginx, whether it
// goes with the session, and the statements of its page (none for a file).
struct TRequest {
  std::string Ours, Theirs;
  bool Session = false;
  const std::vector<std::string>* Sql = nullptr;
};

// The same-site files a page references (under /html/ and /img/, once
// each, in their order), those that lie in Dir.
std::vector<std::string> FilesOf(const std::string& Page, const std::string& Dir) {
  static const std::regex Ref(R"re((?:src|href)="(/(?:html|img)/[^"?#]+))re");
  std::vector<std::string> Files;
  std::set<std::string> Seen;
  for (auto It = std::sregex_iterator(Page.begin(), Page.end(), Ref); It != std::sregex_iterator();
       ++It) {
    const std::string Path = (*It)[1].str();
    if (Seen.insert(Path).second && fs::is_regular_file(Dir + Path.substr(1)))
      Files.push_back(Path);
  }
  return Files;
}

double LoadAverage() {
  double L[1] = {0};
  return ::getloadavg(L, 1) == 1 ? L[0] : 0;
}

// Runs Work(I) on Threads threads, each in a loop, for Seconds: requests per
// second.
double RunSideBySide(int Threads, double Seconds, const std::function<void(int)>& Work) {
  std::atomic<bool> Stop{false};
  std::atomic<long> Requests{0};
  std::atomic<int> Failed{0};
  std::vector<std::thread> Pool;
  const auto T0 = Clock::now();
  for (int I = 0; I < Threads; ++I)
    Pool.emplace_back([&, I] {
      try {
        while (!Stop.load(std::memory_order_relaxed)) {
          Work(I);
          Requests.fetch_add(1, std::memory_order_relaxed);
        }
      } catch (const std::exception& E) {
        std::fprintf(stderr, "bench_https_set: %s\n", E.what());
        Failed.fetch_add(1);
        Stop = true;
      }
    });
  std::this_thread::sleep_for(std::chrono::duration<double>(Seconds));
  Stop = true;
  for (std::thread& T : Pool)
    T.join();
  const double Wall = std::chrono::duration<double>(Clock::now() - T0).count();
  if (Failed.load()) throw std::runtime_error("a thread failed");
  return double(Requests.load()) / Wall;
}

} // namespace

int main(int argc, char** argv) {
  const double Seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  const int Rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  if (Seconds <= 0 || Rounds <= 0) {
    std::fprintf(stderr, "bench_https_set: the time and the rounds must be positive\n");
    return 2;
  }
  try {
    const bool Keep = kxbench::KeepConnections();
    const std::string Path = kxtest::BuildDemoDatabase("bench-https-set");
    const kxbench::TBenchDatabase Db = kxbench::BenchDatabaseOf(Path);
    const std::string Connections = Db.Section("demo") + "SessionTime=60\n";
    const std::string ListUrl = "/demo/?fm=2";

    // The statements of the two pages, from a server that keeps none, but
    // the design stamp's; the list page's second page is the one noted (the
    // session's first page of a form loads what it keeps).
    std::vector<std::string> LoginSql, ListSql;
    {
      kxtest::TInProcessServer Probe("bench-https-probe", Connections, "KeptStatementTime=0\n");
      kx::AppSettings().DebugMode = false;
      kxbench::TBenchClient P(Probe.Port(), false, false);
      {
        kxbench::TStatementLog Log(*kx::DBClient());
        if (P.Get("/demo/", false).Status != 200) throw std::runtime_error("no login page");
        LoginSql = Log.Prepared();
      }
      if (!P.LogInToDemo()) throw std::runtime_error("the login was refused");
      P.Get(ListUrl);
      kxbench::TStatementLog Log(*kx::DBClient());
      if (P.Get(ListUrl).Status != 200) throw std::runtime_error("no list page");
      ListSql = kxbench::PageStatements(Log.Prepared());
    }
    // The server measured below keeps its statements, and with them the
    // list's count, which a session reuses while it pages in the kept
    // time: the probe, keeping nothing, counted on every page.
    std::erase_if(ListSql, [](const std::string& Sql) { return Sql.starts_with("select count("); });
    if (ListSql.empty()) throw std::runtime_error("the list page prepared no statement");
    for (const std::string& Sql : LoginSql)
      std::printf("statement of the login page: %s\n", Sql.c_str());
    for (const std::string& Sql : ListSql)
      std::printf("statement of the list page: %s\n", Sql.c_str());

    const std::string Scratch = [] {
      const char* T = std::getenv("KX_BENCH_TMP");
      std::string Dir = std::string(T && *T ? T : "/tmp") + "/kx-https-set-XXXXXX";
      if (!::mkdtemp(Dir.data())) throw std::runtime_error("no scratch folder");
      return Dir;
    }();
    struct TRemove {
      std::string Dir;
      ~TRemove() {
        std::error_code Ec;
        fs::remove_all(Dir, Ec);
      }
    } Remove{Scratch};
    const std::string Cert = Scratch + "/site.pem", Key = Scratch + "/site.key";
    if (!kxtest::MakeSelfSignedCertificate(Key, Cert, "127.0.0.1"))
      throw std::runtime_error("no certificate (the openssl command)");

    kxtest::TInProcessServer Server(
        "bench-https-set", Connections,
        "DebugMode=0\nUseSSL=1\nCertificate=" + Cert + "\nPrivateKey=" + Key + "\n",
        [](int Port) { return kxbench::TBenchClient(Port, true, false).Get("/").Status == 200; });
    // Each session from an address of its own, as the browsers of several
    // people: one user from one address holds only a few sessions.
    std::vector<std::unique_ptr<kxbench::TBenchClient>> Ours;
    for (int I = 0; I < kMaxSessions; ++I) {
      Ours.push_back(std::make_unique<kxbench::TBenchClient>(Server.Port(), true, Keep,
                                                             "127.0.0." + std::to_string(2 + I)));
      if (!Ours.back()->LogInToDemo()) throw std::runtime_error("the login was refused");
    }

    // The two pages as a browser gets them, saved for nginx beside the
    // server's html/ and img/, in the server's folder, which nginx's
    // workers may read.
    const std::string Root = Server.Folder().Dir() + "ngroot";
    fs::create_directories(Root + "/demo");
    fs::create_directory_symlink(Server.Folder().Dir() + "html", Root + "/html");
    fs::create_directory_symlink(Server.Folder().Dir() + "img", Root + "/img");
    const kxtest::THttpReply LoginPage = Ours[0]->Get("/demo/", false);
    const kxtest::THttpReply ListPage = Ours[0]->Get(ListUrl);
    if (LoginPage.Status != 200 || ListPage.Status != 200 ||
        ListPage.Body.find("<tbody><tr") == std::string::npos)
      throw std::runtime_error("the pages answered " + std::to_string(LoginPage.Status) + " and " +
                               std::to_string(ListPage.Status));
    std::ofstream(Root + "/demo/index.html", std::ios::binary) << LoginPage.Body;
    std::ofstream(Root + "/demo/list.html", std::ios::binary) << ListPage.Body;
    std::vector<TRequest> Set;
    Set.push_back({"/demo/", "/demo/index.html", false, &LoginSql});
    for (const std::string& F : FilesOf(LoginPage.Body, Server.Folder().Dir()))
      Set.push_back({F, F, false, nullptr});
    Set.push_back({ListUrl, "/demo/list.html", true, &ListSql});
    for (const std::string& F : FilesOf(ListPage.Body, Server.Folder().Dir()))
      Set.push_back({F, F, true, nullptr});
    std::printf("the page set (%zu requests):", Set.size());
    for (const TRequest& R : Set)
      std::printf(" %s", R.Ours.c_str());
    std::printf("\n");

    const std::string NginxDir = Server.Folder().Dir() + "nginx";
    kxtest::TNginxProcess Nginx(NginxDir, [&](int Port) {
      const std::string& Dir = NginxDir;
      return "worker_processes 4;\ndaemon off;\npid " + Dir + "/nginx.pid;\nerror_log " + Dir +
             "/logs/error.log warn;\nevents { worker_connections 1024; }\nhttp {\n" +
             kxtest::TNginxProcess::CommonLines(Dir) + "  sendfile on;\n" +
             (Keep ? "" : "  keepalive_timeout 0;\n") +
             "  types { text/html html; text/css css; text/javascript js; image/svg+xml svg; "
             "image/png png; image/x-icon ico; }\n"
             "  server {\n    listen 127.0.0.1:" +
             std::to_string(Port) + " ssl;\n    ssl_certificate " + Cert +
             ";\n    ssl_certificate_key " + Key + ";\n    root " + Root + ";\n  }\n}\n";
    });
    if (!Nginx.Running()) throw std::runtime_error("nginx did not start");

    struct TAnchorClient {
      kxbench::TBenchClient Http;
      kx::TFbConnection Conn;
      kx::TFbTransaction Trans;
      TAnchorClient(int Port, bool Keep, const kxbench::TBenchDatabase& Db)
          : Http(Port, true, Keep), Conn(kx::DBClient()), Trans(Conn) {
        Conn.DatabaseName = Db.Database;
        Conn.Password = Db.Password;
        Conn.Open();
        Trans.Params = {"read", "read_committed", "rec_version", "nowait"};
        Trans.StartTransaction();
      }
    };
    std::vector<std::unique_ptr<TAnchorClient>> Theirs;
    for (int I = 0; I < kMaxSessions; ++I)
      Theirs.push_back(std::make_unique<TAnchorClient>(Nginx.Port(), Keep, Db));

    // Each client walks the set from where it stands.
    std::vector<size_t> OurAt(kMaxSessions), TheirAt(kMaxSessions);
    auto Our = [&](int I) {
      const TRequest& R = Set[OurAt[size_t(I)]++ % Set.size()];
      const kxtest::THttpReply Reply = Ours[size_t(I)]->Get(R.Ours, R.Session);
      if (Reply.Status != 200 ||
          (R.Sql == &ListSql && Reply.Body.find("<tbody><tr") == std::string::npos))
        throw std::runtime_error("ours answered " + std::to_string(Reply.Status) + " for " +
                                 R.Ours);
    };
    std::atomic<long> Check{0};
    auto Their = [&](int I) {
      const TRequest& R = Set[TheirAt[size_t(I)]++ % Set.size()];
      TAnchorClient& C = *Theirs[size_t(I)];
      if (R.Sql) {
        long Sum = 0;
        for (const std::string& Sql : *R.Sql) {
          long Rows = 0;
          kx::bench::BareFetch(C.Conn, C.Trans, Sql, Sum, Rows);
        }
        Check.fetch_add(Sum, std::memory_order_relaxed);
      }
      const kxtest::THttpReply Reply = C.Http.Get(R.Theirs, false);
      if (Reply.Status != 200)
        throw std::runtime_error("nginx answered " + std::to_string(Reply.Status) + " for " +
                                 R.Theirs);
    };

    RunSideBySide(kMaxSessions, Seconds / 4, Our);
    RunSideBySide(kMaxSessions, Seconds / 4, Their);
    std::vector<double> Ours1, Theirs1, Ours8, Theirs8;
    for (int Round = 1; Round <= Rounds; ++Round) {
      Ours1.push_back(RunSideBySide(1, Seconds, Our));
      Theirs1.push_back(RunSideBySide(1, Seconds, Their));
      Ours8.push_back(RunSideBySide(kMaxSessions, Seconds, Our));
      Theirs8.push_back(RunSideBySide(kMaxSessions, Seconds, Their));
      std::printf("round %d: requests/s 1: ours %.0f, anchor %.0f; 8: ours %.0f, anchor %.0f "
                  "(load %.1f)\n",
                  Round, Ours1.back(), Theirs1.back(), Ours8.back(), Theirs8.back(), LoadAverage());
    }
    const double O1 = kxbench::Median(Ours1), A1 = kxbench::Median(Theirs1);
    const double O8 = kxbench::Median(Ours8), A8 = kxbench::Median(Theirs8);
    std::printf("engine: %s, connections: %s, seconds per case: %.1f, rounds: %d\n",
                Db.Engine.c_str(), Keep ? "kept (KX_BENCH_KEEP=1)" : "one a request", Seconds,
                Rounds);
    std::printf("1 session:  ours %.0f, anchor %.0f requests/s, ratio %.2f (target at least 0.8)\n",
                O1, A1, A1 > 0 ? O1 / A1 : 0);
    std::printf("8 sessions: ours %.0f, anchor %.0f requests/s, ratio %.2f (target at least 0.8)\n",
                O8, A8, A8 > 0 ? O8 / A8 : 0);
    std::printf("connections opened: ours %llu, nginx %llu\n",
                (unsigned long long)Ours[0]->Connections(),
                (unsigned long long)Theirs[0]->Http.Connections());
    const std::string Kept = Keep ? ", kept connections" : "";
    kxbench::ReportPair(
        Db.Name("https page set vs nginx and its pages' SQL, 1 session" + Kept).c_str(), O1, A1,
        "req/s", ">=0.8");
    kxbench::ReportPair(
        Db.Name("https page set vs nginx and its pages' SQL, 8 sessions" + Kept).c_str(), O8, A8,
        "req/s", ">=0.8");
  } catch (const std::exception& Err) {
    std::fprintf(stderr, "bench_https_set: %s\n", Err.what());
    return 1;
  }
  return 0;
}
