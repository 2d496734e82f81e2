// The request header rules of RFC 9112 the listener holds to, "100
// Continue" for a client that waits for it, and the referrer policy every
// reply carries, over loopback against a listener in this process.
#include "ServerHarness.h"
#include "TestListener.h"
#include "TestWaits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace kxtest {
namespace {

using namespace std::chrono;

struct TRuleCase {
  const char* Name;
  std::string Request;
  int Status;
};

class RequestRules : public testing::TestWithParam<TRuleCase> {};

TEST_P(RequestRules, AreHeldTo) {
  TTestListener L(FastLimits());
  const TRuleCase& C = GetParam();
  TRawConnection R(L.Port());
  ASSERT_TRUE(R.Send(C.Request));
  const std::string Got = R.ReadReply(10000);
  EXPECT_EQ(StatusOf(Got), C.Status) << Got;
  if (C.Status == 405) {
    EXPECT_EQ(ParseRawReply(Got).Header("Allow"), "GET, HEAD, POST") << Got;
    EXPECT_EQ(ParseRawReply(Got).Body, "") << "nothing of the target is served";
  }
  if (C.Status == 400 || C.Status == 405) {
    EXPECT_TRUE(R.WaitClosed(5000)) << "the connection ends after the refusal";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RequestRules,
    testing::Values(
        TRuleCase{"Sound", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", 200},
        TRuleCase{"ObsFold", "GET / HTTP/1.1\r\nHost: x\r\nX-A: one\r\n two\r\n\r\n", 400},
        TRuleCase{"ObsFoldByTab", "GET / HTTP/1.1\r\nHost: x\r\nX-A: one\r\n\ttwo\r\n\r\n", 400},
        TRuleCase{"TwoHosts", "GET / HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n", 400},
        TRuleCase{"TwoHostsInCapitals", "GET / HTTP/1.1\r\nHost: x\r\nHOST: x\r\n\r\n", 400},
        TRuleCase{"Http11WithoutHost", "GET / HTTP/1.1\r\nX-A: b\r\n\r\n", 400},
        TRuleCase{"Http10WithoutHost", "GET / HTTP/1.0\r\n\r\n", 200},
        TRuleCase{"EmptyHost", "GET / HTTP/1.1\r\nHost:\r\n\r\n", 200},
        TRuleCase{"LowerCaseMethod", "get / HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        TRuleCase{"MixedCaseMethod", "Post / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n",
                  400},
        TRuleCase{"UpperCaseMethod", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n",
                  200},
        TRuleCase{"SpaceInValue", "GET / HTTP/1.1\r\nHost: x\r\nX-A: one two\r\n\r\n", 200},
        // The methods the server serves; any other is refused with the list.
        TRuleCase{"Head", "HEAD / HTTP/1.1\r\nHost: x\r\n\r\n", 200},
        TRuleCase{"Delete", "DELETE /html/style.css HTTP/1.1\r\nHost: x\r\n\r\n", 405},
        TRuleCase{"PutWithABody",
                  "PUT /demo/ HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello", 405},
        TRuleCase{"Patch", "PATCH / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 405},
        TRuleCase{"Trace", "TRACE / HTTP/1.1\r\nHost: x\r\n\r\n", 405},
        TRuleCase{"Options", "OPTIONS * HTTP/1.1\r\nHost: x\r\n\r\n", 405},
        TRuleCase{"Connect", "CONNECT x:443 HTTP/1.1\r\nHost: x:443\r\n\r\n", 405},
        TRuleCase{"WebDav", "PROPFIND / HTTP/1.1\r\nHost: x\r\n\r\n", 405},
        TRuleCase{"NobodysMethod", "BREW /pot HTTP/1.1\r\nHost: x\r\n\r\n", 405}),
    [](const testing::TestParamInfo<TRuleCase>& I) { return std::string(I.param.Name); });

// A client that announces its body with "Expect: 100-continue" is told to
// send it before the server waits for it; one refused at the header (too
// large) is not told.
TEST(ListenerReplies, ContinueBeforeTheBody) {
  TTestListener L(FastLimits());
  TRawConnection C(L.Port());
  ASSERT_TRUE(C.Send("POST /memory HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n"
                     "Expect: 100-continue\r\n\r\n"));
  std::string Got;
  ASSERT_TRUE(WaitFor(
      [&] {
        Got += C.ReadAvailable();
        return Got.find("\r\n\r\n") != std::string::npos;
      },
      10000))
      << Got;
  EXPECT_EQ(Got, "HTTP/1.1 100 Continue\r\n\r\n");
  ASSERT_TRUE(C.Send("abcde"));
  THttpReply R = ParseRawReply(Got + C.ReadReply(10000));
  EXPECT_EQ(R.Status, 200);
  EXPECT_EQ(R.Body, "got 5");

  TRawConnection Big(L.Port());
  ASSERT_TRUE(Big.Send("POST /memory HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000\r\n"
                       "Expect: 100-continue\r\n\r\n"));
  EXPECT_EQ(StatusOf(Big.ReadUntilClosed(10000)), 413);
  // HTTP/1.0 knows no interim replies.
  TRawConnection Old(L.Port());
  ASSERT_TRUE(
      Old.Send("POST /memory HTTP/1.0\r\nContent-Length: 2\r\nExpect: 100-continue\r\n\r\n"));
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(Old.ReadAvailable(), "");
  ASSERT_TRUE(Old.Send("ab"));
  EXPECT_EQ(ParseRawReply(Old.ReadUntilClosed(10000)).Body, "got 2");
}

// Every reply, the listener's own refusals too, keeps the page's address
// to this site.
TEST(ListenerReplies, EveryReplyCarriesTheReferrerPolicy) {
  kx::TListenerOptions O = FastLimits();
  O.MaxConnectionsPerAddress = 1;
  TTestListener L(O);
  const struct {
    const char* Name;
    std::string Request;
    int Status;
  } Cases[] = {
      {"Served", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", 200},
      {"Malformed", "GET / HTTP/1.1\r\nHost x\r\n\r\n", 400},
      {"TooLarge", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999\r\n\r\n", 413},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The one slot of the address comes back after the reply's close is
    // seen by the client, not before: the next case waits for it.
    ASSERT_TRUE(WaitFor([&] { return L.ConnectionsFrom("127.0.0.1") == 0; }, 5000));
    THttpReply R = SendRaw(L.Port(), C.Request);
    EXPECT_EQ(R.Status, C.Status);
    EXPECT_EQ(R.Header("Referrer-Policy"), "same-origin");
  }
  // Past the address's most: the 503 of the accept.
  TRawConnection Held(L.Port(), "127.0.0.6");
  ASSERT_TRUE(Held.Send("GET / HTTP/1.1\r\n"));
  ASSERT_TRUE(WaitFor([&] { return L.PendingConnections() == 1; }, 5000));
  TRawConnection Over(L.Port(), "127.0.0.6");
  THttpReply Busy = ParseRawReply(Over.ReadUntilClosed(10000));
  EXPECT_EQ(Busy.Status, 503);
  EXPECT_EQ(Busy.Header("Referrer-Policy"), "same-origin");
}

} // namespace
} // namespace kxtest
