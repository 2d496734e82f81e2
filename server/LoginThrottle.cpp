#include "server/LoginThrottle.h"

#include <algorithm>

namespace kx {

TLoginThrottle::TLoginThrottle(TLoginThrottleOptions Options) : FOptions(Options) {}

void TLoginThrottle::SetOptions(TLoginThrottleOptions Options) {
  std::lock_guard L(FLock);
  FOptions = Options;
}

TLoginThrottleOptions TLoginThrottle::Options() const {
  std::lock_guard L(FLock);
  return FOptions;
}

void TLoginThrottle::MakeRoom(TClock::time_point Now) {
  if (FEntries.size() < FOptions.MaxAddresses) return;
  std::erase_if(FEntries,
                [&](const auto& E) { return Now - E.second.Last >= FOptions.ForgetAfter; });
  // Still full: the address quiet for longest goes first.
  while (!FEntries.empty() && FEntries.size() >= FOptions.MaxAddresses) {
    auto Oldest =
        std::min_element(FEntries.begin(), FEntries.end(), [](const auto& A, const auto& B) {
          return A.second.Last < B.second.Last;
        });
    FEntries.erase(Oldest);
  }
}

std::chrono::milliseconds TLoginThrottle::Failed(const std::string& Address,
                                                 TClock::time_point Now) {
  std::lock_guard L(FLock);
  auto It = FEntries.find(Address);
  if (It != FEntries.end() && Now - It->second.Last >= FOptions.ForgetAfter)
    It->second.Failures = 0;
  if (It == FEntries.end()) {
    if (FOptions.MaxAddresses == 0) return FOptions.FirstDelay;
    MakeRoom(Now);
    It = FEntries.emplace(Address, TEntry{}).first;
  }
  TEntry& E = It->second;
  E.Failures = std::min(E.Failures + 1, 30); // 2^30 ms is far past any cap
  E.Last = Now;
  std::chrono::milliseconds Delay = FOptions.FirstDelay * (int64_t(1) << (E.Failures - 1));
  return std::min(Delay, FOptions.MaxDelay);
}

void TLoginThrottle::Succeeded(const std::string& Address) {
  std::lock_guard L(FLock);
  FEntries.erase(Address);
}

size_t TLoginThrottle::Count() const {
  std::lock_guard L(FLock);
  return FEntries.size();
}

} // namespace kx
