// Value rules of dataset columns: converting a Variant to a column's type (the
// "Invalid value for field " error when it does not fit), the plain text of a
// value, and the comparisons used by sorting, Locate and change detection.
// Texts here are locale-free ("." decimal point, ISO dates): display formats
// belong to the layers above.
#pragma once

#include "base/DateUtils.h"

#include "base/Variant.h"
#include "db/FieldTypes.h"

#include <string>
#include <string_view>

namespace kx {

// Converts V for a column of type T named FieldName; Null and Unassigned give
// Null. Raises EDatabaseError "Invalid value for field 'Name': ..." when V does
// not read as T or lies outside its range.
Variant ConvertToFieldType(const Variant& V, TFieldType T, const std::string& FieldName);

// Locale-free text of a value: integers in decimal, doubles with up to 15
// significant digits, currency with up to four decimals, dates as
// "yyyy-mm-dd hh:nn:ss" (the time only when not midnight), Booleans as
// "True"/"False", Null and Unassigned as "".
std::string ValueToText(const Variant& V);

// Reads a number written with "." or "," as the decimal separator.
bool TryTextToDouble(std::string_view S, double& D);
bool TryTextToInt64(std::string_view S, int64_t& I);
// Reads "yyyy-mm-dd[ hh:nn[:ss[.zzz]]]", "dd.mm.yyyy[ ...]" or "dd/mm/yyyy[ ...]",
// or a time "hh:nn[:ss]" alone.
bool TryTextToDateTime(std::string_view S, TDateTime& D);

// Whole days of D (towards zero) and the time of day as a fraction in [0, 1).
double DatePart(TDateTime D);
double TimePart(TDateTime D);

// Equal values: Null equals Null (and Unassigned), numbers compare by value
// across integer, double and currency, texts byte by byte.
bool SameValue(const Variant& A, const Variant& B);
// Order for sorting: Null first, then numbers, dates, Booleans, texts (bytes,
// or ASCII case-insensitively when IgnoreCase).
int CompareValues(const Variant& A, const Variant& B, bool IgnoreCase = false);

} // namespace kx
