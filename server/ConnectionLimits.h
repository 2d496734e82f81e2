// What the connections of the listener share and must not exceed together:
// the connections of one client, and the bytes of uploads lying in
// temporary files. Both are counted by scope: a slot or a charge is given
// back when its holder goes, whatever way the connection ends. A client is
// counted by its address's key (AddressCountKey): an IPv6 client by its
// /64, so that a host cannot escape its share by changing its address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace kx {

// Connections open per client (address key), at most Max each: one client
// cannot take every connection of the server. A kept connection waiting
// idle for its next request holds its slot, but is the first to go: a new
// connection of a full address may take the slot of one of its idle ones,
// which the listener then closes (the address stays over its most only
// until then, and never by more than it has idle).
class TAddressSlots {
public:
  explicit TAddressSlots(size_t Max) : FMax(Max) {}
  TAddressSlots(const TAddressSlots&) = delete;
  TAddressSlots& operator=(const TAddressSlots&) = delete;

  // One slot of an address, given back when it goes.
  class TSlot {
  public:
    TSlot() = default;
    TSlot(TSlot&& Other) noexcept;
    TSlot& operator=(TSlot&& Other) noexcept;
    TSlot(const TSlot&) = delete;
    TSlot& operator=(const TSlot&) = delete;
    ~TSlot() { Reset(); }
    explicit operator bool() const { return FOwner != nullptr; }
    void Reset() noexcept;
    // The connection waits idle for its next request (true) or has begun
    // one (false).
    void SetIdle(bool Idle);
    // The address holds more than its most.
    bool OverMost() const;
    // Gives the slot back when its address holds more than its most (one
    // step, so that of several connections asked at once only as many go
    // as must); true when it did.
    bool YieldIfOver() noexcept;

  private:
    friend class TAddressSlots;
    TSlot(TAddressSlots* Owner, std::string Key) : FOwner(Owner), FKey(std::move(Key)) {}
    TAddressSlots* FOwner = nullptr;
    std::string FKey;
    bool FIdle = false;
  };

  // A slot of Address's client; an empty one when the client holds Max
  // already and has no idle connection left over to give up its slot.
  // OverMost of the result tells that one of the idle ones must now go.
  TSlot Take(const std::string& Address);
  // The slots Address's client holds (its whole /64 for IPv6).
  size_t InUse(const std::string& Address) const;

private:
  struct TCount {
    size_t Open = 0, Idle = 0;
  };
  void Give(const std::string& Key, bool Idle) noexcept;

  mutable std::mutex FLock;
  size_t FMax;
  std::unordered_map<std::string, TCount> FCounts; // address keys with a slot taken
};

// The bytes all uploads in flight may hold in temporary files together,
// and of them the most that the uploads of one client may hold. Bytes are
// taken as they arrive, so an upload that comes slowly holds only what it
// has sent. Taken through a TUploadCharge, which names the client by its
// address key.
class TUploadBudget {
public:
  TUploadBudget(uint64_t Max, uint64_t MaxPerAddress) : FMax(Max), FMaxPerAddress(MaxPerAddress) {}
  TUploadBudget(const TUploadBudget&) = delete;
  TUploadBudget& operator=(const TUploadBudget&) = delete;

  // Takes N bytes for the client Key; false (and nothing taken) when they
  // do not fit the budget or the client's share.
  bool TryTake(const std::string& Key, uint64_t N);
  // Whether N bytes more would fit for the client Key now (nothing taken).
  bool Fits(const std::string& Key, uint64_t N) const;
  void Give(const std::string& Key, uint64_t N) noexcept;
  uint64_t InUse() const;

private:
  mutable std::mutex FLock;
  uint64_t FMax, FMaxPerAddress;
  uint64_t FUsed = 0;
  std::unordered_map<std::string, uint64_t> FByAddress; // address keys holding bytes
};

// What one request of the client at Address took of the budget, given
// back when the request (and with it its temporary files) is gone.
class TUploadCharge {
public:
  TUploadCharge(TUploadBudget& Budget, const std::string& Address);
  TUploadCharge(const TUploadCharge&) = delete;
  TUploadCharge& operator=(const TUploadCharge&) = delete;
  ~TUploadCharge() { FBudget.Give(FKey, FTaken); }
  bool Take(uint64_t N);
  bool Fits(uint64_t N) const { return FBudget.Fits(FKey, N); }
  uint64_t Taken() const { return FTaken; }

private:
  TUploadBudget& FBudget;
  std::string FKey;
  uint64_t FTaken = 0;
};

} // namespace kx
