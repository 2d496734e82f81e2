// Implementations of the built-in rows that work on their argument values
// (and, for ADDHOUR and its kin, write one field of the record set). The
// table in ExprFunctions.cpp points at them; each runs only after the
// dispatcher has applied the Null rule.
#pragma once

#include "expr/ExprFunctions.h"

namespace kx {

// Text, number, choice and logic (ExprBuiltins.cpp).
Variant FnLength(TFuncCall& Call);
Variant FnCut(TFuncCall& Call);
Variant FnFind(TFuncCall& Call);
Variant FnReplace(TFuncCall& Call);
Variant FnReplaceAll(TFuncCall& Call);
Variant FnUpper(TFuncCall& Call);
Variant FnLower(TFuncCall& Call);
Variant FnFUpper(TFuncCall& Call);
Variant FnTrim(TFuncCall& Call);
Variant FnConcat(TFuncCall& Call);
Variant FnNewLine(TFuncCall& Call);
Variant FnIndexOf(TFuncCall& Call);
Variant FnCaseOf(TFuncCall& Call);
Variant FnPathLen(TFuncCall& Call);
Variant FnExtractPath(TFuncCall& Call);
Variant FnRound(TFuncCall& Call);
Variant FnTrunc(TFuncCall& Call);
Variant FnFrac(TFuncCall& Call);
Variant FnPower(TFuncCall& Call);
Variant FnRoundTo(TFuncCall& Call);
Variant FnFNumber(TFuncCall& Call);
Variant FnZeros(TFuncCall& Call);
Variant FnCStr(TFuncCall& Call);
Variant FnCNum(TFuncCall& Call);
Variant FnNull(TFuncCall& Call);
Variant FnIIF(TFuncCall& Call);
Variant FnNz(TFuncCall& Call);
Variant FnIfZ(TFuncCall& Call);
Variant FnIfE(TFuncCall& Call);
Variant FnMaxV(TFuncCall& Call);
Variant FnMinV(TFuncCall& Call);
Variant FnBlock(TFuncCall& Call);

// Dates and times (ExprDateBuiltins.cpp).
Variant FnDate(TFuncCall& Call);
Variant FnTime(TFuncCall& Call);
// Counts whole average years of 365.25 days in the exact millisecond distance, so anniversaries
// play no part: 2023-01-01 to 2024-01-01 is 365 days and gives 0. The order of the two arguments
// does not matter.
Variant FnYearsBetween(TFuncCall& Call);
// Divides by an average month of 30.4375 days: 1 January to 1 February is 31 days and gives 1,
// while 1 February to 1 March of a common year is 28 days and gives 0.
Variant FnMonthsBetween(TFuncCall& Call);
// Counts full spans of 24 hours, not changes of date: 23:00 to 01:00 of the next day gives 0.
Variant FnDaysBetween(TFuncCall& Call);
Variant FnDayOf(TFuncCall& Call);
Variant FnMonthOf(TFuncCall& Call);
Variant FnYearOf(TFuncCall& Call);
Variant FnWeekOf(TFuncCall& Call);
// Monday is 1 and Sunday 7, the numbering on which BeginWeek and EndWeek base their shifts.
Variant FnDayOfWeek(TFuncCall& Call);
Variant FnQuarterOf(TFuncCall& Call);
Variant FnWeekDay(TFuncCall& Call);
Variant FnWeekDayBrief(TFuncCall& Call);
Variant FnMonth(TFuncCall& Call);
Variant FnMonthBrief(TFuncCall& Call);
Variant FnFDate(TFuncCall& Call);
Variant FnCDate(TFuncCall& Call);
Variant FnCTime(TFuncCall& Call);
Variant FnAddDay(TFuncCall& Call);
// The count is widened to 64 bits before it is multiplied by 7, so a large count reaches the range
// check in ShiftMSecs instead of wrapping around.
Variant FnAddWeek(TFuncCall& Call);
Variant FnAddMonth(TFuncCall& Call);
Variant FnAddYear(TFuncCall& Call);
Variant FnHourOf(TFuncCall& Call);
Variant FnMinuteOf(TFuncCall& Call);
Variant FnSecondOf(TFuncCall& Call);
// Takes two date and time pairs as four arguments, in either order. PairDistance drops the parts
// below a second, so 10:00:00.900 to 11:00:00.100 on one day still counts as 1 hour.
Variant FnHoursBetween(TFuncCall& Call);
Variant FnMinutesBetween(TFuncCall& Call);
Variant FnSecondsBetween(TFuncCall& Call);
// Arguments are date, time, count and the name of a date field. The result is only the new time of
// day; the new date goes into the field. With 23:00 and a count of 2 the result is 01:00 and the
// field gets the next day. An empty name, or a record that is not being edited, leaves out the
// write but still gives the time.
Variant FnAddHour(TFuncCall& Call);
Variant FnAddMinute(TFuncCall& Call);
Variant FnAddSecond(TFuncCall& Call);
// Seconds from 1899-12-30 00:00, negative before it: 1899-12-31 at 00:01 gives 86460. PairDistance
// has no sign, so the sign is put back from a comparison with the epoch.
Variant FnTimestamp(TFuncCall& Call);
Variant FnPeriod(TFuncCall& Call);
// Shares CalcPeriod with FnPeriod, but does not count the last day. From 1 to 31 January at Detail
// 3 this gives "30 дней", while FnPeriod gives "1 месяц".
Variant FnAge(TFuncCall& Call);
Variant FnBeginYear(TFuncCall& Call);
Variant FnBeginMonth(TFuncCall& Call);
// Moves by whole days and so keeps the time of day: Wednesday 2025-01-08 15:00 gives Monday
// 2025-01-06 15:00.
Variant FnBeginWeek(TFuncCall& Call);
Variant FnEndYear(TFuncCall& Call);
// The result is midnight at the start of the last day, so a moment later on that day compares
// greater than it.
Variant FnEndMonth(TFuncCall& Call);
Variant FnEndWeek(TFuncCall& Call);
Variant FnBeginQuarter(TFuncCall& Call);
Variant FnEndQuarter(TFuncCall& Call);

// Words and declension (ExprWordBuiltins.cpp).
Variant FnToWords(TFuncCall& Call);
Variant FnRurToWords(TFuncCall& Call);
Variant FnPadegFIO(TFuncCall& Call);
Variant FnPadegIF(TFuncCall& Call);
Variant FnPadegNominative(TFuncCall& Call);
Variant FnPadegAppointment(TFuncCall& Call);
Variant FnPadegFullAppointment(TFuncCall& Call);
Variant FnPadegOffice(TFuncCall& Call);
Variant FnPadegSex(TFuncCall& Call);
Variant FnPadegID(TFuncCall& Call);
Variant FnPadegFIOBrief(TFuncCall& Call);
Variant FnPadegIOFBrief(TFuncCall& Call);
Variant FnPadegF(TFuncCall& Call);
Variant FnPadegI(TFuncCall& Call);
Variant FnPadegO(TFuncCall& Call);
Variant FnMoneyToWords(TFuncCall& Call);
Variant FnNumToWords(TFuncCall& Call);
Variant FnNumPadeg(TFuncCall& Call);
Variant FnFracToWords(TFuncCall& Call);

// Rows of sub-forms and queries (ExprRowBuiltins.cpp).
Variant FnCount(TFuncCall& Call);
Variant FnCountIf(TFuncCall& Call);
Variant FnSum(TFuncCall& Call);
Variant FnSumIf(TFuncCall& Call);
Variant FnAvg(TFuncCall& Call);
Variant FnAvgIf(TFuncCall& Call);
Variant FnMax(TFuncCall& Call);
Variant FnMaxIf(TFuncCall& Call);
Variant FnMin(TFuncCall& Call);
Variant FnMinIf(TFuncCall& Call);
Variant FnTake(TFuncCall& Call);
Variant FnRecNo(TFuncCall& Call);
Variant FnRecId(TFuncCall& Call);
Variant FnGet(TFuncCall& Call);
Variant FnMerge(TFuncCall& Call);
Variant FnMergeX(TFuncCall& Call);
Variant FnUnique(TFuncCall& Call);

// Database lookups (ExprDbBuiltins.cpp).
Variant FnDbGet(TFuncCall& Call);
Variant FnDbGetId(TFuncCall& Call);
Variant FnDbSum(TFuncCall& Call);
Variant FnDbAvg(TFuncCall& Call);
Variant FnDbMax(TFuncCall& Call);
Variant FnDbMin(TFuncCall& Call);
Variant FnDbCount(TFuncCall& Call);
Variant FnDbCountD(TFuncCall& Call);
Variant FnDbMergeAll(TFuncCall& Call);
Variant FnDbMerge(TFuncCall& Call);
Variant FnDbGetById(TFuncCall& Call);
Variant FnObjId(TFuncCall& Call);
Variant FnDbUnique(TFuncCall& Call);

// Session, record and templates (ExprRecordBuiltins.cpp).
Variant FnSetVar(TFuncCall& Call);
Variant FnGetVar(TFuncCall& Call);
Variant FnVarExists(TFuncCall& Call);
Variant FnSetField(TFuncCall& Call);
Variant FnSetLabel(TFuncCall& Call);
Variant FnOldValue(TFuncCall& Call);
Variant FnEditRec(TFuncCall& Call);
Variant FnModifiedRec(TFuncCall& Call);
Variant FnNewRec(TFuncCall& Call);
Variant FnUser(TFuncCall& Call);
Variant FnRole(TFuncCall& Call);
Variant FnResult(TFuncCall& Call);
Variant FnMsgBox(TFuncCall& Call);
Variant FnText(TFuncCall& Call);

} // namespace kx
