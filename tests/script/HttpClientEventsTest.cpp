// The events of multi-threaded HTTP requests on a session of a real
// database: they wait for the session's next request (RunBackgroundEvents,
// which the dispatcher calls) and run in the runner that set them; once
// that runner is gone (its form closed) they are dropped.
#include "LocalHttpServer.h"
#include "ScriptHost.h"
#include "ScriptSession.h"
#include "TestWaits.h"
#include "data/TestDatabase.h"

#include "base/Utf8.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "model/KxForm.h"
#include "script/ScriptErrors.h"
#include "script/ScriptServices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace kx::test {
namespace {

using Strings = std::vector<std::string>;

// Starts a multi-threaded GET of Url whose OnFinish traces what came back.
const char* const Starter = "procedure Done(Sender: TObject); begin\n"
                            "  Trace('done ' + THttpClient(Sender).Content); end;\n"
                            "procedure Go; var C: THttpClient; begin\n"
                            "  C := THttpClient.Create; C.MultiThreaded := True;\n"
                            "  C.OnFinish := @Done; C.Send('GET', '%URL%'); end;\n";

class HttpClientEvents : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Client();
    Db() = BuildTestDatabase("tally");
  }
  static std::string& Db() {
    static std::string Path;
    return Path;
  }
  void SetUp() override {
    TakeTrace();
    ClearLastScriptError();
    InstallScriptServices(TraceOptions());
    Local = std::make_unique<kxtest::TLocalHttpServer>(
        [](const kxtest::TSeenRequest&) { return kxtest::Answer(200, "hi"); });
    const std::string Source = StringReplaceAll(Starter, "%URL%", Local->Url("/"));
    Tally = std::make_unique<TScriptSession>(
        Db(), std::vector<TScriptRow>{{0, skWebMain, "WebMain", Source},
                                      {1, skWebForm, "MembersModule", Source}});
    ASSERT_FALSE(Tally->Session().GetScriptMan().HasErrors())
        << MessageText(Tally->Session().GetScriptMan());
  }
  void TearDown() override {
    Tally.reset();
    Local.reset();
    UninstallScriptServices();
  }
  // Until the local server has answered one request more, and a moment for
  // the request's thread to end.
  void AwaitAnswer(size_t Count) {
    for (int I = 0; I < 200 && Local->Seen().size() < Count; ++I)
      std::this_thread::sleep_for(kx::test::Scaled(std::chrono::milliseconds(20)));
    ASSERT_EQ(Local->Seen().size(), Count);
    std::this_thread::sleep_for(kx::test::Scaled(std::chrono::milliseconds(300)));
  }

  std::unique_ptr<kxtest::TLocalHttpServer> Local;
  std::unique_ptr<TScriptSession> Tally;
};

TEST_F(HttpClientEvents, RunAtTheSessionsNextRequest) {
  TSession& S = Tally->Session();
  // The session's WebMain runner, as the login loads it.
  TRunScript& Main = S.RunScript();
  Main.Script = S.GetScriptMan().FindScriptByName("WebMain");
  ASSERT_TRUE(Main.LoadBin());
  Main.BindVars();
  Variant R;
  ASSERT_TRUE(Main.TryRunProc("Go", {}, R));
  AwaitAnswer(1);
  EXPECT_EQ(TakeTrace(), Strings{});
  S.RunBackgroundEvents();
  EXPECT_EQ(TakeTrace(), Strings{"done hi"});
  S.RunBackgroundEvents();
  EXPECT_EQ(TakeTrace(), Strings{});
}

TEST_F(HttpClientEvents, DroppedOnceTheirRunnerIsGone) {
  TSession& S = Tally->Session();
  TSsRecordSet& RS = S.AddRecordSet(Tally->Design(1));
  Variant R;
  ASSERT_TRUE(RS.Runner->TryRunProc("Go", {}, R));
  AwaitAnswer(1);
  S.FreeForm(*RS.GetFormCopy());
  S.ReleaseFreedForms();
  S.RunBackgroundEvents();
  EXPECT_EQ(TakeTrace(), Strings{});
}

} // namespace
} // namespace kx::test
