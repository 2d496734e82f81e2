// Where a request comes from, as the browser tells it: the page that sent
// a POST names its origin in the Origin header (or, where a browser leaves
// that out, in the Referer). A POST sent by a page of another site is
// refused, whatever cookies the browser adds to it.
#pragma once

#include "base/HttpTypes.h"

#include <string>
#include <string_view>

namespace kx {

// The authority ("host" or "host:port", lower case) of an origin or URL
// text ("scheme://authority/..."), the default port of its scheme left out;
// empty when the text names none ("null", no "://").
std::string OriginAuthority(std::string_view OriginOrUrl);

// True when the request's Origin, or without one its Referer, names
// another host or port than its Host header; false when it names the same,
// and when it carries neither (a program, not a page of another site). The
// scheme is not compared, so that a TLS proxy in front of a plain listener
// keeps working.
bool IsCrossSiteRequest(const TRequest& Req);

} // namespace kx
