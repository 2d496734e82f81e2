// The HTTP(S) listener: a few event loops that accept connections and read
// every request header (the first loop, on the thread that runs the
// listener, also drives the idle tick), and the workers that serve the
// requests, one request at a time per connection. A worker is taken only
// once a header is whole and its body route decided, so a client that sends
// its header slowly, or makes a TLS handshake and stops, holds no worker.
// After its reply a connection HTTP lets stay open goes back to its event
// loop to wait for the next request: an idle kept connection holds no worker
// either, and it is the first to go when room is needed. While workers are
// plentiful, the worker first waits a few milliseconds for that request
// itself: a client that asks again at once (a script's next command, a
// program) is served without the two hand-offs between threads.
// Bodies are read and replies written with Beast's parser over our own
// socket stream; a reply leaves in one gathered write, a large file by
// sendfile().
//
// A request the server can answer at once from its header alone (its
// static files) is answered on the event loop itself, without a worker; the
// loops share the listening socket as nginx's workers do, so such requests
// are served on several cores.
//
// No client can hold the server with slow or big requests: a request's
// header must be complete soon after the accept, a body must keep a
// minimum rate, one address may hold only so many connections, the
// headers pending at once are capped (past it the oldest goes), and right
// after the header the server's router says how much body the request may
// send and whether it may go to disk (only uploads inside a session may;
// all uploads in flight share one budget of temporary bytes).
#pragma once

#include "base/HttpTypes.h"
#include "base/UniqueFd.h"
#include "server/BusyRefusals.h"
#include "server/ConnectionLimits.h"
#include "server/ConnectionThreads.h"

#include <boost/system/error_code.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kx {

struct TPendingConnection;
class TSocketStream;
class TTlsContext;
struct TOutgoing;

struct TListenerOptions {
  uint16_t Port = 80;
  std::string BindAddress = "0.0.0.0"; // IPv4 or IPv6; "::" takes IPv4 clients too
  std::string ServerBanner = "Kexora Web Server";
  int SocketTimeoutMs = 5000;            // the most a read or write waits for progress
  int HeaderDeadlineMs = 10000;          // the header complete this long after the accept; 408
  int BodyGraceMs = 10000;               // a body's first seconds, free of the rate rule
  uint32_t MinBodyBytesPerSecond = 1024; // the rate a body keeps after its grace; 408
  int IdleTickMs = 1000;                 // the idle handler runs at least this often
  size_t MaxConnections = 512;           // served at once; over it: 503
  int KeepAliveTimeoutMs = 5000;      // a kept connection's wait for its next request; 0: none kept
  size_t MaxKeepAliveRequests = 1000; // requests one connection may carry
  // After a reply on a kept connection, its worker waits this long for the
  // next request and serves it itself, while a quarter of MaxConnections is
  // not busy; 0: the connection always goes back to its event loop.
  int NextRequestWaitMs = 5;
  size_t MaxConnectionsPerAddress = 256; // open at once from one address; over it: 503
  size_t MaxPendingConnections = 16384;  // headers being read at once; over it the oldest goes
  size_t EventLoops = 0;                 // loops reading headers; 0: one a core, at most 4
  size_t MaxHeaderBytes = 64 * 1024;     // over it: 413
  uint64_t MaxBodyBytes = 256ull << 20;  // an upload streamed to files; over it: 413
  size_t MaxMemoryBodyBytes = 8 << 20;   // another body of a session, in memory; over it: 413
  size_t MaxSmallBodyBytes = 64 * 1024;  // any body of any other request; over it: 413
  uint64_t MaxUploadBytesInFlight = 1ull << 30;     // all uploads' temporary bytes; over it: 503
  uint64_t MaxUploadBytesPerAddress = 256ull << 20; // of them, one address's; over it: 503
  size_t MaxBodiesPerAddress =
      32; // bodies arriving at once from one address (each on a worker); 503
  size_t RefusalDrainBytes = 64 * 1024; // read and dropped after a 503 ...
  int RefusalDrainMs = 100;             // ... for at most this long
  std::string TempDir;                  // uploaded files; empty: the system's
  // Peers (proxies, balancers) whose X-Forwarded-For and X-Forwarded-Proto
  // are believed: the client's address then counts for everything an
  // address counts for, the forwarded scheme for the request's. Addresses
  // in their canonical form (CanonicalIpAddress), as the peer's is.
  std::vector<std::string> TrustedProxies;
};

// The client of a request that a trusted proxy forwarded: the right-most
// address of X-Forwarded-For (all its fields in order) that is not itself
// trusted, in its canonical form (CanonicalIpAddress); empty when there is
// none, or it is no IP address.
std::string ForwardedClient(const TRequest& Req, const std::vector<std::string>& Trusted);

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
  // Called on an event loop with a request without a body: answers it and
  // returns true when the answer needs nothing that may wait (a file from
  // disk, a fixed text), false to leave the request to the handler.
  using TAtOnceHandler = std::function<bool(const TRequest&, TResponse&)>;

  // Tls may be null (plain HTTP); it must outlive the listener and is
  // touched only by the event loops, one at a time.
  THttpListener(TListenerOptions Options, THandler Handler, TBodyRouter Router, TIdleHandler Idle,
                TTlsContext* Tls);
  ~THttpListener();
  THttpListener(const THttpListener&) = delete;
  THttpListener& operator=(const THttpListener&) = delete;

  // Before Run: the handler of the requests answered on the event loop.
  void SetAtOnceHandler(TAtOnceHandler Handler) { FAtOnce = std::move(Handler); }

  // Opens the listening socket; raises kx::Exception naming the address and
  // port when it cannot (port in use, no permission).
  void Open();
  // Takes Listening, a socket OpenListenSocket opened (before the process
  // forked, say), as the listening socket.
  void Open(TUniqueFd Listening);
  // The listening socket of Options' address and port, bound and listening;
  // raises as Open does. No listener object is needed for it, so a start
  // can bind before it forks (the listener's own threads must not exist
  // then).
  static TUniqueFd OpenListenSocket(const TListenerOptions& Options);
  // The accept loop; returns after Stop, once the connections have ended.
  void Run();
  // Ends the accept loop; may be called from any thread, before or during Run.
  void Stop();
  bool Active() const { return FActive.load(); }
  bool IsTrustedProxy(const std::string& Address) const;
  uint16_t BoundPort() const { return FBoundPort; }
  // The temporary bytes the uploads in flight hold now.
  uint64_t UploadBytesInFlight() const { return FUploads.InUse(); }
  // The connections whose header is still being read.
  size_t PendingConnections() const;
  // The kept connections waiting idle for their next request.
  size_t KeptConnections() const;
  // The connections (and forwarded requests) Address's client holds now
  // (an IPv6 client: its /64).
  size_t ConnectionsFrom(const std::string& Address) const { return FSlots.InUse(Address); }

  // A request whose header has been read, with the HTTP version its reply
  // is written in.
  struct TIncoming {
    TRequest Request;
    unsigned Version = 11;
    bool KeepAlive = false; // the client lets the connection stay open after the reply
  };
  // What ends a connection instead of its request.
  struct TRefusal {
    TRefusal() = default;
    TRefusal(unsigned C, std::string Log, std::string More = {})
        : Code(C), LogText(std::move(Log)), Headers(std::move(More)) {}
    unsigned Code = 0;   // the status written before the close; 0: no answer
    std::string LogText; // logged as a socket error; empty: nothing logged
    std::string Headers; // further lines of the answer ("Allow: ...\r\n")
  };

private:
  struct TReady;
  struct TLoop;

  void RunLoop(TLoop& L, bool Ticks);
  // RunLoop, begun again after a std::bad_alloc while the listener runs.
  void RunLoopThroughShortages(TLoop& L, bool Ticks);
  enum class TAcceptResult { Accepted, NoneWaiting, OutOfResources };
  TAcceptResult Accept(TLoop& L);
  void ArmListen(TLoop& L, bool On);
  // The event loop's part of a pending connection.
  void Advance(TLoop& L, TPendingConnection& C);
  void Arm(TLoop& L, TPendingConnection& C, bool ForWrite);
  // Takes C out of the loop's pending set for good (no event of it comes
  // after).
  std::unique_ptr<TPendingConnection> Unlink(TLoop& L, TPendingConnection& C);
  // Ends the connections past their deadlines. The loop may come to them
  // late (it was busy, or the process was stopped): what a client sent
  // before now is read first, and only a client that sent nothing is
  // judged by the deadline.
  void ExpireOverdue(TLoop& L);
  // Reads C's bytes that wait in its socket, as their event would have
  // (once a round, Now); false when none wait.
  bool ReadLate(TLoop& L, TPendingConnection& C, std::chrono::steady_clock::time_point Now);
  // What the last step of reading C's header came to, acted on.
  void AfterStep(TLoop& L, TPendingConnection& C, int Step, const boost::system::error_code& Ec);
  void HeaderDone(TLoop& L, std::unique_ptr<TPendingConnection> C);
  // What a whole header comes to, on a loop or on a worker.
  enum class TAdmission {
    Worker, // R holds the request, its route and shares: a worker serves it
    AtOnce, // Res holds the answer (R the request)
    Ended,  // refused: C is gone
  };
  TAdmission Admit(std::unique_ptr<TPendingConnection>& C, TReady& R, TResponse& Res);
  void AnswerAtOnce(TLoop& L, std::unique_ptr<TPendingConnection> C, const TIncoming& In,
                    TResponse& Res);
  // The same for a TLS connection, with a reply held in memory.
  void AnswerAtOnceTls(TLoop& L, std::unique_ptr<TPendingConnection> C,
                       std::unique_ptr<TOutgoing> Out);
  // A kept connection whose reply was written on its loop: counted, then
  // resumed, or left for the loop's next round when more of it came already.
  void KeepAnswered(TLoop& L, std::unique_ptr<TPendingConnection> C);
  // A kept connection after its reply (its parser ready for the next
  // request, or holding the start of it), back on its loop: it waits for
  // its next request, or reads the one that came already.
  void Resume(TLoop& L, std::unique_ptr<TPendingConnection> C);
  void CloseKept(TLoop& L, TPendingConnection& C);
  // Closes kept connections where room is wanted (the busy mark, an
  // address past its most), as the other threads asked.
  void TrimKept(TLoop& L);
  void WakeLoops();
  // Whether the reply to In may leave C open; the reply may still close it.
  bool MayKeep(const TIncoming& In, const TPendingConnection& C) const;
  // The workers are scarce: replies close their connections.
  bool BusyMark() const;
  // From a worker: C goes back to its loop.
  void KeepFromWorker(std::unique_ptr<TPendingConnection> C);
  // Ends a pending connection with R (written as far as the socket takes it
  // now); the socket is drained before its close.
  void RefusePending(std::unique_ptr<TPendingConnection> C, const TRefusal& R);
  void RefuseBusy(std::unique_ptr<TPendingConnection> C);
  // On the tick: one line for the requests refused since the last one for
  // want of a worker, so that a burst writes a line a second, not one a
  // request.
  void SayFullRefusals();
  // Hands R to a worker; false when MaxConnections are busy already.
  bool StartWorker(const std::shared_ptr<TReady>& R);

  // On a worker.
  void ServeConnection(TReady& R);
  // R's request served: true when its connection stays open for the next.
  bool ServeOne(TReady& R);
  // Waits a moment for the next request of R's kept connection (see
  // NextRequestWaitMs) and readies R to serve it here: true. False: the
  // connection goes back to its loop with what came of it (R.C), or it was
  // refused (R.C null).
  bool NextOnWorker(TReady& R);
  // Both true when the connection stays open for the next request.
  bool ServeRequest(TSocketStream& S, TIncoming& In, bool ReadWhole, bool Keep);
  bool FinishReply(TSocketStream& S, TOutgoing& Out, bool ReadWhole);
  void Refuse(TSocketStream& S, const TRefusal& R);
  void WaitForConnections();

  TListenerOptions FOptions;
  THandler FHandler;
  TBodyRouter FRouter;
  TIdleHandler FIdle;
  TAtOnceHandler FAtOnce;
  TTlsContext* FTls;
  std::mutex FTlsLock; // the loops reload and take the context one at a time
  TUniqueFd FListenFd;
  uint16_t FBoundPort = 0;
  std::atomic<bool> FActive{true};
  // The last accept failed for want of descriptors or memory (said once).
  std::atomic<bool> FOutOfResources{false};
  std::atomic<uint64_t> FFullRefusals{0}; // 503s for want of a worker, not yet logged
  size_t FPendingPerLoop = 0;
  // Bumped when kept connections should go: past the busy mark (Trims),
  // for an address past its most (Evicts); each loop acts at its next turn.
  std::atomic<uint64_t> FTrims{0}, FEvicts{0};
  TAddressSlots FSlots;
  TUploadBudget FUploads;
  TAddressSlots FBodyShares; // bodies arriving from each address
  TBusyRefusals FRefusals;
  std::vector<std::unique_ptr<TLoop>> FLoops;
  // Last: its destructor waits for the connection threads, which use the
  // members above.
  TConnectionThreads FThreads;
};

} // namespace kx
