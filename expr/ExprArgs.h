// The argument converters of the built-in functions: one set for every row,
// following the variant rules (a text reads as a number in the process-wide
// format, so "12,5" is 12.5; True is -1), and integer conversions that raise
// EConvertError for a value that is not finite or lies outside the
// parameter's range instead of wrapping.
#pragma once

#include "base/Variant.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

// The text of V (Null gives ""). A text value is viewed without a copy;
// any other value is converted into Buf, which the view then points into.
std::string_view TextArg(const Variant& V, std::string& Buf);
double DoubleArg(const Variant& V);
// A whole number; a fraction rounds half to even, as variants do.
int64_t Int64Arg(const Variant& V);
int32_t Int32Arg(const Variant& V);
// Numbers: non-zero is true; texts "True", "False" or a number.
bool BoolArg(const Variant& V);
Currency CurrencyArg(const Variant& V);
TDateTime DateTimeArg(const Variant& V);
// A double widened to the 80-bit extended type, exactly.
long double ExtendedArg(const Variant& V);

// D cut toward zero, or rounded half to even, as a 64-bit integer.
int64_t TruncToInt64(double D);
int64_t RoundToInt64(double D);
// Raises EConvertError unless Lo <= V <= Hi (a result or argument range).
void CheckRange(int64_t V, int64_t Lo, int64_t Hi, std::string_view What);

} // namespace kx
