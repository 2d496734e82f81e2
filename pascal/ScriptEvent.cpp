/*
 * Stores a script procedure and calls it back on behalf of the host. A call first resolves the
 * runner through the procedure's weak owner link and reports false when there is none. Invoke
 * converts Variants and objects to the parameter types, passes them through InvokeValues, then
 * copies by-reference results back into the caller's arguments.
 */
#include "pascal/ScriptEvent.h"

#include "pascal/Interp.h"

namespace kx::pascal {

void ScriptEvent::Set(const Value& ProcValue) {
  if (ProcValue.K != VK::Proc && ProcValue.P)
    throw EScriptError("An event handler must be a procedure value");
  FProc = ProcValue;
  // A nil of another kind passes the check above, so the kind is forced and Get still yields a
  // procedure value.
  FProc.K = VK::Proc;
}

Runner* ScriptEvent::Target() const {
  auto* P = static_cast<ProcObj*>(FProc.P);
  if (!P || !P->Code) return nullptr;
  std::shared_ptr<RunnerLink> L = P->Owner.lock();
  return L ? L->Run : nullptr;
}

bool ScriptEvent::InvokeValues(std::vector<Value>& Args, Value* Result) const {
  Runner* R = Target();
  if (!R) return false;
  // Keep the procedure value alive: the handler may replace itself.
  Value Hold = FProc;
  auto* P = static_cast<ProcObj*>(Hold.P);
  Value V = R->Invoke(*P->Code, Args, P->Self.P ? &P->Self : nullptr);
  if (Result) *Result = std::move(V);
  return true;
}

bool ScriptEvent::Invoke(std::vector<EventArg>& Args, Variant* Result) const {
  Runner* R = Target();
  if (!R) return false;
  // Code and Sig point into this procedure and are still read after the call, when the handler may
  // have replaced FProc.
  Value Hold = FProc;
  const Routine& Code = *static_cast<ProcObj*>(Hold.P)->Code;
  const Signature& Sig = Code.Sig;
  if (Args.size() != Sig.Params.size())
    throw EScriptError("Event handler '" + Code.Name + "' takes " +
                       std::to_string(Sig.Params.size()) + " arguments, " +
                       std::to_string(Args.size()) + " given");
  std::vector<Value> Vals;
  Vals.reserve(Args.size());
  for (size_t I = 0; I < Args.size(); ++I) {
    const Type* T = Sig.Params[I].T;
    if (!Args[I].IsObject) {
      Vals.push_back(FromVariant(Args[I].V, T));
      continue;
    }
    if (T->Kind != TypeKind::Class)
      throw EScriptError("Event handler '" + Code.Name + "': parameter '" + Sig.Params[I].Name +
                         "' is not an object");
    Vals.push_back(ObjectValue(R->Prog(), Args[I].Obj, T->Class));
  }
  Value V;
  if (!InvokeValues(Vals, &V)) return false;
  // By-reference parameters wrote into Vals, so only Var and Out entries are converted back.
  for (size_t I = 0; I < Args.size(); ++I) {
    const Param& P = Sig.Params[I];
    if (P.Mode != ParamMode::Var && P.Mode != ParamMode::Out) continue;
    if (Args[I].IsObject)
      Args[I].Obj = ObjectOf(Vals[I], P.Name);
    else
      Args[I].V = ToVariant(Vals[I], P.T);
  }
  if (Result) *Result = Sig.Result ? ToVariant(V, Sig.Result) : Variant();
  return true;
}

} // namespace kx::pascal
