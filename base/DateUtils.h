// Calendar arithmetic on TDateTime (days since 1899-12-30 with the time of day
// as the fraction; negative values count back with a positive fraction, as
// Pascal does).
#pragma once

#include "base/Variant.h"

#include <cstdint>

namespace kx {

constexpr double MSecsPerDay = 86400000.0;
constexpr double SecsPerDay = 86400.0;

bool IsLeapYear(int Year);
int DaysInAMonth(int Year, int Month);
bool TryEncodeDate(int Year, int Month, int Day, TDateTime& D);
bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& T);
TDateTime EncodeDate(int Year, int Month, int Day);         // EConvertError when invalid
TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec); // EConvertError when invalid
TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour = 0, int Min = 0, int Sec = 0,
                         int MSec = 0);
void DecodeDate(TDateTime D, int& Year, int& Month, int& Day);
void DecodeTime(TDateTime D, int& Hour, int& Min, int& Sec, int& MSec);
void DecodeDateTime(TDateTime D, int& Year, int& Month, int& Day, int& Hour, int& Min, int& Sec,
                    int& MSec);
int DayOfWeek(TDateTime D);    // 1 = Sunday .. 7 = Saturday
int DayOfTheWeek(TDateTime D); // ISO 8601: 1 = Monday .. 7 = Sunday
// The ISO 8601 week (1 to 53): weeks run Monday to Sunday and week 1 is the
// one holding the year's first Thursday, so the first days of January may
// fall in the last week of the year before and the last days of December in
// week 1 of the next. Year receives the year the week belongs to.
int WeekOfTheYear(TDateTime D);
int WeekOfTheYear(TDateTime D, int& Year);
TDateTime DateOf(TDateTime D); // the day, time of day dropped
TDateTime TimeOf(TDateTime D); // the time of day as a fraction in [0, 1), also for negative D
TDateTime Now();               // local time
TDateTime Date();              // local date
TDateTime IncMonth(TDateTime D, int Months);
// Milliseconds since 0001-01-01 00:00 (which is 0) and back, exact across
// negative values. Decoding a value that is not finite or lies beyond about
// 27 000 years raises EConvertError.
int64_t DateTimeToMSecs(TDateTime D);
TDateTime MSecsToDateTime(int64_t MSecs);
// Unix seconds and back, as plain arithmetic on the epoch 1970-01-01 00:00 (no
// time zone applied, as Pascal's defaults); DateTimeToUnix rounds toward the past.
TDateTime UnixToDateTime(int64_t Secs);
int64_t DateTimeToUnix(TDateTime D);

} // namespace kx
