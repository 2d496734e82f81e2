/*
 * Counts connections and upload bytes per client key, each table under its own lock. A TSlot or
 * TUploadCharge remembers its owner and key and gives its share back on destruction, so the
 * TAddressSlots or TUploadBudget must outlive them. Limits are tested and counts raised under one
 * lock, so parallel callers cannot both take the last place.
 */
#include "server/ConnectionLimits.h"

#include "server/ClientAddress.h"

#include <algorithm>

namespace kx {

TAddressSlots::TSlot::TSlot(TSlot&& Other) noexcept
    : FOwner(std::exchange(Other.FOwner, nullptr)), FKey(std::move(Other.FKey)),
      FIdle(std::exchange(Other.FIdle, false)) {}

TAddressSlots::TSlot& TAddressSlots::TSlot::operator=(TSlot&& Other) noexcept {
  if (this == &Other) return *this;
  // Gives back the slot held so far before its owner and key are overwritten; without the self
  // test above, a self-move would lose the slot.
  Reset();
  FOwner = std::exchange(Other.FOwner, nullptr);
  FKey = std::move(Other.FKey);
  FIdle = std::exchange(Other.FIdle, false);
  return *this;
}

void TAddressSlots::TSlot::Reset() noexcept {
  if (!FOwner) return;
  FOwner->Give(FKey, FIdle);
  FOwner = nullptr;
  FIdle = false;
}

void TAddressSlots::TSlot::SetIdle(bool Idle) {
  // An unchanged state must not count twice, or Idle would drift from the connections really
  // waiting.
  if (!FOwner || Idle == FIdle) return;
  std::lock_guard L(FOwner->FLock);
  TCount& N = FOwner->FCounts[FKey];
  if (Idle)
    ++N.Idle;
  else
    --N.Idle;
  FIdle = Idle;
}

bool TAddressSlots::TSlot::OverMost() const {
  if (!FOwner) return false;
  std::lock_guard L(FOwner->FLock);
  auto It = FOwner->FCounts.find(FKey);
  return It != FOwner->FCounts.end() && It->second.Open > FOwner->FMax;
}

bool TAddressSlots::TSlot::YieldIfOver() noexcept {
  if (!FOwner) return false;
  {
    std::lock_guard L(FOwner->FLock);
    auto It = FOwner->FCounts.find(FKey);
    // With a most of 4 and 5 open, the first idle slot asked brings Open to 4 and goes; the next
    // finds 4 and stays.
    if (It == FOwner->FCounts.end() || It->second.Open <= FOwner->FMax) return false;
    if (FIdle) --It->second.Idle;
    --It->second.Open;
  }
  // Already counted off above, so the destructor must not give it back again.
  FOwner = nullptr;
  FIdle = false;
  return true;
}

TAddressSlots::TSlot TAddressSlots::Take(const std::string& Address) {
  std::string Key = AddressCountKey(Address);
  std::lock_guard L(FLock);
  // With FMax 4, Open 4 and Idle 1, a fifth slot is granted (0 < 1); a sixth is refused (1 >= 1).
  TCount& N = FCounts[Key];
  // Past the most, only while an idle connection is left over to go.
  if (N.Open >= FMax && N.Open - FMax >= N.Idle) {
    if (N.Open == 0) FCounts.erase(Key);
    return {};
  }
  ++N.Open;
  return TSlot(this, std::move(Key));
}

size_t TAddressSlots::InUse(const std::string& Address) const {
  const std::string Key = AddressCountKey(Address);
  std::lock_guard L(FLock);
  auto It = FCounts.find(Key);
  return It == FCounts.end() ? 0 : It->second.Open;
}

void TAddressSlots::Give(const std::string& Key, bool Idle) noexcept {
  std::lock_guard L(FLock);
  auto It = FCounts.find(Key);
  if (It == FCounts.end()) return;
  if (Idle) --It->second.Idle;
  // Addresses without a connection leave the table, which so stays as
  // small as the connections open.
  if (--It->second.Open == 0) FCounts.erase(It);
}

bool TUploadBudget::Fits(const std::string& Key, uint64_t N) const {
  std::lock_guard L(FLock);
  auto It = FByAddress.find(Key);
  const uint64_t Held = It == FByAddress.end() ? 0 : It->second;
  // Subtracting from the limits instead of adding N to the sums keeps a huge N from wrapping
  // round. With 40 per client and 30 held, 10 fits and 11 does not.
  return N <= FMax - FUsed && N <= FMaxPerAddress - std::min(Held, FMaxPerAddress);
}

bool TUploadBudget::TryTake(const std::string& Key, uint64_t N) {
  std::lock_guard L(FLock);
  uint64_t& Held = FByAddress[Key];
  if (N > FMax - FUsed || N > FMaxPerAddress - std::min(Held, FMaxPerAddress)) {
    // Removes the entry the lookup above has just made for a client holding nothing.
    if (Held == 0) FByAddress.erase(Key);
    return false;
  }
  FUsed += N;
  Held += N;
  return true;
}

void TUploadBudget::Give(const std::string& Key, uint64_t N) noexcept {
  if (N == 0) return;
  std::lock_guard L(FLock);
  // Capped, so that the unsigned sum cannot fall below zero and wrap.
  FUsed -= std::min(N, FUsed);
  auto It = FByAddress.find(Key);
  if (It == FByAddress.end()) return;
  It->second -= std::min(N, It->second);
  if (It->second == 0) FByAddress.erase(It);
}

uint64_t TUploadBudget::InUse() const {
  std::lock_guard L(FLock);
  return FUsed;
}

TUploadCharge::TUploadCharge(TUploadBudget& Budget, const std::string& Address)
    : FBudget(Budget), FKey(AddressCountKey(Address)) {}

bool TUploadCharge::Take(uint64_t N) {
  // FTaken grows only on success, so the destructor returns exactly what was taken.
  if (!FBudget.TryTake(FKey, N)) return false;
  FTaken += N;
  return true;
}

} // namespace kx
