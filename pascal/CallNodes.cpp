#include "pascal/CallNodes.h"

#include "pascal/SystemUnit.h"

#include <algorithm>

namespace kx::pascal {

namespace {

// One callee frame on the value stack, popped however the call ends. Clean:
// the frame's slots may hold heap values, which popping it releases.
class FrameScope {
public:
  FrameScope(Runner& R, size_t N, bool Clean = true) : FRun(R), FN(N), FClean(Clean) {
    const auto Here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (R.Depth >= R.Limits().MaxDepth || Here < R.StackFloor) [[unlikely]]
      throw EStackOverflow("Stack overflow");
    CheckRunTime();
    FBase = R.Stack().Push(N, FMark);
    ++R.Depth;
  }
  ~FrameScope() {
    --FRun.Depth;
    FRun.Stack().Pop(FBase, FN, FMark, FClean);
  }
  Value* Base() const { return FBase; }

private:
  Runner& FRun;
  size_t FN;
  bool FClean;
  ValueStack::Mark FMark;
  Value* FBase;
};

// Owner is the class of a member (its name is built only when an error needs it).
void CallHost(Runner& Run, const Signature& Sig, const HostFn& Fn, const std::vector<int>& Slots,
              Value* S, Value* Self, Value& Result, const std::string& Name,
              const ClassInfo* Cls = nullptr, const ClassInfo* Owner = nullptr) {
  auto FullName = [&] { return Owner ? Owner->Name + "." + Name : Name; };
  if (!Fn) throw EScriptError("'" + FullName() + "' is declared but not bound to the host");
  HostCall C{Run, Self, S, Sig, Result, Slots, Cls};
  try {
    Fn(C);
  } catch (const ERaisedError&) {
    throw; // RaiseException: the interpreter's own kind of error, not the host's
  } catch (...) {
    Run.NoteHostError(FullName());
    throw;
  }
}

} // namespace

int LayoutParams(const Signature& Sig, std::vector<int>& Slots) {
  int N = 0;
  Slots.clear();
  for (const Param& P : Sig.Params) {
    Slots.push_back(N);
    N += P.ByRef() ? 2 : 1;
  }
  return N;
}

void ArgSpec::Settle() {
  How = ArgHow::Any;
  Read = In::Node;
  if (P->ByRef()) {
    How = ArgHow::Ref;
    return;
  }
  if (P->T->IsOrdinal() || P->T->Kind == TypeKind::Currency) {
    How = ArgHow::Ordinal;
    ToBool = P->T->Kind == TypeKind::Boolean;
    W = P->T->Kind == TypeKind::Integer ? P->T->Width
        : P->T->Kind == TypeKind::Char  ? IntWidth::U8
                                        : IntWidth::I64;
  } else if (P->T->Kind == TypeKind::Float)
    How = ArgHow::Real;
  else
    return;
  switch (Operand::KindOf(E.get(), false)) {
  case In::Slot:
    Read = In::Slot;
    From = static_cast<const VarExpr<LocalAcc, false>*>(E.get())->A.Slot;
    break;
  case In::Const: {
    Read = In::Const;
    const Value& V = static_cast<const Literal*>(E.get())->V;
    if (How == ArgHow::Ordinal)
      Fixed = Value::Int(OrdinalFor(V.I, P->T));
    else
      Fixed = Value::Float(V.K == VK::Int ? double(V.I) : V.D);
    break;
  }
  default:
    break;
  }
}

namespace {

// An Ordinal or Real argument into its slot. The slots of a frame just pushed
// hold no heap value (see ValueStack), so the number is written as it is.
inline void StoreNumberArg(Frame& Caller, Value& Slot, const ArgSpec& A) {
  if (A.How == ArgHow::Real) {
    Slot.D = A.Read == In::Slot    ? Caller.S[A.From].D
             : A.Read == In::Const ? A.Fixed.D
                                   : A.E->Flt(Caller);
    Slot.K = VK::Float;
    return;
  }
  Slot.K = VK::Int;
  if (A.Read == In::Const) {
    Slot.I = A.Fixed.I;
    return;
  }
  const int64_t V = A.Read == In::Slot ? Caller.S[A.From].I : A.E->Int(Caller);
  Slot.I = A.ToBool ? V != 0 : WrapInt(V, A.W);
}

} // namespace

void StoreArgs(Frame& Caller, Value* S, std::vector<ArgSpec>& Args) {
  for (ArgSpec& A : Args) {
    Value& Slot = S[A.Slot];
    const Type* T = A.P->T;
    if (A.How == ArgHow::Ordinal || A.How == ArgHow::Real) {
      StoreNumberArg(Caller, Slot, A);
      continue;
    }
    if (A.How == ArgHow::Ref || A.P->ByRef()) {
      Value& Keep = S[A.Slot + 1];
      if (A.E->IsLValue() && !A.Copy) {
        Value* P = A.E->Ref(Caller, &Keep);
        Slot.K = VK::Ref;
        Slot.R = P;
      } else {
        A.E->Val(Caller, Keep);
        Slot.K = VK::Ref;
        Slot.R = &Keep;
      }
      continue;
    }
    switch (T->Kind) {
    case TypeKind::Integer:
    case TypeKind::Boolean:
    case TypeKind::Char:
    case TypeKind::Enum:
    case TypeKind::Currency:
      StoreInt(Slot, A.E->Int(Caller), T);
      break;
    case TypeKind::Float:
      Slot = Value::Float(A.E->Flt(Caller));
      break;
    case TypeKind::DynArray:
      // A value open array parameter is the callee's own copy.
      if (T->IsOpen && A.P->Mode == ParamMode::Value) {
        Value Tmp;
        A.E->Val(Caller, Tmp);
        Slot = CloneDyn(Tmp, T);
      } else {
        A.E->Val(Caller, Slot);
      }
      break;
    case TypeKind::Record:
    case TypeKind::Array: {
      Value Tmp;
      A.E->Val(Caller, Tmp);
      InitValue(Slot, T);
      CopyInto(Slot, Tmp, T);
      break;
    }
    default:
      A.E->Val(Caller, Slot);
      break;
    }
  }
}

namespace {

// The arguments of a routine with a plain frame: numbers only, by value.
inline void StorePlainArgs(Frame& Caller, Value* S, std::vector<ArgSpec>& Args) {
  for (const ArgSpec& A : Args)
    StoreNumberArg(Caller, S[A.Slot], A);
}

// Runs the body of script routine R on its frame S, whose parameters are set.
inline void RunBody(Frame& Caller, const Routine* R, Value* S) {
  if (!R->Block) throw EScriptError("Routine '" + R->Name + "' has no body");
  if (R->PlainFrame) {
    for (const auto& [Slot, K] : R->NumberLocals) {
      Value& V = S[Slot];
      V.K = K;
      V.I = 0;
    }
  } else {
    for (const auto& [Slot, T] : R->Locals)
      InitValue(S[Slot], T);
  }
  Frame NF{S, nullptr, Caller.Run, R, R->Level};
  if (R->Level > 1) {
    // The static link: the nearest enclosing frame of the routine's parent.
    Frame* P = &Caller;
    while (P && P->Level >= R->Level)
      P = P->Up;
    NF.Up = P;
  }
  R->Block->Compound::Exec(NF);
}

} // namespace

void RunRoutine(Frame& Caller, const Routine* R, Value* S, Value* Self, Value& Result) {
  if (R->IsHost) {
    CallHost(*Caller.Run, R->Sig, R->Host, R->ParamSlots, S, Self, Result, R->Name);
    return;
  }
  RunBody(Caller, R, S);
  if (R->ResultSlot >= 0) Result = std::move(S[R->ResultSlot]);
}

void CallWithValues(Runner& Run, const Routine* R, Value* Self, Value* Args, Value& Result) {
  FrameScope Scope(Run, size_t(R->FrameSize), !R->PlainFrame);
  Value* S = Scope.Base();
  for (size_t I = 0; I < R->Sig.Params.size(); ++I) {
    const Param& P = R->Sig.Params[I];
    Value& Slot = S[R->ParamSlots[I]];
    Value& A = Args[I];
    if (P.ByRef()) {
      if (P.T->IsAggregate() && !A.P) InitValue(A, P.T);
      Slot.K = VK::Ref;
      Slot.R = &A;
    } else if (P.T->IsAggregate()) {
      InitValue(Slot, P.T);
      CopyInto(Slot, A, P.T);
    } else if (P.T->IsOrdinal() || P.T->Kind == TypeKind::Currency) {
      StoreInt(Slot, A.I, P.T);
    } else if (P.T->Kind == TypeKind::DynArray && P.T->IsOpen) {
      Slot = CloneDyn(A, P.T);
    } else {
      Slot = A;
    }
  }
  if (R->Sig.Result) InitValue(Result, R->Sig.Result);
  Frame F{Run.GlobalSlots(), nullptr, &Run, nullptr, 0};
  RunRoutine(F, R, S, Self, Result);
}

void CallExpr::Call(Frame& F, Value& Result) {
  FrameScope Scope(*F.Run, size_t(R->FrameSize), !R->PlainFrame);
  StoreArgs(F, Scope.Base(), Args);
  RunRoutine(F, R, Scope.Base(), nullptr, Result);
}

namespace {

// A function with a plain frame (Routine::PlainFrame): its result is read
// straight from the frame.
template <class Read>
auto CallPlain(CallExpr& C, Frame& F, Read&& Get) {
  FrameScope Scope(*F.Run, size_t(C.R->FrameSize), false);
  Value* S = Scope.Base();
  StorePlainArgs(F, S, C.Args);
  RunBody(F, C.R, S);
  return Get(S[C.R->ResultSlot]);
}

} // namespace

int64_t CallExpr::Int(Frame& F) {
  if (R->PlainFrame) return CallPlain(*this, F, [](const Value& V) { return V.I; });
  Value V;
  Call(F, V);
  return V.I;
}

double CallExpr::Flt(Frame& F) {
  if (R->PlainFrame) return CallPlain(*this, F, [](const Value& V) { return V.D; });
  Value V;
  Call(F, V);
  return V.D;
}

void CallExpr::Val(Frame& F, Value& Out) {
  Value V;
  Call(F, V);
  Out = std::move(V);
}

void ProcVarCall::Val(Frame& F, Value& Out) {
  Value PV;
  Proc->Val(F, PV);
  auto* P = static_cast<ProcObj*>(PV.P);
  if (!P || !P->Code) RaiseNil("procedure value");
  const Routine* R = P->Code;
  // The routine belongs to the program of the runner that made the value: it
  // uses that runner's globals and lives only as long as it. A value another
  // module stored in a host object both see (an event property) is for the
  // host to fire; called here it would run on this runner's globals.
  std::shared_ptr<RunnerLink> Link = P->Owner.lock();
  if (!Link || Link->Run != F.Run)
    throw EScriptError("The procedure value belongs to another script module and cannot be "
                       "called from this one");
  FrameScope Scope(*F.Run, size_t(std::max(R->FrameSize, FrameSize)));
  StoreArgs(F, Scope.Base(), Args);
  Value Result;
  RunRoutine(F, R, Scope.Base(), P->Self.P ? &P->Self : nullptr, Result);
  Out = std::move(Result);
}

ObjectRef* LiveObject(const Value& V, const std::string& Member) {
  auto* O = static_cast<ObjectRef*>(V.P);
  if (!O) throw EAccessViolation("Access violation: nil object used for '" + Member + "'");
  if (!O->Alive()) throw EAccessViolation("Access to a freed object ('" + Member + "')");
  return O;
}

void MethodCall::Val(Frame& F, Value& Out) {
  Value SelfV;
  if (Self) {
    Self->Val(F, SelfV);
    if (!SelfV.P && M->NilSelfOk) return; // X.Free with X nil does nothing
    LiveObject(SelfV, M->Name);
  }
  FrameScope Scope(*F.Run, size_t(FrameSize));
  StoreArgs(F, Scope.Base(), Args);
  Value Result;
  if (M->Sig.Result) InitValue(Result, M->Sig.Result);
  // Only a constructor is told its class: an object any other method returns
  // is of its own class, not of the one the method was called on.
  CallHost(*F.Run, M->Sig, M->Fn, Slots, Scope.Base(), Self ? &SelfV : nullptr, Result, M->Name,
           M->IsConstructor ? Class : nullptr, Class);
  Out = std::move(Result);
}

void PropGet::Val(Frame& F, Value& Out) {
  Value SelfV;
  if (Self) {
    Self->Val(F, SelfV);
    LiveObject(SelfV, P->Name);
  }
  FrameScope Scope(*F.Run, size_t(FrameSize));
  StoreArgs(F, Scope.Base(), Args);
  Value Result;
  InitValue(Result, P->T);
  CallHost(*F.Run, Sig, P->Get, Slots, Scope.Base(), Self ? &SelfV : nullptr, Result, P->Name,
           nullptr, Class);
  Out = std::move(Result);
}

Flow PropSet::Exec(Frame& F) {
  Value SelfV;
  if (Self) {
    Self->Val(F, SelfV);
    LiveObject(SelfV, P->Name);
  }
  if (!P->Set) throw EScriptError("Property '" + P->Name + "' is read-only");
  FrameScope Scope(*F.Run, size_t(FrameSize));
  StoreArgs(F, Scope.Base(), Args);
  Value Result;
  CallHost(*F.Run, Sig, P->Set, Slots, Scope.Base(), Self ? &SelfV : nullptr, Result, P->Name,
           nullptr, Class);
  return Flow::Normal;
}

} // namespace kx::pascal
