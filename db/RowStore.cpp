#include "db/RowStore.h"

#include <algorithm>
#include <cstdint>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace kx {

namespace {

constexpr size_t SlotAlign = alignof(std::max_align_t);
// The first block holds a few rows: most datasets stay small.
constexpr size_t FirstBlockBytes = 4096;
// Blocks double up to this size on the heap; after that come huge-page
// blocks, where one fault brings in 2 MiB instead of 4 KiB.
constexpr size_t MaxHeapBlockBytes = 256 * 1024;
constexpr size_t HugeBlockBytes = 2 * 1024 * 1024;

size_t Stride(size_t Bytes) {
  return (std::max(Bytes, sizeof(void*)) + SlotAlign - 1) / SlotAlign * SlotAlign;
}

#ifdef __linux__
// A mapping of Bytes aligned to a huge page, so the kernel can back it with
// huge pages; null when the system refuses.
void* MapHugeBlock(size_t Bytes) {
  size_t Span = Bytes + HugeBlockBytes;
  void* P = mmap(nullptr, Span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (P == MAP_FAILED) return nullptr;
  auto Start = reinterpret_cast<uintptr_t>(P);
  uintptr_t Aligned = (Start + HugeBlockBytes - 1) & ~uintptr_t(HugeBlockBytes - 1);
  if (Aligned > Start) munmap(P, Aligned - Start);
  uintptr_t End = Start + Span, AlignedEnd = Aligned + Bytes;
  if (End > AlignedEnd) munmap(reinterpret_cast<void*>(AlignedEnd), End - AlignedEnd);
  void* Mem = reinterpret_cast<void*>(Aligned);
#ifdef MADV_HUGEPAGE
  madvise(Mem, Bytes, MADV_HUGEPAGE); // a hint: without it the block still works
#endif
  return Mem;
}
#endif

} // namespace

TRowStore::~TRowStore() {
  ReleaseBlocks();
}

void TRowStore::Reset(size_t Bytes) {
  // Slots still in use keep the store as it is: their arrays must find their
  // way back here. New arrays of another size then simply come from the heap.
  if (FInUse != 0) return;
  ReleaseBlocks();
  FSlotBytes = Bytes;
}

void TRowStore::ReleaseBlocks() {
  for (const TBlock& B : FBlocks) {
#ifdef __linux__
    if (B.Mapped) {
      munmap(B.Mem, B.Bytes);
      continue;
    }
#endif
    ::operator delete(B.Mem, std::align_val_t(SlotAlign));
  }
  FBlocks.clear();
  FReserved = 0;
  FNext = FEnd = nullptr;
  FFree = nullptr;
}

void TRowStore::AddBlock() {
  size_t Slot = Stride(FSlotBytes);
  size_t Bytes = std::max({FirstBlockBytes, FReserved, Slot});
  FBlocks.reserve(FBlocks.size() + 1); // so that recording the block cannot fail
  TBlock B{nullptr, 0, false};
#ifdef __linux__
  if (Bytes > MaxHeapBlockBytes) {
    Bytes = std::max(HugeBlockBytes, (Slot + HugeBlockBytes - 1) / HugeBlockBytes * HugeBlockBytes);
    B = TBlock{MapHugeBlock(Bytes), Bytes, true};
  }
#endif
  if (!B.Mem) {
    Bytes = std::min(Bytes, std::max(MaxHeapBlockBytes, Slot));
    B = TBlock{::operator new(Bytes, std::align_val_t(SlotAlign)), Bytes, false};
  }
  FBlocks.push_back(B);
  FReserved += Bytes;
  FNext = static_cast<char*>(B.Mem);
  FEnd = FNext + Bytes / Slot * Slot;
}

void* TRowStore::Allocate() {
  if (FFree) {
    TFree* F = FFree;
    FFree = F->Next;
    ++FInUse;
    return F;
  }
  size_t Slot = Stride(FSlotBytes);
  if (size_t(FEnd - FNext) < Slot) AddBlock();
  void* P = FNext;
  FNext += Slot;
  ++FInUse;
  return P;
}

void TRowStore::Deallocate(void* P) {
  auto* F = static_cast<TFree*>(P);
  F->Next = FFree;
  FFree = F;
  --FInUse;
}

} // namespace kx
