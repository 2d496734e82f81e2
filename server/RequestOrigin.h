// Where a request comes from, as the browser tells it: the page that sent
// a POST names its origin in the Origin header (or, where a browser leaves
// that out, in the Referer). A POST sent by a page of another site is
// refused, whatever cookies the browser adds to it.
#pragma once

#include "base/HttpTypes.h"

#include <string>
#include <string_view>

namespace kx {

// The origin ("scheme://host" or "scheme://host:port", lower case) of an
// origin or URL text ("scheme://authority/..."), the default port of its
// scheme left out; empty when the text names none ("null", no "://").
std::string OriginOf(std::string_view OriginOrUrl);

// True when the request's Origin, or without one its Referer, names
// another scheme, host or port than the request itself (the scheme it came
// in by, its Host header); false when it names the same, and when it
// carries neither (a program, not a page of another site). Behind a TLS
// proxy the request's scheme is the one the proxy says (a trusted proxy's
// X-Forwarded-Proto sets UseTls).
bool IsCrossSiteRequest(const TRequest& Req);

} // namespace kx
