// Fetches 100 000 rows of a 10-column table twice in one process: through the
// dataset (TSqlQuery, every value read through its field) and through a bare
// ISC fetch loop that only touches the fetched buffers. Prints both times and
// their ratio; the dataset should cost at most 1.5 times the bare loop.
//
// Usage: bench_db [scratch folder] [client library]
// (defaults: $KX_BENCH_TMP or /tmp, and libfbclient.so.2)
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

double Seconds(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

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

// The bare loop: one XSQLDA, fetch into it, touch every column buffer.
double BareLoop(TFbConnection& Conn, TFbTransaction& Trans, long& Check) {
  const TFbClient& Api = Conn.Client();
  ISC_STATUS_ARRAY Status;
  isc_stmt_handle Stmt = 0;
  std::vector<char> DaMem(XSQLDA_LENGTH(10));
  auto* Da = reinterpret_cast<XSQLDA*>(DaMem.data());
  Da->version = SQLDA_VERSION1;
  Da->sqln = 10;
  auto Start = std::chrono::steady_clock::now();
  if (Api.isc_dsql_allocate_statement(Status, Conn.Handle(), &Stmt) ||
      Api.isc_dsql_prepare(Status, Trans.Handle(), &Stmt, 0, Select, SQL_DIALECT_V6, Da))
    RaiseFbError(Api, Status, "bare prepare: ");
  std::vector<std::vector<char>> Buf(size_t(Da->sqld));
  std::vector<short> Ind(size_t(Da->sqld));
  for (int I = 0; I < Da->sqld; ++I) {
    Buf[size_t(I)].resize(size_t(Da->sqlvar[I].sqllen) + 2);
    Da->sqlvar[I].sqldata = Buf[size_t(I)].data();
    Da->sqlvar[I].sqlind = &Ind[size_t(I)];
  }
  if (Api.isc_dsql_execute(Status, Trans.Handle(), &Stmt, SQL_DIALECT_V6, nullptr))
    RaiseFbError(Api, Status, "bare execute: ");
  long N = 0;
  while (Api.isc_dsql_fetch(Status, &Stmt, SQL_DIALECT_V6, Da) == 0) {
    for (int I = 0; I < Da->sqld; ++I)
      Check += Buf[size_t(I)][0] + Ind[size_t(I)];
    ++N;
  }
  Api.isc_dsql_free_statement(Status, &Stmt, DSQL_drop);
  double T = Seconds(Start);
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
  double T = Seconds(Start);
  if (N != Rows) std::fprintf(stderr, "dataset fetched %ld rows\n", N);
  return T;
}

} // namespace

int main(int Argc, char** Argv) {
  const char* Env = std::getenv("KX_BENCH_TMP");
  std::string Dir = Argc > 1 ? Argv[1] : Env && *Env ? Env : "/tmp";
  Dir += "/kx-bench-db-" + std::to_string(getpid());
  std::filesystem::create_directories(Dir + "/lock");
  setenv("FIREBIRD_LOCK", (Dir + "/lock").c_str(), 1);
  setenv("FIREBIRD_TMP", Dir.c_str(), 1);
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
