#include "pascal/Runner.h"

#include "pascal/CallNodes.h"

#include <cstdio>

namespace kx::pascal {

Runner::Runner(std::shared_ptr<const Program> Prog, RunLimits Limits)
    : FProg(std::move(Prog)), FLimits(Limits), FStack(std::make_unique<ValueStack>()) {
  FGlobals = std::make_unique<Value[]>(size_t(FProg->GlobalSlots()) + 1);
  for (auto& [Slot, T] : FProg->GlobalInit())
    InitValue(FGlobals[size_t(Slot)], T);
  if (FProg->Init()) {
    EnterRun(static_cast<const char*>(__builtin_frame_address(0)));
    Frame F{FGlobals.get(), nullptr, this, nullptr, 0};
    const_cast<Stmt*>(FProg->Init())->Exec(F);
    StackBase = nullptr;
  }
}

Runner::~Runner() {
  // Values may refer to each other's heap objects; free them before the stack.
  FGlobals.reset();
}

void Runner::EnterRun(const char* Base) {
  if (Depth == 0) {
    StackBase = Base;
    ClearError();
  }
}

void Runner::RunMain() {
  if (!FProg->Main()) return;
  EnterRun(static_cast<const char*>(__builtin_frame_address(0)));
  Frame F{FGlobals.get(), nullptr, this, nullptr, 0};
  const_cast<Stmt*>(FProg->Main())->Exec(F);
}

Value Runner::Call(const Routine& R, std::vector<Value> Args) {
  EnterRun(static_cast<const char*>(__builtin_frame_address(0)));
  if (Args.size() != R.Sig.Params.size())
    throw EScriptError("Wrong number of arguments for '" + R.Name +
                       "': " + std::to_string(Args.size()) + " given, " +
                       std::to_string(R.Sig.Params.size()) + " expected");
  // The arguments become literal nodes so that the ordinary call path applies.
  CallExpr C(&R);
  for (size_t I = 0; I < Args.size(); ++I) {
    ArgSpec A;
    A.P = &R.Sig.Params[I];
    A.Slot = R.ParamSlots[I];
    auto L = std::make_unique<Literal>(std::move(Args[I]), A.P->T);
    A.E = std::move(L);
    C.Args.push_back(std::move(A));
  }
  Frame F{FGlobals.get(), nullptr, this, nullptr, 0};
  Value Result;
  C.Call(F, Result);
  return Result;
}

bool Runner::TryCall(const std::string& Name, const std::vector<Variant>& Args, Variant* Result) {
  const Routine* R = FProg->FindRoutine(Name);
  if (!R) return false;
  std::vector<Value> Vals;
  for (size_t I = 0; I < Args.size() && I < R->Sig.Params.size(); ++I)
    Vals.push_back(FromVariant(Args[I], R->Sig.Params[I].T));
  // Missing trailing arguments take their defaults.
  for (size_t I = Vals.size(); I < R->Sig.Params.size(); ++I) {
    const Param& P = R->Sig.Params[I];
    if (!P.HasDefault) {
      Value V;
      InitValue(V, P.T);
      Vals.push_back(std::move(V));
    } else {
      Vals.push_back(P.Default);
    }
  }
  Value V = Call(*R, std::move(Vals));
  if (Result) *Result = R->Sig.Result ? ToVariant(V, R->Sig.Result) : Variant();
  return true;
}

bool Runner::GetGlobal(const std::string& Name, Value& Out) const {
  const GlobalVar* G = FProg->FindGlobal(Name);
  if (!G) return false;
  Out = FGlobals[size_t(G->Slot)];
  return true;
}

bool Runner::SetGlobal(const std::string& Name, const Value& V) {
  const GlobalVar* G = FProg->FindGlobal(Name);
  if (!G) return false;
  CopyInto(FGlobals[size_t(G->Slot)], V, G->T);
  return true;
}

void Runner::NoteError(const SourcePos& Pos, const Routine* Rt) {
  std::exception_ptr P = std::current_exception();
  if (FError.Valid && FErrorOf == P) return;
  FErrorOf = P;
  FError.Pos = Pos;
  FError.Routine = Rt ? Rt->Name : std::string();
  FError.Valid = true;
}

void Runner::ClearError() {
  FError = ErrorPlace();
  FErrorOf = nullptr;
}

void Runner::Write(std::string_view Text) {
  if (Output) {
    Output(Text);
    return;
  }
  std::fwrite(Text.data(), 1, Text.size(), stdout);
}

} // namespace kx::pascal
