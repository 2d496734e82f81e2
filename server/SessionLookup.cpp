// Finding the session of a request, and the two ways sessions expire: found
// expired by a request of their own browser, or removed by the idle sweep.
#include "base/AppSettings.h"
#include "base/Exceptions.h"
#include "base/Logger.h"
#include "data/DebugLines.h"
#include "data/HoldReleaser.h"
#include "data/Session.h"
#include "server/MainServer.h"

#include <chrono>
#include <memory>
#include <vector>

namespace kx {

bool SessionExpired(std::chrono::steady_clock::time_point LastAccess,
                    std::chrono::steady_clock::time_point Now, int SessionTime) {
  if (SessionTime <= 0) return false;
  // The idle time itself, not its whole minutes: SessionTime=1 ends a
  // session after one idle minute, not after two. Counted in whole minutes,
  // since the longest SessionTime in nanoseconds overflows; a request that
  // noted its access after Now was read counts as no idle time.
  return std::chrono::duration_cast<std::chrono::minutes>(Now - LastAccess).count() >= SessionTime;
}

int TMainServer::SessionTimeOf(const TSession& S) const {
  if (const TDBItem* Item = S.DBItem()) return Item->SessionTime;
  const TDBItem* Item = FSettings.DBList.FindItem(S.ConnectionName);
  return Item ? Item->SessionTime : 0;
}

bool TMainServer::Expired(const TSession& S, std::chrono::steady_clock::time_point Now) const {
  return SessionExpired(S.LastAccess.load(), Now, SessionTimeOf(S));
}

TMainServer::TLookUp TMainServer::LookUpSession(const std::string& BrowserId,
                                                const std::string& Conn, TSessionPin& Pin,
                                                std::string& ConnectingUser) {
  TLoggedLock L(*FSessions, DebugLines::CheckTimeout);
  TLookUp Result = TLookUp::None;
  std::shared_ptr<TSession> S = FSessions->FindSession(BrowserId, Conn);
  if (S) {
    auto Pending = FLoggingIn.find(S.get());
    if (Pending != FLoggingIn.end()) {
      // Its login is still running on another request: the session is not
      // used, so it is not pinned either.
      ConnectingUser = Pending->second;
      Result = TLookUp::Connecting;
    } else if (Expired(*S, std::chrono::steady_clock::now())) {
      // Removed whatever its busy mark: a request still holding it keeps
      // it alive until it lets go (and then finds it removed).
      FSessions->DeleteSession(S);
      DebugLog("Session timeout. Session count: " + std::to_string(FSessions->Count()));
    } else {
      // Pinned before the list's lock goes, so no sweep, expiry or logout
      // of another request frees it before this request is done with it.
      Pin = TSessionPin(S);
      Result = TLookUp::Found;
    }
  }
  return Result;
}

bool TMainServer::HasLiveSession(const std::string& BrowserId, const std::string& Conn) {
  std::lock_guard L(*FSessions);
  std::shared_ptr<TSession> S = FSessions->FindSession(BrowserId, Conn);
  return S && !FLoggingIn.count(S.get()) && !Expired(*S, std::chrono::steady_clock::now());
}

void TMainServer::SweepSessions() {
  if (!FCacheCleared.load()) ClearCache();
  std::lock_guard L(*FSessions);
  try {
    const auto Now = std::chrono::steady_clock::now();
    std::vector<std::shared_ptr<TSession>> Idle;
    for (int I = FSessions->Count() - 1; I >= 0; --I) {
      std::shared_ptr<TSession> S = FSessions->GetSession(I);
      // A request holds or waits for it (a running login among them).
      if (S->Busy() || FLoggingIn.count(S.get())) continue;
      if (!Expired(*S, Now)) {
        if (S->HoldReleaseDue(Now)) Idle.push_back(std::move(S));
        continue;
      }
      DebugLog("Autoremove session start.", S->BrowserId);
      // Freed, with its design reference, once the list's lock is released.
      FSessions->DeleteSession(S);
      DebugLog("Autoremove session complete. Session count: " + std::to_string(FSessions->Count()));
    }
    FHoldReleaser->Release(Idle);
  } catch (const std::exception& E) {
    WriteLog(std::string("AcceptIdle exception: ") + E.what());
  }
}

} // namespace kx
