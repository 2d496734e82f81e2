/*
 * Checks the calendar arithmetic, formatting and parsing of TDateTime, a floating-point day count
 * whose day 0 is 1899-12-30 and whose fraction is the time of day. The tests that read or write
 * text rely on the server format settings, which the fixture installs as the process default
 * before each test. Tests that need another format change a copy and pass it along, so the default
 * stays as it is. Expected values are written as plain day numbers or built with the Encode
 * functions, which the calendar test ties to known numbers first. The ISO week table at the end
 * runs as a parameterised suite without that fixture.
 */
#include "base/DateUtils.h"
#include "base/Exceptions.h"
#include "base/FormatSettings.h"
#include "base/SysUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <string>

namespace kx {
namespace {

class DateUtilsTest : public ::testing::Test {
protected:
  void SetUp() override { SetDefaultFormatSettings(ServerFormatSettings()); }
};

// 2025-01-05 (a Sunday) 13:04:05.007
const TDateTime Sample = EncodeDateTime(2025, 1, 5, 13, 4, 5, 7);

// Shows a value down to the millisecond, so that a wrong day, time or rounding can be read
// straight from a failure. Minutes are written "nn" because "mm" may mean the month.
std::string Iso(TDateTime D) {
  return FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", D);
}

// Gives the month that a lone day number is expected to fall into when text such as "13" is
// parsed.
int CurrentMonth() {
  int Y, M, D;
  DecodeDate(Date(), Y, M, D);
  return M;
}

// Gives the year that parsing is expected to fill in when the text has none.
int ThisYear() {
  int Y, M, D;
  DecodeDate(Date(), Y, M, D);
  return Y;
}

TEST_F(DateUtilsTest, Calendar) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDate(2025, 1, 5), 45662);
  // 1900 has no leap day: 31 December 1899 is day 1, 31 January is day 32 and 28 February is day
  // 60.
  EXPECT_EQ(EncodeDate(1900, 2, 28), 60);
  // The first and last days of the supported calendar, years 1 to 9999. Other tests use these two
  // numbers as literals.
  EXPECT_EQ(EncodeDate(1, 1, 1), -693593);
  EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465);
  EXPECT_EQ(EncodeDate(1899, 12, 29), -1);
  EXPECT_TRUE(IsLeapYear(2024));
  // A century year is a leap year only when 400 divides it, so 2000 is one and 1900 is not.
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(2023));
  EXPECT_EQ(DaysInAMonth(2024, 2), 29);
  EXPECT_EQ(DaysInAMonth(2023, 2), 28);
  EXPECT_EQ(DaysInAMonth(2023, 4), 30);
  // Only the returned flag is checked here; the value left in D after a refusal is not part of the
  // test.
  TDateTime D;
  EXPECT_TRUE(TryEncodeDate(2024, 2, 29, D));
  EXPECT_FALSE(TryEncodeDate(2023, 2, 29, D));
  EXPECT_FALSE(TryEncodeDate(2023, 13, 1, D));
  EXPECT_FALSE(TryEncodeDate(0, 1, 1, D));
  EXPECT_FALSE(TryEncodeDate(10000, 1, 1, D));
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, D));
  EXPECT_FALSE(TryEncodeTime(23, 60, 0, 0, D));
  EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000, D));
  // A quarter of a day has an exact binary form, so an exact comparison works.
  EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
}

// A refused date or time names the numbers it was given, as written.
TEST_F(DateUtilsTest, ARefusedEncodingNamesItsNumbers) {
  const struct {
    const char* Name;
    // A lambda that captures nothing converts to this plain function pointer, which delays the
    // throwing call until the loop runs it inside the try block.
    TDateTime (*Encode)();
    const char* Message;
  } Cases[] = {
      {"NoSuchDay", [] { return EncodeDate(2024, 2, 30); }, "2024-2-30 is not a valid date"},
      {"YearZero", [] { return EncodeDate(0, 1, 1); }, "0-1-1 is not a valid date"},
      {"PastTheLastYear", [] { return EncodeDate(10000, 1, 1); }, "10000-1-1 is not a valid date"},
      {"NoSuchMonth", [] { return EncodeDate(2024, 13, 1); }, "2024-13-1 is not a valid date"},
      {"NoSuchHour", [] { return EncodeTime(25, 0, 0, 0); }, "25:0:0.0 is not a valid time"},
      {"NoSuchMinute", [] { return EncodeTime(12, 60, 0, 0); }, "12:60:0.0 is not a valid time"},
      {"NoSuchMillisecond", [] { return EncodeTime(12, 0, 0, 1000); },
       "12:0:0.1000 is not a valid time"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    try {
      C.Encode();
      // Records a failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& E) {
      // The numbers appear without padding, so 12, 0, 0, 1000 reads "12:0:0.1000".
      EXPECT_STREQ(E.what(), C.Message);
    }
  }
}

TEST_F(DateUtilsTest, NegativeDatesCountBackWithTheTimeOfDayAsPositive) {
  // 1899-12-29 06:00 is -1.25: day -1, a quarter of a day into it.
  EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
  // Day -2 at 18:00: the fraction 0.75 is taken away from the day number, not added to it. Adding
  // would give -1.25, which is 06:00 on the 29th.
  EXPECT_EQ(EncodeDateTime(1899, 12, 28, 18, 0, 0, 0), -2.75);
  EXPECT_EQ(Iso(-1.25), "1899-12-29 06:00:00.000");
  // The whole part is 0 and the sign of the fraction is ignored, so this is 06:00 on day 0, not
  // 18:00 the day before.
  EXPECT_EQ(Iso(-0.25), "1899-12-30 06:00:00.000");
  EXPECT_EQ(Iso(-693593), "0001-01-01 00:00:00.000");
  // The date part is cut towards zero. Rounding down would give -2, the wrong day.
  EXPECT_EQ(DateOf(-1.25), -1);
  EXPECT_EQ(TimeOf(-1.25), 0.25);
  // DayOfWeek counts from Sunday as 1 to Saturday as 7, unlike DayOfTheWeek, which starts with
  // Monday as 1.
  EXPECT_EQ(DayOfWeek(-1.25), 6); // a Friday
  EXPECT_EQ(DayOfWeek(0), 7);     // a Saturday
  EXPECT_EQ(DayOfWeek(Sample), 1);
  EXPECT_EQ(DayOfWeek(EncodeDate(1, 1, 1)), 2);
}

TEST_F(DateUtilsTest, DecodeRoundsToMilliseconds) {
  int Y, M, D, H, N, S, Z;
  DecodeDateTime(Sample, Y, M, D, H, N, S, Z);
  EXPECT_EQ(std::to_string(Y) + "-" + std::to_string(M) + "-" + std::to_string(D), "2025-1-5");
  // Packs the four time fields into one number, so that 13:04:05.007 becomes 13 04 05 007.
  EXPECT_EQ(H * 10000000 + N * 100000 + S * 1000 + Z, 130405007);
  // This is 0.864 ms before midnight, which rounds to the last millisecond of the day. The next
  // value is less than 0.01 ms before midnight and rounds up to a full day.
  EXPECT_EQ(Iso(45000.99999999), "2023-03-15 23:59:59.999");
  EXPECT_EQ(Iso(45000.9999999999), "2023-03-16 00:00:00.000"); // carries into the next day
  // Not-a-number and values far outside the calendar must be refused with an error, not turned
  // into some date.
  EXPECT_THROW(Iso(std::numeric_limits<double>::quiet_NaN()), EConvertError);
  EXPECT_THROW(Iso(1e300), EConvertError);
}

TEST_F(DateUtilsTest, IncMonthClampsTheDay) {
  EXPECT_EQ(DateToStr(IncMonth(EncodeDate(2024, 1, 31), 1)), "29.02.2024");
  // Thirteen months back from January 2024 crosses two year boundaries and ends in December 2022,
  // which has a 31st, so the day stays.
  EXPECT_EQ(DateToStr(IncMonth(EncodeDate(2024, 1, 31), -13)), "31.12.2022");
  EXPECT_EQ(DateToStr(IncMonth(EncodeDate(2024, 3, 31), 12)), "31.03.2025");
  // The result moves from a negative to a positive day number, from -1.25 to 30.25, and must still
  // say 06:00. Adding 31 days to the raw number would give 29.75, which is 18:00.
  EXPECT_EQ(Iso(IncMonth(-1.25, 1)), "1900-01-29 06:00:00.000");
  // The month after December 9999 lies outside the calendar, so this throws.
  EXPECT_THROW(IncMonth(EncodeDate(9999, 12, 1), 1), EConvertError);
}

TEST_F(DateUtilsTest, MillisecondsAndUnixTime) {
  // Milliseconds are counted from the first calendar day, not from day 0, so the count does not go
  // negative within the calendar.
  EXPECT_EQ(DateTimeToMSecs(EncodeDate(1, 1, 1)), 0);
  // 06:00 on the 29th is 18 hours before day 0 begins. The count runs evenly through day 0
  // although the fraction of a negative value is read as positive.
  EXPECT_EQ(DateTimeToMSecs(-1.25) + 18 * 3600000, DateTimeToMSecs(0));
  // -0.25 and 0.25 are the same moment (day 0, 06:00).
  EXPECT_EQ(DateTimeToMSecs(-0.25), DateTimeToMSecs(0.25));
  // The comparison is exact, so the way back must yield the very same number. A value such as
  // -0.25 cannot be in this list: it shares its count with 0.25, and only one of them can come
  // back.
  for (TDateTime D : {0.0, -1.25, -2.75, Sample, -693593.0, 2958465.5})
    EXPECT_EQ(MSecsToDateTime(DateTimeToMSecs(D)), D) << D;
  // Day 45662 is 20093 days after 1970-01-01, and 20093 times 86400 is 1736035200.
  EXPECT_EQ(DateTimeToUnix(EncodeDate(2025, 1, 5)), 1736035200);
  EXPECT_EQ(DateTimeToUnix(EncodeDate(1970, 1, 1)), 0);
  // Half a second before the epoch rounds down to -1. Cutting towards zero would give 0 and merge
  // it with the epoch itself.
  EXPECT_EQ(DateTimeToUnix(EncodeDateTime(1969, 12, 31, 23, 59, 59, 500)), -1);
  EXPECT_EQ(UnixToDateTime(1736035200), EncodeDate(2025, 1, 5));
  // -2209161600 is the start of day 0 in Unix time, and 64800 seconds are 18 hours, so this is
  // 06:00 on the day before.
  EXPECT_EQ(Iso(UnixToDateTime(-2209161600 - 64800)), "1899-12-29 06:00:00.000");
}

TEST_F(DateUtilsTest, NowIsLocalTime) {
  const std::time_t T = std::time(nullptr);
  std::tm Local{};
  localtime_r(&T, &Local);
  // The C library counts years from 1900 and months from 0, hence the two corrections.
  const TDateTime Expected = EncodeDateTime(Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday,
                                            Local.tm_hour, Local.tm_min, Local.tm_sec, 0);
  // The clock moves on between the two readings and Expected has no milliseconds, so five seconds
  // of difference are allowed.
  EXPECT_NEAR(Now(), Expected, 5.0 / 86400);
  EXPECT_EQ(Date(), std::floor(Now()));
}

// Each row is a pattern, a value and the exact text. The least obvious rule is that "m" means
// minutes while an hour's context is open and the month otherwise: "hh.mm" gives 13.04, but "hh
// mm" gives 13 01 because the blank closes the context. In the same way "hh.dd.mm" ends with the
// month, since the day letters come between.
TEST_F(DateUtilsTest, FormatDateTimeTokens) {
  struct Case {
    const char* Pattern;
    TDateTime D;
    const char* Text;
  } Cases[] = {
      {"dd/mm/yyyy", Sample, "05.01.2025"},
      {"d/m/yy", Sample, "5.1.25"},
      {"DD/MM/YYYY HH:NN", Sample, "05.01.2025 13:04"},
      {"ddd dddd mmm mmmm", Sample, "Sun Sunday Jan January"},
      {"ddddd", Sample, "05.01.2025"},
      {"dddddd", Sample, "05 January 2025"},
      {"c", Sample, "05.01.2025 13:04:05"},
      {"c", 45662, "05.01.2025"},
      {"c", 0.5, "30.12.1899 12:00:00"},
      {"", Sample, "05.01.2025 13:04:05"},
      {"h:n:s.z", Sample, "13:4:5.7"},
      {"hh:nn:ss.zzz", Sample, "13:04:05.007"},
      {"t", Sample, "13:04"},
      {"tt", Sample, "13:04:05"},
      // "m" right after an hour, across ":" or "/", means minutes
      {"hh:mm", Sample, "13:04"},
      {"h:mm", Sample, "13:04"},
      {"hhmm", Sample, "1304"},
      {"h/m", Sample, "13.4"},
      {"hh mm", Sample, "13 01"},
      {"hh d mm", Sample, "13 5 01"},
      {"hh \"mm\" mm", Sample, "13 mm 01"},
      {"mm:ss", Sample, "01:05"},
      // only a blank or another format letter ends an hour's context
      {"hh.mm", Sample, "13.04"},
      {"hh-mm", Sample, "13-04"},
      {"hh\"h\"mm", Sample, "13h04"},
      {"hh'h'mm", Sample, "13h04"},
      {"dd.mm.yyyy hh.mm", Sample, "05.01.2025 13.04"},
      {"yyyy.mm.dd hh.mm", Sample, "2025.01.05 13.04"},
      {"[h]:mm", Sample, "[13]:04"},
      {"hh,mm", Sample, "13,04"},
      {"hh;mm", Sample, "13;04"},
      {"hh_mm", Sample, "13_04"},
      {"hh\tmm", Sample, "13\t04"},
      {"hh.mm.ss", Sample, "13.04.05"},
      {"hham/pmm", Sample, "01pm4"},
      {"h.mmm", Sample, "13.04"},
      {"h.mmmm", Sample, "13.04"},
      {"hh  mm", Sample, "13  01"},
      {"hh.dd.mm", Sample, "13.05.01"},
      {"hh:nn:mm", Sample, "13:04:01"},
      {"hh.t.mm", Sample, "13.13:04.01"},
      {"hh.c.mm", Sample, "13.05.01.2025 13:04:05.01"},
      {"mm.hh.mm", Sample, "01.13.04"},
      // the 12-hour clock
      {"hh am/pm", Sample, "01 pm"},
      {"hh AM/PM", Sample, "01 PM"},
      {"h a/p", Sample, "1 p"},
      {"h A/P", Sample, "1 P"},
      {"h ampm", Sample, "1 PM"},
      {"h ampm", 45662, "12 AM"},
      {"hh am/pm", 45662.5, "12 pm"},
      {"hh:nn:ss ampm", 0, "12:00:00 AM"},
      {"am/pm hh", Sample, "pm 13"}, // the marker counts only after the hour
      // runs of letters
      {"y", Sample, "25"},
      {"yyy", Sample, "2025"},
      {"yyyyy", Sample, "2025"},
      {"yy.m.d", EncodeDate(2024, 5, 14), "24.5.14"},
      {"zz", Sample, "007"},
      {"sss", Sample, "05"},
      {"hhh", Sample, "13"},
      {"mmmmm", Sample, "January"},
      // literals
      {"'quoted' \"dq\" x", Sample, "quoted dq x"},
      {"dd\\mm", Sample, "05\\01"},
      {"e g", Sample, "e g"},
      {"'open", Sample, "open"},
      // dates before 1899-12-30 and the edges of the calendar
      {"dd/mm/yyyy hh:nn", -1.25, "29.12.1899 06:00"},
      {"dd/mm/yyyy hh:nn", -0.25, "30.12.1899 06:00"},
      {"dd/mm/yyyy", 0, "30.12.1899"},
      {"dd/mm/yyyy", -693593, "01.01.0001"},
      {"dd/mm/yyyy", 60, "28.02.1900"},
      {"dd/mm/yyyy", EncodeDate(2024, 2, 29), "29.02.2024"},
      {"yyyy", 2958465.99999, "9999"},
  };
  // The pattern and the value are added to the failure text because many rows share the same
  // value.
  for (const Case& C : Cases)
    EXPECT_EQ(FormatDateTime(C.Pattern, C.D), C.Text) << "'" << C.Pattern << "' " << C.D;
}

// Inside the time formats that "t", "tt" and "c" name, "m" always means minutes.
TEST_F(DateUtilsTest, TimeFormatsReadMAsMinutes) {
  // A changed copy, passed in each call below, leaves the process default alone.
  TFormatSettings S = ServerFormatSettings();
  S.ShortTimeFormat = "mm' min'";
  S.LongTimeFormat = "h 'h' mm";
  EXPECT_EQ(FormatDateTime("t", Sample, S), "04 min");
  EXPECT_EQ(FormatDateTime("tt", Sample, S), "13 h 04");
  // "c" joins the short date, a blank and the long time format, so the changed long format shows
  // up here too.
  EXPECT_EQ(FormatDateTime("c", Sample, S), "05.01.2025 13 h 04");
  // The same letters in the caller's own pattern, with no hour before them, still mean the month.
  EXPECT_EQ(FormatDateTime("mm", Sample, S), "01");
}

TEST_F(DateUtilsTest, FormatsThatNameThemselvesStop) {
  TFormatSettings S = ServerFormatSettings();
  // "ddddd" stands for the short date format and "c" includes it as well, so this format leads
  // back to itself, as "tt" does in the long time format. Expansion has to end by itself; the
  // resulting text is not checked.
  S.ShortDateFormat = "ddddd c";
  S.LongTimeFormat = "tt";
  EXPECT_NO_THROW(FormatDateTime("c", Sample, S));
}

TEST_F(DateUtilsTest, DateTimeToStrLeavesOutMidnight) {
  EXPECT_EQ(DateTimeToStr(Sample), "05.01.2025 13:04:05");
  EXPECT_EQ(DateTimeToStr(45662), "05.01.2025");
  EXPECT_EQ(DateTimeToStr(0.5), "30.12.1899 12:00:00");
  EXPECT_EQ(DateTimeToStr(0), "30.12.1899");
  // The decision to leave out the time follows the text that would be shown, not whether the
  // fraction is exactly zero.
  EXPECT_EQ(DateTimeToStr(45662 + 5.0 / MSecsPerDay), "05.01.2025"); // 5 ms show as midnight
  EXPECT_EQ(DateToStr(Sample), "05.01.2025");
  EXPECT_EQ(TimeToStr(Sample), "13:04:05");
  TFormatSettings Plain;
  // Settings passed in replace the default: this object was not given the server formats, so the
  // date comes out with slashes and a two-digit year.
  EXPECT_EQ(DateTimeToStr(Sample, Plain), "5/1/25 13:04:05");
}

TEST_F(DateUtilsTest, TryStrToDate) {
  const int Y = ThisYear();
  int CurMonth, Dummy;
  // Only the month is wanted; year and day are both written to Dummy.
  DecodeDate(Date(), Dummy, CurMonth, Dummy);
  // Parts are read in the order of the short date format, here day, month, year. The two rows with
  // a computed year follow the current date: in 2025, "75" means 1975 and "74" means 2074.
  struct Case {
    std::string Text;
    bool Ok;
    TDateTime D;
  } Cases[] = {
      {"05.01.2025", true, 45662},
      {"5.1.2025", true, 45662},
      {" 05.01.2025 ", true, 45662},
      {"5.1.2025.", true, 45662},
      {"29.02.2024", true, EncodeDate(2024, 2, 29)},
      {"05.01.0001", true, EncodeDate(1, 1, 5)},
      {"5.1.025", true, EncodeDate(25, 1, 5)}, // three digits are the year itself
      {"5.1", true, EncodeDate(Y, 1, 5)},      // no year: this year
      {"5.1.", true, EncodeDate(Y, 1, 5)},
      {"5", true, EncodeDate(Y, CurMonth, 5)}, // the day alone: this month
      // two-digit years fall in the 50 years either side of this year
      {"5.1." + std::to_string((Y - 50) % 100), true, EncodeDate(Y - 50, 1, 5)},
      {"5.1." + std::to_string((Y - 51) % 100), true, EncodeDate(Y + 49, 1, 5)},
      // blanks are ignored wherever they stand
      {"01. 02. 2024", true, EncodeDate(2024, 2, 1)},
      {"01 .02 .2024", true, EncodeDate(2024, 2, 1)},
      {"01.02. 2024", true, EncodeDate(2024, 2, 1)},
      {"0 1 . 0 2 . 2 0 2 4", true, EncodeDate(2024, 2, 1)},
      {"1 2.3.2024", true, EncodeDate(2024, 3, 12)},
      {"5. 1", true, EncodeDate(Y, 1, 5)},
      {"01..02.2024", false, 0},
      {".01.02.2024", false, 0},
      {"01.02.2024..", false, 0},
      {"29.02.2023", false, 0},
      {"32.01.2025", false, 0},
      {"05/01/2025", false, 0},
      {"5-1-2025", false, 0},
      {"5 1 2025", false, 0},
      {"2025.01.05", false, 0},
      {"5..2025", false, 0},
      {"-5.1.2025", false, 0},
      {"+5.1.2025", false, 0},
      {"5.1.-2025", false, 0},
      {"5.1.10000", false, 0},
      {"05.01.2025 10:00", false, 0},
      {"x", false, 0},
      {"", false, 0},
      {"99999999999.1.2025", false, 0},
  };
  for (const Case& C : Cases) {
    // No accepted row expects -1, so a call that reports success without setting D is noticed.
    TDateTime D = -1;
    EXPECT_EQ(TryStrToDate(C.Text, D), C.Ok) << C.Text;
    if (C.Ok) {
      EXPECT_EQ(D, C.D) << C.Text;
    }
  }
  TFormatSettings Ymd = ServerFormatSettings();
  // The order of the parts comes from this format and the separator from its own field, so the
  // slashes here do not stop "2025-01-05" from being read.
  Ymd.ShortDateFormat = "yyyy/mm/dd";
  Ymd.DateSeparator = '-';
  TDateTime D = 0;
  EXPECT_TRUE(TryStrToDate("2025-01-05", D, Ymd));
  EXPECT_EQ(D, 45662);
  // Without a year the remaining parts keep their order, so this is month 1, day 5.
  EXPECT_TRUE(TryStrToDate("01-05", D, Ymd));
  EXPECT_EQ(D, EncodeDate(Y, 1, 5));
  TFormatSettings Mdy = ServerFormatSettings();
  Mdy.ShortDateFormat = "mm/dd/yyyy";
  // The same text under the server settings would be 1 May; here the month comes first.
  EXPECT_TRUE(TryStrToDate("1.5.2025", D, Mdy));
  EXPECT_EQ(D, 45662);
  try {
    StrToDate("x");
    FAIL();
  } catch (const EConvertError& E) {
    EXPECT_STREQ(E.what(), "\"x\" is not a valid date format");
  }
}

TEST_F(DateUtilsTest, DatesRoundTrip) {
  // Includes both ends of the calendar and days on either side of day 0. Whole days must come back
  // exactly.
  for (TDateTime D : {45662.0, 0.0, -693593.0, 2958465.0, -1.0, double(EncodeDate(2024, 2, 29))})
    EXPECT_EQ(StrToDate(DateToStr(D)), D) << D;
  // The text holds whole seconds, so Sample loses its 7 ms on the way; anything within a second is
  // accepted.
  for (TDateTime D : {Sample, 45662.25, -1.25})
    EXPECT_NEAR(StrToDateTime(DateTimeToStr(D)), D, 1.0 / 86400) << D;
}

TEST_F(DateUtilsTest, TryStrToTime) {
  // Rows with an empty Time are refusals. The hour alone is enough, minutes and seconds default to
  // zero, and a 12-hour marker needs an hour that fits it: "12:30 AM" is 00:30, while "13:30 PM"
  // is refused.
  struct Case {
    const char* Text;
    bool Ok;
    const char* Time;
  } Cases[] = {
      {"13:04", true, "13:04:00.000"},
      {"13:04:05", true, "13:04:05.000"},
      {"13:04:05,5", true, "13:04:05.005"}, // the milliseconds as written, as "z" prints them
      {"13:04:05.007", true, "13:04:05.007"},
      {"1:4:5", true, "01:04:05.000"},
      {"13", true, "13:00:00.000"},
      {" 13:04 ", true, "13:04:00.000"},
      {"1 PM", true, "13:00:00.000"},
      {"1:30 pm", true, "13:30:00.000"},
      {"1:30PM", true, "13:30:00.000"},
      {"12:30 AM", true, "00:30:00.000"},
      {"12:30 PM", true, "12:30:00.000"},
      // blanks around the separators, not inside a number
      {"1: 02", true, "01:02:00.000"},
      {"1 :02", true, "01:02:00.000"},
      {"01 : 02 : 03", true, "01:02:03.000"},
      {"1:02: 03 , 5", true, "01:02:03.005"},
      {"  1  :  02  ", true, "01:02:00.000"},
      {"1:02 pm", true, "13:02:00.000"},
      {"1 2:03", false, ""},
      {"1:0 2", false, ""},
      {"1 : 2 : 3 : 4", false, ""},
      {"13:30 PM", false, ""},
      {"1:30 p", false, ""},
      {"24:00", false, ""},
      {"23:60", false, ""},
      {"13:04:05.1234", false, ""},
      {"13:04:", false, ""},
      {"13:04:05.", false, ""},
      {"13.04", false, ""},
      {"x", false, ""},
      {"", false, ""},
  };
  for (const Case& C : Cases) {
    TDateTime D = -1;
    EXPECT_EQ(TryStrToTime(C.Text, D), C.Ok) << C.Text;
    if (C.Ok) {
      // Compared as text to the millisecond, so tiny differences in the fraction do not matter.
      EXPECT_EQ(FormatDateTime("hh:nn:ss.zzz", D), C.Time) << C.Text;
    }
    if (C.Ok) {
      // A parsed time must carry no date, which the text above would not reveal because it shows
      // only the time of day.
      EXPECT_LT(D, 1) << C.Text;
    }
  }
  try {
    StrToTime("x");
    FAIL();
  } catch (const EConvertError& E) {
    EXPECT_STREQ(E.what(), "\"x\" is not a valid time");
  }
}

TEST_F(DateUtilsTest, TryStrToDateTime) {
  const int Y = ThisYear();
  // A date, a time or both are accepted, but a time needs its separator here. That is why "13" is
  // a day of this month and "5.1.2025 13" is refused, although TryStrToTime takes "13" as an hour.
  struct Case {
    const char* Text;
    bool Ok;
    TDateTime D;
  } Cases[] = {
      {"05.01.2025 13:04:05", true, EncodeDateTime(2025, 1, 5, 13, 4, 5, 0)},
      {"05.01.2025", true, 45662},
      {"13:04", true, EncodeTime(13, 4, 0, 0)},
      {"05.01.2025  13:04", true, EncodeDateTime(2025, 1, 5, 13, 4, 0, 0)},
      {"5.1 13:04", true, EncodeDateTime(Y, 1, 5, 13, 4, 0, 0)},
      {"05.01.2025 1:30 PM", true, EncodeDateTime(2025, 1, 5, 13, 30, 0, 0)},
      {"1:30 PM", true, EncodeTime(13, 30, 0, 0)},
      {"29.12.1899 06:00", true, -1.25},
      {"13", true, EncodeDate(Y, CurrentMonth(), 13)}, // without a time separator a date
      {"5.1.2025 13", false, 0},
      {"9 6", false, 0},
      {"0", false, 0},
      {"05.01.2025 x", false, 0},
      {"05.01.2025T13:04", false, 0},
      {"", false, 0},
  };
  for (const Case& C : Cases) {
    TDateTime D = -1;
    EXPECT_EQ(TryStrToDateTime(C.Text, D), C.Ok) << C.Text;
    if (C.Ok) {
      // For "29.12.1899 06:00" the time has to be subtracted from day -1 to give -1.25; adding it
      // would give -0.75.
      EXPECT_EQ(D, C.D) << C.Text;
    }
  }
  try {
    StrToDateTime("x");
    FAIL();
  } catch (const EConvertError& E) {
    // When the text is neither a date nor a time, the error is worded as for a date.
    EXPECT_STREQ(E.what(), "\"x\" is not a valid date format");
  }
}

// ISO 8601 weeks and weekdays; the week of a day near a year's end may
// belong to the neighbouring year.
struct TIsoWeekCase {
  // Becomes part of the test's name, so it must be unique in the table and made of letters, digits
  // or underscores.
  const char* Name;
  TDateTime Day;
  int Weekday; // Monday 1
  int Week;
  // The year the week is counted in, which can differ from the year of Day: 2024-12-31 is in week
  // 1 of 2025.
  int WeekYear;
};

class IsoWeek : public ::testing::TestWithParam<TIsoWeekCase> {};

TEST_P(IsoWeek, WeekdayWeekAndYear) {
  const TIsoWeekCase& C = GetParam();
  int Year = 0;
  EXPECT_EQ(DayOfTheWeek(C.Day), C.Weekday);
  EXPECT_EQ(WeekOfTheYear(C.Day, Year), C.Week);
  EXPECT_EQ(Year, C.WeekYear);
  // For a negative whole day, adding 0.75 lands on the next day: -693593 becomes -693592.25, which
  // is 2 January. The rows before day 0 are Mondays, so they stay in the same week; a Sunday there
  // would not.
  EXPECT_EQ(WeekOfTheYear(C.Day + 0.75), C.Week); // the time of day takes no part
}

// A week belongs to the year that holds its Thursday. Friday 2021-01-01 has its Thursday on
// 2020-12-31 and so falls in week 53 of 2020. The rows cover both sides of a year's end, years
// with 52 and 53 weeks, and the ends of the calendar.
INSTANTIATE_TEST_SUITE_P(
    Table, IsoWeek,
    ::testing::Values(TIsoWeekCase{"FridayNewYearInWeek53", EncodeDate(2021, 1, 1), 5, 53, 2020},
                      TIsoWeekCase{"SundayBeforeWeek1", EncodeDate(2021, 1, 3), 7, 53, 2020},
                      TIsoWeekCase{"MondayStartsWeek1", EncodeDate(2021, 1, 4), 1, 1, 2021},
                      TIsoWeekCase{"SundayNewYearInWeek52", EncodeDate(2023, 1, 1), 7, 52, 2022},
                      TIsoWeekCase{"ThursdayNewYearInWeek1", EncodeDate(2026, 1, 1), 4, 1, 2026},
                      TIsoWeekCase{"TuesdayInNextYearsWeek1", EncodeDate(2024, 12, 31), 2, 1, 2025},
                      TIsoWeekCase{"ThursdayInWeek53", EncodeDate(2026, 12, 31), 4, 53, 2026},
                      TIsoWeekCase{"SundayInWeek52", EncodeDate(2023, 12, 31), 7, 52, 2023},
                      TIsoWeekCase{"LeapDay", EncodeDate(2024, 2, 29), 4, 9, 2024},
                      TIsoWeekCase{"DayZeroSaturday", 0, 6, 52, 1899},
                      TIsoWeekCase{"NegativeDayWithTime", EncodeDateTime(1899, 12, 25, 6), 1, 52,
                                   1899},
                      TIsoWeekCase{"FirstCalendarDay", EncodeDate(1, 1, 1), 1, 1, 1},
                      TIsoWeekCase{"LastCalendarDay", EncodeDate(9999, 12, 31), 5, 52, 9999}),
    [](const ::testing::TestParamInfo<TIsoWeekCase>& I) { return std::string(I.param.Name); });

} // namespace
} // namespace kx
