// What a record page costs in its record set: one round makes the record
// set of an order (a private copy of the form and its two sub-forms, each
// with lookups and a calculated field), opens the order, opens both
// sub-forms (50 rows each, their rows copied), and deletes the record set.
// The anchor runs the same three statements through a dataset on the same
// connection and fetches every row. The two take turns; medians of each are
// printed with their ratio (target at most 1.5) and the share of the round
// spent making the private form copies.
// The anchor does: the same three statements through a dataset on the
// same connection, every row fetched. It does not do: the form copies,
// lookups, calculated fields, the rows copies or the record set's state.
//
//   bench_recordset [rounds, default 300] [scratch folder, default /tmp]
#include "base/AppPaths.h"
#include "base/AppSettings.h"
#include "bench/BenchReport.h"
#include "data/AppDatabaseBuilder.h"
#include "data/DBEngine.h"
#include "data/KxDataSet.h"
#include "data/MetaData.h"
#include "data/ScriptPorts.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "db/FbClient.h"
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

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V[V.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
  int Rounds = argc > 1 ? std::atoi(argv[1]) : 300;
  std::string Dir = argc > 2 ? argv[2] : "/tmp";
  if (Rounds <= 0) {
    std::fprintf(stderr, "bench_recordset: the number of rounds must be positive\n");
    return 2;
  }
  std::string Base = Dir + "/kx-bench-recordset-" + std::to_string(getpid());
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

    TMetaManager Designs;
    {
      TSession S("bench", "Orders");
      S.OpenDesign(Designs, "Orders");
      S.RoleId = -1;
      const TkxForm& Order = *S.GetFormMan().FindForm(3);

      // The three statements a round runs, taken from one round.
      std::vector<std::string> Statements;
      {
        TSsRecordSet& RS = S.AddRecordSet(Order);
        RS.OpenRecord(1);
        RS.OpenChildren();
        Statements.push_back(RS.Data().SQL);
        for (int I = 0; I < RS.Forms().Count(); ++I) {
          TSsRecordSet& Sub = *RS.Forms().GetRecordSet(I);
          if (Sub.Data().RecordCount() != 50) throw Exception("a sub-form did not get its 50 rows");
          Statements.push_back(Sub.Data().SQL);
        }
        S.FormRecordSets().DeleteRecordSet(&RS);
      }

      std::vector<double> Round, Anchor, Copies;
      for (int R = 0; R < Rounds; ++R) {
        auto T0 = Clock::now();
        TSsRecordSet& RS = S.AddRecordSet(Order);
        RS.OpenRecord(1);
        RS.OpenChildren();
        S.FormRecordSets().DeleteRecordSet(&RS);
        Round.push_back(Seconds(T0));

        T0 = Clock::now();
        for (const std::string& Sql : Statements) {
          std::unique_ptr<TkxDataSet> D = S.DBase().OpenDataSet(Sql);
          D->FetchAll();
        }
        Anchor.push_back(Seconds(T0));

        T0 = Clock::now();
        for (int32_t Id : {3, 4, 5})
          S.MetaData()->CreateForm(Id);
        Copies.push_back(Seconds(T0));
      }
      double RoundM = Median(Round), AnchorM = Median(Anchor), CopyM = Median(Copies);
      std::printf("rounds:                 %d\n", Rounds);
      std::printf("record set round:       %.1f us (median)\n", RoundM * 1e6);
      std::printf("same statements bare:   %.1f us (median)\n", AnchorM * 1e6);
      std::printf("ratio:                  %.2f (target at most 1.5)\n", RoundM / AnchorM);
      kxbench::ReportPair("record set round vs its statements", RoundM * 1e6, AnchorM * 1e6, "us",
                          "<=1.5");
      std::printf("form copies:            %.1f us, %.0f%% of the round\n", CopyM * 1e6,
                  100 * CopyM / RoundM);
    }
    AppSettings().LoadFromText("");
    SetAppDir("");
  } catch (const std::exception& Err) {
    std::fprintf(stderr, "bench_recordset: %s\n", Err.what());
    Status = 1;
  }
  std::error_code Ec;
  std::filesystem::remove_all(Base, Ec);
  return Status;
}
