/*
 * Passes sessions to one worker thread through a queue of weak references under a single lock,
 * which the worker drops during each release so that callers wait only for queue edits.
 */
#include "data/HoldReleaser.h"

#include "base/Logger.h"
#include "data/Session.h"

#include <algorithm>
#include <exception>
#include <string>

namespace kx {

THoldReleaser::~THoldReleaser() {
  {
    // Set under the lock: otherwise the worker could test its wait condition, miss the notify and
    // leave the join hanging.
    std::lock_guard L(FLock);
    FStop = true;
  }
  FWake.notify_all();
  if (FThread.joinable()) FThread.join();
}

void THoldReleaser::Release(const std::vector<std::shared_ptr<TSession>>& Sessions) {
  if (Sessions.empty()) return;
  {
    std::lock_guard L(FLock);
    for (const auto& S : Sessions) {
      // Neither pointer ordering before the other means the same owner; this works on expired
      // entries without locking them.
      const bool Queued = std::any_of(FQueue.begin(), FQueue.end(), [&](const auto& W) {
        return !W.owner_before(S) && !S.owner_before(W);
      });
      if (!Queued) FQueue.push_back(S);
    }
    if (!FThread.joinable()) FThread = std::thread([this] { Run(); });
  }
  FWake.notify_one();
}

void THoldReleaser::Run() {
  std::unique_lock L(FLock);
  while (!FStop) {
    if (FQueue.empty()) {
      FWake.wait(L, [&] { return FStop || !FQueue.empty(); });
      continue;
    }
    std::weak_ptr<TSession> Next = std::move(FQueue.front());
    FQueue.erase(FQueue.begin());
    L.unlock();
    // A session logged out or swept meanwhile is gone or removed.
    if (std::shared_ptr<TSession> S = Next.lock()) {
      try {
        S->ReleaseIdleHold(std::chrono::steady_clock::now());
      } catch (const std::exception& E) {
        WriteLog(std::string("Release of a session's statements: ") + E.what());
      }
      // The last reference may be this one: the session is freed here.
      S.reset();
    }
    L.lock();
  }
}

} // namespace kx
