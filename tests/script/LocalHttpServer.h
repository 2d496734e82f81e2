// A small HTTP(S) server on a free loopback port for the tests and the
// benchmark of the scripts' HTTP client (Boost.Beast, one thread per
// connection, keep-alive). A handler answers each request; the server
// records what it received, so a test sees the bytes the client sent.
// HTTPS uses certificates the openssl command makes at test time.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kxtest {

struct TSeenRequest {
  std::string Method, Target, Body;
  std::vector<std::pair<std::string, std::string>> Headers;
  int Connection = 0; // numbers the connection it came on, from 1
  // First value by name (ASCII case-insensitive); empty when absent.
  std::string Header(const std::string& Name) const;
  bool HasHeader(const std::string& Name) const;
};

struct TLocalReply {
  int Status = 200;
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string Body;
  // Raw bytes in place of the reply above, written part by part with a
  // pause between; then, with Hold, nothing more until the server stops
  // or Release() (the connection then closes).
  std::vector<std::string> RawParts;
  int PauseMs = 0;
  bool Hold = false;
};

// A reply of Status with Body and Headers.
TLocalReply Answer(int Status, std::string Body,
                   std::vector<std::pair<std::string, std::string>> Headers = {});

// A CA and a certificate for 127.0.0.1 and localhost signed by it, made
// once per process in a scratch folder.
struct TTestCertificates {
  std::string CaFile, CertFile, KeyFile;
  static const TTestCertificates& Get();
};

class TLocalHttpServer {
public:
  using THandler = std::function<TLocalReply(const TSeenRequest&)>;
  // Tls: serve HTTPS with TTestCertificates.
  explicit TLocalHttpServer(THandler Handler, bool Tls = false);
  ~TLocalHttpServer();
  TLocalHttpServer(const TLocalHttpServer&) = delete;
  TLocalHttpServer& operator=(const TLocalHttpServer&) = delete;

  int Port() const;
  // "http://127.0.0.1:<port>" + Path (https for a TLS server).
  std::string Url(const std::string& Path = "/") const;
  std::vector<TSeenRequest> Seen() const;
  void ClearSeen();
  int Connections() const; // accepted so far
  // Lets held replies end.
  void Release();

private:
  class TImpl;
  std::unique_ptr<TImpl> FImpl;
};

} // namespace kxtest
