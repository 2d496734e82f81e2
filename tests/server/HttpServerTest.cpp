// The built server over loopback: static files and their headers, the ACME
// files, the refusals, the path forms and their pages, the login page with
// its cookies, the limits, the idle cut, and clients that try to hold the
// server (big bodies, many connections) or write the log. The slow clients
// are cut by the listener's deadlines, tested with short ones beside.
#include "ServerHarness.h"
#include "TestWaits.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

namespace kxtest {
namespace {

const char* NoStore = "no-store, no-cache, must-revalidate";

class HttpServer : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Port = FreePort();
    Folder = std::make_unique<TAppFolder>(
        "http", "[Server]\nPort=" + std::to_string(Port) +
                    "\nLanguage=en\nDebugMode=1\nMaxConnectionsPerAddress=32\n\n"
                    "[Sales]\nDatabase=sales.fdb\n\n[server]\nPort=1\n");
    // Left-overs of an earlier run: gone before the first request is answered.
    Folder->WriteFile("cache/sales123456/old.txt", "stale");
    Server = std::make_unique<TServerProcess>(*Folder);
    ASSERT_TRUE(Server->WaitListening(Port)) << Server->Output() << Folder->Log();
  }
  static void TearDownTestSuite() {
    Server.reset();
    Folder.reset();
  }
  static int Port;
  static std::unique_ptr<TAppFolder> Folder;
  static std::unique_ptr<TServerProcess> Server;
};

int HttpServer::Port = 0;
std::unique_ptr<TAppFolder> HttpServer::Folder;
std::unique_ptr<TServerProcess> HttpServer::Server;

TEST_F(HttpServer, StaleCacheIsEmptiedFirst) {
  EXPECT_EQ(Get(Port, "/").Status, 200);
  EXPECT_FALSE(std::filesystem::exists(Folder->Dir() + "cache/sales123456"));
  EXPECT_TRUE(std::filesystem::exists(Folder->Dir() + "cache"));
}

TEST_F(HttpServer, MimeTypesByExtension) {
  const std::pair<const char*, const char*> Cases[] = {
      {"a.svg", "image/svg+xml"},
      {"a.css", "text/css;charset=UTF-8"},
      {"a.js", "text/javascript;charset=UTF-8"},
      {"a.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"a.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"a.odt", "application/vnd.oasis.opendocument.text"},
      {"a.ods", "application/vnd.oasis.opendocument.spreadsheet"},
      {"a.html", "text/html;charset=UTF-8"},
      {"a.pdf", "application/pdf"},
      {"a.zip", "application/zip"},
      {"a.ico", "image/vnd.microsoft.icon"},
      {"a.png", "image/png"},
      {"Logo.PNG", "image/png"},
      {"a.gif", "image/gif"},
      {"a.jpg", "image/jpeg"},
      {"a.jpeg", "image/jpeg"},
      {"a.csv", "text/csv;charset=UTF-8"},
      {"a.json", "application/json;charset=UTF-8"},
      {"a.txt", "text/plain;charset=UTF-8"},
      {"a.webp", "application/webp"},
      {"a.htm", "application/htm"},
      {"a.xhtml", "application/xhtml+xml"},
      {"README", "application/octet-stream"},
  };
  for (auto& [File, Type] : Cases) {
    SCOPED_TRACE(File);
    Folder->WriteFile(std::string("img/mime/") + File, std::string("content of ") + File);
    THttpReply R = Get(Port, std::string("/img/mime/") + File);
    EXPECT_EQ(R.Status, 200);
    EXPECT_EQ(R.Header("Content-Type"), Type);
    EXPECT_EQ(R.Body, std::string("content of ") + File);
    EXPECT_EQ(R.Header("X-Content-Type-Options"), "nosniff");
  }
  Folder->WriteFile("html/a b.css", "body{}");
  THttpReply R = Get(Port, "/html/a%20b.css");
  EXPECT_EQ(R.Body, "body{}");
  EXPECT_EQ(R.Header("Content-Type"), "text/css;charset=UTF-8");
  R = Get(Port, "/favicon.ico");
  EXPECT_EQ(R.Status, 200);
  EXPECT_EQ(R.Header("Content-Type"), "image/vnd.microsoft.icon");
  EXPECT_EQ(R.Body, Folder->ReadFile("favicon.ico"));
}

TEST_F(HttpServer, ValidatorAndNotModified) {
  Folder->WriteFile("html/app.js", "one();");
  std::filesystem::last_write_time(Folder->Dir() + "html/app.js",
                                   std::filesystem::file_time_type::clock::now() -
                                       std::chrono::hours(1));
  THttpReply First = Get(Port, "/html/app.js");
  std::string ETag = First.Header("ETag");
  ASSERT_FALSE(ETag.empty());
  EXPECT_FALSE(First.HasHeader("Cache-Control"));
  THttpReply Again = Get(Port, "/html/app.js", {"If-None-Match: " + ETag});
  EXPECT_EQ(Again.Status, 304);
  EXPECT_EQ(Again.Body, "");
  Folder->WriteFile("html/app.js", "two();");
  THttpReply Changed = Get(Port, "/html/app.js", {"If-None-Match: " + ETag});
  EXPECT_EQ(Changed.Status, 200);
  EXPECT_EQ(Changed.Body, "two();");
  EXPECT_NE(Changed.Header("ETag"), ETag);
}

TEST_F(HttpServer, CacheFilesAreNeitherStoredNorActive) {
  // The server empties its cache folder once, at the first request or idle
  // tick; a request first makes sure that has happened before the file exists.
  Get(Port, "/favicon.ico");
  Folder->WriteFile("cache/sales000001/B/report.html", "<script>alert(1)</script>");
  THttpReply R = Get(Port, "/cache/sales000001/B/report.html");
  EXPECT_EQ(R.Status, 200);
  EXPECT_EQ(R.Header("Cache-Control"), NoStore);
  EXPECT_EQ(R.Header("Content-Security-Policy"), "sandbox");
  EXPECT_EQ(R.Header("X-Content-Type-Options"), "nosniff");
  EXPECT_FALSE(R.HasHeader("ETag"));
  // No validator, so no 304 either.
  EXPECT_EQ(Get(Port, "/cache/sales000001/B/report.html", {"If-None-Match: -1"}).Status, 200);
}

TEST_F(HttpServer, AcmeChallengeFiles) {
  Folder->WriteFile("letsencrypt/.well-known/acme-challenge/tok123", "tok123.key");
  THttpReply R = Get(Port, "/.well-known/acme-challenge/tok123");
  EXPECT_EQ(R.Status, 200);
  EXPECT_EQ(R.Body, "tok123.key");
  EXPECT_NE(Folder->Log().find("Let's Encrypt verify: " + Folder->Dir() +
                               "letsencrypt/.well-known/acme-challenge/tok123"),
            std::string::npos);
  EXPECT_EQ(Get(Port, "/.well-known/acme-challenge/missing").Status, 404);
}

TEST_F(HttpServer, PathsThatLeaveTheirFolderAreRefused) {
  for (const char* Url : {"/img/../kxwebsrv.cfg", "/img/%2e%2e/kxwebsrv.cfg",
                          "/html/..%2Fkxwebsrv.cfg", "/img/%00x.png", "/cache/../kxwebsrv.cfg",
                          "/.well-known/acme-challenge/../../kxwebsrv.cfg"}) {
    SCOPED_TRACE(Url);
    THttpReply R = Get(Port, Url);
    EXPECT_EQ(R.Status, 404);
    EXPECT_EQ(R.Body.find("Port="), std::string::npos);
  }
}

// Any client may ask for names that are not there: a 404 each, and not a
// line of the log, which anonymous requests must not fill.
TEST_F(HttpServer, MissingStaticFileIs404WithoutALogLine) {
  const size_t Before = Folder->Log().size();
  for (const char* Url : {"/img/nothing-here.png", "/html/missing.html", "/html/a/b/c.js",
                          "/cache/none/x.pdf", "/img/"}) { // a folder is no file
    SCOPED_TRACE(Url);
    THttpReply R = Get(Port, Url);
    EXPECT_EQ(R.Status, 404);
    EXPECT_EQ(R.Body, "");
  }
  // The replies are written after anything their requests logged (the
  // debug lines of DebugMode=1 aside).
  const std::string Added = Folder->Log().substr(Before);
  EXPECT_EQ(Added.find("exception"), std::string::npos) << Added;
  EXPECT_EQ(Added.find("Unable to open"), std::string::npos) << Added;
}

// A file larger than what goes out with its header (sent from the file),
// one the client takes slowly (the rest written after the first try), and
// the HEAD of each: every body whole, every length right.
TEST_F(HttpServer, FilesOfEverySizeArriveWhole) {
  std::string Large(5 * 1024 * 1024 + 3, 'L');
  for (size_t I = 0; I < Large.size(); I += 4096)
    Large[I] = static_cast<char>('a' + I / 4096 % 26);
  const std::string Medium = Large.substr(0, 60 * 1024);
  Folder->WriteFile("html/large.txt", Large);
  Folder->WriteFile("html/medium.txt", Medium);
  const struct {
    const char* Url;
    const std::string& Text;
  } Files[] = {{"/html/large.txt", Large}, {"/html/medium.txt", Medium}};
  for (const auto& [Url, Text] : Files) {
    SCOPED_TRACE(Url);
    THttpReply R = Get(Port, Url);
    EXPECT_EQ(R.Status, 200);
    EXPECT_EQ(R.Header("Content-Length"), std::to_string(Text.size()));
    EXPECT_TRUE(R.Body == Text) << R.Body.size() << " bytes";
    THttpReply Head = SendRaw(Port, std::string("HEAD ") + Url + " HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(Head.Status, 200);
    EXPECT_EQ(Head.Header("Content-Length"), std::to_string(Text.size()));
    EXPECT_EQ(Head.Body, "");
  }
  // A receive buffer far smaller than the file: the server cannot hand the
  // reply over in one write.
  TRawConnection Slow(Port, "127.0.0.1", 2048);
  ASSERT_TRUE(Slow.Send("GET /html/medium.txt HTTP/1.1\r\nHost: x\r\n\r\n"));
  const std::string Got = Slow.ReadReply(15000);
  EXPECT_EQ(StatusOf(Got), 200);
  EXPECT_TRUE(Got.size() > Medium.size() && Got.substr(Got.size() - Medium.size()) == Medium)
      << Got.size() << " bytes";
}

// Without the setting, one address may hold far more connections than a
// page load of one person opens: an office behind one address is served.
TEST(HttpServerCap, AnOfficeBehindOneAddressIsServed) {
  const int Port = FreePort();
  TAppFolder Folder("officecap", "[Server]\nPort=" + std::to_string(Port) + "\nLanguage=en\n");
  TServerProcess Server(Folder);
  ASSERT_TRUE(Server.WaitListening(Port)) << Server.Output();
  std::vector<std::unique_ptr<TRawConnection>> Office;
  for (int I = 0; I < 100; ++I) {
    Office.push_back(std::make_unique<TRawConnection>(Port, "127.0.0.4"));
    ASSERT_TRUE(Office.back()->Send("GET / HTTP/1.1\r\n"));
  }
  TRawConnection More(Port, "127.0.0.4");
  More.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(StatusOf(More.ReadReply(10000)), 200);
  for (auto& C : Office)
    C->Send("Host: x\r\n\r\n");
  for (auto& C : Office)
    EXPECT_EQ(StatusOf(C->ReadReply(10000)), 200);
}

// MaxBodiesPerAddress: bodies arriving at once from one address, past which
// a request gets 503 at once; 0 is no cap, as for MaxConnectionsPerAddress.
TEST(HttpServerCap, BodiesOfOneAddressAtOnce) {
  const struct {
    const char* Name;
    const char* Setting;
    size_t Waiting; // of the 40 slow bodies
  } Rows[] = {
      {"TheDefault", "", 32},
      {"Set", "MaxBodiesPerAddress=5\n", 5},
      {"NoCap", "MaxBodiesPerAddress=0\n", 40},
  };
  for (const auto& R : Rows) {
    SCOPED_TRACE(R.Name);
    const int Port = FreePort();
    TAppFolder Folder("bodycap", "[Server]\nPort=" + std::to_string(Port) + "\nLanguage=en\n" +
                                     R.Setting + "\n[sales]\nDatabase=sales.fdb\n");
    TServerProcess Server(Folder);
    ASSERT_TRUE(Server.WaitListening(Port)) << Server.Output();
    std::vector<std::unique_ptr<TRawConnection>> Slow;
    for (int I = 0; I < 40; ++I) {
      Slow.push_back(std::make_unique<TRawConnection>(Port, "127.0.0.5"));
      ASSERT_TRUE(Slow.back()->Send("POST /sales/?login HTTP/1.1\r\nHost: x\r\nContent-Type: "
                                    "application/x-www-form-urlencoded\r\n"
                                    "Content-Length: 60000\r\n\r\nuser=a"));
    }
    const size_t Refused = 40 - R.Waiting;
    std::vector<std::string> Got(Slow.size());
    auto CountRefused = [&] {
      size_t N = 0;
      for (size_t I = 0; I < Slow.size(); ++I) {
        Got[I] += Slow[I]->ReadAvailable();
        N += StatusOf(Got[I]) == 503;
      }
      return N;
    };
    EXPECT_TRUE(WaitFor([&] { return CountRefused() >= Refused; }, 5000));
    // Another moment for a refusal too many to arrive (the rows with a cap
    // see theirs in far less).
    std::this_thread::sleep_for(kx::test::Scaled(std::chrono::milliseconds(500)));
    EXPECT_EQ(CountRefused(), Refused);
    size_t Waiting = 0;
    for (size_t I = 0; I < Slow.size(); ++I)
      Waiting += Got[I].empty() && !Slow[I]->Closed();
    EXPECT_EQ(Waiting, R.Waiting);
  }
}

// The server serves GET, HEAD and POST; any other method is refused with
// the list, and never answered as a GET of its target would be.
TEST_F(HttpServer, MethodsTheServerDoesNotServeAreRefusedWithTheList) {
  for (const char* Method : {"DELETE", "PUT", "TRACE", "OPTIONS", "BREW"}) {
    SCOPED_TRACE(Method);
    const THttpReply R =
        SendRaw(Port, std::string(Method) + " /html/style.css HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(R.Status, 405) << R.Raw;
    EXPECT_EQ(R.Header("Allow"), "GET, HEAD, POST");
    EXPECT_EQ(R.Body, "");
  }
  EXPECT_EQ(Get(Port, "/html/style.css").Status, 200);
  EXPECT_TRUE(std::filesystem::exists(Folder->Dir() + "html/style.css"));
}

std::string Refresh(const std::string& Url) {
  return "<html><head><meta http-equiv=refresh content=\"1;url=" + Url +
         "\"></head><body></body></html>";
}

TEST_F(HttpServer, PathForms) {
  const struct {
    const char* Url;
    std::string Body; // exact body, or a text the page must contain
    bool Exact;
  } Cases[] = {
      {"/sales?a=1", Refresh("/sales/?a=1"), true},
      {"/sales", Refresh("/sales/"), true},
      {"/favicon.ico?v=2", Refresh("/favicon.ico/?v=2"), true},
      {"/sales?a=1&b=%22%3E<x>", Refresh("/sales/?a=1&amp;b=%22%3E&lt;x&gt;"), true},
      {"/?a=1", "Connection  not found.", false},
      {"/sales/x/", "/sales/x/ - invalid connection name.", false},
      {"/nosuch/", "Connection nosuch not found.", false},
      {"/server/", "Connection server not found.", false},
      {"/sa%3Cb%3Eles/", "/sa%3Cb%3Eles/ - invalid connection name.", false},
      {"/a<b>/", "/a&lt;b&gt;/ - invalid connection name.", false},
      {"//evil.example", "//evil.example - invalid connection name.", false},
      // The empty name between the slashes matches no connection.
      {"//", "Connection  not found.", false},
      {"//x/", "//x/ - invalid connection name.", false},
      // A refresh page only to a path of this server.
      {"/\\x", "/\\x - invalid connection name.", false},
      {"/\\evil.example", "/\\evil.example - invalid connection name.", false},
      {"*", "* - invalid connection name.", false},
      // A target in absolute form is answered from its path.
      {"http://x/y", Refresh("/y/"), true},
      {"HTTPS://evil.example/sales?a=1", Refresh("/sales/?a=1"), true},
      {"http://x//evil.example", "//evil.example - invalid connection name.", false},
      {"http://x?a=1", "Connection  not found.", false},
  };
  for (auto& C : Cases) {
    SCOPED_TRACE(C.Url);
    THttpReply R = Get(Port, C.Url);
    EXPECT_EQ(R.Status, 200);
    if (C.Exact)
      EXPECT_EQ(R.Body, C.Body);
    else
      EXPECT_NE(R.Body.find(C.Body), std::string::npos) << R.Body;
    EXPECT_EQ(R.Body.find("<b>"), std::string::npos);
    EXPECT_EQ(R.Body.find("url=//"), std::string::npos);
  }
  THttpReply Info = Get(Port, "/");
  EXPECT_EQ(Info.Status, 200);
  EXPECT_EQ(Info.Header("Content-Type"), "text/html");
  EXPECT_NE(Info.Body.find("<title>Server itself</title>"), std::string::npos);
  EXPECT_NE(Info.Body.find("Version: 24.5.14"), std::string::npos);
}

// No reply may be read as another type than it says: each carries nosniff,
// the listener's own refusals and the replies without a body too, and the
// JSON replies say they are JSON.
TEST_F(HttpServer, EveryReplyForbidsSniffing) {
  Folder->WriteFile("html/sniff.js", "x();");
  const std::string ETag = Get(Port, "/html/sniff.js").Header("ETag");
  const std::string Form = "application/x-www-form-urlencoded";
  const struct {
    const char* Name;
    std::function<THttpReply()> Send;
    int Status;
    const char* Type; // the Content-Type, when the case is about it
  } Cases[] = {
      {"InformationPage", [&] { return Get(Port, "/"); }, 200, "text/html"},
      {"StaticFile", [&] { return Get(Port, "/html/sniff.js"); }, 200, nullptr},
      {"NotModified", [&] { return Get(Port, "/html/sniff.js", {"If-None-Match: " + ETag}); }, 304,
       nullptr},
      {"MissingFile", [&] { return Get(Port, "/img/none.png"); }, 404, nullptr},
      {"ErrorPage", [&] { return Get(Port, "/nosuch/"); }, 200, "text/html"},
      {"LoginPage", [&] { return Get(Port, "/sales/"); }, 200, "text/html"},
      {"LoginReply", [&] { return Post(Port, "/sales/?login", Form, "user=a&pwd=b"); }, 223,
       "application/json;charset=UTF-8"},
      {"PostWithoutSession", [&] { return Post(Port, "/sales/?fm=1", Form, "a=b"); }, 401, nullptr},
      {"MalformedRequest", [&] { return SendRaw(Port, "NOT HTTP AT ALL\r\n\r\n"); }, 400, nullptr},
      {"HeaderTooLarge", [&] { return Get(Port, "/", {"X-Big: " + std::string(70 * 1024, 'a')}); },
       413, nullptr},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    THttpReply R = C.Send();
    EXPECT_EQ(R.Status, C.Status) << R.Raw.substr(0, 300);
    EXPECT_EQ(R.AllHeaders("X-Content-Type-Options"), std::vector<std::string>{"nosniff"});
    // And each its one date (RFC 9110 asks it of a server with a clock).
    ASSERT_EQ(R.AllHeaders("Date").size(), 1u) << R.Raw.substr(0, 300);
    EXPECT_TRUE(R.Header("Date").ends_with(" GMT")) << R.Header("Date");
    if (C.Type) {
      EXPECT_EQ(R.Header("Content-Type"), C.Type);
    }
  }
}

TEST_F(HttpServer, LoginPageAndCookies) {
  const std::pair<const char*, const char*> StartUrls[] = {
      {"/sales/?fm=5&rec=12", "?fm=5&rec=12"},
      {"/Sales/?fm=5&pg=3", "?fm=5"},
      {"/sales/?usermon", "?usermon"},
      {"/sales/?logout", ""},
      {"/sales/", ""},
      {"/sales/?fm=%3Cscript%3E", "?fm=%3Cscript%3E"},
  };
  for (auto& [Url, Start] : StartUrls) {
    SCOPED_TRACE(Url);
    THttpReply R = Get(Port, Url);
    EXPECT_EQ(R.Status, 200);
    EXPECT_EQ(R.Header("Cache-Control"), NoStore);
    EXPECT_NE(R.Body.find("<input type=password name=pwd aria-label=\"Password\">"),
              std::string::npos);
    EXPECT_NE(R.Body.find("<title>Login</title>"), std::string::npos);
    EXPECT_NE(R.Body.find("lang=\"en\""), std::string::npos);
    auto Cookies = R.AllHeaders("Set-Cookie");
    ASSERT_EQ(Cookies.size(), 2u);
    EXPECT_EQ(Cookies[0].substr(0, 16), "sales_browserid=");
    std::string Id = Cookies[0].substr(16, 36);
    EXPECT_EQ(Cookies[0], "sales_browserid=" + Id + "; HttpOnly; SameSite=Lax");
    EXPECT_EQ(Cookies[1], std::string("sales_starturl=") + Start + "; HttpOnly; SameSite=Lax");
  }
  // A browser id in GUID form is kept; anything else is replaced.
  const std::string Id = "D2CD9697-37A1-496F-89C6-E66C06A2ACA6";
  THttpReply Known = Get(Port, "/sales/", {"Cookie: other=1; sales_browserid=" + Id});
  ASSERT_EQ(Known.AllHeaders("Set-Cookie").size(), 1u);
  EXPECT_EQ(Known.AllHeaders("Set-Cookie")[0].substr(0, 15), "sales_starturl=");
  THttpReply Forged = Get(Port, "/sales/", {"Cookie: sales_browserid=../../x"});
  ASSERT_EQ(Forged.AllHeaders("Set-Cookie").size(), 2u);
  EXPECT_EQ(Forged.AllHeaders("Set-Cookie")[0].size(), 16 + 36 + 24u);
}

TEST_F(HttpServer, PostWithoutSessionIs401) {
  for (const char* Url : {"/sales/?fm=5&rec=12&post", "/sales/?login=1", "/sales/"}) {
    SCOPED_TRACE(Url);
    THttpReply R = Post(Port, Url, "application/x-www-form-urlencoded", "user=a&pwd=b");
    EXPECT_EQ(R.Status, 401);
    EXPECT_EQ(R.Body, "");
  }
  // Exactly "login" is the login itself; this connection's database does
  // not exist, which the browser learns only in general terms.
  THttpReply Login =
      Post(Port, "/sales/?login", "application/x-www-form-urlencoded", "user=a&pwd=b");
  EXPECT_EQ(Login.Status, 223);
  EXPECT_EQ(Login.Body, "{ \"code\" : 10, \"error\" : \"Cannot connect to the database\" }");
  EXPECT_TRUE(WaitFor(
      [&] { return Folder->Log().find("Connect error. Connection sales: ") != std::string::npos; },
      2000));
  std::string Multi =
      "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n\r\n"
      "data\r\n--b--\r\n";
  EXPECT_EQ(
      Post(Port, "/sales/?fm=5&rec=12&imgup=4", "multipart/form-data; boundary=b", Multi).Status,
      401);
  EXPECT_EQ(Post(Port, "/sales/?x", "multipart/form-data; boundary=b", "--b\r\nbroken").Status,
            400);
}

TEST_F(HttpServer, LimitsAndMalformedRequests) {
  THttpReply Big = Get(Port, "/", {"X-Big: " + std::string(70 * 1024, 'a')});
  EXPECT_EQ(Big.Status, 413);
  THttpReply Body = SendRaw(Port, "POST /sales/ HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\n"
                                  "Content-Length: 999999999\r\n\r\n");
  EXPECT_EQ(Body.Status, 413);
  EXPECT_EQ(SendRaw(Port, "NOT HTTP AT ALL\r\n\r\n").Status, 400);
  // The server is still fine afterwards.
  EXPECT_EQ(Get(Port, "/").Status, 200);
}

TEST_F(HttpServer, IdleClientIsCutAfterFiveSeconds) {
  int Fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_port = htons(static_cast<uint16_t>(Port));
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A), 0);
  timeval Tv{kx::test::ScaledMs(20000) / 1000, 0};
  ::setsockopt(Fd, SOL_SOCKET, SO_RCVTIMEO, &Tv, sizeof Tv);
  ASSERT_EQ(::send(Fd, "GET / HT", 8, 0), 8); // a request that never ends
  auto Start = std::chrono::steady_clock::now();
  char Buf[256];
  ssize_t N = ::recv(Fd, Buf, sizeof Buf, 0);
  double Secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  ::close(Fd);
  EXPECT_LE(N, 0);
  EXPECT_GT(Secs, 4.0);
  // The cut comes at the tick after five seconds; a slow machine may be late.
  EXPECT_LT(Secs, 5.0 + 5.0 * kx::test::Slowness());
  EXPECT_TRUE(WaitFor(
      [&] { return Folder->Log().find("HandleRequestError. ") != std::string::npos; }, 2000));
}

// The largest temporary upload file in Dir while Body runs.
uint64_t LargestTempFileWhile(const std::string& Dir, const std::function<void()>& Body) {
  std::atomic<bool> Stop{false};
  std::atomic<uint64_t> Largest{0};
  std::thread Watch([&] {
    while (!Stop) {
      std::error_code Ec;
      for (auto& E : std::filesystem::directory_iterator(Dir, Ec)) {
        std::error_code Ignored;
        uint64_t N = std::filesystem::file_size(E.path(), Ignored);
        if (!Ignored && N > Largest) Largest = N;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  Body();
  Stop = true;
  Watch.join();
  return Largest;
}

// A client without a session gets 413 for a body over 64 KiB right after
// its header, on any path, and nothing of it ever reaches the disk.
TEST_F(HttpServer, LargeBodiesWithoutASessionAreRefusedAtTheHeader) {
  const std::string Multi = "multipart/form-data; boundary=b";
  const struct {
    const char* Name;
    const char* Target;
    std::string ContentType;
    uint64_t Length; // 0: chunked, 1 MiB sent in 16 KiB chunks
  } Cases[] = {
      {"StaticPath", "/img/nothing.png", Multi, 200ull << 20},
      {"Login", "/sales/?login", "application/x-www-form-urlencoded", 8 << 20},
      {"UploadWithoutSession", "/sales/?fm=5&rec=12&imgup=4", Multi, 10 << 20},
      {"ChunkedLogin", "/sales/?login", Multi, 0},
      {"ChunkedStatic", "/img/nothing.png", Multi, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::string Reply;
    uint64_t Largest = LargestTempFileWhile(Folder->Dir() + "tmp", [&] {
      TRawConnection R(Port);
      std::string Head = std::string("POST ") + C.Target + " HTTP/1.1\r\nHost: x\r\n" +
                         "Content-Type: " + C.ContentType + "\r\n";
      Head += C.Length ? "Content-Length: " + std::to_string(C.Length) + "\r\n\r\n"
                       : std::string("Transfer-Encoding: chunked\r\n\r\n");
      R.Send(Head);
      if (!C.Length) {
        std::string Part = "--b\r\nContent-Disposition: form-data; name=\"f\"; "
                           "filename=\"a.bin\"\r\n\r\n" +
                           std::string(16 * 1024, 'x');
        for (int I = 0; I < 64 && Reply.empty(); ++I) {
          std::ostringstream Chunk;
          Chunk << std::hex << Part.size() << "\r\n" << Part << "\r\n";
          if (!R.Send(Chunk.str())) break;
          Part = std::string(16 * 1024, 'x');
          Reply += R.ReadAvailable();
        }
      }
      Reply += R.ReadUntilClosed(5000);
    });
    EXPECT_EQ(StatusOf(Reply), 413) << Reply;
    EXPECT_LE(Largest, 64u * 1024) << "a temporary file past the limit";
  }
  // Small bodies still come in: the login reads its fields.
  EXPECT_EQ(Post(Port, "/sales/?login", "application/x-www-form-urlencoded", "user=a&pwd=b").Status,
            223);
}

// A refused connection reads its 503 even while it is still sending: the
// server drains what comes before it closes, instead of resetting.
TEST_F(HttpServer, TheRefusalIsReadByTheClient) {
  std::vector<std::unique_ptr<TRawConnection>> Held;
  for (int I = 0; I < 32; ++I)
    Held.push_back(std::make_unique<TRawConnection>(Port, "127.0.0.3"));
  // All 32 are accepted (served by threads waiting for their requests).
  ASSERT_EQ(Get(Port, "/").Status, 200);
  for (int Round = 0; Round < 5; ++Round) {
    SCOPED_TRACE(Round);
    TRawConnection Over(Port, "127.0.0.3");
    Over.Send("POST /sales/?login HTTP/1.1\r\nHost: x\r\nContent-Length: 60000\r\n\r\n" +
              std::string(60000, 'p'));
    std::string Got = Over.ReadUntilClosed(5000);
    EXPECT_EQ(StatusOf(Got), 503) << Got;
  }
  Held.clear();
  EXPECT_TRUE(WaitFor([&] { return Get(Port, "/sales/").Status == 200; }, 5000));
}

// Text of a client never makes a line of its own in the log, and a huge path
// makes no huge line.
TEST_F(HttpServer, LogLinesOfClientTextStayOneShortLine) {
  const std::string Forged = "15.12.2026%2009:00:00%20MainServer%20error:forged";
  // An ACME file whose name holds line breaks: its name, as the client
  // sent it, goes into the line of every time it is served.
  const std::string Line = "15.12.2026 09:00:00 MainServer error:forged";
  Folder->WriteFile("letsencrypt/.well-known/acme-challenge/x\r\n" + Line + "\n" + Line, "k");
  const struct {
    const char* Name;
    std::string Target;
    const char* Expected; // in the line
  } Cases[] = {
      {"AcmeFileWithLineBreaks", "/.well-known/acme-challenge/x%0d%0a" + Forged + "%0a" + Forged,
       "x\\r\\n15.12.2026 09:00:00 MainServer error:forged\\n15.12.2026"},
      {"HugeApplicationQuery", "/sales/?" + std::string(60000, 'a'), "aaaa..."},
      {"HugeApplicationPath", "/sales" + std::string(60000, 'z'), "zzzz..."},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const size_t Before = Folder->Log().size();
    for (int I = 0; I < 20; ++I)
      Get(Port, C.Target);
    std::string Added;
    ASSERT_TRUE(WaitFor(
        [&] {
          Added = Folder->Log().substr(Before);
          return std::count(Added.begin(), Added.end(), '\n') >= 20;
        },
        3000));
    EXPECT_NE(Added.find(C.Expected), std::string::npos) << Added.substr(0, 1000);
    EXPECT_LT(Added.size(), 20u * 600) << "20 requests, 20 short lines";
    std::istringstream Lines(Added);
    for (std::string L; std::getline(Lines, L);)
      EXPECT_NE(L.rfind("15.12.2026 09:00:00 MainServer", 0), 0u) << "a forged line";
  }
}

} // namespace
} // namespace kxtest
