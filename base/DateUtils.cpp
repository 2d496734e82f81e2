#include "base/DateUtils.h"

#include "base/Exceptions.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <string>

namespace kx {

namespace {

constexpr int64_t MSecsPerDayI = 86400000;
// TDateTime 0 (1899-12-30) counted in days from 0001-01-01.
constexpr int64_t DaysTo1899 = 693593;
// 1970-01-01 counted in days from 0001-01-01.
constexpr int64_t DaysToUnixEpoch = 719162;
// Beyond this many days either side of 1899-12-30 a value is no calendar date
// (year 9999 ends at day 2958465); decoding it would overflow the arithmetic.
constexpr double MaxAbsDays = 1.0e7;

// Days from 0001-01-01 (day 0) of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t Y, int M, int D) {
  Y -= M <= 2;
  const int64_t Era = (Y >= 0 ? Y : Y - 399) / 400;
  const int64_t Yoe = Y - Era * 400;
  const int64_t Doy = (153 * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
  const int64_t Doe = Yoe * 365 + Yoe / 4 - Yoe / 100 + Doy;
  // Era 0 day 0 is 0000-03-01, which is 306 days before 0001-01-01.
  return Era * 146097 + Doe - 306;
}

void CivilFromDays(int64_t Days, int& Y, int& M, int& D) {
  const int64_t Z = Days + 306;
  const int64_t Era = (Z >= 0 ? Z : Z - 146096) / 146097;
  const int64_t Doe = Z - Era * 146097;
  const int64_t Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
  const int64_t Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
  const int64_t Mp = (5 * Doy + 2) / 153;
  D = int(Doy - (153 * Mp + 2) / 5 + 1);
  M = int(Mp < 10 ? Mp + 3 : Mp - 9);
  Y = int(Yoe + Era * 400 + (M <= 2));
}

// The Pascal reading of a TDateTime: the value is first rounded to whole
// milliseconds, the integer part (toward zero) is the day and the absolute
// value of the rest is the time of day, so -1.25 is 1899-12-29 06:00.
struct TDaySplit {
  int64_t Day;  // days from 1899-12-30
  int64_t MSec; // milliseconds into the day
};

TDaySplit SplitDateTime(TDateTime D) {
  if (!std::isfinite(D) || std::fabs(D) > MaxAbsDays)
    throw EConvertError("Invalid date and time value " + std::to_string(D));
  const int64_t Total = std::llround(D * MSecsPerDay);
  const int64_t Day = Total / MSecsPerDayI;
  const int64_t Rest = Total % MSecsPerDayI;
  return {Day, Rest < 0 ? -Rest : Rest};
}

TDateTime Combine(int64_t Day, int64_t MSec) {
  const double T = double(MSec) / MSecsPerDay;
  return Day >= 0 ? double(Day) + T : double(Day) - T;
}

} // namespace

bool IsLeapYear(int Year) {
  return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0);
}

int DaysInAMonth(int Year, int Month) {
  static constexpr int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (Month < 1 || Month > 12) return 0;
  return Month == 2 && IsLeapYear(Year) ? 29 : Days[Month - 1];
}

bool TryEncodeDate(int Year, int Month, int Day, TDateTime& D) {
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12) return false;
  if (Day < 1 || Day > DaysInAMonth(Year, Month)) return false;
  D = double(DaysFromCivil(Year, Month, Day) - DaysTo1899);
  return true;
}

bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& T) {
  if (Hour < 0 || Hour > 23 || Min < 0 || Min > 59 || Sec < 0 || Sec > 59 || MSec < 0 || MSec > 999)
    return false;
  T = double(((int64_t(Hour) * 60 + Min) * 60 + Sec) * 1000 + MSec) / MSecsPerDay;
  return true;
}

TDateTime EncodeDate(int Year, int Month, int Day) {
  TDateTime D;
  if (!TryEncodeDate(Year, Month, Day, D))
    throw EConvertError(std::to_string(Year) + "-" + std::to_string(Month) + "-" +
                        std::to_string(Day) + " is not a valid date");
  return D;
}

TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec) {
  TDateTime T;
  if (!TryEncodeTime(Hour, Min, Sec, MSec, T))
    throw EConvertError(std::to_string(Hour) + ":" + std::to_string(Min) + ":" +
                        std::to_string(Sec) + "." + std::to_string(MSec) + " is not a valid time");
  return T;
}

TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec, int MSec) {
  const TDateTime D = EncodeDate(Year, Month, Day);
  const TDateTime T = EncodeTime(Hour, Min, Sec, MSec);
  // Before 1899-12-30 the time of day counts away from zero as well.
  return D >= 0 ? D + T : D - T;
}

void DecodeDate(TDateTime D, int& Year, int& Month, int& Day) {
  CivilFromDays(SplitDateTime(D).Day + DaysTo1899, Year, Month, Day);
}

void DecodeTime(TDateTime D, int& Hour, int& Min, int& Sec, int& MSec) {
  int64_t Ms = SplitDateTime(D).MSec;
  MSec = int(Ms % 1000);
  Ms /= 1000;
  Sec = int(Ms % 60);
  Ms /= 60;
  Min = int(Ms % 60);
  Hour = int(Ms / 60);
}

void DecodeDateTime(TDateTime D, int& Year, int& Month, int& Day, int& Hour, int& Min, int& Sec,
                    int& MSec) {
  DecodeDate(D, Year, Month, Day);
  DecodeTime(D, Hour, Min, Sec, MSec);
}

int DayOfWeek(TDateTime D) {
  // 0001-01-01 was a Monday.
  const int64_t Days = SplitDateTime(D).Day + DaysTo1899;
  const int64_t Mod = ((Days % 7) + 7) % 7;
  return int((Mod + 1) % 7) + 1;
}

int DayOfTheWeek(TDateTime D) {
  const int64_t Days = SplitDateTime(D).Day + DaysTo1899;
  return int(((Days % 7) + 7) % 7) + 1;
}

int WeekOfTheYear(TDateTime D) {
  int Year;
  return WeekOfTheYear(D, Year);
}

int WeekOfTheYear(TDateTime D, int& Year) {
  const int64_t Days = SplitDateTime(D).Day + DaysTo1899;
  // The Thursday of D's week decides the year, and its distance from that
  // year's 1 January the week.
  const int64_t Thursday = Days - (DayOfTheWeek(D) - 1) + 3;
  int M, Day;
  CivilFromDays(Thursday, Year, M, Day);
  return int((Thursday - DaysFromCivil(Year, 1, 1)) / 7) + 1;
}

TDateTime DateOf(TDateTime D) {
  return double(SplitDateTime(D).Day);
}

TDateTime TimeOf(TDateTime D) {
  return double(SplitDateTime(D).MSec) / MSecsPerDay;
}

TDateTime Now() {
  using namespace std::chrono;
  const auto Tp = system_clock::now();
  const auto Ms = duration_cast<milliseconds>(Tp.time_since_epoch()).count();
  const std::time_t Secs = std::time_t(Ms >= 0 ? Ms / 1000 : (Ms - 999) / 1000);
  std::tm Local{};
  localtime_r(&Secs, &Local);
  const int MSec = int(((Ms % 1000) + 1000) % 1000);
  return EncodeDateTime(Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday, Local.tm_hour,
                        Local.tm_min, Local.tm_sec > 59 ? 59 : Local.tm_sec, MSec);
}

TDateTime Date() {
  return DateOf(Now());
}

TDateTime IncMonth(TDateTime D, int Months) {
  const TDaySplit S = SplitDateTime(D);
  int Y, M, Day;
  CivilFromDays(S.Day + DaysTo1899, Y, M, Day);
  const int64_t Total = int64_t(Y) * 12 + (M - 1) + Months;
  const int64_t NewY = Total >= 0 ? Total / 12 : (Total - 11) / 12;
  const int NewM = int(Total - NewY * 12) + 1;
  if (NewY < 1 || NewY > 9999)
    throw EConvertError("IncMonth: year " + std::to_string(NewY) + " is out of range");
  const int MaxDay = DaysInAMonth(int(NewY), NewM);
  const TDateTime NewDate = EncodeDate(int(NewY), NewM, Day > MaxDay ? MaxDay : Day);
  return Combine(int64_t(NewDate), S.MSec);
}

int64_t DateTimeToMSecs(TDateTime D) {
  const TDaySplit S = SplitDateTime(D);
  return (S.Day + DaysTo1899) * MSecsPerDayI + S.MSec;
}

TDateTime MSecsToDateTime(int64_t MSecs) {
  int64_t Days = MSecs / MSecsPerDayI;
  int64_t Rest = MSecs % MSecsPerDayI;
  if (Rest < 0) {
    Rest += MSecsPerDayI;
    --Days;
  }
  return Combine(Days - DaysTo1899, Rest);
}

TDateTime UnixToDateTime(int64_t Secs) {
  // About +-27 000 years: anything further is no date and would overflow.
  constexpr int64_t Limit = int64_t(MaxAbsDays) * 86400;
  if (Secs > Limit || Secs < -Limit)
    throw EConvertError("Unix time " + std::to_string(Secs) + " is out of range");
  return MSecsToDateTime((Secs + DaysToUnixEpoch * 86400) * 1000);
}

int64_t DateTimeToUnix(TDateTime D) {
  const int64_t Ms = DateTimeToMSecs(D) - DaysToUnixEpoch * MSecsPerDayI;
  // Whole seconds toward the past, as time_t counts.
  return Ms >= 0 ? Ms / 1000 : -((-Ms + 999) / 1000);
}

} // namespace kx
