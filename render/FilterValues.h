// The value texts of user filters and report parameters: checking what a
// filter or report page posts, expanding date period codes, and reading the
// posted conditions. Shared by the filter page and the report commands.
#pragma once

#include "base/DateUtils.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// True when the non-empty texts are valid for the field type (TRpFieldType):
// a number converts (a blank it reads as the decimal separator becomes that
// separator) and is rewritten as a plain decimal when it is none ("1e3" as
// "1000"), refused when it has none; a date or time converts and is
// rewritten with the process-wide short date or long time format (the first
// text before the second, a failing first text rejecting the pair); a
// counter, record id or lookup (object) value is an integer, rewritten in
// plain digits; any other type is accepted.
bool CheckFilterValues(int32_t FieldType, std::string& Value, std::string& ValueEnd);

// Code 1 today, 2 this week from Monday, 3 this month, 4 this year, as the
// range "start .. today" in the short date format, Today standing for the
// current date. Any other code: the empty text.
std::string PeriodToText(int Code, TDateTime Today);
std::string PeriodToText(int Code);

// The stored text of one posted value: value + " .. " + value end for the
// range types (number, date, time, counter, record id) when an end is not
// empty, else the value itself.
std::string FilterValueText(int32_t FieldType, const std::string& Value,
                            const std::string& ValueEnd);

// One condition as a filter or report page posts it.
struct TPostedValue {
  std::string Value, ValueEnd;
};
struct TPostedCondition {
  int32_t FieldId = 0;
  bool IsNot = false, IsNull = false;
  std::vector<TPostedValue> Values;
};

// Reads the JSON array of conditions, starting at element First: objects
// with "field" (integer), "not", "nul" (Booleans) and "vals" (an array of
// objects with "value" and an optional "valueEnd", texts). Raises
// EConvertError for anything else, before anything is applied. A body that
// is no JSON, is longer than kMaxConditionsBodyBytes or nests deeper than
// kMaxConditionsBodyDepth raises the server's own message (the last two
// before it is parsed); the reason goes to the log after Context (what was
// posted, and by whom).
std::vector<TPostedCondition> ReadPostedConditions(std::string_view Body, size_t First, int* Period,
                                                   std::string_view Context);

// The delete and add buttons of a condition's or parameter's value row.
std::string FilterValueButtons();

} // namespace kx
