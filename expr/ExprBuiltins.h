// Implementations of the built-in rows that work on their argument values
// alone (text, number, choice and logic functions). The table in
// ExprFunctions.cpp points at them.
#pragma once

#include "expr/ExprFunctions.h"

namespace kx {

Variant FnLength(TFuncCall& Call);
Variant FnUpper(TFuncCall& Call);
Variant FnLower(TFuncCall& Call);
Variant FnTrim(TFuncCall& Call);
Variant FnConcat(TFuncCall& Call);
Variant FnNewLine(TFuncCall& Call);
Variant FnCStr(TFuncCall& Call);
Variant FnRound(TFuncCall& Call);
Variant FnTrunc(TFuncCall& Call);
Variant FnPower(TFuncCall& Call);
Variant FnDate(TFuncCall& Call);
Variant FnTime(TFuncCall& Call);
Variant FnNull(TFuncCall& Call);
Variant FnIIF(TFuncCall& Call);
Variant FnNz(TFuncCall& Call);
Variant FnIfZ(TFuncCall& Call);
Variant FnIfE(TFuncCall& Call);
Variant FnMaxV(TFuncCall& Call);
Variant FnMinV(TFuncCall& Call);
Variant FnBlock(TFuncCall& Call);

} // namespace kx
