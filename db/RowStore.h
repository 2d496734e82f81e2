// Storage for the value arrays of a dataset's rows: fixed-size slots carved
// from blocks that grow geometrically, so fetching many rows costs neither a
// heap allocation per row nor, for large results, a page fault per 4 KiB of
// fresh memory (large blocks ask the kernel for huge pages). Freed slots are
// reused; the blocks go back when the store is reset or destroyed.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

namespace kx {

class TRowStore {
public:
  TRowStore() = default;
  ~TRowStore();
  TRowStore(const TRowStore&) = delete;
  TRowStore& operator=(const TRowStore&) = delete;

  // Slots of Bytes bytes from now on; releases the blocks. Only while no slot
  // is in use (the dataset has dropped all its rows).
  void Reset(size_t Bytes);
  size_t SlotBytes() const { return FSlotBytes; }
  size_t InUse() const { return FInUse; }

  void* Allocate();
  void Deallocate(void* P);

private:
  struct TBlock {
    void* Mem;
    size_t Bytes;
    bool Mapped; // from mmap, else from operator new
  };
  struct TFree {
    TFree* Next;
  };
  void AddBlock();
  void ReleaseBlocks();

  size_t FSlotBytes = 0;
  size_t FInUse = 0;
  size_t FReserved = 0; // bytes of all blocks
  std::vector<TBlock> FBlocks;
  char* FNext = nullptr; // unused part of the newest block
  char* FEnd = nullptr;
  TFree* FFree = nullptr;
};

// Gives arrays of exactly the store's slot size from the store, everything
// else (and everything when there is no store) from the heap.
template <class T>
struct TRowAllocator {
  using value_type = T;
  using propagate_on_container_copy_assignment = std::true_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  using is_always_equal = std::false_type;

  TRowStore* Store = nullptr;

  TRowAllocator() = default;
  explicit TRowAllocator(TRowStore* S) : Store(S) {}
  template <class U>
  TRowAllocator(const TRowAllocator<U>& O) : Store(O.Store) {}

  bool FromStore(size_t N) const {
    return Store && Store->SlotBytes() != 0 && N * sizeof(T) == Store->SlotBytes();
  }
  T* allocate(size_t N) {
    if (FromStore(N)) return static_cast<T*>(Store->Allocate());
    return std::allocator<T>().allocate(N);
  }
  void deallocate(T* P, size_t N) {
    if (FromStore(N)) return Store->Deallocate(P);
    std::allocator<T>().deallocate(P, N);
  }
  template <class U>
  bool operator==(const TRowAllocator<U>& O) const {
    return Store == O.Store;
  }
};

} // namespace kx
