// The HTTP(S) listener: a poll() accept loop that also drives the idle tick,
// one thread per accepted connection, one request per connection. Requests
// are read and replies written with Beast's parser and serializer over our
// own socket stream; header and body sizes and the number of connections
// served at once are capped.
#pragma once

#include "server/ConnectionThreads.h"
#include "server/HttpTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace kx {

class TTlsContext;

struct TListenerOptions {
  uint16_t Port = 80;
  std::string BindAddress = "0.0.0.0";
  std::string ServerBanner = "Kexora Web Server";
  int SocketTimeoutMs = 5000;           // receive and send time-out of every connection
  int IdleTickMs = 1000;                // the idle handler runs at least this often
  size_t MaxConnections = 512;          // over it: 503
  size_t MaxHeaderBytes = 64 * 1024;    // over it: 413
  uint64_t MaxBodyBytes = 256ull << 20; // multipart bodies (streamed to files); over it: 413
  size_t MaxMemoryBodyBytes = 8 << 20;  // other bodies, held in memory; over it: 413
  std::string TempDir;                  // uploaded files; empty: the system's
};

class THttpListener {
public:
  using THandler = std::function<void(TRequest&, TResponse&)>;
  using TIdleHandler = std::function<void()>;

  // Tls may be null (plain HTTP); it must outlive the listener.
  THttpListener(TListenerOptions Options, THandler Handler, TIdleHandler Idle, TTlsContext* Tls);
  ~THttpListener();
  THttpListener(const THttpListener&) = delete;
  THttpListener& operator=(const THttpListener&) = delete;

  // Opens the listening socket; raises kx::Exception naming the address and
  // port when it cannot (port in use, no permission).
  void Open();
  // The accept loop; returns after Stop, once the connections have ended.
  void Run();
  // Ends the accept loop; may be called from any thread, before or during Run.
  void Stop();
  bool Active() const { return FActive.load(); }
  uint16_t BoundPort() const { return FBoundPort; }

private:
  bool Accept(); // false when no connection was waiting
  void ServeConnection(int Fd, std::string Remote);
  void WaitForConnections();

  TListenerOptions FOptions;
  THandler FHandler;
  TIdleHandler FIdle;
  TTlsContext* FTls;
  int FListenFd = -1;
  int FWake[2] = {-1, -1};
  uint16_t FBoundPort = 0;
  std::atomic<bool> FActive{true};
  TConnectionThreads FThreads;
};

} // namespace kx
