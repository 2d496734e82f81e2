// The scripts' HTTP client (THttpClient) over libcurl: one request at a
// time with its own redirect loop (so OnRedirect may change the target),
// OnPassword on 401, an idle time-out (no byte moving for IOTimeout ms),
// Terminate from an event or another thread, form posts in both
// encodings, and only http and https, redirects included. The response goes
// to the script's ContentStream or to the client's own buffer.
//
// Credentials stay with the origin they were given for: a hop of a
// redirect chain to another scheme, host or port goes without the
// Authorization and Cookie headers and UserName/Password (a hop back to the
// first origin has them again). Error texts show URLs without their
// user-info; nothing here logs a request.
//
// Multi-threaded mode (script/HttpClientThreads.h) runs each request on a
// copy of the client; this class only keeps the list of those threads.
#pragma once

#include "base/Exceptions.h"
#include "base/Streams.h"
#include "pascal/HostObject.h"
#include "pascal/ScriptEvent.h"
#include "script/ScriptStringList.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kx {

KX_DECLARE_EXCEPTION(EHTTPClient, Exception);

// The proxy a client goes through: no Host, no proxy (and none from the
// environment either).
class TProxyData : public HostObject {
public:
  std::string Host;
  uint16_t Port = 0;
  std::string UserName, Password;
};

class TRequestThread;

// The request threads a multi-threaded client started that are still
// transferring; shared with the threads, which leave it as they end.
struct TClientThreadList {
  std::mutex Lock;
  std::vector<std::shared_ptr<TRequestThread>> Items;
};

class THttpClient : public HostObject {
public:
  THttpClient();
  ~THttpClient() override;
  THttpClient(const THttpClient&) = delete;
  THttpClient& operator=(const THttpClient&) = delete;

  // --- what a request is made with ---
  bool MultiThreaded = false;
  int IOTimeout = 0;         // ms without a byte moving; 0: none
  int ConnectTimeout = 3000; // ms; 0: libcurl's default
  bool KeepConnection = true;
  bool AllowRedirect = false;
  int MaxRedirects = 16;
  std::string HTTPversion = "1.1";
  std::string UserName, Password;
  TScriptStringList RequestHeaders; // "Name: Value" lines
  TScriptStringList Cookies;        // "name=value" lines, sent and updated from Set-Cookie
  TProxyData Proxy;
  // The body sent with a request, read whole from position 0; not owned
  // unless a form post made it (then OwnedBody holds it).
  TStream* RequestBody() const;
  void SetRequestBody(TStream* Body);
  void SetOwnedBody(std::unique_ptr<TStream> Body);
  void FreeOwnedBody(); // the form post's body, when it is still RequestBody
  // Where responses go: the script's stream (not owned) or the buffer.
  TStream* ContentStream() const;
  TStream* AssignedContentStream() const { return FContentStream.get(); }
  void SetContentStream(TStream* S);

  // --- the last response ---
  TScriptStringList ResponseHeaders; // "Name: Value" lines
  int ResponseStatusCode = 0;
  std::string ResponseStatusText;
  std::string ServerHTTPVersion;
  // The whole response body (a ContentStream is read from 0 and left at
  // its end).
  std::string Content();
  // A connection of the last response is kept open for the next request.
  bool Connected() const { return FConnected; }

  // --- events (single-threaded requests only) ---
  pascal::ScriptEvent OnRedirect, OnPassword, OnDataReceived, OnHeaders;
  // Of multi-threaded requests.
  pascal::ScriptEvent OnFinish, OnError;

  // --- request headers by name ---
  int IndexOfHeader(const std::string& Name) const;
  void AddHeader(const std::string& Name, const std::string& Value); // replaces
  std::string GetHeader(const std::string& Name) const;

  // One request in the calling thread with the redirect and password loop;
  // EHTTPClient for network, TLS and protocol errors, a refused scheme, a
  // time-out or Terminate. Every status is an answer, not an error.
  void Perform(const std::string& Method, const std::string& Url);
  // A request is running (an event handler of it is on the stack).
  bool Busy() const { return FBusy; }
  // Stops the running transfer (any thread) and detaches the request
  // threads of the multi-threaded mode.
  void Terminate();
  bool Terminated() const { return FTerminated.load(); }

  // The private copy a request thread works on: the settings a request
  // needs, none of the events, its own buffer, single-threaded.
  std::unique_ptr<THttpClient> CopyForThread();
  const std::shared_ptr<TClientThreadList>& Threads() const { return FThreads; }
  int ConnectionCount() const;

private:
  struct TTransfer;
  void PerformOne(TTransfer& T);
  void ResetResponse();
  void ApplyHeaders(TTransfer& T);
  void FireDataEvent(TTransfer& T);

  void* FCurl = nullptr;  // CURL*: kept for its connection between requests
  void* FMulti = nullptr; // CURLM*: its connection cache
  std::atomic<bool> FTerminated{false};
  bool FIsCopy = false; // a request thread's copy: terminated from outside only
  bool FBusy = false;
  bool FConnected = false;
  pascal::HostPtr<TStream> FRequestBody;
  std::unique_ptr<TStream> FOwnedBody;
  pascal::HostPtr<TStream> FContentStream;
  TStringStream FBuffer;
  std::shared_ptr<TClientThreadList> FThreads;
};

// The URL without its user-info ("https://host/path"), as error texts show it.
std::string UrlForDisplay(const std::string& Url);

// Ends every transfer running now, in any thread and either mode, as
// terminated; later ones run. The server stops: a connection thread
// waiting for a server that never answers would hold the stop up for good.
void StopHttpTransfers();

} // namespace kx
