/*
 * Reads the arguments of built-in functions out of variants, leaving most conversions to Variant
 * itself and sending doubles bound for integers through one checked cast.
 */
#include "expr/ExprArgs.h"

#include "base/Exceptions.h"
#include "base/SysUtils.h"

#include <cmath>
#include <limits>

namespace kx {

namespace {

// 2^63: the first double beyond the 64-bit range (doubles of this size are
// whole numbers, so a cut or rounded value below it converts exactly).
constexpr double Int64Bound = 9223372036854775808.0;

// Whole is the cut or rounded form of Original, which is kept for the error texts.
int64_t ToInt64(double Whole, double Original) {
  if (!std::isfinite(Original))
    throw EConvertError("Value " + FloatToStr(Original) + " is not a finite number");
  // The bounds differ because -2^63 fits in an int64_t and 2^63 does not.
  if (!(Whole >= -Int64Bound && Whole < Int64Bound))
    throw EConvertError("Value " + FloatToStr(Original) +
                        " is out of the range of a 64-bit integer");
  return int64_t(Whole);
}

} // namespace

// The view lasts only as long as V and Buf stay unchanged, so two arguments held together need
// separate buffers.
std::string_view TextArg(const Variant& V, std::string& Buf) {
  if (V.IsString()) return V.GetString();
  Buf = V.AsString();
  return Buf;
}

double DoubleArg(const Variant& V) {
  return V.AsDouble();
}

int64_t Int64Arg(const Variant& V) {
  if (V.IsInteger()) return V.GetInt();
  if (V.IsString()) {
    // Whole-number texts are read directly, since a double would lose digits beyond 2^53.
    int64_t I;
    if (TryStrToInt64(V.GetString(), I)) return I;
  }
  return RoundToInt64(V.AsDouble());
}

int32_t Int32Arg(const Variant& V) {
  const int64_t I = Int64Arg(V);
  // The check runs on the 64-bit value, before the cast could drop its upper bits.
  CheckRange(I, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
             "a 32-bit integer");
  return int32_t(I);
}

bool BoolArg(const Variant& V) {
  return V.AsBoolean();
}

Currency CurrencyArg(const Variant& V) {
  return V.AsCurrency();
}

TDateTime DateTimeArg(const Variant& V) {
  return V.AsDateTime();
}

long double ExtendedArg(const Variant& V) {
  return static_cast<long double>(V.AsDouble());
}

int64_t TruncToInt64(double D) {
  return ToInt64(std::trunc(D), D);
}

int64_t RoundToInt64(double D) {
  // The default rounding mode is ties-to-even.
  return ToInt64(std::nearbyint(D), D);
}

void CheckRange(int64_t V, int64_t Lo, int64_t Hi, std::string_view What) {
  if (V < Lo || V > Hi)
    throw EConvertError("Value " + IntToStr(V) + " is out of the range of " + std::string(What));
}

} // namespace kx
