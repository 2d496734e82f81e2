// How the expression tests over real record sets compare results: as text.
#pragma once

#include "base/Variant.h"
#include "expr/ExprEval.h"
#include "expr/ExprTypes.h"

#include <cstdio>
#include <exception>
#include <string>

namespace kx::test {

// A value as the tests compare it: a text as it is, a number with a "."
// whatever the process-wide format, "null" for Null.
inline std::string Shown(const Variant& V) {
  if (V.IsEmptyOrNull()) return "null";
  if (V.IsString()) return V.AsString();
  char Buf[32];
  std::snprintf(Buf, sizeof Buf, "%.15g", V.AsDouble());
  return Buf;
}

// Text evaluated over RS, shown; a failure as "message @position" (or the
// message of any other exception).
inline std::string Eval(IExprRecordSet& RS, const std::string& Text) {
  try {
    return Shown(EvalExpr(Text, RS));
  } catch (const ECalcError& E) {
    return E.Message() + " @" + std::to_string(E.Position);
  } catch (const std::exception& E) {
    return E.what();
  }
}

} // namespace kx::test
