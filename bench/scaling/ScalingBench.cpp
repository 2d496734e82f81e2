// Whether sessions are served side by side: N logged-in sessions of the
// demo ask the server (running in this process on a loopback port) for the
// customers' list page (20 rows, with lookups and colours),
// each session from a thread of its own and an address of its own, one
// request per connection (KX_BENCH_KEEP=1: one kept connection a session,
// HTTP keep-alive), each next request as soon as the last is answered;
// pages per second with 1 and with 8 sessions.
//
// Two pairs for bench/run-all, one for 1 session and one for 8: ours is the
// page rate with N sessions, the anchor the statement that page runs (made
// by the SQL builder as the page makes it; the page counts its rows once in
// the kept statement time and uses the count again, so the anchor counts
// only where that time is 0) through the bare ISC fetch loop (prepare,
// execute, fetch every row, free)
// on N attachments of its own, one thread each, on the same engine: what
// the engine and this machine give side by side. Target: at least 0.9 of
// the anchor on 1 session, 1.0 on 8. The anchor does: the page's SQL on N
// attachments of this process. It does not do: HTTP, the session look-up
// and lock, the record set, lookups, colours, rendering, and it keeps no
// statement prepared.
// The sessions keep theirs from one page to the next as the server does by
// default; $KX_BENCH_KEPT_STATEMENT_TIME sets the server's KeptStatementTime
// (0: prepared on every page).
//
// The database is the demo's file through the embedded engine, or the same
// file through the private Firebird server of $KX_FIREBIRD_SERVER (see
// bench/BenchDatabase.h); the pairs' names say which. On the server every
// statement is a round trip to another process, whose CPU time the figures
// below do not count.
//
// Two pairs more, with no target, when php8.2-cli and php8.2-interbase are
// installed: the page beside its PHP peer (bench/php/list-page.php under
// PHP's built-in server, one process keeping one attachment: the
// anchor's statements through PDO's Firebird driver, which reads every blob
// of the rows, the thumbnails written once into a folder, a reply of the
// page's size), on 1 and on 8 clients; the embedded engine's peer reads a
// copy of the file, which the engine holds for one process.
//
// Printed besides: the blobs a page opens and its round trips to a database
// server (the segments its attachments send), beside the bare SQL's.
//
// The cases take turns (ours 1, bare 1, ours 8, bare 8) for a fixed time
// each; medians over the rounds. Printed besides, since the machine is
// shared: the growth of both from 1 to 8; for each case the cores it kept
// busy (process CPU time over wall time) and the threads of the process
// that stood ready but found no free core (their time in the kernel's run
// queue over wall time: what other work on the machine took from the case;
// threads that neither run nor wait for a core wait on a lock or for a
// reply); the pages per core-second with 8 over those with 1 (below 1 where
// each page costs more side by side, whatever share of the machine the case
// got); and the machine's load average.
//
// $KX_BENCH_SESSIONS, a list of counts ("1,8,64,256"), measures besides
// ours alone at each count (no pair, no anchor): the pages per second, the
// median and 99th percentile of a page's time (from its request to its
// last byte, as its browser waits for it), the cores kept busy and the
// load, each count for the rounds' time; the sessions beyond the 8 of the
// pairs log in from addresses of their own as well. Then the resident
// memory the sessions added (this process's, and the private database
// server's), each having shown its list page, per session.
//
// The embedded engine runs as the server runs it, under the installation's
// settings (Super: one page cache for all attachments, whose latches the 8
// threads contend for). FIREBIRD set to a folder whose firebird.conf says
// "ServerMode = SuperClassic" runs it with a page cache for each
// attachment, for comparison.
//
//   bench_scaling [seconds per case, default 2] [rounds, default 3]
#include "SessionFixture.h"
#include "bench/BenchClient.h"
#include "bench/BenchDatabase.h"
#include "bench/BenchReport.h"
#include "bench/PhpPeer.h"
#include "bench/RoundTrips.h"

#include "base/AppSettings.h"
#include "bench/db/BareFetch.h"
#include "data/DBEngine.h"
#include "data/MetaData.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "data/SqlListPage.h"
#include "db/Connection.h"
#include "db/FbClient.h"
#include "db/Transaction.h"
#include "model/FormManager.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kMaxSessions = 8;
constexpr int kListForm = 2; // the customers

double CpuSeconds() {
  rusage U{};
  ::getrusage(RUSAGE_SELF, &U);
  auto S = [](const timeval& T) { return double(T.tv_sec) + double(T.tv_usec) / 1e6; };
  return S(U.ru_utime) + S(U.ru_stime);
}

double LoadAverage() {
  double L[1] = {0};
  return ::getloadavg(L, 1) == 1 ? L[0] : 0;
}

// The time each thread of the process has waited in the run queue, in
// nanoseconds, by thread id (empty where the kernel keeps no such account).
std::map<long, double> RunQueueWaits() {
  std::map<long, double> Waits;
  DIR* D = ::opendir("/proc/self/task");
  if (!D) return Waits;
  while (const dirent* E = ::readdir(D)) {
    if (E->d_name[0] == '.') continue;
    // The second field: the time spent waiting on a run queue.
    std::ifstream In(std::string("/proc/self/task/") + E->d_name + "/schedstat");
    double Running = 0, Waiting = 0;
    if (In >> Running >> Waiting) Waits[std::atol(E->d_name)] = Waiting;
  }
  ::closedir(D);
  return Waits;
}

// Threads' wait for a core from Before to After, per wall second; a thread
// that began in between counts from zero.
double WaitingForCores(const std::map<long, double>& Before, const std::map<long, double>& After,
                       double Wall) {
  double Sum = 0;
  for (const auto& [Tid, Ns] : After) {
    const auto It = Before.find(Tid);
    Sum += Ns - (It == Before.end() ? 0 : It->second);
  }
  return Wall > 0 ? Sum / 1e9 / Wall : 0;
}

struct TFigure {
  double PerSecond = 0; // pages (or statement pairs) per second
  double Cores = 0;     // CPU seconds of the process per wall second
  double Waiting = 0;   // threads of the process ready to run but without a core
  double Load = 0;      // the machine's load average at the end
};

// Runs Work(I) on Threads threads, each in a loop, for Seconds; Work gives
// the pages it made in one call. Times, when given, receives the seconds of
// each call.
TFigure RunSideBySide(int Threads, double Seconds, const std::function<int(int)>& Work,
                      std::vector<double>* Times = nullptr) {
  std::atomic<bool> Stop{false};
  std::atomic<long> Pages{0};
  std::atomic<int> Failed{0};
  std::vector<std::thread> Pool;
  std::vector<std::vector<double>> ThreadTimes(static_cast<size_t>(Threads));
  const std::map<long, double> Waits0 = RunQueueWaits();
  const double Cpu0 = CpuSeconds();
  const auto T0 = Clock::now();
  for (int I = 0; I < Threads; ++I)
    Pool.emplace_back([&, I] {
      try {
        while (!Stop.load(std::memory_order_relaxed)) {
          const auto Start = Clock::now();
          Pages.fetch_add(Work(I), std::memory_order_relaxed);
          if (Times)
            ThreadTimes[size_t(I)].push_back(
                std::chrono::duration<double>(Clock::now() - Start).count());
        }
      } catch (const std::exception& E) {
        std::fprintf(stderr, "bench_scaling: %s\n", E.what());
        Failed.fetch_add(1);
        Stop = true;
      }
    });
  std::this_thread::sleep_for(std::chrono::duration<double>(Seconds));
  // Read while the threads still live: a joined thread's account is gone.
  const std::map<long, double> Waits1 = RunQueueWaits();
  const double Waited = std::chrono::duration<double>(Clock::now() - T0).count();
  Stop = true;
  for (std::thread& T : Pool)
    T.join();
  const double Wall = std::chrono::duration<double>(Clock::now() - T0).count();
  if (Failed.load()) throw std::runtime_error("a thread failed");
  if (Times)
    for (const std::vector<double>& T : ThreadTimes)
      Times->insert(Times->end(), T.begin(), T.end());
  return {double(Pages.load()) / Wall, (CpuSeconds() - Cpu0) / Wall,
          WaitingForCores(Waits0, Waits1, Waited), LoadAverage()};
}

// Ours and Other in turn, on 1 session and on kMaxSessions, Rounds times:
// interleaved, so a change of the machine's load meets both sides alike.
struct TRounds {
  std::vector<TFigure> Ours1, Other1, Ours8, Other8;
};
TRounds RunRounds(int Rounds, double Seconds, const std::function<int(int)>& Ours,
                  const std::function<int(int)>& Other, const char* OtherName) {
  TRounds R;
  for (int I = 0; I < Rounds; ++I) {
    R.Ours1.push_back(RunSideBySide(1, Seconds, Ours));
    R.Other1.push_back(RunSideBySide(1, Seconds, Other));
    R.Ours8.push_back(RunSideBySide(kMaxSessions, Seconds, Ours));
    R.Other8.push_back(RunSideBySide(kMaxSessions, Seconds, Other));
    std::printf("round %d: pages/s 1: %.0f, 8: %.0f; %s 1: %.0f, 8: %.0f (load %.1f)\n", I + 1,
                R.Ours1.back().PerSecond, R.Ours8.back().PerSecond, OtherName,
                R.Other1.back().PerSecond, R.Other8.back().PerSecond, R.Other8.back().Load);
  }
  return R;
}

// $KX_BENCH_SESSIONS: the session counts measured alone (1 when unset,
// which measures nothing beyond the pairs).
std::vector<int> SessionCounts() {
  std::vector<int> Counts;
  const char* List = std::getenv("KX_BENCH_SESSIONS");
  for (const char* P = List ? List : ""; *P;) {
    char* End = nullptr;
    const long N = std::strtol(P, &End, 10);
    if (End == P || N < 1 || N > 1000)
      throw std::runtime_error("KX_BENCH_SESSIONS: a list of session counts from 1 to 1000");
    Counts.push_back(int(N));
    P = *End == ',' ? End + 1 : End;
  }
  return Counts.empty() ? std::vector<int>{1} : Counts;
}

// The resident size of process Pid ("self" too) in MB; 0 when unknown.
double ResidentOf(const std::string& Pid) {
  std::ifstream In("/proc/" + Pid + "/status");
  std::string Line;
  while (std::getline(In, Line))
    if (Line.rfind("VmRSS:", 0) == 0) return std::atof(Line.c_str() + 6) / 1024;
  return 0;
}
double ResidentMB() {
  return ResidentOf("self");
}
// The private Firebird server's resident size ($KX_FIREBIRD_SERVER), 0
// without one.
double DatabaseServerMB() {
  const char* Dir = std::getenv("KX_FIREBIRD_SERVER");
  if (!Dir || !*Dir) return 0;
  std::string Pid;
  std::ifstream(std::string(Dir) + "/firebird.pid") >> Pid;
  return Pid.empty() ? 0 : ResidentOf(Pid);
}

double Percentile(std::vector<double> V, double Share) {
  if (V.empty()) return 0;
  std::sort(V.begin(), V.end());
  return V[std::min(V.size() - 1, size_t(Share * double(V.size())))];
}

} // namespace

int main(int argc, char** argv) {
  const double Seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  const int Rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  if (Seconds <= 0 || Rounds <= 0) {
    std::fprintf(stderr, "bench_scaling: the time and the rounds must be positive\n");
    return 2;
  }
  try {
    const std::string Path = kxtest::BuildDemoDatabase("bench-sessions");
    // A copy for the PHP peer on the embedded engine, made before the
    // server opens the file.
    const std::string PeerCopy = Path + ".peer";
    std::filesystem::copy_file(Path, PeerCopy, std::filesystem::copy_options::overwrite_existing);
    const kxbench::TBenchDatabase Db = kxbench::BenchDatabaseOf(Path);
    const char* Kept = std::getenv("KX_BENCH_KEPT_STATEMENT_TIME");
    kxtest::TInProcessServer Server("bench-sessions", Db.Section("demo"),
                                    Kept && *Kept ? "KeptStatementTime=" + std::string(Kept) + "\n"
                                                  : std::string());
    // As the demo runs: the fixture turns the debug lines on for its tests.
    kx::AppSettings().DebugMode = false;
    const bool Keep = kxbench::KeepConnections();
    std::vector<std::unique_ptr<kxbench::TBenchClient>> Browsers;
    const double Resident0 = ResidentMB(), ServerResident0 = DatabaseServerMB();
    // Each session from an address of its own, as the browsers of several
    // people: one user from one address holds only a few sessions.
    const std::vector<int> SessionList = SessionCounts();
    const int Sessions =
        std::max(kMaxSessions, *std::max_element(SessionList.begin(), SessionList.end()));
    for (int I = 0; I < Sessions; ++I) {
      Browsers.push_back(std::make_unique<kxbench::TBenchClient>(
          Server.Port(), false, Keep,
          "127.0." + std::to_string(I / 200) + "." + std::to_string(2 + I % 200)));
      if (!Browsers.back()->LogInToDemo()) throw std::runtime_error("the login was refused");
    }
    const std::string Url = "/demo/?fm=" + std::to_string(kListForm);
    auto Page = [&](int I) {
      kxtest::THttpReply R = Browsers[size_t(I)]->Get(Url);
      if (R.Status != 200 || R.Body.find("<tbody><tr") == std::string::npos)
        throw std::runtime_error("no list page: " + std::to_string(R.Status) + " session " +
                                 std::to_string(I));
      return 1;
    };

    // The statements of the page as the builder makes them for the admin.
    kx::TMetaManager Designs;
    kx::TSession S("bench-anchor", "demo");
    S.OpenDesign(Designs, "demo");
    S.RoleId = 1;
    const kx::TkxForm& Form = *S.GetFormMan().FindForm(kListForm);
    kx::TkxSortColList Sort;
    if (Form.Grid) Form.Grid->ReadSortCols(Sort);
    kx::TSsRecordSet List(S, nullptr);
    List.InitTemporary(Form);
    const kx::TListQuery Query(List, &Sort, true);
    // Without kept statements a page counts its rows each time.
    const bool Counts = Kept && std::string(Kept) == "0";
    const std::string CountSql = Counts ? Query.CountSql() : std::string();
    const std::string PageSql = Query.PageSql(kx::TListWindow());
    if (std::getenv("KX_BENCH_SHOW_SQL"))
      std::printf("%s\n%s\n", CountSql.c_str(), PageSql.c_str());
    struct TBare {
      kx::TFbConnection Conn;
      kx::TFbTransaction Trans;
      explicit TBare(const kxbench::TBenchDatabase& Db) : Conn(kx::DBClient()), Trans(Conn) {
        Conn.DatabaseName = Db.Database;
        Conn.Password = Db.Password;
        Conn.Open();
        Trans.Params = {"read", "read_committed", "rec_version", "nowait"};
        Trans.StartTransaction();
      }
    };
    std::vector<std::unique_ptr<TBare>> Bare;
    for (int I = 0; I < kMaxSessions; ++I)
      Bare.push_back(std::make_unique<TBare>(Db));
    std::atomic<long> Check{0};
    auto Statements = [&](int I) {
      long C = 0, N = 0, M = 0;
      if (Counts)
        kx::bench::BareFetch(Bare[size_t(I)]->Conn, Bare[size_t(I)]->Trans, CountSql, C, N);
      kx::bench::BareFetch(Bare[size_t(I)]->Conn, Bare[size_t(I)]->Trans, PageSql, C, M);
      if (N != (Counts ? 1 : 0) || M != 20) throw std::runtime_error("bare rows");
      Check.fetch_add(C, std::memory_order_relaxed);
      return 1;
    };

    // What one page prepares, beside the statements of the anchor.
    {
      Page(0);
      kxbench::TStatementLog Log(*kx::DBClient());
      Page(0);
      for (const std::string& Sql : Log.Prepared())
        std::printf("statement of a page: %s\n", Sql.c_str());
      for (const std::string& Sql : Log.RunAtOnce())
        std::printf("run at once by a page: %s\n", Sql.c_str());
      std::printf("a page opens %d blobs and starts %d transactions\n", Log.BlobsOpened(),
                  Log.TransactionsStarted());
    }
    // Blobs and round trips per page beside the anchor's, over a few pages.
    {
      constexpr int N = 20;
      const int Port = kxbench::ServerPortOf(Db.Database);
      int Blobs = 0;
      const uint64_t Sent0 = kxbench::SegmentsSentTo(Port);
      {
        kxbench::TStatementLog Log(*kx::DBClient());
        for (int I = 0; I < N; ++I)
          Page(0);
        Blobs = Log.BlobsOpened();
      }
      const uint64_t Sent1 = kxbench::SegmentsSentTo(Port);
      for (int I = 0; I < N; ++I)
        Statements(0);
      const uint64_t Sent2 = kxbench::SegmentsSentTo(Port);
      auto Trips = [&](uint64_t From, uint64_t To) {
        char Buf[32];
        std::snprintf(Buf, sizeof Buf, "%.1f", double(To - From) / N);
        return Port ? std::string(Buf) : std::string("no (in process)");
      };
      std::printf("per page: %.1f blobs, %s round trips; the bare SQL: 0 blobs, %s round trips\n",
                  double(Blobs) / N, Trips(Sent0, Sent1).c_str(), Trips(Sent1, Sent2).c_str());
    }
    // Warm both sides up once.
    RunSideBySide(kMaxSessions, Seconds / 4, Page);
    RunSideBySide(kMaxSessions, Seconds / 4, Statements);
    const auto [Ours1, Bare1, Ours8, Bare8] = RunRounds(Rounds, Seconds, Page, Statements, "bare");
    auto Med = [](const std::vector<TFigure>& V, double TFigure::*M) {
      std::vector<double> X;
      for (const TFigure& F : V)
        X.push_back(F.*M);
      return kxbench::Median(X);
    };
    const double O1 = Med(Ours1, &TFigure::PerSecond), O8 = Med(Ours8, &TFigure::PerSecond);
    const double B1 = Med(Bare1, &TFigure::PerSecond), B8 = Med(Bare8, &TFigure::PerSecond);
    std::printf("engine: %s, cpus: %u, seconds per case: %.1f, rounds: %d\n", Db.Engine.c_str(),
                std::thread::hardware_concurrency(), Seconds, Rounds);
    auto Line = [&](const char* Name, double Rate, const std::vector<TFigure>& V) {
      std::printf("%-24s %7.0f pages/s (%.1f cores busy, %.1f threads waiting for a core)\n", Name,
                  Rate, Med(V, &TFigure::Cores), Med(V, &TFigure::Waiting));
    };
    Line("list page, 1 session:", O1, Ours1);
    Line("list page, 8 sessions:", O8, Ours8);
    Line("bare, 1 attachment:", B1, Bare1);
    Line("bare, 8 attachments:", B8, Bare8);
    std::printf("growth 1 to 8: ours %.2f, bare %.2f\n", O1 > 0 ? O8 / O1 : 0,
                B1 > 0 ? B8 / B1 : 0);
    // Side by side, latches and cache lines passed between cores make each
    // page cost more CPU.
    auto PerCore = [&](double Rate, const std::vector<TFigure>& V) {
      const double C = Med(V, &TFigure::Cores);
      return C > 0 ? Rate / C : 0;
    };
    const double OC1 = PerCore(O1, Ours1), BC1 = PerCore(B1, Bare1);
    std::printf("pages per core, 8 over 1: ours %.2f, bare %.2f\n",
                OC1 > 0 ? PerCore(O8, Ours8) / OC1 : 0, BC1 > 0 ? PerCore(B8, Bare8) / BC1 : 0);
    std::printf("load average: %.1f\n", LoadAverage());
    std::printf("connections: %s\n", Keep ? "kept (KX_BENCH_KEEP=1)" : "one a page");
    std::printf("ours over bare: 1: %.2f, 8: %.2f (target at least 0.9 and 1.0)\n",
                B1 > 0 ? O1 / B1 : 0, B8 > 0 ? O8 / B8 : 0);
    const std::string KeptNote = Keep ? ", kept connections" : "";
    kxbench::ReportPair(Db.Name("list page, 1 session vs bare SQL on 1" + KeptNote).c_str(), O1, B1,
                        "req/s", ">=0.9");
    kxbench::ReportPair(Db.Name("list page, 8 sessions vs bare SQL on 8" + KeptNote).c_str(), O8,
                        B8, "req/s", ">=1.0");

    if (std::getenv("KX_BENCH_SESSIONS")) {
      std::printf("sessions  pages/s  median ms  99th %% ms  cores busy  load\n");
      for (const int N : SessionList) {
        RunSideBySide(N, Seconds / 4, Page);
        std::vector<double> Rates, Times;
        TFigure Last;
        for (int R = 0; R < Rounds; ++R) {
          Last = RunSideBySide(N, Seconds, Page, &Times);
          Rates.push_back(Last.PerSecond);
        }
        std::printf("%8d %8.0f %10.1f %10.1f %11.1f %5.1f\n", N, kxbench::Median(Rates),
                    Percentile(Times, 0.5) * 1e3, Percentile(Times, 0.99) * 1e3, Last.Cores,
                    Last.Load);
      }
      // What the sessions hold, each having shown its list page.
      const double Resident = ResidentMB() - Resident0;
      std::printf("resident memory with %d sessions: this process %.0f MB more than before their "
                  "logins (%.2f MB a session)",
                  Sessions, Resident, Resident / Sessions);
      if (ServerResident0 > 0) {
        const double Server = DatabaseServerMB() - ServerResident0;
        std::printf(", the database server %.0f MB more (%.2f MB a session)", Server,
                    Server / Sessions);
      }
      std::printf("\n");
    }

    // The PHP peer: the anchor's statements through PDO's Firebird driver
    // under PHP's built-in server, one process with one attachment (the
    // embedded engine lets one process hold the file), the thumbnails
    // written once, a reply of the page's size.
    // What is printed so far, before the peer's process is forked.
    std::fflush(stdout);
    if (!kxbench::TPhpPeer::Available()) {
      std::printf("PHP peer: not measured (php8.2-cli with pdo_firebird is not installed)\n");
      return 0;
    }
    const std::string PeerDir = Server.Folder().Dir() + "php-peer";
    for (const char* Sub : {"/cache", "/fb-lock", "/fb-tmp"})
      std::filesystem::create_directories(PeerDir + Sub);
    std::ofstream(PeerDir + "/count.sql") << CountSql;
    std::ofstream(PeerDir + "/page.sql") << PageSql;
    // The embedded engine holds its file for its process alone: the peer
    // reads a copy.
    std::string PeerDatabase = Db.Database;
    if (!Db.OnServer()) {
      PeerDatabase = PeerDir + "/demo.fdb";
      std::filesystem::copy_file(PeerCopy, PeerDatabase,
                                 std::filesystem::copy_options::overwrite_existing);
    }
    const size_t PageBytes = Browsers[0]->Get(Url).Body.size();
    kxbench::TPhpPeer Php(PeerDir, 1,
                          {{"KX_PHP_DSN", "firebird:dbname=" + PeerDatabase + ";charset=UTF8"},
                           {"KX_PHP_USER", "SYSDBA"},
                           {"KX_PHP_PASSWORD", Db.Password},
                           {"KX_PHP_COUNT_SQL", PeerDir + "/count.sql"},
                           {"KX_PHP_PAGE_SQL", PeerDir + "/page.sql"},
                           {"KX_PHP_CACHE", PeerDir + "/cache"},
                           {"KX_PHP_SIZE", std::to_string(PageBytes)},
                           // Its own engine's lock folder, beside ours.
                           {"FIREBIRD_LOCK", PeerDir + "/fb-lock"},
                           {"FIREBIRD_TMP", PeerDir + "/fb-tmp"}});
    std::vector<std::unique_ptr<kxbench::TBenchClient>> PhpClients;
    for (int I = 0; I < kMaxSessions; ++I)
      PhpClients.push_back(std::make_unique<kxbench::TBenchClient>(Php.Port(), false, Keep));
    auto PhpPage = [&](int I) {
      kxtest::THttpReply R = PhpClients[size_t(I)]->Get("/");
      if (R.Status != 200 || R.Body.size() != PageBytes)
        throw std::runtime_error("the PHP peer answered " + std::to_string(R.Status) + " with " +
                                 std::to_string(R.Body.size()) +
                                 " bytes: " + R.Body.substr(0, 300));
      return 1;
    };
    RunSideBySide(kMaxSessions, Seconds / 4, PhpPage);
    const auto [POurs1, Php1, POurs8, Php8] = RunRounds(Rounds, Seconds, Page, PhpPage, "PHP");
    const double PO1 = Med(POurs1, &TFigure::PerSecond), P1 = Med(Php1, &TFigure::PerSecond);
    const double PO8 = Med(POurs8, &TFigure::PerSecond), P8 = Med(Php8, &TFigure::PerSecond);
    Line("list page, 1 session:", PO1, POurs1);
    Line("PHP peer, 1 client:", P1, Php1);
    Line("list page, 8 sessions:", PO8, POurs8);
    Line("PHP peer, 8 clients:", P8, Php8);
    std::printf("ours over the PHP peer: 1: %.2f, 8: %.2f\n", P1 > 0 ? PO1 / P1 : 0,
                P8 > 0 ? PO8 / P8 : 0);
    kxbench::ReportPair(Db.Name("list page, 1 session vs the PHP peer" + KeptNote).c_str(), PO1, P1,
                        "req/s", "-");
    kxbench::ReportPair(Db.Name("list page, 8 sessions vs the PHP peer on 8" + KeptNote).c_str(),
                        PO8, P8, "req/s", "-");
  } catch (const std::exception& Err) {
    std::fprintf(stderr, "bench_scaling: %s\n", Err.what());
    return 1;
  }
  return 0;
}
