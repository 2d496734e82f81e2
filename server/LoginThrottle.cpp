/*
 * Keeps a mutex-guarded table of login attempts, keyed by client address and user name, and
 * decides whether a login may go ahead now. Begin and BeginWaiting mark the pair's entry as
 * running and hand out a move-only TAttempt, which ends through Fail, Clear or, when it is dropped
 * without an outcome, Abandon. Ending an attempt lets logins blocked in BeginWaiting look at the
 * entry again. The throttle must outlive its attempts, since they hold a plain pointer to it.
 */
#include "server/LoginThrottle.h"

#include "base/Utf8.h"
#include "server/ClientAddress.h"

#include <algorithm>
#include <utility>

namespace kx {

// --- TAttempt ---

TLoginThrottle::TAttempt::TAttempt(TAttempt&& Other) noexcept
    : FOwner(std::exchange(Other.FOwner, nullptr)), FKey(std::move(Other.FKey)) {}

// An attempt still held here is abandoned before the new one is taken over; otherwise its pair
// would stay marked as running.
TLoginThrottle::TAttempt& TLoginThrottle::TAttempt::operator=(TAttempt&& Other) noexcept {
  if (this == &Other) return *this;
  if (FOwner) FOwner->Abandon(FKey);
  FOwner = std::exchange(Other.FOwner, nullptr);
  FKey = std::move(Other.FKey);
  return *this;
}

TLoginThrottle::TAttempt::~TAttempt() {
  if (FOwner) FOwner->Abandon(FKey);
}

std::chrono::milliseconds TLoginThrottle::TAttempt::Failed(TClock::time_point Now) {
  if (!FOwner) return {};
  auto Delay = FOwner->Fail(FKey, Now);
  // Without an owner the destructor has nothing to abandon, and a second outcome is ignored.
  FOwner = nullptr;
  return Delay;
}

void TLoginThrottle::TAttempt::Succeeded() {
  if (!FOwner) return;
  FOwner->Clear(FKey);
  FOwner = nullptr;
}

// --- TLoginThrottle ---

TLoginThrottle::TLoginThrottle(TLoginThrottleOptions Options) : FOptions(Options) {}

void TLoginThrottle::SetOptions(TLoginThrottleOptions Options) {
  std::lock_guard L(FLock);
  FOptions = Options;
}

TLoginThrottleOptions TLoginThrottle::Options() const {
  std::lock_guard L(FLock);
  return FOptions;
}

std::string TLoginThrottle::KeyOf(const std::string& Address, std::string_view UserName) {
  // A name longer than any real one is cut: such names then share one pair,
  // which only brakes them harder.
  constexpr size_t MaxName = 256;
  if (UserName.size() > MaxName) UserName = UserName.substr(0, MaxName);
  // The line break marks where the address part ends; lower-casing makes "Anna" and "ANNA" one
  // pair.
  return AddressCountKey(Address) + '\n' + Utf8LowerCase(UserName);
}

// Needs FLock held and MaxPairs above 0, which both callers check first.
void TLoginThrottle::MakeRoom(TClock::time_point Now) {
  if (FEntries.size() < FOptions.MaxPairs) return;
  std::erase_if(FEntries, [&](const auto& E) {
    return !E.second.Running && E.second.Waiters == 0 &&
           Now - E.second.Last >= FOptions.ForgetAfter && Now >= E.second.BlockedUntil;
  });
  // Still full: the pair quiet for longest goes first, one with an attempt
  // running only when nothing else is left.
  while (!FEntries.empty() && FEntries.size() >= FOptions.MaxPairs) {
    auto Oldest =
        std::min_element(FEntries.begin(), FEntries.end(), [](const auto& A, const auto& B) {
          const bool ABusy = A.second.Running || A.second.Waiters > 0;
          const bool BBusy = B.second.Running || B.second.Waiters > 0;
          // An idle pair sorts before a busy one whatever their times: idle with Last at 50 s is
          // erased before busy with Last at 10 s.
          if (ABusy != BBusy) return !ABusy;
          return A.second.Last < B.second.Last;
        });
    FEntries.erase(Oldest);
  }
}

TLoginThrottle::TAttempt TLoginThrottle::Begin(const std::string& Address,
                                               std::string_view UserName, TClock::time_point Now) {
  std::lock_guard L(FLock);
  return BeginLocked(KeyOf(Address, UserName), Now);
}

TLoginThrottle::TAttempt TLoginThrottle::BeginWaiting(const std::string& Address,
                                                      std::string_view UserName) {
  const std::string Key = KeyOf(Address, UserName);
  std::unique_lock L(FLock);
  // One deadline covers all rounds of the loop, so a login that wakes to find another attempt
  // running gets no fresh MaxWait.
  const TClock::time_point Deadline = TClock::now() + FOptions.MaxWait;
  for (;;) {
    auto It = FEntries.find(Key);
    // After a failure the woken login usually lands inside the new delay, and BeginLocked then
    // refuses it.
    if (It == FEntries.end() || !It->second.Running) return BeginLocked(Key, TClock::now());
    if (It->second.Waiters >= FOptions.MaxWaiters || TClock::now() >= Deadline) return {};
    ++It->second.Waiters;
    FChanged.wait_until(L, Deadline);
    // The entry is kept while it has waiters; one made room for anyway
    // comes back fresh, and counts no waiter of this login.
    It = FEntries.find(Key);
    if (It != FEntries.end() && It->second.Waiters > 0) --It->second.Waiters;
  }
}

TLoginThrottle::TAttempt TLoginThrottle::BeginLocked(std::string Key, TClock::time_point Now) {
  auto It = FEntries.find(Key);
  if (It != FEntries.end()) {
    TEntry& E = It->second;
    if (E.Running || Now < E.BlockedUntil) return {};
    if (Now - E.Last >= FOptions.ForgetAfter) E.Failures = 0;
  } else {
    if (FOptions.MaxPairs == 0) return TAttempt(this, std::move(Key)); // no table: no brake
    MakeRoom(Now);
    It = FEntries.emplace(Key, TEntry{}).first;
  }
  It->second.Running = true;
  return TAttempt(this, std::move(Key));
}

std::chrono::milliseconds TLoginThrottle::Fail(const std::string& Key, TClock::time_point Now) {
  std::lock_guard L(FLock);
  auto It = FEntries.find(Key);
  if (It == FEntries.end()) {
    // Made room for others meanwhile (or no table): the failure still counts.
    if (FOptions.MaxPairs == 0) return FOptions.FirstDelay;
    MakeRoom(Now);
    It = FEntries.emplace(Key, TEntry{}).first;
  }
  TEntry& E = It->second;
  E.Failures = std::min(E.Failures + 1, 30); // 2^30 ms is far past any cap
  E.Last = Now;
  E.Running = false;
  // With the default options failures 1 to 5 give 200, 400, 800, 1600 and 3200 ms; the sixth's
  // 6400 ms is cut to MaxDelay.
  std::chrono::milliseconds Delay = FOptions.FirstDelay * (int64_t(1) << (E.Failures - 1));
  Delay = std::min(Delay, FOptions.MaxDelay);
  E.BlockedUntil = Now + Delay;
  FChanged.notify_all();
  return Delay;
}

// Needs FLock held; It must not be used afterwards, as the entry may be gone.
void TLoginThrottle::Forget(std::unordered_map<std::string, TEntry>::iterator It) {
  if (It->second.Waiters == 0) {
    FEntries.erase(It);
    return;
  }
  // Waiting logins find it again: as new, with no attempt running.
  const int Waiters = It->second.Waiters;
  // The waiter count survives the reset because each waiter takes itself off it on waking.
  It->second = TEntry{};
  It->second.Waiters = Waiters;
}

void TLoginThrottle::Clear(const std::string& Key) {
  std::lock_guard L(FLock);
  auto It = FEntries.find(Key);
  if (It != FEntries.end()) Forget(It);
  // One condition variable serves the whole table, so waiters of every pair wake and recheck their
  // own entry.
  FChanged.notify_all();
}

void TLoginThrottle::Abandon(const std::string& Key) noexcept {
  std::lock_guard L(FLock);
  auto It = FEntries.find(Key);
  if (It == FEntries.end()) return;
  It->second.Running = false;
  // A pair with earlier failures keeps its count and delay, so an attempt without an outcome does
  // not wipe them.
  if (It->second.Failures == 0) Forget(It); // nothing to remember
  FChanged.notify_all();
}

// Count selects which field of the entry is read under the lock.
int TLoginThrottle::EntryCount(const std::string& Address, std::string_view UserName,
                               int TEntry::*Count) const {
  const std::string Key = KeyOf(Address, UserName);
  std::lock_guard L(FLock);
  auto It = FEntries.find(Key);
  return It == FEntries.end() ? 0 : It->second.*Count;
}

int TLoginThrottle::Waiting(const std::string& Address, std::string_view UserName) const {
  return EntryCount(Address, UserName, &TEntry::Waiters);
}

int TLoginThrottle::Failures(const std::string& Address, std::string_view UserName) const {
  return EntryCount(Address, UserName, &TEntry::Failures);
}

// Includes pairs whose first attempt is still running, without a failure yet.
size_t TLoginThrottle::Count() const {
  std::lock_guard L(FLock);
  return FEntries.size();
}

} // namespace kx
