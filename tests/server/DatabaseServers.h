// What the tests of the application's database on a Firebird server, and of
// a designer working beside the web server, share: private servers of
// Debian's firebird3.0-server (scripts/firebird-server), each with its own
// folder, port and SYSDBA password; the designer's own attachment; and a
// customer's record page with the commands on it.
#pragma once

#include "SessionFixture.h"

#include "db/Connection.h"
#include "db/Transaction.h"

#include <gtest/gtest.h>

#include <string>

namespace kxtest {

// Runs a shell command line; its exit status, and its standard output in Out.
int RunCommandLine(const std::string& Line, std::string* Out = nullptr);

// One private Firebird server, started by the project's script in a folder
// of its own under KX_FIREBIRD_SERVERS (whose cleanup stops what a crashed
// test left running); stopped with the object.
class TDatabaseServer {
public:
  explicit TDatabaseServer(const std::string& Name);
  ~TDatabaseServer();
  TDatabaseServer(const TDatabaseServer&) = delete;
  TDatabaseServer& operator=(const TDatabaseServer&) = delete;

  // Starts it again on the same port, with the same password.
  void Start();
  // Its orderly stop (SIGTERM): the server ends every attachment.
  void Stop();
  // Its crash: no attachment hears of the end.
  void Kill();

  int Port() const { return FPort; }
  const std::string& Password() const { return FPassword; }
  // The Database= value of a file on this server.
  std::string Database(const std::string& Path) const {
    return "127.0.0.1/" + std::to_string(FPort) + ":" + Path;
  }
  // A connection section of the web server's configuration.
  std::string Section(const std::string& Conn, const std::string& Path) const {
    return "[" + Conn + "]\nDatabase=" + Database(Path) + "\nDBPwd=" + FPassword + "\n";
  }
  // Runs Sql with isql-fb on the server, as another client (the designer)
  // does; its exit status, with its output in Out.
  int Isql(const std::string& Path, const std::string& Sql, std::string* Out = nullptr) const;

private:
  std::string FDir;
  int FPort = 0;
  std::string FPassword;
};

// The engine a case of both runs on: the embedded one in this process, or
// a private server.
enum class TEngine { Embedded, Server };

// Where a case's application database is reached: its Database= value and
// password (empty on the embedded engine).
struct TCaseDatabase {
  std::string Database;
  std::string Password;
  // The connection section "[demo]" of the web server's configuration.
  std::string Section() const {
    return "[demo]\nDatabase=" + Database + "\n" +
           (Password.empty() ? "" : "DBPwd=" + Password + "\n");
  }
};

// A parameterised suite whose server rows share one private server, started
// by the first of them (in a folder named Name) and stopped after the last.
template <class TCase>
class TDatabaseServerSuite : public ::testing::TestWithParam<TCase> {
protected:
  static void TearDownTestSuite() {
    delete FServer;
    FServer = nullptr;
  }
  // The database file at Path, on Engine.
  static TCaseDatabase DatabaseOn(TEngine Engine, const std::string& Path, const char* Name) {
    if (Engine == TEngine::Embedded) return {Path, ""};
    if (!FServer) FServer = new TDatabaseServer(Name);
    return {FServer->Database(Path), FServer->Password()};
  }

private:
  static inline TDatabaseServer* FServer = nullptr;
};

// The designer: an attachment to the application's database of its own (on
// the embedded engine one in this process, since the engine holds the file
// for its process; on a server one over the network) whose statements run
// in a transaction that waits for locks, as the desktop designer's do.
class TDesigner {
public:
  explicit TDesigner(const TCaseDatabase& Db);
  // Runs Sql in the designer's transaction, started when none runs.
  void Run(const std::string& Sql);
  void Commit();
  // Runs Sql and commits.
  void RunAndCommit(const std::string& Sql) {
    Run(Sql);
    Commit();
  }
  // The first column of the first row Sql reads, as committed now: "" for
  // no row, "<null>" for a Null.
  std::string Value(const std::string& Sql);

private:
  kx::TFbConnection FConnection;
  kx::TFbTransaction FTransaction;
};

// A customer's record page and the commands on it, in one browser.
struct TCustomerEdit {
  TBrowser& B;
  int Rec;
  std::string Token;

  std::string Url() const { return "/demo/?fm=2&rec=" + std::to_string(Rec); }
  THttpReply Open() {
    THttpReply R = B.Get(Url());
    Token = FreshOf(R.Body);
    return R;
  }
  THttpReply Change(const std::string& Field) {
    return B.Post(Url() + "&fieldchange", Field + "&fresh=" + Token);
  }
  THttpReply Save() { return B.Post(Url() + "&post", "fresh=" + Token); }
};

} // namespace kxtest
