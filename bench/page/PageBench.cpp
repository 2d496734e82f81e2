// What a record page costs over HTTP: one round opens a demo customer with
// 50 order lines from its URL (the record set, its sub-form rows, the
// lookups, the controls and the page) and cancels it again, through the
// server running in this process on a loopback port.
//
// The anchor is what such a page cannot avoid: the statements a round runs
// (the record and its sub-form rows; their texts taken from the client
// library's entry points during a round on a first server that keeps no
// statement, where a round prepares every statement it runs), each
// prepared, run and fetched bare through the client library, plus two
// loopback HTTP round trips to nginx for replies of the same sizes as the
// page's and the cancel's (files of those sizes). It does not do: the
// session, the record set and its form copy, scripts, controls, the page's
// making, transactions of its own. The two take turns; medians of each are
// printed with their ratio (target at most 1.2). The server runs as the
// demo does, without debug lines.
//
// Connections: one a request on both sides, as our browser sends them
// (nginx without keep-alive); KX_BENCH_KEEP=1 keeps them on both sides
// (HTTP keep-alive from the client to our server and to nginx, which then
// keeps its default), a pair of its own in bench/run-all.
//
// The database is the demo's file through the embedded engine, or the same
// file through the private Firebird server of $KX_FIREBIRD_SERVER (see
// bench/BenchDatabase.h); the pair's name says which. The measured session
// keeps its statements from one round to the next as the server does by
// default; $KX_BENCH_KEPT_STATEMENT_TIME sets the server's KeptStatementTime
// (0: prepared on every round).
//
//   bench_page [rounds, default 200]
#include "SessionFixture.h"
#include "bench/BenchClient.h"
#include "bench/BenchDatabase.h"
#include "bench/BenchReport.h"
#include "bench/NginxLoopback.h"
#include "bench/RoundTrips.h"

#include "base/AppSettings.h"
#include "bench/db/BareFetch.h"
#include "data/DBEngine.h"
#include "db/Connection.h"
#include "db/FbClient.h"
#include "db/Transaction.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point Since) {
  return std::chrono::duration<double>(Clock::now() - Since).count();
}

// The CPU time of this process so far (every thread: the server's, the
// embedded engine's, the client's), seconds; System: the kernel's part only.
double CpuSeconds(bool System = false) {
  rusage U{};
  ::getrusage(RUSAGE_SELF, &U);
  auto S = [](const timeval& T) { return double(T.tv_sec) + double(T.tv_usec) / 1e6; };
  return (System ? 0 : S(U.ru_utime)) + S(U.ru_stime);
}

} // namespace

int main(int argc, char** argv) {
  int Rounds = argc > 1 ? std::atoi(argv[1]) : 200;
  if (Rounds <= 0) {
    std::fprintf(stderr, "bench_page: the number of rounds must be positive\n");
    return 2;
  }
  try {
    const std::string Path = kxtest::BuildDemoDatabase("bench-page");
    const kxbench::TBenchDatabase Db = kxbench::BenchDatabaseOf(Path);
    {
      kx::TDBEngine Setup(kx::DBClient());
      Setup.SetDatabase(Db.Database);
      Setup.Password = Db.Password;
      Setup.Connect();
      // 50 order lines for the customer the page shows.
      std::string Lines;
      for (int I = 1; I <= 50; ++I)
        Lines += "insert into t3 (id, pid, f301, f302, f303, f304) values (" +
                 std::to_string(1000 + I) + ", 3, " + std::to_string(1 + I % 2) + ", " +
                 std::to_string(I) + ", 6.90, " + std::to_string(I * 6.9) + ");\n";
      Setup.Execute(Lines);
      Setup.Disconnect();
    }

    const bool Keep = kxbench::KeepConnections();
    const std::string Url = "/demo/?fm=2&rec=3";
    auto OpenAndCancel = [&](kxbench::TBenchClient& C) {
      kxtest::THttpReply Page = C.Get(Url);
      kxtest::THttpReply Cancel = C.Post(Url + "&cancel", "");
      if (Page.Status != 200 || Cancel.Status != 222)
        throw std::runtime_error("the page answered " + std::to_string(Page.Status) +
                                 ", the cancel " + std::to_string(Cancel.Status) + ": " +
                                 Cancel.Body);
      return std::make_pair(Page, Cancel);
    };

    // The anchor's SQL: the statements a round prepares on a server that
    // keeps none (every statement a round runs is prepared in it), from the
    // client library's entry points, but the design stamp's, which is the
    // server's own check. The session's first page of the form loads what
    // it keeps: the second round is the one noted.
    std::vector<std::string> Statements;
    {
      kxtest::TInProcessServer Probe("bench-page-probe", Db.Section("demo"),
                                     "KeptStatementTime=0\n");
      kx::AppSettings().DebugMode = false;
      kxbench::TBenchClient P(Probe.Port(), false, false);
      if (!P.LogInToDemo()) throw std::runtime_error("the login was refused");
      OpenAndCancel(P);
      kxbench::TStatementLog Log(*kx::DBClient());
      OpenAndCancel(P);
      Statements = kxbench::PageStatements(Log.Prepared());
      for (const std::string& Sql : Log.RunAtOnce())
        std::printf("run at once by a round (not in the anchor): %s\n", Sql.c_str());
    }
    if (Statements.empty()) throw std::runtime_error("the round prepared no statement");
    for (const std::string& Sql : Statements)
      std::printf("statement of the round: %s\n", Sql.c_str());

    const char* Kept = std::getenv("KX_BENCH_KEPT_STATEMENT_TIME");
    kxtest::TInProcessServer Server("bench-page", Db.Section("demo"),
                                    Kept && *Kept ? "KeptStatementTime=" + std::string(Kept) + "\n"
                                                  : std::string());
    // As the demo runs: the fixture turns the debug lines on for its tests.
    kx::AppSettings().DebugMode = false;
    kxbench::TBenchClient B(Server.Port(), false, Keep);
    if (!B.LogInToDemo()) throw std::runtime_error("the login was refused");
    OpenAndCancel(B); // the session's first page of the form loads what it keeps

    // One round of ours as it is measured, with what it does besides.
    size_t PageBytes = 0, CancelBytes = 0;
    const int Port = kxbench::ServerPortOf(Db.Database);
    uint64_t RoundTrips = 0;
    {
      kxbench::TStatementLog Log(*kx::DBClient());
      const uint64_t Sent0 = kxbench::SegmentsSentTo(Port);
      const auto [Page, Cancel] = OpenAndCancel(B);
      RoundTrips = kxbench::SegmentsSentTo(Port) - Sent0;
      PageBytes = Page.Body.size();
      CancelBytes = Cancel.Body.size();
      std::printf("the round prepares %zu statements, runs %zu at once, opens %d blobs and starts "
                  "%d transactions (not in the anchor)\n",
                  Log.Prepared().size(), Log.RunAtOnce().size(), Log.BlobsOpened(),
                  Log.TransactionsStarted());
    }

    kx::TFbConnection Conn(kx::DBClient());
    Conn.DatabaseName = Db.Database;
    Conn.Password = Db.Password;
    Conn.Open();
    kx::TFbTransaction Trans(Conn);
    Trans.Params = {"read", "read_committed", "rec_version", "nowait"};
    Trans.StartTransaction();

    {
      const uint64_t Sent0 = kxbench::SegmentsSentTo(Port);
      long Check0 = 0;
      for (const std::string& Sql : Statements) {
        long Rows = 0;
        kx::bench::BareFetch(Conn, Trans, Sql, Check0, Rows);
      }
      const uint64_t Bare = kxbench::SegmentsSentTo(Port) - Sent0;
      if (Port)
        std::printf(
            "round trips to the database server: the round %llu, its statements bare %llu\n",
            (unsigned long long)RoundTrips, (unsigned long long)Bare);
      else
        std::printf("round trips to the database server: none (in process)\n");
    }

    kxbench::TNginx Nginx(Server.Folder().Dir() + "nginx", Keep);
    Nginx.WriteFile("page.html", PageBytes);
    Nginx.WriteFile("cancel.json", CancelBytes);
    kxbench::TBenchClient N(Nginx.Port(), false, Keep);
    auto Fetch = [&](const char* Target, size_t Bytes) {
      kxtest::THttpReply R = N.Get(Target);
      if (R.Status != 200 || R.Body.size() != Bytes)
        throw std::runtime_error(std::string("nginx answered ") + std::to_string(R.Status) +
                                 " with " + std::to_string(R.Body.size()) + " bytes for " + Target);
    };

    // What the process spends with nothing asked, beside what a round costs.
    double IdleCpu = CpuSeconds();
    {
      const auto T0 = Clock::now();
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      IdleCpu = (CpuSeconds() - IdleCpu) / Seconds(T0);
    }
    std::vector<double> Round, Anchor, AnchorSql, AnchorHttp;
    double OurCpu = 0, AnchorCpu = 0, OurSys = 0, AnchorSys = 0;
    long Check = 0;
    for (int R = 0; R < Rounds; ++R) {
      double Cpu0 = CpuSeconds(), Sys0 = CpuSeconds(true);
      auto T0 = Clock::now();
      OpenAndCancel(B);
      Round.push_back(Seconds(T0));
      OurCpu += CpuSeconds() - Cpu0;
      OurSys += CpuSeconds(true) - Sys0;

      Cpu0 = CpuSeconds();
      Sys0 = CpuSeconds(true);
      T0 = Clock::now();
      for (const std::string& Sql : Statements) {
        long Rows = 0;
        kx::bench::BareFetch(Conn, Trans, Sql, Check, Rows);
      }
      const double Sql = Seconds(T0);
      T0 = Clock::now();
      Fetch("/page.html", PageBytes);
      Fetch("/cancel.json", CancelBytes);
      const double Http = Seconds(T0);
      AnchorSql.push_back(Sql);
      AnchorHttp.push_back(Http);
      Anchor.push_back(Sql + Http);
      AnchorCpu += CpuSeconds() - Cpu0;
      AnchorSys += CpuSeconds(true) - Sys0;
    }
    const double RoundM = kxbench::Median(Round), AnchorM = kxbench::Median(Anchor);
    std::printf("engine:                 %s\n", Db.Engine.c_str());
    std::printf("rounds:                 %d\n", Rounds);
    std::printf("connections:            %s\n",
                Keep ? "kept (KX_BENCH_KEEP=1), nginx's too" : "one a request, nginx's too");
    std::printf("page and cancel:        %.1f us (median; replies of %zu and %zu bytes)\n",
                RoundM * 1e6, PageBytes, CancelBytes);
    std::printf("anchor:                 %.1f us (median): its %zu statements bare %.1f us, "
                "two nginx round trips %.1f us\n",
                AnchorM * 1e6, Statements.size(), kxbench::Median(AnchorSql) * 1e6,
                kxbench::Median(AnchorHttp) * 1e6);
    // Beside the wall times: the work of each side in this process. Ours
    // counts both ends of its loopback connections (the client's and the
    // server's, in the kernel), the anchor only the client's end of nginx's.
    std::printf("CPU of this process:    %.1f us a round (%.1f in the kernel), the anchor %.1f us "
                "(%.1f; mean; nginx's and a database server's not counted)\n",
                OurCpu / Rounds * 1e6, OurSys / Rounds * 1e6, AnchorCpu / Rounds * 1e6,
                AnchorSys / Rounds * 1e6);
    std::printf("CPU of the idle process: %.1f us a second\n", IdleCpu * 1e6);
    std::printf("ratio:                  %.2f (target at most 1.2)\n", RoundM / AnchorM);
    kxbench::ReportPair(Db.Name(std::string("record page + cancel vs its SQL and 2 nginx trips") +
                                (Keep ? ", kept connections" : ""))
                            .c_str(),
                        RoundM * 1e6, AnchorM * 1e6, "us", "<=1.2");
  } catch (const std::exception& Err) {
    std::fprintf(stderr, "bench_page: %s\n", Err.what());
    return 1;
  }
  return 0;
}
