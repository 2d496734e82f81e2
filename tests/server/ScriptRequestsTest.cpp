// A script's request handler over real HTTP: the demo's WebMain module sets
// Session.OnHandleRequest when the database opens, and requests the server
// has no command for reach it after the login.
#include "SessionFixture.h"

#include "base/SqlLiterals.h"
#include "data/DBEngine.h"
#include "script/ScriptServices.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace kxtest {
namespace {

// Puts a Pascal request handler into the demo's WebMain module, starts a server over that database
// and logs in, then sends requests such as /demo/?api and compares the reply with what the script
// read or set. Serve does all the preparation and may be called again within a test to change the
// handler; Server and B are replaced together then. Most handlers write their findings into the
// response body, so the body is the window into the script. Raw connections take the browser's
// place where the HTTP version, the timing or the closing of the connection matters, and they
// borrow its session cookie.
class ScriptRequests : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Db() = BuildDemoDatabase("scriptrequests"); }
  // Set once for the suite and kept in a static, since each test has a fixture object of its own.
  static std::string& Db() {
    static std::string Path;
    return Path;
  }
  // The server stops first, so no request can still be running a script when the services are
  // uninstalled.
  void TearDown() override {
    Server.reset();
    kx::UninstallScriptServices();
  }
  // Serves the demo with WebMain holding the handler Handle (its body
  // given), logged in by B.
  // Without BodyOnly, HandlerBody is the whole handler with what it needs;
  // OnOpen runs in DATABASE_OPEN before the handler is set.
  void Serve(const std::string& HandlerBody, bool BodyOnly = true, const std::string& OnOpen = "") {
    // The browser belongs to the port of the old server, so it goes along with it. On the first
    // call these pointers are null and the resets do nothing.
    B.reset();
    Server.reset(); // its folder goes before the next server lays out its own
    kx::UninstallScriptServices();
    const std::string Source =
        (BodyOnly ? "function Handle(Sender: TObject; var ARequest: TFPHTTPConnectionRequest;\n"
                    "  var AResponse: TFPHTTPConnectionResponse): Boolean;\n"
                  : "") +
        HandlerBody + "\nprocedure DATABASE_OPEN; begin " + OnOpen +
        " Session.OnHandleRequest := @Handle; end;\n";
    {
      // The connection ends with this scope, before the server opens the same database.
      kx::TDBEngine E;
      E.SetDatabase(Db());
      E.Connect();
      // The start-up actions are emptied as well, so that nothing but the script decides where the
      // login lands.
      E.Execute("update kx_scripts set script = " + kx::SqlTextLiteral(Source) +
                " where name = 'WebMain';\ndelete from kx_scripts where id >= 90;\n"
                "update kx_main set actions = '';\n");
      E.Disconnect();
    }
    kx::InstallScriptServices(kx::TScriptOptions{});
    Server =
        std::make_unique<TInProcessServer>("scriptrequests", "[demo]\nDatabase=" + Db() + "\n");
    B = std::make_unique<TBrowser>(Server->Port());
    // Landing on form 2 shows that WebMain compiled and DATABASE_OPEN ran without an error;
    // otherwise the login would land on the compile error or runtime error page.
    ASSERT_EQ(LogInToDemo(*B), "?fm=2");
  }
  std::unique_ptr<TInProcessServer> Server;
  // Holds the logged-in session; its demo_browserid cookie is what the raw connections send.
  std::unique_ptr<TBrowser> B;
};

TEST_F(ScriptRequests, StatusTypeAndBodyGoOutAsSet) {
  // Result := True tells the server that the handler has answered and its response is the reply.
  Serve("begin AResponse.Code := 201; AResponse.ContentType := 'application/json';\n"
        "  AResponse.Content := '{\"a\": [1, \"x\"]}'; Result := True; end;");
  THttpReply R = B->Get("/demo/?api");
  EXPECT_EQ(R.Status, 201);
  EXPECT_EQ(R.Header("Content-Type"), "application/json");
  EXPECT_EQ(R.Body, "{\"a\": [1, \"x\"]}");
}

TEST_F(ScriptRequests, RequestPartsAsTheScriptReadsThem) {
  // Query is the raw text while QueryFields is decoded, so x=%41b reads back as Ab. ContentFields
  // turns the plus into a blank and ends each line with a line feed.
  Serve("begin AResponse.Content := ARequest.Method + ' ' + ARequest.PathInfo + ' [' +\n"
        "  ARequest.ScriptName + '] ' + ARequest.Query + #10 + ARequest.ContentFields.Text +\n"
        "  ARequest.QueryFields.Values['x'] + ' ' + ARequest.UserAgent + ' ' +\n"
        "  ARequest.ContentType + ' ' + IntToStr(ARequest.ContentLength);\n"
        "  Result := True; end;");
  THttpReply R = B->Post("/demo/?api&x=%41b", "a=1&b=two+words");
  EXPECT_EQ(R.Status, 200);
  // The two blanks after Ab enclose an empty user agent. The length 15 is that of
  // "a=1&b=two+words" as sent, before decoding.
  EXPECT_EQ(R.Body, "POST /demo/ [/demo] api&x=%41b\na=1\nb=two words\nAb  "
                    "application/x-www-form-urlencoded 15");
}

// name=value lines as a map.
std::map<std::string, std::string> Lines(const std::string& Text) {
  // Splits at the first equals sign, so a value may hold more of them, as "a=1,b=2" does. A line
  // without one is skipped, and a repeated name keeps its last value.
  std::map<std::string, std::string> M;
  size_t At = 0;
  while (At < Text.size()) {
    size_t End = Text.find('\n', At);
    // The last line may lack its line feed; it then runs to the end of the text, and At passes the
    // end and stops the loop.
    if (End == std::string::npos) End = Text.size();
    const std::string Line = Text.substr(At, End - At);
    const size_t Eq = Line.find('=');
    if (Eq != std::string::npos) M[Line.substr(0, Eq)] = Line.substr(Eq + 1);
    At = End + 1;
  }
  return M;
}

// The request's variables as the listener filled them, and as the script
// changed them (the same object is Session.Request).
TEST_F(ScriptRequests, RequestVariablesComeFromTheRequestAndTakeWrites) {
  // S collects the original values before the script overwrites them. The writes go through
  // ARequest and are read back through Session.Request, which works only if both are one object. K
  // is freed right after the assignment, so CookieFields must have taken a copy of its lines.
  Serve("var K: TStringList; S: String; begin\n"
        "  S := 'HttpVersion=' + ARequest.HttpVersion + #10 +\n"
        "    'ProtocolVersion=' + ARequest.ProtocolVersion + #10 +\n"
        "    'ScriptName=' + ARequest.ScriptName + #10 +\n"
        "    'PathTranslated=' + ARequest.PathTranslated + #10 +\n"
        "    'RemoteAddr=' + ARequest.RemoteAddr + #10 +\n"
        "    'RemoteHost=' + ARequest.RemoteHost + #10 +\n"
        "    'ServerPort=' + IntToStr(ARequest.ServerPort) + #10;\n"
        "  ARequest.HttpVersion := '2.0'; ARequest.ProtocolVersion := '2.1';\n"
        "  ARequest.PathInfo := '/p'; ARequest.PathTranslated := '/t';\n"
        "  ARequest.ScriptName := '/app'; ARequest.RemoteAddr := '10.1.2.3';\n"
        "  ARequest.RemoteHost := 'client.test'; ARequest.ServerPort := 81;\n"
        "  ARequest.Method := 'PUT'; ARequest.URL := '/u?v'; ARequest.Query := 'v';\n"
        "  K := TStringList.Create; K.Add('a=1'); K.Add('b=2');\n"
        "  ARequest.CookieFields := K; K.Free;\n"
        "  S := S + 'Written=' + Session.Request.HttpVersion + ' ' +\n"
        "    Session.Request.ProtocolVersion + ' ' + Session.Request.PathInfo + ' ' +\n"
        "    Session.Request.PathTranslated + ' ' + Session.Request.ScriptName + ' ' +\n"
        "    Session.Request.RemoteAddr + ' ' + Session.Request.RemoteHost + ' ' +\n"
        "    IntToStr(Session.Request.ServerPort) + ' ' + Session.Request.Method + ' ' +\n"
        "    Session.Request.URL + ' ' + Session.Request.Query + ' ' +\n"
        "    Session.Request.CookieFields.CommaText + #10;\n"
        "  AResponse.Content := S; Result := True; end;");
  const std::string Port = std::to_string(Server->Port());
  struct TCase {
    const char* Name;
    const char* Version;
  } Cases[] = {{"Http11", "1.1"}, {"Http10", "1.0"}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // A raw connection lets the case choose the HTTP version on the request line. The cookie ties
    // it to the session B opened.
    TRawConnection Raw(Server->Port());
    ASSERT_TRUE(Raw.Send(std::string("GET /demo/?api HTTP/") + C.Version +
                         "\r\nHost: 127.0.0.1\r\nCookie: demo_browserid=" +
                         B->Cookie("demo_browserid") + "\r\n\r\n"));
    const std::string Got = Raw.ReadReply(10000);
    ASSERT_EQ(StatusOf(Got), 200) << Got;
    // The 4 skips the blank line that ends the header, leaving the body.
    auto M = Lines(Got.substr(Got.find("\r\n\r\n") + 4));
    EXPECT_EQ(M["HttpVersion"], C.Version);
    EXPECT_EQ(M["ProtocolVersion"], C.Version);
    // The second round expects the original values again, so what the script wrote in the first
    // round must not outlast that request.
    EXPECT_EQ(M["ScriptName"], "/demo");
    EXPECT_EQ(M["PathTranslated"], "/demo/");
    EXPECT_EQ(M["RemoteAddr"], "127.0.0.1");
    EXPECT_EQ(M["RemoteHost"], "127.0.0.1");
    EXPECT_EQ(M["ServerPort"], Port);
    // Query, written after URL, reads back as v and the two cookie lines as comma text.
    EXPECT_EQ(M["Written"], "2.0 2.1 /p /t /app 10.1.2.3 client.test 81 PUT /u?v v a=1,b=2");
  }
}

// DATABASE_OPEN reads the login's request; an object kept from it fails
// once that request is over.
TEST_F(ScriptRequests, DatabaseOpenSeesTheLoginRequest) {
  // The whole source is given here because Handle needs module variables declared above it. Seen
  // holds plain text copied during the login, while Kept holds the request object itself.
  Serve("var Seen: String; Kept: TFPHTTPConnectionRequest;\n"
        "function Handle(Sender: TObject; var ARequest: TFPHTTPConnectionRequest;\n"
        "  var AResponse: TFPHTTPConnectionResponse): Boolean;\n"
        "begin Result := True;\n"
        "  if ARequest.QueryFields.Values['kept'] = '1' then AResponse.Content := Kept.Method\n"
        "  else AResponse.Content := Seen; end;",
        false,
        "Kept := Session.Request; Seen := Session.Request.Method + ' ' +\n"
        "  Session.Request.ContentFields.Values['user'] + ' ' + Session.Request.RemoteAddr;");
  // The text was built while the login form was being posted, so it shows POST and the user
  // although the current request is a GET.
  EXPECT_EQ(B->Get("/demo/?api").Body, "POST admin 127.0.0.1");
  THttpReply R = B->Get("/demo/?api&kept=1");
  // Reading Kept.Method must fail rather than return the login's old method, and the failure shows
  // as a script error page.
  EXPECT_EQ(R.Body.find("POST"), std::string::npos) << R.Body;
  EXPECT_NE(R.Body.find("Exception class"), std::string::npos) << R.Body;
}

// The response's status line, lines, cookies and length as a script
// writes them.
TEST_F(ScriptRequests, ResponseStatusLineLinesCookiesAndLengthAreWritten) {
  // The status line written as text has to set Code and CodeText too. Both lists are freed at once
  // after their assignment, so the response needs its own copies. The length is written last and
  // is shorter than the content.
  Serve("var L: TStringList; begin\n"
        "  L := TStringList.Create; L.Add('first'); L.Add('second');\n"
        "  AResponse.Contents := L; L.Free;\n"
        "  AResponse.FirstHeaderLine := 'HTTP/1.1 203 Partly Told';\n"
        "  L := TStringList.Create; L.Add('k=v'); AResponse.CookieFields := L; L.Free;\n"
        "  AResponse.Contents.Add(IntToStr(AResponse.CookieFields.Count) + ' ' +\n"
        "    IntToStr(AResponse.Code) + ' ' + AResponse.CodeText);\n"
        "  AResponse.ContentLength := 5; Result := True; end;");
  THttpReply R = B->Get("/demo/?api");
  EXPECT_EQ(R.StatusLine, "HTTP/1.1 203 Partly Told");
  EXPECT_EQ(R.Header("Content-Length"), "5");
  // The body begins "first", a line feed, "second"; a content length of 5 cuts it after "first".
  EXPECT_EQ(R.Body, "first");
  EXPECT_EQ(R.AllHeaders("Set-Cookie"), std::vector<std::string>{"k=v"});
  // The status 2000 has four digits, so the assignment raises and the handler ends there.
  Serve("begin AResponse.Contents.Add('x'); AResponse.Contents.Add(IntToStr(AResponse.Code));\n"
        "  AResponse.FirstHeaderLine := 'HTTP/1.1 2000 Odd'; Result := True; end;");
  R = B->Get("/demo/?api");
  EXPECT_NE(R.Body.find("Invalid status line"), std::string::npos) << R.Body;
}

TEST_F(ScriptRequests, CookiesReadAndSetWithTheirAttributes) {
  // FindCookie answers nil for an unknown name and IndexOfCookie gives a number, but CookieByName
  // raises. That call comes last, so the cookies added before it show whether a failed handler's
  // cookies leak into the error page.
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
  // The same cookies again without the failing call. The body says "sent" if the browser's session
  // cookie reached CookieFields.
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
  // An assertion, because the checks below index both entries.
  ASSERT_EQ(Set.size(), 2u);
  // The date and time go out as they were encoded, with no shift from a local zone to GMT.
  EXPECT_EQ(Set[0], "pref=dark; Domain=localhost; Path=/demo/; Expires=Wed, 02 Jan 2030 03:04:05 "
                    "GMT; HttpOnly; Secure");
  // Expire empties the value and dates the cookie to the start of 1970, which makes a browser drop
  // it.
  EXPECT_EQ(Set[1], "gone=; Expires=Thu, 01 Jan 1970 00:00:00 GMT");
}

TEST_F(ScriptRequests, HeaderValuesWithLineBreaksAreRefused) {
  // The #13 is a carriage return; without the refusal the rest of the value could be read as a
  // header line of its own.
  Serve("begin AResponse.Location := 'a'#13'Set-Cookie: x=1'; Result := True; end;");
  THttpReply R = B->Get("/demo/?api");
  EXPECT_FALSE(R.HasHeader("Location"));
  EXPECT_TRUE(R.AllHeaders("Set-Cookie").empty());
  // The error page names the property that refused the value.
  EXPECT_NE(R.Body.find("Location"), std::string::npos) << R.Body;
}

// The server's pages after a handler are its own: what the handler set for
// its reply (type, status text) goes, whether it answered False or raised.
TEST_F(ScriptRequests, AHandlerAnsweringFalseLeavesTheUnknownRequestPage) {
  Serve("begin AResponse.Content := 'partial'; AResponse.ContentType := 'text/plain';\n"
        "  AResponse.CodeText := 'Fine';\n"
        "  if ARequest.QueryFields.Values['raise'] = '1' then raise Exception.Create('boom');\n"
        "  Result := False; end;");
  struct TCase {
    const char* Name;
    const char* Url;
    int Status;
    // A piece of the page that tells the two outcomes apart: the unknown request page with status
    // 400, or the script error page with status 200.
    const char* Text;
  } Cases[] = {{"AnsweredFalse", "/demo/?api", 400, "Unknown request"},
               {"Raised", "/demo/?api&raise=1", 200,
                "boom<br><br>Exception class: Exception<br>Module name: WebMain<br>"
                "Module kind: WebMain<br>Procedure name: Handle<br>Line: 5"}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    THttpReply R = B->Get(C.Url);
    EXPECT_EQ(R.Status, C.Status);
    // The script's status text, type and content are each checked for absence, since they could
    // survive separately.
    EXPECT_EQ(R.StatusLine.find("Fine"), std::string::npos) << R.StatusLine;
    EXPECT_EQ(R.Header("Content-Type"), "text/html");
    EXPECT_NE(R.Body.find("<html"), std::string::npos) << R.Body;
    EXPECT_NE(R.Body.find(C.Text), std::string::npos) << R.Body;
    EXPECT_EQ(R.Body.find("partial"), std::string::npos) << R.Body;
  }
}

// A response's CustomHeaders is its own list: its lines go out as header
// fields, a line deleted takes its field away.
TEST_F(ScriptRequests, CustomHeadersGoOutAsHeaderFields) {
  // Lines get in by Add and by Values, and one is deleted again by its name. ETag has a property
  // of its own and stays out of the list, so the comma text shows just the two remaining lines.
  Serve("begin AResponse.CustomHeaders.Add('X-A=yes');\n"
        "  AResponse.CustomHeaders.Values['X-B'] := 'v';\n"
        "  AResponse.CustomHeaders.Add('X-Gone=1');\n"
        "  AResponse.CustomHeaders.Delete(AResponse.CustomHeaders.IndexOfName('X-Gone'));\n"
        "  AResponse.ETag := '\"e1\"';\n"
        "  AResponse.Content := AResponse.CustomHeaders.CommaText; Result := True; end;");
  THttpReply R = B->Get("/demo/?api");
  EXPECT_EQ(R.Status, 200);
  EXPECT_EQ(R.Header("X-A"), "yes");
  EXPECT_EQ(R.Header("X-B"), "v");
  EXPECT_FALSE(R.HasHeader("X-Gone"));
  EXPECT_EQ(R.Header("ETag"), "\"e1\"");
  EXPECT_EQ(R.Body, "X-A=yes,X-B=v");
  // The server's own fields are still there, once.
  EXPECT_EQ(R.AllHeaders("X-Content-Type-Options"), std::vector<std::string>{"nosniff"});
}

// Lines the server owns or cannot send are refused with a script error at
// the line that added them, and never reach the reply.
TEST_F(ScriptRequests, CustomHeadersTheServerOwnsAreRefused) {
  // The line comes from the query, so one handler serves the whole table. A refusal becomes the
  // body. X-After carries the list's count taken before it is added, so 0 proves that the refused
  // line was not kept.
  Serve("var Line: String; begin\n"
        "  Line := ARequest.QueryFields.Values['line'];\n"
        "  try AResponse.CustomHeaders.Add(Line); AResponse.Content := 'added';\n"
        "  except on E: Exception do AResponse.Content := E.Message; end;\n"
        "  AResponse.CustomHeaders.Add('X-After=' + IntToStr(AResponse.CustomHeaders.Count));\n"
        "  Result := True; end;");
  // The queries are percent-encoded: %3D is the equals sign, %0D a carriage return and %0A a line
  // feed. The colon form fails because lines in this list are written Name=Value. The lower-case
  // transfer-encoding row shows that the names are compared without regard to case.
  struct TCase {
    const char* Name;
    const char* Query; // the line, encoded
    const char* Field;
    const char* Error;
  } Cases[] = {
      {"StatusLine", "HTTP/1.1%20500%20Bad", "HTTP/1.1 500 Bad",
       "Invalid header line \"HTTP/1.1 500 Bad\": Name=Value expected"},
      {"NoValue", "X-Lone", "X-Lone", "Invalid header line \"X-Lone\": Name=Value expected"},
      {"ColonForm", "X-C:%20d", "X-C", "Invalid header line \"X-C: d\": Name=Value expected"},
      {"ContentLength", "Content-Length%3D1", "Content-Length",
       "Header \"Content-Length\" is set by the server"},
      {"TransferEncoding", "transfer-encoding%3Dchunked", "Transfer-Encoding",
       "Header \"transfer-encoding\" is set by the server"},
      {"SessionCookie", "Set-Cookie%3Ddemo_browserid%3Dx", "Set-Cookie",
       "Header \"Set-Cookie\" is set by the server"},
      {"ContentTypeOptions", "X-Content-Type-Options%3Dsniff", "X-Content-Type-Options",
       "Header \"X-Content-Type-Options\" is set by the server"},
      {"ReferrerPolicy", "Referrer-Policy%3Dunsafe-url", "Referrer-Policy",
       "Header \"Referrer-Policy\" is set by the server"},
      {"SecurityPolicy", "Content-Security-Policy%3Dframe-ancestors%20*", "Content-Security-Policy",
       "Header \"Content-Security-Policy\" is set by the server"},
      {"TransportSecurity", "Strict-Transport-Security%3Dmax-age%3D0", "Strict-Transport-Security",
       "Header \"Strict-Transport-Security\" is set by the server"},
      {"CarriageReturn", "X-D%3Da%0DSet-Cookie:%20x%3D1", "X-D",
       "Header line \"X-D\" holds a line break"},
      {"LineFeed", "X-E%3Da%0AX-F:%201", "X-E", "Header line \"X-E\" holds a line break"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    THttpReply R = B->Get(std::string("/demo/?api&line=") + C.Query);
    EXPECT_EQ(R.Status, 200);
    EXPECT_EQ(R.Body, C.Error);
    // The refused line is out of the list; the next one goes out.
    EXPECT_EQ(R.Header("X-After"), "0");
    // A field the server sends itself cannot be tested for absence, so these branches check that
    // its value is the server's. The remaining fields must be missing altogether.
    if (std::string_view(C.Name) == "ContentLength") {
      EXPECT_EQ(R.Header("Content-Length"), std::to_string(R.Body.size()));
    } else if (std::string_view(C.Name) == "SessionCookie") {
      // The server may send a cookie of its own here, so just the refused value is ruled out.
      for (const std::string& V : R.AllHeaders(C.Field))
        EXPECT_EQ(V.find("demo_browserid=x"), std::string::npos) << V;
    } else if (std::string_view(C.Name) == "ContentTypeOptions") {
      EXPECT_EQ(R.AllHeaders(C.Field), std::vector<std::string>{"nosniff"});
    } else if (std::string_view(C.Name) == "ReferrerPolicy") {
      EXPECT_EQ(R.AllHeaders(C.Field), std::vector<std::string>{"same-origin"});
    } else if (std::string_view(C.Name) == "SecurityPolicy") {
      EXPECT_EQ(R.AllHeaders(C.Field), std::vector<std::string>{"frame-ancestors 'self'"});
    } else {
      EXPECT_FALSE(R.HasHeader(C.Field));
    }
    // X-F is the field that the LineFeed row would create if its value were split into two lines.
    EXPECT_FALSE(R.HasHeader("X-F"));
  }
  // The session still answers with its own cookie.
  EXPECT_EQ(B->Get("/demo/?api&line=X-G%3D1").Header("X-G"), "1");
}

TEST_F(ScriptRequests, AnUploadIsReadThroughItsStream) {
  // A count of 0 makes CopyFrom take the whole stream. Content is put in brackets to make an empty
  // one visible.
  Serve(
      "var F: TUploadedFile; S: TStringStream; begin\n"
      "  F := ARequest.Files[0]; S := TStringStream.Create('');\n"
      "  S.CopyFrom(F.Stream, 0);\n"
      "  AResponse.Content := F.FieldName + ' ' + F.FileName + ' ' + F.ContentType + ' ' +\n"
      "    IntToStr(F.Size) + ' [' + ARequest.Content + '] ' + ARequest.ContentFields.Values['n']\n"
      "    + ' ' + S.DataString;\n"
      "  S.Free; F := ARequest.Files[1]; Result := True; end;");
  // Part n has no file name and becomes a form field; part doc has one and becomes Files[0]. The
  // line break before a boundary belongs to the boundary, not to the part.
  const std::string Body = "--XyZ\r\nContent-Disposition: form-data; name=\"n\"\r\n\r\nseven\r\n"
                           "--XyZ\r\nContent-Disposition: form-data; name=\"doc\"; "
                           "filename=\"a.txt\"\r\nContent-Type: text/plain\r\n\r\nline one\nline "
                           "two\r\n--XyZ--\r\n";
  THttpReply R = B->Post("/demo/?api", Body, "multipart/form-data; boundary=XyZ");
  // Files[1] is out of range: the handler fails after writing its text.
  EXPECT_NE(R.Body.find("List index (1) out of bounds"), std::string::npos) << R.Body;
  // The same handler without the second file access, so that its text reaches the browser.
  Serve(
      "var F: TUploadedFile; S: TStringStream; begin\n"
      "  F := ARequest.Files[0]; S := TStringStream.Create('');\n"
      "  S.CopyFrom(F.Stream, 0);\n"
      "  AResponse.Content := F.FieldName + ' ' + F.FileName + ' ' + F.ContentType + ' ' +\n"
      "    IntToStr(F.Size) + ' [' + ARequest.Content + '] ' + ARequest.ContentFields.Values['n']\n"
      "    + ' ' + S.DataString;\n"
      "  S.Free; Result := True; end;");
  R = B->Post("/demo/?api", Body, "multipart/form-data; boundary=XyZ");
  // The 17 is 8 characters of "line one", the line feed and 8 of "line two". The brackets are
  // empty, as a multipart body is not offered as Content.
  EXPECT_EQ(R.Body, "doc a.txt text/plain 17 [] seven line one\nline two")
      << Server->Folder().Log();
}

// An upload's descriptions come from its part and take a script's writes;
// its content stays where the server put it, and only that is removed.
TEST_F(ScriptRequests, AnUploadsDescriptionsAreWritten) {
  // S records the values that came with the part and whether the stored file exists before
  // anything is overwritten. Then each description is replaced, including LocalFileName, which is
  // pointed at a file that is not an upload.
  Serve("var F: TUploadedFile; S: String; begin F := ARequest.Files[0];\n"
        "  S := F.Disposition + ' [' + F.Description + '] ';\n"
        "  if FileExists(F.LocalFileName) then S := S + 'stored';\n"
        "  F.FieldName := 'other'; F.FileName := 'b.csv'; F.ContentType := 'text/csv';\n"
        "  F.Size := 3; F.Disposition := 'attachment'; F.Description := 'mine';\n"
        "  F.LocalFileName := ARequest.QueryFields.Values['keep'];\n"
        "  AResponse.Content := S + #10 + F.FieldName + ' ' + F.FileName + ' ' +\n"
        "    F.ContentType + ' ' + IntToStr(F.Size) + ' ' + F.Disposition + ' ' +\n"
        "    F.Description + ' ' + ExtractFileName(F.LocalFileName);\n"
        "  Result := True; end;");
  const std::string Keep = Server->Folder().Dir() + "keep.txt";
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // request goes out.
  std::ofstream(Keep) << "kept";
  const std::string Body = "--XyZ\r\nContent-Disposition: form-data; name=\"doc\"; "
                           "filename=\"a.txt\"\r\nContent-Type: text/plain\r\n"
                           "Content-Description: the offer\r\n\r\nline one\r\n--XyZ--\r\n";
  THttpReply R = B->Post("/demo/?api&keep=" + Keep, Body, "multipart/form-data; boundary=XyZ");
  // Size reads 3 because the script wrote it, although the content has 8 bytes.
  EXPECT_EQ(R.Body, "form-data [the offer] stored\nother b.csv text/csv 3 attachment mine keep.txt")
      << Server->Folder().Log();
  std::ifstream In(Keep);
  std::string Still;
  In >> Still;
  // The server must clean up by the path it stored itself; following the script's LocalFileName
  // would have removed this file.
  EXPECT_EQ(Still, "kept");
}

TEST_F(ScriptRequests, AKeptRequestFailsInTheNextOne) {
  // The first request finds Kept nil, stores Session.Request and checks that it is the very object
  // passed as ARequest. The second request takes the last line and uses the stored object after
  // its request has ended.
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
  // Both requests are GETs, so a stale or reused object would show as GET in the body.
  EXPECT_EQ(R.Body.find("GET"), std::string::npos) << R.Body;
  EXPECT_NE(R.Body.find("Exception class"), std::string::npos) << R.Body;
}

TEST_F(ScriptRequests, ASentReplyIsTheOnlyOne) {
  // After the first SendContent the handler tries three ways to change the reply: new content, a
  // second send and an exception. The browser must see none of them.
  Serve("begin AResponse.Code := 202; AResponse.Content := 'early'; AResponse.SendContent;\n"
        "  if AResponse.ContentSent and AResponse.HeadersSent then AResponse.Content := 'late';\n"
        "  AResponse.SendContent; raise Exception.Create('after the reply'); end;");
  THttpReply R = B->Get("/demo/?api");
  EXPECT_EQ(R.Status, 202);
  EXPECT_EQ(R.Body, "early");
  // The reply is whole before the handler has ended: its error is logged
  // after it.
  EXPECT_TRUE(WaitFor(
      [&] { return Server->Folder().Log().find("after the reply") != std::string::npos; }, 10000))
      << Server->Folder().Log();
}

TEST_F(ScriptRequests, SentContentArrivesWhileTheHandlerStillRuns) {
  // The handler sends its content and then loops until the file named in flag exists. TDateTime
  // counts days, so 20 / 86400 is 20 seconds, which ends the loop even if the file never comes.
  Serve("var T: TDateTime; begin AResponse.Content := 'early'; AResponse.SendContent;\n"
        "  T := Now; while not FileExists(ARequest.QueryFields.Values['flag']) and\n"
        "    (Now - T < 20 / 86400) do ;\n"
        "  Result := True; end;");
  const std::string Release = Server->Folder().Dir() + "release";
  // The test has to look at the reply before the request is over, hence a raw connection.
  TRawConnection C(Server->Port());
  ASSERT_TRUE(C.Send("GET /demo/?api&flag=" + Release +
                     " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                     "Cookie: demo_browserid=" +
                     B->Cookie("demo_browserid") + "\r\n\r\n"));
  std::string Got;
  // Each poll adds what has arrived to Got, as the reply may come in pieces.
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
  // Creating the file ends the handler's loop.
  std::ofstream(Release) << "go";
  Got += C.ReadUntilClosed(10000);
  EXPECT_TRUE(C.Closed());
  // Nothing may follow the content when the handler finishes, such as a second reply.
  EXPECT_TRUE(Got.ends_with("\r\n\r\nearly")) << Got;
}

TEST_F(ScriptRequests, HeadersFirstThenTheBodyUntilTheConnectionCloses) {
  // SendHeaders fixes the header, so the later text/html has no effect, while the content can
  // still be set. ContentSent is still False at that point; otherwise Result would not be set.
  Serve("begin AResponse.ContentType := 'text/plain'; AResponse.SendHeaders;\n"
        "  AResponse.ContentType := 'text/html'; AResponse.Content := 'after the header';\n"
        "  if not AResponse.ContentSent then Result := True; end;");
  THttpReply R = B->Get("/demo/?api");
  EXPECT_EQ(R.Status, 200);
  EXPECT_EQ(R.Header("Content-Type"), "text/plain");
  // The header left before the content was known, so it names no length and the close marks the
  // end of the body.
  EXPECT_FALSE(R.HasHeader("Content-Length"));
  EXPECT_EQ(R.Body, "after the header");
}

TEST_F(ScriptRequests, BodyAsLinesOrStreamAndTheStatusText) {
  // Three ways to give the body are covered here: the first handler adds lines, and the second
  // uses a stream with an owner flag. FirstHeaderLine is built from Code and CodeText when it is
  // read, so it shows "299 Fine".
  Serve("begin AResponse.Contents.Add('one'); AResponse.Contents.Add('two');\n"
        "  AResponse.Code := 299; AResponse.CodeText := 'Fine';\n"
        "  AResponse.Contents.Add(AResponse.FirstHeaderLine); Result := True; end;");
  THttpReply R = B->Get("/demo/?api");
  EXPECT_EQ(R.StatusLine, "HTTP/1.1 299 Fine");
  EXPECT_EQ(R.Body, "one\ntwo\nHTTP/1.1 299 Fine\n");
  // The position is moved to 5, yet the whole text is expected: the stream is sent from its start.
  // FreeContentStream hands the stream to the response, so the script does not free it.
  Serve("var S: TStringStream; begin S := TStringStream.Create('from a stream');\n"
        "  S.Position := 5; AResponse.ContentStream := S; AResponse.FreeContentStream := True;\n"
        "  Result := True; end;");
  EXPECT_EQ(B->Get("/demo/?api").Body, "from a stream");
}

// The session's cookies are the server's: a script that names one in any
// property of the response gets a script error, the reply carries none of
// them, and the browser keeps its session. A cookie of the script's own
// still goes out.
TEST_F(ScriptRequests, TheSessionsCookiesAreRefusedInEveryProperty) {
  // The way value picks the property and text is what gets written to it. The nameless way sets a
  // value alone, which raises nothing in the handler and therefore reaches the check made on the
  // finished reply.
  Serve(
      "var K: TCookie; L: TStringList; Way, Text: String; begin\n"
      "  Way := ARequest.QueryFields.Values['way'];\n"
      "  Text := ARequest.QueryFields.Values['text'];\n"
      "  try\n"
      "    if Way = 'SetCookie' then AResponse.SetCookie := Text\n"
      "    else if Way = 'Name' then begin K := AResponse.Cookies.Add;\n"
      "      K.Name := Text; K.Value := 'evil'; end\n"
      "    else if Way = 'Expire' then begin K := AResponse.Cookies.Add;\n"
      "      K.Name := Text; K.Expire; end\n"
      "    else if Way = 'CookieFields' then begin L := TStringList.Create; L.Add(Text);\n"
      "      try AResponse.CookieFields := L; finally L.Free; end; end\n"
      "    else if Way = 'CustomHeaders' then AResponse.CustomHeaders.Add('Set-Cookie=' + Text)\n"
      "    else if Way = 'Nameless' then begin K := AResponse.Cookies.Add; K.Value := Text; end;\n"
      "    AResponse.Content := 'set';\n"
      // A cookie left without the name it was refused would fail the reply
      // itself, as the nameless row shows.
      "  except on E: Exception do begin AResponse.Content := E.Message;\n"
      "    AResponse.Cookies.Clear; end; end;\n"
      "  Result := True; end;");
  const std::string Before = B->Cookie("demo_browserid");
  // Begins with the quote that closes the cookie's name, so a row puts the opening quote and the
  // name in front, spelled as the script wrote it.
  const std::string Own = "\" is the session's own: a script cannot set, change or clear it";
  // The rows cover a name in capitals, a name with a blank and a tab around it, and the cookie of
  // another connection, sales_browserid. The plain name browserid has no connection in front and
  // is allowed.
  const struct {
    const char* Name;
    const char* Query; // way and text, encoded
    std::string Reply; // the body, or a part of the error page
    std::vector<std::string> SetCookies;
  } Cases[] = {
      {"SetCookieOfTheSession",
       "way=SetCookie&text=demo_browserid%3Devil",
       "Cookie \"demo_browserid" + Own,
       {}},
      {"SetCookieOfTheStartUrl",
       "way=SetCookie&text=demo_starturl%3Dhttps://evil.test/",
       "Cookie \"demo_starturl" + Own,
       {}},
      {"SetCookieOfAnotherConnection",
       "way=SetCookie&text=sales_browserid%3Dx%3B%20Path%3D/sales/",
       "Cookie \"sales_browserid" + Own,
       {}},
      {"SetCookieWithBlanksAroundTheName",
       "way=SetCookie&text=%20demo_browserid%09%3Devil",
       "Cookie \"demo_browserid" + Own,
       {}},
      {"SetCookieWithoutAName",
       "way=SetCookie&text=%3Ddemo_browserid%3Devil",
       "Invalid Set-Cookie text \"=demo_browserid=evil\": name=value expected",
       {}},
      {"SetCookieWithoutAValue",
       "way=SetCookie&text=demo_browserid",
       "Invalid Set-Cookie text \"demo_browserid\": name=value expected",
       {}},
      {"CookieName", "way=Name&text=demo_browserid", "Cookie \"demo_browserid" + Own, {}},
      {"CookieNameInCapitals", "way=Name&text=DEMO_BrowserId", "Cookie \"DEMO_BrowserId" + Own, {}},
      {"CookieExpired", "way=Expire&text=demo_starturl", "Cookie \"demo_starturl" + Own, {}},
      {"CookieFields",
       "way=CookieFields&text=demo_browserid%3Devil",
       "Cookie \"demo_browserid" + Own,
       {}},
      {"CustomHeaders",
       "way=CustomHeaders&text=demo_browserid%3Devil",
       "Header \"Set-Cookie\" is set by the server",
       {}},
      // Checked as the reply is made, after the handler: the error page.
      {"NamelessCookie", "way=Nameless&text=demo_browserid%3Devil", "A cookie needs a name", {}},
      {"OwnCookieBySetCookie",
       "way=SetCookie&text=pref%3Ddark%3B%20Path%3D/demo/",
       "set",
       {"pref=dark; Path=/demo/"}},
      {"OwnCookieByName", "way=Name&text=browserid", "set", {"browserid=evil"}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    THttpReply R = B->Get(std::string("/demo/?api&") + C.Query);
    EXPECT_EQ(R.Status, 200);
    // An accepted cookie gives exactly "set". A refusal is searched for, as the nameless row
    // arrives inside the error page and not as the bare message.
    if (C.Reply == "set") {
      EXPECT_EQ(R.Body, C.Reply);
    } else {
      EXPECT_NE(R.Body.find(C.Reply), std::string::npos) << R.Body;
    }
    // The comparison covers the complete list, so a refused row also proves that no other cookie
    // slipped out.
    EXPECT_EQ(R.AllHeaders("Set-Cookie"), C.SetCookies);
    // The browser applies the cookies it receives, so an unchanged value shows that the session
    // was not replaced.
    EXPECT_EQ(B->Cookie("demo_browserid"), Before);
  }
  // The start address cookie may or may not be present; what counts is that the script's value is
  // not in it.
  EXPECT_TRUE(B->Cookie("demo_starturl").empty() ||
              B->Cookie("demo_starturl").find("evil") == std::string::npos);
  // The session goes on under its own cookie.
  const THttpReply Page = B->Get("/demo/?fm=2");
  EXPECT_EQ(Page.Status, 200);
  // A customer's name proves that the form itself came back and not a login page. The excerpt
  // keeps a failure message short.
  EXPECT_NE(Page.Body.find("Corner Caf"), std::string::npos) << Page.Body.substr(0, 2000);
}

// A script's reply is a final one: 1xx would leave the client waiting for
// the reply proper, and past 599 HTTP has no class.
TEST_F(ScriptRequests, AScriptsStatusIsFrom200To599) {
  // The status is set from a number or from a full status line, depending on the query. A refused
  // one raises and leaves the code at 200, so the reply can still carry the message as its body.
  Serve("begin AResponse.Content := 'body';\n"
        "  try\n"
        "    if ARequest.QueryFields.Values['line'] <> '' then\n"
        "      AResponse.FirstHeaderLine := ARequest.QueryFields.Values['line']\n"
        "    else AResponse.Code := StrToInt(ARequest.QueryFields.Values['code']);\n"
        "  except on E: Exception do AResponse.Content := E.Message; end;\n"
        "  Result := True; end;");
  const std::string Range = ": a reply's status is from 200 to 599";
  // The rows stand on both sides of each limit: 199 and 200, 599 and 600. The line rows show that
  // FirstHeaderLine is held to the same range as Code.
  const struct {
    const char* Name;
    const char* Query;
    int Status;
    std::string Body;
  } Cases[] = {
      {"Continue", "code=100", 200, "Invalid status code 100" + Range},
      {"LastInformational", "code=199", 200, "Invalid status code 199" + Range},
      {"FirstSuccess", "code=200", 200, "body"},
      {"LastServerError", "code=599", 599, "body"},
      {"PastTheClasses", "code=600", 200, "Invalid status code 600" + Range},
      {"ThreeDigits", "code=999", 200, "Invalid status code 999" + Range},
      {"Zero", "code=0", 200, "Invalid status code 0" + Range},
      {"Negative", "code=-1", 200, "Invalid status code -1" + Range},
      {"SwitchingProtocolsLine", "line=HTTP/1.1%20101%20Switching%20Protocols", 200,
       "Invalid status line \"HTTP/1.1 101 Switching Protocols\"" + Range},
      {"LineOf999", "line=HTTP/1.1%20999%20Odd", 200,
       "Invalid status line \"HTTP/1.1 999 Odd\"" + Range},
      {"LineOf599", "line=HTTP/1.1%20599%20Odd", 599, "body"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    THttpReply R = B->Get(std::string("/demo/?api&") + C.Query);
    EXPECT_EQ(R.Status, C.Status);
    EXPECT_EQ(R.Body, C.Body);
  }
}

// 204 and 304 carry no body and name no length, whatever the script wrote,
// sent whole at the end, early or header first; the connection then serves
// its next request, unless the script sent its header first (what follows
// such a header is the script's to frame, and the close ends it).
TEST_F(ScriptRequests, NoContentAndNotModifiedGoOutWithoutABody) {
  // The content is written in every case, so its absence is the server's doing. The length and
  // send values add a false length and choose between sending at the end, early, or header first.
  Serve("begin AResponse.Code := StrToInt(ARequest.QueryFields.Values['code']);\n"
        "  AResponse.Content := 'a body the status has no room for';\n"
        "  if ARequest.QueryFields.Values['length'] = '1' then AResponse.ContentLength := 5;\n"
        "  if ARequest.QueryFields.Values['send'] = 'content' then AResponse.SendContent\n"
        "  else if ARequest.QueryFields.Values['send'] = 'headers' then AResponse.SendHeaders;\n"
        "  Result := True; end;");
  const struct {
    const char* Name;
    const char* Query;
    int Status;
    // Whether the connection is expected to take a second request.
    bool Kept;
  } Cases[] = {
      {"NoContent", "code=204", 204, true},
      {"NotModified", "code=304", 304, true},
      {"NoContentWithALength", "code=204&length=1", 204, true},
      {"NoContentSentEarly", "code=204&send=content", 204, true},
      {"NotModifiedSentEarly", "code=304&send=content", 304, true},
      {"NoContentHeaderFirst", "code=204&send=headers&length=1", 204, false},
      {"NotModifiedHeaderFirst", "code=304&send=headers", 304, false},
  };
  // HTTP/1.1 keeps a connection open by default, so the request needs no Connection field for the
  // reuse below.
  auto Request = [&](const std::string& Query) {
    return "GET /demo/?api&" + Query +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: demo_browserid=" + B->Cookie("demo_browserid") +
           "\r\n\r\n";
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TRawConnection Raw(Server->Port());
    ASSERT_TRUE(Raw.Send(Request(C.Query)));
    // A reply sent header first ends with the close, so reading goes on until then; ending in the
    // blank line proves that no body followed.
    if (!C.Kept) {
      const std::string Got = Raw.ReadUntilClosed(10000);
      EXPECT_TRUE(Raw.Closed());
      EXPECT_EQ(StatusOf(Got), C.Status) << Got;
      EXPECT_TRUE(Got.ends_with("\r\n\r\n")) << Got;
      EXPECT_FALSE(ParseRawReply(Got).HasHeader("Content-Length")) << Got;
      continue;
    }
    const std::string First = Raw.ReadReply(10000);
    EXPECT_EQ(StatusOf(First), C.Status) << First;
    EXPECT_FALSE(ParseRawReply(First).HasHeader("Content-Length")) << First;
    // Any byte of a body would stand before the next reply's status line.
    ASSERT_TRUE(Raw.Send(Request("code=200")));
    const std::string Next = Raw.ReadReply(10000);
    EXPECT_EQ(StatusOf(Next), 200) << Next;
    EXPECT_TRUE(Next.ends_with("\r\n\r\na body the status has no room for")) << Next;
  }
}

// The fields of the connection (a proxy between takes them for its own)
// and those the server writes once on every reply are refused, in
// CustomHeaders and in their properties alike; Content-Encoding is the
// script's, for content it sends compressed already.
TEST_F(ScriptRequests, TheConnectionsFieldsAndTheDateAndNameAreTheServers) {
  // The single words choose a property of the response, and other values go to CustomHeaders as a
  // line. So "Connection" tests the property and "Connection=upgrade" the list, and both have to
  // end in the same message.
  Serve("var Line: String; begin Line := ARequest.QueryFields.Values['line'];\n"
        "  try\n"
        "    if Line = 'Connection' then AResponse.Connection := 'upgrade'\n"
        "    else if Line = 'Date' then AResponse.Date := 'Thu, 01 Jan 1970 00:00:00 GMT'\n"
        "    else if Line = 'Server' then AResponse.Server := 'Other'\n"
        "    else if Line = 'ContentEncoding' then AResponse.ContentEncoding := 'gzip'\n"
        "    else AResponse.CustomHeaders.Add(Line);\n"
        "    AResponse.Content := 'added';\n"
        "  except on E: Exception do AResponse.Content := E.Message; end;\n"
        "  Result := True; end;");
  const char* const Banner = "Kexora Web Server";
  // Sent is 1 for fields the server writes itself or accepts from the script, and 0 for those that
  // must not appear. Value is null where the content is not fixed, as with Date.
  const struct {
    const char* Name;
    const char* Line; // encoded
    const char* Field;
    std::string Body;
    int Sent;          // how many fields of that name the reply carries
    const char* Value; // the one sent, when it is fixed
  } Cases[] = {
      {"Connection", "Connection%3Dupgrade", "Connection",
       "Header \"Connection\" is set by the server", 1, nullptr},
      {"KeepAlive", "Keep-Alive%3Dtimeout%3D999", "Keep-Alive",
       "Header \"Keep-Alive\" is set by the server", 0, nullptr},
      {"KeepAliveInLowerCase", "keep-alive%3D5", "Keep-Alive",
       "Header \"keep-alive\" is set by the server", 0, nullptr},
      {"Upgrade", "Upgrade%3Dwebsocket", "Upgrade", "Header \"Upgrade\" is set by the server", 0,
       nullptr},
      {"TE", "TE%3Dtrailers", "TE", "Header \"TE\" is set by the server", 0, nullptr},
      {"Trailer", "Trailer%3DX-Sum", "Trailer", "Header \"Trailer\" is set by the server", 0,
       nullptr},
      {"ProxyConnection", "Proxy-Connection%3Dkeep-alive", "Proxy-Connection",
       "Header \"Proxy-Connection\" is set by the server", 0, nullptr},
      {"Date", "Date%3DThu,%2001%20Jan%201970%2000:00:00%20GMT", "Date",
       "Header \"Date\" is set by the server", 1, nullptr},
      {"Server", "Server%3DOther", "Server", "Header \"Server\" is set by the server", 1, Banner},
      {"ConnectionProperty", "Connection", "Connection",
       "Header \"Connection\" is set by the server", 1, nullptr},
      {"DateProperty", "Date", "Date", "Header \"Date\" is set by the server", 1, nullptr},
      {"ServerProperty", "Server", "Server", "Header \"Server\" is set by the server", 1, Banner},
      {"ContentEncoding", "Content-Encoding%3Dgzip", "Content-Encoding", "added", 1, "gzip"},
      {"ContentEncodingProperty", "ContentEncoding", "Content-Encoding", "added", 1, "gzip"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    THttpReply R = B->Get(std::string("/demo/?api&line=") + C.Line);
    EXPECT_EQ(R.Status, 200);
    EXPECT_EQ(R.Body, C.Body);
    const std::vector<std::string> Sent = R.AllHeaders(C.Field);
    EXPECT_EQ(Sent.size(), size_t(C.Sent));
    // An empty list has been reported by the size check above, and front() on it would be
    // undefined.
    if (C.Value && !Sent.empty()) {
      EXPECT_EQ(Sent.front(), C.Value);
    }
    // The server sends a Connection field of its own, so the value is checked and not its absence.
    EXPECT_NE(R.Header("Connection"), "upgrade");
    // One date, the server's own, and one name on every reply.
    ASSERT_EQ(R.AllHeaders("Date").size(), 1u);
    // The script's dates lie in 1970, so that year in the reply would mean one got through.
    EXPECT_EQ(R.Header("Date").find("1970"), std::string::npos) << R.Header("Date");
    EXPECT_TRUE(R.Header("Date").ends_with(" GMT")) << R.Header("Date");
    EXPECT_EQ(R.AllHeaders("Server"), std::vector<std::string>{Banner});
  }
}

} // namespace
} // namespace kxtest
