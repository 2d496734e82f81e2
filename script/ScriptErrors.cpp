#include "script/ScriptErrors.h"

#include "base/SysUtils.h"
#include "base/Variant.h"
#include "pascal/Runner.h"
#include "script/ScriptMessages.h"
#include "script/ScriptModules.h"

#include <mutex>

namespace kx {

namespace {

// The record of the last error that left a script as an exception object.
// Copies only: the exception itself belongs to another thread's request.
struct TScriptLastError {
  uint64_t Serial = 0; // 0: none recorded
  std::string Message, ClassName, ModuleName, ProcName;
  TScriptKind ModuleKind = TScriptKind(0);
};

std::mutex LastErrorLock;
TScriptLastError LastError;

std::string ErrorText(const std::string& Msg, const std::string& Class, const std::string& Module,
                      TScriptKind Kind, const std::string& Proc) {
  const std::vector<Variant> Args{Variant(Msg + "\n\n"), Variant(Class + "\n"),
                                  Variant(Module + "\n"), Variant(ScriptKindToStr(Kind) + "\n"),
                                  Variant(Proc)};
  try {
    return Format(rsscripterrormsg.Text(), Args);
  } catch (const std::exception&) {
    return Format(rsscripterrormsg.Default(), Args); // a broken translation
  }
}

} // namespace

std::exception_ptr ConvertRunError(const std::exception_ptr& E, const pascal::ErrorPlace& At,
                                   const TScriptData* Module, const std::string& ClassName) {
  const std::string ModuleName = Module ? GetDisplayName(*Module) : std::string();
  const TScriptKind Kind = Module ? Module->Kind : TScriptKind(0);
  const std::string Proc = !At.Routine.empty() ? At.Routine : At.Host;
  std::string Msg;
  try {
    std::rethrow_exception(E);
  } catch (const EScriptRunError&) {
    return E; // a nested run's error, already converted
  } catch (const std::exception& X) {
    if (At.Source != pascal::ErrorSource::Interpreter) {
      auto* K = dynamic_cast<const Exception*>(&X);
      std::lock_guard L(LastErrorLock);
      LastError = {K ? K->Serial() : 0, X.what(), ClassName, ModuleName, Proc, Kind};
      return E;
    }
    Msg = X.what();
  } catch (...) {
    return E;
  }
  return std::make_exception_ptr(EScriptRunError(Msg, ClassName, ModuleName, Kind, Proc));
}

std::string GetScriptErrorText(const EScriptRunError& E) {
  return ErrorText(E.Message(), E.ClassName(), E.ModuleName(), E.ModuleKind(), E.ProcName());
}

std::optional<std::string> GetLastScriptErrorText(const std::exception& E) {
  auto* K = dynamic_cast<const Exception*>(&E);
  if (!K) return std::nullopt;
  TScriptLastError R;
  {
    std::lock_guard L(LastErrorLock);
    if (LastError.Serial == 0 || LastError.Serial != K->Serial()) return std::nullopt;
    R = LastError;
  }
  return ErrorText(R.Message, R.ClassName, R.ModuleName, R.ModuleKind, R.ProcName);
}

void ClearLastScriptError() {
  std::lock_guard L(LastErrorLock);
  LastError = {};
}

} // namespace kx
