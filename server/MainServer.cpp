#include "server/MainServer.h"

#include "base/AppPaths.h"
#include "base/AppSettings.h"
#include "base/Exceptions.h"
#include "base/Formats.h"
#include "base/Logger.h"
#include "data/DBEngine.h"
#include "data/HoldReleaser.h"
#include "data/KxConnection.h"
#include "data/MetaData.h"
#include "data/Session.h"
#include "db/StatementTimer.h"
#include "model/Pictures.h"
#include "script/HttpClient.h"
#include "script/HttpClientThreads.h"
#include "script/ScriptServices.h"
#include "server/ClientAddress.h"
#include "server/StaticFiles.h"
#include "server/TlsContext.h"

#include <sys/resource.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace kx {

namespace {

std::mutex GServerLock;
TMainServer* GServer = nullptr;
bool GStopRequested = false;
// The listening socket OpenServer bound before the run mode started (and
// before a fork into the background: no thread may exist then, and the
// server object starts some); RunServerLoop's server takes it over.
TUniqueFd GListening;

// Every connection whose header is pending holds a descriptor: the process
// may open as many as the system lets it, not the few the soft limit says.
void RaiseDescriptorLimit() {
  rlimit L{};
  if (::getrlimit(RLIMIT_NOFILE, &L) != 0 || L.rlim_cur >= L.rlim_max) return;
  L.rlim_cur = L.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &L);
}

} // namespace

std::unique_ptr<TTlsContext> LoadTlsPair(const TAppSettings& Settings) {
  if (!InitTlsLibrary()) throw std::runtime_error("UseSSL=1: the TLS library did not load");
  auto Tls = std::make_unique<TTlsContext>(Settings.Certificate, Settings.PrivateKey);
  try {
    Tls->LoadFirst();
  } catch (const std::exception& E) {
    throw std::runtime_error(std::string("UseSSL=1 but the TLS pair does not load: ") + E.what() +
                             ". The server serves HTTPS only and does not start.");
  }
  return Tls;
}

TListenerOptions DefaultListenerOptions() {
  return TListenerOptions();
}

TListenerOptions ListenerAddressOf(const TAppSettings& Settings) {
  TListenerOptions O = DefaultListenerOptions();
  O.Port = static_cast<uint16_t>(Settings.Port & 0xFFFF);
  return O;
}

TMainServer::TMainServer(const TAppSettings& Settings, std::string AppDir)
    : FMetaMan(std::make_unique<TMetaManager>()), FSessions(std::make_unique<TSessionList>()),
      FHoldReleaser(std::make_unique<THoldReleaser>()), FSettings(Settings),
      FAppDir(std::move(AppDir)), FCacheDir(GetCacheDir()) {}

// The listener (and with it every connection thread) ends first; then the
// scripts' background HTTP requests stop, all at once rather than session
// by session; then the sessions go, releasing their designs, and then the
// design cache. A script's transfer that began after Stop would keep its
// connection thread, and so the listener's end, waiting: it ends too.
TMainServer::~TMainServer() {
  StopHttpTransfers();
  FListener.reset();
  StopRequestThreads();
  FHoldReleaser.reset();
  FSessions->Clear();
}

void TMainServer::Open(TUniqueFd Listening) {
  if (FListener) return;
  TListenerOptions O = ListenerAddressOf(FSettings);
  O.ServerBanner = "Kexora Web Server";
  O.MaxConnectionsPerAddress = FSettings.MaxConnectionsPerAddress > 0
                                   ? size_t(FSettings.MaxConnectionsPerAddress)
                                   : SIZE_MAX;
  // Seconds in the file; a day at most, so that the milliseconds fit.
  O.KeepAliveTimeoutMs = std::min(FSettings.KeepAliveTimeout, 86400) * 1000;
  O.MaxKeepAliveRequests = size_t(FSettings.MaxKeepAliveRequests);
  O.MaxUploadBytesPerAddress = O.MaxUploadBytesInFlight / 100 * uint64_t(FSettings.UploadShare);
  O.MaxBodiesPerAddress =
      FSettings.MaxBodiesPerAddress > 0 ? size_t(FSettings.MaxBodiesPerAddress) : SIZE_MAX;
  SetPicturePixelBudget(uint64_t(FSettings.PicturePixelBudget) * 1'000'000);
  for (const std::string& Proxy : FSettings.TrustedProxies) {
    const std::string Address = CanonicalIpAddress(Proxy);
    if (Address.empty())
      WriteLog("TrustedProxies: \"" + Proxy + "\" is no IP address; it is not trusted.");
    else
      O.TrustedProxies.push_back(Address);
  }
  RaiseDescriptorLimit();
  // UseSSL=1 serves HTTPS or nothing: an administrator who asked for TLS
  // must not find logins going over plain HTTP because a file was missing.
  if (FSettings.UseSSL) FTls = LoadTlsPair(FSettings);
  {
    std::lock_guard L(FStopLock);
    FListener = std::make_unique<THttpListener>(
        O, [this](TRequest& Req, TResponse& Res) { HandleRequest(Req, Res); },
        [this](const TRequest& Req) { return BodyRouteOf(Req); }, [this] { SweepSessions(); },
        FTls.get());
    FListener->SetAtOnceHandler(
        [this](const TRequest& Req, TResponse& Res) { return HandleStaticRequest(Req, Res); });
    if (FStopRequested) FListener->Stop();
  }
  if (Listening)
    FListener->Open(std::move(Listening));
  else
    FListener->Open();
}

void TMainServer::Run() {
  if (!FListener) Open();
  FListener->Run();
  // The stop has let the running requests end: what still waits for a
  // database waits for one that may never answer, and the sessions cannot
  // close under it.
  GiveUpDatabaseCalls();
}

void TMainServer::GiveUpDatabaseCalls() {
  std::lock_guard L(*FSessions);
  for (int I = 0; I < FSessions->Count(); ++I)
    GiveUpCalls(FSessions->GetSession(I)->DBase().Connection());
}

std::string TMainServer::StartLine() const {
  std::string Names;
  for (int I = 0; I < FSettings.DBList.Count(); ++I)
    Names += (I ? ", " : "") + FSettings.DBList.GetItem(I).Name;
  return "Server start. Version " + GetVersionText() + ", port " +
         std::to_string(FListener ? FListener->BoundPort() : 0) + ", TLS " + (FTls ? "on" : "off") +
         ", connections: " + (Names.empty() ? "none" : Names) + " (pid " +
         std::to_string(::getpid()) + ")";
}

void TMainServer::Stop() {
  std::lock_guard L(FStopLock);
  FStopRequested = true;
  // A script waiting for an answer that never comes would hold its
  // connection thread, which the stop waits for.
  StopHttpTransfers();
  if (FListener) FListener->Stop();
}

bool TMainServer::HandleStaticRequest(const TRequest& Req, TResponse& Res) {
  if (!IsStaticUrl(Req.Url)) return false;
  if (!FCacheCleared.load()) ClearCache();
  // As on every HTTPS reply (see HandleRequest).
  if (Req.UseTls) Res.SetHeader("Strict-Transport-Security", "max-age=31536000");
  try {
    return ServeStaticRequest(Req, Res, FAppDir, FCacheDir);
  } catch (const std::exception& E) {
    WriteLog(std::string("HandleRequest exception. ") + ExceptionClassName(E) + ": " + E.what());
    Res.Code = 500;
    Res.Body.clear();
    Res.ContentFile.clear();
    Res.SetContentFd({});
    return true;
  }
}

void TMainServer::ClearCache() {
  std::lock_guard L(FCacheLock);
  if (FCacheCleared.load()) return;
  std::error_code Ec;
  std::filesystem::path Cache = FCacheDir;
  for (auto It = std::filesystem::directory_iterator(Cache, Ec);
       !Ec && It != std::filesystem::directory_iterator(); It.increment(Ec)) {
    std::error_code Ignored;
    std::filesystem::remove_all(It->path(), Ignored);
  }
  // Counts as done even when something could not be deleted.
  FCacheCleared.store(true);
}

void OpenServer(const TAppSettings& Settings) {
  TUniqueFd Socket = THttpListener::OpenListenSocket(ListenerAddressOf(Settings));
  std::lock_guard L(GServerLock);
  GListening = std::move(Socket);
}

void ReportAtStart(const std::string& LogLine, const std::string& Text) {
  if (!LogLine.empty()) WriteLog(LogLine);
  const std::string Line = "kxwebsrv: " + Text + "\n";
  [[maybe_unused]] ssize_t W = ::write(2, Line.data(), Line.size());
}

bool OpenServerReported(const TAppSettings& Settings) {
  try {
    OpenServer(Settings);
    return true;
  } catch (const std::exception& E) {
    std::string Reason = E.what();
    // What the system says of a port it keeps for root does not say how to
    // get it.
    const std::string Denied = std::strerror(EACCES);
    if (Settings.Port < 1024 && Reason.size() >= Denied.size() &&
        Reason.compare(Reason.size() - Denied.size(), Denied.size(), Denied) == 0)
      Reason += " (a port below 1024 needs root or the capability CAP_NET_BIND_SERVICE)";
    ReportAtStart("MainServer error: " + Reason, Reason);
    // systemctl status shows only what was logged since the unit's last
    // change of state, and a restart after a failure (Restart=on-failure)
    // is one: the reason on standard error is gone from it at once, the
    // service's status text stays. Without NOTIFY_SOCKET this does nothing.
    sd_notifyf(0, "STATUS=%s", Reason.c_str());
    return false;
  }
}

bool RunServerLoop(const TAppSettings& Settings) {
  TScriptOptions Scripts;
  Scripts.AllowExternal = Settings.ScriptDllCalls;
  Scripts.MaxRunTime = Settings.ScriptTimeLimit;
  InstallScriptServices(Scripts);
  std::unique_ptr<TMainServer> Server;
  {
    std::lock_guard L(GServerLock);
    if (GStopRequested) return true;
    Server = std::make_unique<TMainServer>(Settings, GetAppDir());
    GServer = Server.get();
  }
  bool Ok = true;
  try {
    TUniqueFd Listening;
    {
      std::lock_guard L(GServerLock);
      Listening = std::move(GListening);
    }
    Server->Open(std::move(Listening));
    WriteLog(Server->StartLine());
    // Under systemd (Type=notify) the start succeeds only now, so a server
    // that cannot listen fails "systemctl start" instead of being reported
    // as started; without NOTIFY_SOCKET this does nothing.
    sd_notify(0, "READY=1");
    Server->Run();
  } catch (const std::exception& E) {
    WriteLog(std::string("MainServer error: ") + E.what());
    Ok = false;
  }
  std::lock_guard L(GServerLock);
  GServer = nullptr;
  return Ok;
}

void StopServer() {
  std::lock_guard L(GServerLock);
  GStopRequested = true;
  if (GServer) GServer->Stop();
}

} // namespace kx
