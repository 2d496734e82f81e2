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

// True when the browser made the request for a page of another origin: by
// its Sec-Fetch-Site ("cross-site", or "same-site", another host of the
// same site), or, from a browser that sends none, by its Origin or Referer
// as IsCrossSiteRequest reads them. A link followed on one of the server's
// own pages, a bookmark and an address typed ("none") are not.
bool IsForeignRequest(const TRequest& Req);

} // namespace kx
