// Executable call nodes: script routines, host functions, procedure values,
// host methods and properties. A call allocates the callee's frame on the
// runner's value stack and checks the recursion limits first.
#pragma once

#include "pascal/StmtNodes.h"

namespace kx::pascal {

// How an argument reaches its slot, settled when the call is compiled.
enum class ArgHow : uint8_t {
  Any,     // by the parameter's type, as it is at run time
  Ref,     // a parameter passed by reference (Param::ByRef)
  Ordinal, // an ordinal or currency value, made to fit the parameter's type
  Real,    // a real
};

struct ArgSpec {
  ExprPtr E;
  const Param* P = nullptr;
  int Slot = 0;
  bool Copy = false; // a write-back parameter given a value, not a variable
  ArgHow How = ArgHow::Any;
  // An Ordinal or Real argument that is a variable of the caller's frame
  // (Slot) or a constant (Const) is read in place (see Operand).
  In Read = In::Node;
  int From = 0; // the caller's slot
  Value Fixed;  // the constant, as the parameter holds it
  // An Ordinal argument made to fit its parameter: a Boolean's 0 or 1, else
  // wrapped to W (a Char to a byte).
  bool ToBool = false;
  IntWidth W = IntWidth::I64;
  // Sets How and Read once E and P are known.
  void Settle();
};

// Slot of each parameter in a frame laid out from Sig; returns the slots used.
int LayoutParams(const Signature& Sig, std::vector<int>& Slots);

// Evaluates the arguments in the caller's frame into the callee's slots.
void StoreArgs(Frame& Caller, Value* S, std::vector<ArgSpec>& Args);

// Runs a routine whose arguments are already in S (a frame of R->FrameSize slots).
void RunRoutine(Frame& Caller, const Routine* R, Value* S, Value* Self, Value& Result);

// Runs R (script or host) with arguments already of its parameter types: a
// by-reference parameter refers to Args[I] itself. For runs the host starts.
void CallWithValues(Runner& Run, const Routine* R, Value* Self, Value* Args, Value& Result);

class CallExpr : public Expr {
public:
  const Routine* R;
  std::vector<ArgSpec> Args;
  explicit CallExpr(const Routine* X) : R(X) {}
  void Call(Frame& F, Value& Result);
  bool IsCall() const override { return true; }
  int64_t Int(Frame& F) override;
  double Flt(Frame& F) override;
  void Val(Frame& F, Value& Out) override;
};

// A call through a procedure value.
class ProcVarCall : public Expr {
public:
  ExprPtr Proc;
  const Signature* Sig;
  std::vector<ArgSpec> Args;
  int FrameSize = 0;
  void Val(Frame& F, Value& Out) override;
  bool IsCall() const override { return true; }
};

// Host method or constructor (Self null, Class set) call.
class MethodCall : public Expr {
public:
  ExprPtr Self;
  const ClassInfo* Class = nullptr;
  const MethodInfo* M;
  std::vector<ArgSpec> Args;
  int FrameSize = 0;
  std::vector<int> Slots;
  void Val(Frame& F, Value& Out) override;
  bool IsCall() const override { return true; }
};

class PropGet : public Expr {
public:
  ExprPtr Self;
  const ClassInfo* Class = nullptr;
  const PropertyInfo* P;
  Signature Sig; // the index parameters
  std::vector<ArgSpec> Args;
  int FrameSize = 0;
  std::vector<int> Slots;
  void Val(Frame& F, Value& Out) override;
};

class PropSet : public Stmt {
public:
  ExprPtr Self;
  const ClassInfo* Class = nullptr;
  const PropertyInfo* P;
  Signature Sig;             // the index parameters and the value
  std::vector<ArgSpec> Args; // index arguments, then the value
  int FrameSize = 0;
  std::vector<int> Slots;
  Flow Exec(Frame& F) override;
};

// An object value that must not be nil or freed.
ObjectRef* LiveObject(const Value& V, const std::string& Member);

} // namespace kx::pascal
