// The system unit of the script engine: the routines, types and constants that
// every script sees without declaring them (text and number conversions that
// follow the process format settings, date functions, Variant helpers,
// RaiseException and its kinds). The compiler declares them in its built-in
// scope, beneath the host's declarations, so a host API that declares a routine
// or type of the same name replaces the built-in one instead of clashing.
#pragma once

#include "pascal/Types.h"

#include "base/Exceptions.h"

#include <string>
#include <vector>

namespace kx::pascal {

// One declaration as Pascal text: a type ("(a, b)", "set of TFoo"), a constant
// expression, or a routine header bound to its implementation.
struct SystemDecl {
  enum Kind : uint8_t { Type, Const, Function };
  Kind K = Function;
  std::string Name; // types and constants
  std::string Text;
  HostFn Fn;
};

// Every declaration in the order the compiler needs (types before their use).
const std::vector<SystemDecl>& SystemUnitDecls();

// Random and Randomize: one generator per thread (runners of different
// sessions run in parallel), seeded unpredictably on first use.
double RandomFraction();            // [0, 1)
int64_t RandomBelow(int64_t Range); // 0 .. Range - 1; 0 when Range <= 0
void Randomize();

// A whole real as an Int64 (Round, Trunc, Ceil, Floor): EInvalidOp outside
// Int64's range [-2^63, 2^63) and for a NaN, never a wrapped value.
int64_t RealToInt64(double R);

// The error kinds of RaiseException, ExceptionType and ExceptionToString, in
// the order of the script type TIFException.
enum class TScriptErrorKind : int {
  erNoError,
  erCannotImport,
  erInvalidType,
  erInternalError,
  erInvalidHeader,
  erInvalidOpcode,
  erInvalidOpcodeParameter,
  erNoMainProc,
  erOutOfGlobalVarsRange,
  erOutOfProcRange,
  erOutOfRange,
  erOutOfStackRange,
  erTypeMismatch,
  erUnexpectedEof,
  erVersionError,
  erDivideByZero,
  erMathError,
  erCouldNotCallProc,
  erOutofRecordRange,
  erOutOfMemory,
  erException,
  erNullPointerException,
  erNullVariantError,
  erInterfaceNotSupported,
  erCustomError,
};

// The text of an error kind with its parameter (ExceptionToString): the
// parameter itself for erCustomError.
std::string ScriptErrorText(TScriptErrorKind Kind, const std::string& Param);

// An error a script raised with RaiseException. It reports the class name
// that scripts catch it by (Exception for a custom error, EDivByZero for
// erDivideByZero...) and keeps its kind and parameter for ExceptionType and
// ExceptionParam.
class ERaisedError : public Exception {
public:
  ERaisedError(TScriptErrorKind Kind, std::string Param);
  const char* ClassName() const noexcept override { return FClassName; }
  TScriptErrorKind Kind() const { return FKind; }
  const std::string& Param() const { return FParam; }

private:
  TScriptErrorKind FKind;
  std::string FParam;
  const char* FClassName;
};

// The kind a script sees for any exception: the raised kind of an ERaisedError,
// a kind for the interpreter's own errors (division by zero, range, nil...),
// erException for everything else.
TScriptErrorKind ScriptErrorKindOf(const std::exception& E);

} // namespace kx::pascal
