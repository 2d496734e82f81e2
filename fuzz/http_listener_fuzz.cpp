// libFuzzer target: the bytes of one client connection sent to the HTTP
// listener over loopback, then the client's half close. The input may hold
// several requests (kept connections, pipelining, bodies, framing errors).
// Each reply must be a whole HTTP reply, and nothing may follow one that
// says "Connection: close"; the listener must go on serving afterwards.
#include "base/HttpTypes.h"
#include "server/HttpListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

kx::THttpListener& Listener() {
  static kx::THttpListener* L = [] {
    kx::TListenerOptions O;
    O.Port = 0;
    O.BindAddress = "127.0.0.1";
    O.SocketTimeoutMs = 500;
    O.HeaderDeadlineMs = 1000;
    O.BodyGraceMs = 500;
    O.KeepAliveTimeoutMs = 1000;
    O.MaxKeepAliveRequests = 20;
    O.MaxBodyBytes = 1 << 16;
    O.MaxMemoryBodyBytes = 1 << 14;
    O.MaxSmallBodyBytes = 1 << 12;
    O.EventLoops = 2;
    O.TempDir = std::filesystem::temp_directory_path().string();
    auto* P = new kx::THttpListener(
        O,
        [](kx::TRequest& Req, kx::TResponse& Res) {
          Res.Code = Req.PathPart == "/gone" ? 404 : 200;
          Res.Body = std::to_string(Req.Body.size()) + " " + std::to_string(Req.Files.size());
        },
        [](const kx::TRequest& Req) {
          if (Req.PathPart.rfind("/u", 0) == 0) return kx::TBodyRoute::Upload;
          if (Req.PathPart.rfind("/m", 0) == 0) return kx::TBodyRoute::Memory;
          return kx::TBodyRoute::Small;
        },
        nullptr, nullptr);
    P->SetAtOnceHandler([](const kx::TRequest& Req, kx::TResponse& Res) {
      if (Req.PathPart.rfind("/s", 0) != 0) return false;
      Res.Body = "static";
      return true;
    });
    P->Open();
    std::thread([P] { P->Run(); }).detach();
    return P;
  }();
  return *L;
}

int Connect(int Port) {
  int Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_port = htons(static_cast<uint16_t>(Port));
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0) {
    ::close(Fd);
    return -1;
  }
  return Fd;
}

// Sends Data, half-closes, and reads what comes until the close (at most a
// few seconds: every limit of the listener above is shorter).
std::string Exchange(int Port, const std::string& Data) {
  const int Fd = Connect(Port);
  if (Fd < 0) __builtin_trap();
  std::string Got;
  size_t Sent = 0;
  const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  bool Shut = false;
  char Buf[16384];
  while (std::chrono::steady_clock::now() < End) {
    if (Sent < Data.size()) {
      ssize_t N = ::send(Fd, Data.data() + Sent, Data.size() - Sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (N > 0) Sent += static_cast<size_t>(N);
      if (N < 0 && errno != EAGAIN) Sent = Data.size(); // the server closed: stop sending
    } else if (!Shut) {
      ::shutdown(Fd, SHUT_WR);
      Shut = true;
    }
    pollfd P{Fd, POLLIN, 0};
    if (::poll(&P, 1, Sent < Data.size() ? 1 : 100) <= 0) continue;
    ssize_t N = ::recv(Fd, Buf, sizeof Buf, 0);
    if (N <= 0) break;
    Got.append(Buf, static_cast<size_t>(N));
  }
  ::close(Fd);
  return Got;
}

// Checks the replies one after another by their framing.
void CheckReplies(std::string_view Got) {
  while (!Got.empty()) {
    if (Got.substr(0, 7) != "HTTP/1.") __builtin_trap();
    const size_t HeadEnd = Got.find("\r\n\r\n");
    if (HeadEnd == std::string_view::npos) return; // cut by the close
    const std::string_view Head = Got.substr(0, HeadEnd + 2);
    const bool Close = Head.find("\r\nConnection: close\r\n") != std::string_view::npos;
    size_t Length = 0;
    if (Head.substr(9, 1) == "1" || Head.substr(9, 3) == "304") {
      // An interim reply, a 304: no body.
    } else if (const size_t At = Head.find("\r\nContent-Length: "); At != std::string_view::npos) {
      Length = std::stoul(std::string(Head.substr(At + 18, 20)));
    } else {
      return; // no length: the rest is its body, up to the close
    }
    Got.remove_prefix(std::min(Got.size(), HeadEnd + 4 + Length));
    if (Close && !Got.empty()) __builtin_trap();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static int Inputs = 0;
  kx::THttpListener& L = Listener();
  const int Port = L.BoundPort();
  const std::string Input(reinterpret_cast<const char*>(Data), Size);
  // HEAD replies carry a length without a body: their framing is not
  // checked, the rest is.
  const std::string Got = Exchange(Port, Input);
  if (Input.find("HEAD") == std::string::npos) CheckReplies(Got);
  // Now and then a plain request on a new connection: still served.
  if (++Inputs % 64 == 0) {
    const std::string Ok =
        Exchange(Port, "GET /x HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
    if (Ok.substr(0, 12) != "HTTP/1.1 200") __builtin_trap();
  }
  return 0;
}
