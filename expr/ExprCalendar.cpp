/*
 * Computes calendar bounds, names and periods by two routes. Bounds of months, quarters and years
 * decode a date into year, month and day and encode a new one, which drops the time of day. Weeks
 * and other shifts stay in milliseconds and pass through ShiftMSecs, which holds the limits of the
 * calendar. Names are picked by position from blank-separated lists in the message table, so the
 * word order of those lists matters.
 */
#include "expr/ExprCalendar.h"

#include "base/DateUtils.h"
#include "base/Exceptions.h"
#include "base/SysUtils.h"
#include "expr/ExprMessages.h"

#include <string_view>

namespace kx {

namespace {

constexpr int64_t MSecsPerDayI = 86400000;

// Rounds down where C++ division rounds toward zero: FloorDiv(-1, 86400000) is -1, not 0. A time
// of day taken as the remainder is therefore never negative.
int64_t FloorDiv(int64_t A, int64_t B) {
  const int64_t Q = A / B;
  return (A % B != 0 && (A < 0) != (B < 0)) ? Q - 1 : Q;
}

// The milliseconds of 9999-12-31 24:00, the end of the calendar.
int64_t CalendarEnd() {
  static const int64_t End = DateTimeToMSecs(EncodeDate(9999, 12, 31)) + MSecsPerDayI;
  return End;
}

struct TYmd {
  int Year, Month, Day;
};
TYmd Ymd(TDateTime D) {
  TYmd R;
  DecodeDate(D, R.Year, R.Month, R.Day);
  return R;
}

TDateTime LastOfMonth(int Year, int Month) {
  return EncodeDate(Year, Month, DaysInAMonth(Year, Month));
}

// Word Index (0-based) of a blank-separated list; empty when missing.
std::string NthWord(std::string_view List, int Index) {
  size_t P = 0;
  for (int I = 0;; ++I) {
    // Skips a whole run of blanks, so doubled or leading blanks do not count as empty words and
    // shift the index.
    while (P < List.size() && List[P] == ' ')
      ++P;
    if (P >= List.size()) return {};
    size_t E = List.find(' ', P);
    if (E == std::string_view::npos) E = List.size();
    if (I == Index) return std::string(List.substr(P, E - P));
    P = E;
  }
}

// The plural form of a count: its last digit, except that counts whose last
// two digits are 11 to 14 take 0, as Russian has it ("11 лет", "111 лет",
// "112 лет", but "21 год", "122 года").
int PluralForm(int64_t N) {
  // N must not be negative, since the result is used as an array index.
  const int64_t Tens = N % 100;
  return Tens >= 11 && Tens <= 14 ? 0 : int(N % 10);
}

constexpr const char* YearWords[10] = {"лет", "год", "года", "года", "года",
                                       "лет", "лет", "лет",  "лет",  "лет"};
constexpr const char* MonthWords[10] = {"месяцев", "месяц",   "месяца",  "месяца",  "месяца",
                                        "месяцев", "месяцев", "месяцев", "месяцев", "месяцев"};
constexpr const char* DayWords[10] = {"дней", "день", "дня",  "дня",  "дня",
                                      "дней", "дней", "дней", "дней", "дней"};

// The reference to an array of exactly ten keeps a shorter word table from compiling, as
// PluralForm can return any digit from 0 to 9.
void AddPart(std::string& S, int64_t N, const char* const (&Words)[10]) {
  if (!S.empty()) S += ' ';
  S += IntToStr(N);
  S += ' ';
  S += Words[PluralForm(N)];
}

} // namespace

TDateTime BeginYear(TDateTime D) {
  return EncodeDate(Ymd(D).Year, 1, 1);
}

TDateTime BeginQuarter(TDateTime D) {
  const TYmd P = Ymd(D);
  // Integer division finds the first month of the quarter: for May, (5 - 1) / 3 * 3 + 1 is 4.
  return EncodeDate(P.Year, (P.Month - 1) / 3 * 3 + 1, 1);
}

TDateTime BeginMonth(TDateTime D) {
  const TYmd P = Ymd(D);
  return EncodeDate(P.Year, P.Month, 1);
}

TDateTime EndYear(TDateTime D) {
  return EncodeDate(Ymd(D).Year, 12, 31);
}

TDateTime EndQuarter(TDateTime D) {
  const TYmd P = Ymd(D);
  return LastOfMonth(P.Year, (P.Month - 1) / 3 * 3 + 3);
}

TDateTime EndMonth(TDateTime D) {
  const TYmd P = Ymd(D);
  return LastOfMonth(P.Year, P.Month);
}

// A week that starts before 0001-01-01 or ends after 9999-12-31 has no such
// day: ShiftMSecs refuses it.
TDateTime BeginWeek(TDateTime D) {
  // On a Wednesday DayOfTheWeek is 3, so the shift is -2 days; on a Monday it is 0.
  return MSecsToDateTime(ShiftMSecs(DateTimeToMSecs(D), 1 - DayOfTheWeek(D), MSecsPerDayI));
}

TDateTime EndWeek(TDateTime D) {
  return MSecsToDateTime(ShiftMSecs(DateTimeToMSecs(D), 7 - DayOfTheWeek(D), MSecsPerDayI));
}

int QuarterOf(TDateTime D) {
  return (Ymd(D).Month - 1) / 3 + 1;
}

std::string GetWeekName(TDateTime D, bool Brief) {
  return NthWord((Brief ? rsweeknamesbrief : rsweeknames).Text(), DayOfTheWeek(D) - 1);
}

std::string GetMonthName(TDateTime D, bool Brief) {
  return NthWord((Brief ? rsmonthnamesbrief : rsmonthnames).Text(), Ymd(D).Month - 1);
}

std::string FmtDate(TDateTime D) {
  const TYmd P = Ymd(D);
  return IntToStr(P.Day) + " " + NthWord(rsfmtdatemonth.Text(), P.Month - 1) + " " +
         IntToStr(P.Year);
}

std::string CalcPeriod(TDateTime D1, TDateTime D2, int Detail, bool Age) {
  int64_t Day1 = FloorDiv(DateTimeToMSecs(D1), MSecsPerDayI);
  int64_t Day2 = FloorDiv(DateTimeToMSecs(D2), MSecsPerDayI);
  if (Day1 > Day2) std::swap(Day1, Day2);
  // Must follow the swap, so that the extra day always lengthens the period.
  if (!Age) ++Day2;
  const TYmd A = Ymd(MSecsToDateTime(Day1 * MSecsPerDayI));
  const TYmd B = Ymd(MSecsToDateTime(Day2 * MSecsPerDayI));
  int64_t Years = B.Year - A.Year;
  // The last year is not complete until the month and day of A are reached again.
  if (B.Month < A.Month || (B.Month == A.Month && B.Day < A.Day)) --Years;
  int64_t Months = B.Month - A.Month;
  if (B.Month < A.Month) Months += 12;
  int64_t Days;
  if (B.Day < A.Day) {
    // Borrows a month for the days. Zero months here means the same month with an earlier day,
    // where the year was already reduced above: 2023-03-15 to 2024-03-10 as an age gives 0 years,
    // 11 months and 26 days.
    Months = Months == 0 ? 11 : Months - 1;
    // The rest of the first month plus the days into the last one; in that example 31 - 15 + 10 =
    // 26.
    Days = DaysInAMonth(A.Year, A.Month) - A.Day + B.Day;
  } else {
    Days = B.Day - A.Day;
  }
  std::string S;
  // Parts below Detail are dropped, not rounded, so ten months at Detail 1 give an empty string.
  if (Years > 0) AddPart(S, Years, YearWords);
  if (Months > 0 && Detail >= 2) AddPart(S, Months, MonthWords);
  if (Days > 0 && Detail >= 3) AddPart(S, Days, DayWords);
  return S;
}

// Only the date of D and the time of T count: 5 January 18:00 with a T of 09:30 on another day
// gives 5 January 09:30.
int64_t PairToMSecs(TDateTime D, TDateTime T) {
  const int64_t Day = FloorDiv(DateTimeToMSecs(D), MSecsPerDayI);
  const int64_t TimeMs =
      DateTimeToMSecs(T) - FloorDiv(DateTimeToMSecs(T), MSecsPerDayI) * MSecsPerDayI;
  return Day * MSecsPerDayI + TimeMs;
}

int64_t ShiftMSecs(int64_t MSecs, int64_t Count, int64_t UnitMSecs) {
  int64_t Delta, R;
  // The overflow checks come first, as the range test can only be trusted on an R that did not
  // wrap. The upper limit is exclusive.
  if (__builtin_mul_overflow(Count, UnitMSecs, &Delta) ||
      __builtin_add_overflow(MSecs, Delta, &R) || R < 0 || R >= CalendarEnd())
    throw EConvertError("The date moved by " + IntToStr(Count) +
                        " falls outside the years 1 to 9999");
  return R;
}

} // namespace kx
