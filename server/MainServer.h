// TMainServer, the one server object: the listener with its TLS context,
// the request dispatcher, the once-per-process emptying of the cache folder
// and the idle sweep. StopServer reaches it from any thread.
#pragma once

#include "server/HttpListener.h"
#include "server/HttpTypes.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace kx {

class TAppSettings;
class THtmlShow;
class TTlsContext;

class TMainServer {
public:
  // Settings must outlive the server; AppDir ends in "/".
  TMainServer(const TAppSettings& Settings, std::string AppDir);
  ~TMainServer();
  TMainServer(const TMainServer&) = delete;
  TMainServer& operator=(const TMainServer&) = delete;

  // Applies the listener settings, opens the socket and runs the accept loop
  // until Stop; raises when the socket cannot be opened.
  void Run();
  // Sets the server inactive: the accept loop ends. Any thread.
  void Stop();

  // One request (called on the connection's thread); lets no error escape.
  void HandleRequest(TRequest& Req, TResponse& Res);
  // Empties the cache folder once per process.
  void ClearCache();
  // The idle handler: the cache folder, then expired sessions.
  void SweepSessions();

  bool TlsActive() const { return FTls != nullptr; }

private:
  void HandleApplicationRequest(THtmlShow& Show, TRequest& Req, TResponse& Res);
  void PlainErrorReply(THtmlShow& Show, TResponse& Res, const std::string& Text);

  const TAppSettings& FSettings;
  std::string FAppDir;
  std::unique_ptr<TTlsContext> FTls;
  std::unique_ptr<THttpListener> FListener;
  std::mutex FCacheLock;
  std::atomic<bool> FCacheCleared{false};
  std::mutex FStopLock;
  bool FStopRequested = false;
};

// The server loop of the server thread: creates the one server object, runs
// it and frees it; errors are logged as "MainServer error: " + message.
// Returns false when the loop failed.
bool RunServerLoop(const TAppSettings& Settings);
// Sets the one server inactive (also when it is still starting).
void StopServer();

// Limits of the listener that the configuration does not name.
TListenerOptions DefaultListenerOptions();

} // namespace kx
