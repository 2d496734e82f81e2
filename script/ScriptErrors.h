// Script run-time errors as the server sees them. A run that ends with an
// error of the interpreter itself (division by zero, range, nil, stack, the
// run-time limit, RaiseException) leaves as EScriptRunError, which names the
// module and the procedure; a run that ends with an exception object (one a
// host member raised, or one the script raised) leaves as that very object,
// and the module and procedure go to the process-wide record of the last such
// error, which a caller consults only for the exception it holds (matched by
// serial, never by address).
#pragma once

#include "base/Exceptions.h"
#include "data/ScriptPorts.h"

#include <exception>
#include <optional>
#include <string>

namespace kx {

namespace pascal {
struct ErrorPlace;
}

class EScriptRunError : public Exception {
public:
  EScriptRunError(std::string Msg, std::string ClassName, std::string ModuleName,
                  TScriptKind ModuleKind, std::string ProcName, int Line = 0)
      : Exception(std::move(Msg)), FClassName(std::move(ClassName)),
        FModuleName(std::move(ModuleName)), FModuleKind(ModuleKind), FProcName(std::move(ProcName)),
        FLine(Line) {}
  // The class scripts catch the error by ("EDivByZero", "Exception"...).
  const char* ClassName() const noexcept override { return FClassName.c_str(); }
  const std::string& ModuleName() const { return FModuleName; } // display name
  TScriptKind ModuleKind() const { return FModuleKind; }
  const std::string& ProcName() const { return FProcName; }
  int Line() const { return FLine; } // of the statement that raised it; 0: not known

private:
  std::string FClassName, FModuleName;
  TScriptKind FModuleKind;
  std::string FProcName;
  int FLine;
};

// What a failed run of Module leaves with (see the header comment); records
// the last script error when it is an exception object.
std::exception_ptr ConvertRunError(const std::exception_ptr& E, const pascal::ErrorPlace& At,
                                   const TScriptData* Module, const std::string& ClassName);

// The user text of a script error: message, class, module, kind, procedure
// and line.
std::string GetScriptErrorText(const EScriptRunError& E);
// The same from the record of the last script error when E is the exception
// it was made for; nothing otherwise. The message is the one a browser may
// see (a database error's text goes to the log).
std::optional<std::string> GetLastScriptErrorText(const std::exception& E);
// Forgets the record (tests).
void ClearLastScriptError();

} // namespace kx
