// The date and time built-ins. Values are date-times (days since
// 1899-12-30); every difference and shift is taken on the milliseconds of
// base/DateUtils, so days before 1899-12-30 count by the calendar.
#include "expr/ExprBuiltins.h"

#include "base/DateUtils.h"
#include "base/Exceptions.h"
#include "base/SysUtils.h"
#include "expr/ExprArgs.h"
#include "expr/ExprCalendar.h"
#include "expr/ExprMessages.h"
#include "expr/ExprPorts.h"
#include "expr/ExprTree.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/ModelMessages.h"

#include <cstdlib>

namespace kx {

namespace {

constexpr int64_t MSecsPerSecond = 1000;
constexpr int64_t MSecsPerMinute = 60 * MSecsPerSecond;
constexpr int64_t MSecsPerHour = 60 * MSecsPerMinute;
constexpr int64_t MSecsPerDayI = 24 * MSecsPerHour;
// 365.25 and 30.4375 days, the average year and month of the period counts.
constexpr int64_t MSecsPerYear = MSecsPerDayI * 36525 / 100;
constexpr int64_t MSecsPerMonth = MSecsPerDayI * 304375 / 10000;

Variant DateValue(TDateTime D) {
  return Variant::FromDateTime(D);
}

int64_t MSecsArg(const Variant& V) {
  return DateTimeToMSecs(DateTimeArg(V));
}

int64_t FloorMod(int64_t A, int64_t B) {
  const int64_t R = A % B;
  return R < 0 ? R + B : R;
}

// The whole units between two date-times. The millisecond counts are exact,
// so the half millisecond that guards a floating difference is not needed.
Variant UnitsBetween(TFuncCall& Call, int64_t Unit) {
  return std::llabs(MSecsArg(Call.Args[0]) - MSecsArg(Call.Args[1])) / Unit;
}

// Sets the millisecond of the second (0 to 999) of an instant.
int64_t WithMilliSecond(int64_t MSecs, int64_t MilliSecond) {
  return MSecs - FloorMod(MSecs, MSecsPerSecond) + MilliSecond;
}

// The distance between instants A and B after the later one (B when they
// are equal) gets the millisecond 1 and the earlier 0, which drops the
// parts below a second from both.
int64_t PairDistance(int64_t A, int64_t B) {
  if (B < A) return WithMilliSecond(A, 1) - WithMilliSecond(B, 0);
  return WithMilliSecond(B, 1) - WithMilliSecond(A, 0);
}

Variant PairsBetween(TFuncCall& Call, int64_t Unit) {
  const int64_t A = PairToMSecs(DateTimeArg(Call.Args[0]), DateTimeArg(Call.Args[1]));
  const int64_t B = PairToMSecs(DateTimeArg(Call.Args[2]), DateTimeArg(Call.Args[3]));
  return PairDistance(A, B) / Unit;
}

// ADDHOUR, ADDMINUTE, ADDSECOND: the pair moved; its date goes into the
// named date field while the record is edited or inserted, its time of day
// is the result. Every check comes before the write.
Variant AddToPair(TFuncCall& Call, int64_t Unit) {
  IExprRecordSet* RS = Call.Node.RecordSet;
  TkxForm* Form = RS ? RS->Form() : nullptr;
  if (!Form) throw Exception(rsformsnotavailable.Text());
  std::string Buf;
  const std::string_view FieldName = TextArg(Call.Args[3], Buf);
  TkxField* Field = nullptr;
  if (!FieldName.empty()) {
    Field = Form->FindByFieldName(FieldName);
    if (!Field) throw Exception(Format(rsfieldnotfound.Text(), {FieldName}));
    if (!dynamic_cast<TkxDateEdit*>(Field))
      throw Exception(Format(rsfieldnotdate.Text(), {FieldName}));
  }
  const int64_t From = PairToMSecs(DateTimeArg(Call.Args[0]), DateTimeArg(Call.Args[1]));
  const int64_t Moved = ShiftMSecs(From, Int64Arg(Call.Args[2]), Unit);
  const TDateTime Day = MSecsToDateTime(Moved - FloorMod(Moved, MSecsPerDayI));
  if (Field && RS->IsEditing()) RS->SetFieldValue(*Field, DateValue(Day));
  return DateValue(double(FloorMod(Moved, MSecsPerDayI)) / MSecsPerDay);
}

struct TYmd {
  int Year, Month, Day;
};
TYmd YmdArg(const Variant& V) {
  TYmd R;
  DecodeDate(DateTimeArg(V), R.Year, R.Month, R.Day);
  return R;
}

struct THms {
  int Hour, Min, Sec, MSec;
};
THms HmsArg(const Variant& V) {
  THms R;
  DecodeTime(DateTimeArg(V), R.Hour, R.Min, R.Sec, R.MSec);
  return R;
}

Variant ShiftDays(TFuncCall& Call, int64_t Days) {
  return DateValue(MSecsToDateTime(ShiftMSecs(MSecsArg(Call.Args[0]), Days, MSecsPerDayI)));
}

} // namespace

Variant FnDate(TFuncCall&) {
  return DateValue(Date());
}

Variant FnTime(TFuncCall&) {
  return DateValue(TimeOf(Now()));
}

Variant FnYearsBetween(TFuncCall& Call) {
  return UnitsBetween(Call, MSecsPerYear);
}

Variant FnMonthsBetween(TFuncCall& Call) {
  return UnitsBetween(Call, MSecsPerMonth);
}

Variant FnDaysBetween(TFuncCall& Call) {
  return UnitsBetween(Call, MSecsPerDayI);
}

Variant FnDayOf(TFuncCall& Call) {
  return int64_t(YmdArg(Call.Args[0]).Day);
}

Variant FnMonthOf(TFuncCall& Call) {
  return int64_t(YmdArg(Call.Args[0]).Month);
}

Variant FnYearOf(TFuncCall& Call) {
  return int64_t(YmdArg(Call.Args[0]).Year);
}

Variant FnWeekOf(TFuncCall& Call) {
  return int64_t(WeekOfTheYear(DateTimeArg(Call.Args[0])));
}

Variant FnDayOfWeek(TFuncCall& Call) {
  return int64_t(DayOfTheWeek(DateTimeArg(Call.Args[0])));
}

Variant FnQuarterOf(TFuncCall& Call) {
  return int64_t(QuarterOf(DateTimeArg(Call.Args[0])));
}

Variant FnWeekDay(TFuncCall& Call) {
  return GetWeekName(DateTimeArg(Call.Args[0]), false);
}

Variant FnWeekDayBrief(TFuncCall& Call) {
  return GetWeekName(DateTimeArg(Call.Args[0]), true);
}

Variant FnMonth(TFuncCall& Call) {
  return GetMonthName(DateTimeArg(Call.Args[0]), false);
}

Variant FnMonthBrief(TFuncCall& Call) {
  return GetMonthName(DateTimeArg(Call.Args[0]), true);
}

Variant FnFDate(TFuncCall& Call) {
  return FmtDate(DateTimeArg(Call.Args[0]));
}

Variant FnCDate(TFuncCall& Call) {
  std::string Buf;
  return DateValue(StrToDate(TextArg(Call.Args[0], Buf)));
}

Variant FnCTime(TFuncCall& Call) {
  std::string Buf;
  return DateValue(StrToTime(TextArg(Call.Args[0], Buf)));
}

Variant FnAddDay(TFuncCall& Call) {
  return ShiftDays(Call, Int32Arg(Call.Args[1]));
}

Variant FnAddWeek(TFuncCall& Call) {
  return ShiftDays(Call, int64_t(Int32Arg(Call.Args[1])) * 7);
}

Variant FnAddMonth(TFuncCall& Call) {
  return DateValue(IncMonth(DateTimeArg(Call.Args[0]), Int32Arg(Call.Args[1])));
}

// Beyond 10 000 years every target is outside the calendar; IncMonth then
// reports it.
Variant FnAddYear(TFuncCall& Call) {
  const int64_t Months = int64_t(Int32Arg(Call.Args[1])) * 12;
  return DateValue(
      IncMonth(DateTimeArg(Call.Args[0]), int(std::clamp<int64_t>(Months, -120000, 120000))));
}

Variant FnHourOf(TFuncCall& Call) {
  return int64_t(HmsArg(Call.Args[0]).Hour);
}

Variant FnMinuteOf(TFuncCall& Call) {
  return int64_t(HmsArg(Call.Args[0]).Min);
}

Variant FnSecondOf(TFuncCall& Call) {
  return int64_t(HmsArg(Call.Args[0]).Sec);
}

Variant FnHoursBetween(TFuncCall& Call) {
  return PairsBetween(Call, MSecsPerHour);
}

Variant FnMinutesBetween(TFuncCall& Call) {
  return PairsBetween(Call, MSecsPerMinute);
}

Variant FnSecondsBetween(TFuncCall& Call) {
  return PairsBetween(Call, MSecsPerSecond);
}

Variant FnAddHour(TFuncCall& Call) {
  return AddToPair(Call, MSecsPerHour);
}

Variant FnAddMinute(TFuncCall& Call) {
  return AddToPair(Call, MSecsPerMinute);
}

Variant FnAddSecond(TFuncCall& Call) {
  return AddToPair(Call, MSecsPerSecond);
}

// Exempt from the Null rule: a Null date or time counts as 0.
Variant FnTimestamp(TFuncCall& Call) {
  const Variant& D = Call.Args[0];
  const Variant& T = Call.Args[1];
  if (D.IsNull() && T.IsNull()) return Variant::Null();
  const int64_t A =
      PairToMSecs(D.IsNull() ? 0.0 : DateTimeArg(D), T.IsNull() ? 0.0 : DateTimeArg(T));
  const int64_t Epoch = PairToMSecs(0, 0);
  const int64_t Secs = PairDistance(A, Epoch) / MSecsPerSecond;
  return A < Epoch ? -Secs : Secs;
}

Variant FnPeriod(TFuncCall& Call) {
  return CalcPeriod(DateTimeArg(Call.Args[0]), DateTimeArg(Call.Args[1]), Int32Arg(Call.Args[2]),
                    false);
}

Variant FnAge(TFuncCall& Call) {
  return CalcPeriod(DateTimeArg(Call.Args[0]), DateTimeArg(Call.Args[1]), Int32Arg(Call.Args[2]),
                    true);
}

Variant FnBeginYear(TFuncCall& Call) {
  return DateValue(BeginYear(DateTimeArg(Call.Args[0])));
}

Variant FnBeginMonth(TFuncCall& Call) {
  return DateValue(BeginMonth(DateTimeArg(Call.Args[0])));
}

Variant FnBeginWeek(TFuncCall& Call) {
  return DateValue(BeginWeek(DateTimeArg(Call.Args[0])));
}

Variant FnEndYear(TFuncCall& Call) {
  return DateValue(EndYear(DateTimeArg(Call.Args[0])));
}

Variant FnEndMonth(TFuncCall& Call) {
  return DateValue(EndMonth(DateTimeArg(Call.Args[0])));
}

Variant FnEndWeek(TFuncCall& Call) {
  return DateValue(EndWeek(DateTimeArg(Call.Args[0])));
}

Variant FnBeginQuarter(TFuncCall& Call) {
  return DateValue(BeginQuarter(DateTimeArg(Call.Args[0])));
}

Variant FnEndQuarter(TFuncCall& Call) {
  return DateValue(EndQuarter(DateTimeArg(Call.Args[0])));
}

} // namespace kx
