// What the session tests share: the Firebird engine loaded into the test
// process, demo-style application databases built with the demo's own
// builder, the server object running in this process on a loopback port
// (so tests reach its session list, its clock and its hooks), and a browser
// that keeps its cookies between requests.
#pragma once

#include "ServerHarness.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kx {
class TMainServer;
}

namespace kxtest {

// The embedded engine of the test process (lock and temporary folders in the
// scratch folder), also made the process's database client.
void LoadEngine();
// A new database file as built from the demo application's design folder:
// a copy of the one built for the run (see BuiltDatabases.h). Without users
// (but with its roles and interfaces) when WithUsers is false. Returns its
// absolute path. Edit, when given, changes a copy of the design folder
// before the build; Stem then names the edit within the test program.
std::string BuildDemoDatabase(const std::string& Stem, bool WithUsers = true,
                              const std::function<void(const std::string& DesignDir)>& Edit = {});
// Replaces the first From in the file at Path (a design file a test edits)
// by To; fails the test when From is not there.
void ReplaceInFile(const std::string& Path, const std::string& From, const std::string& To);
// Adds column 499 to the products' list (form 4 of the design folder
// Design): field f499 of t4, a text the build makes, which a test then
// makes the column it needs (one computed by its own expression).
void AddProductsListColumn(const std::string& Design);
// A database built anew from the demo design, for a test of what the build stamps.
std::string BuildDemoDatabaseAfresh(const std::string& Stem);
// Moves the design timestamp of a database on, as saving in the designer does.
void TouchDesign(const std::string& DatabasePath);
// The first column of the first row Sql reads from the database, on an
// attachment of its own ("" when it reads no row).
std::string FirstValueOf(const std::string& DatabasePath, const std::string& Sql);

// The server object on a free port, serving the application folder Name with
// the given connection sections ("[demo]\nDatabase=...\n") and further keys
// of the server section ("MaxSessions=2\n"; "DebugMode=0\n" turns off the
// debug lines, which are on by default here). Answers tells whether the
// server on a port is up (by default: "/" answers 200 over plain HTTP; a
// server with UseSSL=1 needs a TLS client's).
class TInProcessServer {
public:
  TInProcessServer(const std::string& Name, const std::string& Connections,
                   const std::string& ServerKeys = "",
                   const std::function<bool(int Port)>& Answers = nullptr);
  ~TInProcessServer();
  int Port() const { return FPort; }
  kx::TMainServer& Server() { return *FServer; }
  const TAppFolder& Folder() const { return *FFolder; }

private:
  int FPort = 0;
  std::unique_ptr<TAppFolder> FFolder;
  std::unique_ptr<kx::TMainServer> FServer;
  std::thread FThread;
};

// A browser of one cookie jar, at 127.0.0.1 or at another loopback address
// (Address). Headers are sent besides the browser's own; a "Host: ..." one
// replaces the default Host.
class TBrowser {
public:
  explicit TBrowser(int Port, std::string Address = "")
      : FPort(Port), FAddress(std::move(Address)) {}
  THttpReply Get(const std::string& Target, const std::vector<std::string>& Headers = {});
  THttpReply Post(const std::string& Target, const std::string& Body,
                  const std::string& ContentType = "application/x-www-form-urlencoded",
                  const std::vector<std::string>& Headers = {});
  // POST user and pwd to "?login" of the connection.
  THttpReply Login(const std::string& Conn, const std::string& User, const std::string& Pwd);
  std::string Cookie(const std::string& Name) const;
  void SetCookie(const std::string& Name, const std::string& Value) { FCookies[Name] = Value; }
  void ForgetCookies() { FCookies.clear(); }
  // How long a reply may take (scaled) before it counts as none (Status 0),
  // for a browser at an address of its own.
  void SetReplyTimeout(int Ms) { FReplyTimeoutMs = Ms; }

private:
  THttpReply Send(const std::string& Raw);
  std::string CookieHeader() const;
  int FPort;
  std::string FAddress;
  std::map<std::string, std::string> FCookies;
  int FReplyTimeoutMs = 120000;
};

// Opens the login page of "demo" and logs in; the URL the reply sends the
// browser to (empty, and a test failure, when the login is refused).
std::string LogInToDemo(TBrowser& B, const std::string& User = "admin",
                        const std::string& Pwd = "admin");

// application/x-www-form-urlencoded text of user and pwd.
std::string LoginBody(const std::string& User, const std::string& Pwd);

// A JSON reply's body; a discarded value when it is no JSON.
nlohmann::json JsonOf(const THttpReply& R);
// The "code" and "error" of a JSON error reply; 0 and "" for other replies.
int ErrorCode(const THttpReply& R);
std::string ErrorText(const THttpReply& R);
// A page's token: the value of its Mark attribute (a record page's
// data-fresh), "" when there is none.
std::string FreshOf(const std::string& Page, const std::string& Mark = "data-fresh=");

} // namespace kxtest
