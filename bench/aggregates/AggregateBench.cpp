// What aggregates cost: SUM over the 10,000 rows of a sub-form against a
// bare walk of the same rows in a dataset of their own (target at most
// 1.5), and DBSUM over the stored rows against the bare "select
// coalesce(sum(...),0)" (target at most 1.3). The pairs take turns; medians
// are printed with their ratios.
// The anchors do: a plain walk of the same rows already fetched into a
// dataset, summing one field, and the bare sum select fetched as one row.
// They do not do: parse the expression, find the sub-form by name, apply
// the Null rule per value or build the report SELECT.
//
//   bench_aggregates [rounds, default 50] [scratch folder, default /tmp]
#include "base/AppPaths.h"
#include "base/AppSettings.h"
#include "base/Exceptions.h"
#include "bench/BenchReport.h"
#include "data/AppDatabaseBuilder.h"
#include "data/DBEngine.h"
#include "data/KxDataSet.h"
#include "data/MetaData.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "db/FbClient.h"
#include "expr/ExprEval.h"
#include "model/FormManager.h"
#include "model/KxForm.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kx;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point Since) {
  return std::chrono::duration<double>(Clock::now() - Since).count();
}

// Takes its own copy, so sorting leaves the caller's samples in round order. With an even count it
// returns the upper of the two middle values: for 50 samples, index 25, the 26th smallest. V must
// not be empty.
double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V[V.size() / 2];
}

// 10,000 lines for order 1 in place of its own: ten digits joined four times.
const char* FillLines =
    "insert into t4 (id, pid, f401, f402, f403, f404) "
    "select 1000 + a.n * 1000 + b.n * 100 + c.n * 10 + d.n, 1, 1, 1, 1.5, 1.5 + d.n from "
    "(select 0 as n from rdb$database union all select 1 from rdb$database union all "
    "select 2 from rdb$database union all select 3 from rdb$database union all "
    "select 4 from rdb$database union all select 5 from rdb$database union all "
    "select 6 from rdb$database union all select 7 from rdb$database union all "
    "select 8 from rdb$database union all select 9 from rdb$database) a, "
    "(select 0 as n from rdb$database union all select 1 from rdb$database union all "
    "select 2 from rdb$database union all select 3 from rdb$database union all "
    "select 4 from rdb$database union all select 5 from rdb$database union all "
    "select 6 from rdb$database union all select 7 from rdb$database union all "
    "select 8 from rdb$database union all select 9 from rdb$database) b, "
    "(select 0 as n from rdb$database union all select 1 from rdb$database union all "
    "select 2 from rdb$database union all select 3 from rdb$database union all "
    "select 4 from rdb$database union all select 5 from rdb$database union all "
    "select 6 from rdb$database union all select 7 from rdb$database union all "
    "select 8 from rdb$database union all select 9 from rdb$database) c, "
    "(select 0 as n from rdb$database union all select 1 from rdb$database union all "
    "select 2 from rdb$database union all select 3 from rdb$database union all "
    "select 4 from rdb$database union all select 5 from rdb$database union all "
    "select 6 from rdb$database union all select 7 from rdb$database union all "
    "select 8 from rdb$database union all select 9 from rdb$database) d";

} // namespace

// Each round adds one sample to all four vectors, so a drift in machine load falls on both sides
// of a pair alike. Returns 2 for a bad round count, 1 when anything throws and 0 otherwise.
int main(int argc, char** argv) {
  int Rounds = argc > 1 ? std::atoi(argv[1]) : 50;
  std::string Dir = argc > 2 ? argv[2] : "/tmp";
  // atoi gives 0 for text that is not a number, so this turns that away too; without a single
  // round Median would have nothing to index.
  if (Rounds <= 0) {
    std::fprintf(stderr, "bench_aggregates: the number of rounds must be positive\n");
    return 2;
  }
  // The pid keeps runs at the same time apart. Declared outside the try block because the folder
  // is removed after a failure as well.
  std::string Base = Dir + "/kx-bench-aggregates-" + std::to_string(getpid());
  int Status = 0;
  try {
    std::filesystem::create_directories(Base);
    std::string Path = Base + "/orders.fdb";
    const char* Lib = std::getenv("KX_FBCLIENT");
    auto Client = TFbClient::Load(Lib && *Lib ? Lib : "libfbclient.so.2");
    SetDBClient(Client);
    TAppDatabaseBuilder(Client, KX_BENCH_DESIGN_DIR).Build(Path);
    SetAppDir(Base + "/");
    AppSettings().LoadFromText("[Orders]\nDatabase=" + Path + "\n");

    // Declared before the session's block, so the designs outlive the session that was opened on
    // them.
    TMetaManager Designs;
    {
      TSession S("bench", "Orders");
      S.OpenDesign(Designs, "Orders");
      // The bare select sums the whole table without a condition, so rows of other orders must go
      // or it would not match DBSUM over the sub-form. The fill then inserts ids 1000 to 10999
      // with f404 from 1.5 to 10.5, which add up to 10,000 * 1.5 + 1,000 * 45 = 60,000.
      S.DBase().Execute("delete from t4");
      S.DBase().Execute(FillLines);
      S.RoleId = -1;
      TSsRecordSet& RS = S.AddRecordSet(*S.GetFormMan().FindForm(3));
      // Record 1 is the order the filled lines name as their pid, so its sub-form gets all of
      // them.
      RS.OpenRecord(1);
      RS.OpenChildren();
      TSsRecordSet& Lines = *RS.FindRecordSetByName("Lines");
      if (Lines.Data().RecordCount() != 10000) throw Exception("the sub-form did not get its rows");
      // The walk below runs the sub-form's own statement, so both sides see the same rows.
      const std::string LinesSql = Lines.Data().SQL;

      std::vector<double> Sum, Walk, DbSum, Bare;
      double Check[4] = {0, 0, 0, 0};
      for (int R = 0; R < Rounds; ++R) {
        auto T0 = Clock::now();
        Check[0] = EvalExpr("SUM('Lines', 'Sum')", RS).AsDouble();
        Sum.push_back(Seconds(T0));

        // Opening and fetching stay outside the measured time: the clock is set again after
        // FetchAll, because SUM also works on rows that are already loaded. The lookup of the
        // field is inside it.
        std::unique_ptr<TkxDataSet> D = S.DBase().OpenDataSet(LinesSql);
        D->FetchAll();
        T0 = Clock::now();
        double Total = 0;
        TField& F = D->FieldByName("f404");
        for (D->First(); !D->Eof(); D->Next())
          if (!F.IsNull()) Total += F.AsFloat();
        Check[1] = Total;
        Walk.push_back(Seconds(T0));

        T0 = Clock::now();
        Check[2] = EvalExpr("DBSUM('Lines', 'Sum', '')", RS).AsDouble();
        DbSum.push_back(Seconds(T0));

        // Here opening the query is part of the measured time, since the server computes the sum
        // in both halves of this pair. Q is released only at the end of the round, after its
        // sample is taken.
        T0 = Clock::now();
        std::unique_ptr<TkxDataSet> Q =
            S.DBase().OpenDataSet("select coalesce(sum(f404),0) from t4");
        Check[3] = Q->Fields(0).AsFloat();
        Bare.push_back(Seconds(T0));
      }
      // Compares the values of the last round, as each round overwrites Check. Exact comparison of
      // doubles works because the inserted values are whole numbers and halves, whose sums binary
      // floating point holds without rounding.
      if (Check[0] != Check[1]) throw Exception("SUM and the walk disagree");
      if (Check[2] != Check[3]) throw Exception("DBSUM and the bare select disagree");
      const double SumM = Median(Sum), WalkM = Median(Walk), DbM = Median(DbSum),
                   BareM = Median(Bare);
      std::printf("rounds:                      %d\n", Rounds);
      std::printf("SUM over 10,000 rows:        %.1f us (median)\n", SumM * 1e6);
      std::printf("bare walk of the rows:       %.1f us (median)\n", WalkM * 1e6);
      std::printf("ratio:                       %.2f (target at most 1.5)\n", SumM / WalkM);
      std::printf("DBSUM:                       %.1f us (median)\n", DbM * 1e6);
      std::printf("bare select of the sum:      %.1f us (median)\n", BareM * 1e6);
      std::printf("ratio:                       %.2f (target at most 1.3)\n", DbM / BareM);
      // Samples are in seconds, so the factor 1e6 turns them into the microseconds named as the
      // unit.
      kxbench::ReportPair("aggregates SUM vs row walk", SumM * 1e6, WalkM * 1e6, "us", "<=1.5");
      kxbench::ReportPair("aggregates DBSUM vs bare select", DbM * 1e6, BareM * 1e6, "us", "<=1.3");
      // Must come while the session still exists; RS and Lines may not be used afterwards.
      S.FormRecordSets().DeleteRecordSet(&RS);
    }
    AppSettings().LoadFromText("");
    SetAppDir("");
  } catch (const std::exception& Err) {
    std::fprintf(stderr, "bench_aggregates: %s\n", Err.what());
    Status = 1;
  }
  // Reached after success and failure alike. The error_code form reports a failed removal through
  // Ec instead of throwing, which matters here outside the try block, and leaves Status as it was.
  std::error_code Ec;
  std::filesystem::remove_all(Base, Ec);
  return Status;
}
