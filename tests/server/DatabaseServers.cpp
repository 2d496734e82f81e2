#include "DatabaseServers.h"

#include "TestWaits.h"

#include "base/FileText.h"
#include "data/DBEngine.h"
#include "db/SqlQuery.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace kxtest {

namespace fs = std::filesystem;

int RunCommandLine(const std::string& Line, std::string* Out) {
  FILE* P = ::popen(Line.c_str(), "r");
  if (!P) return -1;
  char Buf[4096];
  size_t N;
  while ((N = std::fread(Buf, 1, sizeof Buf, P)) > 0)
    if (Out) Out->append(Buf, N);
  const int Status = ::pclose(P);
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

namespace {

std::string ServerScript() {
  return std::string(KX_SOURCE_DIR) + "/scripts/firebird-server";
}

} // namespace

TDatabaseServer::TDatabaseServer(const std::string& Name) {
  const char* Root = std::getenv("KX_FIREBIRD_SERVERS");
  const std::string Base =
      Root && *Root ? std::string(Root) : fs::temp_directory_path().string() + "/kx-fbservers";
  FDir = Base + "/" + Name + "-" + std::to_string(::getpid());
  fs::remove_all(FDir);
  Start();
  FPassword = kx::ReadFileText(FDir + "/SYSDBA.password");
  while (!FPassword.empty() && (FPassword.back() == '\n' || FPassword.back() == '\r'))
    FPassword.pop_back();
}

TDatabaseServer::~TDatabaseServer() {
  Stop();
  std::error_code Ec;
  if (!std::getenv("KX_KEEP_TEST_TMP")) fs::remove_all(FDir, Ec);
}

void TDatabaseServer::Start() {
  std::string Out;
  ASSERT_EQ(RunCommandLine(ServerScript() + " start " + FDir, &Out), 0) << Out;
  FPort = std::atoi(Out.c_str());
  ASSERT_GT(FPort, 0) << Out;
}

void TDatabaseServer::Stop() {
  RunCommandLine(ServerScript() + " stop " + FDir);
}

void TDatabaseServer::Kill() {
  const int Pid = std::atoi(kx::ReadFileText(FDir + "/firebird.pid").c_str());
  ASSERT_GT(Pid, 0);
  ASSERT_EQ(::kill(Pid, SIGKILL), 0);
  ASSERT_TRUE(WaitFor([&] { return !fs::exists("/proc/" + std::to_string(Pid)); }, 10000));
  Stop(); // forgets its pid
}

int TDatabaseServer::Isql(const std::string& Path, const std::string& Sql, std::string* Out) const {
  const std::string File = FDir + "/script.sql";
  {
    std::FILE* F = std::fopen(File.c_str(), "w");
    if (!F) return -1;
    std::fputs(Sql.c_str(), F);
    std::fclose(F);
  }
  return RunCommandLine("isql-fb -q -bail -user SYSDBA -password '" + FPassword + "' -i " + File +
                            " '" + Database(Path) + "' 2>&1",
                        Out);
}

TDesigner::TDesigner(const TCaseDatabase& Db)
    : FConnection(kx::DBClient()), FTransaction(FConnection) {
  FConnection.DatabaseName = Db.Database;
  FConnection.Password = Db.Password;
  FConnection.Open();
  FTransaction.Params = {"write", "read_committed", "rec_version", "wait"};
}

void TDesigner::Run(const std::string& Sql) {
  FTransaction.EnsureActive();
  FConnection.ExecuteDirect(Sql, &FTransaction);
}

void TDesigner::Commit() {
  FTransaction.Commit();
}

std::string TDesigner::Value(const std::string& Sql) {
  kx::TFbTransaction Read(FConnection);
  Read.Params = {"read", "read_committed", "rec_version", "nowait"};
  kx::TSqlQuery Q;
  Q.Database = &FConnection;
  Q.SetTransaction(&Read);
  Q.SQL = Sql;
  Q.Open();
  const std::string V = Q.IsEmpty() ? "" : Q.Fields(0).IsNull() ? "<null>" : Q.Fields(0).AsString();
  Q.Close();
  Read.Commit();
  return V;
}

} // namespace kxtest
