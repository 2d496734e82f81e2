// The calendar of the expression language, shared with scripts: bounds of
// weeks, months, quarters and years, weekday and month words from the
// message table, the written date, and periods and ages in Russian words.
// Everything goes through the millisecond encoding of base/DateUtils, so
// dates before 1899-12-30 (negative days with a positive time of day) count
// by the calendar like any other.
#pragma once

#include "base/Variant.h"

#include <cstdint>
#include <string>

namespace kx {

// The first or last day of D's year, quarter (months 1, 4, 7, 10), month;
// no time of day.
TDateTime BeginYear(TDateTime D);
TDateTime BeginQuarter(TDateTime D);
TDateTime BeginMonth(TDateTime D);
TDateTime EndYear(TDateTime D);
TDateTime EndQuarter(TDateTime D);
TDateTime EndMonth(TDateTime D);
// The Monday or the Sunday of D's week, with D's time of day.
TDateTime BeginWeek(TDateTime D);
TDateTime EndWeek(TDateTime D);
// 1 for months 1-3, ... 4 for months 10-12.
int QuarterOf(TDateTime D);

// The weekday (Monday first) or month of D as a word of rsweeknames /
// rsweeknamesbrief or rsmonthnames / rsmonthnamesbrief; empty when the
// (translated) list is short of words.
std::string GetWeekName(TDateTime D, bool Brief);
std::string GetMonthName(TDateTime D, bool Brief);
// The day without leading zero, the month word of rsfmtdatemonth and the
// year, separated by blanks: "5 January 2025".
std::string FmtDate(TDateTime D);

// Years, months and days between the calendar dates of D1 and D2 (the time
// of day takes no part), in either order, as "1 год 2 месяца 3 дня": years
// always, months from Detail 2 and days from Detail 3, zero parts left out.
// Unless Age, the later date is moved one day on so that both ends count.
std::string CalcPeriod(TDateTime D1, TDateTime D2, int Detail, bool Age);

// The date/time pair (D, T) as milliseconds of base/DateUtils: the calendar
// day of D at the time of day of T.
int64_t PairToMSecs(TDateTime D, TDateTime T);
// MSecs moved by Count units of UnitMSecs; EConvertError when the result
// overflows or leaves the years 1 to 9999.
int64_t ShiftMSecs(int64_t MSecs, int64_t Count, int64_t UnitMSecs);

} // namespace kx
