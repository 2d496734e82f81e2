// Pascal-style conversions between numbers, dates and text: FormatFloat,
// FloatToStr, FormatDateTime, StrToFloat, StrToDate, Format and friends.
// Every function without an explicit settings argument uses one snapshot of
// the process-wide settings. The C locale never takes part.
// Implemented by concern: FloatTexts.cpp (a double's digits, FloatToStr,
// FloatToStrF, CurrToStr), FloatPatterns.cpp (FormatFloat),
// NumberConversions.cpp (integers, reading floats and currencies),
// DateTimeTexts.cpp (dates and times) and FormatDirectives.cpp (Format).
#pragma once

#include "base/FormatSettings.h"
#include "base/Variant.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// --- integers ---
std::string IntToStr(int64_t V);
std::string IntToHex(uint64_t V, int Digits);
// Pascal integer syntax: leading blanks, an optional sign, then decimal digits,
// or "$", "x", "0x" and hex digits, "&" and octal digits, "%" and binary
// digits (those give the bit pattern: "$FFFFFFFF" is -1 for an Integer).
bool TryStrToInt(std::string_view S, int32_t& V);
bool TryStrToInt64(std::string_view S, int64_t& V);
int32_t StrToInt(std::string_view S); // raises EConvertError "\"S\" is an invalid integer"
int64_t StrToInt64(std::string_view S);
int32_t StrToIntDef(std::string_view S, int32_t Def);

// --- floats ---
enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };
std::string FloatToStr(double V); // ffGeneral, 15 digits
std::string FloatToStr(double V, const TFormatSettings& FS);
std::string FloatToStrF(double V, TFloatFormat Format, int Precision, int Digits);
std::string FloatToStrF(double V, TFloatFormat Format, int Precision, int Digits,
                        const TFormatSettings& FS);
// Delphi format patterns: "0", "#", ".", ",", "E+", "E-", quoted text, ";" sections.
std::string FormatFloat(std::string_view Pattern, double V);
std::string FormatFloat(std::string_view Pattern, double V, const TFormatSettings& FS);
std::string CurrToStr(Currency V); // all four decimals, trailing zeros dropped
std::string CurrToStr(Currency V, const TFormatSettings& FS);
// Reads a float with the decimal separator of the settings and no thousand
// separators; with a decimal separator other than "." a "." makes the text invalid.
bool TryStrToFloat(std::string_view S, double& V);
bool TryStrToFloat(std::string_view S, double& V, const TFormatSettings& FS);
// Raises EConvertError "\"S\" is an invalid float".
double StrToFloat(std::string_view S);
// Reads a currency exactly to four decimals; a half beyond them rounds to even.
bool TryStrToCurr(std::string_view S, Currency& V);

// --- dates and times (TDateTime: days since 1899-12-30) ---
std::string FormatDateTime(std::string_view Pattern, TDateTime D);
std::string FormatDateTime(std::string_view Pattern, TDateTime D, const TFormatSettings& FS);
std::string DateToStr(TDateTime D);     // short date format
std::string TimeToStr(TDateTime D);     // long time format
std::string DateTimeToStr(TDateTime D); // short date, and the long time unless midnight
std::string DateToStr(TDateTime D, const TFormatSettings& FS);
std::string TimeToStr(TDateTime D, const TFormatSettings& FS);
std::string DateTimeToStr(TDateTime D, const TFormatSettings& FS);
bool TryStrToDate(std::string_view S, TDateTime& D);
bool TryStrToDate(std::string_view S, TDateTime& D, const TFormatSettings& FS);
bool TryStrToTime(std::string_view S, TDateTime& D);
bool TryStrToTime(std::string_view S, TDateTime& D, const TFormatSettings& FS);
bool TryStrToDateTime(std::string_view S, TDateTime& D);
bool TryStrToDateTime(std::string_view S, TDateTime& D, const TFormatSettings& FS);
TDateTime StrToDate(std::string_view S);     // EConvertError "\"S\" is not a valid date format"
TDateTime StrToTime(std::string_view S);     // EConvertError "\"S\" is not a valid time"
TDateTime StrToDateTime(std::string_view S); // EConvertError naming the date or the time part

// --- Format ---
// Pascal's Format: %s %d %u %x %f %e %g %n %m %p with index ("%0:s"), width,
// "-" and precision, "*" from the arguments, "%%". A directive whose argument is
// missing or of the wrong kind raises EConvertError and never reads past the
// arguments.
std::string Format(std::string_view Fmt, std::initializer_list<Variant> Args);
std::string Format(std::string_view Fmt, const TVariantArray& Args);
std::string Format(std::string_view Fmt, const TVariantArray& Args, const TFormatSettings& FS);
// Int32Args[I] marks Args[I] as a 32-bit Integer: %x and %u then show its 32
// bits (-5 is FFFFFFFB and 4294967291), as the platform does for an Integer.
std::string Format(std::string_view Fmt, const TVariantArray& Args,
                   const std::vector<bool>& Int32Args);

} // namespace kx
