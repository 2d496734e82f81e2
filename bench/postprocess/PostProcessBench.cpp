// A query of 10 000 rows with two calculated fields, an expression filter
// that keeps half of the rows and a sort on a calculated field: the time of
// the post-processing (CalcQueryFields, FilterQuery, SortQuery) against the
// time of opening and fetching the same rows, side by side. Rounds
// alternate; each side sums its own. Post-processing should cost at most
// the fetch (ratio 1.0).
// The anchor does: open the query and fetch its rows. It does not do:
// the calculated fields, the filter expression or the sort.
//
//   bench_postprocess [rows, default 10000] [scratch folder, default /tmp]
#include "bench/BenchReport.h"
#include "data/AppDatabaseBuilder.h"
#include "data/DBEngine.h"
#include "data/KxConnection.h"
#include "data/QueryFixture.h"
#include "data/QueryPostProcess.h"
#include "db/FbClient.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace kx;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int Rounds = 5;

double Seconds(Clock::time_point Since) {
  return std::chrono::duration<double>(Clock::now() - Since).count();
}

// Source columns Value (f5), Label (f6), Odd (f7); calculated Amount (cf1,
// two decimals) and Caption (cf2, text); filter on Odd; sort by Amount
// descending, then Label.
struct TBenchQuery : test::TQueryDesign {
  TBenchQuery() : TQueryDesign(1) {
    AddField(5, "Value", flNumber);
    AddField(6, "Label", flText);
    AddField(7, "Odd", flNumber);
    AddCalc(1, "Amount", flNumber, 2, "[Value] * 1.2 + 3");
    AddCalc(2, "Caption", flText, 60, "[Label] + ' ready'");
    Design.Filter = "[Odd] = 1";
    SortBy("cf1", true);
    SortBy("f6", false);
  }
};

void FillTable(TDBEngine& E, int Rows) {
  E.Connection().ExecuteDirect("create table bench_rows (id integer not null primary key, "
                               "n double precision, s varchar(40), k integer)");
  E.Connection().ExecuteDirect(
      "execute block as declare i integer = 1; begin while (i <= " + std::to_string(Rows) +
      ") do begin insert into bench_rows values (:i, mod(:i * 7919, 10007) / 3.0, 'Row ' || :i, "
      "mod(:i, 2)); i = i + 1; end end");
}

} // namespace

int main(int argc, char** argv) {
  int Rows = argc > 1 ? std::atoi(argv[1]) : 10000;
  std::string Dir = argc > 2 ? argv[2] : "/tmp";
  if (Rows <= 0) {
    std::fprintf(stderr, "bench_postprocess: the row count must be positive\n");
    return 2;
  }
  try {
    std::string Path = Dir + "/kx-bench-postprocess-" + std::to_string(getpid()) + ".fdb";
    const char* Lib = std::getenv("KX_FBCLIENT");
    auto Client = TFbClient::Load(Lib && *Lib ? Lib : "libfbclient.so.2");
    TAppDatabaseBuilder(Client, KX_DEMO_APP_DIR).Build(Path);
    TDBEngine E(Client);
    E.SetDatabase(Path);
    E.Connect();
    FillTable(E, Rows);

    TBenchQuery Query;
    const TReportData& Design = Query.Design;
    double FetchTime = 0, PostTime = 0;
    int Kept = 0;
    for (int Round = 0; Round <= Rounds; ++Round) {
      test::TQueryRecordSet RS(Design);
      E.AttachDataSet(RS.Data);
      RS.Data.SQL = "select id, n as f5, s as f6, k as f7 from bench_rows order by id";
      auto Start = Clock::now();
      RS.Data.Open();
      RS.Data.FetchAll();
      double Fetch = Seconds(Start);
      Start = Clock::now();
      CalcQueryFields(RS, RS.Data);
      FilterQuery(RS, RS.Data);
      SortQuery(Design, RS.Data);
      double Post = Seconds(Start);
      Kept = RS.Data.RecordCount();
      if (Round == 0) continue; // warm-up
      FetchTime += Fetch;
      PostTime += Post;
    }
    std::printf("rows:             %d (%d kept by the filter)\n", Rows, Kept);
    std::printf("open and fetch:   %.3f s per round\n", FetchTime / Rounds);
    std::printf("post-processing:  %.3f s per round\n", PostTime / Rounds);
    std::printf("ratio:            %.2f (target at most 1.00)\n", PostTime / FetchTime);
    kxbench::ReportPair("query post-processing vs its fetch", PostTime / Rounds, FetchTime / Rounds,
                        "s", "<=1");
    E.Disconnect();
    std::filesystem::remove(Path);
    return 0;
  } catch (const std::exception& Err) {
    std::fprintf(stderr, "bench_postprocess: %s\n", Err.what());
    return 1;
  }
}
