// What the tests of the application's database on a Firebird server, and of
// a designer working beside the web server, share: private servers of
// Debian's firebird3.0-server (scripts/firebird-server), each with its own
// folder, port and SYSDBA password, on loopback or inside a network
// namespace the test makes, so that a test can stop the server (SIGSTOP) or
// drop its packets while the web server works on it; a kxwebsrv process of
// its own; the designer's own attachment; and a customer's record page with
// the commands on it.
#pragma once

#include "ServerHarness.h"
#include "SessionFixture.h"

#include "db/Connection.h"
#include "db/Transaction.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <memory>
#include <string>

namespace kxtest {

// Runs a shell command line; its exit status, and its standard output in Out.
int RunCommandLine(const std::string& Line, std::string* Out = nullptr);

// A network namespace of its own joined to this one by a veth pair, with an
// address on each end: a database server inside it is reached over a real
// link whose packets the test can drop (nftables inside the namespace, so
// nothing of the machine's own rules changes). Its name, link and addresses
// are unique to the process; one a crashed test process left is removed
// first. Removed with the object. Needs root, ip and nft.
class TIsolatedNetwork {
public:
  TIsolatedNetwork();
  ~TIsolatedNetwork();
  TIsolatedNetwork(const TIsolatedNetwork&) = delete;
  TIsolatedNetwork& operator=(const TIsolatedNetwork&) = delete;

  // Why it cannot be made here ("needs root", a missing program); empty
  // when it can.
  static std::string Unavailable();
  // False when it could not be made (the reason in Error()).
  bool Made() const { return FMade; }
  const std::string& Error() const { return FError; }
  // The prefix that runs a command inside it.
  std::string Inside() const { return "ip netns exec " + FName + " "; }
  // The address of its end of the link (where a server inside listens).
  const std::string& Address() const { return FInner; }
  // Every packet of the link dropped (true), or passed again.
  void DropPackets(bool Drop);

private:
  std::string FName, FLink, FOuter, FInner, FError;
  bool FMade = false;
  bool FDropping = false;
};

// One private Firebird server, started by the project's script in a folder
// of its own under KX_FIREBIRD_SERVERS (whose cleanup stops what a crashed
// test left running), inside Network when given; stopped with the object.
class TDatabaseServer {
public:
  explicit TDatabaseServer(const std::string& Name, const TIsolatedNetwork* Network = nullptr);
  ~TDatabaseServer();
  TDatabaseServer(const TDatabaseServer&) = delete;
  TDatabaseServer& operator=(const TDatabaseServer&) = delete;

  // Starts it again on the same port, with the same password.
  void Start();
  // Its orderly stop (SIGTERM): the server ends every attachment.
  void Stop();
  // Its crash: no attachment hears of the end.
  void Kill();
  // Its process stopped (SIGSTOP) and let go on (SIGCONT): the system still
  // takes its connections and packets, and nothing answers them.
  void Pause();
  void Resume();

  int Port() const { return FPort; }
  const std::string& Address() const { return FAddress; }
  const std::string& Password() const { return FPassword; }
  // The Database= value of a file on this server.
  std::string Database(const std::string& Path) const {
    return FAddress + "/" + std::to_string(FPort) + ":" + Path;
  }
  // A connection section of the web server's configuration.
  std::string Section(const std::string& Conn, const std::string& Path) const {
    return "[" + Conn + "]\nDatabase=" + Database(Path) + "\nDBPwd=" + FPassword + "\n";
  }
  // Runs Sql with isql-fb on the server, as another client (the designer)
  // does; its exit status, with its output in Out.
  int Isql(const std::string& Path, const std::string& Sql, std::string* Out = nullptr) const;

private:
  pid_t Pid() const;
  std::string FDir;
  std::string FInside; // the command prefix that runs the script in the network
  std::string FAddress = "127.0.0.1";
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

// What makes a database server stop answering: its process stopped
// (SIGSTOP), or every packet of its link dropped (its own network
// namespace, which needs root).
enum class TFault { Stopped, Unreachable };

// A private server with a fault the test turns on and off. Skipped() says
// why it cannot be made here (for Unreachable: not root, no ip or nft);
// Server() is null then.
class TFaultyDatabaseServer {
public:
  TFaultyDatabaseServer(const std::string& Name, TFault Fault);
  ~TFaultyDatabaseServer(); // the fault ends first
  const std::string& Skipped() const { return FSkipped; }
  TDatabaseServer* Server() const { return FServer.get(); }
  void BeginFault();
  void EndFault();
  // The threads of this process that wait in a system call on a socket to
  // the server, or on one still connecting: those left in the Firebird
  // client.
  int ThreadsWaiting() const;

private:
  TFault FFault;
  std::string FSkipped;
  std::unique_ptr<TIsolatedNetwork> FNetwork;
  std::unique_ptr<TDatabaseServer> FServer;
};

// A kxwebsrv process of its own on a port of its own, with the connection
// section Section. ServerKeys: further keys of the server section
// ("TrustedProxies=...\n").
struct TWebProcess {
  int Port;
  std::unique_ptr<TAppFolder> Folder;
  std::unique_ptr<TServerProcess> Process;

  TWebProcess(const std::string& Name, const std::string& Section,
              const std::string& ServerKeys = "");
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
