// The brake on password guessing, per pair of client and user name; the
// client is its address's key (AddressCountKey: an IPv6 client's /64), so
// that a guesser does not get a fresh pair from each address it can take.
// A login first asks for an attempt. While the pair has one running, a few
// further logins of the pair wait for its outcome (bounded in time) and then
// take their own turn, so parallel logins of one pair cost one check at a
// time and a right password is never refused for another's check. Inside
// the delay after the pair's last failure, past the waiters allowed or past
// the wait, no attempt is given: the login answers that it was throttled,
// without connecting or checking anything. A failure starts a delay that
// doubles with each further failure of the pair up to a cap; a success
// clears only its own pair; a pair is forgotten after some quiet minutes.
// The table is bounded, so a flood of pairs cannot grow it without limit.
// A name is its pair's as typed, whether a user has it or not: a pair of a
// name nobody has is braked exactly as one of a user's, so that neither the
// answer nor its delay tells which names exist.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kx {

struct TLoginThrottleOptions {
  std::chrono::milliseconds FirstDelay{200};
  std::chrono::milliseconds MaxDelay{3200};
  // A pair without a failure for this long starts again at FirstDelay.
  std::chrono::seconds ForgetAfter{300};
  size_t MaxPairs = 4096;
  // How long, and how many at once, logins of a pair wait for the pair's
  // attempt running (each waiter holds a worker thread meanwhile).
  std::chrono::milliseconds MaxWait{10000};
  int MaxWaiters = 8;
};

class TLoginThrottle {
public:
  using TClock = std::chrono::steady_clock;

  // One admitted attempt of a pair. While it lives (and has no outcome) the
  // pair has an attempt running; one that ends without an outcome (the
  // database could not be reached, say) counts nothing.
  class TAttempt {
  public:
    TAttempt() = default;
    TAttempt(TAttempt&& Other) noexcept;
    TAttempt& operator=(TAttempt&& Other) noexcept;
    TAttempt(const TAttempt&) = delete;
    TAttempt& operator=(const TAttempt&) = delete;
    ~TAttempt();
    // False: not admitted.
    explicit operator bool() const { return FOwner != nullptr; }
    // The password was wrong: one more failure of the pair, whose delay
    // starts now; the delay.
    std::chrono::milliseconds Failed(TClock::time_point Now = TClock::now());
    // The password was right: the pair is cleared.
    void Succeeded();

  private:
    friend class TLoginThrottle;
    TAttempt(TLoginThrottle* Owner, std::string Key) : FOwner(Owner), FKey(std::move(Key)) {}
    TLoginThrottle* FOwner = nullptr;
    std::string FKey;
  };

  explicit TLoginThrottle(TLoginThrottleOptions Options = {});
  void SetOptions(TLoginThrottleOptions Options);
  TLoginThrottleOptions Options() const;

  // An attempt for (Address, UserName), or none while the pair has one
  // running or is inside its delay. User names are compared as the login
  // compares them (case-insensitive).
  TAttempt Begin(const std::string& Address, std::string_view UserName,
                 TClock::time_point Now = TClock::now());
  // As Begin, but while the pair has an attempt running it waits for that
  // one's outcome (MaxWait at most, MaxWaiters of the pair at once) and then
  // asks again.
  TAttempt BeginWaiting(const std::string& Address, std::string_view UserName);
  // Logins of the pair waiting in BeginWaiting.
  int Waiting(const std::string& Address, std::string_view UserName) const;
  // Failures counted for the pair (0 when it is not in the table).
  int Failures(const std::string& Address, std::string_view UserName) const;
  size_t Count() const;

private:
  struct TEntry {
    int Failures = 0;
    TClock::time_point Last;         // the last failure
    TClock::time_point BlockedUntil; // the end of the delay after it
    bool Running = false;
    int Waiters = 0; // logins waiting for the running attempt's outcome
  };
  // Begin's work, under FLock.
  TAttempt BeginLocked(std::string Key, TClock::time_point Now);
  // A number the pair's entry holds (0 when it is not in the table).
  int EntryCount(const std::string& Address, std::string_view UserName, int TEntry::*Count) const;
  // Ends the entry's part in the table: erased, unless logins wait on it.
  void Forget(std::unordered_map<std::string, TEntry>::iterator It);
  static std::string KeyOf(const std::string& Address, std::string_view UserName);
  void MakeRoom(TClock::time_point Now);
  std::chrono::milliseconds Fail(const std::string& Key, TClock::time_point Now);
  void Clear(const std::string& Key);
  void Abandon(const std::string& Key) noexcept;

  mutable std::mutex FLock;
  std::condition_variable FChanged; // an attempt ended
  TLoginThrottleOptions FOptions;
  std::unordered_map<std::string, TEntry> FEntries;
};

} // namespace kx
