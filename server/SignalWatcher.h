// SIGINT, SIGTERM, SIGQUIT and SIGHUP handled on a thread of their own: the
// signals are blocked in every thread (BlockStopSignals runs first in main,
// before any thread exists) and one watcher thread waits for them with
// sigwait, so the reaction may take locks and log like any other code.
// SIGHUP is taken too, so that it never ends the process by its default
// action: what it means is the caller's (the daemon logs it, the console
// stops as on a closed terminal).
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace kx {

// Blocks the watched signals (and the watcher's own wake-up signal) in the
// calling thread and in every thread it creates later; ignores SIGPIPE.
void BlockStopSignals();

class TSignalWatcher {
public:
  // OnSignal runs on the watcher thread for every watched signal received.
  explicit TSignalWatcher(std::function<void(int)> OnSignal);
  ~TSignalWatcher(); // ends the watcher thread
  TSignalWatcher(const TSignalWatcher&) = delete;
  TSignalWatcher& operator=(const TSignalWatcher&) = delete;

private:
  std::function<void(int)> FOnSignal;
  // Set by the destructor before it sends the wake-up: the same signal from
  // anywhere else is ignored.
  std::atomic<bool> FEnding{false};
  std::thread FThread;
};

} // namespace kx
