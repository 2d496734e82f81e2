// Client addresses: one text per address (an IPv4-mapped IPv6 address is
// its IPv4 address) wherever an address is compared, logged or shown, and
// one key per client (an IPv6 client's /64) wherever clients are counted:
// the per-address caps, the upload share, the login throttle and the cap
// of sessions per user and address. Over real sockets: a listener on "::"
// takes IPv4 clients as mapped peers; behind a trusted proxy the addresses
// come by X-Forwarded-For, and the proxy's own entry may be written mapped.
#include "ServerHarness.h"
#include "SessionFixture.h"
#include "TestListener.h"

#include "data/Session.h"
#include "server/ClientAddress.h"
#include "server/ConnectionLimits.h"
#include "server/LoginThrottle.h"
#include "server/MainServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kxtest {
namespace {

using namespace std::chrono_literals;

struct TAddressCase {
  const char* Name;
  std::string Text;
  std::string Canonical; // empty: no address
  std::string Key;
};

class AddressForms : public testing::TestWithParam<TAddressCase> {};

TEST_P(AddressForms, CanonicalTextAndCountKey) {
  const TAddressCase& C = GetParam();
  EXPECT_EQ(kx::CanonicalIpAddress(C.Text), C.Canonical);
  EXPECT_EQ(kx::AddressCountKey(C.Text), C.Key);
  EXPECT_EQ(kx::AddressCountKey(C.Key), C.Key) << "a key is its own key";
  if (!C.Canonical.empty()) {
    EXPECT_EQ(kx::AddressCountKey(C.Canonical), C.Key);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddressForms,
    testing::Values(
        TAddressCase{"V4", "192.0.2.7", "192.0.2.7", "192.0.2.7"},
        TAddressCase{"V4WithBlanks", " 192.0.2.7 ", "192.0.2.7", "192.0.2.7"},
        TAddressCase{"MappedV4", "::ffff:192.0.2.7", "192.0.2.7", "192.0.2.7"},
        TAddressCase{"MappedV4UpperCase", "::FFFF:192.0.2.7", "192.0.2.7", "192.0.2.7"},
        TAddressCase{"MappedV4InHex", "::ffff:c000:207", "192.0.2.7", "192.0.2.7"},
        TAddressCase{"MappedV4Full", "0:0:0:0:0:ffff:c000:0207", "192.0.2.7", "192.0.2.7"},
        TAddressCase{"V4CompatibleIsV6", "::192.0.2.7", "::192.0.2.7", "::/64"},
        TAddressCase{"V6Full", "2001:0db8:0001:0002:0000:0000:0000:000a", "2001:db8:1:2::a",
                     "2001:db8:1:2::/64"},
        TAddressCase{"V6Compressed", "2001:db8:1:2::a", "2001:db8:1:2::a", "2001:db8:1:2::/64"},
        TAddressCase{"V6UpperCase", "2001:DB8:1:2::A", "2001:db8:1:2::a", "2001:db8:1:2::/64"},
        TAddressCase{"SameSlash64OtherHost", "2001:db8:1:2:aaaa:bbbb:cccc:dddd",
                     "2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
        TAddressCase{"OtherSlash64", "2001:db8:1:3::a", "2001:db8:1:3::a", "2001:db8:1:3::/64"},
        TAddressCase{"V6Loopback", "::1", "::1", "::/64"},
        TAddressCase{"LinkLocal", "fe80::1:2", "fe80::1:2", "fe80::/64"},
        TAddressCase{"Invalid", "unknown", "", "unknown"}, // counted as it is written
        TAddressCase{"V4TooShort", "192.0.2", "", "192.0.2"},
        TAddressCase{"V4OutOfRange", "256.0.2.7", "", "256.0.2.7"},
        TAddressCase{"V4WithPort", "192.0.2.7:8080", "", "192.0.2.7:8080"},
        TAddressCase{"Bracketed", "[2001:db8::1]", "", "[2001:db8::1]"},
        TAddressCase{"ZoneId", "fe80::1%eth0", "", "fe80::1%eth0"},
        TAddressCase{"AKey", "2001:db8:1:2::/64", "", "2001:db8:1:2::/64"},
        TAddressCase{"Empty", "", "", ""}),
    [](const testing::TestParamInfo<TAddressCase>& I) { return std::string(I.param.Name); });

// Two addresses, and whether they are one client for every counter.
struct TClientPair {
  const char* Name;
  std::string First, Second;
  bool OneClient;
};

class AddressPairs : public testing::TestWithParam<TClientPair> {};

TEST_P(AddressPairs, ShareOneConnectionSlot) {
  kx::TAddressSlots Slots(1);
  kx::TAddressSlots::TSlot First = Slots.Take(GetParam().First);
  ASSERT_TRUE(First);
  EXPECT_EQ(bool(Slots.Take(GetParam().Second)), !GetParam().OneClient);
  EXPECT_EQ(Slots.InUse(GetParam().Second), GetParam().OneClient ? 1u : 0u);
}

TEST_P(AddressPairs, ShareOneUploadShare) {
  kx::TUploadBudget Budget(1000, 100);
  kx::TUploadCharge First(Budget, GetParam().First), Second(Budget, GetParam().Second);
  ASSERT_TRUE(First.Take(60));
  EXPECT_EQ(Second.Fits(60), !GetParam().OneClient);
  EXPECT_EQ(Second.Take(60), !GetParam().OneClient);
}

TEST_P(AddressPairs, ShareOneThrottlePair) {
  kx::TLoginThrottle T({200ms, 1000ms, 300s, 16});
  const auto Now = kx::TLoginThrottle::TClock::now();
  kx::TLoginThrottle::TAttempt First = T.Begin(GetParam().First, "admin", Now);
  ASSERT_TRUE(First);
  EXPECT_EQ(First.Failed(Now), 200ms);
  EXPECT_EQ(bool(T.Begin(GetParam().Second, "Admin", Now + 100ms)), !GetParam().OneClient)
      << "inside the delay of the first one's failure";
  EXPECT_EQ(T.Failures(GetParam().Second, "admin"), GetParam().OneClient ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddressPairs,
    testing::Values(
        TClientPair{"MappedAndPlainV4", "::ffff:10.0.0.1", "10.0.0.1", true},
        TClientPair{"TwoWritingsOfOneV6", "2001:DB8:0:0:1::a", "2001:db8::1:0:0:a", true},
        TClientPair{"OneSlash64", "2001:db8:1:2::a", "2001:db8:1:2:ffff:ffff:ffff:ffff", true},
        TClientPair{"NeighbouringSlash64s", "2001:db8:1:2::a", "2001:db8:1:3::a", false},
        TClientPair{"TwoV4", "10.0.0.1", "10.0.0.2", false},
        TClientPair{"V4AndV4CompatibleV6", "10.0.0.1", "::10.0.0.1", false}),
    [](const testing::TestParamInfo<TClientPair>& I) { return std::string(I.param.Name); });

// Whether this machine has IPv6 loopback (a container may have none).
bool HasIpv6Loopback() {
  const int Fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (Fd < 0) return false;
  sockaddr_in6 A{};
  A.sin6_family = AF_INET6;
  A.sin6_addr = in6addr_loopback;
  const bool Ok = ::bind(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) == 0;
  ::close(Fd);
  return Ok;
}

// One request on a connection of its own from Source.
THttpReply AskFrom(int Port, const std::string& Source, const std::string& Raw) {
  TRawConnection C(Port, Source);
  C.Send(Raw);
  return ParseRawReply(C.ReadReply(10000));
}

std::string GetFor(const std::string& Path, const std::string& ForwardedFor = "") {
  return "GET " + Path + " HTTP/1.1\r\nHost: x\r\n" +
         (ForwardedFor.empty() ? "" : "X-Forwarded-For: " + ForwardedFor + "\r\n") + "\r\n";
}

// Answers the request's client address; /wait first holds at the gate.
kx::THttpListener::THandler EchoAddress(THandlerGate& Gate) {
  return [&Gate](kx::TRequest& Req, kx::TResponse& Res) {
    if (Req.PathPart == "/wait") Gate.Enter();
    Res.Code = 200;
    Res.Body = Req.RemoteAddress;
  };
}

// A listener on "::" takes IPv4 clients too, as mapped peers: such a
// client is its IPv4 address for the request (and so the log, the session
// and the user monitor), for the per-address cap and for the trusted
// proxies, as on an IPv4 socket; an IPv6 client is its own address.
TEST(DualStackListener, AnIpv4PeerIsItsIpv4Address) {
  if (!HasIpv6Loopback()) GTEST_SKIP() << "no IPv6 loopback";
  kx::TListenerOptions O = FastLimits();
  O.BindAddress = "::";
  O.MaxConnectionsPerAddress = 2;
  O.TrustedProxies = {"127.0.0.2"};
  THandlerGate Gate;
  TTestListener L(O, EchoAddress(Gate));
  const struct {
    const char* Name;
    const char* Source;
    std::string ForwardedFor;
    const char* Client;
  } Rows[] = {
      {"Ipv4Client", "127.0.0.1", "", "127.0.0.1"},
      {"Ipv6Client", "::1", "", "::1"},
      {"UntrustedPeerCannotForward", "127.0.0.1", "10.0.0.9", "127.0.0.1"},
      {"TrustedIpv4ProxyForwards", "127.0.0.2", "10.0.0.9", "10.0.0.9"},
  };
  for (const auto& R : Rows) {
    SCOPED_TRACE(R.Name);
    const THttpReply Reply = AskFrom(L.Port(), R.Source, GetFor("/", R.ForwardedFor));
    EXPECT_EQ(Reply.Status, 200);
    EXPECT_EQ(Reply.Body, R.Client);
  }
  std::vector<std::unique_ptr<TRawConnection>> Held;
  for (int I = 0; I < 2; ++I) {
    Held.push_back(std::make_unique<TRawConnection>(L.Port(), "127.0.0.3"));
    ASSERT_TRUE(Held.back()->Send(GetFor("/wait")));
  }
  const bool BothIn = Gate.WaitEntered(2);
  const size_t Counted = L.ConnectionsFrom("127.0.0.3");
  const THttpReply Third = AskFrom(L.Port(), "127.0.0.3", GetFor("/"));
  const THttpReply Other = AskFrom(L.Port(), "127.0.0.4", GetFor("/"));
  Gate.Release();
  ASSERT_TRUE(BothIn);
  EXPECT_EQ(Counted, 2u);
  EXPECT_EQ(Third.Status, 503) << "the IPv4 client holds its most";
  EXPECT_EQ(Other.Body, "127.0.0.4");
  for (auto& C : Held)
    EXPECT_EQ(ParseRawReply(C->ReadReply(10000)).Body, "127.0.0.3");
}

// Behind a trusted proxy, a client that writes its IPv4 address mapped,
// or takes another address in its /64, is still one client for the cap:
// its third request at once is refused while another client is served.
// Each request keeps its own full address.
struct TRotationCase {
  const char* Name;
  std::vector<std::string> Held; // the client's addresses, one request held each
  std::vector<std::string> HeldAs;
  std::string Third; // one more address of the client
  std::string Other; // another client
};

class ForwardedRotation : public testing::TestWithParam<TRotationCase> {};

TEST_P(ForwardedRotation, OneClientHoldsOneCap) {
  const TRotationCase& C = GetParam();
  kx::TListenerOptions O = FastLimits();
  O.TrustedProxies = {"127.0.0.1"};
  O.MaxConnectionsPerAddress = 2;
  THandlerGate Gate;
  TTestListener L(O, EchoAddress(Gate));
  std::vector<std::unique_ptr<TRawConnection>> Held;
  for (const std::string& A : C.Held) {
    Held.push_back(std::make_unique<TRawConnection>(L.Port()));
    ASSERT_TRUE(Held.back()->Send(GetFor("/wait", A)));
  }
  const bool BothIn = Gate.WaitEntered(2);
  const size_t Counted = L.ConnectionsFrom(C.Third);
  const THttpReply Third = SendRaw(L.Port(), GetFor("/", C.Third));
  const THttpReply Other = SendRaw(L.Port(), GetFor("/", C.Other));
  Gate.Release();
  ASSERT_TRUE(BothIn);
  EXPECT_EQ(Counted, 2u);
  EXPECT_EQ(Third.Status, 503);
  EXPECT_EQ(Other.Status, 200);
  EXPECT_EQ(Other.Body, kx::CanonicalIpAddress(C.Other));
  for (size_t I = 0; I < Held.size(); ++I)
    EXPECT_EQ(ParseRawReply(Held[I]->ReadReply(10000)).Body, C.HeldAs[I]);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForwardedRotation,
    testing::Values(TRotationCase{"MappedAndPlainV4",
                                  {"10.0.0.1", "::ffff:10.0.0.1"},
                                  {"10.0.0.1", "10.0.0.1"},
                                  "::FFFF:10.0.0.1",
                                  "10.0.0.2"},
                    TRotationCase{"AddressesOfOneSlash64",
                                  {"2001:db8:1:2::a", "2001:DB8:1:2:FFFF:FFFF:FFFF:FFFF"},
                                  {"2001:db8:1:2::a", "2001:db8:1:2:ffff:ffff:ffff:ffff"},
                                  "2001:db8:1:2::c",
                                  "2001:db8:1:3::a"}),
    [](const testing::TestParamInfo<TRotationCase>& I) { return std::string(I.param.Name); });

// The whole server behind a proxy at 127.0.0.1 that its configuration
// names in the mapped form. Its clients come by X-Forwarded-For.
class ProxiedAddresses : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Server = new TInProcessServer("addresses",
                                  "[demo]\nDatabase=" + BuildDemoDatabase("addresses") + "\n",
                                  "TrustedProxies=::FFFF:127.0.0.1\n");
  }
  static void TearDownTestSuite() {
    delete Server;
    Server = nullptr;
  }
  void TearDown() override {
    for (auto& C : Clients)
      C->Get("/demo/?logout");
    Clients.clear();
    Srv().FailedLoginWait = nullptr;
  }
  static kx::TMainServer& Srv() { return Server->Server(); }

  // A browser whose requests the proxy forwards for Address.
  struct TClient {
    TBrowser Browser;
    std::vector<std::string> Headers;
    TClient(int Port, const std::string& Address)
        : Browser(Port), Headers{"X-Forwarded-For: " + Address} {}
    THttpReply Get(const std::string& Target) { return Browser.Get(Target, Headers); }
    THttpReply Login(const std::string& User, const std::string& Pwd) {
      return Browser.Post("/demo/?login", LoginBody(User, Pwd), "application/x-www-form-urlencoded",
                          Headers);
    }
  };
  TClient& ClientAt(const std::string& Address) {
    Clients.push_back(std::make_unique<TClient>(Server->Port(), Address));
    Clients.back()->Get("/demo/");
    return *Clients.back();
  }
  // The addresses of the logged-in sessions, as the user monitor lists them.
  static std::multiset<std::string> ListedAddresses() {
    kx::TSessionList& L = Srv().Sessions();
    std::lock_guard G(L);
    std::multiset<std::string> All;
    for (int I = 0; I < L.Count(); ++I)
      if (L.GetSession(I)->Listed.Done) All.insert(L.GetSession(I)->Listed.IP);
    return All;
  }

  static TInProcessServer* Server;
  std::vector<std::unique_ptr<TClient>> Clients;
};
TInProcessServer* ProxiedAddresses::Server = nullptr;

// A guesser that takes a new address of its /64 for every guess, or
// writes its IPv4 address mapped, gets one guess per delay as from one
// address; another /64 keeps a brake of its own. The log names each
// refused guess by its full address.
TEST_F(ProxiedAddresses, GuessesFromOneClientShareOneThrottle) {
  // Long delays, recorded rather than waited out: every guess below comes
  // inside the first one's.
  Srv().LoginThrottle().SetOptions({3600s, 3600s, 7200s, 64});
  Srv().FailedLoginWait = [](std::chrono::milliseconds) {};
  const std::string Wrong = "Incorrect user or password";
  const std::string Throttled = "Too many login attempts. Try again in a few seconds.";
  const struct {
    const char* Name;
    std::string Address;
    std::string Error;
  } Guesses[] = {
      {"FirstOfTheSlash64", "2001:db8:1:2::1", Wrong},
      {"SecondAddressOfIt", "2001:db8:1:2::2", Throttled},
      {"FarHostPartOfIt", "2001:db8:1:2:ffff:ffff:ffff:ffff", Throttled},
      {"AnotherSlash64", "2001:db8:1:3::1", Wrong},
      {"MappedV4", "::ffff:10.1.2.3", Wrong},
      {"PlainV4OfIt", "10.1.2.3", Throttled},
  };
  for (const auto& G : Guesses) {
    SCOPED_TRACE(G.Name);
    TClient& C = ClientAt(G.Address);
    const THttpReply R = C.Login("admin", "bad");
    EXPECT_EQ(R.Status, 223);
    EXPECT_EQ(JsonOf(R)["error"], G.Error) << R.Body;
  }
  EXPECT_EQ(Srv().LoginThrottle().Failures("2001:db8:1:2::abcd", "admin"), 1);
  const std::string Log = Server->Folder().Log();
  EXPECT_NE(Log.find("address 2001:db8:1:2:ffff:ffff:ffff:ffff, user \"admin\": throttled"),
            std::string::npos);
  EXPECT_NE(Log.find("address 10.1.2.3, user \"admin\": wrong password"), std::string::npos)
      << "the mapped address is logged as IPv4";
}

// One user logging in from ever new addresses of one /64 holds at most
// four sessions, as from one address: the fifth login ends the first.
// Each session keeps its own full address; a mapped one is its IPv4.
TEST_F(ProxiedAddresses, OneUserFromOneSlash64HoldsFourSessions) {
  std::vector<TClient*> Clerks;
  for (int I = 1; I <= 5; ++I) {
    Clerks.push_back(&ClientAt("2001:db8:1:2::" + std::to_string(I)));
    EXPECT_EQ(Clerks.back()->Login("clerk", "clerk").Status, 222);
  }
  EXPECT_NE(Clerks[0]->Get("/demo/?fm=2").Body.find("type=password name=pwd"), std::string::npos)
      << "the first session is ended";
  for (int I = 1; I < 5; ++I) {
    SCOPED_TRACE(I);
    EXPECT_EQ(Clerks[I]->Get("/demo/?fm=2").Body.find("type=password name=pwd"), std::string::npos);
  }
  TClient& Elsewhere = ClientAt("2001:db8:1:3::1");
  EXPECT_EQ(Elsewhere.Login("clerk", "clerk").Status, 222);
  TClient& Mapped = ClientAt("::ffff:10.1.2.4");
  EXPECT_EQ(Mapped.Login("clerk", "clerk").Status, 222);
  EXPECT_EQ(ListedAddresses(),
            (std::multiset<std::string>{"2001:db8:1:2::2", "2001:db8:1:2::3", "2001:db8:1:2::4",
                                        "2001:db8:1:2::5", "2001:db8:1:3::1", "10.1.2.4"}));
}

} // namespace
} // namespace kxtest
