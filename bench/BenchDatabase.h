// What the benchmarks of the demo share about its database: which engine
// serves it (the file opened by the embedded engine in this process, or the
// same file through the private Firebird server whose folder
// KX_FIREBIRD_SERVER names, as scripts/firebird-server starts it and the
// browser tests read it), and the texts of the statements the server
// prepares while a request runs, so that an anchor runs the very same SQL.
#pragma once

#include "data/DBEngine.h"
#include "db/FbClient.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace kxbench {

struct TBenchDatabase {
  std::string Engine;   // "embedded" or "server"
  std::string Database; // the Database= value
  std::string Password; // the server's SYSDBA password; empty for the embedded engine

  bool OnServer() const { return !Password.empty(); }
  // A connection section of the web server's configuration.
  std::string Section(const std::string& Conn) const {
    return "[" + Conn + "]\nDatabase=" + Database + "\n" +
           (OnServer() ? "DBPwd=" + Password + "\n" : std::string());
  }
  // A pair's name with its engine, for bench/run-all's table.
  std::string Name(const std::string& Pair) const { return Pair + " (" + Engine + ")"; }
};

// The database of the file at Path (absolute; built through the embedded
// engine and closed): the file itself, or it on the private server of
// $KX_FIREBIRD_SERVER, which runs as this user and so reads the file.
inline TBenchDatabase BenchDatabaseOf(const std::string& Path) {
  const char* Dir = std::getenv("KX_FIREBIRD_SERVER");
  if (!Dir || !*Dir) return {"embedded", Path, ""};
  auto Read = [&](const std::string& File) {
    std::ifstream In(std::string(Dir) + "/" + File);
    std::string Line;
    if (!std::getline(In, Line) || Line.empty())
      throw std::runtime_error("KX_FIREBIRD_SERVER=" + std::string(Dir) + ": no " + File +
                               " (scripts/firebird-server start " + Dir + ")");
    return Line;
  };
  return {"server", "127.0.0.1/" + Read("port") + ":" + Path, Read("SYSDBA.password")};
}

// While it lives, the texts of the statements the process prepares or runs
// at once, in their order, and how many blobs it opens and transactions it
// starts, through the client library's entry points (which every
// connection calls through the one loaded library). On a database server
// each of these is a round trip.
class TStatementLog {
public:
  explicit TStatementLog(kx::TFbClient& Api) : FApi(Api) {
    std::lock_guard L(Mutex());
    if (Current()) throw std::logic_error("one statement log at a time");
    Current() = this;
    FPrepare = Api.isc_dsql_prepare;
    FImmediate = Api.isc_dsql_execute_immediate;
    FOpenBlob = Api.isc_open_blob2;
    FStart = Api.isc_start_multiple;
    Api.isc_dsql_prepare = &Prepare;
    Api.isc_dsql_execute_immediate = &Immediate;
    Api.isc_open_blob2 = &OpenBlob;
    Api.isc_start_multiple = &Start;
  }
  ~TStatementLog() {
    std::lock_guard L(Mutex());
    FApi.isc_dsql_prepare = FPrepare;
    FApi.isc_dsql_execute_immediate = FImmediate;
    FApi.isc_open_blob2 = FOpenBlob;
    FApi.isc_start_multiple = FStart;
    Current() = nullptr;
  }
  TStatementLog(const TStatementLog&) = delete;
  TStatementLog& operator=(const TStatementLog&) = delete;

  std::vector<std::string> Prepared() const {
    std::lock_guard L(Mutex());
    return FPrepared;
  }
  std::vector<std::string> RunAtOnce() const {
    std::lock_guard L(Mutex());
    return FRunAtOnce;
  }
  int BlobsOpened() const {
    std::lock_guard L(Mutex());
    return FBlobs;
  }
  int TransactionsStarted() const {
    std::lock_guard L(Mutex());
    return FStarts;
  }

private:
  static std::mutex& Mutex() {
    static std::mutex M;
    return M;
  }
  static TStatementLog*& Current() {
    static TStatementLog* Log = nullptr;
    return Log;
  }
  static std::string Text(unsigned short Length, const ISC_SCHAR* Sql) {
    return Length ? std::string(Sql, Length) : std::string(Sql);
  }
  static ISC_STATUS Prepare(ISC_STATUS* Status, isc_tr_handle* Trans, isc_stmt_handle* Stmt,
                            unsigned short Length, const ISC_SCHAR* Sql, unsigned short Dialect,
                            XSQLDA* Da) {
    decltype(&::isc_dsql_prepare) Next;
    {
      std::lock_guard L(Mutex());
      Current()->FPrepared.push_back(Text(Length, Sql));
      Next = Current()->FPrepare;
    }
    return Next(Status, Trans, Stmt, Length, Sql, Dialect, Da);
  }
  static ISC_STATUS Immediate(ISC_STATUS* Status, isc_db_handle* Db, isc_tr_handle* Trans,
                              unsigned short Length, const ISC_SCHAR* Sql, unsigned short Dialect,
                              const XSQLDA* Da) {
    decltype(&::isc_dsql_execute_immediate) Next;
    {
      std::lock_guard L(Mutex());
      Current()->FRunAtOnce.push_back(Text(Length, Sql));
      Next = Current()->FImmediate;
    }
    return Next(Status, Db, Trans, Length, Sql, Dialect, Da);
  }

  static ISC_STATUS OpenBlob(ISC_STATUS* Status, isc_db_handle* Db, isc_tr_handle* Trans,
                             isc_blob_handle* Blob, ISC_QUAD* Id, ISC_USHORT Length,
                             const ISC_UCHAR* Bpb) {
    decltype(&::isc_open_blob2) Next;
    {
      std::lock_guard L(Mutex());
      ++Current()->FBlobs;
      Next = Current()->FOpenBlob;
    }
    return Next(Status, Db, Trans, Blob, Id, Length, Bpb);
  }
  static ISC_STATUS Start(ISC_STATUS* Status, isc_tr_handle* Trans, short Count, void* Teb) {
    decltype(&::isc_start_multiple) Next;
    {
      std::lock_guard L(Mutex());
      ++Current()->FStarts;
      Next = Current()->FStart;
    }
    return Next(Status, Trans, Count, Teb);
  }

  kx::TFbClient& FApi;
  decltype(&::isc_dsql_prepare) FPrepare = nullptr;
  decltype(&::isc_dsql_execute_immediate) FImmediate = nullptr;
  decltype(&::isc_open_blob2) FOpenBlob = nullptr;
  decltype(&::isc_start_multiple) FStart = nullptr;
  std::vector<std::string> FPrepared, FRunAtOnce;
  int FBlobs = 0, FStarts = 0;
};

// The statements of a page, as a page's anchor runs them: Prepared without
// the design stamp's, the server's own check at the start of a request
// (data/DBEngine.h), which a page without a session would not run.
inline std::vector<std::string> PageStatements(const std::vector<std::string>& Prepared) {
  std::vector<std::string> Page;
  for (const std::string& Sql : Prepared)
    if (Sql != kx::DesignStampSql) Page.push_back(Sql);
  return Page;
}

} // namespace kxbench
