#include "server/HttpListener.h"

#include "base/Exceptions.h"
#include "base/Logger.h"
#include "base/UrlCoding.h"
#include "base/Utf8.h"
#include "server/ClientAddress.h"
#include "server/HttpReplies.h"
#include "server/Multipart.h"
#include "server/PendingConnections.h"
#include "server/SocketStream.h"
#include "server/TlsContext.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <boost/beast/http.hpp>

#include <algorithm>
#include <array>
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
using std::chrono::milliseconds;
using TRefusal = THttpListener::TRefusal;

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

// The values of every field Name of the request, joined as one list.
std::string JoinedFields(const TRequest& Req, std::string_view Name) {
  std::string All;
  for (const auto& [N, V] : Req.Headers) {
    if (!SameText(N, Name)) continue;
    if (!All.empty()) All += ',';
    All += V;
  }
  return All;
}

// A request a trusted proxy forwarded takes the client's address and the
// scheme the client used, as the proxy says them.
void ApplyForwarded(TRequest& Req, const std::vector<std::string>& Trusted) {
  const std::string Client = ForwardedClient(Req, Trusted);
  if (!Client.empty()) Req.RemoteAddress = Req.RemoteHost = Client;
  const std::string Proto = JoinedFields(Req, "X-Forwarded-Proto");
  const std::string_view Last = Trim(std::string_view(Proto).substr(Proto.rfind(',') + 1));
  if (SameText(Last, "https"))
    Req.UseTls = true;
  else if (SameText(Last, "http"))
    Req.UseTls = false;
}

// What the read buffer holds beyond a whole header: the bytes read ahead
// of the parser, and so the longest chunk line a body may have.
constexpr size_t ReadAheadBytes = 64 * 1024;

// A file up to this size is read whole and leaves with its header in one
// write; a larger one is sent from the file.
constexpr size_t WholeFileBytes = 64 * 1024;

// How long the accept loop leaves the listening socket alone after an
// accept failed for want of descriptors or memory.
constexpr int AcceptPauseMs = 100;

// Events taken from the kernel at once.
constexpr int EventBatch = 256;

// The tags of the two descriptors of the event set that are no connection.
char ListenTag, WakeTag;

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
TRefusal HeaderRefusal(const boost::system::error_code& Ec) {
  // The parser checks a Content-Length against the body limit already here.
  if (Ec == http::error::header_limit || Ec == http::error::body_limit ||
      Ec == http::error::buffer_overflow)
    return {413, {}};
  if (Ec == http::error::end_of_stream || Ec == boost::asio::error::eof) return {};
  bool Malformed = Ec.category() == http::make_error_code(http::error::bad_method).category();
  return {Malformed ? 400u : 0u, Ec.message()};
}

// RFC 9112 6.1 and 6.3: the length of a request's body must be certain.
// A Transfer-Encoding must end in chunked (else the length cannot be
// known), may not come with a Content-Length (the two could disagree, and
// a peer could take the other) nor in HTTP/1.0, and may not name chunked
// twice: 400. A coding before chunked is one this server does not undo:
// 501. Code 0: the framing is sound.
TRefusal FramingRefusal(const TRequest& Req, unsigned Version) {
  std::string Codings;
  bool Coded = false, Length = false;
  for (const auto& [Name, Value] : Req.Headers) {
    if (SameText(Name, "Content-Length")) Length = true;
    if (!SameText(Name, "Transfer-Encoding")) continue;
    if (Coded) Codings += ", ";
    Codings += Value;
    Coded = true;
  }
  if (!Coded) return {};
  const std::string What = "Transfer-Encoding '" + LogClientText(Codings) + "'";
  if (Length) return {400, What + " together with a Content-Length"};
  if (Version < 11) return {400, What + " in an HTTP/1.0 request"};
  std::vector<std::string_view> List;
  for (std::string_view Rest = Codings; !Rest.empty();) {
    const size_t Comma = Rest.find(',');
    const std::string_view Item = Trim(Rest.substr(0, Comma));
    if (!Item.empty()) List.push_back(Item);
    Rest = Comma == std::string_view::npos ? std::string_view() : Rest.substr(Comma + 1);
  }
  if (List.empty() || !SameText(List.back(), "chunked"))
    return {400, What + " does not end in chunked"};
  List.pop_back();
  for (std::string_view Item : List)
    if (SameText(Item, "chunked")) return {400, What + " names chunked twice"};
  if (!List.empty()) return {501, What + ": no coding but chunked is implemented"};
  return {};
}

// RFC 9112 3.2, 5.2 and 9.2 (3.1 for the method): a header field folded
// onto a line of its own, two Host fields, an HTTP/1.1 request without one
// and a method not in upper case are refused with 400, since a peer in
// front (a proxy, a cache) may read such a request otherwise than this
// server does. Code 0: the header is sound.
TRefusal HeaderRulesRefusal(const TRequest& Req, unsigned Version, bool Folded) {
  if (Folded) return {400, "a header field folded onto a line of its own"};
  for (char Ch : Req.Method)
    if (Ch >= 'a' && Ch <= 'z')
      return {400, "the method '" + LogClientText(Req.Method) + "' is not in upper case"};
  int Hosts = 0;
  for (const auto& Field : Req.Headers)
    Hosts += SameText(Field.first, "Host");
  if (Hosts > 1) return {400, "two Host fields"};
  if (Hosts == 0 && Version >= 11) return {400, "an HTTP/1.1 request without Host"};
  return {};
}

// The methods the server serves. Any other (PUT, DELETE, TRACE, CONNECT,
// OPTIONS, one nobody defined) is refused with 405 and the list (RFC 9110
// 15.5.6) before its body is read: served as a GET it would be answered with
// the page or the file of its target.
TRefusal MethodRefusal(const TRequest& Req) {
  if (Req.Method == "GET" || Req.Method == "HEAD" || Req.Method == "POST") return {};
  return {405, {}, "Allow: GET, HEAD, POST\r\n"};
}

// Whether the client of a request read whole has gone. This side cannot
// tell a client that closed its socket from one that only shut down its
// sending (both arrive as the end of its stream; only a reset is sure), so
// the end of the stream is read by what the request said. A client that
// lets the connection stay open (every browser, HTTP/1.1's default) ends
// its stream only when it gives the request up: the tab closed, the page
// left, the fetch aborted, a tool's time-out. A client that asked for the
// close (HTTP/1.0's default, "Connection: close") may end its sending to
// say it sends nothing more, as old HTTP/1.0 tools and "nc -N" do, and
// still reads the answer: for it only a reset or an error counts as gone.
bool ClientHasGone(int Fd, bool KeepAlive) {
  pollfd P{Fd, POLLRDHUP, 0};
  if (::poll(&P, 1, 0) <= 0) return false;
  if (P.revents & (POLLHUP | POLLERR)) return true;
  return KeepAlive && (P.revents & POLLRDHUP) != 0;
}

// Whether the client waits for "100 Continue" before it sends its body.
bool ExpectsContinue(const TRequest& Req, unsigned Version) {
  return Version >= 11 && SameText(Trim(Req.GetHeader("Expect")), "100-continue");
}

// Reads the body after the header into Req (fields, files or the raw
// text); the refusal that ends the request instead, if any.
std::optional<TRefusal> ReadBody(TSocketStream& S, boost::beast::flat_buffer& Buf,
                                 TRequestParser& P, TRequest& Req, TBodyRoute Route,
                                 const TListenerOptions& O, TUploadCharge& Charge, bool Continue) {
  if (P.is_done()) return std::nullopt; // no body
  const std::string ContentType = Req.GetHeader("Content-Type");
  const std::string Boundary = MultipartBoundary(ContentType);
  const TBodyLimits L = LimitsOf(Route, !Boundary.empty(), O);
  const TRefusal TooBig{413, {}};
  const TRefusal NoRoom{503, "the uploads in flight (or those of " +
                                 LogClientText(Req.RemoteAddress) +
                                 ") hold the most temporary bytes allowed"};
  const auto Length = P.content_length();
  if (Length && *Length > L.MaxBytes) return TooBig;
  // An upload takes its bytes as they arrive, so one that comes slowly holds
  // only what it has sent; one announced past what is free now is refused
  // at once rather than half-way.
  if (L.ToDisk && Length && !Charge.Fits(*Length)) return NoRoom;
  // The body is wanted: a client that announced it waits for this word.
  if (Continue) {
    boost::system::error_code Ec;
    if (!S.WriteAll("HTTP/1.1 100 Continue\r\n\r\n", {}, Ec)) return TRefusal{0, Ec.message()};
  }

  std::optional<TMultipartParser> Multi;
  if (!Boundary.empty()) Multi.emplace(Boundary, L.ToDisk ? O.TempDir : std::string());
  S.RequireRate(milliseconds(O.BodyGraceMs), O.MinBodyBytesPerSecond);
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
    // A chunk size that is no hexadecimal number or does not fit 64 bits,
    // chunk data longer than its size: the framing is broken. A client that
    // went away before the end is not answered.
    if (Ec && Ec.category() == http::make_error_code(http::error::bad_chunk).category() &&
        Ec != http::error::partial_message && Ec != http::error::end_of_stream)
      return TRefusal{400, Ec.message()};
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
    if (L.ToDisk && !Charge.Take(N)) return NoRoom;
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
                         "X-Content-Type-Options: nosniff\r\nReferrer-Policy: same-origin\r\n"
                         "Connection: close\r\n\r\n";

// Writes Text to a TLS connection as far as it goes now, then its
// close-notify likewise: the last words to a client the loop lets go.
void TlsLastWords(SSL* Tls, std::string_view Text) {
  ERR_clear_error();
  if (!Text.empty()) SSL_write(Tls, Text.data(), static_cast<int>(Text.size()));
  SSL_shutdown(Tls);
  ERR_clear_error();
}

int MsUntil(TClock::time_point T, TClock::time_point Now) {
  if (T <= Now) return 0;
  return static_cast<int>(std::chrono::ceil<milliseconds>(T - Now).count());
}

} // namespace

std::string ForwardedClient(const TRequest& Req, const std::vector<std::string>& Trusted) {
  const std::string List = JoinedFields(Req, "X-Forwarded-For");
  std::string_view Rest = List;
  // From the right: each proxy appends the address it got the request from.
  while (!Rest.empty()) {
    const size_t Comma = Rest.rfind(',');
    const std::string_view Item = Comma == std::string_view::npos ? Rest : Rest.substr(Comma + 1);
    Rest = Comma == std::string_view::npos ? std::string_view() : Rest.substr(0, Comma);
    if (Trim(Item).empty()) continue;
    const std::string Address = CanonicalIpAddress(Item);
    if (Address.empty()) return {};
    if (std::find(Trusted.begin(), Trusted.end(), Address) == Trusted.end()) return Address;
  }
  return {};
}

bool THttpListener::IsTrustedProxy(const std::string& Address) const {
  return std::find(FOptions.TrustedProxies.begin(), FOptions.TrustedProxies.end(), Address) !=
         FOptions.TrustedProxies.end();
}

// A connection whose header is whole, on its way to a worker: the request,
// its body route, and what it still has to send or receive.
struct THttpListener::TReady {
  std::unique_ptr<TPendingConnection> C;
  TIncoming In;
  TBodyRoute Route = TBodyRoute::Small;
  // The address's share of the workers its bodies may hold, while this one
  // arrives.
  TAddressSlots::TSlot BodyShare;
  // A forwarded request's slot of its client's address (the proxy's
  // connection has none), held while it is served.
  TAddressSlots::TSlot ClientSlot;
  // A reply answered at once that the socket did not take whole: the
  // worker writes the rest (no request is served then).
  std::unique_ptr<TOutgoing> Rest;
};

// One event loop: its event set, the pipe Stop wakes it with, the
// connections whose header it reads, and its read buffer. Only its own
// thread touches it.
struct THttpListener::TLoop {
  TUniqueFd Epoll, WakeRead, WakeWrite;
  TPendingSet Pending;
  std::vector<char> Scratch = std::vector<char>(64 * 1024);
  bool ListenArmed = false; // the listening socket is in the event set
  std::thread Thread;       // none for the first loop, which runs in Run
  size_t Index = 0;
  uint64_t TrimsSeen = 0, EvictsSeen = 0;
  // Kept connections answered on the loop whose next request is read
  // already: taken at the next turn, so that pipelined requests are served
  // one a turn rather than one inside the other.
  std::vector<std::unique_ptr<TPendingConnection>> Resumed;
  // Kept connections the workers hand back; closed with the loop.
  std::mutex ReturnLock;
  std::vector<std::unique_ptr<TPendingConnection>> Returned;
  bool Stopped = false;
};

THttpListener::THttpListener(TListenerOptions Options, THandler Handler, TBodyRouter Router,
                             TIdleHandler Idle, TTlsContext* Tls)
    : FOptions(std::move(Options)), FHandler(std::move(Handler)), FRouter(std::move(Router)),
      FIdle(std::move(Idle)), FTls(Tls), FSlots(FOptions.MaxConnectionsPerAddress),
      FUploads(FOptions.MaxUploadBytesInFlight, FOptions.MaxUploadBytesPerAddress),
      FBodyShares(FOptions.MaxBodiesPerAddress),
      FRefusals(BusyReply, FOptions.RefusalDrainBytes, milliseconds(FOptions.RefusalDrainMs)) {
  if (FOptions.TempDir.empty()) FOptions.TempDir = std::filesystem::temp_directory_path().string();
  size_t Loops = FOptions.EventLoops;
  if (Loops == 0) Loops = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
  FPendingPerLoop = std::max<size_t>(FOptions.MaxPendingConnections / Loops, 1);
  for (size_t I = 0; I < Loops; ++I) {
    auto L = std::make_unique<TLoop>();
    int Wake[2];
    if (::pipe2(Wake, O_CLOEXEC | O_NONBLOCK) != 0)
      throw ESocketError(std::string("Cannot create the listener's wake pipe: ") +
                         std::strerror(errno));
    L->WakeRead.Reset(Wake[0]);
    L->WakeWrite.Reset(Wake[1]);
    L->Epoll.Reset(::epoll_create1(EPOLL_CLOEXEC));
    if (!L->Epoll)
      throw ESocketError(std::string("Cannot create the listener's event set: ") +
                         std::strerror(errno));
    epoll_event E{};
    E.events = EPOLLIN;
    E.data.ptr = &WakeTag;
    ::epoll_ctl(L->Epoll.Get(), EPOLL_CTL_ADD, L->WakeRead.Get(), &E);
    L->Index = I;
    FLoops.push_back(std::move(L));
  }
}

THttpListener::~THttpListener() = default;

TUniqueFd THttpListener::OpenListenSocket(const TListenerOptions& Options) {
  TUniqueFd Fd;
  auto Fail = [&](const char* What) {
    std::string Msg = std::string("Could not ") + What +
                      " socket. Address: " + Options.BindAddress +
                      ", port: " + std::to_string(Options.Port) + ": " + std::strerror(errno);
    throw ESocketError(Msg);
  };
  sockaddr_storage A{};
  socklen_t Len = 0;
  auto& A4 = reinterpret_cast<sockaddr_in&>(A);
  auto& A6 = reinterpret_cast<sockaddr_in6&>(A);
  if (inet_pton(AF_INET, Options.BindAddress.c_str(), &A4.sin_addr) == 1) {
    A4.sin_family = AF_INET;
    A4.sin_port = htons(Options.Port);
    Len = sizeof A4;
  } else if (inet_pton(AF_INET6, Options.BindAddress.c_str(), &A6.sin6_addr) == 1) {
    A6.sin6_family = AF_INET6;
    A6.sin6_port = htons(Options.Port);
    Len = sizeof A6;
  } else {
    errno = EINVAL;
    Fail("bind");
  }
  Fd.Reset(::socket(A.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!Fd) Fail("create");
  int One = 1;
  ::setsockopt(Fd.Get(), SOL_SOCKET, SO_REUSEADDR, &One, sizeof One);
  // "::" takes IPv4 clients too, whatever the system's default; they come
  // as mapped addresses, which the accept writes as IPv4.
  int Zero = 0;
  if (A.ss_family == AF_INET6)
    ::setsockopt(Fd.Get(), IPPROTO_IPV6, IPV6_V6ONLY, &Zero, sizeof Zero);
  if (::bind(Fd.Get(), reinterpret_cast<sockaddr*>(&A), Len) != 0) Fail("bind");
  if (::listen(Fd.Get(), SOMAXCONN) != 0) Fail("listen on");
  return Fd;
}

void THttpListener::Open() {
  Open(OpenListenSocket(FOptions));
}

void THttpListener::Open(TUniqueFd Listening) {
  // A client gone while its reply is sent must not end the process: the
  // file's sendfile() and OpenSSL's writes cannot ask for that per call.
  ::signal(SIGPIPE, SIG_IGN);
  FListenFd = std::move(Listening);
  sockaddr_storage A{};
  socklen_t Len = sizeof A;
  ::getsockname(FListenFd.Get(), reinterpret_cast<sockaddr*>(&A), &Len);
  FBoundPort = ntohs(A.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(A).sin6_port
                                             : reinterpret_cast<sockaddr_in&>(A).sin_port);
}

size_t THttpListener::PendingConnections() const {
  size_t N = 0;
  for (auto& L : FLoops)
    N += L->Pending.Count();
  return N;
}

size_t THttpListener::KeptConnections() const {
  size_t N = 0;
  for (auto& L : FLoops)
    N += L->Pending.KeptCount();
  return N;
}

void THttpListener::WakeLoops() {
  for (auto& L : FLoops) {
    char C = 1;
    [[maybe_unused]] ssize_t N = ::write(L->WakeWrite.Get(), &C, 1);
  }
}

void THttpListener::Stop() {
  FActive.store(false);
  WakeLoops();
}

void THttpListener::Run() {
  if (!FListenFd) Open();
  auto JoinLoops = [&] {
    for (auto& L : FLoops)
      if (L->Thread.joinable()) L->Thread.join();
  };
  try {
    for (size_t I = 1; I < FLoops.size(); ++I)
      FLoops[I]->Thread = std::thread([this, &L = *FLoops[I]] {
        try {
          RunLoopThroughShortages(L, false);
        } catch (const std::exception& E) {
          WriteLog(std::string("MainServer error: ") + E.what());
          Stop();
        }
      });
    RunLoopThroughShortages(*FLoops[0], true);
  } catch (...) {
    Stop();
    JoinLoops();
    throw;
  }
  JoinLoops();
  SayFullRefusals();
  for (auto& L : FLoops)
    L->Pending.Clear();
  FListenFd.Reset();
  WaitForConnections();
}

void THttpListener::ArmListen(TLoop& L, bool On) {
  if (On == L.ListenArmed) return;
  // Every loop waits on the one listening socket; a connection wakes one of
  // those that wait, not all.
  epoll_event E{};
  E.events = EPOLLIN | EPOLLEXCLUSIVE;
  E.data.ptr = &ListenTag;
  ::epoll_ctl(L.Epoll.Get(), On ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, FListenFd.Get(), &E);
  L.ListenArmed = On;
}

void THttpListener::RunLoopThroughShortages(TLoop& L, bool Ticks) {
  // Memory that runs out in the loop costs the connections it was handling
  // (their owners close them as the exception passes), never the listener:
  // the loop starts again with the connections it holds, after a pause that
  // lets the requests in flight give memory back.
  TClock::time_point LastSaid{};
  for (;;) {
    try {
      return RunLoop(L, Ticks);
    } catch (const std::bad_alloc&) {
      if (!FActive.load()) throw;
      // A line a second at most, however often it happens.
      if (TClock::now() - LastSaid >= std::chrono::seconds(1)) {
        LastSaid = TClock::now();
        WriteLog("Out of memory in the listener: the connections it was reading are lost; it "
                 "goes on");
      }
      std::this_thread::sleep_for(milliseconds(AcceptPauseMs));
    }
  }
}

void THttpListener::RunLoop(TLoop& L, bool Ticks) {
  auto NextTick = TClock::now() + milliseconds(FOptions.IdleTickMs);
  TClock::time_point ResumeAccept{};
  epoll_event Events[EventBatch];
  while (FActive.load()) {
    auto Now = TClock::now();
    if (Ticks && Now >= NextTick) {
      // The tick runs beside the accept loop whatever the traffic, so that
      // expired sessions cannot pile up while connections keep arriving.
      NextTick = Now + milliseconds(FOptions.IdleTickMs);
      if (FIdle) {
        try {
          FIdle();
        } catch (const std::exception& E) {
          WriteLog(std::string("AcceptIdle exception: ") + E.what());
        }
      }
      SayFullRefusals();
      continue;
    }
    ExpireOverdue(L);
    TrimKept(L);
    // While descriptors or memory are out, the waiting connection keeps the
    // socket readable: the loop leaves it alone for a moment instead of
    // spinning on accepts that fail.
    const bool Paused = Now < ResumeAccept;
    ArmListen(L, !Paused);
    auto Until = Now + milliseconds(FOptions.IdleTickMs);
    if (Ticks) Until = NextTick;
    if (Paused) Until = std::min(Until, ResumeAccept);
    if (!L.Pending.Empty()) {
      Until = std::min(Until, L.Pending.Oldest().At + milliseconds(FOptions.HeaderDeadlineMs));
      Until = std::min(Until, L.Pending.LongestIdle().LastProgress +
                                  milliseconds(FOptions.SocketTimeoutMs));
    }
    if (L.Pending.HasKept())
      Until = std::min(Until, L.Pending.OldestKept().IdleSince +
                                  milliseconds(FOptions.KeepAliveTimeoutMs));
    if (!L.Resumed.empty()) Until = Now;
    int N = ::epoll_wait(L.Epoll.Get(), Events, EventBatch, MsUntil(Until, Now));
    if (N < 0) {
      if (errno == EINTR) continue;
      throw ESocketError(std::string("epoll_wait failed: ") + std::strerror(errno));
    }
    bool Listening = false, Woken = false;
    for (int I = 0; I < N; ++I) {
      void* Tag = Events[I].data.ptr;
      if (Tag == &ListenTag) {
        Listening = true;
      } else if (Tag == &WakeTag) {
        char Buf[64];
        while (::read(L.WakeRead.Get(), Buf, sizeof Buf) > 0) {
        }
        Woken = true;
      } else {
        Advance(L, *static_cast<TPendingConnection*>(Tag));
      }
    }
    // Kept connections join the set after the batch, whose events are of
    // connections in it as it was.
    std::vector<std::unique_ptr<TPendingConnection>> Back;
    Back.swap(L.Resumed);
    if (Woken) {
      std::lock_guard G(L.ReturnLock);
      for (auto& C : L.Returned)
        Back.push_back(std::move(C));
      L.Returned.clear();
    }
    for (auto& C : Back)
      Resume(L, std::move(C));
    // The accept comes last: the pending connection it closes (the oldest,
    // when the set is full) may have an event in this batch. One accept per
    // wait, as nginx makes them: under load the socket is readable again at
    // the next wait, and at low load no accept comes back empty.
    if (!Listening || !FActive.load()) continue;
    if (Accept(L) == TAcceptResult::OutOfResources)
      ResumeAccept = TClock::now() + milliseconds(AcceptPauseMs);
  }
  // Connections handed back from now on are closed by their workers.
  std::lock_guard G(L.ReturnLock);
  L.Stopped = true;
  L.Returned.clear();
  L.Resumed.clear();
}

THttpListener::TAcceptResult THttpListener::Accept(TLoop& L) {
  sockaddr_storage Addr{};
  socklen_t Len = sizeof Addr;
  TUniqueFd Fd(::accept4(FListenFd.Get(), reinterpret_cast<sockaddr*>(&Addr), &Len,
                         SOCK_CLOEXEC | SOCK_NONBLOCK));
  if (!Fd) {
    const int E = errno;
    if (E != EMFILE && E != ENFILE && E != ENOBUFS && E != ENOMEM)
      return TAcceptResult::NoneWaiting; // none waiting, another loop's, or the client gave up
    // Out of descriptors with headers pending or connections kept: the
    // oldest of them makes room (an idle kept one first), so that clients
    // that hold connections open cannot shut the others out.
    if (L.Pending.Size() > 0 && (E == EMFILE || E == ENFILE)) {
      Unlink(L, L.Pending.FirstToGo());
      return TAcceptResult::Accepted;
    }
    // Said once until an accept succeeds again.
    if (!FOutOfResources.exchange(true))
      WriteLog(std::string("HandleRequestError. ESocketError: cannot accept a connection: ") +
               std::strerror(E));
    return TAcceptResult::OutOfResources;
  }
  FOutOfResources.store(false, std::memory_order_relaxed);
  const auto At = TClock::now();
  std::string Remote = CanonicalIpAddress(Addr);
  // A trusted proxy's connections carry many clients' requests: each of
  // those takes its client's slot instead, once its header is read.
  const bool Proxy = IsTrustedProxy(Remote);
  TAddressSlots::TSlot Slot = Proxy ? TAddressSlots::TSlot() : FSlots.Take(Remote);
  if (!Slot && !Proxy) {
    // Too many at once from one address: a short refusal instead. A TLS
    // client could only read it after a handshake, which is not made for it.
    if (!FTls) FRefusals.Refuse(std::move(Fd));
    return TAcceptResult::Accepted;
  }
  // The slot of one of the address's idle kept connections, which goes now.
  if (Slot.OverMost()) {
    FEvicts.fetch_add(1);
    WakeLoops();
  }
  std::shared_ptr<SSL_CTX> Ctx;
  if (FTls) {
    // The reload writes the context's fields, and the connection gets a
    // context nobody changes (the connection's own state holds it from
    // here on).
    std::lock_guard G(FTlsLock);
    FTls->ReloadIfChanged();
    Ctx = FTls->Current();
    if (!Ctx) return TAcceptResult::Accepted;
  }
  if (L.Pending.Size() >= FPendingPerLoop) Unlink(L, L.Pending.FirstToGo());
  auto C = std::make_unique<TPendingConnection>(
      std::move(Fd), std::move(Remote), At, FOptions.MaxHeaderBytes,
      FOptions.MaxHeaderBytes + ReadAheadBytes, FOptions.MaxBodyBytes);
  C->Slot = std::move(Slot);
  C->Loop = L.Index;
  // A reply in several writes (TLS records, a script's early header, a file
  // after its header) must not wait for the client's acknowledgements
  // between them; set once for the connection's life.
  int One = 1;
  ::setsockopt(C->Fd.Get(), IPPROTO_TCP, TCP_NODELAY, &One, sizeof One);
  if (Ctx) {
    C->Tls.reset(SSL_new(Ctx.get()));
    if (!C->Tls || SSL_set_fd(C->Tls.get(), C->Fd.Get()) != 1) return TAcceptResult::Accepted;
    // An idle TLS connection keeps no buffers; thousands may wait at once.
    SSL_set_mode(C->Tls.get(), SSL_MODE_RELEASE_BUFFERS);
  }
  TPendingConnection& P = L.Pending.Add(std::move(C));
  Arm(L, P, false);
  return TAcceptResult::Accepted;
}

void THttpListener::Arm(TLoop& L, TPendingConnection& C, bool ForWrite) {
  epoll_event E{};
  E.events = (ForWrite ? EPOLLOUT : EPOLLIN) | EPOLLONESHOT;
  E.data.ptr = &C;
  // Registered at the first wait, armed again for every other: one event
  // each, so none comes for a connection the loop has handed on.
  const int Op = C.Registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
  if (::epoll_ctl(L.Epoll.Get(), Op, C.Fd.Get(), &E) != 0) {
    WriteLog(std::string("HandleRequestError. ESocketError: cannot wait for a connection: ") +
             std::strerror(errno));
    Unlink(L, C);
    return;
  }
  C.Registered = C.Armed = true;
}

std::unique_ptr<TPendingConnection> THttpListener::Unlink(TLoop& L, TPendingConnection& C) {
  // An armed registration would outlive the close where another process
  // shares the socket (a child between fork and exec): take it out first.
  if (C.Armed) ::epoll_ctl(L.Epoll.Get(), EPOLL_CTL_DEL, C.Fd.Get(), nullptr);
  C.Armed = false;
  return L.Pending.Take(C);
}

void THttpListener::ExpireOverdue(TLoop& L) {
  const auto Now = TClock::now();
  // A kept connection whose next request has not begun within the
  // keep-alive time-out is closed without a word, as HTTP allows; one whose
  // request waits in its socket is read instead.
  while (L.Pending.HasKept() &&
         L.Pending.OldestKept().IdleSince + milliseconds(FOptions.KeepAliveTimeoutMs) <= Now) {
    TPendingConnection& C = L.Pending.OldestKept();
    if (!ReadLate(L, C, Now)) CloseKept(L, C);
  }
  const TRefusal Late{408, "the request header was not complete " +
                               std::to_string(FOptions.HeaderDeadlineMs) + " ms after the accept"};
  const TRefusal Idle{0, boost::system::error_code(boost::asio::error::timed_out).message()};
  // The header deadline runs from the accept, the idle time-out from the
  // last progress: the first of each order is the first past its limit.
  while (!L.Pending.Empty()) {
    TPendingConnection* C = &L.Pending.Oldest();
    const TRefusal* R = &Late;
    if (C->At + milliseconds(FOptions.HeaderDeadlineMs) > Now) {
      C = &L.Pending.LongestIdle();
      R = &Idle;
      if (C->LastProgress + milliseconds(FOptions.SocketTimeoutMs) > Now) return;
    }
    if (ReadLate(L, *C, Now)) continue;
    // A handshake that did not end is the TLS library's business, not logged.
    if (!C->HandshakeDone())
      Unlink(L, *C);
    else
      RefusePending(Unlink(L, *C), *R);
  }
}

bool THttpListener::ReadLate(TLoop& L, TPendingConnection& C, TClock::time_point Now) {
  // Once a round: a client that keeps sending bytes the connection cannot
  // take now (a TLS handshake waiting to write) is not read again and again.
  if (C.ReadLateAt == Now) return false;
  int Waiting = 0;
  if (::ioctl(C.Fd.Get(), FIONREAD, &Waiting) != 0 || Waiting <= 0) return false;
  C.ReadLateAt = Now;
  // Its event may be due already: read here, the connection must not get
  // it after it has gone on to a worker. Advance arms it again if it stays.
  if (C.Armed) {
    ::epoll_ctl(L.Epoll.Get(), EPOLL_CTL_DEL, C.Fd.Get(), nullptr);
    C.Registered = false;
  }
  Advance(L, C);
  return true;
}

void THttpListener::Advance(TLoop& L, TPendingConnection& C) {
  C.Armed = false;
  const bool WasKept = C.Kept;
  L.Pending.Touch(C, TClock::now());
  // A kept connection whose address went past its most (a newer
  // connection took its slot) goes instead of its next request; the client
  // sends it again on a new connection.
  if (WasKept) {
    if (C.Slot.YieldIfOver()) {
      Unlink(L, C);
      return;
    }
    C.Slot.SetIdle(false);
  }
  boost::system::error_code Ec;
  const THeaderStep Step = C.ReadSome(L.Scratch.data(), L.Scratch.size(), Ec);
  AfterStep(L, C, static_cast<int>(Step), Ec);
}

void THttpListener::AfterStep(TLoop& L, TPendingConnection& C, int StepValue,
                              const boost::system::error_code& Ec) {
  const THeaderStep Step = static_cast<THeaderStep>(StepValue);
  switch (Step) {
  case THeaderStep::WantRead:
  case THeaderStep::WantWrite:
    return Arm(L, C, Step == THeaderStep::WantWrite);
  case THeaderStep::Done:
    break;
  case THeaderStep::Failed:
    if (!C.HandshakeDone()) {
      Unlink(L, C);
      return;
    }
    return RefusePending(Unlink(L, C), HeaderRefusal(Ec));
  }
  try {
    HeaderDone(L, Unlink(L, C));
  } catch (const std::exception& E) {
    WriteLog(std::string("HandleRequestError. ") + ExceptionClassName(E) + ": " + E.what());
  }
}

THttpListener::TAdmission THttpListener::Admit(std::unique_ptr<TPendingConnection>& C, TReady& R,
                                               TResponse& Res) {
  TIncoming& In = R.In;
  In.Version = C->Parser->get().version();
  In.KeepAlive = C->Parser->get().keep_alive();
  FillRequest(In.Request, C->Parser->get(), C->Remote, FTls != nullptr, FBoundPort);
  const bool Forwarded = IsTrustedProxy(C->Remote);
  if (Forwarded) ApplyForwarded(In.Request, FOptions.TrustedProxies);
  const TRefusal Framing = FramingRefusal(In.Request, In.Version);
  if (Framing.Code != 0) {
    RefusePending(std::move(C), Framing);
    return TAdmission::Ended;
  }
  const TRefusal Rules = HeaderRulesRefusal(In.Request, In.Version, C->FoldedHeader);
  if (Rules.Code != 0) {
    RefusePending(std::move(C), Rules);
    return TAdmission::Ended;
  }
  const TRefusal Method = MethodRefusal(In.Request);
  if (Method.Code != 0) {
    RefusePending(std::move(C), Method);
    return TAdmission::Ended;
  }
  if (C->Parser->is_done() && FAtOnce && FAtOnce(In.Request, Res)) return TAdmission::AtOnce;
  // The route is the server's to say, from the header alone: how much body
  // may come, and whether it may reach the disk.
  R.Route = FRouter ? FRouter(In.Request) : TBodyRoute::Small;
  // A forwarded request counts against its client's connections while it
  // is served.
  const std::string& Client = In.Request.RemoteAddress;
  if (Forwarded) {
    R.ClientSlot = FSlots.Take(Client);
    if (!R.ClientSlot) {
      RefuseBusy(std::move(C));
      return TAdmission::Ended;
    }
  }
  // A body holds its worker while it arrives: one address's bodies may hold
  // only a small share of the workers, so that slow bodies from a few
  // addresses (a login needs none) cannot take them all.
  if (!C->Parser->is_done()) {
    R.BodyShare = FBodyShares.Take(Client);
    if (!R.BodyShare) {
      RefuseBusy(std::move(C));
      return TAdmission::Ended;
    }
  }
  return TAdmission::Worker;
}

void THttpListener::HeaderDone(TLoop& L, std::unique_ptr<TPendingConnection> C) {
  auto R = std::make_shared<TReady>();
  TResponse Res;
  switch (Admit(C, *R, Res)) {
  case TAdmission::Ended:
    return;
  case TAdmission::AtOnce:
    return AnswerAtOnce(L, std::move(C), R->In, Res);
  case TAdmission::Worker:
    break;
  }
  if (C->Tls) SSL_clear_mode(C->Tls.get(), SSL_MODE_RELEASE_BUFFERS);
  R->C = std::move(C);
  if (!StartWorker(R)) {
    FFullRefusals.fetch_add(1, std::memory_order_relaxed);
    return RefuseBusy(std::move(R->C));
  }
  // Workers and kept connections together past the most: kept ones go.
  if (FThreads.Busy() + KeptConnections() > FOptions.MaxConnections) {
    FTrims.fetch_add(1);
    WakeLoops();
  }
}

bool THttpListener::BusyMark() const {
  return FThreads.Busy() >= FOptions.MaxConnections - FOptions.MaxConnections / 8;
}

bool THttpListener::MayKeep(const TIncoming& In, const TPendingConnection& C) const {
  return In.KeepAlive && FOptions.KeepAliveTimeoutMs > 0 &&
         C.Served + 1 < FOptions.MaxKeepAliveRequests && FActive.load() && !BusyMark();
}

void THttpListener::KeepAnswered(TLoop& L, std::unique_ptr<TPendingConnection> C) {
  ++C->Served;
  C->NextRequest();
  if (!C->HasBuffered()) return Resume(L, std::move(C));
  // Its next request came already: resumed after the loop's batch of events.
  L.Resumed.push_back(std::move(C));
}

void THttpListener::Resume(TLoop& L, std::unique_ptr<TPendingConnection> C) {
  const auto Now = TClock::now();
  if (!C->HasBuffered() && !C->Parser->got_some()) {
    // An idle TLS connection keeps no buffers, as before its first request:
    // those a worker's reply left are freed now, the next ones after use.
    if (C->Tls) {
      SSL_set_mode(C->Tls.get(), SSL_MODE_RELEASE_BUFFERS);
      SSL_free_buffers(C->Tls.get());
    }
    TPendingConnection& P = L.Pending.AddKept(std::move(C), Now);
    P.Slot.SetIdle(true);
    if (P.Slot.YieldIfOver()) return CloseKept(L, P);
    Arm(L, P, false);
    if (FThreads.Busy() + KeptConnections() > FOptions.MaxConnections) FTrims.fetch_add(1);
    return;
  }
  // A pipelined request, read after the reply to the one before it, or a
  // header its worker began to read (the parser may hold its first line):
  // its header deadline starts now.
  C->At = C->LastProgress = Now;
  TPendingConnection& P = L.Pending.Add(std::move(C));
  boost::system::error_code Ec;
  THeaderStep Step = P.ParseBuffered(Ec);
  if (Step == THeaderStep::WantRead) Step = P.ReadSome(L.Scratch.data(), L.Scratch.size(), Ec);
  AfterStep(L, P, static_cast<int>(Step), Ec);
}

void THttpListener::CloseKept(TLoop& L, TPendingConnection& C) {
  std::unique_ptr<TPendingConnection> Gone = Unlink(L, C);
  if (Gone->Tls) TlsLastWords(Gone->Tls.get(), {});
}

void THttpListener::TrimKept(TLoop& L) {
  if (const uint64_t T = FTrims.load(); T != L.TrimsSeen) {
    L.TrimsSeen = T;
    // Past the busy mark the kept connections idle longest go first.
    while (L.Pending.HasKept() && FThreads.Busy() + KeptConnections() > FOptions.MaxConnections)
      CloseKept(L, L.Pending.OldestKept());
  }
  if (const uint64_t E = FEvicts.load(); E != L.EvictsSeen) {
    L.EvictsSeen = E;
    // An address past its most: its idle kept connections go until it is
    // back within it (each loop closes its own).
    std::vector<TPendingConnection*> Over;
    L.Pending.ForEachKept([&](TPendingConnection& C) {
      if (C.Slot.OverMost()) Over.push_back(&C);
      return true;
    });
    for (TPendingConnection* C : Over)
      if (C->Slot.YieldIfOver()) CloseKept(L, *C);
  }
}

void THttpListener::KeepFromWorker(std::unique_ptr<TPendingConnection> C) {
  TLoop& L = *FLoops[C->Loop];
  {
    std::lock_guard G(L.ReturnLock);
    if (L.Stopped) return; // the server is stopping: the connection ends here
    L.Returned.push_back(std::move(C));
  }
  char Byte = 1;
  [[maybe_unused]] ssize_t N = ::write(L.WakeWrite.Get(), &Byte, 1);
}

void THttpListener::AnswerAtOnce(TLoop& L, std::unique_ptr<TPendingConnection> C,
                                 const TIncoming& In, TResponse& Res) {
  const bool ReadWhole = C->Buf.size() == 0;
  auto Out = std::make_unique<TOutgoing>(PrepareReply(Res, In.Version, In.Request.Method == "HEAD",
                                                      FOptions.ServerBanner, WholeFileBytes,
                                                      MayKeep(In, *C)));
  if (C->Tls && Out->FileBytes == 0) return AnswerAtOnceTls(L, std::move(C), std::move(Out));
  if (Out->FileBytes == 0) {
    const std::string_view Body = Out->InMemory();
    iovec Iov[2] = {{Out->Head.data(), Out->Head.size()},
                    {const_cast<char*>(Body.data()), Body.size()}};
    // SIGPIPE is ignored (see Open).
    ssize_t Sent = ::writev(C->Fd.Get(), Iov, Body.empty() ? 1 : 2);
    if (Sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
      return WriteLog(std::string("HandleRequestError. ESocketError: ") + std::strerror(errno));
    if (Sent > 0) Out->Consume(static_cast<uint64_t>(Sent));
    if (Out->Done()) {
      if (Out->Keep) return KeepAnswered(L, std::move(C));
      // The request read whole and nothing after it: the close cannot reset
      // the connection before the client has read the reply.
      C->Slot.Reset();
      if (!ReadWhole) FRefusals.Drain(std::move(C->Fd));
      return;
    }
  }
  // A large file, or a client that does not take the reply as fast: the
  // rest is a worker's. With none free, a file not yet begun is refused, a
  // reply the socket has choked on ends here. The reply's text goes with
  // it, the response being this call's.
  const bool Begun = Out->FileBytes == 0;
  if (!Out->Body.empty()) {
    Out->Text.assign(Out->Body);
    Out->Body = {};
  }
  auto R = std::make_shared<TReady>();
  R->C = std::move(C);
  R->Rest = std::move(Out);
  if (StartWorker(R) || Begun) return;
  FFullRefusals.fetch_add(1, std::memory_order_relaxed);
  RefuseBusy(std::move(R->C));
}

void THttpListener::AnswerAtOnceTls(TLoop& L, std::unique_ptr<TPendingConnection> C,
                                    std::unique_ptr<TOutgoing> Out) {
  // Header and body in one write: one TLS record when they fit in one,
  // instead of a record and a segment for the header alone.
  std::string Whole;
  Whole.reserve(Out->Head.size() + Out->InMemory().size());
  Whole.append(Out->Head).append(Out->InMemory());
  boost::system::error_code Ec;
  const THeaderStep Step = C->TlsWrite(Whole, Ec);
  if (Step == THeaderStep::Failed)
    return WriteLog("HandleRequestError. ESocketError: " + Ec.message());
  if (Step == THeaderStep::Done) {
    if (Out->Keep) return KeepAnswered(L, std::move(C));
    // The close-notify, then the close after what the client still sends
    // is read and dropped, as a worker ends a TLS reply.
    C->Slot.Reset();
    TlsLastWords(C->Tls.get(), {});
    FRefusals.Drain(std::move(C->Fd));
    return;
  }
  // The client does not take the reply as fast: the TLS library holds its
  // records in part, and a worker writes the same bytes again to finish
  // them. With no worker free the reply ends here, begun.
  Out->Head = std::move(Whole);
  Out->Body = {};
  Out->Text.clear();
  SSL_clear_mode(C->Tls.get(), SSL_MODE_RELEASE_BUFFERS);
  auto R = std::make_shared<TReady>();
  R->C = std::move(C);
  R->Rest = std::move(Out);
  StartWorker(R);
}

void THttpListener::SayFullRefusals() {
  const uint64_t N = FFullRefusals.exchange(0, std::memory_order_relaxed);
  if (N == 0) return;
  WriteLog("Server full (" + std::to_string(FOptions.MaxConnections) +
           " requests served at once): " + std::to_string(N) + " request" + (N == 1 ? "" : "s") +
           " refused with 503");
}

void THttpListener::RefusePending(std::unique_ptr<TPendingConnection> C, const TRefusal& R) {
  if (!R.LogText.empty()) WriteLog("HandleRequestError. ESocketError: " + R.LogText);
  C->Slot.Reset();
  if (R.Code == 0) return;
  const std::string Reply = SimpleReplyText(R.Code, FOptions.ServerBanner, R.Headers);
  if (C->Tls)
    TlsLastWords(C->Tls.get(), Reply);
  else
    ::send(C->Fd.Get(), Reply.data(), Reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  FRefusals.Drain(std::move(C->Fd));
}

void THttpListener::RefuseBusy(std::unique_ptr<TPendingConnection> C) {
  C->Slot.Reset();
  if (!C->Tls) return FRefusals.Refuse(std::move(C->Fd));
  TlsLastWords(C->Tls.get(), BusyReply);
  FRefusals.Drain(std::move(C->Fd));
}

bool THttpListener::StartWorker(const std::shared_ptr<TReady>& R) {
  try {
    return FThreads.Run([this, R] { ServeConnection(*R); }, FOptions.MaxConnections);
  } catch (const std::exception& E) {
    WriteLog(std::string("HandleRequestError. ESocketError: cannot start a thread: ") + E.what());
    return true; // the connection ends unanswered
  }
}

void THttpListener::WaitForConnections() {
  // Connections end within their socket time-outs unless a command hangs;
  // do not wait for such a one forever.
  FThreads.WaitIdle(std::chrono::seconds(60));
}

void THttpListener::ServeConnection(TReady& R) {
  while (ServeOne(R)) {
    if (NextOnWorker(R)) continue;
    // The connection waits on its loop for the next request, holding its
    // slot but no worker.
    if (R.C) KeepFromWorker(std::move(R.C));
    return;
  }
}

bool THttpListener::ServeOne(TReady& R) {
  TPendingConnection& C = *R.C;
  const bool Tls = C.Tls != nullptr;
  TSocketStream S(std::move(C.Fd), std::move(C.Tls), milliseconds(FOptions.SocketTimeoutMs));
  // Given back before the stream closes the socket.
  TAddressSlots::TSlot Slot = std::move(C.Slot);
  bool Keep = false;
  try {
    if (R.Rest) {
      Keep = FinishReply(S, *R.Rest, !Tls && C.Buf.size() == 0);
    } else {
      TUploadCharge Charge(FUploads, R.In.Request.RemoteAddress);
      // After the charge, so its files go before their bytes are given back.
      TIncoming In = std::move(R.In);
      if (auto Refused = ReadBody(S, C.Buf, *C.Parser, In.Request, R.Route, FOptions, Charge,
                                  ExpectsContinue(In.Request, In.Version))) {
        Refuse(S, *Refused);
        return false;
      }
      R.BodyShare.Reset();
      S.ClearDeadline();
      Keep = ServeRequest(S, In, !Tls && C.Buf.size() == 0, MayKeep(In, C));
    }
  } catch (const std::exception& E) {
    WriteLog(std::string("HandleRequestError. ") + ExceptionClassName(E) + ": " + E.what());
    Keep = false;
  }
  if (!Keep) return false;
  // The request and its files are gone.
  ++C.Served;
  S.Release(C.Fd, C.Tls);
  C.Slot = std::move(Slot);
  C.NextRequest();
  return true;
}

bool THttpListener::NextOnWorker(TReady& R) {
  TPendingConnection& C = *R.C;
  // The request before was a forwarded client's: its slot goes with it.
  R.ClientSlot.Reset();
  // A worker waits only while a quarter of them is busy at most: the
  // waiting ones then keep nobody else from one, nor bring the busy mark
  // nearer, which would close kept connections.
  if (FOptions.NextRequestWaitMs <= 0 || !FActive.load() ||
      FThreads.Busy() > FOptions.MaxConnections / 4 || C.Slot.OverMost())
    return false;
  if (!C.HasBuffered()) {
    pollfd P{C.Fd.Get(), POLLIN, 0};
    if (::poll(&P, 1, FOptions.NextRequestWaitMs) <= 0) return false;
  }
  // What a header is read into; it is copied into the connection's buffer.
  thread_local std::array<char, 16 * 1024> Scratch;
  boost::system::error_code Ec;
  THeaderStep Step = C.Buf.size() > 0 ? C.ParseBuffered(Ec) : THeaderStep::WantRead;
  if (Step == THeaderStep::WantRead) Step = C.ReadSome(Scratch.data(), Scratch.size(), Ec);
  // A header not whole in one read is the loop's to wait for, from what
  // came of it (in the buffer and the parser).
  if (Step == THeaderStep::WantRead || Step == THeaderStep::WantWrite) return false;
  if (Step == THeaderStep::Failed) {
    RefusePending(std::move(R.C), HeaderRefusal(Ec));
    return false;
  }
  C.At = C.LastProgress = TClock::now();
  R.In = {};
  R.Route = TBodyRoute::Small;
  R.Rest.reset();
  TResponse Res;
  switch (Admit(R.C, R, Res)) {
  case TAdmission::Ended:
    return false;
  case TAdmission::Worker:
    return true;
  case TAdmission::AtOnce:
    break;
  }
  // A file or a fixed text: written by ServeOne as a reply the loop began.
  auto Out = std::make_unique<TOutgoing>(
      PrepareReply(Res, R.In.Version, R.In.Request.Method == "HEAD", FOptions.ServerBanner,
                   WholeFileBytes, MayKeep(R.In, *R.C)));
  if (!Out->Body.empty()) {
    Out->Text.assign(Out->Body);
    Out->Body = {};
  }
  R.Rest = std::move(Out);
  return true;
}

bool THttpListener::FinishReply(TSocketStream& S, TOutgoing& Out, bool ReadWhole) {
  boost::system::error_code Ec;
  if (S.WriteAll(Out.Head, Out.InMemory(), Ec) && Out.FileBytes > 0)
    S.SendFile(Out.File.Get(), Out.FileOffset, Out.FileBytes, Ec);
  if (Ec) {
    WriteLog("HandleRequestError. ESocketError: " + Ec.message());
    return false;
  }
  if (Out.Keep) return true;
  if (!ReadWhole) S.Shutdown();
  return false;
}

bool THttpListener::ServeRequest(TSocketStream& S, TIncoming& In, bool ReadWhole, bool Keep) {
  TResponse Res;
  const bool Head = In.Request.Method == "HEAD";
  boost::system::error_code Ec;
  auto WriteWhole = [&](TResponse& R) {
    TOutgoing Out = PrepareReply(R, In.Version, Head, FOptions.ServerBanner, WholeFileBytes,
                                 Keep && ReplyAllowsKeepAlive(R) && !BusyMark());
    Keep = Out.Keep;
    if (S.WriteAll(Out.Head, Out.InMemory(), Ec) && Out.FileBytes > 0)
      S.SendFile(Out.File.Get(), Out.FileOffset, Out.FileBytes, Ec);
  };
  // A script's early send: the header alone, or the whole reply.
  Res.Sender = [&](TResponse& R, bool WithContent) {
    if (R.ContentSent || Ec) return;
    if (!R.HeadersSent && WithContent) {
      WriteWhole(R);
      R.HeadersSent = R.ContentSent = true;
      return;
    }
    if (!R.HeadersSent) {
      // A length the script set frames the body it sends later; without one
      // the body goes out unframed and the close ends it. Either way the
      // connection ends with this reply: what the script sends after its
      // header is its own to frame.
      Keep = false;
      std::optional<uint64_t> Length;
      if (R.ContentLength >= 0) Length = uint64_t(R.ContentLength);
      S.WriteAll(ReplyHeadText(R, In.Version, Length, FOptions.ServerBanner), {}, Ec);
      R.HeadersSent = true;
    }
    if (WithContent) {
      if (!Head && !Ec) S.WriteAll(R.SentBody(), {}, Ec);
      R.ContentSent = true;
    }
  };
  In.Request.ClientGone = [&S, KeepAlive = In.KeepAlive] {
    return ClientHasGone(S.Fd(), KeepAlive);
  };
  FHandler(In.Request, Res);
  In.Request.ClientGone = nullptr;
  if (Res.Dropped && !Res.HeadersSent) {
    // Nobody reads an answer: the connection just closes.
    Res.Sender = nullptr;
    return false;
  }
  if (Res.HeadersSent)
    Res.Sender(Res, true);
  else
    WriteWhole(Res);
  Res.Sender = nullptr;
  if (Ec) {
    WriteLog("HandleRequestError. ESocketError: " + Ec.message());
    return false;
  }
  if (Keep) return true;
  // With the request read whole and nothing after it, the close cannot reset
  // the connection before the client has read the reply; otherwise the
  // client's last bytes are read and dropped first.
  if (!ReadWhole) S.Shutdown();
  return false;
}

void THttpListener::Refuse(TSocketStream& S, const TRefusal& R) {
  if (!R.LogText.empty()) WriteLog("HandleRequestError. ESocketError: " + R.LogText);
  if (R.Code == 0) return;
  S.ClearDeadline(); // the answer to a client too slow still gets its time
  boost::system::error_code Ec;
  S.WriteAll(SimpleReplyText(R.Code, FOptions.ServerBanner, R.Headers), {}, Ec);
  S.Shutdown();
}

} // namespace kx
