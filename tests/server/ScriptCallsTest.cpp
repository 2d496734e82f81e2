// Where the login and the logout call the script layer: the script layer is
// replaced by recording doubles (through the script services), so the tests
// see each call in order and can make compiling fail or a procedure raise.
#include "SessionFixture.h"

#include "base/Exceptions.h"
#include "data/ScriptPorts.h"
#include "data/Session.h"
#include "server/MainServer.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace kxtest {
namespace {

// The one log that the doubles share by reference, so calls made by different objects and sessions
// end up in a single ordered list. Lock covers Calls only; the three flags are read without it, so
// a test sets them before it sends the request that depends on them.
struct TScriptRecord {
  std::mutex Lock;
  std::vector<std::string> Calls;
  bool CompileErrors = false;
  bool OpenRaises = false;
  bool CloseRaises = false;

  void Add(std::string Call) {
    std::lock_guard L(Lock);
    Calls.push_back(std::move(Call));
  }
  // Hands over the list and leaves an empty one behind, so each Take shows only the calls since
  // the previous Take.
  std::vector<std::string> Take() {
    std::lock_guard L(Lock);
    return std::exchange(Calls, {});
  }
};

class TRecordingManager : public kx::TScriptManager {
public:
  TRecordingManager(kx::TMetaData& MD, TScriptRecord& R) : TScriptManager(&MD), FR(R) {}
  void CompileAll() override { FR.Add("CompileAll"); }
  // Leaves no entry in Calls, so the expected lists don't depend on how often the server asks.
  bool HasErrors() const override { return FR.CompileErrors; }

private:
  TScriptRecord& FR;
};

class TRecordingRunner : public kx::TRunScript {
public:
  TRecordingRunner(kx::TSession& S, TScriptRecord& R) : TRunScript(S), FR(R) {}
  bool LoadBin() override {
    FR.Add("LoadBin " + (Script ? Script->Name : std::string("(none)")));
    return true;
  }
  void BindVars() override { FR.Add("BindVars"); }
  // The name is recorded before the flags are checked, so a procedure that raises still shows up
  // in Calls. Each flag affects one name: with OpenRaises set, DATABASE_CLOSE still returns true.
  // The result Variant is left untouched.
  bool TryRunProc(std::string_view Name, const std::vector<kx::Variant>&, kx::Variant&,
                  uint32_t) override {
    FR.Add("Run " + std::string(Name));
    if ((Name == "DATABASE_OPEN" && FR.OpenRaises) || (Name == "DATABASE_CLOSE" && FR.CloseRaises))
      throw kx::Exception(std::string(Name) + " failed in the script");
    return true;
  }

private:
  TScriptRecord& FR;
};

class TRecordingExtRunners : public kx::TExtRunManager {
public:
  explicit TRecordingExtRunners(TScriptRecord& R) : FR(R) {}
  void Init() override { FR.Add("ExtRunMan.Init"); }

private:
  TScriptRecord& FR;
};

// Passes the same record to each double it makes. The doubles keep a reference to it, so the
// record must outlive them all.
class TRecordingServices : public kx::IScriptServices {
public:
  explicit TRecordingServices(TScriptRecord& R) : FR(R) {}
  std::unique_ptr<kx::TScriptManager> NewScriptManager(kx::TMetaData& MD) override {
    return std::make_unique<TRecordingManager>(MD, FR);
  }
  std::unique_ptr<kx::TRunScript> NewRunScript(kx::TSession& S) override {
    return std::make_unique<TRecordingRunner>(S, FR);
  }
  std::unique_ptr<kx::TExtRunManager> NewExtRunManager(kx::TSession&) override {
    return std::make_unique<TRecordingExtRunners>(FR);
  }

private:
  TScriptRecord& FR;
};

class ScriptCalls : public ::testing::Test {
protected:
  // The static database is built by the first test and reused by later ones in the same process,
  // while the server is new for each test. That is why the first login of a test records
  // CompileAll again.
  void SetUp() override {
    static const std::string Db = BuildDemoDatabase("scripts");
    kx::SetScriptServices(&Services);
    Server = std::make_unique<TInProcessServer>("scripts", "[demo]\nDatabase=" + Db + "\n");
  }
  void TearDown() override {
    // The server goes first, while the services its sessions were made with are still registered;
    // the global pointer is then cleared before the Services member it points to is destroyed.
    Server.reset();
    kx::SetScriptServices(nullptr);
  }
  std::string LogIn(TBrowser& B) { return LogInToDemo(B); }
  // The session list is locked for the lookup only; the shared pointer keeps the session alive
  // after that. It is empty once the browser has logged out.
  std::shared_ptr<kx::TSession> SessionOf(const TBrowser& B) {
    std::lock_guard L(Server->Server().Sessions());
    return Server->Server().Sessions().FindSession(B.Cookie("demo_browserid"), "demo");
  }

  // Declared before Services and Server because members are destroyed in reverse order, so the
  // record goes last.
  TScriptRecord Record;
  TRecordingServices Services{Record};
  std::unique_ptr<TInProcessServer> Server;
};

using TCalls = std::vector<std::string>;

TEST_F(ScriptCalls, LoginCompilesOnceAndOpensTheDatabaseModule) {
  TBrowser A(Server->Port()), B(Server->Port());
  EXPECT_EQ(LogIn(A), "?fm=2");
  EXPECT_EQ(Record.Take(), (TCalls{"CompileAll", "ExtRunMan.Init", "LoadBin WebMain", "BindVars",
                                   "Run DATABASE_OPEN"}));
  // The second login finds the design compiled.
  LogIn(B);
  EXPECT_EQ(Record.Take(),
            (TCalls{"ExtRunMan.Init", "LoadBin WebMain", "BindVars", "Run DATABASE_OPEN"}));

  // A script's close event, then the module's DATABASE_CLOSE.
  SessionOf(A)->OnDatabaseClose = [&](kx::TSession&) { Record.Add("OnDatabaseClose"); };
  EXPECT_EQ(A.Get("/demo/?logout").Status, 200);
  EXPECT_EQ(Record.Take(), (TCalls{"OnDatabaseClose", "Run DATABASE_CLOSE"}));
}

TEST_F(ScriptCalls, CompileErrorsStartNoRunner) {
  Record.CompileErrors = true;
  TBrowser A(Server->Port());
  EXPECT_EQ(LogIn(A), "?compileerror");
  // The list stops at CompileAll: no runner was loaded and DATABASE_OPEN was not run.
  EXPECT_EQ(Record.Take(), (TCalls{"CompileAll"}));
}

TEST_F(ScriptCalls, ARaisingDatabaseOpenSendsTheBrowserToTheRuntimeError) {
  Record.OpenRaises = true;
  TBrowser A(Server->Port());
  EXPECT_EQ(LogIn(A), "?runtimeerror");
  THttpReply Page = A.Get("/demo/?runtimeerror");
  EXPECT_EQ(Page.Status, 200);
  EXPECT_NE(Page.Body.find("<title>Runtime error</title>"), std::string::npos) << Page.Body;
  EXPECT_NE(Page.Body.find("DATABASE_OPEN failed in the script"), std::string::npos);
}

TEST_F(ScriptCalls, CloseErrorsAreLoggedAndTheLogoutGoesOn) {
  Record.CloseRaises = true;
  TBrowser A(Server->Port());
  LogIn(A);
  // Both close steps now raise. Finding both messages in the log shows that the failing event did
  // not keep DATABASE_CLOSE from running.
  SessionOf(A)->OnDatabaseClose = [](kx::TSession&) { throw kx::Exception("event failed"); };
  THttpReply Out = A.Get("/demo/?logout");
  EXPECT_EQ(Out.Status, 200);
  EXPECT_NE(Out.Body.find("url=/demo/"), std::string::npos);
  EXPECT_FALSE(SessionOf(A));
  const std::string Log = Server->Folder().Log();
  EXPECT_NE(Log.find("Logout: OnDatabaseClose: Exception: event failed"), std::string::npos) << Log;
  EXPECT_NE(Log.find("Logout: DATABASE_CLOSE: Exception: DATABASE_CLOSE failed in the script"),
            std::string::npos);
}

} // namespace
} // namespace kxtest
