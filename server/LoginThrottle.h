// The brake on password guessing: after a failed login the answer to the
// same client address waits a little, twice as long after each further
// failure up to a cap, and the address is forgotten after some quiet
// minutes. The table of addresses is bounded, so a flood of addresses cannot
// grow it without limit.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kx {

struct TLoginThrottleOptions {
  std::chrono::milliseconds FirstDelay{200};
  std::chrono::milliseconds MaxDelay{3200};
  // An address without a failure for this long starts again at FirstDelay.
  std::chrono::seconds ForgetAfter{300};
  size_t MaxAddresses = 4096;
};

class TLoginThrottle {
public:
  using TClock = std::chrono::steady_clock;

  explicit TLoginThrottle(TLoginThrottleOptions Options = {});
  void SetOptions(TLoginThrottleOptions Options);
  TLoginThrottleOptions Options() const;

  // Counts one failure of Address and gives how long its answer waits.
  std::chrono::milliseconds Failed(const std::string& Address, TClock::time_point Now);
  std::chrono::milliseconds Failed(const std::string& Address) {
    return Failed(Address, TClock::now());
  }
  // A successful login clears the address.
  void Succeeded(const std::string& Address);
  size_t Count() const;

private:
  struct TEntry {
    int Failures = 0;
    TClock::time_point Last;
  };
  void MakeRoom(TClock::time_point Now);

  mutable std::mutex FLock;
  TLoginThrottleOptions FOptions;
  std::unordered_map<std::string, TEntry> FEntries;
};

} // namespace kx
