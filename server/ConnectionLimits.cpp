#include "server/ConnectionLimits.h"

#include <algorithm>

namespace kx {

TAddressSlots::TSlot::TSlot(TSlot&& Other) noexcept
    : FOwner(std::exchange(Other.FOwner, nullptr)), FAddress(std::move(Other.FAddress)),
      FIdle(std::exchange(Other.FIdle, false)) {}

TAddressSlots::TSlot& TAddressSlots::TSlot::operator=(TSlot&& Other) noexcept {
  if (this == &Other) return *this;
  Reset();
  FOwner = std::exchange(Other.FOwner, nullptr);
  FAddress = std::move(Other.FAddress);
  FIdle = std::exchange(Other.FIdle, false);
  return *this;
}

void TAddressSlots::TSlot::Reset() noexcept {
  if (!FOwner) return;
  FOwner->Give(FAddress, FIdle);
  FOwner = nullptr;
  FIdle = false;
}

void TAddressSlots::TSlot::SetIdle(bool Idle) {
  if (!FOwner || Idle == FIdle) return;
  std::lock_guard L(FOwner->FLock);
  TCount& N = FOwner->FCounts[FAddress];
  if (Idle)
    ++N.Idle;
  else
    --N.Idle;
  FIdle = Idle;
}

bool TAddressSlots::TSlot::OverMost() const {
  if (!FOwner) return false;
  std::lock_guard L(FOwner->FLock);
  auto It = FOwner->FCounts.find(FAddress);
  return It != FOwner->FCounts.end() && It->second.Open > FOwner->FMax;
}

bool TAddressSlots::TSlot::YieldIfOver() noexcept {
  if (!FOwner) return false;
  {
    std::lock_guard L(FOwner->FLock);
    auto It = FOwner->FCounts.find(FAddress);
    if (It == FOwner->FCounts.end() || It->second.Open <= FOwner->FMax) return false;
    if (FIdle) --It->second.Idle;
    --It->second.Open;
  }
  FOwner = nullptr;
  FIdle = false;
  return true;
}

TAddressSlots::TSlot TAddressSlots::Take(const std::string& Address) {
  std::lock_guard L(FLock);
  TCount& N = FCounts[Address];
  // Past the most, only while an idle connection is left over to go.
  if (N.Open >= FMax && N.Open - FMax >= N.Idle) {
    if (N.Open == 0) FCounts.erase(Address);
    return {};
  }
  ++N.Open;
  return TSlot(this, Address);
}

size_t TAddressSlots::InUse(const std::string& Address) const {
  std::lock_guard L(FLock);
  auto It = FCounts.find(Address);
  return It == FCounts.end() ? 0 : It->second.Open;
}

void TAddressSlots::Give(const std::string& Address, bool Idle) noexcept {
  std::lock_guard L(FLock);
  auto It = FCounts.find(Address);
  if (It == FCounts.end()) return;
  if (Idle) --It->second.Idle;
  // Addresses without a connection leave the table, which so stays as
  // small as the connections open.
  if (--It->second.Open == 0) FCounts.erase(It);
}

bool TUploadBudget::Fits(const std::string& Address, uint64_t N) const {
  std::lock_guard L(FLock);
  auto It = FByAddress.find(Address);
  const uint64_t Held = It == FByAddress.end() ? 0 : It->second;
  return N <= FMax - FUsed && N <= FMaxPerAddress - std::min(Held, FMaxPerAddress);
}

bool TUploadBudget::TryTake(const std::string& Address, uint64_t N) {
  std::lock_guard L(FLock);
  uint64_t& Held = FByAddress[Address];
  if (N > FMax - FUsed || N > FMaxPerAddress - std::min(Held, FMaxPerAddress)) {
    if (Held == 0) FByAddress.erase(Address);
    return false;
  }
  FUsed += N;
  Held += N;
  return true;
}

void TUploadBudget::Give(const std::string& Address, uint64_t N) noexcept {
  if (N == 0) return;
  std::lock_guard L(FLock);
  FUsed -= std::min(N, FUsed);
  auto It = FByAddress.find(Address);
  if (It == FByAddress.end()) return;
  It->second -= std::min(N, It->second);
  if (It->second == 0) FByAddress.erase(It);
}

uint64_t TUploadBudget::InUse() const {
  std::lock_guard L(FLock);
  return FUsed;
}

bool TUploadCharge::Take(uint64_t N) {
  if (!FBudget.TryTake(FAddress, N)) return false;
  FTaken += N;
  return true;
}

} // namespace kx
