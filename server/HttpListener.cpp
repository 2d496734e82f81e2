#include "server/HttpListener.h"

#include "base/Exceptions.h"
#include "base/Logger.h"
#include "base/ReplyStatus.h"
#include "base/UrlCoding.h"
#include "server/Multipart.h"
#include "server/SocketStream.h"
#include "server/TlsContext.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

namespace kx {

namespace http = boost::beast::http;

namespace {

KX_DECLARE_EXCEPTION(ESocketError, Exception);

using TClock = std::chrono::steady_clock;

// A reply the listener makes itself (limits, malformed requests).
void WriteSimpleReply(TSocketStream& S, unsigned Code, const std::string& Banner) {
  http::response<http::empty_body> R{static_cast<http::status>(Code), 11};
  R.set(http::field::server, Banner);
  R.set(http::field::connection, "close");
  R.content_length(0);
  boost::system::error_code Ec;
  http::write(S, R, Ec);
}

// Reason phrases for the statuses the commands use beyond the standard ones.
std::string ReasonFor(int Code) {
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
  return std::string(R);
}

template <class Body>
void FillHeaders(http::response<Body>& R, const TResponse& Res, const std::string& Banner) {
  R.result(static_cast<unsigned>(Res.Code));
  R.reason(Res.Reason.empty() ? ReasonFor(Res.Code) : Res.Reason);
  R.set(http::field::server, Banner);
  // The HTTP server's default type; static files set their own.
  R.set(http::field::content_type, "text/html");
  for (auto& [N, V] : Res.Headers())
    R.set(N, V);
  for (auto& C : Res.Cookies())
    R.insert(http::field::set_cookie, TResponse::CookieHeader(C));
  R.set(http::field::connection, "close");
}

void WriteReply(TSocketStream& S, TResponse& Res, unsigned Version, bool Head,
                const std::string& Banner, boost::system::error_code& Ec) {
  if (!Res.ContentFile.empty() && Res.Code != 304) {
    http::response<http::file_body> R;
    R.version(Version);
    if (Res.ContentFd() >= 0) {
      boost::beast::file_posix F;
      F.native_handle(Res.ReleaseContentFd().Release());
      R.body().reset(std::move(F), Ec);
    } else {
      R.body().open(Res.ContentFile.c_str(), boost::beast::file_mode::scan, Ec);
    }
    if (!Ec) {
      FillHeaders(R, Res, Banner);
      R.prepare_payload();
      if (Head) {
        http::response_serializer<http::file_body> Sr(R);
        http::write_header(S, Sr, Ec);
        return;
      }
      http::write(S, R, Ec);
      return;
    }
    // The file went away between the check and the reply.
    TResponse Missing;
    Missing.Code = 404;
    for (auto& [N, V] : Res.Headers())
      if (N != "Content-Type" && N != "ETag") Missing.SetHeader(N, V);
    Ec = {};
    return WriteReply(S, Missing, Version, Head, Banner, Ec);
  }
  http::response<http::string_body> R;
  R.version(Version);
  FillHeaders(R, Res, Banner);
  if (Res.Code != 304) R.body() = Res.SentBody();
  R.prepare_payload();
  if (Head || Res.Code == 304) {
    if (Res.Code == 304) R.erase(http::field::content_length);
    http::response_serializer<http::string_body> Sr(R);
    http::write_header(S, Sr, Ec);
    return;
  }
  http::write(S, R, Ec);
}

std::string RemoteText(const sockaddr_storage& A) {
  char Buf[INET6_ADDRSTRLEN] = {};
  if (A.ss_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(A).sin_addr, Buf, sizeof Buf);
  else if (A.ss_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(A).sin6_addr, Buf, sizeof Buf);
  return Buf;
}

// The request's own parts from its header: method, target, headers, cookies.
template <class Header>
void FillRequest(TRequest& Req, const Header& H, const std::string& Remote, bool UseTls,
                 uint16_t Port) {
  Req.Method = std::string(H.method_string());
  Req.SetUrl(std::string_view(H.target().data(), H.target().size()));
  Req.RemoteAddress = Remote;
  // No name is looked up: a resolver's answer costs a round trip per
  // request and is the client's to choose.
  Req.RemoteHost = Remote;
  Req.HttpVersion = std::to_string(H.version() / 10) + "." + std::to_string(H.version() % 10);
  Req.ProtocolVersion = Req.HttpVersion;
  Req.ServerPort = Port;
  Req.UseTls = UseTls;
  for (auto& F : H)
    Req.Headers.emplace_back(std::string(F.name_string()), std::string(F.value()));
  for (auto& F : H)
    if (F.name() == http::field::cookie) {
      auto C = ParseCookieHeader(std::string_view(F.value().data(), F.value().size()));
      Req.Cookies.insert(Req.Cookies.end(), C.begin(), C.end());
    }
}

using TRefusal = THttpListener::TRefusal;

// What the read buffer holds beyond a whole header: the bytes read ahead
// of the parser, and so the longest chunk line a body may have.
constexpr size_t ReadAheadBytes = 64 * 1024;

// How long the accept loop leaves the listening socket alone after an
// accept failed for want of descriptors or memory.
constexpr int AcceptPauseMs = 100;

using TParser = http::request_parser<http::buffer_body>;

// What a request may send as its body on its route.
struct TBodyLimits {
  uint64_t MaxBytes;
  bool ToDisk; // file parts of a multipart body go to temporary files
};

TBodyLimits LimitsOf(TBodyRoute Route, bool Multipart, const TListenerOptions& O) {
  switch (Route) {
  case TBodyRoute::Upload:
    if (Multipart) return {O.MaxBodyBytes, true};
    return {O.MaxMemoryBodyBytes, false};
  case TBodyRoute::Memory:
    return {O.MaxMemoryBodyBytes, false};
  case TBodyRoute::Small:
    break;
  }
  return {O.MaxSmallBodyBytes, false};
}

// The refusal for a header that could not be read.
TRefusal HeaderRefusal(const boost::system::error_code& Ec, bool DeadlinePassed,
                       const TListenerOptions& O) {
  // The parser checks a Content-Length against the body limit already here.
  if (Ec == http::error::header_limit || Ec == http::error::body_limit ||
      Ec == http::error::buffer_overflow)
    return {413, {}};
  if (Ec == http::error::end_of_stream || Ec == boost::asio::error::eof) return {};
  if (DeadlinePassed)
    return {408, "the request header was not complete " + std::to_string(O.HeaderDeadlineMs) +
                     " ms after the accept"};
  bool Malformed = Ec.category() == http::make_error_code(http::error::bad_method).category();
  return {Malformed ? 400u : 0u, Ec.message()};
}

// Reads the body after the header into Req (fields, files or the raw
// text); the refusal that ends the request instead, if any.
std::optional<TRefusal> ReadBody(TSocketStream& S, boost::beast::flat_buffer& Buf, TParser& P,
                                 TRequest& Req, TBodyRoute Route, const TListenerOptions& O,
                                 TUploadCharge& Charge) {
  const std::string ContentType = Req.GetHeader("Content-Type");
  const std::string Boundary = MultipartBoundary(ContentType);
  const TBodyLimits L = LimitsOf(Route, !Boundary.empty(), O);
  const TRefusal TooBig{413, {}};
  const TRefusal NoRoom{503, "the uploads in flight hold the most temporary bytes allowed"};
  const auto Length = P.content_length();
  if (Length && *Length > L.MaxBytes) return TooBig;
  // An upload takes what it announces at once, so the uploads in flight
  // never hold more than the budget; one without a length takes as it goes.
  const bool Reserved = L.ToDisk && Length;
  if (Reserved && !Charge.Take(*Length)) return NoRoom;

  std::optional<TMultipartParser> Multi;
  if (!Boundary.empty()) Multi.emplace(Boundary, L.ToDisk ? O.TempDir : std::string());
  S.RequireRate(std::chrono::milliseconds(O.BodyGraceMs), O.MinBodyBytesPerSecond);
  bool BadBody = false;
  uint64_t Total = 0;
  static constexpr size_t ChunkSize = 64 * 1024;
  std::unique_ptr<char[]> Chunk(new char[ChunkSize]);
  auto& Body = P.get().body();
  while (!P.is_done()) {
    Body.data = Chunk.get();
    Body.size = ChunkSize;
    boost::system::error_code Ec;
    http::read(S, Buf, P, Ec);
    if (Ec == http::error::need_buffer) Ec = {};
    // A chunk's size line or the trailer longer than the read buffer holds.
    if (Ec == http::error::body_limit || Ec == http::error::buffer_overflow) return TooBig;
    if (Ec && S.DeadlinePassed())
      return TRefusal{408, "the request body came slower than " +
                               std::to_string(O.MinBodyBytesPerSecond) + " bytes per second"};
    if (Ec) return TRefusal{0, Ec.message()};
    const size_t N = ChunkSize - Body.size;
    Total += N;
    if (Total > L.MaxBytes) return TooBig;
    if (N == 0 || BadBody) continue;
    std::string_view Piece(Chunk.get(), N);
    if (!Multi) {
      Req.Body.append(Piece);
      continue;
    }
    if (L.ToDisk && !Reserved && !Charge.Take(N)) return NoRoom;
    try {
      Multi->Feed(Piece);
    } catch (const EMultipartError&) {
      BadBody = true; // read the rest, then refuse
    }
  }
  if (Multi && !BadBody) {
    try {
      Multi->Finish();
    } catch (const EMultipartError&) {
      BadBody = true;
    }
  }
  if (BadBody) return TRefusal{400, {}};
  if (Multi) {
    Req.ContentFields = std::move(Multi->Fields);
    Req.Files = std::move(Multi->Files);
  } else if (ContentType.find("application/x-www-form-urlencoded") != std::string::npos) {
    Req.ContentFields = SplitFormFields(Req.Body);
  }
  return std::nullopt;
}

const char BusyReply[] = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n"
                         "Connection: close\r\n\r\n";

} // namespace

// One accepted connection on its way to its thread.
struct THttpListener::TAccepted {
  TUniqueFd Fd;
  std::string Remote;
  TClock::time_point At;
  TAddressSlots::TSlot Slot;    // given back when the connection ends
  std::shared_ptr<SSL_CTX> Tls; // the context current at the accept
};

THttpListener::THttpListener(TListenerOptions Options, THandler Handler, TBodyRouter Router,
                             TIdleHandler Idle, TTlsContext* Tls)
    : FOptions(std::move(Options)), FHandler(std::move(Handler)), FRouter(std::move(Router)),
      FIdle(std::move(Idle)), FTls(Tls), FSlots(FOptions.MaxConnectionsPerAddress),
      FUploads(FOptions.MaxUploadBytesInFlight),
      FRefusals(BusyReply, FOptions.RefusalDrainBytes,
                std::chrono::milliseconds(FOptions.RefusalDrainMs)) {
  if (FOptions.TempDir.empty()) FOptions.TempDir = std::filesystem::temp_directory_path().string();
  int Wake[2];
  if (::pipe2(Wake, O_CLOEXEC | O_NONBLOCK) != 0)
    throw ESocketError(std::string("Cannot create the listener's wake pipe: ") +
                       std::strerror(errno));
  FWakeRead.Reset(Wake[0]);
  FWakeWrite.Reset(Wake[1]);
}

THttpListener::~THttpListener() = default;

void THttpListener::Open() {
  auto Fail = [&](const char* What) {
    std::string Msg = std::string("Could not ") + What +
                      " socket. Address: " + FOptions.BindAddress +
                      ", port: " + std::to_string(FOptions.Port) + ": " + std::strerror(errno);
    FListenFd.Reset();
    throw ESocketError(Msg);
  };
  FListenFd.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!FListenFd) Fail("create");
  int One = 1;
  ::setsockopt(FListenFd.Get(), SOL_SOCKET, SO_REUSEADDR, &One, sizeof One);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_port = htons(FOptions.Port);
  if (inet_pton(AF_INET, FOptions.BindAddress.c_str(), &A.sin_addr) != 1) {
    errno = EINVAL;
    Fail("bind");
  }
  if (::bind(FListenFd.Get(), reinterpret_cast<sockaddr*>(&A), sizeof A) != 0) Fail("bind");
  if (::listen(FListenFd.Get(), SOMAXCONN) != 0) Fail("listen on");
  socklen_t Len = sizeof A;
  ::getsockname(FListenFd.Get(), reinterpret_cast<sockaddr*>(&A), &Len);
  FBoundPort = ntohs(A.sin_port);
}

void THttpListener::Stop() {
  FActive.store(false);
  char C = 1;
  [[maybe_unused]] ssize_t N = ::write(FWakeWrite.Get(), &C, 1);
}

void THttpListener::Run() {
  if (!FListenFd) Open();
  auto NextTick = TClock::now() + std::chrono::milliseconds(FOptions.IdleTickMs);
  TClock::time_point ResumeAccept{};
  while (FActive.load()) {
    auto Now = TClock::now();
    if (Now >= NextTick) {
      // The tick runs beside the accept loop whatever the traffic, so that
      // expired sessions cannot pile up while connections keep arriving.
      NextTick = Now + std::chrono::milliseconds(FOptions.IdleTickMs);
      if (FIdle) {
        try {
          FIdle();
        } catch (const std::exception& E) {
          WriteLog(std::string("AcceptIdle exception: ") + E.what());
        }
      }
      continue;
    }
    // While descriptors or memory are out, the waiting connection keeps the
    // socket readable: the loop leaves it alone for a moment instead of
    // spinning on accepts that fail.
    const bool Paused = Now < ResumeAccept;
    auto Until = Paused ? std::min(NextTick, ResumeAccept) : NextTick;
    int Wait = static_cast<int>(
                   std::chrono::duration_cast<std::chrono::milliseconds>(Until - Now).count()) +
               1;
    pollfd Fds[2] = {{Paused ? -1 : FListenFd.Get(), POLLIN, 0}, {FWakeRead.Get(), POLLIN, 0}};
    int N = ::poll(Fds, 2, Wait);
    if (N < 0) {
      if (errno == EINTR) continue;
      throw ESocketError(std::string("poll failed: ") + std::strerror(errno));
    }
    // Take every waiting connection before polling again.
    if (N > 0 && (Fds[0].revents & POLLIN)) {
      for (int I = 0; I < 64 && FActive.load(); ++I) {
        TAcceptResult R = Accept();
        if (R == TAcceptResult::Accepted) continue;
        if (R == TAcceptResult::OutOfResources)
          ResumeAccept = TClock::now() + std::chrono::milliseconds(AcceptPauseMs);
        break;
      }
    }
  }
  FListenFd.Reset();
  WaitForConnections();
}

THttpListener::TAcceptResult THttpListener::Accept() {
  sockaddr_storage Addr{};
  socklen_t Len = sizeof Addr;
  TUniqueFd Fd(::accept4(FListenFd.Get(), reinterpret_cast<sockaddr*>(&Addr), &Len,
                         SOCK_CLOEXEC | SOCK_NONBLOCK));
  if (!Fd) {
    const int E = errno;
    if (E != EMFILE && E != ENFILE && E != ENOBUFS && E != ENOMEM)
      return TAcceptResult::NoneWaiting; // none waiting, or the client gave up
    // Said once until an accept succeeds again.
    if (!FOutOfResources)
      WriteLog(std::string("HandleRequestError. ESocketError: cannot accept a connection: ") +
               std::strerror(E));
    FOutOfResources = true;
    return TAcceptResult::OutOfResources;
  }
  FOutOfResources = false;
  const auto At = TClock::now();
  int One = 1;
  ::setsockopt(Fd.Get(), IPPROTO_TCP, TCP_NODELAY, &One, sizeof One);
  std::string Remote = RemoteText(Addr);
  TAddressSlots::TSlot Slot = FSlots.Take(Remote);
  if (!Slot || FThreads.Busy() >= FOptions.MaxConnections) {
    // Too many at once, or from one address: a short refusal instead of a
    // thread. A TLS client could only read it after a handshake, which is
    // not made for it.
    if (!FTls) FRefusals.Refuse(std::move(Fd));
    return TAcceptResult::Accepted;
  }
  // Held by shared ownership: a thread's job must be copyable.
  auto C = std::make_shared<TAccepted>(
      TAccepted{std::move(Fd), std::move(Remote), At, std::move(Slot), nullptr});
  if (FTls) {
    // Here, on the accepting thread only: the reload writes the context's
    // fields, and the connection gets a context nobody changes.
    FTls->ReloadIfChanged();
    C->Tls = FTls->Current();
    if (!C->Tls) return TAcceptResult::Accepted;
  }
  try {
    FThreads.Run([this, C] { ServeConnection(*C); });
  } catch (const std::exception& E) {
    WriteLog(std::string("HandleRequestError. ESocketError: cannot start a thread: ") + E.what());
  }
  return TAcceptResult::Accepted;
}

void THttpListener::WaitForConnections() {
  // Connections end within their socket time-outs unless a command hangs;
  // do not wait for such a one forever.
  FThreads.WaitIdle(std::chrono::seconds(60));
}

void THttpListener::ServeConnection(TAccepted& C) {
  TSocketStream S(std::move(C.Fd), C.Tls.get(),
                  std::chrono::milliseconds(FOptions.SocketTimeoutMs));
  S.SetDeadline(C.At + std::chrono::milliseconds(FOptions.HeaderDeadlineMs));
  if (!S.Handshake()) return; // the TLS library's own handshake errors are not logged
  try {
    TUploadCharge Charge(FUploads);
    TReadResult R = ReadRequest(S, C.Remote, Charge);
    if (auto* Refused = std::get_if<TRefusal>(&R)) return Refuse(S, *Refused);
    ServeRequest(S, std::get<TIncoming>(R));
  } catch (const std::exception& E) {
    WriteLog(std::string("HandleRequestError. ") + ExceptionClassName(E) + ": " + E.what());
  }
}

THttpListener::TReadResult THttpListener::ReadRequest(TSocketStream& S, const std::string& Remote,
                                                      TUploadCharge& Charge) {
  // Bounded: the parser needs a chunk's size line (with its extensions) and
  // the trailer whole in the buffer, and nothing else bounds those.
  boost::beast::flat_buffer Buf(FOptions.MaxHeaderBytes + ReadAheadBytes);
  TParser P;
  P.header_limit(static_cast<std::uint32_t>(FOptions.MaxHeaderBytes));
  P.body_limit(FOptions.MaxBodyBytes);
  boost::system::error_code Ec;
  http::read_header(S, Buf, P, Ec);
  if (Ec) return HeaderRefusal(Ec, S.DeadlinePassed(), FOptions);

  TIncoming In;
  In.Version = P.get().version();
  FillRequest(In.Request, P.get(), Remote, FTls != nullptr, FBoundPort);
  // The route is the server's to say, from the header alone: how much body
  // may come, and whether it may reach the disk.
  const TBodyRoute Route = FRouter ? FRouter(In.Request) : TBodyRoute::Small;
  if (auto Refused = ReadBody(S, Buf, P, In.Request, Route, FOptions, Charge))
    return std::move(*Refused);
  S.ClearDeadline();
  return In;
}

void THttpListener::ServeRequest(TSocketStream& S, TIncoming& In) {
  TResponse Res;
  const bool Head = In.Request.Method == "HEAD";
  boost::system::error_code Ec;
  // A script's early send: the header alone, or the whole reply.
  Res.Sender = [&](TResponse& R, bool WithContent) {
    if (R.ContentSent || Ec) return;
    if (!R.HeadersSent && WithContent) {
      WriteReply(S, R, In.Version, Head, FOptions.ServerBanner, Ec);
      R.HeadersSent = R.ContentSent = true;
      return;
    }
    if (!R.HeadersSent) {
      http::response<http::empty_body> Header;
      Header.version(In.Version);
      FillHeaders(Header, R, FOptions.ServerBanner);
      // A length the script set frames the body it sends later.
      if (R.ContentLength >= 0) Header.content_length(uint64_t(R.ContentLength));
      http::response_serializer<http::empty_body> Sr(Header);
      http::write_header(S, Sr, Ec);
      R.HeadersSent = true;
    }
    if (WithContent) {
      if (!Head && !Ec) {
        const std::string_view Body = R.SentBody();
        boost::asio::write(S, boost::asio::buffer(Body.data(), Body.size()), Ec);
      }
      R.ContentSent = true;
    }
  };
  FHandler(In.Request, Res);
  if (Res.HeadersSent)
    Res.Sender(Res, true);
  else
    WriteReply(S, Res, In.Version, Head, FOptions.ServerBanner, Ec);
  Res.Sender = nullptr;
  if (Ec) return WriteLog("HandleRequestError. ESocketError: " + Ec.message());
  S.Shutdown();
}

void THttpListener::Refuse(TSocketStream& S, const TRefusal& R) {
  if (!R.LogText.empty()) WriteLog("HandleRequestError. ESocketError: " + R.LogText);
  if (R.Code == 0) return;
  S.ClearDeadline(); // the answer to a client too slow still gets its time
  WriteSimpleReply(S, R.Code, FOptions.ServerBanner);
  S.Shutdown();
}

} // namespace kx
