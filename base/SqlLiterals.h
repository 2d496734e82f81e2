// The one writer of values into SQL text. Filters, lookup lists and report
// conditions are built by concatenation, and their values come from outside
// (filter pages, typed words, expressions over record fields), so every
// value reaches the text through one of these functions and never raw: a
// text is quoted with its quotes doubled, a number is written in the one
// form Firebird reads whatever the process-wide format settings say ("."
// as decimal point, no grouping), a date as 'yyyy-mm-dd' (Firebird reads
// '01/02/2024' month first and '01.02.2024' day first, so a date written in
// the process format would select other rows after a script changed it).
#pragma once

#include "base/Exceptions.h"
#include "base/Variant.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

// A value that has no SQL literal: a text with a NUL byte or invalid UTF-8,
// a number that is not finite.
KX_DECLARE_EXCEPTION(ESqlLiteralError, Exception);

// 'text' with every single quote doubled. Raises ESqlLiteralError for a NUL
// byte (the client library would cut the statement there) and for invalid
// UTF-8 (the UTF-8 connection refuses the whole statement).
std::string SqlTextLiteral(std::string_view Text);
// The decimal digits of V.
std::string SqlIntegerLiteral(int64_t V);
// The shortest text that reads back as V: "1.5", "-3", "1e-05",
// "1.2345678901234568e+20". Firebird reads exact numerics of up to 18
// digits only, so longer ones are written with an exponent (a double).
// Raises ESqlLiteralError for NaN and infinities.
std::string SqlNumberLiteral(double V);
// Whether Text is a plain decimal: an optional "-", digits, optionally "."
// and digits ("1.5", "-0.25", "10"; not "1,5", "+1", "1e3", ".5", "1 000").
bool IsSqlDecimal(std::string_view Text);
// A plain decimal as a literal: itself when it has at most 18 digits, else
// through its double. Raises ESqlLiteralError when Text is no plain decimal.
std::string SqlDecimalLiteral(std::string_view Text);
// 'yyyy-mm-dd' of the date part of D.
std::string SqlDateLiteral(TDateTime D);
// 'hh:nn:ss.zzz' of the time part of T.
std::string SqlTimeLiteral(TDateTime T);

} // namespace kx
