// Multi-threaded requests of the scripts' HTTP client in the running
// server: the demo's WebMain starts them from its request handler against a
// local HTTP server of the test; their events run at the session's next
// request and never inside other script code, go with the session at
// logout, are capped per session, and the server stops cleanly with
// requests still running.
#include "SessionFixture.h"
#include "TestWaits.h"
#include "script/LocalHttpServer.h"

#include "base/SqlLiterals.h"
#include "base/Utf8.h"
#include "data/DBEngine.h"
#include "script/ScriptServices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

namespace kxtest {
namespace {

// The handler's commands (query field "do"); %URL% is the local server,
// %FILE% a file every finished or failed request appends a line to.
const char* const Module = R"(
var Log: String; Kept: THttpClient;
procedure Note(const S: String);
var L: TStringList;
begin
  Log := Log + S + ';';
  L := TStringList.Create;
  if FileExists('%FILE%') then L.LoadFromFile('%FILE%');
  L.Add(S); L.SaveToFile('%FILE%'); L.Free;
end;
procedure Finished(Sender: TObject);
begin
  Note('finish ' + IntToStr(THttpClient(Sender).ResponseStatusCode) + ' ' +
    THttpClient(Sender).Content);
  Kept := THttpClient(Sender);
end;
procedure Failed(Sender: TObject; const ErrorMsg: String);
begin Note('error ' + ErrorMsg); end;
function Start(const Url: String): THttpClient;
begin
  Result := THttpClient.Create; Result.MultiThreaded := True;
  Result.OnFinish := @Finished; Result.OnError := @Failed;
  Result.Send('GET', Url);
end;
function Handle(Sender: TObject; var ARequest: TFPHTTPConnectionRequest;
  var AResponse: TFPHTTPConnectionResponse): Boolean;
var Q: String; C: THttpClient; S: TStringStream; I: Integer; T: TDateTime;
begin
  Result := True;
  Q := ARequest.QueryFields.Values['do'];
  if Q = 'wait' then begin
    C := THttpClient.Create; C.MultiThreaded := True;
    C.OnFinish := @Finished; C.OnError := @Failed;
    S := TStringStream.Create(''); C.ContentStream := S;
    C.Send('GET', '%URL%/hello');
    I := C.ConnectionCount;
    T := Now;
    while (C.ConnectionCount > 0) and (Now - T < 10 / 86400) do ;
    AResponse.Content := IntToStr(I) + ' ' + IntToStr(C.ConnectionCount) + ' [' + Log + '] [' +
      S.DataString + ']';
  end else if Q = 'start' then begin
    Start('%URL%/hello'); AResponse.Content := 'started';
  end else if Q = 'fail' then begin
    Start('http://ann:s3cret@127.0.0.1:1/x'); AResponse.Content := 'started';
  end else if Q = 'hold' then begin
    for I := 1 to 3 do Start('%URL%/stall');
    AResponse.Content := 'holding';
  end else if Q = 'cap' then begin
    try
      for I := 1 to 17 do Start('%URL%/stall');
    except
      on E: Exception do AResponse.Content := IntToStr(I) + ' ' + E.Message;
    end;
  end else if Q = 'terminate' then begin
    C := Start('%URL%/stall'); I := C.ConnectionCount; C.Terminate;
    AResponse.Content := IntToStr(I) + ' ' + IntToStr(C.ConnectionCount);
  end else if Q = 'block' then begin
    C := THttpClient.Create;
    try C.Send('GET', '%URL%/stall'); except on E: Exception do Note('block ' + E.Message); end;
    AResponse.Content := 'unblocked';
  end else if Q = 'log' then
    AResponse.Content := Log
  else if Q = 'kept' then
    AResponse.Content := Kept.Content;
end;
procedure DATABASE_OPEN; begin Session.OnHandleRequest := @Handle; end;
)";

class HttpClientThreads : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Db() = BuildDemoDatabase("httpthreads"); }
  static std::string& Db() {
    static std::string Path;
    return Path;
  }
  void SetUp() override {
    Local = std::make_unique<TLocalHttpServer>([](const TSeenRequest& R) {
      if (R.Target == "/stall") {
        TLocalReply Held;
        Held.RawParts = {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf"};
        Held.Hold = true;
        return Held;
      }
      return Answer(200, "hello");
    });
    Notes = std::filesystem::path(Db()).parent_path().string() + "/httpthreads-notes.txt";
    std::filesystem::remove(Notes);
    std::string Source = kx::StringReplaceAll(Module, "%URL%", Local->Url(""));
    Source = kx::StringReplaceAll(Source, "%FILE%", Notes);
    {
      kx::TDBEngine E;
      E.SetDatabase(Db());
      E.Connect();
      E.Execute("update kx_scripts set script = " + kx::SqlTextLiteral(Source) +
                " where name = 'WebMain';\ndelete from kx_scripts where id >= 90;\n"
                "update kx_main set actions = '';\n");
      E.Disconnect();
    }
    kx::InstallScriptServices(kx::TScriptOptions{});
    Server = std::make_unique<TInProcessServer>("httpthreads", "[demo]\nDatabase=" + Db() + "\n");
    B = std::make_unique<TBrowser>(Server->Port());
    ASSERT_EQ(LogInToDemo(*B), "?fm=2");
  }
  void TearDown() override {
    B.reset();
    Server.reset();
    Local.reset();
    kx::UninstallScriptServices();
  }
  std::string Do(const std::string& What) { return B->Get("/demo/?api&do=" + What).Body; }
  std::string NotesText() const {
    std::ifstream F(Notes);
    std::stringstream S;
    S << F.rdbuf();
    return S.str();
  }

  std::unique_ptr<TLocalHttpServer> Local;
  std::unique_ptr<TInProcessServer> Server;
  std::unique_ptr<TBrowser> B;
  std::string Notes;
};

TEST_F(HttpClientThreads, EventsRunAtTheNextRequestOnly) {
  // The transfer ends while the handler still runs: its event waits, and
  // the script's own stream gets nothing (the copy answered into its own).
  EXPECT_EQ(Do("wait"), "1 0 [] []");
  EXPECT_EQ(Do("log"), "finish 200 hello;");
  EXPECT_EQ(Do("log"), "finish 200 hello;");
  // Sender was the thread's copy, freed after the call.
  EXPECT_NE(Do("kept").find("Exception class"), std::string::npos);
}

TEST_F(HttpClientThreads, ErrorsReachOnErrorWithoutSecrets) {
  EXPECT_EQ(Do("fail"), "started");
  ASSERT_TRUE(WaitFor([&] { return Do("log") != ""; }, 10000));
  const std::string Log = Do("log");
  EXPECT_TRUE(Log.starts_with("error HTTP request to http://127.0.0.1:1/x failed: ")) << Log;
  EXPECT_EQ(Log.find("s3cret"), std::string::npos) << Log;
  EXPECT_EQ(Server->Folder().Log().find("s3cret"), std::string::npos);
}

TEST_F(HttpClientThreads, QueuedEventsGoWithTheSessionAtLogout) {
  EXPECT_EQ(Do("start"), "started");
  ASSERT_TRUE(WaitFor([&] { return Local->Seen().size() == 1; }, 10000));
  // Time for the thread to end and queue its event.
  std::this_thread::sleep_for(kx::test::Scaled(std::chrono::milliseconds(300)));
  EXPECT_EQ(B->Get("/demo/?logout").Status, 200);
  ASSERT_EQ(LogInToDemo(*B), "?fm=2");
  EXPECT_EQ(Do("log"), "");
  EXPECT_EQ(NotesText(), "");
}

TEST_F(HttpClientThreads, TerminateDetachesWhatRuns) {
  EXPECT_EQ(Do("terminate"), "1 0");
  // Whether or not the request got out, it ends without an event.
  std::this_thread::sleep_for(kx::test::Scaled(std::chrono::milliseconds(300)));
  EXPECT_EQ(Do("log"), "");
}

TEST_F(HttpClientThreads, SixteenRunningPerSession) {
  EXPECT_EQ(Do("cap"), "17 Too many HTTP requests running");
  EXPECT_EQ(Do("log"), "");
}

TEST_F(HttpClientThreads, TwoHundredFiftySixRunningInTheProcess) {
  // Sixteen sessions of sixteen held requests each fill the process. Each
  // logs in from an address of its own: one user holds at most four
  // sessions from one address.
  std::vector<std::unique_ptr<TBrowser>> Others;
  EXPECT_EQ(Do("cap"), "17 Too many HTTP requests running");
  for (int I = 1; I < 16; ++I) {
    Others.push_back(std::make_unique<TBrowser>(Server->Port(), "127.0.1." + std::to_string(I)));
    ASSERT_EQ(LogInToDemo(*Others.back()), "?fm=2");
    EXPECT_EQ(Others.back()->Get("/demo/?api&do=cap").Body, "17 Too many HTTP requests running");
  }
  TBrowser Last(Server->Port(), "127.0.2.1");
  ASSERT_EQ(LogInToDemo(Last), "?fm=2");
  EXPECT_EQ(Last.Get("/demo/?api&do=cap").Body, "1 Too many HTTP requests running");
}

TEST_F(HttpClientThreads, TheServerStopsWithRequestsRunning) {
  EXPECT_EQ(Do("hold"), "holding");
  ASSERT_TRUE(WaitFor([&] { return Local->Seen().size() == 3; }, 10000));
  // Stops and joins the held requests; their events are dropped.
  Server.reset();
  EXPECT_EQ(NotesText(), "");
}

TEST_F(HttpClientThreads, TheServerStopsWhileAScriptWaitsForAnAnswer) {
  // The script's own request, in its connection thread and without a
  // time-out, to a server that never finishes its answer.
  std::thread Blocked([this] { Do("block"); });
  const bool Sent = WaitFor([&] { return Local->Seen().size() == 1; }, 10000);
  auto Stopping = std::async(std::launch::async, [this] { Server.reset(); });
  const bool InTime =
      Stopping.wait_for(kx::test::Scaled(std::chrono::seconds(20))) == std::future_status::ready;
  // Else the held answer ends, so that the stop and the suite go on.
  if (!InTime) Local->Release();
  Stopping.wait();
  Blocked.join();
  EXPECT_TRUE(Sent);
  EXPECT_TRUE(InTime) << "the stop waited for the script's request";
  EXPECT_TRUE(NotesText().starts_with("block HTTP request terminated: " + Local->Url("/stall")))
      << NotesText();
}

} // namespace
} // namespace kxtest
