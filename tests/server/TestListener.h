// A listener run in the test's own process, with limits small enough that
// a deadline of seconds becomes one of a fraction of a second, for the
// tests that play clients against it over loopback.
#pragma once

#include "ServerHarness.h"
#include "TestWaits.h"

#include "server/HttpListener.h"
#include "server/TlsContext.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kxtest {

// Answers the size of the body it got.
inline void CountBody(kx::TRequest& Req, kx::TResponse& Res) {
  size_t Bytes = Req.Body.size();
  for (auto& F : Req.Files)
    Bytes += std::filesystem::file_size(F->TempPath());
  Res.Code = 200;
  Res.Body = "got " + std::to_string(Bytes);
}

class TTestListener {
public:
  explicit TTestListener(kx::TListenerOptions O, kx::THttpListener::THandler Handler = CountBody,
                         kx::TTlsContext* Tls = nullptr,
                         kx::THttpListener::TAtOnceHandler AtOnce = nullptr,
                         kx::THttpListener::TIdleHandler Idle = nullptr) {
    O.Port = 0;
    // Loopback, unless the test chose another address ("::", "::1").
    if (O.BindAddress == kx::TListenerOptions().BindAddress) O.BindAddress = "127.0.0.1";
    O.IdleTickMs = 50;
    FListener = std::make_unique<kx::THttpListener>(
        std::move(O), std::move(Handler),
        // The route by the path's first part, as the server decides it from
        // the command and the session.
        [](const kx::TRequest& Req) {
          if (Req.PathPart.rfind("/upload", 0) == 0) return kx::TBodyRoute::Upload;
          if (Req.PathPart.rfind("/memory", 0) == 0) return kx::TBodyRoute::Memory;
          return kx::TBodyRoute::Small;
        },
        std::move(Idle), Tls);
    FListener->SetAtOnceHandler(std::move(AtOnce));
    FListener->Open();
    FThread = std::thread([this] { FListener->Run(); });
  }
  ~TTestListener() {
    FListener->Stop();
    FThread.join();
  }
  int Port() const { return FListener->BoundPort(); }
  uint64_t UploadBytesInFlight() const { return FListener->UploadBytesInFlight(); }
  size_t PendingConnections() const { return FListener->PendingConnections(); }
  size_t KeptConnections() const { return FListener->KeptConnections(); }
  size_t ConnectionsFrom(const std::string& Address) const {
    return FListener->ConnectionsFrom(Address);
  }

private:
  std::unique_ptr<kx::THttpListener> FListener;
  std::thread FThread;
};

// Limits small enough for a test (its times scaled to the machine); the
// others as the server has them.
inline kx::TListenerOptions FastLimits() {
  kx::TListenerOptions O;
  O.SocketTimeoutMs = kx::test::ScaledMs(3000);
  O.HeaderDeadlineMs = kx::test::ScaledMs(600);
  O.BodyGraceMs = kx::test::ScaledMs(300);
  O.MinBodyBytesPerSecond = 2000;
  O.MaxConnectionsPerAddress = 4;
  O.MaxBodyBytes = 16 << 20;
  O.MaxMemoryBodyBytes = 1 << 20;
  O.MaxSmallBodyBytes = 64 * 1024;
  O.MaxUploadBytesInFlight = 1 << 20;
  O.TempDir = std::filesystem::temp_directory_path().string();
  return O;
}

// A self-signed certificate and key for the TLS listener, made once.
struct TTestCertificate {
  std::string Dir = std::filesystem::temp_directory_path().string() + "/kx-listener-tls-" +
                    std::to_string(::getpid());
  std::string Cert = Dir + "/site.pem", Key = Dir + "/site.key";
  bool Made = false;
  TTestCertificate() {
    std::filesystem::create_directories(Dir);
    Made = MakeSelfSignedCertificate(Key, Cert, "listener.test");
  }
  ~TTestCertificate() { std::filesystem::remove_all(Dir); }
};

// That certificate loaded as the TLS listener's context.
struct TTestTls {
  TTestCertificate Certificate;
  std::unique_ptr<kx::TTlsContext> Context;
  TTestTls() {
    if (!Certificate.Made || !kx::InitTlsLibrary()) return;
    Context = std::make_unique<kx::TTlsContext>(Certificate.Cert, Certificate.Key);
    Context->ReloadIfChanged();
  }
  bool Ready() const { return Context && Context->Current(); }
};

// Holds the requests a handler passes to it until Release, so that a test
// can keep workers busy: Enter waits there, Entered says how many are in.
class THandlerGate {
public:
  void Enter() {
    std::unique_lock G(FLock);
    ++FIn;
    FChanged.notify_all();
    FChanged.wait(G, [&] { return FOpen; });
  }
  // Waits (scaled) until N requests are in; false on time-out.
  bool WaitEntered(int N, int TimeoutMs = 10000) {
    std::unique_lock G(FLock);
    return FChanged.wait_for(G, std::chrono::milliseconds(kx::test::ScaledMs(TimeoutMs)),
                             [&] { return FIn >= N; });
  }
  void Release() {
    std::lock_guard G(FLock);
    FOpen = true;
    FChanged.notify_all();
  }
  ~THandlerGate() { Release(); }

private:
  std::mutex FLock;
  std::condition_variable FChanged;
  int FIn = 0;
  bool FOpen = false;
};

} // namespace kxtest
