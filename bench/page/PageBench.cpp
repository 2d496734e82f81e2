// What a record page costs over HTTP: one round opens a demo customer with
// 50 order lines from its URL (the record set, its sub-form rows, the
// lookups, the controls and the page) and cancels it again, through the
// server running in this process on a loopback port. The anchor runs the
// statements of the same data bare through the client library: the
// record, its rows, the lookup texts. The two take turns; medians of each
// are printed with their ratio (target at most 2).
// The anchor does: the statements of the same data, run bare through the
// client library, each prepared anew as a bare client does. It does not do:
// HTTP, the session, the record set and its form copy, scripts, controls
// or the page. The server runs as the demo does, without debug lines.
//
//   bench_page [rounds, default 200]
#include "SessionFixture.h"
#include "bench/BenchReport.h"

#include "base/AppSettings.h"
#include "data/DBEngine.h"
#include "data/KxConnection.h"
#include "data/KxDataSet.h"
#include "db/FbClient.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point Since) {
  return std::chrono::duration<double>(Clock::now() - Since).count();
}

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V[V.size() / 2];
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
    kx::TDBEngine Bare(kx::DBClient());
    // A bare client prepares each statement anew.
    Bare.Connection().KeptStatementLimit = 0;
    Bare.SetDatabase(Path);
    Bare.Connect();
    // 50 order lines for the customer the page shows.
    std::string Lines;
    for (int I = 1; I <= 50; ++I)
      Lines += "insert into t3 (id, pid, f301, f302, f303, f304) values (" +
               std::to_string(1000 + I) + ", 3, " + std::to_string(1 + I % 2) + ", " +
               std::to_string(I) + ", 6.90, " + std::to_string(I * 6.9) + ");\n";
    Bare.Execute(Lines);

    kxtest::TInProcessServer Server("bench-page", "[demo]\nDatabase=" + Path + "\n");
    // As the demo runs: the fixture turns the debug lines on for its tests.
    kx::AppSettings().DebugMode = false;
    kxtest::TBrowser B(Server.Port());
    if (kxtest::LogInToDemo(B).empty()) throw std::runtime_error("the login was refused");

    const std::vector<std::string> Statements = {
        "select * from t2 where id = 3",
        "select * from t3 where pid = 3 order by id",
        "select t1.f101 from t2 left join t1 on t1.id = t2.f206 where t2.id = 3",
        "select t3.id, t4.f401 from t3 left join t4 on t4.id = t3.f301 where t3.pid = 3",
    };
    std::vector<double> Round, Anchor;
    for (int R = 0; R < Rounds; ++R) {
      auto T0 = Clock::now();
      kxtest::THttpReply Page = B.Get("/demo/?fm=2&rec=3");
      kxtest::THttpReply Cancel = B.Post("/demo/?fm=2&rec=3&cancel", "");
      Round.push_back(Seconds(T0));
      if (Page.Status != 200 || Cancel.Status != 222)
        throw std::runtime_error("the page answered " + std::to_string(Page.Status) +
                                 ", the cancel " + std::to_string(Cancel.Status) + ": " +
                                 Cancel.Body);

      T0 = Clock::now();
      for (const std::string& Sql : Statements) {
        std::unique_ptr<kx::TkxDataSet> D = Bare.OpenDataSet(Sql);
        D->FetchAll();
      }
      Anchor.push_back(Seconds(T0));
    }
    double RoundM = Median(Round), AnchorM = Median(Anchor);
    std::printf("rounds:                 %d\n", Rounds);
    std::printf("page and cancel:        %.1f us (median)\n", RoundM * 1e6);
    std::printf("same data bare:         %.1f us (median)\n", AnchorM * 1e6);
    std::printf("ratio:                  %.2f (target at most 2)\n", RoundM / AnchorM);
    kxbench::ReportPair("record page + cancel vs its SQL", RoundM * 1e6, AnchorM * 1e6, "us",
                        "<=2");
  } catch (const std::exception& Err) {
    std::fprintf(stderr, "bench_page: %s\n", Err.what());
    return 1;
  }
  return 0;
}
