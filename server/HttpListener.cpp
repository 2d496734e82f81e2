#include "server/HttpListener.h"

#include "base/Exceptions.h"
#include "base/Logger.h"
#include "server/Multipart.h"
#include "server/SocketStream.h"
#include "server/TlsContext.h"
#include "server/UrlCoding.h"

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
  case 99:
    return "Failed";
  case 222:
    return "OK";
  case 223:
    return "Error";
  case 224:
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
  R.reason(ReasonFor(Res.Code));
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
  if (Res.Code != 304) R.body() = Res.Body;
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
void FillRequest(TRequest& Req, const Header& H, const std::string& Remote, bool UseTls) {
  Req.Method = std::string(H.method_string());
  Req.SetUrl(std::string_view(H.target().data(), H.target().size()));
  Req.RemoteAddress = Remote;
  Req.UseTls = UseTls;
  for (auto& F : H)
    Req.Headers.emplace_back(std::string(F.name_string()), std::string(F.value()));
  for (auto& F : H)
    if (F.name() == http::field::cookie) {
      auto C = ParseCookieHeader(std::string_view(F.value().data(), F.value().size()));
      Req.Cookies.insert(Req.Cookies.end(), C.begin(), C.end());
    }
}

} // namespace

// One accepted connection on its way to its thread.
struct THttpListener::TAccepted {
  TUniqueFd Fd;
  std::string Remote;
};

THttpListener::THttpListener(TListenerOptions Options, THandler Handler, TIdleHandler Idle,
                             TTlsContext* Tls)
    : FOptions(std::move(Options)), FHandler(std::move(Handler)), FIdle(std::move(Idle)),
      FTls(Tls) {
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
    int Wait = static_cast<int>(
                   std::chrono::duration_cast<std::chrono::milliseconds>(NextTick - Now).count()) +
               1;
    pollfd Fds[2] = {{FListenFd.Get(), POLLIN, 0}, {FWakeRead.Get(), POLLIN, 0}};
    int N = ::poll(Fds, 2, Wait);
    if (N < 0) {
      if (errno == EINTR) continue;
      throw ESocketError(std::string("poll failed: ") + std::strerror(errno));
    }
    // Take every waiting connection before polling again.
    if (N > 0 && (Fds[0].revents & POLLIN))
      for (int I = 0; I < 64 && FActive.load() && Accept(); ++I) {
      }
  }
  FListenFd.Reset();
  WaitForConnections();
}

bool THttpListener::Accept() {
  sockaddr_storage Addr{};
  socklen_t Len = sizeof Addr;
  TUniqueFd Fd(::accept4(FListenFd.Get(), reinterpret_cast<sockaddr*>(&Addr), &Len, SOCK_CLOEXEC));
  if (!Fd) return false; // none waiting, the client gave up, or no descriptors
  int One = 1;
  ::setsockopt(Fd.Get(), IPPROTO_TCP, TCP_NODELAY, &One, sizeof One);
  if (FThreads.Busy() >= FOptions.MaxConnections) {
    // Too many at once: a short refusal instead of a thread.
    if (!FTls) {
      static const char Busy[] = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n"
                                 "Connection: close\r\n\r\n";
      [[maybe_unused]] ssize_t W =
          ::send(Fd.Get(), Busy, sizeof Busy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    return true;
  }
  // Held by shared ownership: a thread's job must be copyable.
  auto C = std::make_shared<TAccepted>(TAccepted{std::move(Fd), RemoteText(Addr)});
  try {
    FThreads.Run([this, C] { ServeConnection(*C); });
  } catch (const std::exception& E) {
    WriteLog(std::string("HandleRequestError. ESocketError: cannot start a thread: ") + E.what());
  }
  return true;
}

void THttpListener::WaitForConnections() {
  // Connections end within their socket time-outs unless a command hangs;
  // do not wait for such a one forever.
  FThreads.WaitIdle(std::chrono::seconds(60));
}

void THttpListener::ServeConnection(TAccepted& C) {
  std::shared_ptr<SSL_CTX> Ctx;
  if (FTls) {
    FTls->ReloadIfChanged();
    Ctx = FTls->Current();
    if (!Ctx) return;
  }
  TSocketStream S(std::move(C.Fd), Ctx.get(), std::chrono::milliseconds(FOptions.SocketTimeoutMs));
  if (!S.Handshake()) return; // the TLS library's own handshake errors are not logged
  try {
    TReadResult R = ReadRequest(S, C.Remote);
    if (auto* Refused = std::get_if<TRefusal>(&R)) return Refuse(S, *Refused);
    ServeRequest(S, std::get<TIncoming>(R));
  } catch (const std::exception& E) {
    WriteLog(std::string("HandleRequestError. ") + ExceptionClassName(E) + ": " + E.what());
  }
}

THttpListener::TReadResult THttpListener::ReadRequest(TSocketStream& S, const std::string& Remote) {
  boost::beast::flat_buffer Buf;
  http::request_parser<http::buffer_body> P;
  P.header_limit(static_cast<std::uint32_t>(FOptions.MaxHeaderBytes));
  P.body_limit(FOptions.MaxBodyBytes);
  boost::system::error_code Ec;
  http::read_header(S, Buf, P, Ec);
  // The parser checks a Content-Length against the body limit already here.
  if (Ec == http::error::header_limit || Ec == http::error::body_limit) return TRefusal{413, {}};
  if (Ec == http::error::end_of_stream || Ec == boost::asio::error::eof) return TRefusal{};
  if (Ec) {
    bool Malformed = Ec.category() == http::make_error_code(http::error::bad_method).category();
    return TRefusal{Malformed ? 400u : 0u, Ec.message()};
  }

  TIncoming In;
  TRequest& Req = In.Request;
  auto& H = P.get();
  In.Version = H.version();
  FillRequest(Req, H, Remote, FTls != nullptr);
  std::string ContentType = Req.GetHeader("Content-Type");
  std::string Boundary = MultipartBoundary(ContentType);
  auto Length = P.content_length();
  uint64_t MemCap = FOptions.MaxMemoryBodyBytes;
  if (Length && ((Boundary.empty() && *Length > MemCap) || *Length > FOptions.MaxBodyBytes))
    return TRefusal{413, {}};

  std::optional<TMultipartParser> Multi;
  if (!Boundary.empty()) Multi.emplace(Boundary, FOptions.TempDir);
  bool BadBody = false;
  static constexpr size_t ChunkSize = 64 * 1024;
  std::unique_ptr<char[]> Chunk(new char[ChunkSize]);
  while (!P.is_done()) {
    H.body().data = Chunk.get();
    H.body().size = ChunkSize;
    http::read(S, Buf, P, Ec);
    if (Ec == http::error::need_buffer) Ec = {};
    if (Ec == http::error::body_limit) return TRefusal{413, {}};
    if (Ec) return TRefusal{0, Ec.message()};
    size_t N = ChunkSize - H.body().size;
    if (N == 0 || BadBody) continue;
    std::string_view Piece(Chunk.get(), N);
    if (Multi) {
      try {
        Multi->Feed(Piece);
      } catch (const EMultipartError&) {
        BadBody = true; // read the rest, then refuse
      }
      continue;
    }
    if (Req.Body.size() + N > MemCap) return TRefusal{413, {}};
    Req.Body.append(Piece);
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
  return In;
}

void THttpListener::ServeRequest(TSocketStream& S, TIncoming& In) {
  TResponse Res;
  FHandler(In.Request, Res);
  boost::system::error_code Ec;
  WriteReply(S, Res, In.Version, In.Request.Method == "HEAD", FOptions.ServerBanner, Ec);
  if (Ec) return WriteLog("HandleRequestError. ESocketError: " + Ec.message());
  S.Shutdown();
}

void THttpListener::Refuse(TSocketStream& S, const TRefusal& R) {
  if (!R.LogText.empty()) WriteLog("HandleRequestError. ESocketError: " + R.LogText);
  if (R.Code == 0) return;
  WriteSimpleReply(S, R.Code, FOptions.ServerBanner);
  S.Shutdown();
}

} // namespace kx
