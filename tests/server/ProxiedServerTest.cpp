// The server behind nginx: with nginx's address among TrustedProxies, each
// request counts as its client's (the right-most untrusted address of
// X-Forwarded-For) for sessions, the login throttle and the caps, and the
// Origin check takes the forwarded scheme. A peer that is not trusted
// cannot choose its address by the header. nginx runs from a folder of the
// test's own on a port drawn as the tests draw theirs, and is stopped by
// its pid.
#include "ServerHarness.h"
#include "SessionFixture.h"
#include "TestListener.h"
#include "TestWaits.h"

#include "data/Session.h"
#include "script/ScriptServices.h"
#include "server/MainServer.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace kxtest {
namespace {

namespace fs = std::filesystem;

// nginx as a reverse proxy in front of the server on Backend, as
// docs/HTTPS.md sets it up: HTTP/1.1 kept connections to the server, closed by nginx
// before the server closes them (KeepAliveTimeout, 5 s), the client's Host,
// X-Forwarded-For and X-Forwarded-Proto.
std::unique_ptr<TNginxProcess> StartProxy(const std::string& Dir, int Backend) {
  return std::make_unique<TNginxProcess>(Dir, [&](int Port) {
    return "worker_processes 1;\ndaemon off;\npid " + Dir + "/nginx.pid;\nerror_log " + Dir +
           "/logs/error.log warn;\nevents { worker_connections 512; }\nhttp {\n" +
           TNginxProcess::CommonLines(Dir) +
           "  upstream kx { server 127.0.0.1:" + std::to_string(Backend) +
           "; keepalive 16; keepalive_timeout 4s; }\n  server {\n    listen 127.0.0.1:" +
           std::to_string(Port) +
           ";\n    location / {\n      proxy_pass http://kx;\n      proxy_http_version 1.1;\n"
           "      proxy_set_header Connection \"\";\n      proxy_set_header Host $http_host;\n"
           "      proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;\n"
           "      proxy_set_header X-Forwarded-Proto $scheme;\n    }\n  }\n}\n";
  });
}

bool ShowsTheLoginForm(const THttpReply& R) {
  return R.Body.find("type=password name=pwd") != std::string::npos;
}

class ProxiedServer : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    kx::InstallScriptServices(kx::TScriptOptions{});
    const std::string Db = BuildDemoDatabase("proxied");
    Server = new TInProcessServer("proxied", "[demo]\nDatabase=" + Db + "\n",
                                  "TrustedProxies=127.0.0.1\n");
    Proxy = StartProxy(Server->Folder().Dir() + "nginx", Server->Port()).release();
  }
  static void TearDownTestSuite() {
    delete Proxy;
    Proxy = nullptr;
    delete Server;
    Server = nullptr;
    kx::UninstallScriptServices();
  }
  void SetUp() override { ASSERT_TRUE(Proxy->Running()) << "nginx did not start"; }
  void TearDown() override {
    for (auto& B : Browsers)
      B->Get("/demo/?logout");
    Browsers.clear();
  }
  // A browser at Address that reaches the server through nginx.
  TBrowser& ThroughProxy(const std::string& Address) {
    Browsers.push_back(std::make_unique<TBrowser>(Proxy->Port(), Address));
    Browsers.back()->Get("/demo/");
    return *Browsers.back();
  }
  static std::set<std::string> SessionAddresses() {
    kx::TSessionList& L = Server->Server().Sessions();
    std::lock_guard G(L);
    std::set<std::string> All;
    for (int I = 0; I < L.Count(); ++I)
      All.insert(L.GetSession(I)->IP);
    return All;
  }

  static TInProcessServer* Server;
  static TNginxProcess* Proxy;
  std::vector<std::unique_ptr<TBrowser>> Browsers;
};
TInProcessServer* ProxiedServer::Server = nullptr;
TNginxProcess* ProxiedServer::Proxy = nullptr;

std::string ClerkAddress(int I) {
  return "127.0.0." + std::to_string(10 + I);
}

// Eight clerks of one office share an account, each at an address of its
// own, all through nginx: each keeps its session (the cap of four sessions
// counts a user at one address), and each session has its client's address.
TEST_F(ProxiedServer, ClerksSharingAnAccountAreNotLoggedOut) {
  std::vector<TBrowser*> Clerks;
  for (int I = 0; I < 8; ++I) {
    Clerks.push_back(&ThroughProxy(ClerkAddress(I)));
    EXPECT_EQ(Clerks.back()->Post("/demo/?login", LoginBody("clerk", "clerk")).Status, 222);
  }
  for (int I = 0; I < 8; ++I) {
    SCOPED_TRACE(I);
    THttpReply Page = Clerks[I]->Get("/demo/?fm=2");
    EXPECT_EQ(Page.Status, 200);
    EXPECT_FALSE(ShowsTheLoginForm(Page)) << "logged out";
  }
  std::set<std::string> Want;
  for (int I = 0; I < 8; ++I)
    Want.insert(ClerkAddress(I));
  EXPECT_EQ(SessionAddresses(), Want);
}

// Simultaneous logins with the right password from six addresses through
// nginx are each checked and let in, not refused as attempts of one address.
TEST_F(ProxiedServer, SimultaneousLoginsAreNotOneAddress) {
  std::vector<TBrowser*> Admins;
  for (int I = 0; I < 6; ++I)
    Admins.push_back(&ThroughProxy(ClerkAddress(20 + I)));
  std::vector<std::future<int>> Logins;
  for (TBrowser* B : Admins)
    Logins.push_back(std::async(std::launch::async, [B] {
      return B->Post("/demo/?login", LoginBody("admin", "admin")).Status;
    }));
  for (auto& L : Logins)
    EXPECT_EQ(L.get(), 222);
  for (TBrowser* B : Admins)
    EXPECT_FALSE(ShowsTheLoginForm(B->Get("/demo/?fm=2")));
}

// A peer that is not trusted names its own address whatever it sends; a
// trusted one's forwarded scheme is the one the Origin must name.
TEST_F(ProxiedServer, OnlyTrustedPeersForwardAndTheirSchemeCounts) {
  Browsers.push_back(std::make_unique<TBrowser>(Server->Port(), "127.0.0.3"));
  TBrowser& Direct = *Browsers.back();
  Direct.Get("/demo/");
  EXPECT_EQ(Direct
                .Post("/demo/?login", LoginBody("admin", "admin"),
                      "application/x-www-form-urlencoded",
                      {"X-Forwarded-For: 10.9.9.9", "X-Forwarded-Proto: https"})
                .Status,
            222);
  EXPECT_EQ(SessionAddresses(), std::set<std::string>{"127.0.0.3"});

  // From the trusted address (as nginx would send it, here by hand).
  const std::string Host = "Host: shop.example";
  Browsers.push_back(std::make_unique<TBrowser>(Server->Port()));
  TBrowser& Forwarded = *Browsers.back();
  Forwarded.Get("/demo/", {Host, "X-Forwarded-For: 10.1.2.3", "X-Forwarded-Proto: https"});
  const std::vector<std::string> Https = {Host, "X-Forwarded-For: 10.1.2.3",
                                          "X-Forwarded-Proto: https"};
  auto Login = [&](const std::string& Origin) {
    std::vector<std::string> H = Https;
    H.push_back("Origin: " + Origin);
    return Forwarded.Post("/demo/?login", LoginBody("admin", "admin"),
                          "application/x-www-form-urlencoded", H);
  };
  EXPECT_EQ(Login("http://shop.example").Status, 403) << "a plain page on an HTTPS site";
  EXPECT_EQ(Login("https://shop.example").Status, 222);
  EXPECT_EQ(SessionAddresses(), (std::set<std::string>{"127.0.0.3", "10.1.2.3"}));
  // Over the forwarded HTTPS every reply tells the browser to keep to it, a
  // static file (answered on the event loop) as a page; a plain one none.
  for (const char* Target : {"/img/ok.svg", "/demo/?fm=2"}) {
    SCOPED_TRACE(Target);
    EXPECT_EQ(Forwarded.Get(Target, Https).Header("Strict-Transport-Security"), "max-age=31536000");
    EXPECT_FALSE(Direct.Get(Target).HasHeader("Strict-Transport-Security"));
  }
}

// The client's address counts for the per-address connection cap too:
// through one proxy connection a client may have only its most requests in
// flight, and another client is served beside it.
TEST(TrustedProxies, TheClientsAddressTakesTheSlot) {
  kx::TListenerOptions O = FastLimits();
  O.TrustedProxies = {"127.0.0.1"};
  O.MaxConnectionsPerAddress = 2;
  THandlerGate Gate;
  TTestListener L(O, [&](kx::TRequest& Req, kx::TResponse& Res) {
    if (Req.PathPart == "/wait") Gate.Enter();
    Res.Code = 200;
    Res.Body = Req.RemoteAddress + (Req.UseTls ? " https" : " http");
  });
  auto Forwarded = [](const std::string& Path, const std::string& For) {
    return "GET " + Path + " HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: " + For +
           "\r\nX-Forwarded-Proto: https\r\n\r\n";
  };
  std::vector<std::unique_ptr<TRawConnection>> Held;
  for (int I = 0; I < 2; ++I) {
    Held.push_back(std::make_unique<TRawConnection>(L.Port()));
    ASSERT_TRUE(Held.back()->Send(Forwarded("/wait", "10.0.0.1")));
  }
  const bool BothIn = Gate.WaitEntered(2);
  const THttpReply Third = SendRaw(L.Port(), Forwarded("/", "10.0.0.1"));
  const THttpReply Other = SendRaw(L.Port(), Forwarded("/", "10.0.0.2"));
  Gate.Release();
  ASSERT_TRUE(BothIn);
  EXPECT_EQ(Third.Status, 503) << "the client holds its most";
  EXPECT_EQ(Other.Status, 200);
  EXPECT_EQ(Other.Body, "10.0.0.2 https");
  for (auto& C : Held)
    EXPECT_EQ(ParseRawReply(C->ReadReply(10000)).Body, "10.0.0.1 https");
}

struct TForwardedCase {
  const char* Name;
  std::vector<std::string> Fields; // X-Forwarded-For fields, in order
  std::string Client;              // empty: none named
};

class ForwardedFor : public testing::TestWithParam<TForwardedCase> {};

TEST_P(ForwardedFor, TheRightMostUntrustedAddress) {
  kx::TRequest Req;
  for (const std::string& F : GetParam().Fields)
    Req.Headers.emplace_back("X-Forwarded-For", F);
  EXPECT_EQ(kx::ForwardedClient(Req, {"127.0.0.1", "10.0.0.5"}), GetParam().Client);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForwardedFor,
    testing::Values(
        TForwardedCase{"One", {"192.0.2.7"}, "192.0.2.7"},
        TForwardedCase{"Chain", {"198.51.100.1, 192.0.2.7"}, "192.0.2.7"},
        TForwardedCase{"TrustedHopsSkipped", {"192.0.2.7, 10.0.0.5, 127.0.0.1"}, "192.0.2.7"},
        TForwardedCase{"ForgedLeftPartIgnored", {"6.6.6.6, 192.0.2.7"}, "192.0.2.7"},
        TForwardedCase{"TwoFields", {"198.51.100.1", "192.0.2.7"}, "192.0.2.7"},
        TForwardedCase{"Blanks", {" 192.0.2.7 ,"}, "192.0.2.7"},
        TForwardedCase{"Ipv6", {"2001:DB8::1"}, "2001:db8::1"},
        TForwardedCase{"MappedIpv4IsIpv4", {"::ffff:192.0.2.7"}, "192.0.2.7"},
        TForwardedCase{"MappedTrustedHop", {"192.0.2.7, ::FFFF:127.0.0.1"}, "192.0.2.7"},
        TForwardedCase{"BracketsAreNoAddress", {"[2001:db8::1]"}, ""},
        TForwardedCase{"NoAddress", {"unknown"}, ""},
        TForwardedCase{"AllTrusted", {"127.0.0.1"}, ""}, // none untrusted
        TForwardedCase{"None", {}, ""}),
    [](const testing::TestParamInfo<TForwardedCase>& I) { return std::string(I.param.Name); });

} // namespace
} // namespace kxtest
