#include "server/ConnectionThreads.h"

#include "base/Exceptions.h"
#include "base/Logger.h"

#include <thread>

namespace kx {

TConnectionThreads::TConnectionThreads(std::chrono::milliseconds IdleLife) : FIdleLife(IdleLife) {}

TConnectionThreads::~TConnectionThreads() {
  {
    std::unique_lock L(FLock);
    FStopping = true;
    FWake.notify_all();
    FDone.wait(L, [&] { return FThreads == 0; });
  }
  JoinLeft();
}

void TConnectionThreads::JoinLeft() {
  std::vector<std::thread> Left;
  {
    std::lock_guard L(FLock);
    Left.swap(FLeft);
    FHasLeft.store(false, std::memory_order_relaxed);
  }
  for (std::thread& T : Left)
    T.join();
}

bool TConnectionThreads::Run(TJob Job, std::size_t MaxBusy) {
  // Rare (a thread leaves after its idle life), and quick: it has left.
  if (FHasLeft.load(std::memory_order_relaxed)) JoinLeft();
  std::unique_lock L(FLock);
  if (FBusy >= MaxBusy) return false;
  ++FBusy;
  if (FIdle > FJobs.size()) {
    FJobs.push_back(std::move(Job));
    L.unlock();
    // Told once the lock is free: told under it, the woken thread would
    // find it held and sleep again until it is let go (two more wake-ups).
    FWake.notify_one();
    return true;
  }
  ++FThreads;
  // The worker reads its entry only when it leaves, under the lock held
  // here until the thread is in it.
  const TThreadList::iterator Self = FRunning.emplace(FRunning.end());
  try {
    *Self = std::thread([this, Self, J = std::move(Job)]() mutable { Worker(Self, std::move(J)); });
  } catch (...) {
    FRunning.erase(Self);
    --FThreads;
    --FBusy;
    throw;
  }
  return true;
}

bool TConnectionThreads::WaitIdle(std::chrono::milliseconds Timeout) {
  std::unique_lock L(FLock);
  return FDone.wait_for(L, Timeout, [&] { return FBusy == 0; });
}

void TConnectionThreads::Worker(TThreadList::iterator Self, TJob Job) {
  for (;;) {
    try {
      Job();
    } catch (const std::exception& E) {
      WriteLog(std::string("HandleRequestError. ") + ExceptionClassName(E) + ": " + E.what());
    }
    Job = nullptr;
    std::unique_lock L(FLock);
    --FBusy;
    FDone.notify_all();
    ++FIdle;
    bool Got = FWake.wait_for(L, FIdleLife, [&] { return !FJobs.empty() || FStopping; });
    --FIdle;
    if (!Got || FJobs.empty()) {
      FLeft.push_back(std::move(*Self));
      FHasLeft.store(true, std::memory_order_relaxed);
      FRunning.erase(Self);
      --FThreads;
      FDone.notify_all();
      return;
    }
    Job = std::move(FJobs.front());
    FJobs.pop_front();
  }
}

} // namespace kx
