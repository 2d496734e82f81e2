#include "expr/ExprBuiltins.h"

#include "base/DateUtils.h"
#include "base/Exceptions.h"
#include "base/TextHelpers.h"
#include "base/Utf8.h"
#include "expr/ExprTree.h"

#include <cmath>

namespace kx {

namespace {

// A decimals count for rounding; values far outside any sensible range are
// cut so that the conversion to an integer stays defined.
int DigitsOf(const Variant& V) {
  double D = V.AsDouble();
  if (std::isnan(D)) return 0;
  return int(std::clamp(D, -400.0, 400.0));
}

Variant Extreme(TFuncCall& Call, TBinOp Op, const char* OpText) {
  if (Call.Args.empty()) return Variant::Null();
  Variant Best = Call.Args[0];
  for (size_t I = 1; I < Call.Args.size(); ++I) {
    Variant Better;
    ApplyBinaryOp(Op, OpText, Call.Args[I], Best, Call.Node.Args[I]->Position, Better);
    if (Better.IsBoolean() && Better.GetBool()) Best = Call.Args[I];
  }
  return Best;
}

} // namespace

Variant FnLength(TFuncCall& Call) {
  return int64_t(Utf8Length(Call.Args[0].AsString()));
}

Variant FnUpper(TFuncCall& Call) {
  return Utf8UpperCase(Call.Args[0].AsString());
}

Variant FnLower(TFuncCall& Call) {
  return Utf8LowerCase(Call.Args[0].AsString());
}

Variant FnTrim(TFuncCall& Call) {
  return Trim(Call.Args[0].AsString());
}

// Null arguments count as empty text.
Variant FnConcat(TFuncCall& Call) {
  std::string S;
  for (const Variant& A : Call.Args)
    S += A.AsString();
  return Trim(S);
}

Variant FnNewLine(TFuncCall&) {
  return "\n";
}

Variant FnCStr(TFuncCall& Call) {
  return Call.Args[0].AsString();
}

// Nudged away from zero first, so that a half stored a little below its
// exact value (2.675 as a double) still rounds up.
Variant FnRound(TFuncCall& Call) {
  double X = Call.Args[0].AsDouble();
  X += X * 2e-16;
  return RoundTo(X, DigitsOf(Call.Args[1]));
}

Variant FnTrunc(TFuncCall& Call) {
  const Variant& A = Call.Args[0];
  if (A.IsInteger()) return A.GetInt();
  double T = std::trunc(A.AsDouble());
  if (!(T >= -9223372036854775808.0 && T < 9223372036854775808.0))
    throw EIntOverflow("TRUNC: " + A.AsString() + " is outside the integer range");
  return int64_t(T);
}

Variant FnPower(TFuncCall& Call) {
  return std::pow(Call.Args[0].AsDouble(), Call.Args[1].AsDouble());
}

Variant FnDate(TFuncCall&) {
  return Variant::FromDateTime(Date());
}

Variant FnTime(TFuncCall&) {
  return Variant::FromDateTime(TimeOf(Now()));
}

Variant FnNull(TFuncCall&) {
  return Variant::Null();
}

// Only the chosen branch was evaluated; it is handed on without a copy.
Variant FnIIF(TFuncCall& Call) {
  const Variant& Cond = Call.Args[0];
  if (Cond.IsNull()) throw Exception(rsiifnulldetect);
  if (!Cond.IsBoolean()) throw Exception(rsiifparamnotlogic);
  return std::move(Call.Args[Cond.GetBool() ? 1 : 2]);
}

Variant FnNz(TFuncCall& Call) {
  return std::move(Call.Args[Call.Args[0].IsNull() ? 1 : 0]);
}

// Null does not equal 0, so a Null number stays Null.
Variant FnIfZ(TFuncCall& Call) {
  Variant& N = Call.Args[0];
  if (!N.IsNull() && N.AsDouble() == 0) return std::move(Call.Args[1]);
  return std::move(N);
}

Variant FnIfE(TFuncCall& Call) {
  Variant& S = Call.Args[0];
  if (!S.IsNull() && S.AsString().empty()) return std::move(Call.Args[1]);
  return std::move(S);
}

Variant FnMaxV(TFuncCall& Call) {
  return Extreme(Call, TBinOp::Gt, ">");
}

Variant FnMinV(TFuncCall& Call) {
  return Extreme(Call, TBinOp::Lt, "<");
}

// Every argument has been evaluated in order; no arguments give Null.
Variant FnBlock(TFuncCall& Call) {
  if (Call.Args.empty()) return Variant::Null();
  return std::move(Call.Args.back());
}

} // namespace kx
