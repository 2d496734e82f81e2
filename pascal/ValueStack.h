// The value stack of a runner: the slots of the script calls in progress.
// Internal to the engine (the interpreter and the runner that owns it).
#pragma once

#include "pascal/Value.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace kx::pascal {

// The slots of the calls in progress, one frame above the other. The stack
// starts small and grows on demand by chunks that never move: frames hold
// references into the frames below them (var parameters, with objects, the
// static link), so a slot keeps its address for as long as its frame lives.
// A frame lies within one chunk. Popped slots hold no heap reference, so a
// frame starts out clean without zeroing it on every call.
class ValueStack {
public:
  struct Mark {
    Value *Top, *End;
    size_t Chunk;
  };
  Value* Push(size_t N, Mark& M) {
    if (size_t(FEnd - FTop) < N) return PushChunk(N, M);
    M = Mark{FTop, FEnd, FCur};
    Value* Base = FTop;
    FTop += N;
    return Base;
  }
  // Clean: reset the frame's slots (a frame whose slots may hold texts,
  // objects or other heap values); a frame of plain numbers needs none.
  void Pop(Value* Base, size_t N, const Mark& M, bool Clean = true) {
    if (Clean)
      for (size_t I = 0; I < N; ++I)
        Base[I].Reset();
    FTop = M.Top;
    FEnd = M.End;
    FCur = M.Chunk;
  }
  // Frees the chunks grown beyond the first; only while no frame is pushed.
  void Trim();
  // Slots the stack holds now, for the memory figures.
  size_t Capacity() const;

  static constexpr size_t FirstChunk = 256;
  static constexpr size_t LargestChunk = 16384;

private:
  struct Chunk {
    std::unique_ptr<Value[]> Data;
    size_t Size;
  };
  Value* PushChunk(size_t N, Mark& M);
  std::vector<Chunk> FChunks;
  size_t FCur = 0;       // the chunk FTop is in
  Value* FTop = nullptr; // null until the first frame
  Value* FEnd = nullptr;
};

} // namespace kx::pascal
