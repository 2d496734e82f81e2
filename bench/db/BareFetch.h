// What the Firebird benchmarks share: a scratch folder for the embedded
// engine (its lock and temporary files inside, so parallel runs never meet)
// and the bare ISC fetch loop they measure the server's code against.
#pragma once

#include "db/Connection.h"
#include "db/FbClient.h"
#include "db/FbError.h"
#include "db/Transaction.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace kx::bench {

inline double Seconds(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// Argv[1], else $KX_BENCH_TMP, else /tmp, plus "/kx-bench-<Name>-<pid>";
// created, and made the engine's lock and temporary folder.
inline std::string ScratchFolder(int Argc, char** Argv, const std::string& Name) {
  const char* Env = std::getenv("KX_BENCH_TMP");
  std::string Dir = Argc > 1 ? Argv[1] : Env && *Env ? Env : "/tmp";
  Dir += "/kx-bench-" + Name + "-" + std::to_string(getpid());
  std::filesystem::create_directories(Dir + "/lock");
  setenv("FIREBIRD_LOCK", (Dir + "/lock").c_str(), 1);
  setenv("FIREBIRD_TMP", Dir.c_str(), 1);
  return Dir;
}

// Prepares, executes and fetches Sql with one XSQLDA, touching every column
// buffer of every row; the time of all of it. Rows gets the rows fetched.
inline double BareFetch(TFbConnection& Conn, TFbTransaction& Trans, const std::string& Sql,
                        long& Check, long& Rows) {
  const TFbClient& Api = Conn.Client();
  ISC_STATUS_ARRAY Status;
  isc_stmt_handle Stmt = 0;
  constexpr short MaxColumns = 32;
  std::vector<char> DaMem(XSQLDA_LENGTH(MaxColumns));
  auto* Da = reinterpret_cast<XSQLDA*>(DaMem.data());
  Da->version = SQLDA_VERSION1;
  Da->sqln = MaxColumns;
  auto Start = std::chrono::steady_clock::now();
  if (Api.isc_dsql_allocate_statement(Status, Conn.Handle(), &Stmt) ||
      Api.isc_dsql_prepare(Status, Trans.Handle(), &Stmt, 0, Sql.c_str(), SQL_DIALECT_V6, Da))
    RaiseFbError(Api, Status, "bare prepare: ");
  // More columns than the first descriptor holds: describe them again into
  // one large enough (writing past its end would corrupt the heap).
  if (Da->sqld > Da->sqln) {
    short N = Da->sqld;
    DaMem.assign(XSQLDA_LENGTH(N), 0);
    Da = reinterpret_cast<XSQLDA*>(DaMem.data());
    Da->version = SQLDA_VERSION1;
    Da->sqln = N;
    if (Api.isc_dsql_describe(Status, &Stmt, SQL_DIALECT_V6, Da))
      RaiseFbError(Api, Status, "bare describe: ");
  }
  std::vector<std::vector<char>> Buf(size_t(Da->sqld));
  std::vector<short> Ind(size_t(Da->sqld));
  for (int I = 0; I < Da->sqld; ++I) {
    Buf[size_t(I)].resize(size_t(Da->sqlvar[I].sqllen) + 2);
    Da->sqlvar[I].sqldata = Buf[size_t(I)].data();
    Da->sqlvar[I].sqlind = &Ind[size_t(I)];
  }
  if (Api.isc_dsql_execute(Status, Trans.Handle(), &Stmt, SQL_DIALECT_V6, nullptr))
    RaiseFbError(Api, Status, "bare execute: ");
  Rows = 0;
  while (Api.isc_dsql_fetch(Status, &Stmt, SQL_DIALECT_V6, Da) == 0) {
    for (int I = 0; I < Da->sqld; ++I)
      Check += Buf[size_t(I)][0] + Ind[size_t(I)];
    ++Rows;
  }
  Api.isc_dsql_free_statement(Status, &Stmt, DSQL_drop);
  return Seconds(Start);
}

} // namespace kx::bench
