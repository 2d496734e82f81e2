#include "server/ConnectionLimits.h"

namespace kx {

TAddressSlots::TSlot::TSlot(TSlot&& Other) noexcept
    : FOwner(std::exchange(Other.FOwner, nullptr)), FAddress(std::move(Other.FAddress)) {}

TAddressSlots::TSlot& TAddressSlots::TSlot::operator=(TSlot&& Other) noexcept {
  if (this == &Other) return *this;
  Reset();
  FOwner = std::exchange(Other.FOwner, nullptr);
  FAddress = std::move(Other.FAddress);
  return *this;
}

void TAddressSlots::TSlot::Reset() noexcept {
  if (!FOwner) return;
  FOwner->Give(FAddress);
  FOwner = nullptr;
}

TAddressSlots::TSlot TAddressSlots::Take(const std::string& Address) {
  std::lock_guard L(FLock);
  size_t& N = FCounts[Address];
  if (N >= FMax) {
    if (N == 0) FCounts.erase(Address);
    return {};
  }
  ++N;
  return TSlot(this, Address);
}

size_t TAddressSlots::InUse(const std::string& Address) const {
  std::lock_guard L(FLock);
  auto It = FCounts.find(Address);
  return It == FCounts.end() ? 0 : It->second;
}

void TAddressSlots::Give(const std::string& Address) noexcept {
  std::lock_guard L(FLock);
  auto It = FCounts.find(Address);
  if (It == FCounts.end()) return;
  // Addresses without a connection leave the table, which so stays as
  // small as the connections open.
  if (--It->second == 0) FCounts.erase(It);
}

bool TUploadBudget::TryTake(uint64_t N) {
  std::lock_guard L(FLock);
  if (N > FMax - FUsed) return false;
  FUsed += N;
  return true;
}

void TUploadBudget::Give(uint64_t N) noexcept {
  std::lock_guard L(FLock);
  FUsed -= N < FUsed ? N : FUsed;
}

uint64_t TUploadBudget::InUse() const {
  std::lock_guard L(FLock);
  return FUsed;
}

bool TUploadCharge::Take(uint64_t N) {
  if (!FBudget.TryTake(N)) return false;
  FTaken += N;
  return true;
}

} // namespace kx
