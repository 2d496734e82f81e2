// The HTTP(S) client of the page benchmarks, the same for our server and for
// the anchor's nginx: without keep-alive each request goes on a connection
// of its own, closed once the reply is read (as the tests' browser sends
// them); with it (KX_BENCH_KEEP=1) one connection carries request after
// request, opened again when the server closes it (its limit of requests a
// connection, "Connection: close", an idle time-out). Over TLS each
// connection makes a full handshake (no session is resumed). A reply is
// framed by its Content-Length. It keeps the cookies the server sets. One
// client is used by one thread at a time.
#pragma once

#include "ServerHarness.h"

#include <cstdint>
#include <map>
#include <string>

struct ssl_st;

namespace kxbench {

// KX_BENCH_KEEP=1: the page benchmarks keep their connections.
bool KeepConnections();

class TBenchClient {
public:
  // To Port on 127.0.0.1 from Source (any 127.x.y.z; empty: the system's
  // choice).
  TBenchClient(int Port, bool Tls, bool Keep, std::string Source = "");
  ~TBenchClient();
  TBenchClient(const TBenchClient&) = delete;
  TBenchClient& operator=(const TBenchClient&) = delete;

  // Without Cookies, none is sent and none the reply sets is kept (a page
  // as a browser without a session asks for it).
  kxtest::THttpReply Get(const std::string& Target, bool Cookies = true);
  kxtest::THttpReply Post(const std::string& Target, const std::string& Body,
                          const std::string& ContentType = "application/x-www-form-urlencoded");
  // Opens the demo's login page and logs in as admin; false when refused.
  bool LogInToDemo();
  std::string Cookie(const std::string& Name) const;
  // The connections opened so far.
  uint64_t Connections() const { return FConnections; }

private:
  kxtest::THttpReply Send(const std::string& Request, bool Cookies = true);
  bool Exchange(const std::string& Request, std::string& Reply);
  void Open();
  void Close();
  int FPort;
  bool FTls, FKeep;
  std::string FSource;
  int FFd = -1;
  ssl_st* FSsl = nullptr;
  bool FFresh = false; // the connection has carried no request yet
  uint64_t FConnections = 0;
  std::string FCookieHeader;
  std::map<std::string, std::string> FCookies;
};

} // namespace kxbench
