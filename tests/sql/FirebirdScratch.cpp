/*
 * Gives the tests an embedded Firebird whose files lie in a folder named by the process id. Asking
 * for the client first makes that folder and points the engine's environment variables into it,
 * then loads the library. Connections and query helpers build on that one client; folder and
 * client are function statics, made once on first use.
 */
#include "FirebirdScratch.h"

#include "db/FbClient.h"
#include "db/Statement.h"
#include "db/Transaction.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace kx::test {

namespace fs = std::filesystem;

namespace {

// Removes the scratch folder when the process ends; the tests have dropped
// their databases by then.
struct TScratchFolder {
  std::string Path;
  ~TScratchFolder() {
    // With an error code a failed removal is not thrown; an exception leaving a destructor would
    // end the process.
    std::error_code Ignored;
    fs::remove_all(Path, Ignored);
  }
};

} // namespace

const std::string& FirebirdScratchDir() {
  static const TScratchFolder Folder{[] {
    const char* Tmp = std::getenv("KX_TEST_TMP");
    std::string D =
        std::string(Tmp && *Tmp ? Tmp : "/tmp/kx-test-sql") + "/sql-" + std::to_string(getpid());
    fs::create_directories(D + "/fb-lock");
    fs::create_directories(D + "/fb-tmp");
    setenv("FIREBIRD_LOCK", (D + "/fb-lock").c_str(), 1);
    setenv("FIREBIRD_TMP", (D + "/fb-tmp").c_str(), 1);
    return D;
  }()};
  return Folder.Path;
}

std::shared_ptr<TFbClient> FirebirdClient() {
  static const std::shared_ptr<TFbClient> Client = [] {
    // As the folder is complete before the client is, static destruction releases this reference
    // first and removes the folder after it.
    FirebirdScratchDir();
    const char* Lib = std::getenv("KX_FBCLIENT");
    return TFbClient::Load(Lib && *Lib ? Lib : "libfbclient.so.2");
  }();
  return Client;
}

std::unique_ptr<TFbConnection> CreateScratchDatabase(const std::string& Path) {
  auto Conn = std::make_unique<TFbConnection>(FirebirdClient());
  Conn->DatabaseName = Path;
  fs::create_directories(fs::path(Path).parent_path());
  fs::remove(Path);
  Conn->CreateDatabase();
  return Conn;
}

std::vector<std::string> QueryRows(TFbConnection& Conn, TFbTransaction& Trans,
                                   const std::string& Sql) {
  TFbStatement S(Conn);
  S.Prepare(Trans, Sql, false);
  S.Execute(Trans);
  std::vector<std::string> Result;
  while (S.Fetch()) {
    std::string Row;
    // Each value is followed by "|", the last one too: 1 and a null give "1|<null>|".
    for (int I = 0; I < S.ColumnCount(); ++I)
      Row += (S.IsNull(I) ? std::string("<null>") : S.GetValue(I).AsString()) + "|";
    Result.push_back(Row);
  }
  return Result;
}

std::vector<std::string> QueryRows(TFbConnection& Conn, const std::string& Sql) {
  TFbTransaction Read(Conn);
  Read.Params = {"read", "read_committed", "rec_version", "nowait"};
  return QueryRows(Conn, Read, Sql);
}

} // namespace kx::test
