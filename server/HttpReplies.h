// The bytes of the listener's replies: the header text of a handler's reply
// and of the short replies the listener makes itself, and a reply made
// ready to go (header, body in memory, or the part of a file streamed
// after them). Written here rather than through Beast's serializer, so that
// a reply leaves in one gathered write, its file with sendfile().
#pragma once

#include "base/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kx {

class TResponse;

// The header of Res in HTTP/1.<Version % 10>, ending in the blank line:
// status line, Date (now), Server (Banner), Content-Type (the HTTP server's default
// "text/html" unless Res sets one), "X-Content-Type-Options: nosniff",
// "Referrer-Policy: same-origin", Res's headers and cookies,
// "Connection: keep-alive" (Keep: the connection stays open for the next request) or
// "Connection: close" and, when given, Content-Length (never for a status without a body:
// 1xx, 204, 304). A header of Res replaces one of the listener's of the same name. Raises
// std::invalid_argument for a status past 999.
std::string ReplyHeadText(const TResponse& Res, unsigned Version, std::optional<uint64_t> Length,
                          std::string_view Banner, bool Keep = false);

// False when Res itself asks for the connection's end (its own "Connection: close").
bool ReplyAllowsKeepAlive(const TResponse& Res);

// A reply without a body that the listener makes itself (refusals), with
// the date, nosniff and the referrer policy as every reply, and Headers
// (whole lines, "Name: value\r\n" each) besides.
std::string SimpleReplyText(unsigned Code, std::string_view Banner, std::string_view Headers = {});

// A reply ready to be written: Head, then the body, which is the response's
// own text (Body), a small file read whole (Text) or FileBytes of File.
struct TOutgoing {
  std::string Head;
  std::string_view Body; // into the response
  std::string Text;
  TUniqueFd File;
  uint64_t FileOffset = 0;
  uint64_t FileBytes = 0;
  bool Keep = false; // Head says the connection stays open

  // What goes right after Head, in the same write.
  std::string_view InMemory() const { return Body.empty() ? std::string_view(Text) : Body; }
  bool Done() const { return Head.empty() && Body.empty() && Text.empty() && FileBytes == 0; }
  // Drops the first N bytes (those written already).
  void Consume(uint64_t N);
};

// Makes Res ready (it must outlive the result, whose Body may point into
// it). A file body up to ReadWholeBytes is read into memory, so header and
// body leave together; a larger one stays a file. A HEAD request (HeadOnly)
// gets the header alone with the body's length. A status without a body
// (1xx, 204, 304) goes out with no length and no body, whatever Res holds.
// Raises std::system_error for a file that cannot be read; a file that went
// away between the check and the reply gives a 404 with Res's other headers.
TOutgoing PrepareReply(TResponse& Res, unsigned Version, bool HeadOnly, std::string_view Banner,
                       size_t ReadWholeBytes, bool Keep = false);

} // namespace kx
