// The runners of compiled modules for one session: the session's "WebMain"
// runner and every form record set's runner (TPascalRunScript), and the
// runners of the design's web-expression modules (TPascalExtRunManager).
// A runner holds its own engine runner over the module's shared program, so
// the sessions of a design run the same code in parallel, each with its own
// globals. A failed run leaves as described in script/ScriptErrors.h. The
// main block of a module never runs and Write/WriteLn output is dropped.
#pragma once

#include "data/ScriptPorts.h"
#include "script/ScriptOptions.h"

#include <memory>
#include <vector>

namespace kx {

namespace pascal {
class Runner;
}

class TPascalRunScript : public TRunScript {
public:
  TPascalRunScript(TSession& ASession, const TScriptOptions& Options);
  ~TPascalRunScript() override;

  // A module without compiled code loads nothing (false); a program that
  // cannot be set up is logged ("Load bin failed." and the module) and
  // loads nothing either.
  bool LoadBin() override;
  // "Session" = the session; a web-expression module's "Self" = nil.
  void BindVars() override;
  // "Self" and the form's own variable = the record set's form; each named
  // control's variable = that control; for a main form each sub-form's
  // variable = that sub-form record set's form.
  void BindForm(TSsRecordSet& RecordSet) override;
  // Runs the procedure or function Name (case-insensitive); false when the
  // module has none. Result is a function's result.
  bool TryRunProc(std::string_view Name, const std::vector<Variant>& Args, Variant& Result,
                  uint32_t Flags = 0) override;

  // The engine runner; null until a module is loaded.
  pascal::Runner* Exec() const { return FRunner.get(); }

private:
  int FMaxRunTime;
  std::unique_ptr<pascal::Runner> FRunner;
};

class TPascalExtRunManager : public TExtRunManager {
public:
  explicit TPascalExtRunManager(const TScriptOptions& Options) : FOptions(Options) {}
  ~TPascalExtRunManager() override;

  // One runner per web-expression module of the session's design, in module
  // order, loaded (a module without code gives an empty runner) and bound.
  void Init() override;
  bool TryRunFunc(int ModuleIndex, std::string_view Name, const std::vector<Variant>& Args,
                  Variant& Result) override;
  // Null and NotWebExpression for a function no web-expression module
  // binds; NoExecutor without a loaded runner of the binding module or
  // without its "Self"; NotFound when the module lacks the routine. Calls
  // nest (a function may evaluate an expression that calls it again): each
  // puts back the "Self" it found.
  TExtCallStatus CallExtFunc(int Index, TkxForm* Self, std::span<const Variant> Args,
                             Variant& Result) override;
  std::optional<std::string> ScriptErrorText(const std::exception& E) const override;
  // The engine runner of the first runner of Module; null when none.
  pascal::Runner* FindExec(const TScriptData* Module) const;
  int Count() const { return int(FRunners.size()); }

private:
  TPascalRunScript* FindRunner(const TScriptData* Module) const;

  TScriptOptions FOptions;
  std::vector<std::unique_ptr<TPascalRunScript>> FRunners;
};

} // namespace kx
