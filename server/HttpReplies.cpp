#include "server/HttpReplies.h"

#include "base/HttpTypes.h"
#include "base/ReplyStatus.h"
#include "base/Utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/beast/http/status.hpp>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

namespace kx {

namespace {

namespace http = boost::beast::http;

// Reason phrases for the statuses the commands use beyond the standard ones.
std::string_view ReasonFor(int Code) {
  switch (Code) {
  case stFailedPage:
    return "Failed";
  case stJsonOk:
    return "OK";
  case stJsonError:
    return "Error";
  case stRecordInvalid:
    return "Invalid";
  default:
    break;
  }
  auto R = http::obsolete_reason(static_cast<http::status>(Code));
  if (R == "<unknown-status>") return "Unknown";
  return {R.data(), R.size()};
}

// The header fields in the order they go out. Setting a field drops every
// earlier one of its name (ASCII case-insensitive) and puts it last, as the
// header of a Beast message does, so the wire stays as it was.
class THeaderFields {
public:
  void Set(std::string_view Name, std::string_view Value) {
    std::erase_if(FFields, [&](const auto& F) { return SameText(F.first, Name); });
    Add(Name, Value);
  }
  void Add(std::string_view Name, std::string_view Value) { FFields.emplace_back(Name, Value); }
  void Write(std::string& Out) const {
    for (auto& [N, V] : FFields) {
      Out.append(N);
      Out.append(": ");
      Out.append(V);
      Out.append("\r\n");
    }
  }

private:
  std::vector<std::pair<std::string_view, std::string_view>> FFields;
};

void StatusLine(std::string& Out, unsigned Version, unsigned Code, std::string_view Reason) {
  Out.append("HTTP/");
  Out.push_back(static_cast<char>('0' + Version / 10 % 10));
  Out.push_back('.');
  Out.push_back(static_cast<char>('0' + Version % 10));
  Out.push_back(' ');
  Out.push_back(static_cast<char>('0' + Code / 100));
  Out.push_back(static_cast<char>('0' + Code / 10 % 10));
  Out.push_back(static_cast<char>('0' + Code % 10));
  Out.push_back(' ');
  Out.append(Reason);
  Out.append("\r\n");
}

// The time of the reply as its Date field (RFC 9110 6.6.1: a server with a
// clock sends one), formatted once a second per thread.
std::string_view ReplyDate() {
  thread_local time_t Shown = -1;
  thread_local char Text[96];
  const time_t Now = ::time(nullptr);
  if (Now != Shown) {
    // Names of its own, not strftime's, which follow the process's locale.
    static const char* const Days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    struct tm Tm {};
    ::gmtime_r(&Now, &Tm);
    std::snprintf(Text, sizeof Text, "%s, %02d %s %04d %02d:%02d:%02d GMT", Days[Tm.tm_wday],
                  Tm.tm_mday, Months[Tm.tm_mon], Tm.tm_year + 1900, Tm.tm_hour, Tm.tm_min,
                  Tm.tm_sec);
    Shown = Now;
  }
  return Text;
}

std::system_error FileError(const std::string& What) {
  return std::system_error(errno, std::generic_category(), What);
}

} // namespace

bool ReplyAllowsKeepAlive(const TResponse& Res) {
  for (auto& [N, V] : Res.Headers())
    if (SameText(N, "Connection") && AsciiLowerCase(V).find("close") != std::string::npos)
      return false;
  return true;
}

std::string ReplyHeadText(const TResponse& Res, unsigned Version, std::optional<uint64_t> Length,
                          std::string_view Banner, bool Keep) {
  if (Res.Code < 0 || Res.Code > 999) throw std::invalid_argument("invalid status-code");
  THeaderFields F;
  F.Set("Date", ReplyDate());
  F.Set("Server", Banner);
  // The HTTP server's default type; static files and JSON replies set their own.
  F.Set("Content-Type", "text/html");
  // Every reply is taken for what its type says, never for what a browser
  // guesses from its bytes (an uploaded file, a JSON text holding markup).
  F.Set("X-Content-Type-Options", "nosniff");
  // A link out of a page must not carry its address (the session's cache
  // token is in some) to another site.
  F.Set("Referrer-Policy", "same-origin");
  for (auto& [N, V] : Res.Headers())
    F.Set(N, V);
  std::vector<std::string> Cookies;
  Cookies.reserve(Res.Cookies().size());
  for (auto& C : Res.Cookies())
    F.Add("Set-Cookie", Cookies.emplace_back(TResponse::CookieHeader(C)));
  F.Set("Connection", Keep ? "keep-alive" : "close");
  std::string LengthText;
  // A 204 (and a 1xx) must not name a length; a 304 need not.
  if (Length && !StatusHasNoBody(Res.Code))
    F.Set("Content-Length", LengthText = std::to_string(*Length));
  std::string Out;
  Out.reserve(256);
  const unsigned Code = static_cast<unsigned>(Res.Code);
  StatusLine(Out, Version, Code, Res.Reason.empty() ? ReasonFor(Res.Code) : Res.Reason);
  F.Write(Out);
  Out.append("\r\n");
  return Out;
}

std::string SimpleReplyText(unsigned Code, std::string_view Banner, std::string_view Headers) {
  std::string Out;
  StatusLine(Out, 11, Code, ReasonFor(static_cast<int>(Code)));
  Out.append("Date: ");
  Out.append(ReplyDate());
  Out.append("\r\nServer: ");
  Out.append(Banner);
  Out.append("\r\nX-Content-Type-Options: nosniff\r\nReferrer-Policy: same-origin\r\n");
  Out.append(Headers);
  Out.append("Connection: close\r\nContent-Length: 0\r\n\r\n");
  return Out;
}

void TOutgoing::Consume(uint64_t N) {
  const size_t FromHead = static_cast<size_t>(std::min<uint64_t>(N, Head.size()));
  Head.erase(0, FromHead);
  N -= FromHead;
  const size_t FromBody = static_cast<size_t>(std::min<uint64_t>(N, Body.size()));
  Body.remove_prefix(FromBody);
  N -= FromBody;
  const size_t FromText = static_cast<size_t>(std::min<uint64_t>(N, Text.size()));
  Text.erase(0, FromText);
  N -= FromText;
  N = std::min(N, FileBytes);
  FileOffset += N;
  FileBytes -= N;
}

TOutgoing PrepareReply(TResponse& Res, unsigned Version, bool HeadOnly, std::string_view Banner,
                       size_t ReadWholeBytes, bool Keep) {
  TOutgoing Out;
  Out.Keep = Keep;
  // A status without a body sends none, whatever the reply holds (a
  // script's 204 with a text, a static file's 304).
  if (StatusHasNoBody(Res.Code)) {
    Out.Head = ReplyHeadText(Res, Version, std::nullopt, Banner, Keep);
    return Out;
  }
  if (Res.ContentFile.empty()) {
    // A length a script set cuts the body to it.
    const std::string_view Body = Res.SentBody();
    Out.Head = ReplyHeadText(Res, Version, Body.size(), Banner, Keep);
    if (!HeadOnly) Out.Body = Body;
    return Out;
  }
  TUniqueFd File = Res.ReleaseContentFd();
  int64_t Size = Res.ContentFdSize();
  if (!File) File.Reset(::open(Res.ContentFile.c_str(), O_RDONLY | O_CLOEXEC));
  if (!File) {
    // The file went away between the check and the reply.
    TResponse Missing;
    Missing.Code = 404;
    for (auto& [N, V] : Res.Headers())
      if (!SameText(N, "Content-Type") && !SameText(N, "ETag")) Missing.SetHeader(N, V);
    Out.Head = ReplyHeadText(Missing, Version, 0, Banner, Keep);
    return Out;
  }
  if (Size < 0) {
    struct stat St {};
    if (::fstat(File.Get(), &St) != 0) throw FileError(Res.ContentFile);
    Size = St.st_size;
  }
  const uint64_t Bytes = static_cast<uint64_t>(Size);
  Out.Head = ReplyHeadText(Res, Version, Bytes, Banner, Keep);
  if (HeadOnly || Bytes == 0) return Out;
  if (Bytes > ReadWholeBytes) {
    Out.File = std::move(File);
    Out.FileBytes = Bytes;
    return Out;
  }
  Out.Text.resize(static_cast<size_t>(Bytes));
  size_t Got = 0;
  while (Got < Out.Text.size()) {
    ssize_t N =
        ::pread(File.Get(), Out.Text.data() + Got, Out.Text.size() - Got, static_cast<off_t>(Got));
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) throw FileError(Res.ContentFile);
    if (N == 0) break; // shorter than it was: what is there goes, and the close ends it
    Got += static_cast<size_t>(N);
  }
  if (Got < Out.Text.size() && Keep) {
    Out.Keep = false;
    Out.Head = ReplyHeadText(Res, Version, Bytes, Banner, false);
  }
  Out.Text.resize(Got);
  return Out;
}

} // namespace kx
