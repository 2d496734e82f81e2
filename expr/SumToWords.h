// A money amount in Russian words, for printed documents and labels: the
// built-ins TOWORDS and RURTOWORDS and the script functions ToWords and
// RurToWords. It speaks only Russian: with any other configured Language
// the text is "Unsupported".
#pragma once

#include "base/Variant.h"

#include <string>

namespace kx {

// The whole rubles of Value (at most 12 digits, else empty text) by groups
// of three digits; WithKopecks appends the ruble word and the kopecks as two
// digits with the kopeck word: "сто двадцать три рубля 45 копеек". Without
// kopecks the rubles are cut, not rounded, and the text keeps the blank of
// its last word. A negative amount is spelt from its absolute value after
// "минус " (none when all spelt is zero).
std::string SumToWords(Currency Value, bool WithKopecks);
// The same for a number: 10^12 or more (in absolute value) gives empty text
// before any conversion to currency; NaN raises EConvertError.
std::string SumToWords(double Value, bool WithKopecks);

} // namespace kx
