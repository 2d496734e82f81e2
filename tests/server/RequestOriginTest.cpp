// The Origin check: scheme, host and port of the page that sent a request
// against the request's own.
#include "server/RequestOrigin.h"

#include <gtest/gtest.h>

#include <string>

namespace kxtest {
namespace {

// Cross is the answer expected of IsCrossSiteRequest, true when the origin differs from the
// request's own. Name becomes part of the test's name, so it must be unique in the table and hold
// only letters, digits and underscores.
struct TOriginCase {
  const char* Name;
  bool Tls;         // the request came in by HTTPS (or a trusted proxy says so)
  std::string Host; // its Host header
  std::string Origin;
  bool Cross;
};

class RequestOrigin : public testing::TestWithParam<TOriginCase> {};

// The request is filled in by hand, without a connection. UseTls has to supply the request's own
// scheme, since a Host header names only host and port.
TEST_P(RequestOrigin, ComparesSchemeHostAndPort) {
  const TOriginCase& C = GetParam();
  kx::TRequest Req;
  Req.UseTls = C.Tls;
  Req.Headers.emplace_back("Host", C.Host);
  Req.Headers.emplace_back("Origin", C.Origin);
  EXPECT_EQ(kx::IsCrossSiteRequest(Req), C.Cross);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RequestOrigin,
    testing::Values(
        TOriginCase{"HttpsSame", true, "shop.example", "https://shop.example", false},
        TOriginCase{"HttpsSameDefaultPortNamed", true, "shop.example:443", "https://shop.example",
                    false},
        TOriginCase{"HttpsOriginPortNamed", true, "shop.example", "https://shop.example:443",
                    false},
        TOriginCase{"HttpOriginOnHttps", true, "shop.example", "http://shop.example", true},
        TOriginCase{"HttpOriginPort443OnHttps", true, "shop.example", "http://shop.example:443",
                    true},
        TOriginCase{"HttpsOriginOnHttp", false, "shop.example", "https://shop.example", true},
        TOriginCase{"HttpSame", false, "shop.example:8080", "http://shop.example:8080", false},
        TOriginCase{"HttpOtherPort", false, "shop.example:8080", "http://shop.example:8081", true},
        TOriginCase{"HttpsOtherHost", true, "shop.example", "https://evil.example", true},
        TOriginCase{"CapitalsAndPath", true, "Shop.Example", "HTTPS://SHOP.example/page?x", false},
        TOriginCase{"UserPart", true, "shop.example", "https://evil@shop.example", false},
        TOriginCase{"Null", true, "shop.example", "null", true},
        TOriginCase{"OtherScheme", true, "shop.example", "ftp://shop.example", true}),
    [](const testing::TestParamInfo<TOriginCase>& I) { return std::string(I.param.Name); });

} // namespace
} // namespace kxtest
