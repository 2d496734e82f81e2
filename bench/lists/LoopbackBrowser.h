// What the HTTP benches share: a free loopback port, one request on a
// connection of its own, a browser that keeps the session cookie, the
// server's loop on its thread, and the median of the timings.
#pragma once

#include "ServerHarness.h"
#include "server/MainServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kx::bench {

inline double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V[V.size() / 2];
}

// The tests' free port, drawn below the ephemeral range.
using kxtest::FreePort;

// One request on its own connection; the whole reply as read until the
// server closes it.
inline std::string Send(int Port, const std::string& Raw) {
  int Fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_port = htons(uint16_t(Port));
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0) {
    ::close(Fd);
    throw std::runtime_error("cannot connect to the server");
  }
  for (size_t Sent = 0; Sent < Raw.size();) {
    ssize_t N = ::send(Fd, Raw.data() + Sent, Raw.size() - Sent, MSG_NOSIGNAL);
    if (N <= 0) break;
    Sent += size_t(N);
  }
  std::string Reply;
  char Buf[65536];
  for (ssize_t N; (N = ::recv(Fd, Buf, sizeof Buf, 0)) > 0;)
    Reply.append(Buf, size_t(N));
  ::close(Fd);
  return Reply;
}

inline int StatusOf(const std::string& Reply) {
  return Reply.size() > 12 ? std::atoi(Reply.c_str() + 9) : 0;
}

// A browser of one cookie: the browser id the login issues.
struct TBrowser {
  int Port;
  std::string Cookie;

  std::string Request(const std::string& Method, const std::string& Target,
                      const std::string& Body = "") {
    std::string Raw =
        Method + " " + Target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!Cookie.empty()) Raw += "Cookie: " + Cookie + "\r\n";
    if (Method == "POST")
      Raw += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
             std::to_string(Body.size()) + "\r\n";
    Raw += "\r\n" + Body;
    std::string Reply = Send(Port, Raw);
    for (size_t P = Reply.find("\r\nSet-Cookie: "); P != std::string::npos;
         P = Reply.find("\r\nSet-Cookie: ", P + 1)) {
      size_t Start = P + 14, End = Reply.find_first_of(";\r", Start);
      std::string C = Reply.substr(Start, End - Start);
      if (C.find("_browserid=") != std::string::npos) Cookie = C;
    }
    return Reply;
  }
};

// The server's loop on its thread, stopped and joined on every way out.
struct TRunning {
  TMainServer& Server;
  std::thread Thread;
  ~TRunning() {
    Server.Stop();
    if (Thread.joinable()) Thread.join();
  }
};

} // namespace kx::bench
