// Posting 10 000 single-record saves (append, post, apply, commit) through
// the engine against the same inserts as one prepared statement executed
// and committed per record, on a fresh database built from the demo design.
// The two take turns in blocks of 250 records, since commit times drift with
// the disk. Prints both times and their ratio; the engine should stay within
// 1.3 times the bare statements.
// The anchor does: execute one prepared insert and commit per record. It
// does not do: append to a dataset, fire its events, build the statement
// from the form, read the generator or keep a change log.
//
//   bench_engine [records, default 10000] [scratch folder, default /tmp]
#include "BenchForm.h"
#include "bench/BenchReport.h"

#include "data/AppDatabaseBuilder.h"
#include "data/DBEngine.h"
#include "data/KxConnection.h"
#include "data/KxDataSet.h"
#include "db/FbClient.h"
#include "db/Statement.h"
#include "db/Transaction.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace kx;
using Clock = std::chrono::steady_clock;

namespace {

struct TOwner : IDataSetRecordSet {
  const TkxForm* Form = nullptr;
  const TkxForm* DataSetForm() const override { return Form; }
  const TReportData* DataSetReport() const override { return nullptr; }
};

double Seconds(Clock::time_point Since) {
  return std::chrono::duration<double>(Clock::now() - Since).count();
}

// The engine path keeps one dataset of the form table, as a record set
// does; each save appends a row, posts, applies and commits.
struct TEngineSaves {
  TDBEngine& E;
  std::shared_ptr<TkxForm> Form = DemoProductsForm();
  TOwner Owner;
  TkxDataSet D;
  explicit TEngineSaves(TDBEngine& Engine) : E(Engine) {
    Owner.Form = Form.get();
    D.RecordSet = &Owner;
    E.AttachDataSet(D);
    D.SQL = "select * from t4 where id < 0";
    D.Open();
  }
  double Run(int Count, int64_t FirstId) {
    TField &Id = D.FieldByName("id"), &Name = D.FieldByName("f401"), &Price = D.FieldByName("f402"),
           &Unit = D.FieldByName("f403");
    auto Start = Clock::now();
    for (int I = 0; I < Count; ++I) {
      D.Append();
      Id.SetValue(FirstId + I);
      Name.SetValue("Product " + std::to_string(I));
      Price.SetValue(1.5 + I);
      Unit.SetValue("pcs");
      D.Post();
      E.ApplyDataSet(D);
      E.Commit();
    }
    return Seconds(Start);
  }
};

// The same inserts as one prepared statement, executed and committed per record.
struct TBareInserts {
  TDBEngine& E;
  TFbStatement S{E.Connection()};
  explicit TBareInserts(TDBEngine& Engine) : E(Engine) {
    S.Prepare(E.WriteTrans(), "insert into t4 (id,f401,f402,f403) values (:id,:f401,:f402,:f403)");
  }
  double Run(int Count, int64_t FirstId) {
    TFbTransaction& T = E.WriteTrans();
    auto Start = Clock::now();
    for (int I = 0; I < Count; ++I) {
      S.Params()[0].Value = Variant(FirstId + I);
      S.Params()[1].Value = Variant("Product " + std::to_string(I));
      S.Params()[2].Value = Variant(1.5 + I);
      S.Params()[3].Value = Variant("pcs");
      S.Execute(T);
      T.Commit();
    }
    return Seconds(Start);
  }
};

} // namespace

int main(int argc, char** argv) {
  int Count = argc > 1 ? std::atoi(argv[1]) : 10000;
  std::string Dir = argc > 2 ? argv[2] : "/tmp";
  if (Count <= 0) {
    std::fprintf(stderr, "bench_engine: the record count must be positive\n");
    return 2;
  }
  try {
    std::string Path = Dir + "/kx-bench-engine-" + std::to_string(getpid()) + ".fdb";
    const char* Lib = std::getenv("KX_FBCLIENT");
    auto Client = TFbClient::Load(Lib && *Lib ? Lib : "libfbclient.so.2");
    TAppDatabaseBuilder(Client, KX_DEMO_APP_DIR).Build(Path);
    TDBEngine E(Client);
    E.SetDatabase(Path);
    E.Connect();
    // Commit times drift with the disk and the growing table, so the two
    // paths take turns in blocks and each sums its own blocks.
    TEngineSaves Saves(E);
    TBareInserts Bare(E);
    Saves.Run(200, 100000);
    Bare.Run(200, 200000);
    const int Block = 250;
    double BareTime = 0, EngineTime = 0;
    for (int Done = 0; Done < Count; Done += Block) {
      int N = std::min(Block, Count - Done);
      BareTime += Bare.Run(N, 1000000 + Done);
      EngineTime += Saves.Run(N, 2000000 + Done);
    }
    double Engine = EngineTime;
    double BareS = BareTime;
    std::printf("records:          %d\n", Count);
    std::printf("bare statements:  %.3f s (%.1f us per record)\n", BareS, BareS * 1e6 / Count);
    std::printf("through engine:   %.3f s (%.1f us per record)\n", Engine, Engine * 1e6 / Count);
    std::printf("ratio:            %.2f (target at most 1.30)\n", Engine / BareS);
    kxbench::ReportPair("engine saves vs bare inserts", Engine, BareS, "s", "<=1.3");
    E.Disconnect();
    std::filesystem::remove(Path);
    return 0;
  } catch (const std::exception& Err) {
    std::fprintf(stderr, "bench_engine: %s\n", Err.what());
    return 1;
  }
}
