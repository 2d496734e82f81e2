/*
 * Runs the compiled modules for a session. TPascalRunScript wraps one runner: Script is set first,
 * LoadBin makes the runner, BindVars and BindForm fill its globals, and TryRunProc calls a
 * procedure. A new LoadBin drops the runner with its globals, so binding has to follow it.
 * TPascalExtRunManager holds such a wrapper for each web-expression module and finds it by the
 * module's address.
 */
#include "script/ScriptRunners.h"

#include "base/Logger.h"
#include "base/Variant.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "model/KxForm.h"
#include "pascal/Runner.h"
#include "pascal/StmtNodes.h"
#include "pascal/Value.h"
#include "script/ScriptErrors.h"
#include "script/ScriptModules.h"

namespace kx {

TPascalRunScript::TPascalRunScript(TSession& ASession, const TScriptOptions& Options)
    : TRunScript(ASession), FMaxRunTime(Options.MaxRunTime) {}

TPascalRunScript::~TPascalRunScript() = default;

bool TPascalRunScript::LoadBin() {
  // Reset first: after a failed load there is no runner, and the binding and calling methods then
  // do nothing.
  FRunner.reset();
  const TPascalScriptData* Module = TPascalScriptManager::Of(Script);
  if (!Module || !Module->Bin) return false;
  pascal::RunLimits Limits;
  Limits.MaxRunTime = FMaxRunTime;
  try {
    FRunner = std::make_unique<pascal::Runner>(Module->Bin, Limits);
  } catch (const std::exception& E) {
    WriteLog("Load bin failed.");
    WriteLog(GetDisplayName(*Module) + ": " + E.what());
    return false;
  }
  FRunner->Output = [](std::string_view) {};
  const pascal::Runner* Run = FRunner.get();
  // The callable is stored in the runner it points to, so Run cannot outlive its target; Module is
  // a plain pointer and must stay alive as long as the runner.
  FRunner->ConvertError = [Run, Module](const std::exception_ptr& E, const pascal::ErrorPlace& At) {
    return ConvertRunError(E, At, Module, pascal::ExceptionClassOf(E, Run->Prog())->Name);
  };
  return true;
}

void TPascalRunScript::BindVars() {
  if (!FRunner) return;
  FRunner->SetGlobalObject("Session", &Session());
  // Self stays nil in a web-expression module between calls; CallExtFunc sets it for the length of
  // one call.
  if (Script && Script->Kind == skWebExpr) FRunner->SetGlobalObject("Self", nullptr);
}

void TPascalRunScript::BindForm(TSsRecordSet& RecordSet) {
  if (!FRunner) return;
  TkxForm* Form = RecordSet.GetFormCopy();
  if (!Form) return;
  FRunner->SetGlobalObject("Self", Form);
  if (!Form->Name.empty()) FRunner->SetGlobalObject(Form->Name, Form);
  for (const auto& Owned : Form->ComponentList()) {
    // Components that are not controls, or have no name, get no global.
    if (Owned->Name.empty() || !dynamic_cast<TkxControl*>(Owned.get())) continue;
    FRunner->SetGlobalObject(Owned->Name, Owned.get());
  }
  // A main form's module also reaches its sub-forms by their names.
  if (Form->PId != 0) return;
  TSsRecordSets& Children = RecordSet.Forms();
  for (int I = 0; I < Children.Count(); ++I)
    if (TkxForm* Sub = Children.GetRecordSet(I)->GetFormCopy(); Sub && !Sub->Name.empty())
      FRunner->SetGlobalObject(Sub->Name, Sub);
}

bool TPascalRunScript::TryRunProc(std::string_view Name, const std::vector<Variant>& Args,
                                  Variant& Result, uint32_t /*Flags*/) {
  if (!FRunner) return false;
  return FRunner->TryCall(std::string(Name), Args, &Result);
}

TPascalExtRunManager::~TPascalExtRunManager() = default;

// Builds the list anew from the session's modules. A module that fails to load still gets its
// entry, with no runner inside, and calls to it report failure later.
void TPascalExtRunManager::Init() {
  FRunners.clear();
  if (!Session || !Session->MetaData()) return;
  const TScriptManager& Man = Session->GetScriptMan();
  for (int I = 0; I < Man.Count(); ++I) {
    TScriptData* Module = Man.GetScripts(I);
    if (Module->Kind != skWebExpr) continue;
    auto Run = std::make_unique<TPascalRunScript>(*Session, FOptions);
    Run->Script = Module;
    Run->LoadBin();
    Run->BindVars();
    FRunners.push_back(std::move(Run));
  }
}

TPascalRunScript* TPascalExtRunManager::FindRunner(const TScriptData* Module) const {
  for (const auto& R : FRunners)
    if (R->Script == Module) return R.get();
  return nullptr;
}

bool TPascalExtRunManager::TryRunFunc(int ModuleIndex, std::string_view Name,
                                      const std::vector<Variant>& Args, Variant& Result) {
  if (!Session || !Session->MetaData()) return false;
  const TScriptManager& Man = Session->GetScriptMan();
  // The index counts the manager's modules, not FRunners: with WebMain, ExprA, a form and ExprB in
  // the list, 3 means ExprB, which has the second runner.
  if (ModuleIndex < 0 || ModuleIndex >= Man.Count()) return false;
  TPascalRunScript* Run = FindRunner(Man.GetScripts(ModuleIndex));
  return Run && Run->TryRunProc(Name, Args, Result);
}

TExtCallStatus TPascalExtRunManager::CallExtFunc(int Index, TkxForm* Self,
                                                 std::span<const Variant> Args, Variant& Result) {
  // Set before any check, so the early returns leave Null and no old value.
  Result = Variant::Null();
  auto* Man = Session && Session->MetaData()
                  ? dynamic_cast<TPascalScriptManager*>(&Session->GetScriptMan())
                  : nullptr;
  if (!Man) return TExtCallStatus::NoExecutor;
  const TExprFunc& F = Man->Funcs().GetFuncs(Index);
  const TScriptData* Module = Man->GetScripts(F.ModuleIndex);
  // Init makes runners for web-expression modules only, so a function of another kind of module is
  // told apart here from one whose runner failed to load.
  if (Module->Kind != skWebExpr) return TExtCallStatus::NotWebExpression;
  TPascalRunScript* Run = FindRunner(Module);
  pascal::Runner* Exec = Run ? Run->Exec() : nullptr;
  pascal::Value Outer;
  // Keeps the Self in force now, which is not nil when the call is nested. If a function running
  // for form A calls one of the same module for form B, A is saved here and put back before the
  // outer function goes on.
  if (!Exec || !Exec->GetGlobal("Self", Outer)) return TExtCallStatus::NoExecutor;
  Exec->SetGlobalObject("Self", Self);
  struct TPutBack {
    pascal::Runner& Exec;
    const pascal::Value& Outer;
    // Done in a destructor so that Self is restored on an exception as well as on either return
    // below.
    ~TPutBack() { Exec.SetGlobal("Self", Outer); }
  } PutBack{*Exec, Outer};
  if (!Run->TryRunProc(F.OrigName, std::vector<Variant>(Args.begin(), Args.end()), Result))
    return TExtCallStatus::NotFound;
  return TExtCallStatus::Done;
}

std::optional<std::string> TPascalExtRunManager::ScriptErrorText(const std::exception& E) const {
  // An EScriptRunError carries its own place; other exceptions are looked up in the last-error
  // record and may yield nothing.
  if (auto* R = dynamic_cast<const EScriptRunError*>(&E)) return GetScriptErrorText(*R);
  return GetLastScriptErrorText(E);
}

// Null both for a module without an entry and for one that did not load. The manager keeps
// ownership, and the next Init ends the runner.
pascal::Runner* TPascalExtRunManager::FindExec(const TScriptData* Module) const {
  TPascalRunScript* Run = FindRunner(Module);
  return Run ? Run->Exec() : nullptr;
}

} // namespace kx
