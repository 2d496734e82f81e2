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

class Stmt;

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
  // A statement that stores this node's value into an integer (wrapped to
  // W) or real slot of the current frame, with the node's own evaluation
  // inlined into it; null when the node has none. Self owns this node and
  // gives it up to the statement.
  virtual std::unique_ptr<Stmt> StoreInSlot(std::unique_ptr<Expr>& Self, int Slot, IntWidth W);
  // An if statement with this Boolean node as its condition, the node's own
  // evaluation inlined into it; null when the node has none. On success the
  // statement owns Self, Then and Else.
  virtual std::unique_ptr<Stmt> IfOn(std::unique_ptr<Expr>& Self, std::unique_ptr<Stmt>& Then,
                                     std::unique_ptr<Stmt>& Else);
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
  bool Timed = false;   // Deadline is set
  bool Expired = false; // the deadline passed: no except block catches any more
  int Seconds = 0;      // the limit Deadline came from
  int Countdown = 0;    // checks left before the clock is read again
  int64_t Deadline = 0; // steady clock, nanoseconds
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
inline int64_t WrapInt(int64_t V, IntWidth W) {
  switch (W) {
  case IntWidth::I64:
    return V;
  case IntWidth::S8:
    return int8_t(V);
  case IntWidth::U8:
    return uint8_t(V);
  case IntWidth::S16:
    return int16_t(V);
  case IntWidth::U16:
    return uint16_t(V);
  case IntWidth::S32:
    return int32_t(V);
  case IntWidth::U32:
    return uint32_t(V);
  }
  return V;
}
// An ordinal as a slot of type T holds it: wrapped to an integer type's width,
// 0 or 1 for a Boolean, a byte for a Char.
inline int64_t OrdinalFor(int64_t V, const Type* T) {
  switch (T->Kind) {
  case TypeKind::Integer:
    return WrapInt(V, T->Width);
  case TypeKind::Boolean:
    return V != 0;
  case TypeKind::Char:
    return uint8_t(V);
  default:
    return V;
  }
}
// Stores an ordinal or currency into a slot of type T (wrapping to its width).
inline void StoreInt(Value& Dst, int64_t V, const Type* T) {
  Dst.Reset();
  Dst.K = VK::Int;
  Dst.I = OrdinalFor(V, T);
}

// Conversions at the Variant type and at host boundaries.
Variant ToVariant(const Value& V, const Type* T);
Value FromVariant(const Variant& V, const Type* T); // raises EVariantError
std::string OrdinalName(int64_t V, const Type* T);  // enum names, chars as text

[[noreturn]] void RaiseRange(const char* What, int64_t Index);
[[noreturn]] void RaiseNil(const char* What);

} // namespace kx::pascal
