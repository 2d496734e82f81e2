/*
 * Sends HTTP/1.1 requests to a port of this machine over a blocking socket, plain or TLS, and
 * reads each reply whole before returning. Get and Post compose the request text, Send supplies a
 * connection and keeps the cookies, and Exchange moves the bytes and decides whether the
 * connection stays open. A negative FFd means that there is no connection, so the next Send opens
 * one. Cookies gathered from replies go into later requests as one ready header line.
 */
#include "bench/BenchClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace kxbench {

namespace {

SSL_CTX* ClientContext() {
  // The initializer of a function's static runs once even when threads arrive together, so all
  // clients share this context.
  static SSL_CTX* Ctx = [] {
    SSL_CTX* C = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(C, SSL_VERIFY_NONE, nullptr);
    // Every connection a full handshake, as a browser's first.
    SSL_CTX_set_session_cache_mode(C, SSL_SESS_CACHE_OFF);
    return C;
  }();
  return Ctx;
}

// The value of header Name (given in lower case) in Head; empty when absent.
std::string_view HeaderOf(std::string_view Head, std::string_view Name) {
  // Starting at the first line break passes over the status line. At stays on the break before the
  // line being looked at, and a break that ends Head ends the loop.
  size_t At = Head.find("\r\n");
  while (At != std::string_view::npos && At + 2 < Head.size()) {
    const size_t Line = At + 2;
    const size_t End = Head.find("\r\n", Line);
    const std::string_view L = Head.substr(Line, End == std::string_view::npos ? End : End - Line);
    // The colon must stand right after as many characters as Name has, so a longer header that
    // merely begins with Name does not match.
    if (L.size() > Name.size() && L[Name.size()] == ':') {
      bool Same = true;
      for (size_t I = 0; I < Name.size() && Same; ++I)
        Same = std::tolower(static_cast<unsigned char>(L[I])) == Name[I];
      if (Same) {
        std::string_view V = L.substr(Name.size() + 1);
        while (!V.empty() && V.front() == ' ')
          V.remove_prefix(1);
        return V;
      }
    }
    At = End;
  }
  return {};
}

} // namespace

bool KeepConnections() {
  const char* K = std::getenv("KX_BENCH_KEEP");
  return K && std::string_view(K) == "1";
}

TBenchClient::TBenchClient(int Port, bool Tls, bool Keep, std::string Source)
    : FPort(Port), FTls(Tls), FKeep(Keep), FSource(std::move(Source)) {}

TBenchClient::~TBenchClient() {
  Close();
}

void TBenchClient::Open() {
  FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (FFd < 0) throw std::runtime_error("socket failed");
  timeval Tv{60, 0};
  ::setsockopt(FFd, SOL_SOCKET, SO_RCVTIMEO, &Tv, sizeof Tv);
  ::setsockopt(FFd, SOL_SOCKET, SO_SNDTIMEO, &Tv, sizeof Tv);
  // A request goes in one write and waits for its reply: no delay for it.
  const int One = 1;
  ::setsockopt(FFd, IPPROTO_TCP, TCP_NODELAY, &One, sizeof One);
  if (!FSource.empty()) {
    sockaddr_in From{};
    From.sin_family = AF_INET;
    ::inet_pton(AF_INET, FSource.c_str(), &From.sin_addr);
    if (::bind(FFd, reinterpret_cast<sockaddr*>(&From), sizeof From) != 0) {
      // Close sets FFd back to -1; otherwise a later Send would take the unconnected socket for an
      // open connection.
      Close();
      throw std::runtime_error("bind to " + FSource + " failed");
    }
  }
  sockaddr_in To{};
  To.sin_family = AF_INET;
  To.sin_port = htons(static_cast<uint16_t>(FPort));
  To.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(FFd, reinterpret_cast<sockaddr*>(&To), sizeof To) != 0) {
    Close();
    throw std::runtime_error("connect to port " + std::to_string(FPort) + " failed");
  }
  if (FTls) {
    FSsl = SSL_new(ClientContext());
    SSL_set_fd(FSsl, FFd);
    if (SSL_connect(FSsl) != 1) {
      Close();
      throw std::runtime_error("TLS handshake with port " + std::to_string(FPort) + " failed");
    }
  }
  FFresh = true;
  ++FConnections;
}

void TBenchClient::Close() {
  if (FSsl) {
    // SSL_set_fd leaves the descriptor to the caller, so freeing the session does not close it and
    // the socket needs its own close below.
    SSL_free(FSsl);
    FSsl = nullptr;
  }
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
}

// False when a kept connection turns out closed before any byte of the
// reply came (the server let it go meanwhile): the request goes again on a
// new one.
bool TBenchClient::Exchange(const std::string& Request, std::string& Reply) {
  // Taken before FFresh is cleared: only a connection that has already carried a request may
  // report false, while a failure on a fresh one throws.
  const bool Reused = !FFresh;
  FFresh = false;
  size_t Off = 0;
  while (Off < Request.size()) {
    const long N = FSsl ? SSL_write(FSsl, Request.data() + Off, int(Request.size() - Off))
                        : ::send(FFd, Request.data() + Off, Request.size() - Off, MSG_NOSIGNAL);
    if (N <= 0) {
      if (Reused) return false;
      throw std::runtime_error("the request could not be sent to port " + std::to_string(FPort));
    }
    Off += size_t(N);
  }
  Reply.clear();
  // Whole is the reply's full size, head included, and BodyAt the offset of its body; zero means
  // not known yet.
  size_t Whole = 0, BodyAt = 0;
  bool ToClose = false;
  char Buf[16384];
  for (;;) {
    const long N = FSsl ? SSL_read(FSsl, Buf, sizeof Buf) : ::recv(FFd, Buf, sizeof Buf, 0);
    if (N <= 0) {
      if (Reply.empty() && Reused) return false;
      // A reply without a length ends with the close.
      if (!Whole && BodyAt) break;
      throw std::runtime_error("the reply from port " + std::to_string(FPort) + " broke off");
    }
    Reply.append(Buf, size_t(N));
    if (!BodyAt) {
      const size_t HeadEnd = Reply.find("\r\n\r\n");
      if (HeadEnd == std::string::npos) continue;
      BodyAt = HeadEnd + 4;
      // Keeps the last header's line break and drops the blank line. For "HTTP/1.1 200 OK",
      // "Content-Length: 5" and the blank line, BodyAt is 17 + 19 + 2 = 38 and Whole becomes 43.
      const std::string_view Head(Reply.data(), BodyAt - 2);
      const int Status = Reply.size() > 12 ? std::atoi(Reply.c_str() + 9) : 0;
      const std::string_view Length = HeaderOf(Head, "content-length");
      ToClose = HeaderOf(Head, "connection") == "close";
      // These replies have no body even if a length is given, so waiting for one would last until
      // the time-out.
      if (Status == 204 || Status == 304)
        Whole = BodyAt;
      else if (!Length.empty())
        Whole = BodyAt + std::strtoull(std::string(Length).c_str(), nullptr, 10);
      else
        ToClose = true;
    }
    if (Whole && Reply.size() >= Whole) break;
  }
  if (!FKeep || ToClose) Close();
  return true;
}

kxtest::THttpReply TBenchClient::Send(const std::string& Request, bool Cookies) {
  std::string Raw;
  // The second attempt runs on a newly opened connection, where Exchange either succeeds or
  // throws.
  for (int Attempt = 0;; ++Attempt) {
    if (FFd < 0) Open();
    if (Exchange(Request, Raw)) break;
    Close();
    if (Attempt) throw std::runtime_error("port " + std::to_string(FPort) + " closed at once");
  }
  kxtest::THttpReply R = kxtest::ParseRawReply(Raw);
  if (!Cookies) return R;
  bool NewCookie = false;
  for (const std::string& C : R.AllHeaders("Set-Cookie")) {
    const size_t Eq = C.find('='), Semi = C.find(';');
    if (Eq == std::string::npos) continue;
    // "sid=a1; Path=/" has Eq 3 and Semi 6, which stores "a1" under "sid"; a cookie set again
    // replaces its old value.
    FCookies[C.substr(0, Eq)] = C.substr(Eq + 1, Semi == std::string::npos ? Semi : Semi - Eq - 1);
    NewCookie = true;
  }
  if (NewCookie) {
    std::string H;
    for (auto& [N, V] : FCookies)
      H += (H.empty() ? "" : "; ") + N + "=" + V;
    FCookieHeader = "Cookie: " + H + "\r\n";
  }
  return R;
}

kxtest::THttpReply TBenchClient::Get(const std::string& Target, bool Cookies) {
  return Send("GET " + Target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                  (Cookies ? FCookieHeader : std::string()) + "\r\n",
              Cookies);
}

kxtest::THttpReply TBenchClient::Post(const std::string& Target, const std::string& Body,
                                      const std::string& ContentType) {
  return Send("POST " + Target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + ContentType +
              "\r\n" + FCookieHeader + "Content-Length: " + std::to_string(Body.size()) +
              "\r\n\r\n" + Body);
}

bool TBenchClient::LogInToDemo() {
  // Comes first so that cookies set by the login page are sent with the login itself.
  Get("/demo/");
  return Post("/demo/?login", "user=admin&pwd=admin").Status == 222;
}

std::string TBenchClient::Cookie(const std::string& Name) const {
  const auto It = FCookies.find(Name);
  return It == FCookies.end() ? "" : It->second;
}

} // namespace kxbench
