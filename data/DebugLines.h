// The debug lines written around the locks of a session, the session list,
// the design cache and a design, and through the end of a session, with the
// one guard that writes the lock lines.
//
// These texts look odd ("SS = nil Sessions.Lock", "Sessions.Unlock" beside
// "Sessions.UnLock", "FRecordSets.Free", "Remove(MD)") and are fixed by
// design: they are the lines this server has always written, and the
// people and tools that read its logs (support, log watchers of the
// installations, the peers comparing logs of one request) match them word
// for word. Do not tidy their spelling, case or spacing.
#pragma once

#include "base/Logger.h"

#include <string>
#include <string_view>

namespace kx {

// The lines around one lock; an empty text writes no line.
struct TLockLines {
  std::string_view BeforeLock;
  std::string_view AfterLock;
  std::string_view BeforeUnlock;
  std::string_view AfterUnlock;
};

namespace DebugLines {

// A request's session lock (the dispatcher) and a new session's lock (login).
inline constexpr TLockLines SessionExists{"Session exists SS.LockSession Before",
                                          "Session exists SS.LockSession After",
                                          "SS.UnlockSession Before", "SS.UnlockSession After"};
inline constexpr TLockLines NewSession{"New session SS.LockSession Before",
                                       "New session SS.LockSession After",
                                       "SS.UnlockSession Before", "SS.UnlockSession After"};

// The session list's lock.
inline constexpr TLockLines CheckTimeout{
    "Check timeout Sessions.Lock", {}, "Check timeout Sessions.UnLock", {}};
inline constexpr TLockLines SessionNil{
    "SS = nil Sessions.Lock", {}, "SS = nil Sessions.Unlock", {}};
inline constexpr TLockLines LoginFailed{
    "Login failed Sessions.Lock", {}, "Login failed Sessions.UnLock", {}};
inline constexpr TLockLines ConnectException{
    "Connect exception Sessions.Lock", {}, "Connect exception Sessions.UnLock", {}};
inline constexpr TLockLines Logout{"Logout Sessions.Lock", {}, "Logout Sessions.UnLock", {}};

// The design cache's lock.
inline constexpr TLockLines ConnectDBMetaMan{
    "ConnectDB MetaMan.Lock", {}, "ConnectDB MetaMan.UnLock", {}};
inline constexpr TLockLines DeleteMetaData{"DeleteMetaData Lock", {}, "DeleteMetaData Unlock", {}};

// A design's own lock.
inline constexpr TLockLines LoadUsers{"LoadUsers MD.Lock", {}, "LoadUsers MD.UnLock", {}};
inline constexpr TLockLines LoadMeta{"Load meta MD.Lock", {}, "Load meta MD.UnLock", {}};

// The steps of a login, of releasing a design and of freeing a session.
inline constexpr std::string_view ConnectDB = "ConnectDB";
inline constexpr std::string_view MDDecRef = "MD.DecRef";
inline constexpr std::string_view RemoveMD = "Remove(MD)";
inline constexpr std::string_view DeleteSessionPass = "DeleteSession pass.";
inline constexpr std::string_view DoneCriticalSection = "DoneCriticalSection";
inline constexpr std::string_view FRecordSetsFree = "FRecordSets.Free";
inline constexpr std::string_view FExtRunManFree = "FExtRunMan.Free";
inline constexpr std::string_view FRunScriptFree = "FRunScript.Free";
inline constexpr std::string_view FVarListFree = "FVarList.Free";
inline constexpr std::string_view FFormListFree = "FFormList.Free";
inline constexpr std::string_view FDBaseDisconnect = "FDBase.Disconnect";
inline constexpr std::string_view FDBaseFree = "FDBase.Free";

} // namespace DebugLines

// Holds a lock for a scope and writes its debug lines: before and after
// taking it, before and after releasing it. With a browser id the lines
// carry the session's prefix until DropPrefix (the session is gone: lines
// after that name no session).
template <class TLockable>
class TLoggedLock {
public:
  TLoggedLock(TLockable& Lock, const TLockLines& Lines, std::string_view BrowserId = {})
      : FLock(Lock), FLines(Lines), FBrowserId(BrowserId) {
    Write(FLines.BeforeLock);
    FLock.lock();
    FHeld = true;
    Write(FLines.AfterLock);
  }
  ~TLoggedLock() { Unlock(); }
  TLoggedLock(const TLoggedLock&) = delete;
  TLoggedLock& operator=(const TLoggedLock&) = delete;

  // Releases the lock before the scope ends; nothing the second time.
  void Unlock() {
    if (!FHeld) return;
    Write(FLines.BeforeUnlock);
    FHeld = false;
    FLock.unlock();
    Write(FLines.AfterUnlock);
  }
  void DropPrefix() { FBrowserId.clear(); }

private:
  void Write(std::string_view Line) const {
    if (Line.empty()) return;
    if (FBrowserId.empty())
      DebugLog(Line);
    else
      DebugLog(Line, FBrowserId);
  }

  TLockable& FLock;
  TLockLines FLines;
  std::string FBrowserId;
  bool FHeld = false;
};

} // namespace kx
