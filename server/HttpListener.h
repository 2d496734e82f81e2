// The HTTP(S) listener: a poll() accept loop that also drives the idle tick,
// one thread per accepted connection, one request per connection. Requests
// are read and replies written with Beast's parser and serializer over our
// own socket stream; header and body sizes and the number of connections
// served at once are capped.
//
// A connection is served in two steps: reading its request, which gives
// either the request or a refusal (a status written before the close, or
// a close without an answer), and serving the request (handler and reply).
#pragma once

#include "server/ConnectionThreads.h"
#include "server/HttpTypes.h"
#include "server/UniqueFd.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace kx {

class TSocketStream;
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
  struct TAccepted;
  // A request read whole, with the HTTP version its reply is written in.
  struct TIncoming {
    TRequest Request;
    unsigned Version = 11;
  };
  // What ends a connection instead of its request.
  struct TRefusal {
    unsigned Code = 0;   // the status written before the close; 0: no answer
    std::string LogText; // logged as a socket error; empty: nothing logged
  };
  using TReadResult = std::variant<TIncoming, TRefusal>;

  bool Accept(); // false when no connection was waiting
  void ServeConnection(TAccepted& C);
  TReadResult ReadRequest(TSocketStream& S, const std::string& Remote);
  void ServeRequest(TSocketStream& S, TIncoming& In);
  void Refuse(TSocketStream& S, const TRefusal& R);
  void WaitForConnections();

  TListenerOptions FOptions;
  THandler FHandler;
  TIdleHandler FIdle;
  TTlsContext* FTls;
  TUniqueFd FListenFd;
  TUniqueFd FWakeRead, FWakeWrite;
  uint16_t FBoundPort = 0;
  std::atomic<bool> FActive{true};
  TConnectionThreads FThreads;
};

} // namespace kx
