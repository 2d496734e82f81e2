// Fetches 100 000 rows of a 10-column table twice in one process: through the
// dataset (TSqlQuery, every value read through its field) and through a bare
// ISC fetch loop that only touches the fetched buffers. Prints both times and
// their ratio; the dataset should cost at most 1.5 times the bare loop.
// The anchor does: prepare, execute and fetch the same rows and touch
// each fetched buffer. It does not do: turn values into variants, keep
// the rows in memory or keep a cursor over them.
//
// Usage: bench_db [scratch folder] [client library]
// (defaults: $KX_BENCH_TMP or /tmp, and libfbclient.so.2)
#include "bench/BenchReport.h"
#include "bench/db/BareFetch.h"
#include "db/Connection.h"
#include "db/FbClient.h"
#include "db/FbError.h"
#include "db/SqlQuery.h"
#include "db/Transaction.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kx;

namespace {

constexpr int Rows = 100000;
constexpr int Rounds = 3;
const char* Select = "select id, qty, big, price, amount, d_day, stamp, name, city, code from b";

void CreateTable(TFbConnection& Conn) {
  Conn.ExecuteDirect("create table b (id integer not null primary key, qty integer, big bigint, "
                     "price double precision, amount numeric(18,2), d_day date, stamp timestamp, "
                     "name varchar(30), city varchar(30), code char(10))");
  Conn.ExecuteDirect(
      "execute block as declare i integer = 1; begin while (i <= " + std::to_string(Rows) +
      ") do begin insert into b values (:i, mod(:i, 1000), :i * 100000, :i / 7.0, :i / 3.0, "
      "dateadd(mod(:i, 3000) day to date '2000-01-01'), current_timestamp, 'Name ' || :i, "
      "'Город ' || mod(:i, 100), 'C' || mod(:i, 10)); i = i + 1; end end");
}

double BareLoop(TFbConnection& Conn, TFbTransaction& Trans, long& Check) {
  long N = 0;
  double T = bench::BareFetch(Conn, Trans, Select, Check, N);
  if (N != Rows) std::fprintf(stderr, "bare loop fetched %ld rows\n", N);
  return T;
}

double DataSetLoop(TFbConnection& Conn, TFbTransaction& Trans, long& Check) {
  auto Start = std::chrono::steady_clock::now();
  TSqlQuery Q;
  Q.Database = &Conn;
  Q.SetTransaction(&Trans);
  Q.SQL = Select;
  Q.Open();
  long N = 0;
  std::vector<TField*> Fields;
  for (int I = 0; I < Q.FieldCount(); ++I)
    Fields.push_back(&Q.Fields(I));
  for (; !Q.Eof(); Q.Next()) {
    for (TField* F : Fields)
      Check += int(F->Value().VarType());
    ++N;
  }
  double T = bench::Seconds(Start);
  if (N != Rows) std::fprintf(stderr, "dataset fetched %ld rows\n", N);
  return T;
}

} // namespace

int main(int Argc, char** Argv) {
  const std::string Dir = bench::ScratchFolder(Argc, Argv, "db");
  try {
    auto Client = TFbClient::Load(Argc > 2 ? Argv[2] : "libfbclient.so.2");
    TFbConnection Conn(Client);
    Conn.DatabaseName = Dir + "/bench.fdb";
    Conn.CreateDatabase();
    CreateTable(Conn);
    TFbTransaction Trans(Conn);
    Trans.Params = {"read", "read_committed", "rec_version", "nowait"};
    long Check = 0;
    // Warm the page cache once, then take the best of a few rounds of each.
    BareLoop(Conn, Trans, Check);
    std::printf("rows: %d, columns: 10, best of %d rounds\n", Rows, Rounds);
    // The dataset keeps its rows (about 45 MB here). With the allocator's
    // defaults the freed heap goes back to the system after every round, so
    // each round pays the first touch of fresh pages again; a long-running
    // server reuses its heap instead, which the second pass shows.
    for (const char* Pass : {"heap returned to the system", "heap kept (server steady state)"}) {
      double Bare = 1e9, Ds = 1e9;
      for (int R = 0; R < Rounds; ++R) {
        Bare = std::min(Bare, BareLoop(Conn, Trans, Check));
        Ds = std::min(Ds, DataSetLoop(Conn, Trans, Check));
      }
      std::printf("%s:\n", Pass);
      std::printf("  bare ISC fetch loop: %8.1f ms\n", Bare * 1000);
      std::printf("  dataset (TSqlQuery): %8.1f ms\n", Ds * 1000);
      std::printf("  ratio dataset/bare:  %8.2f (target <= 1.50)\n", Ds / Bare);
      kxbench::ReportPair(Pass == std::string("heap kept (server steady state)")
                              ? "db fetch vs bare ISC, heap kept"
                              : "db fetch vs bare ISC, heap returned",
                          Ds * 1e3, Bare * 1e3, "ms", "<=1.5");
      mallopt(M_TRIM_THRESHOLD, 1 << 30);
      mallopt(M_TOP_PAD, 64 << 20);
    }
    if (Check == 42) std::printf("\n"); // keeps the touched values alive
    Trans.Commit();
    Conn.DropDatabase();
  } catch (const std::exception& E) {
    std::fprintf(stderr, "bench_db: %s\n", E.what());
    std::filesystem::remove_all(Dir);
    return 1;
  }
  std::filesystem::remove_all(Dir);
  return 0;
}
