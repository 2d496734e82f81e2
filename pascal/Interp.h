// The interpreter's core: frames, the executable node interfaces and the value
// helpers every node uses. The compiler builds a tree of these nodes with all
// names resolved to slots and all types checked; executing it needs no lookups.
#pragma once

#include "pascal/Errors.h"
#include "pascal/Runner.h"
#include "pascal/Types.h"

#include <memory>
#include <vector>

namespace kx::pascal {

// One activation: its slots, the frame of the routine it is nested in (the
// static link) and the runner it belongs to. The main block's frame is the
// globals at level 0.
struct Frame {
  Value* S;
  Frame* Up;
  Runner* Run;
  const Routine* Rt;
  int Level;
};

class Expr {
public:
  const Type* T = nullptr;
  SourcePos Pos;
  bool IsConst = false;  // value known at compile time (no frame needed)
  bool ReadOnly = false; // a constant parameter (or part of one): not assignable
  // Levels of the tree from here down (an upper bound the parser keeps):
  // evaluating and freeing a tree recurse once per level.
  int Depth = 1;

  virtual ~Expr() = default;
  // Ordinals (integers, Boolean 0/1, Char, enumerations) and currency (scaled).
  virtual int64_t Int(Frame& F);
  virtual double Flt(Frame& F);
  // Any type; Out receives the value (records: a value sharing the storage).
  virtual void Val(Frame& F, Value& Out);
  // The storage of an lvalue. Keep, when given, receives a value that keeps the
  // storage's container alive (a dynamic array) for as long as the caller holds it.
  virtual Value* Ref(Frame& F, Value* Keep);
  virtual bool IsLValue() const { return false; }
  // A call whose result may be ignored (it can stand as a statement).
  virtual bool IsCall() const { return false; }
};
using ExprPtr = std::unique_ptr<Expr>;

enum class Flow : uint8_t { Normal, Break, Continue, Exit };

class Stmt {
public:
  SourcePos Pos;
  virtual ~Stmt() = default;
  virtual Flow Exec(Frame& F) = 0;
};
using StmtPtr = std::unique_ptr<Stmt>;

// What the runs on one thread share. Runs nest across runners (host code a
// script called starts a run in another runner), so the native stack is
// measured from the thread's outermost run, and the run-time limit's
// deadline is the earliest of the runs in progress.
struct ThreadRuns {
  int Count = 0;                   // runs in progress that are outermost in their runner
  const char* StackBase = nullptr; // where the thread's outermost run began
  // Bytes below StackBase the runs may use: the runner's limit, or less when
  // the thread's own stack ends sooner (threads with small stacks run scripts too).
  size_t StackBudget = 0;
  bool Timed = false;              // Deadline is set
  bool Expired = false;            // the deadline passed: no except block catches any more
  int Seconds = 0;                 // the limit Deadline came from
  int Countdown = 0;               // checks left before the clock is read again
  int64_t Deadline = 0;            // steady clock, nanoseconds
};
extern constinit thread_local ThreadRuns GThreadRuns;

// Reads the clock; past the deadline raises ERunTimeLimit.
void CheckDeadline();
// Called at loop back-edges and calls: cheap unless a deadline is set.
inline void CheckRunTime() {
  ThreadRuns& T = GThreadRuns;
  if (T.Timed && --T.Countdown <= 0) CheckDeadline();
}
// The error a run over its limit ends with.
[[noreturn]] void RaiseRunTimeLimit();

// Runs a statement and records where a run-time error arose (the innermost
// statement wins: outer ones see the same exception already recorded).
inline Flow RunStmt(Stmt* S, Frame& F) {
  try {
    return S->Exec(F);
  } catch (...) {
    F.Run->NoteError(S->Pos, F.Rt);
    throw;
  }
}

// --- value helpers ---------------------------------------------------------------

// A fresh value of type T (zero, empty text, a record with its fields...).
void InitValue(Value& V, const Type* T);
// Assignment with Pascal semantics: records and static arrays copy their contents
// into Dst's storage; everything else shares.
void CopyInto(Value& Dst, const Value& Src, const Type* T);
// A deep copy of an aggregate value (a new storage).
Value CloneAgg(const Value& Src, const Type* T);
// A new dynamic array with copies of Src's elements.
Value CloneDyn(const Value& Src, const Type* T);
int64_t WrapInt(int64_t V, IntWidth W);
// Stores an ordinal or real into a slot of type T (wrapping to its width).
void StoreInt(Value& Dst, int64_t V, const Type* T);

// Conversions at the Variant type and at host boundaries.
Variant ToVariant(const Value& V, const Type* T);
Value FromVariant(const Variant& V, const Type* T); // raises EVariantError
std::string OrdinalName(int64_t V, const Type* T);  // enum names, chars as text

[[noreturn]] void RaiseRange(const char* What, int64_t Index);
[[noreturn]] void RaiseNil(const char* What);

// Allocation of frames: chunked, so slot addresses stay fixed while a frame lives.
class ValueStack {
public:
  struct Mark {
    size_t Chunk, Top;
  };
  Value* Push(size_t N, Mark& M);
  void Pop(Value* Base, size_t N, const Mark& M);

private:
  struct Chunk {
    std::unique_ptr<Value[]> Data;
    size_t Size;
  };
  std::vector<Chunk> FChunks;
  size_t FCur = 0, FTop = 0;
};

} // namespace kx::pascal
