// The digits and layouts the float conversions share (FloatToStr,
// FloatToStrF, CurrToStr, FormatFloat's patterns, Format's %e %f %g %n %m): a
// double or a currency as the decimal digits the platform rounds from, and
// FloatToStrF's layouts of them. Internal to base/; SysUtils.h is the public
// header.
#pragma once

#include "base/FormatSettings.h"
#include "base/SysUtils.h"
#include "base/Variant.h"

#include <string>

namespace kx::floattext {

// A finite non-negative number as decimal digits: value = 0.Digits x 10^Exp,
// Digits without leading or trailing zeros (empty for zero).
struct TDecimal {
  std::string Digits;
  int Exp = 0;
};

void StripTrailingZeros(TDecimal& D);
// Keeps the first Keep digits, rounding half away from zero on the digits.
void RoundToDigits(TDecimal& D, int Keep);
// The value rounded to Sig significant digits (FloatTexts.cpp says how TiesUp
// rounds).
TDecimal ToDecimal(double AbsV, int Sig, bool TiesUp = false);
// The integer digits ("" when the integer part is zero) and exactly Frac
// fraction digits of D.
void FixedParts(const TDecimal& D, int Frac, std::string& Int, std::string& FracText);
// Infinite and NaN values print as the platform's runtime does: true, and Out
// set.
bool SpecialFloatText(double V, std::string& Out);

// A number as the float conversions see it: its sign and its digits, from a
// double (17 digits), from the extended number Format receives (21 digits)
// or exactly from a currency's scaled integer.
struct TShownFloat {
  bool Negative = false;
  TDecimal Digits; // empty for zero
  bool NearHalf = true;
  int ExpDigits = 3; // of the exponent form a too long fixed text takes
};

TShownFloat ShownDouble(double V, int Sig);
TShownFloat ShownCurrency(Currency C);
// FloatToStrF's layouts of a finite number. Digits of -1 asks for the
// default: 2 decimals, or the currency's decimals.
std::string ShownFloatText(const TShownFloat& F, TFloatFormat Format, int Precision, int Digits,
                           const TFormatSettings& FS);

} // namespace kx::floattext
