/*
 * Decides whether a request comes from another origin by comparing two texts of one form, lower
 * case and without the default port. OriginOf makes the sender's from a header, and
 * IsCrossSiteRequest builds the server's from Host and UseTls. IsForeignRequest goes by
 * Sec-Fetch-Site and falls back to that comparison.
 */
#include "server/RequestOrigin.h"

#include "base/Utf8.h"

namespace kx {

namespace {

// Host without the default port of Scheme: "example.com:443" of https is
// "example.com".
std::string WithoutDefaultPort(std::string Host, std::string_view Scheme) {
  const std::string_view Port = Scheme == "https" ? ":443" : Scheme == "http" ? ":80" : "";
  // Only the scheme's own port goes: "example.com:80" of https keeps it.
  if (!Port.empty() && Host.size() > Port.size() &&
      Host.compare(Host.size() - Port.size(), Port.size(), Port) == 0)
    Host.resize(Host.size() - Port.size());
  return Host;
}

} // namespace

std::string OriginOf(std::string_view Text) {
  const size_t Sep = Text.find("://");
  if (Sep == std::string_view::npos || Sep == 0) return {};
  const std::string Scheme = AsciiLowerCase(Text.substr(0, Sep));
  std::string_view Rest = Text.substr(Sep + 3);
  Rest = Rest.substr(0, Rest.find_first_of("/?#"));
  // A user part ("user@host") names no other host.
  if (const size_t At = Rest.rfind('@'); At != std::string_view::npos) Rest.remove_prefix(At + 1);
  if (Rest.empty()) return {};
  return Scheme + "://" + WithoutDefaultPort(AsciiLowerCase(Rest), Scheme);
}

bool IsCrossSiteRequest(const TRequest& Req) {
  std::string From = Req.GetHeader("Origin");
  if (From.empty()) From = Req.GetHeader("Referer");
  if (From.empty()) return false;
  const std::string Origin = OriginOf(From);
  if (Origin.empty()) return true; // "null": a sandboxed or local page
  const std::string Host = AsciiLowerCase(Req.GetHeader("Host"));
  // With no Host there is nothing to compare with, so the request counts as cross-site.
  if (Host.empty()) return true;
  const std::string Scheme = Req.UseTls ? "https" : "http";
  return Origin != Scheme + "://" + WithoutDefaultPort(Host, Scheme);
}

bool IsForeignRequest(const TRequest& Req) {
  const std::string Site = AsciiLowerCase(Trim(Req.GetHeader("Sec-Fetch-Site")));
  if (Site.empty()) return IsCrossSiteRequest(Req);
  // An unknown value counts as foreign too.
  return Site != "same-origin" && Site != "none";
}

} // namespace kx
