// The HTTP(S) listener: a poll() accept loop that also drives the idle tick,
// one thread per accepted connection, one request per connection. Requests
// are read and replies written with Beast's parser and serializer over our
// own socket stream; header and body sizes and the number of connections
// served at once are capped.
//
// A connection is served in two steps: reading its request, which gives
// either the request or a refusal (a status written before the close, or
// a close without an answer), and serving the request (handler and reply).
//
// No client can hold the server with slow or big requests: a request's
// header must be complete soon after the accept, a body must keep a
// minimum rate, one address may hold only so many connections, and right
// after the header the server's router says how much body the request may
// send and whether it may go to disk (only uploads inside a session may;
// all uploads in flight share one budget of temporary bytes).
#pragma once

#include "server/BusyRefusals.h"
#include "server/ConnectionLimits.h"
#include "server/ConnectionThreads.h"
#include "base/HttpTypes.h"
#include "base/UniqueFd.h"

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
  int SocketTimeoutMs = 5000;            // the most a read or write waits for progress
  int HeaderDeadlineMs = 10000;          // the header complete this long after the accept; 408
  int BodyGraceMs = 10000;               // a body's first seconds, free of the rate rule
  uint32_t MinBodyBytesPerSecond = 1024; // the rate a body keeps after its grace; 408
  int IdleTickMs = 1000;                 // the idle handler runs at least this often
  size_t MaxConnections = 512;           // served at once; over it: 503
  size_t MaxConnectionsPerAddress = 32;  // open at once from one address; over it: 503
  size_t MaxHeaderBytes = 64 * 1024;     // over it: 413
  uint64_t MaxBodyBytes = 256ull << 20;  // an upload streamed to files; over it: 413
  size_t MaxMemoryBodyBytes = 8 << 20;   // another body of a session, in memory; over it: 413
  size_t MaxSmallBodyBytes = 64 * 1024;  // any body of any other request; over it: 413
  uint64_t MaxUploadBytesInFlight = 1ull << 30; // all uploads' temporary bytes; over it: 503
  size_t RefusalDrainBytes = 64 * 1024;         // read and dropped after a 503 ...
  int RefusalDrainMs = 100;                     // ... for at most this long
  std::string TempDir;                          // uploaded files; empty: the system's
};

// How much of a body a request may send, decided from its header alone.
enum class TBodyRoute {
  Small,  // MaxSmallBodyBytes in memory; the files of a multipart body are dropped
  Memory, // MaxMemoryBodyBytes in memory; the files of a multipart body are dropped
  Upload, // a multipart body streamed to temporary files up to MaxBodyBytes (others as Memory)
};

class THttpListener {
public:
  using THandler = std::function<void(TRequest&, TResponse&)>;
  using TIdleHandler = std::function<void()>;
  // Called with a request whose header alone is filled in.
  using TBodyRouter = std::function<TBodyRoute(const TRequest&)>;

  // Tls may be null (plain HTTP); it must outlive the listener and is
  // touched only by the thread that runs the accept loop.
  THttpListener(TListenerOptions Options, THandler Handler, TBodyRouter Router, TIdleHandler Idle,
                TTlsContext* Tls);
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
  // The temporary bytes the uploads in flight hold now.
  uint64_t UploadBytesInFlight() const { return FUploads.InUse(); }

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

private:
  struct TAccepted;

  enum class TAcceptResult { Accepted, NoneWaiting, OutOfResources };
  TAcceptResult Accept();
  void ServeConnection(TAccepted& C);
  // Charge holds the temporary bytes of the request's uploads; it must
  // outlive the request read (whose files go first).
  TReadResult ReadRequest(TSocketStream& S, const std::string& Remote, TUploadCharge& Charge);
  void ServeRequest(TSocketStream& S, TIncoming& In);
  void Refuse(TSocketStream& S, const TRefusal& R);
  void WaitForConnections();

  TListenerOptions FOptions;
  THandler FHandler;
  TBodyRouter FRouter;
  TIdleHandler FIdle;
  TTlsContext* FTls;
  TUniqueFd FListenFd;
  TUniqueFd FWakeRead, FWakeWrite;
  uint16_t FBoundPort = 0;
  std::atomic<bool> FActive{true};
  bool FOutOfResources = false; // the last accept failed for want of descriptors or memory
  TAddressSlots FSlots;
  TUploadBudget FUploads;
  TBusyRefusals FRefusals;
  // Last: its destructor waits for the connection threads, which use the
  // members above.
  TConnectionThreads FThreads;
};

} // namespace kx
