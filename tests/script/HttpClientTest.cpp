// The scripts' HTTP client in a script's own thread, against local HTTP and
// HTTPS servers the suite starts (never beyond loopback): answers and
// errors, form posts, redirects with their credentials, passwords, the idle
// time-out, Terminate, certificates, and kept connections.
#include "LocalHttpServer.h"
#include "ScriptApiRun.h"
#include "TestWaits.h"

#include "base/AppSettings.h"
#include "base/Utf8.h"

#include <gtest/gtest.h>

#include <regex>

namespace kx::test {
namespace {

using kxtest::TLocalHttpServer;
using kxtest::TLocalReply;
using kxtest::TSeenRequest;

class HttpClient : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Other() = std::make_unique<TLocalHttpServer>([](const TSeenRequest&) {
      return kxtest::Answer(200, "elsewhere", {{"Set-Cookie", "sid=planted; Path=/"}});
    });
    Local() = std::make_unique<TLocalHttpServer>(Route);
    Tls() = std::make_unique<TLocalHttpServer>(
        [](const TSeenRequest&) { return kxtest::Answer(200, "over tls"); }, true);
  }
  static void TearDownTestSuite() {
    Local().reset();
    Other().reset();
    Tls().reset();
  }
  void SetUp() override {
    Local()->ClearSeen();
    Other()->ClearSeen();
  }
  void TearDown() override { AppSettings().HttpClientCAFile.clear(); }

  static std::unique_ptr<TLocalHttpServer>& Local() {
    static std::unique_ptr<TLocalHttpServer> S;
    return S;
  }
  static std::unique_ptr<TLocalHttpServer>& Other() {
    static std::unique_ptr<TLocalHttpServer> S;
    return S;
  }
  static std::unique_ptr<TLocalHttpServer>& Tls() {
    static std::unique_ptr<TLocalHttpServer> S;
    return S;
  }

  static TLocalReply Route(const TSeenRequest& R) {
    const std::string& T = R.Target;
    if (T == "/missing") return kxtest::Answer(404, "missing");
    if (T == "/hello") return kxtest::Answer(200, "hello", {{"Content-Type", "text/plain"}});
    if (T.starts_with("/chain/")) {
      const int N = std::stoi(T.substr(7));
      if (N == 0) return kxtest::Answer(200, "end of chain");
      return kxtest::Answer(302, "moved", {{"Location", "/chain/" + std::to_string(N - 1)}});
    }
    if (T == "/see-other") return kxtest::Answer(303, "", {{"Location", "/hello"}});
    if (T == "/to-file") return kxtest::Answer(302, "", {{"Location", "file:///etc/passwd"}});
    if (T == "/to-other") return kxtest::Answer(302, "", {{"Location", Other()->Url("/landing")}});
    if (T == "/private") {
      if (R.Header("Authorization") == "Basic YW5uOnMzY3JldA==")
        return kxtest::Answer(200, "welcome");
      return kxtest::Answer(401, "who?", {{"WWW-Authenticate", "Basic realm=\"test\""}});
    }
    if (T == "/stall") {
      TLocalReply Stall;
      Stall.RawParts = {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst"};
      Stall.Hold = true;
      return Stall;
    }
    if (T == "/trickle") {
      TLocalReply Slow;
      Slow.RawParts = {"HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\n", "ab", "cd", "ef", "gh"};
      Slow.PauseMs = 150;
      return Slow;
    }
    if (T == "/early") {
      TLocalReply Early;
      Early.RawParts = {"HTTP/1.1 103 Early Hints\r\nLink: </style.css>\r\n\r\n",
                        "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"};
      return Early;
    }
    if (T == "/cookie")
      return kxtest::Answer(200, "set", {{"Set-Cookie", "sid=abc123; Path=/; HttpOnly"}});
    return kxtest::Answer(200, "seen");
  }

  // The script with %A% (the local server), %B% (the other origin) and
  // %S% (the TLS server) put in; its Trace lines, or the error.
  static std::string Run(const std::string& Source) {
    std::string S = StringReplaceAll(Source, "%A%", Local()->Url(""));
    S = StringReplaceAll(S, "%B%", Other()->Url(""));
    S = StringReplaceAll(S, "%S%", Tls()->Url(""));
    S = StringReplaceAll(S, "%P%", std::to_string(Local()->Port()));
    return RunApiScript(S);
  }
};

struct TCase {
  const char* Name;
  std::string Source;
  const char* Expected;
};

void RunCases(const std::vector<TCase>& Cases, std::string (*Run)(const std::string&)) {
  for (const TCase& C : Cases)
    EXPECT_EQ(Run(C.Source), C.Expected) << "case " << C.Name;
}

TEST_F(HttpClient, AnswersAndTheirErrors) {
  RunCases(
      {
          {"NotFoundIsAnAnswer",
           "procedure Main; var C: THttpClient; begin C := THttpClient.Create;\n"
           "  C.Send('GET', '%A%/missing');\n"
           "  Trace(IntToStr(C.ResponseStatusCode) + ' ' + C.ResponseStatusText + ' ' + "
           "C.Content);\n"
           "  Trace(C.ServerHTTPVersion); end;",
           "404 Not Found missing\n1.1"},
          {"HeadersOfTheResponse",
           "procedure Main; var C: THttpClient; begin C := THttpClient.Create;\n"
           "  C.Send('GET', '%A%/hello');\n"
           "  Trace(C.ResponseHeaders.Values['Content-Type']); end;",
           " text/plain"},
          {"AnInterimAnswerIsNotTheAnswer",
           "procedure Main; var C: THttpClient; begin C := THttpClient.Create;\n"
           "  C.Send('GET', '%A%/early'); Trace(IntToStr(C.ResponseStatusCode) + ' ' +\n"
           "  IntToStr(C.ResponseHeaders.Count) + ' ' + C.Content); end;",
           "200 1 ok"},
          {"IntoTheScriptsStream",
           "procedure Main; var C: THttpClient; S: TStringStream; begin\n"
           "  C := THttpClient.Create; S := TStringStream.Create('old text');\n"
           "  C.ContentStream := S; C.Send('GET', '%A%/hello');\n"
           "  Trace(S.DataString + ' ' + C.Content); end;",
           "hello hello"},
          {"OnlyHttpAndHttps",
           "procedure Main; var C: THttpClient; begin C := THttpClient.Create;\n"
           "  C.Send('GET', 'file:///etc/passwd'); end;",
           "! Only http and https URLs are allowed: file:///etc/passwd"},
          {"NoRedirectToAFile",
           "procedure Main; var C: THttpClient; begin C := THttpClient.Create;\n"
           "  C.AllowRedirect := True; C.Send('GET', '%A%/to-file'); end;",
           "! Only http and https URLs are allowed: file:///etc/passwd"},
          {"NoUserInfoInErrors",
           "procedure Main; var C: THttpClient; begin C := THttpClient.Create;\n"
           "  C.Send('GET', 'ftp://ann:s3cret@127.0.0.1/x'); end;",
           "! Only http and https URLs are allowed: ftp://127.0.0.1/x"},
          // A URL the parser refuses still loses its password: one with a
          // "/" in it, or without the "//".
          {"NoSecretOfAnInvalidUrlInErrors",
           "procedure Main; var C: THttpClient; begin C := THttpClient.Create;\n"
           "  try C.Send('GET', 'http://ann:s3/cret@127.0.0.1/x');\n"
           "  except on E: Exception do Trace(E.Message); end;\n"
           "  C.Send('GET', 'ann:s3cret@127.0.0.1/x'); end;",
           "Invalid URL: http://127.0.0.1/x\n! Invalid URL: 127.0.0.1/x"},
          {"AMethodIsAToken",
           "procedure Main; var C: THttpClient; begin C := THttpClient.Create;\n"
           "  C.Send('GET / HTTP/1.1'#13#10'X:', '%A%/'); end;",
           "! Invalid HTTP method: GET / HTTP/1.1\r\nX:"},
          {"NoLineBreakInAHeader",
           "procedure Main; var C: THttpClient; begin C := THttpClient.Create;\n"
           "  C.AddHeader('X-Note', 'a'); C.RequestHeaders[0] := 'X-Note: a'#13#10'Evil: 1';\n"
           "  C.Send('GET', '%A%/'); end;",
           "! Invalid request header: a line break in X-Note"},
      },
      Run);
  // libcurl's own words follow; they name the time it tried, which varies.
  const std::string Refused =
      Run("procedure Main; var C: THttpClient; begin C := THttpClient.Create;\n"
          "  C.Send('GET', 'http://ann:s3cret@127.0.0.1:1/'); end;");
  EXPECT_TRUE(
      Refused.starts_with("! HTTP request to http://127.0.0.1:1/ failed: Failed to connect"))
      << Refused;
}

TEST_F(HttpClient, HeadersByName) {
  EXPECT_EQ(
      Run("procedure Main; var C: THttpClient; begin C := THttpClient.Create;\n"
          "  C.AddHeader('X-One', '1'); C.AddHeader('x-one', '2'); C.AddHeader('X-Two', 'b');\n"
          "  Trace(IntToStr(C.IndexOfHeader('X-TWO')) + ' ' + C.GetHeader('X-One') + ' ' +\n"
          "    IntToStr(C.RequestHeaders.Count) + ' [' + C.GetHeader('none') + ']');\n"
          "  C.Send('PUT', '%A%/'); end;"),
      "1 2 2 []");
  const std::vector<TSeenRequest> Seen = Local()->Seen();
  ASSERT_EQ(Seen.size(), 1u);
  EXPECT_EQ(Seen[0].Method, "PUT");
  EXPECT_EQ(Seen[0].Header("X-One"), "2");
  EXPECT_EQ(Seen[0].Header("X-Two"), "b");
}

TEST_F(HttpClient, FormPostBodyAndItsKeptType) {
  EXPECT_EQ(Run("procedure Main; var C: THttpClient; L: TStringList; begin\n"
                "  C := THttpClient.Create; L := TStringList.Create;\n"
                "  L.Add('a=1'); L.Add('b=x y'); L.Add('c=&=/');\n"
                "  C.FormPost('%A%/form', L);\n"
                "  if C.RequestBody = nil then Trace('body released');\n"
                "  C.Send('GET', '%A%/after'); Trace(C.Content); end;"),
            "body released\nseen");
  const std::vector<TSeenRequest> Seen = Local()->Seen();
  ASSERT_EQ(Seen.size(), 2u);
  EXPECT_EQ(Seen[0].Method, "POST");
  EXPECT_EQ(Seen[0].Body, "a=1&b=x%20y&c=%26%3D%2F");
  EXPECT_EQ(Seen[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(Seen[1].Method, "GET");
  EXPECT_EQ(Seen[1].Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(Seen[1].Body, "");
}

TEST_F(HttpClient, StreamFormPostBodies) {
  struct TRow {
    const char* Name;
    const char* Fields; // script statements filling L
    const char* FieldName;
    const char* FileName;
    const char* Parts; // the body with B for the boundary
  };
  const TRow Rows[] = {
      {"OnlyTheFileNamedWithoutItsFolder", "", "'doc'", "'/tmp/in/report.txt'",
       "--B\r\nContent-Disposition: form-data; name=\"doc\"; filename=\"report.txt\"\r\n"
       "Content-Type: application/octet-string\r\n\r\nfile bytes\r\n--B--\r\n"},
      {"FieldsBeforeTheFile", "L.Add('n=seven'); L.Add('m=two words');", "'f'", "'a.bin'",
       "--B\r\nContent-Disposition: form-data; name=\"n\"\r\n\r\nseven\r\n"
       "--B\r\nContent-Disposition: form-data; name=\"m\"\r\n\r\ntwo words\r\n"
       "--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.bin\"\r\n"
       "Content-Type: application/octet-string\r\n\r\nfile bytes\r\n--B--\r\n"},
      {"QuotesAndLineBreaksInNamesAreEncoded", "L.Add('x\"y=1');", "'f\"'#13#10'Content-Type: a'",
       "'a\"'#10'.txt'",
       "--B\r\nContent-Disposition: form-data; name=\"x%22y\"\r\n\r\n1\r\n"
       "--B\r\nContent-Disposition: form-data; name=\"f%22%0D%0AContent-Type: a\"; "
       "filename=\"a%22%0A.txt\"\r\nContent-Type: application/octet-string\r\n\r\nfile "
       "bytes\r\n--B--\r\n"},
  };
  for (const TRow& R : Rows) {
    Local()->ClearSeen();
    const std::string Source =
        std::string("procedure Main; var C: THttpClient; L: TStringList; S: TStringStream; begin\n"
                    "  C := THttpClient.Create; L := TStringList.Create;\n"
                    "  S := TStringStream.Create('file bytes'); S.Position := 4;\n  ") +
        R.Fields + "\n  C.StreamFormPost('%A%/upload', L, " + R.FieldName + ", " + R.FileName +
        ", S); Trace(C.Content); end;";
    EXPECT_EQ(Run(Source), "seen") << R.Name;
    const std::vector<TSeenRequest> Seen = Local()->Seen();
    ASSERT_EQ(Seen.size(), 1u) << R.Name;
    std::smatch M;
    const std::string Type = Seen[0].Header("Content-Type");
    ASSERT_TRUE(std::regex_match(Type, M,
                                 std::regex("multipart/form-data; boundary=([0-9a-f]{8}"
                                            "_multipart_boundary)")))
        << R.Name << ": " << Type;
    EXPECT_EQ(Seen[0].Body, StringReplaceAll(R.Parts, "--B", "--" + M[1].str())) << R.Name;
  }
}

TEST_F(HttpClient, Redirects) {
  RunCases(
      {
          {"NotFollowedByDefault",
           "procedure Main; var C: THttpClient; begin C := THttpClient.Create;\n"
           "  C.Send('GET', '%A%/chain/2'); Trace(IntToStr(C.ResponseStatusCode) + ' ' +\n"
           "  C.Content); end;",
           "302 moved"},
          {"AChainToItsEnd",
           "procedure Main; var C: THttpClient; begin C := THttpClient.Create;\n"
           "  C.AllowRedirect := True; C.Send('GET', '%A%/chain/3');\n"
           "  Trace(IntToStr(C.ResponseStatusCode) + ' ' + C.Content); end;",
           "200 end of chain"},
          {"AsManyAsMaxRedirects",
           "procedure Main; var C: THttpClient; begin C := THttpClient.Create;\n"
           "  C.AllowRedirect := True; C.MaxRedirects := 3; C.Send('GET', '%A%/chain/3');\n"
           "  Trace(C.Content); C.MaxRedirects := 2; C.Send('GET', '%A%/chain/3'); end;",
           "end of chain\n! Maximum allowed redirects reached: 2"},
          {"TheScriptChangesTheTarget",
           "procedure Redirected(Sender: TObject; const ASrc: String; var ADest: String);\n"
           "begin Trace(Copy(ASrc, Pos('/chain', ASrc), 20) + ' > ' +\n"
           "  Copy(ADest, Pos('/chain', ADest), 20)); ADest := '%A%/hello'; end;\n"
           "procedure Main; var C: THttpClient; begin C := THttpClient.Create;\n"
           "  C.AllowRedirect := True; C.OnRedirect := @Redirected;\n"
           "  C.Send('GET', '%A%/chain/5'); Trace(C.Content); end;",
           "/chain/5 > /chain/4\nhello"},
          {"SeeOtherGoesOnAsAGet",
           "procedure Main; var C: THttpClient; L: TStringList; begin C := THttpClient.Create;\n"
           "  L := TStringList.Create; L.Add('a=1');\n"
           "  C.AllowRedirect := True; C.FormPost('%A%/see-other', L); Trace(C.Content); end;",
           "hello"},
      },
      Run);
}

TEST_F(HttpClient, CredentialsStayWithTheirOrigin) {
  EXPECT_EQ(Run("procedure Main; var C: THttpClient; begin C := THttpClient.Create;\n"
                "  C.AllowRedirect := True; C.UserName := 'ann'; C.Password := 's3cret';\n"
                "  C.AddHeader('Authorization', 'Bearer token-1'); C.AddHeader('X-Keep', 'k');\n"
                "  C.Cookies.Add('sid=42');\n"
                "  C.Send('GET', '%A%/to-other'); Trace(C.Content); Trace(C.Cookies.Text); end;"),
            "elsewhere\nsid=42\n");
  const std::vector<TSeenRequest> First = Local()->Seen(), Then = Other()->Seen();
  ASSERT_EQ(First.size(), 1u);
  ASSERT_EQ(Then.size(), 1u);
  EXPECT_EQ(First[0].Header("Authorization"), "Bearer token-1");
  EXPECT_EQ(First[0].Header("Cookie"), "sid=42");
  EXPECT_EQ(Then[0].Target, "/landing");
  EXPECT_FALSE(Then[0].HasHeader("Authorization"));
  EXPECT_FALSE(Then[0].HasHeader("Cookie"));
  EXPECT_EQ(Then[0].Header("X-Keep"), "k");
  // The user name and password alone: basic credentials for the origin only.
  Local()->ClearSeen();
  Other()->ClearSeen();
  EXPECT_EQ(Run("procedure Main; var C: THttpClient; begin C := THttpClient.Create;\n"
                "  C.AllowRedirect := True; C.UserName := 'ann'; C.Password := 's3cret';\n"
                "  C.Send('GET', '%A%/to-other'); Trace(C.Content); end;"),
            "elsewhere");
  ASSERT_EQ(Local()->Seen().size(), 1u);
  ASSERT_EQ(Other()->Seen().size(), 1u);
  EXPECT_EQ(Local()->Seen()[0].Header("Authorization"), "Basic YW5uOnMzY3JldA==");
  EXPECT_FALSE(Other()->Seen()[0].HasHeader("Authorization"));
}

TEST_F(HttpClient, PasswordAsked) {
  EXPECT_EQ(
      Run("procedure Ask(Sender: TObject; var RepeatRequest: Boolean);\n"
          "begin Trace('asked ' + IntToStr(THttpClient(Sender).ResponseStatusCode));\n"
          "  if THttpClient(Sender).UserName = '' then begin\n"
          "    THttpClient(Sender).UserName := 'ann'; THttpClient(Sender).Password := 's3cret';\n"
          "    RepeatRequest := True; end; end;\n"
          "procedure Main; var C: THttpClient; begin C := THttpClient.Create;\n"
          "  C.OnPassword := @Ask; C.Send('GET', '%A%/private');\n"
          "  Trace(IntToStr(C.ResponseStatusCode) + ' ' + C.Content);\n"
          "  C.Password := 'wrong'; C.Send('GET', '%A%/private');\n"
          "  Trace(IntToStr(C.ResponseStatusCode) + ' ' + C.Content); end;"),
      "asked 401\n200 welcome\nasked 401\n401 who?");
}

TEST_F(HttpClient, CookiesTheServerSetGoBack) {
  EXPECT_EQ(Run("procedure Main; var C: THttpClient; begin C := THttpClient.Create;\n"
                "  C.Send('GET', '%A%/cookie'); Trace(C.Cookies.Text);\n"
                "  C.Send('GET', '%A%/next'); end;"),
            "sid=abc123\n");
  const std::vector<TSeenRequest> Seen = Local()->Seen();
  ASSERT_EQ(Seen.size(), 2u);
  EXPECT_EQ(Seen[1].Header("Cookie"), "sid=abc123");
}

TEST_F(HttpClient, IdleTimeOutAndTerminate) {
  RunCases(
      {
          {"NoByteForTheTimeOut",
           "procedure Main; var C: THttpClient; begin C := THttpClient.Create;\n"
           "  C.IOTimeout := 300; C.Send('GET', '%A%/stall'); end;",
           "! HTTP request to %A%/stall timed out: no data for 300 ms"},
          {"SlowButMovingIsNoTimeOut",
           "procedure Main; var C: THttpClient; begin C := THttpClient.Create;\n"
           // A pause of 150 ms between the parts; the time-out well past it.
           "  C.IOTimeout := " +
               std::to_string(kx::test::ScaledMs(400)) +
               "; C.Send('GET', '%A%/trickle'); Trace(C.Content); end;",
           "abcdefgh"},
          {"TerminatedFromAnEvent",
           "procedure Got(Sender: TObject; const ContentLength, CurrentPos: Int64);\n"
           "begin Trace(IntToStr(CurrentPos) + ' of ' + IntToStr(ContentLength));\n"
           "  THttpClient(Sender).Terminate; end;\n"
           "procedure Main; var C: THttpClient; begin C := THttpClient.Create;\n"
           "  C.OnDataReceived := @Got;\n"
           "  try C.Send('GET', '%A%/stall'); except on E: Exception do Trace(E.Message); end;\n"
           "  if C.Terminated then Trace('terminated'); end;",
           "5 of 100\nHTTP request terminated: %A%/stall\nterminated"},
          {"HeadersBeforeTheBody",
           "var C: THttpClient;\n"
           "procedure Headers(Sender: TObject); begin Trace('headers ' +\n"
           "  IntToStr(C.ResponseStatusCode) + ' [' + C.Content + ']'); end;\n"
           "procedure Main; begin C := THttpClient.Create; C.OnHeaders := @Headers;\n"
           "  C.Send('GET', '%A%/hello'); Trace(C.Content); end;",
           "headers 200 []\nhello"},
      },
      [](const std::string& S) {
        std::string Out = Run(S);
        return StringReplaceAll(Out, Local()->Url(""), "%A%");
      });
}

TEST_F(HttpClient, CertificatesAreChecked) {
  const std::string Get = "procedure Main; var C: THttpClient; begin C := THttpClient.Create;\n"
                          "  %OPT% C.Send('GET', '%S%/'); Trace(C.Content); end;";
  const std::string Refused = Run(StringReplaceAll(Get, "%OPT%", ""));
  EXPECT_TRUE(Refused.starts_with("! HTTP request to " + Tls()->Url("/") + " failed: SSL"))
      << Refused;
  // No script may switch the check off: a private CA is named in the
  // configuration instead.
  const std::string Off = Run(StringReplaceAll(Get, "%OPT%", "C.VerifySSLCertificate := False;"));
  EXPECT_TRUE(Off.starts_with("compile: ")) << Off;
  EXPECT_NE(Off.find("VerifySSLCertificate"), std::string::npos) << Off;
  AppSettings().HttpClientCAFile = kxtest::TTestCertificates::Get().CaFile;
  EXPECT_EQ(Run(StringReplaceAll(Get, "%OPT%", "")), "over tls");
}

TEST_F(HttpClient, ThroughTheNamedProxyOnly) {
  EXPECT_EQ(Run("procedure Main; var C: THttpClient; begin C := THttpClient.Create;\n"
                "  C.Proxy.Host := '127.0.0.1'; C.Proxy.Port := %P%;\n"
                "  C.Send('GET', 'http://kexora.invalid/via'); Trace(C.Content); end;"),
            "seen");
  const std::vector<TSeenRequest> Seen = Local()->Seen();
  ASSERT_EQ(Seen.size(), 1u);
  EXPECT_EQ(Seen[0].Target, "http://kexora.invalid/via");
}

TEST_F(HttpClient, ConnectionsKeptOrClosed) {
  EXPECT_EQ(Run("procedure Main; var C: THttpClient; begin C := THttpClient.Create;\n"
                "  C.Send('GET', '%A%/1'); C.Send('GET', '%A%/2');\n"
                "  if C.Connected then Trace('kept');\n"
                "  C.KeepConnection := False; C.Send('GET', '%A%/3'); C.Send('GET', '%A%/4');\n"
                "  if not C.Connected then Trace('closed'); end;"),
            "kept\nclosed");
  const std::vector<TSeenRequest> Seen = Local()->Seen();
  ASSERT_EQ(Seen.size(), 4u);
  EXPECT_EQ(Seen[0].Connection, Seen[1].Connection);
  EXPECT_NE(Seen[2].Connection, Seen[3].Connection);
}

} // namespace
} // namespace kx::test
