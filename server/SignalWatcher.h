// SIGINT, SIGTERM and SIGQUIT handled on a thread of their own: the signals
// are blocked in every thread (BlockStopSignals runs first in main, before
// any thread exists) and one watcher thread waits for them with sigwait, so
// the reaction may take locks and log like any other code.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace kx {

// Blocks the stop signals (and the watcher's own wake-up signal) in the
// calling thread and in every thread it creates later; ignores SIGPIPE.
void BlockStopSignals();

class TSignalWatcher {
public:
  // OnSignal runs on the watcher thread for every stop signal received.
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
