/*
 * Turns the exception that ends a script run into what leaves the run, and later into text for the
 * user. ConvertRunError wraps an interpreter error in an EScriptRunError that carries its place,
 * and passes an exception object through as it is, noting the place in one process-wide record
 * behind a mutex. GetLastScriptErrorText answers from that record when the serial matches. Both
 * text functions end in ErrorText.
 */
#include "script/ScriptErrors.h"

#include "base/PublicErrors.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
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
  std::string ClassName, ModuleName, ProcName;
  TScriptKind ModuleKind = TScriptKind(0);
  int Line = 0;
};

std::mutex LastErrorLock;
TScriptLastError LastError;

std::string ErrorText(const std::string& Msg, const std::string& Class, const std::string& Module,
                      TScriptKind Kind, const std::string& Proc, int Line) {
  // The line breaks travel inside the arguments because the layout string has none: class
  // "EDivByZero" becomes "Exception class: EDivByZero" and a break before "Module name:".
  const std::vector<Variant> Args{Variant(Msg + "\n\n"), Variant(Class + "\n"),
                                  Variant(Module + "\n"), Variant(ScriptKindToStr(Kind) + "\n"),
                                  Variant(Proc)};
  const std::string Text = FormatMessage(rsscripterrormsg, Args);
  if (Line <= 0) return Text;
  return Text + "\n" + FormatMessage(rsscripterrorline, {Variant(Line)});
}

// The module an error arose in: the running one, and the included module
// when the statement came from one ("WebMain: Lib").
std::string ErrorModuleName(const TScriptData* Module, const pascal::ErrorPlace& At) {
  std::string Name = Module ? GetDisplayName(*Module) : std::string();
  const std::string& Included = At.Valid ? At.Module() : std::string();
  // Compared with the module's Name, not its display name: for a web form the latter is the
  // caption and would not match.
  if (!Included.empty() && !(Module && Included == Module->Name)) {
    if (!Name.empty()) Name.append(": ");
    Name.append(Included);
  }
  return Name;
}

} // namespace

std::exception_ptr ConvertRunError(const std::exception_ptr& E, const pascal::ErrorPlace& At,
                                   const TScriptData* Module, const std::string& ClassName) {
  const std::string ModuleName = ErrorModuleName(Module, At);
  const TScriptKind Kind = Module ? Module->Kind : TScriptKind(0);
  const std::string Proc = !At.Routine.empty() ? At.Routine : At.Host;
  const int Line = At.Valid ? At.Pos.Line : 0;
  std::string Msg;
  try {
    std::rethrow_exception(E);
  } catch (const EScriptRunError&) {
    // This handler must stand before the std::exception one, or the outer run's place would
    // replace the inner one.
    return E; // a nested run's error, already converted
  } catch (const std::exception& X) {
    if (At.Source != pascal::ErrorSource::Interpreter) {
      auto* K = dynamic_cast<const Exception*>(&X);
      std::lock_guard L(LastErrorLock);
      // An exception that is not a kx Exception has no serial and is stored with 0, so the record
      // then matches nothing.
      LastError = {K ? K->Serial() : 0, ClassName, ModuleName, Proc, Kind, Line};
      // The same object goes on, so its serial still fits the record.
      return E;
    }
    Msg = X.what();
  } catch (...) {
    return E;
  }
  return std::make_exception_ptr(EScriptRunError(Msg, ClassName, ModuleName, Kind, Proc, Line));
}

std::string GetScriptErrorText(const EScriptRunError& E) {
  return ErrorText(E.Message(), E.ClassName(), E.ModuleName(), E.ModuleKind(), E.ProcName(),
                   E.Line());
}

std::optional<std::string> GetLastScriptErrorText(const std::exception& E) {
  auto* K = dynamic_cast<const Exception*>(&E);
  if (!K) return std::nullopt;
  TScriptLastError R;
  {
    std::lock_guard L(LastErrorLock);
    // The test for 0 keeps an exception without a serial from matching an empty record.
    if (LastError.Serial == 0 || LastError.Serial != K->Serial()) return std::nullopt;
    // Copied out so that the text is built without holding the lock.
    R = LastError;
  }
  return ErrorText(PublicErrorText(E), R.ClassName, R.ModuleName, R.ModuleKind, R.ProcName, R.Line);
}

void ClearLastScriptError() {
  std::lock_guard L(LastErrorLock);
  LastError = {};
}

} // namespace kx
