// TMainServer, the one server object: the listener with its TLS context,
// the request dispatcher, the session list and the cache of loaded designs
// it owns, login, logout and the session look-up, the once-per-process
// emptying of the cache folder and the idle sweep of expired sessions.
// StopServer reaches it from any thread.
//
// Lock order, outer first: a session's lock, the session list's lock, the
// design cache's lock; a design's own lock only while the request holds its
// session's lock and nothing else; the logger's lock innermost. No request
// waits for a session's lock while it holds the list's lock.
#pragma once

#include "base/HttpTypes.h"
#include "server/HttpListener.h"
#include "server/LoginThrottle.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kx {

class TAppSettings;
class THoldReleaser;
class THtmlShow;
class TMetaData;
class TMetaManager;
class TSession;
class TSessionList;
class TSessionPin;
class TTlsContext;
struct TLockLines;

class TMainServer {
public:
  // Settings must outlive the server; AppDir ends in "/".
  TMainServer(const TAppSettings& Settings, std::string AppDir);
  ~TMainServer();
  TMainServer(const TMainServer&) = delete;
  TMainServer& operator=(const TMainServer&) = delete;

  // Applies the listener settings and opens the listening socket, or takes
  // Listening (of OpenServer) as it (once; later calls do nothing); raises
  // with the reason when it cannot be opened.
  void Open(TUniqueFd Listening = {});
  // Opens (unless done) and runs the accept loop until Stop; then waits for
  // the running requests (at most 60 s) and gives up the database calls of
  // its sessions that are still waiting (db/StatementTimer.h).
  void Run();
  // The log line of a server that is open: version, port, TLS, the
  // published connections, the process.
  std::string StartLine() const;
  // Sets the server inactive: the accept loop ends. Any thread.
  void Stop();

  // One request (called on the connection's thread); lets no error escape.
  void HandleRequest(TRequest& Req, TResponse& Res);
  // A static file request without a body, answered on the accept loop
  // (false: not one); lets no error escape.
  bool HandleStaticRequest(const TRequest& Req, TResponse& Res);
  // Empties the cache folder once per process.
  void ClearCache();
  // The idle handler: the cache folder, then expired sessions.
  void SweepSessions();

  bool TlsActive() const { return FTls != nullptr; }

  // The requests that may wait for one session's lock; the next is refused
  // at once (503). A browser sends a few at a time (a page, its frames, a
  // script's commands); more are a client that repeats what it does not
  // get, each holding a thread and a connection to run a page nobody may
  // read any more.
  static constexpr int MaxSessionWaiters = 8;

  // The two caches the server owns (the sessions hold references into the
  // design cache, so the list goes first).
  TSessionList& Sessions() { return *FSessions; }
  TMetaManager& MetaMan() { return *FMetaMan; }
  // The brake on failed logins; tests shorten its delays.
  TLoginThrottle& LoginThrottle() { return FLoginThrottle; }
  // Called by a login right before it takes its design's lock for the
  // one-time loads (tests hold a login there); empty by default.
  std::function<void(TMetaData&)> BeforeDesignLoad;
  // Waits out the delay of a failed login before its answer; empty: sleeps
  // (tests record the delay instead).
  std::function<void(std::chrono::milliseconds)> FailedLoginWait;

private:
  // Every call into the database its sessions' connections still wait for
  // is given up (the requests', the hold releaser's).
  void GiveUpDatabaseCalls();
  // What the look-up found for a request.
  enum class TLookUp { None, Found, Connecting };

  // How much body a request may send (BodyRoutes.cpp), from its header.
  TBodyRoute BodyRouteOf(const TRequest& Req);
  // A live session of (BrowserId, Conn): listed, logged in, not expired.
  bool HasLiveSession(const std::string& BrowserId, const std::string& Conn);

  void HandleApplicationRequest(THtmlShow& Show, TRequest& Req, TResponse& Res);
  void PlainErrorReply(THtmlShow& Show, TResponse& Res, const std::string& Text);
  // The request without a session: login, 401 for a POST, else the login page.
  void NoSessionReply(THtmlShow& Show, TRequest& Req, TResponse& Res, const std::string& Conn,
                      const std::string& BrowserId);
  // The request inside a session (the pin holds it); false when the session
  // was removed while the request waited for its lock.
  bool SessionRequest(THtmlShow& Show, TRequest& Req, TResponse& Res, const std::string& Conn,
                      TSessionPin& Pin);
  void RunCommand(THtmlShow& Show, TRequest& Req, TResponse& Res, TSessionPin& Pin,
                  const std::string& Conn, const std::string& Word);
  // RunCommand on a connection that works: one lost before the command (an
  // earlier request could not connect again) or during it is dropped and
  // made afresh, once. A browsing command then runs again and answers as
  // usual; any other answers that the connection was lost; a failed
  // connect answers as a failed login's does.
  void RunSessionCommand(THtmlShow& Show, TRequest& Req, TResponse& Res, TSessionPin& Pin,
                         const std::string& Conn, const std::string& Word);
  // The session's engine connected afresh (Session::ReconnectDB); false,
  // with the reply of a failed connect in Res, when that failed.
  bool ReconnectSession(TSession& S, TRequest& Req, TResponse& Res, const std::string& Conn,
                        bool* Unsaved);

  // Session look-up under the list's lock: an expired session is removed,
  // a session still logging in gives the connecting page, a found one is
  // pinned into Pin.
  TLookUp LookUpSession(const std::string& BrowserId, const std::string& Conn, TSessionPin& Pin,
                        std::string& ConnectingUser);
  // The idle minutes after which sessions of the connection expire (<= 0: never).
  int SessionTimeOf(const TSession& S) const;
  bool Expired(const TSession& S, std::chrono::steady_clock::time_point Now) const;

  // Login (Login.cpp): the throttle asked, the session listed under the
  // login's browser id (null when MaxSessions are listed; its other requests
  // get the connecting page), connected to its database with its design's
  // users loaded, the user checked, then either dropped again or completed
  // (design loaded, scripts started, moved to a new browser id).
  void Login(THtmlShow& Show, TRequest& Req, TResponse& Res, const std::string& Conn,
             const std::string& BrowserId);
  // User and Address: the name typed and the client's address, whose user
  // may take a place over MaxSessions when it already holds its most
  // sessions from the address or in all (the login, when it succeeds, ends
  // one of them).
  std::shared_ptr<TSession> ListLoginSession(const std::string& Conn, const std::string& BrowserId,
                                             const std::string& User, const std::string& Address);
  // Live sessions of a user of Conn, under the list's lock: from Address,
  // or from every address when it is null; the user given by UserId when
  // TypedName is null, else by the name typed. The anonymous user of a
  // design without users is one user at one address only.
  std::vector<std::shared_ptr<TSession>> UserSessions(const std::string& Conn,
                                                      const std::string* Address, int32_t UserId,
                                                      const std::string* TypedName) const;
  TMetaData& ConnectLoginSession(TSession& S, const std::string& Conn,
                                 const std::string& BrowserId);
  // A session a login ended to keep its user's sessions within their caps:
  // from the login's address (MaxSessionsPerUserAndAddress), else in all
  // (MaxSessionsPerUser).
  struct TEndedSession {
    std::shared_ptr<TSession> Session; // null: none ended
    bool FromTheAddress = false;
  };
  // Answers the session that the login ended (taken out of the list; it
  // runs no close events).
  TEndedSession CompleteLogin(THtmlShow& Show, TRequest& Req, TResponse& Res, TSession& S,
                              const std::string& Conn, int32_t UserId);
  void WaitAfterFailedLogin(std::chrono::milliseconds Delay);
  void DropLoginSession(std::shared_ptr<TSession> S, const TLockLines& Lines,
                        const std::string& BrowserId);
  // The browser ids whose sessions a newer login of their user ended, with
  // the line their next login page shows: noted by that login, taken (once)
  // by the browser's next login page; empty when there is none.
  void NoteEndedByNewerLogin(const std::string& BrowserId, const std::string& Conn,
                             std::string Line);
  std::string TakeEndedByNewerLogin(const std::string& BrowserId, const std::string& Conn);
  void Logout(THtmlShow& Show, TResponse& Res, std::shared_ptr<TSession> Session,
              const std::string& Conn);

  std::unique_ptr<TMetaManager> FMetaMan;
  std::unique_ptr<TSessionList> FSessions;
  // Lets go of what idle sessions' connections hold (SweepSessions hands
  // them over).
  std::unique_ptr<THoldReleaser> FHoldReleaser;
  // Sessions whose login is still running, with the user name their
  // connecting page shows; guarded by the session list's lock.
  std::unordered_map<const TSession*, std::string> FLoggingIn;
  TLoginThrottle FLoginThrottle;
  // Of NoteEndedByNewerLogin, oldest first; bounded, so logins cannot grow
  // it without limit.
  std::mutex FEndedLock;
  std::deque<std::pair<std::string, std::string>> FEnded; // key, line

  const TAppSettings& FSettings;
  std::string FAppDir;
  std::string FCacheDir; // GetCacheDir(): what /cache/ serves, emptied after start
  std::unique_ptr<TTlsContext> FTls;
  std::unique_ptr<THttpListener> FListener;
  std::mutex FCacheLock;
  std::atomic<bool> FCacheCleared{false};
  std::mutex FStopLock;
  bool FStopRequested = false;
};

// Whether a session last used at LastAccess has expired at Now (both on the
// monotonic clock), with the SessionTime (idle minutes; <= 0: never) of its
// connection: once it has been idle that long.
bool SessionExpired(std::chrono::steady_clock::time_point LastAccess,
                    std::chrono::steady_clock::time_point Now, int SessionTime);

// Opens the server's listening socket, so that a start that cannot listen
// fails before it says it works (the banner, the fork into the
// background, the pid file); RunServerLoop's server takes it over. Raises
// with the reason.
void OpenServer(const TAppSettings& Settings);
// OpenServer with its failure reported as a start's failures are
// (ReportAtStart, with the log's "MainServer error: " line); false then.
bool OpenServerReported(const TAppSettings& Settings);
// What a start has to say, a warning or the reason it stops: Text on
// standard error ("kxwebsrv: " + Text), and LogLine, when not empty, in
// the log.
void ReportAtStart(const std::string& LogLine, const std::string& Text);
// The server loop of the server thread: creates the one server object with
// the socket OpenServer opened (or opens one), writes the start line, runs
// it and frees it; errors are logged as "MainServer error: " + message.
// Returns false when the loop failed.
bool RunServerLoop(const TAppSettings& Settings);
// Sets the one server inactive (also when it is still starting).
void StopServer();

// The TLS context of UseSSL=1 with its first pair loaded; throws
// std::runtime_error with the reason (the file, why) when the pair does not
// load.
std::unique_ptr<TTlsContext> LoadTlsPair(const TAppSettings& Settings);

// Limits of the listener that the configuration does not name.
TListenerOptions DefaultListenerOptions();
// Those with the address and port the configuration names.
TListenerOptions ListenerAddressOf(const TAppSettings& Settings);

} // namespace kx
