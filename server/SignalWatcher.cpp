#include "server/SignalWatcher.h"

#include <pthread.h>
#include <signal.h>

namespace kx {

namespace {

// The watcher's wake-up at the end of the process.
constexpr int WakeSignal = SIGUSR2;

sigset_t WatchedSet() {
  sigset_t S;
  sigemptyset(&S);
  sigaddset(&S, SIGINT);
  sigaddset(&S, SIGTERM);
  sigaddset(&S, SIGQUIT);
  sigaddset(&S, SIGHUP);
  sigaddset(&S, WakeSignal);
  return S;
}

} // namespace

void BlockStopSignals() {
  sigset_t S = WatchedSet();
  pthread_sigmask(SIG_BLOCK, &S, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

TSignalWatcher::TSignalWatcher(std::function<void(int)> OnSignal) : FOnSignal(std::move(OnSignal)) {
  FThread = std::thread([this] {
    sigset_t S = WatchedSet();
    for (;;) {
      int Sig = 0;
      if (sigwait(&S, &Sig) != 0) continue;
      if (Sig == WakeSignal) {
        // Only the destructor's wake-up ends the watcher: a stray one from
        // outside would leave the stop signals blocked with nobody to take
        // them.
        if (FEnding.load()) return;
        continue;
      }
      FOnSignal(Sig);
    }
  });
}

TSignalWatcher::~TSignalWatcher() {
  FEnding.store(true);
  pthread_kill(FThread.native_handle(), WakeSignal);
  FThread.join();
}

} // namespace kx
