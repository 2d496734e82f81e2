// RaiseException and the helpers that tell scripts about the exception being
// handled (ExceptionType, ExceptionParam, ExceptionToString). Raised errors
// are ordinary exceptions of the engine: try/except and "on E: Exception"
// catch them, and E.Message is the raised text.
#include "pascal/SystemUnitParts.h"

#include "pascal/Errors.h"
#include "pascal/Runner.h"

namespace kx::pascal {

namespace {

using K = TScriptErrorKind;

constexpr int KindCount = int(K::erCustomError) + 1;

const char* const KindNames =
    "(erNoError, erCannotImport, erInvalidType, erInternalError, erInvalidHeader, "
    "erInvalidOpcode, erInvalidOpcodeParameter, erNoMainProc, erOutOfGlobalVarsRange, "
    "erOutOfProcRange, erOutOfRange, erOutOfStackRange, erTypeMismatch, erUnexpectedEof, "
    "erVersionError, erDivideByZero, erMathError, erCouldNotCallProc, erOutofRecordRange, "
    "erOutOfMemory, erException, erNullPointerException, erNullVariantError, "
    "erInterfaceNotSupported, erCustomError)";

const char* const KindTexts[KindCount] = {
    "No error",
    "Cannot import",
    "Invalid type",
    "Internal error",
    "Invalid header",
    "Invalid opcode",
    "Invalid opcode parameter",
    "No main procedure",
    "Out of global variables range",
    "Out of procedure range",
    "Out of range",
    "Out of stack range",
    "Type mismatch",
    "Unexpected end of file",
    "Version error",
    "Division by zero",
    "Math error",
    "Could not call procedure",
    "Out of record fields range",
    "Out of memory",
    "Exception",
    "Null pointer exception",
    "Null variant error",
    "Interface not supported",
    "",
};

// The class a script catches a raised kind by: the one the engine itself
// raises for the same failure, Exception for the others.
const char* ClassOfKind(K Kind) {
  switch (Kind) {
  case K::erDivideByZero:
    return "EDivByZero";
  case K::erMathError:
    return "EMathError";
  case K::erOutOfRange:
    return "ERangeError";
  case K::erOutOfStackRange:
    return "EStackOverflow";
  case K::erOutOfMemory:
    return "EOutOfMemory";
  case K::erTypeMismatch:
    return "EInvalidCast";
  case K::erNullPointerException:
    return "EAccessViolation";
  default:
    return "Exception";
  }
}

K KindArg(HostCall& C, size_t I) {
  int64_t V = C.Arg(I).I;
  return V >= 0 && V < KindCount ? K(V) : K::erCustomError;
}

// The message of a raised error: the parameter itself for the kinds that
// carry a message, else the kind's text.
std::string RaisedMessage(K Kind, const std::string& Param) {
  if (Kind == K::erCustomError || Kind == K::erException) return Param;
  return ScriptErrorText(Kind, Param);
}

// The exception whose handler runs now, innermost first; null outside handlers.
const std::exception* Handled(HostCall& C, std::exception_ptr& Keep) {
  if (C.Run.Handling.empty()) return nullptr;
  Keep = C.Run.Handling.back();
  try {
    std::rethrow_exception(Keep);
  } catch (const std::exception& E) {
    return &E; // lives as long as Keep
  } catch (...) {
  }
  return nullptr;
}

} // namespace

std::string ScriptErrorText(TScriptErrorKind Kind, const std::string& Param) {
  int I = int(Kind);
  if (I < 0 || I >= KindCount || Kind == K::erCustomError) return Param;
  std::string T = KindTexts[I];
  if (Param.empty()) return T;
  if (Kind == K::erCannotImport) return T + " " + Param;
  return T + ": " + Param;
}

ERaisedError::ERaisedError(TScriptErrorKind Kind, std::string Param)
    : Exception(RaisedMessage(Kind, Param)), FKind(Kind), FParam(std::move(Param)),
      FClassName(ClassOfKind(Kind)) {}

TScriptErrorKind ScriptErrorKindOf(const std::exception& E) {
  if (auto* R = dynamic_cast<const ERaisedError*>(&E)) return R->Kind();
  if (dynamic_cast<const EDivByZero*>(&E) || dynamic_cast<const EZeroDivide*>(&E))
    return K::erDivideByZero;
  if (dynamic_cast<const EMathError*>(&E)) return K::erMathError;
  if (dynamic_cast<const ERangeError*>(&E)) return K::erOutOfRange;
  if (dynamic_cast<const EStackOverflow*>(&E)) return K::erOutOfStackRange;
  if (dynamic_cast<const EOutOfMemory*>(&E)) return K::erOutOfMemory;
  if (dynamic_cast<const EInvalidCast*>(&E)) return K::erTypeMismatch;
  if (dynamic_cast<const EAccessViolation*>(&E)) return K::erNullPointerException;
  return K::erException;
}

namespace sysunit {

void AddErrors(Decls& D) {
  Ty(D, "TIFException", KindNames);
  Ty(D, "TPSError", "TIFException");
  Fn(D, "procedure RaiseException(Ex: TIFException; const Param: String)",
     [](HostCall& C) { throw ERaisedError(KindArg(C, 0), Str(C, 1)); });
  Fn(D, "function ExceptionToString(Ex: TIFException; const Param: String): String",
     [](HostCall& C) { RetStr(C, ScriptErrorText(KindArg(C, 0), Str(C, 1))); });
  Fn(D, "function ExceptionType: TIFException", [](HostCall& C) {
    std::exception_ptr Keep;
    const std::exception* E = Handled(C, Keep);
    RetInt(C, int64_t(E ? ScriptErrorKindOf(*E) : K::erNoError));
  });
  Fn(D, "function ExceptionParam: String", [](HostCall& C) {
    std::exception_ptr Keep;
    const std::exception* E = Handled(C, Keep);
    if (!E) return RetStr(C, "");
    if (auto* R = dynamic_cast<const ERaisedError*>(E)) return RetStr(C, R->Param());
    // A message that only repeats the kind's text adds nothing to it, so that
    // ExceptionToString(ExceptionType, ExceptionParam) does not say it twice.
    TScriptErrorKind Kind = ScriptErrorKindOf(*E);
    if (Kind != K::erException && ScriptErrorText(Kind, "") == E->what()) return RetStr(C, "");
    RetStr(C, E->what());
  });
  Fn(D, "procedure RaiseLastException", [](HostCall& C) {
    if (C.Run.Handling.empty()) return;
    std::rethrow_exception(C.Run.Handling.back());
  });
}

} // namespace sysunit

} // namespace kx::pascal
