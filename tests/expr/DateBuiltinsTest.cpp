// The date and time built-ins: parts, ISO weeks at year ends, month ends and
// leap days, differences and date/time pairs (also across midnight and
// before 1899-12-30, where a day is negative with a positive time of day),
// weekday and month words, periods and ages in Russian, and ADDHOUR and its
// kin moving a named date field only while the record is edited.
#include "ExprFixture.h"

#include "base/DateUtils.h"
#include "model/KxReports.h"

namespace kx::test {
namespace {

// Orders gets two more date fields: Stamp, a Sunday afternoon, and Early, a
// Monday morning in the last week of 1899 (whose Sunday is the first day
// after 1899-12-30); and a time field Clock holding Stamp's whole date-time.
class DateTest : public ExprTest {
protected:
  // The form gets the fields and the record data gets their values, stored under "f" and the
  // field's id. Clock holds a full date-time although it is a time field, so functions that take a
  // time have to ignore its day. Early is encoded as -5.25: five days before day zero, at 06:00.
  // The field f5, which the expressions call Born, is set to a plain date without a time.
  DateTest() {
    AddField<TkxDateEdit>(*OrdersForm, 50, "Stamp");
    AddField<TkxDateEdit>(*OrdersForm, 51, "Early");
    AddField<TkxTimeEdit>(*OrdersForm, 52, "Clock");
    Orders.Data.Set("f5", Variant::FromDateTime(EncodeDate(2024, 3, 10)));
    Orders.Data.Set("f50", Variant::FromDateTime(EncodeDateTime(2025, 1, 5, 13, 4, 5)));
    Orders.Data.Set("f51", Variant::FromDateTime(EncodeDateTime(1899, 12, 25, 6, 0, 0)));
    Orders.Data.Set("f52", Variant::FromDateTime(EncodeDateTime(2025, 1, 5, 13, 4, 5)));
  }
  // Reads the value as stored in f5 and shows it in the same notation as the evaluated results, so
  // a test can tell whether the field was written.
  std::string Born() { return Show(Orders.Data.FieldValue("f5")); }
};

// Only the tables need a parameter. Adding the interface here keeps DateTest usable for the plain
// tests at the end.
class DateBuiltins : public DateTest, public ::testing::WithParamInterface<TEvalCase> {};

// Expected holds the kind of the result and its value, or the whole error message when the
// expression has to fail. So a right number of the wrong type is a failure as well.
TEST_P(DateBuiltins, Evaluates) {
  EXPECT_EQ(EvalShown(GetParam().Text), GetParam().Expected) << GetParam().Text;
}

// An ISO week belongs to the year of its Thursday. 1 January 2021 is a Friday whose Thursday is 31
// December 2020, so it still counts as week 53. 31 December 2024 is a Tuesday whose Thursday is 2
// January 2025, which makes it week 1. Days of the week run from Monday 1 to Sunday 7. Early,
// stored as -5.25, is a Monday at 06:00: its hour comes from the size of the fraction, 0.25,
// without the sign.
INSTANTIATE_TEST_SUITE_P(
    Parts, DateBuiltins,
    ::testing::Values(
        TEvalCase{"DayOf", "DAYOF(CDATE('29.02.2024'))", "int 29"},
        TEvalCase{"MonthOf", "MONTHOF(CDATE('29.02.2024'))", "int 2"},
        TEvalCase{"YearOf", "YEAROF(CDATE('29.02.2024'))", "int 2024"},
        TEvalCase{"QuarterOf", "QUARTEROF(CDATE('15.05.2024'))", "int 2"},
        TEvalCase{"QuarterOfDecember", "QUARTEROF(CDATE('31.12.2024'))", "int 4"},
        TEvalCase{"DayOfWeekSunday", "DAYOFWEEK([Stamp])", "int 7"},
        TEvalCase{"DayOfWeekMonday", "DAYOFWEEK(CDATE('06.01.2025'))", "int 1"},
        TEvalCase{"DayOfWeekBefore1899", "DAYOFWEEK([Early])", "int 1"},
        TEvalCase{"WeekOfNewYearInLastYearsWeek53", "WEEKOF(CDATE('01.01.2021'))", "int 53"},
        TEvalCase{"WeekOfFirstMonday", "WEEKOF(CDATE('04.01.2021'))", "int 1"},
        TEvalCase{"WeekOfSundayInWeek52", "WEEKOF(CDATE('01.01.2023'))", "int 52"},
        TEvalCase{"WeekOfDecemberInNextYearsWeek1", "WEEKOF(CDATE('31.12.2024'))", "int 1"},
        TEvalCase{"WeekOfDecemberWeek53", "WEEKOF(CDATE('31.12.2026'))", "int 53"},
        TEvalCase{"WeekOfDecemberWeek52", "WEEKOF(CDATE('31.12.2023'))", "int 52"},
        TEvalCase{"WeekOfBefore1899", "WEEKOF([Early])", "int 52"},
        TEvalCase{"HourOf", "HOUROF([Clock])", "int 13"},
        TEvalCase{"MinuteOf", "MINUTEOF([Clock])", "int 4"},
        TEvalCase{"SecondOf", "SECONDOF(CTIME('13:04:05'))", "int 5"},
        TEvalCase{"HourOfBefore1899", "HOUROF(NZ([Early], 0))", "int 6"},
        TEvalCase{"WeekDay", "WEEKDAY([Stamp])", "text 'Sunday'"},
        TEvalCase{"WeekDayBrief", "WEEKDAYBRIEF(CDATE('01.01.2025'))", "text 'Wed'"},
        TEvalCase{"Month", "MONTH([Stamp])", "text 'January'"},
        TEvalCase{"MonthBrief", "MONTHBRIEF(CDATE('15.09.2024'))", "text 'Sep'"},
        TEvalCase{"FDate", "FDATE([Stamp])", "text '5 January 2025'"},
        TEvalCase{"CDate", "CDATE('29.02.2024')", "date 2024-02-29"},
        TEvalCase{"CDateInvalid", "CDATE('30.02.2024')",
                  "CDATE -> \"30.02.2024\" is not a valid date format @1"},
        TEvalCase{"CTime", "CTIME('23:30')", "time 23:30:00.000"},
        TEvalCase{"CTimeInvalid", "CTIME('25:00')", "CTIME -> \"25:00\" is not a valid time @1"}),
    EvalCaseName);

// Plain addition fails across day zero: -5.25 + 6 is 0.75, or 18:00 on 1899-12-30, whereas the
// right answer is 1899-12-31 06:00, encoded 1.25. Month and year steps cut the day to the length
// of the target month, so 31 January plus a month is 29 February in 2024 and 28 February in 2023.
// The month and year borders drop the time of day, while the week borders keep it. 31 December
// 9999 is a Friday, so its Sunday would lie two days past the calendar; 26 December is a Sunday
// and stays.
INSTANTIATE_TEST_SUITE_P(
    Shifts, DateBuiltins,
    ::testing::Values(
        TEvalCase{"AddDayKeepsTime", "ADDDAY([Stamp], -5)", "date 2024-12-31 13:04:05.000"},
        TEvalCase{"AddDayAcross1899", "ADDDAY([Early], 6)", "date 1899-12-31 06:00:00.000"},
        TEvalCase{"AddWeek", "ADDWEEK(CDATE('01.01.2024'), 2)", "date 2024-01-15"},
        TEvalCase{"AddMonthToLeapFebruaryEnd", "ADDMONTH(CDATE('31.01.2024'), 1)",
                  "date 2024-02-29"},
        TEvalCase{"AddMonthToFebruaryEnd", "ADDMONTH(CDATE('31.01.2023'), 1)", "date 2023-02-28"},
        TEvalCase{"AddMonthBackwards", "ADDMONTH(CDATE('31.03.2024'), -1)", "date 2024-02-29"},
        TEvalCase{"AddMonthAcrossYear", "ADDMONTH([Stamp], -2)", "date 2024-11-05 13:04:05.000"},
        TEvalCase{"AddYearFromLeapDay", "ADDYEAR(CDATE('29.02.2024'), 1)", "date 2025-02-28"},
        TEvalCase{"AddYearToLeapDay", "ADDYEAR(CDATE('29.02.2024'), 4)", "date 2028-02-29"},
        TEvalCase{"AddYearOutOfCalendar", "ADDYEAR(CDATE('01.01.2024'), 8000)",
                  "ADDYEAR -> IncMonth: year 10024 is out of range @1"},
        TEvalCase{"AddDayOutOfCalendar", "ADDDAY(CDATE('31.12.9999'), 1)",
                  "ADDDAY -> The date moved by 1 falls outside the years 1 to 9999 @1"},
        TEvalCase{"BeginYear", "BEGINYEAR([Stamp])", "date 2025-01-01"},
        TEvalCase{"EndYear", "ENDYEAR([Stamp])", "date 2025-12-31"},
        TEvalCase{"BeginMonth", "BEGINMONTH(CDATE('29.02.2024'))", "date 2024-02-01"},
        TEvalCase{"EndMonthLeapFebruary", "ENDMONTH(CDATE('01.02.2024'))", "date 2024-02-29"},
        TEvalCase{"EndMonthFebruary", "ENDMONTH(CDATE('10.02.2023'))", "date 2023-02-28"},
        TEvalCase{"EndMonthDropsTime", "ENDMONTH([Stamp])", "date 2025-01-31"},
        TEvalCase{"BeginQuarter", "BEGINQUARTER(CDATE('15.05.2024'))", "date 2024-04-01"},
        TEvalCase{"EndQuarter", "ENDQUARTER(CDATE('15.05.2024'))", "date 2024-06-30"},
        TEvalCase{"EndQuarterDecember", "ENDQUARTER(CDATE('01.10.2024'))", "date 2024-12-31"},
        TEvalCase{"BeginWeekOfSundayKeepsTime", "BEGINWEEK([Stamp])",
                  "date 2024-12-30 13:04:05.000"},
        TEvalCase{"BeginWeekOfMonday", "BEGINWEEK(CDATE('06.01.2025'))", "date 2025-01-06"},
        TEvalCase{"EndWeekOfSunday", "ENDWEEK([Stamp])", "date 2025-01-05 13:04:05.000"},
        TEvalCase{"EndWeekAcross1899", "ENDWEEK([Early])", "date 1899-12-31 06:00:00.000"},
        TEvalCase{"BeginWeekBefore1899", "BEGINWEEK(ADDDAY([Early], 6))",
                  "date 1899-12-25 06:00:00.000"},
        TEvalCase{"EndWeekPastTheCalendar", "ENDWEEK(CDATE('31.12.9999'))",
                  "ENDWEEK -> The date moved by 2 falls outside the years 1 to 9999 @1"},
        TEvalCase{"EndWeekOfTheCalendarsLastSunday", "ENDWEEK(CDATE('26.12.9999'))",
                  "date 9999-12-26"},
        TEvalCase{"BeginWeekAtTheCalendarsStart", "BEGINWEEK(CDATE('07.01.0001'))",
                  "date 0001-01-01"}),
    EvalCaseName);

// Differences have no sign and are cut to whole units. Years are measured against an average of
// 365.25 days: the 366 days from 1 January 2000 make 1, the 365 days from 1 January 2001 make 0.
// An average month is 30.4375 days, so 60 days give 1. A pair takes its day from the first value
// and its time from the second, so Stamp's own 13:04:05 does not count. TIMESTAMP counts seconds
// from 1899-12-30: 29 December 06:00 is -86400 + 21600 = -64800. The last row exceeds a signed
// 32-bit integer.
INSTANTIATE_TEST_SUITE_P(
    Differences, DateBuiltins,
    ::testing::Values(
        TEvalCase{"DaysBetweenForward", "DAYSBETWEEN(CDATE('01.03.2024'), CDATE('02.03.2024'))",
                  "int 1"},
        TEvalCase{"DaysBetweenBackward", "DAYSBETWEEN(CDATE('02.03.2024'), CDATE('01.03.2024'))",
                  "int 1"},
        TEvalCase{"DaysBetweenLeapFebruary",
                  "DAYSBETWEEN(CDATE('28.02.2024'), CDATE('01.03.2024'))", "int 2"},
        TEvalCase{"DaysBetweenAcross1899", "DAYSBETWEEN([Early], CDATE('31.12.1899'))", "int 5"},
        TEvalCase{"YearsBetweenLeapYear", "YEARSBETWEEN(CDATE('01.01.2000'), CDATE('01.01.2001'))",
                  "int 1"},
        TEvalCase{"YearsBetweenShortOfAverageYear",
                  "YEARSBETWEEN(CDATE('01.01.2001'), CDATE('01.01.2002'))", "int 0"},
        TEvalCase{"MonthsBetween", "MONTHSBETWEEN(CDATE('01.01.2024'), CDATE('01.03.2024'))",
                  "int 1"},
        TEvalCase{"MonthsBetweenAverageMonth",
                  "MONTHSBETWEEN(CDATE('01.01.2023'), CDATE('01.03.2023'))", "int 1"},
        TEvalCase{"HoursBetweenAcrossMidnight",
                  "HOURSBETWEEN(CDATE('01.03.2024'), CTIME('23:30'), CDATE('02.03.2024'), "
                  "CTIME('00:30'))",
                  "int 1"},
        TEvalCase{"HoursBetweenBackward",
                  "HOURSBETWEEN(CDATE('02.03.2024'), CTIME('00:30'), CDATE('01.03.2024'), "
                  "CTIME('23:30'))",
                  "int 1"},
        TEvalCase{"HoursBetweenEqual", "HOURSBETWEEN([Stamp], [Clock], [Stamp], [Clock])", "int 0"},
        TEvalCase{"PairTakesDateOfFirstAndTimeOfSecond",
                  "HOURSBETWEEN([Stamp], CTIME('10:00'), CDATE('05.01.2025'), CTIME('20:00'))",
                  "int 10"},
        TEvalCase{"HoursBetweenBefore1899",
                  "HOURSBETWEEN(CDATE('29.12.1899'), CTIME('18:00'), CDATE('30.12.1899'), "
                  "CTIME('06:00'))",
                  "int 12"},
        TEvalCase{"MinutesBetweenShortOfAMinute",
                  "MINUTESBETWEEN([Stamp], CTIME('10:00:59'), [Stamp], CTIME('10:01:00'))",
                  "int 0"},
        TEvalCase{"SecondsBetween",
                  "SECONDSBETWEEN([Stamp], CTIME('10:00:59'), [Stamp], CTIME('10:01:00'))",
                  "int 1"},
        TEvalCase{"TimestampNullNull", "TIMESTAMP(NULL, NULL)", "null"},
        TEvalCase{"TimestampDayAfterZero", "TIMESTAMP(CDATE('31.12.1899'), CTIME('00:00'))",
                  "int 86400"},
        TEvalCase{"TimestampNullTime", "TIMESTAMP(CDATE('31.12.1899'), NULL)", "int 86400"},
        TEvalCase{"TimestampNullDate", "TIMESTAMP(NULL, CTIME('01:00'))", "int 3600"},
        TEvalCase{"TimestampBefore1899", "TIMESTAMP(CDATE('29.12.1899'), CTIME('06:00'))",
                  "int -64800"},
        TEvalCase{"TimestampNow", "TIMESTAMP([Stamp], [Clock])", "int 3945243845"}),
    EvalCaseName);

// PERIOD counts both end days and AGE does not: a single day is "1 день" for the first and empty
// for the second. The third argument is the number of parts, from years down to days, and parts
// that are zero are left out. The Plural rows follow the Russian rule: the last digit picks the
// word, as in 21 год or 122 года, but numbers ending in 11 to 14 take the form used for 5, hence
// 111, 112 and 114 лет.
INSTANTIATE_TEST_SUITE_P(
    Periods, DateBuiltins,
    ::testing::Values(
        TEvalCase{"PeriodCountsBothEnds", "PERIOD(CDATE('01.01.2020'), CDATE('31.12.2020'), 3)",
                  "text '1 год'"},
        TEvalCase{"AgeOfTheSameDates", "AGE(CDATE('01.01.2020'), CDATE('31.12.2020'), 3)",
                  "text '11 месяцев 30 дней'"},
        TEvalCase{"PeriodInEitherOrder", "PERIOD(CDATE('31.12.2020'), CDATE('01.01.2020'), 3)",
                  "text '1 год'"},
        TEvalCase{"PeriodOfOneDay", "PERIOD([Stamp], [Stamp], 3)", "text '1 день'"},
        TEvalCase{"AgeOfOneDayIsEmpty", "AGE([Stamp], [Stamp], 3)", "text ''"},
        TEvalCase{"AgeBirthdayTomorrow", "AGE(CDATE('15.06.2000'), CDATE('14.06.2020'), 1)",
                  "text '19 лет'"},
        TEvalCase{"AgeAllParts", "AGE(CDATE('15.06.2000'), CDATE('14.06.2020'), 3)",
                  "text '19 лет 11 месяцев 29 дней'"},
        TEvalCase{"AgeDetailTwo", "AGE(CDATE('15.06.2000'), CDATE('14.06.2020'), 2)",
                  "text '19 лет 11 месяцев'"},
        TEvalCase{"AgeMonthEnd", "AGE(CDATE('31.01.2024'), CDATE('01.03.2024'), 3)",
                  "text '1 месяц 1 день'"},
        TEvalCase{"Plural2", "AGE(CDATE('01.01.2000'), CDATE('01.03.2002'), 2)",
                  "text '2 года 2 месяца'"},
        TEvalCase{"Plural11", "AGE(CDATE('01.01.2000'), CDATE('01.01.2011'), 1)", "text '11 лет'"},
        TEvalCase{"Plural21", "AGE(CDATE('01.01.1990'), CDATE('01.01.2011'), 1)", "text '21 год'"},
        TEvalCase{"Plural111", "AGE(CDATE('01.01.1900'), CDATE('01.01.2011'), 1)",
                  "text '111 лет'"},
        TEvalCase{"Plural112", "AGE(CDATE('01.01.1900'), CDATE('01.01.2012'), 1)",
                  "text '112 лет'"},
        TEvalCase{"Plural114", "AGE(CDATE('01.01.1900'), CDATE('01.01.2014'), 1)",
                  "text '114 лет'"},
        TEvalCase{"Plural121", "AGE(CDATE('01.01.1890'), CDATE('01.01.2011'), 1)",
                  "text '121 год'"},
        TEvalCase{"Plural122", "AGE(CDATE('01.01.1890'), CDATE('01.01.2012'), 1)",
                  "text '122 года'"},
        TEvalCase{"Plural12Days", "AGE(CDATE('01.01.2000'), CDATE('13.01.2000'), 3)",
                  "text '12 дней'"},
        TEvalCase{"Plural5Days", "AGE(CDATE('01.01.2000'), CDATE('06.01.2000'), 3)",
                  "text '5 дней'"},
        TEvalCase{"Plural22Days", "AGE(CDATE('01.01.2000'), CDATE('23.01.2000'), 3)",
                  "text '22 дня'"}),
    EvalCaseName);

// ADDHOUR and its kin: the pair moved, its time of day returned, its date
// written into the named date field only in edit or insert state.
TEST_F(DateTest, AddHourPastMidnightWhileEditing) {
  // Puts the record into edit state, the condition for writing the date back. The test that
  // follows leaves this out and evaluates the same expression.
  Orders.Editing = true;
  // 10 March 23:00 plus two hours is 11 March 01:00. The result carries only the time, so the
  // change of day is visible nowhere but in the field named by the last argument.
  EXPECT_EQ(EvalShown("ADDHOUR([Born], CTIME('23:00'), 2, 'Born')"), "time 01:00:00.000");
  ASSERT_EQ(Orders.Writes.size(), 1u);
  // The write must go through the record set under the field's data name, not the name used in the
  // expression.
  EXPECT_EQ(Orders.Writes[0].first, "f5");
  EXPECT_EQ(Born(), "date 2024-03-11");
}

TEST_F(DateTest, AddHourWhileBrowsingLeavesTheField) {
  // The returned time is the same as while editing; only the write to the field is left out.
  EXPECT_EQ(EvalShown("ADDHOUR([Born], CTIME('23:00'), 2, 'Born')"), "time 01:00:00.000");
  EXPECT_TRUE(Orders.Writes.empty());
  EXPECT_EQ(Born(), "date 2024-03-10");
}

TEST_F(DateTest, AddToPairCases) {
  Orders.Editing = true;
  // BornAfter is the date expected in f5 after the call, whether it was written or left alone.
  const struct {
    const char* Text;
    const char* Result;
    const char* BornAfter;
  } Cases[] = {
      {"ADDMINUTE([Born], CTIME('00:10'), -20, 'born')", "time 23:50:00.000", "date 2024-03-09"},
      {"ADDSECOND([Born], CTIME('12:00'), 59, 'Born')", "time 12:00:59.000", "date 2024-03-10"},
      {"ADDHOUR([Born], CTIME('12:00'), 48, '')", "time 12:00:00.000", "date 2024-03-10"},
      {"ADDHOUR(CDATE('30.12.1899'), CTIME('01:00'), -2, 'Born')", "time 23:00:00.000",
       "date 1899-12-29"},
  };
  // The rows cover a step back over midnight with the field named in lower case, a step within the
  // day, and an empty name: 48 hours on would be 12 March, but the field stays at 10 March. In the
  // last row the date comes from the first argument and not from Born: two hours before 1899-12-30
  // 01:00 is 23:00 on 29 December, across day zero.
  for (const auto& C : Cases) {
    // An earlier row may have moved the date, so each one starts again from 10 March.
    Orders.Data.Set("f5", Variant::FromDateTime(EncodeDate(2024, 3, 10)));
    EXPECT_EQ(EvalShown(C.Text), C.Result) << C.Text;
    EXPECT_EQ(Born(), C.BornAfter) << C.Text;
  }
}

TEST_F(DateTest, AddHourErrorsLeaveTheField) {
  Orders.Editing = true;
  // An unknown name is an error, unlike the empty name above, which just means that nothing is
  // written.
  EXPECT_EQ(EvalShown("ADDHOUR([Born], CTIME('23:00'), 2, 'Nope')"),
            "ADDHOUR -> Field not found: Nope @1");
  // Name exists but holds no date, so the type of the target is checked as well.
  EXPECT_EQ(EvalShown("ADDMINUTE([Born], CTIME('23:00'), 2, 'Name')"),
            "ADDMINUTE -> Field [Name] not date @1");
  // POWER(2, 62) still fits a signed 64-bit integer, but the same number of hours turned into
  // seconds would not. The step has to be refused with the range message, which quotes the count
  // as given, rather than wrap round to some valid date.
  EXPECT_EQ(EvalShown("ADDHOUR([Born], CTIME('23:00'), POWER(2, 62), 'Born')"),
            "ADDHOUR -> The date moved by 4611686018427387904 falls outside the years 1 to "
            "9999 @1");
  // A record set fed by report data, with no form behind it. The call fails even though the field
  // name is empty and the state is editing, so the lack of forms alone is enough for the error.
  TReportData Query;
  TExprMemRecordSet QueryRS(Session);
  QueryRS.Query = &Query;
  QueryRS.Editing = true;
  // The second argument makes the expression run against QueryRS instead of Orders.
  EXPECT_EQ(EvalShown("ADDSECOND(DATE, TIME, 1, '')", &QueryRS),
            "ADDSECOND -> In this expression forms is not available @1");
  // Orders was in edit state throughout, so it is the errors that kept the date from being
  // written: each call has to fail before it touches the field.
  EXPECT_TRUE(Orders.Writes.empty());
  EXPECT_EQ(Born(), "date 2024-03-10");
}

} // namespace
} // namespace kx::test
