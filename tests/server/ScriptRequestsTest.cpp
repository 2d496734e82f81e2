// A script's request handler over real HTTP: the demo's WebMain module sets
// Session.OnHandleRequest when the database opens, and requests the server
// has no command for reach it after the login.
#include "SessionFixture.h"

#include "base/SqlLiterals.h"
#include "data/DBEngine.h"
#include "script/ScriptServices.h"

#include <gtest/gtest.h>

#include <fstream>

namespace kxtest {
namespace {

class ScriptRequests : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Db() = BuildDemoDatabase("scriptrequests"); }
  static std::string& Db() {
    static std::string Path;
    return Path;
  }
  void TearDown() override {
    Server.reset();
    kx::UninstallScriptServices();
  }
  // Serves the demo with WebMain holding the handler Handle (its body
  // given), logged in by B.
  // Without BodyOnly, HandlerBody is the whole handler with what it needs.
  void Serve(const std::string& HandlerBody, bool BodyOnly = true) {
    B.reset();
    Server.reset(); // its folder goes before the next server lays out its own
    kx::UninstallScriptServices();
    const std::string Source =
        (BodyOnly ? "function Handle(Sender: TObject; var ARequest: TFPHTTPConnectionRequest;\n"
                    "  var AResponse: TFPHTTPConnectionResponse): Boolean;\n"
                  : "") +
        HandlerBody + "\nprocedure DATABASE_OPEN; begin Session.OnHandleRequest := @Handle; end;\n";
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
    Server =
        std::make_unique<TInProcessServer>("scriptrequests", "[demo]\nDatabase=" + Db() + "\n");
    B = std::make_unique<TBrowser>(Server->Port());
    ASSERT_EQ(LogInToDemo(*B), "?fm=2");
  }
  std::unique_ptr<TInProcessServer> Server;
  std::unique_ptr<TBrowser> B;
};

TEST_F(ScriptRequests, StatusTypeAndBodyGoOutAsSet) {
  Serve("begin AResponse.Code := 201; AResponse.ContentType := 'application/json';\n"
        "  AResponse.Content := '{\"a\": [1, \"x\"]}'; Result := True; end;");
  THttpReply R = B->Get("/demo/?api");
  EXPECT_EQ(R.Status, 201);
  EXPECT_EQ(R.Header("Content-Type"), "application/json");
  EXPECT_EQ(R.Body, "{\"a\": [1, \"x\"]}");
}

TEST_F(ScriptRequests, RequestPartsAsTheScriptReadsThem) {
  Serve("begin AResponse.Content := ARequest.Method + ' ' + ARequest.PathInfo + ' [' +\n"
        "  ARequest.ScriptName + '] ' + ARequest.Query + #10 + ARequest.ContentFields.Text +\n"
        "  ARequest.QueryFields.Values['x'] + ' ' + ARequest.UserAgent + ' ' +\n"
        "  ARequest.ContentType + ' ' + IntToStr(ARequest.ContentLength);\n"
        "  Result := True; end;");
  THttpReply R = B->Post("/demo/?api&x=%41b", "a=1&b=two+words");
  EXPECT_EQ(R.Status, 200);
  EXPECT_EQ(R.Body, "POST /demo/ [] api&x=%41b\na=1\nb=two words\nAb  "
                    "application/x-www-form-urlencoded 15");
}

TEST_F(ScriptRequests, CookiesReadAndSetWithTheirAttributes) {
  Serve(
      "var K: TCookie; begin\n"
      "  if AResponse.Cookies.FindCookie('none') = nil then AResponse.Content := 'nil ';\n"
      "  AResponse.Content := AResponse.Content + IntToStr(AResponse.Cookies.IndexOfCookie('x'))\n"
      "    + ' ' + IntToStr(ARequest.CookieFields.Count);\n"
      "  K := AResponse.Cookies.Add; K.Name := 'pref'; K.Value := 'dark'; K.Path := '/demo/';\n"
      "  K.Domain := 'localhost'; K.Secure := True; K.HttpOnly := True;\n"
      "  K.Expires := EncodeDate(2030, 1, 2) + EncodeTime(3, 4, 5, 0);\n"
      "  K := AResponse.Cookies.Add; K.Name := 'gone'; K.Expire;\n"
      "  AResponse.Cookies.CookieByName('missing');\n"
      "  Result := True; end;");
  THttpReply R = B->Get("/demo/?api");
  // The error of CookieByName ends the handler: the error page, no cookies.
  EXPECT_NE(R.Body.find("Unknown cookie: &quot;missing&quot;"), std::string::npos) << R.Body;
  Serve("var K: TCookie; begin\n"
        "  if ARequest.CookieFields.Count > 0 then AResponse.Content := 'sent';\n"
        "  K := AResponse.Cookies.Add; K.Name := 'pref'; K.Value := 'dark'; K.Path := '/demo/';\n"
        "  K.Domain := 'localhost'; K.Secure := True; K.HttpOnly := True;\n"
        "  K.Expires := EncodeDate(2030, 1, 2) + EncodeTime(3, 4, 5, 0);\n"
        "  K := AResponse.Cookies.Add; K.Name := 'gone'; K.Expire;\n"
        "  Result := True; end;");
  R = B->Get("/demo/?api");
  EXPECT_EQ(R.Body, "sent");
  const std::vector<std::string> Set = R.AllHeaders("Set-Cookie");
  ASSERT_EQ(Set.size(), 2u);
  EXPECT_EQ(Set[0], "pref=dark; Domain=localhost; Path=/demo/; Expires=Wed, 02 Jan 2030 03:04:05 "
                    "GMT; HttpOnly; Secure");
  EXPECT_EQ(Set[1], "gone=; Expires=Thu, 01 Jan 1970 00:00:00 GMT");
}

TEST_F(ScriptRequests, HeaderValuesWithLineBreaksAreRefused) {
  Serve("begin AResponse.Location := 'a'#13'Set-Cookie: x=1'; Result := True; end;");
  THttpReply R = B->Get("/demo/?api");
  EXPECT_FALSE(R.HasHeader("Location"));
  EXPECT_TRUE(R.AllHeaders("Set-Cookie").empty());
  EXPECT_NE(R.Body.find("Location"), std::string::npos) << R.Body;
}

TEST_F(ScriptRequests, AHandlerAnsweringFalseLeavesTheUnknownRequestPage) {
  Serve("begin AResponse.Content := 'partial'; Result := False; end;");
  THttpReply R = B->Get("/demo/?api");
  EXPECT_EQ(R.Status, 400);
}

TEST_F(ScriptRequests, AnUploadIsReadThroughItsStream) {
  Serve(
      "var F: TUploadedFile; S: TStringStream; begin\n"
      "  F := ARequest.Files[0]; S := TStringStream.Create('');\n"
      "  S.CopyFrom(F.Stream, 0);\n"
      "  AResponse.Content := F.FieldName + ' ' + F.FileName + ' ' + F.ContentType + ' ' +\n"
      "    IntToStr(F.Size) + ' [' + ARequest.Content + '] ' + ARequest.ContentFields.Values['n']\n"
      "    + ' ' + S.DataString;\n"
      "  S.Free; F := ARequest.Files[1]; Result := True; end;");
  const std::string Body = "--XyZ\r\nContent-Disposition: form-data; name=\"n\"\r\n\r\nseven\r\n"
                           "--XyZ\r\nContent-Disposition: form-data; name=\"doc\"; "
                           "filename=\"a.txt\"\r\nContent-Type: text/plain\r\n\r\nline one\nline "
                           "two\r\n--XyZ--\r\n";
  THttpReply R = B->Post("/demo/?api", Body, "multipart/form-data; boundary=XyZ");
  // Files[1] is out of range: the handler fails after writing its text.
  EXPECT_NE(R.Body.find("List index (1) out of bounds"), std::string::npos) << R.Body;
  Serve(
      "var F: TUploadedFile; S: TStringStream; begin\n"
      "  F := ARequest.Files[0]; S := TStringStream.Create('');\n"
      "  S.CopyFrom(F.Stream, 0);\n"
      "  AResponse.Content := F.FieldName + ' ' + F.FileName + ' ' + F.ContentType + ' ' +\n"
      "    IntToStr(F.Size) + ' [' + ARequest.Content + '] ' + ARequest.ContentFields.Values['n']\n"
      "    + ' ' + S.DataString;\n"
      "  S.Free; Result := True; end;");
  R = B->Post("/demo/?api", Body, "multipart/form-data; boundary=XyZ");
  EXPECT_EQ(R.Body, "doc a.txt text/plain 17 [] seven line one\nline two")
      << Server->Folder().Log();
}

TEST_F(ScriptRequests, AKeptRequestFailsInTheNextOne) {
  Serve("var Kept: TFPHTTPConnectionRequest;\n"
        "function Handle(Sender: TObject; var ARequest: TFPHTTPConnectionRequest;\n"
        "  var AResponse: TFPHTTPConnectionResponse): Boolean;\n"
        "begin Result := True;\n"
        "  if Kept = nil then begin Kept := Session.Request;\n"
        "    if Kept = ARequest then AResponse.Content := 'same'; Exit; end;\n"
        "  AResponse.Content := Kept.Method; end;",
        false);
  EXPECT_EQ(B->Get("/demo/?api").Body, "same");
  THttpReply R = B->Get("/demo/?api");
  EXPECT_EQ(R.Body.find("GET"), std::string::npos) << R.Body;
  EXPECT_NE(R.Body.find("Exception class"), std::string::npos) << R.Body;
}

TEST_F(ScriptRequests, ASentReplyIsTheOnlyOne) {
  Serve("begin AResponse.Code := 202; AResponse.Content := 'early'; AResponse.SendContent;\n"
        "  if AResponse.ContentSent and AResponse.HeadersSent then AResponse.Content := 'late';\n"
        "  AResponse.SendContent; raise Exception.Create('after the reply'); end;");
  THttpReply R = B->Get("/demo/?api");
  EXPECT_EQ(R.Status, 202);
  EXPECT_EQ(R.Body, "early");
  EXPECT_NE(Server->Folder().Log().find("after the reply"), std::string::npos)
      << Server->Folder().Log();
}

TEST_F(ScriptRequests, SentContentArrivesWhileTheHandlerStillRuns) {
  Serve("var T: TDateTime; begin AResponse.Content := 'early'; AResponse.SendContent;\n"
        "  T := Now; while not FileExists(ARequest.QueryFields.Values['flag']) and\n"
        "    (Now - T < 20 / 86400) do ;\n"
        "  Result := True; end;");
  const std::string Release = Server->Folder().Dir() + "release";
  TRawConnection C(Server->Port());
  ASSERT_TRUE(C.Send("GET /demo/?api&flag=" + Release +
                     " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                     "Cookie: demo_browserid=" +
                     B->Cookie("demo_browserid") + "\r\n\r\n"));
  std::string Got;
  ASSERT_TRUE(WaitFor(
      [&] {
        Got += C.ReadAvailable();
        return Got.ends_with("early");
      },
      10000))
      << Got;
  // The handler is still waiting for the file: the connection is open.
  EXPECT_FALSE(C.Closed());
  EXPECT_EQ(StatusOf(Got), 200);
  std::ofstream(Release) << "go";
  Got += C.ReadUntilClosed(10000);
  EXPECT_TRUE(C.Closed());
  EXPECT_TRUE(Got.ends_with("\r\n\r\nearly")) << Got;
}

TEST_F(ScriptRequests, HeadersFirstThenTheBodyUntilTheConnectionCloses) {
  Serve("begin AResponse.ContentType := 'text/plain'; AResponse.SendHeaders;\n"
        "  AResponse.ContentType := 'text/html'; AResponse.Content := 'after the header';\n"
        "  if not AResponse.ContentSent then Result := True; end;");
  THttpReply R = B->Get("/demo/?api");
  EXPECT_EQ(R.Status, 200);
  EXPECT_EQ(R.Header("Content-Type"), "text/plain");
  EXPECT_FALSE(R.HasHeader("Content-Length"));
  EXPECT_EQ(R.Body, "after the header");
}

TEST_F(ScriptRequests, BodyAsLinesOrStreamAndTheStatusText) {
  Serve("begin AResponse.Contents.Add('one'); AResponse.Contents.Add('two');\n"
        "  AResponse.Code := 299; AResponse.CodeText := 'Fine';\n"
        "  AResponse.Contents.Add(AResponse.FirstHeaderLine); Result := True; end;");
  THttpReply R = B->Get("/demo/?api");
  EXPECT_EQ(R.StatusLine, "HTTP/1.1 299 Fine");
  EXPECT_EQ(R.Body, "one\ntwo\nHTTP/1.1 299 Fine\n");
  Serve("var S: TStringStream; begin S := TStringStream.Create('from a stream');\n"
        "  S.Position := 5; AResponse.ContentStream := S; AResponse.FreeContentStream := True;\n"
        "  Result := True; end;");
  EXPECT_EQ(B->Get("/demo/?api").Body, "from a stream");
}

} // namespace
} // namespace kxtest
