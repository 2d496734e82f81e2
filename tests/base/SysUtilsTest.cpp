/*
 * Checks the conversions between numbers and text against tables of literal expectations, where
 * each row is one input with the exact text or value it must give. The fixture installs the
 * default format settings before each test, so calls without a settings argument read those, while
 * calls that pass a TFormatSettings must follow the argument. Formatting comes first (general
 * form, fixed forms, currency layouts, patterns), then parsing of floats, currency and integers.
 * Similar-looking functions round differently here, so a row's expected text belongs to its own
 * function and cannot be carried over to another table. One test has no expected texts: it
 * compares two patterns that must agree over thousands of generated numbers.
 */
#include "base/SysUtils.h"
#include "base/Exceptions.h"
#include "base/FormatSettings.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace kx {
namespace {

// Every table runs with the server's start-up settings: decimal ",", thousands
// " ", date separator ".", short date "dd/mm/yyyy".
class SysUtilsTest : public ::testing::Test {
protected:
  // Runs before every test body, so a test that relies on the default settings does not depend on
  // what an earlier test left in them.
  void SetUp() override { SetDefaultFormatSettings(ServerFormatSettings()); }
  // A copy of the same settings for calls that pass them explicitly. The plain-pattern test runs
  // it side by side with a default-constructed TFormatSettings.
  TFormatSettings FS = ServerFormatSettings();
};

constexpr double Inf = std::numeric_limits<double>::infinity();
// std::nan is an ordinary function call, so this can be const but not constexpr like Inf.
const double NaN = std::nan("");

// The text carries at most 15 significant digits with trailing zeros dropped, which is why 0.1 +
// 0.2, stored as 0.30000000000000004, prints as "0,3". Plain notation covers magnitudes from
// 0.00001 up to, but not including, 1e15; outside that the exponent form takes over, without a
// plus sign or padding. The choice is made after rounding: 999999999999999.9 becomes 1E15.
// Negative zero prints without its sign.
TEST_F(SysUtilsTest, FloatToStrGeneralForm) {
  struct Case {
    double V;
    const char* Text;
  } Cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {1e20, "1E20"},
      {1.5e-7, "1,5E-7"},
      {-1e-10, "-1E-10"},
      {0.1, "0,1"},
      {0.1 + 0.2, "0,3"},
      {1.0 / 3, "0,333333333333333"},
      {123456789012345678.0, "1,23456789012346E17"},
      {1e15, "1E15"},
      {1e14, "100000000000000"},
      {999999999999999.9, "1E15"}, // the rounding to 15 digits carries into the exponent
      {0.0001, "0,0001"},
      {0.00001, "0,00001"},
      {0.00001234567890123, "0,00001234567890123"},
      {9.9e-6, "9,9E-6"},
      {1e-6, "1E-6"},
      {-1.5, "-1,5"},
      {-0.05470733741189085, "-0,0547073374118909"}, // 17 digits end in 5, rounded up
      {12345.678, "12345,678"},
      {1e-300, "1E-300"},
      {DBL_MAX, "1,79769313486232E308"},
      {5e-324, "4,94065645841247E-324"},
      {Inf, "+Inf"},
      {-Inf, "-Inf"},
      {NaN, "Nan"},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(FloatToStr(C.V), C.Text) << C.V;
  // A default-constructed TFormatSettings has "." as its decimal separator, so this fails if the
  // explicit argument loses to the defaults installed by SetUp.
  TFormatSettings Dot;
  EXPECT_EQ(FloatToStr(1234.5, Dot), "1234.5");
}

// Fixed, number and currency rows round to a count of decimals, general and exponent rows to a
// count of significant digits. Halves go away from zero as the decimal text reads, so 2.675 at two
// decimals gives "2,68", although the pattern "0.00" of FormatFloat gives "2,67" for the same
// double.
TEST_F(SysUtilsTest, FloatToStrFFormats) {
  using F = TFloatFormat;
  struct Case {
    double V;
    F Format;
    // In general and exponent rows Precision counts significant digits. Digits is the number of
    // decimals for fixed, number and currency rows, but the least number of exponent digits for
    // ffExponent, held to four: 1234.5 with 2 and 9 gives "1,2E+0003". With Digits 0 a zero
    // exponent is left out, so 9.51 stays "9,51". Precision does not shorten a fixed result:
    // 2440965107.221529 with Precision 4 and six decimals keeps every digit.
    int Precision, Digits;
    const char* Text;
  } Cases[] = {
      {1234.5678, F::ffGeneral, 6, 0, "1234,57"},
      {1234567, F::ffGeneral, 4, 0, "1,235E6"},
      {0.000012345, F::ffGeneral, 4, 0, "0,00001235"},
      {2.55, F::ffGeneral, 2, 0, "2,6"},
      {1234.5678, F::ffExponent, 15, 3, "1,23456780000000E+003"},
      {1234.5678, F::ffExponent, 4, 2, "1,235E+03"},
      {-0.00012, F::ffExponent, 3, 0, "-1,20E-4"},
      {0, F::ffExponent, 5, 2, "0,0000E+00"},
      {1234.5, F::ffExponent, 2, 9, "1,2E+0003"},
      {9.51, F::ffExponent, 3, 0, "9,51"},
      {1234.5678, F::ffFixed, 15, 2, "1234,57"},
      {-1234.5678, F::ffFixed, 15, 0, "-1235"},
      {0.005, F::ffFixed, 15, 2, "0,01"},
      {2.675, F::ffFixed, 15, 2, "2,68"}, // 2.6749999999999998
      // the conversion's 17 digits, rounded half up: a 4 followed only by 9s
      // up to a last-but-one 8 or 9 counts as a half
      {8.665, F::ffFixed, 15, 2, "8,67"}, // 8.6649999999999991
      {65536.305, F::ffFixed, 15, 2, "65536,31"},
      {9.95, F::ffFixed, 15, 1, "10,0"},
      {9.95, F::ffNumber, 15, 1, "10,0"},
      {9.95, F::ffCurrency, 15, 1, "10,0$"},
      {1.005, F::ffFixed, 15, 2, "1,01"},
      {0.15, F::ffFixed, 15, 1, "0,2"},
      {-0.015, F::ffFixed, 15, 2, "-0,02"},
      {-1529489161.1395483, F::ffFixed, 15, 4, "-1529489161,1395"}, // too few 9s
      {31004010.004649971, F::ffFixed, 15, 4, "31004010,0046"},
      {5272544531528.8467, F::ffNumber, 15, 1, "5 272 544 531 528,8"},
      {0.5, F::ffFixed, 15, 0, "1"},
      {1e15 + 0.5, F::ffFixed, 15, 0, "1000000000000001"},
      {-2.5, F::ffNumber, 15, 0, "-3"},
      {1.2345678901234567, F::ffFixed, 15, 18, "1,234567890123456700"},
      {1.2345678901234567, F::ffNumber, 15, 18, "1,23456789012345670"}, // 17 at most
      {1.2345678901234567, F::ffFixed, 15, -1, "1,23"},                 // -1: the default 2
      {1234.5, F::ffCurrency, 15, -1, "1 234,50$"},
      {1e300, F::ffFixed, 15, 2, "1,0E+300"}, // past 255 characters: the exponent form
      {-1e300, F::ffNumber, 15, 2, "-1,0E+300"},
      {2.675, F::ffGeneral, 3, 0, "2,68"},
      {1.2349999999999979, F::ffGeneral, 3, 0, "1,23"},
      {2.675, F::ffExponent, 3, 1, "2,68E+0"},
      {8.665, F::ffExponent, 3, 2, "8,67E+00"},
      {2.5, F::ffFixed, 15, 0, "3"},
      {-854195321.86173463, F::ffFixed, 15, 5, "-854195321,86173"},
      {2440965107.221529, F::ffFixed, 4, 6, "2440965107,221529"},
      {318525568337693.94, F::ffFixed, 5, 5, "318525568337693,94000"},
      {889325310353605.125, F::ffFixed, 3, 2, "889325310353605,12"}, // a tie, to even
      {-0.001, F::ffFixed, 15, 2, "0,00"},                           // rounded to zero, no sign
      {1e20, F::ffFixed, 15, 2, "100000000000000000000,00"},
      {1234567.5678, F::ffNumber, 15, 2, "1 234 567,57"},
      {-1234567.5678, F::ffNumber, 15, 0, "-1 234 568"},
      {123, F::ffNumber, 15, 2, "123,00"},
      {1234.5, F::ffCurrency, 15, 2, "1 234,50$"},
      {-1234.5, F::ffCurrency, 15, 2, "-1 234,50$"},
      {Inf, F::ffFixed, 15, 2, "+Inf"},
      {NaN, F::ffNumber, 15, 2, "Nan"},
  };
  // The format goes into the failure message because the value alone does not identify a row: 9.95
  // is listed under three formats. To trace a near-half, take 31004010.004649971 at four decimals:
  // 49971 is left over, its last-but-one digit is 7, so it does not count as a half and the text
  // ends in 0046.
  for (const Case& C : Cases)
    EXPECT_EQ(FloatToStrF(C.V, C.Format, C.Precision, C.Digits), C.Text)
        << C.V << " format " << int(C.Format);
}

// The layouts of positive and negative amounts are chosen by two independent settings.
// CurrencyFormat 0 to 3 puts the symbol in front, behind, in front with a blank, and behind with a
// blank. NegCurrFormat also places the minus sign or the brackets.
TEST_F(SysUtilsTest, CurrencyLayouts) {
  // A separate object passed to each call, so the defaults from SetUp stay out of it and the
  // decimal separator is ".".
  TFormatSettings S;
  S.CurrencyString = "EUR";
  struct Case {
    int Pos, Neg;
    const char *Positive, *Negative;
  } Cases[] = {
      {0, 0, "EUR1.50", "(EUR1.50)"},  {1, 5, "1.50EUR", "-1.50EUR"},
      {2, 9, "EUR 1.50", "-EUR 1.50"}, {3, 15, "1.50 EUR", "(1.50 EUR)"},
      {0, 12, "EUR1.50", "EUR -1.50"}, {0, 13, "EUR1.50", "1.50- EUR"},
  };
  // Both codes are set before either call, because the sign of the value picks the one that
  // applies. In the row with 0 and 12, 1.5 gives "EUR1.50" while -1.5 gives "EUR -1.50": the blank
  // comes from the negative layout alone.
  for (const Case& C : Cases) {
    S.CurrencyFormat = C.Pos;
    S.NegCurrFormat = C.Neg;
    EXPECT_EQ(FloatToStrF(1.5, TFloatFormat::ffCurrency, 15, 2, S), C.Positive);
    EXPECT_EQ(FloatToStrF(-1.5, TFloatFormat::ffCurrency, 15, 2, S), C.Negative);
  }
}

// In a pattern "0" is a required place and "#" an optional one, and a comma anywhere among the
// places switches grouping on, so "0.0,0" groups just as "#,##0.00" does. Integer digits beyond
// the places are still written: "#" of 1234 is "1234". With an exponent, the places before the
// point fix how many digits stand there: "##0.0E+0" of 1234 gives "123,4E+1", and ".00E+00" gives
// ",12E+04". An "E+" with no place after it is plain text.
TEST_F(SysUtilsTest, FormatFloatPatterns) {
  struct Case {
    const char* Pattern;
    // Rounding looks at the stored double, not at the decimal literal in the row. 2.675 is held as
    // 2.67499999999999982..., so "0.00" gives "2,67"; 1.115 is held slightly above the half and
    // gives "1,12"; 0.25 is exact, so "0.0" rounds it away from zero to "0,3". Check the stored
    // value before adding a row that ends in 5.
    double V;
    const char* Text;
  } Cases[] = {
      // digit groups with the one-blank thousand separator
      {",0.0", 1234.5, "1 234,5"},
      {",0.00", 1234567.5, "1 234 567,50"},
      {"#,##0.00", 1234567.891, "1 234 567,89"},
      {"0,000", 1234567, "1 234 567"},
      {"#,#", 1234, "1 234"},
      {"0.0,0", 1234.5, "1 234,50"},
      {"#,##0", -1234, "-1 234"},
      {"#,##0", 999.9, "1 000"},
      // rounding half away from zero on the binary value's own digits
      {"0.00", 2.675, "2,67"},
      {"0.00", 1.005, "1,00"},
      {"0.00", 1.115, "1,12"},
      {"0.0", 0.25, "0,3"},
      {"0.0", 0.35, "0,3"},
      {"0", 0.5, "1"},
      {"0", 2.5, "3"},
      {"0", -0.5, "-1"},
      {"#0.0", 0.05, "0,1"},
      {"0", 0.4999999999999999, "0"},
      {"0.0000000000000000000", 0.1, "0,1000000000000000100"},
      {"0.0000", 65153436171425.3125, "65153436171425,3130"}, // the 17-digit tie rounds up
      // required and optional places
      {"#", 0, ""},
      {"#", 1234, "1234"},
      {"#.##", 0.5, ",5"},
      {"0.##", 1, "1"},
      {"0.0#", 1.234, "1,23"},
      {"0.0#", 1, "1,0"},
      {"00.##", 1.456, "01,46"},
      {".00", 12.5, "12,50"},
      {".00", 0.5, ",50"},
      {"000-00-00", 1234567, "123-45-67"},
      // literals
      {"\"x\"0.0'y'", 5, "x5,0y"},
      {"\"a;b\"0", 5, "a;b5"},
      {"$#,##0.00", 12.3, "$12,30"},
      {"0 %", 12, "12 %"},
      {"0.00E+", 1234, "1234,00E+"},
      {"x", -5, "-x"},
      // exponents
      {"0.00E+00", 1234, "1,23E+03"},
      {"0.00E+00", -1234, "-1,23E+03"},
      {"00.0E+0", 1234, "12,3E+2"},
      {"0.00E-00", 1234, "1,23E03"},
      {"0.00e+00", 0.001234, "1,23e-03"},
      {"##0.0E+0", 1234, "123,4E+1"},
      {".00E+00", 1234, ",12E+04"},
      {"#.##E+00", 0, "0E+00"},
      {"0E+0", 95, "1E+2"},
      {"0.00E+00", 9.999, "1,00E+01"},
      // sections: positive; negative; zero
      // a negative value that rounds to zero prints as zero, without its sign
      {"0.00", -0.001, "0,00"},
      {"0.00;(0.00)", -0.001, "0,00"},
      {"0.00;(0.00);zero", -0.001, "zero"},
      {"#.#;-#.#", -0.04, ""},
      {"x", -1, "-x"},
      {"0.00;(0.00)", -5, "(5,00)"},
      {"0.00;(0.00);zero", 0, "zero"},
      {"0.00;-0.00;z", -0.0, "z"},
      {"0.00;;zero", -5, "-5"}, // an empty section prints as FloatToStr
      {";", 5, "5"},
      {"", -1234.5, "-1234,5"},
      // beyond the digits of a double, and values that are no numbers
      {"0", 1e20, "1E20"},
      {"0", 1e17, "1E17"},
      {"0", 5e16, "50000000000000000"},
      {"0", Inf, "+Inf"},
      {"0.00", NaN, "Nan"},
  };
  // Twice: the second pass meets patterns kept from the first (each thread
  // keeps the last few it parsed) and patterns parsed again.
  for (int Pass = 1; Pass <= 2; ++Pass)
    for (const Case& C : Cases)
      EXPECT_EQ(FormatFloat(C.Pattern, C.V), C.Text)
          << "'" << C.Pattern << "' " << C.V << ", pass " << Pass;
  // The comma and the point in a pattern are syntax and the settings supply the characters
  // written, so the pattern that gave "1 234 567,50" above gives "1,234,567.50" here.
  TFormatSettings Dot;
  EXPECT_EQ(FormatFloat(",0.00", 1234567.5, Dot), "1,234,567.50");
}

// Patterns of digit places alone are written by a shorter road than the
// others; what it writes must be what the general code writes. A literal at
// the end ("0.00x") takes a pattern to the general code and adds only its
// own text, so each plain pattern is checked against its twin with an "x",
// over numbers where the roads could part: halves at every decimal, values a
// step off them, powers of ten, the ends of the short road's range (1e-6 and
// 1e17) and the double's integer range (2^53), and random doubles of every
// size in between.
TEST_F(SysUtilsTest, FormatFloatPlainPatternsWriteAsTheGeneralCode) {
  // These hold places, commas and points but no literal, quote, section or exponent, as any of
  // those would make them something other than plain patterns. The last three have more integer
  // places than a number below 1e17 has digits, so they need leading zeros for every value
  // compared.
  const char* Patterns[] = {"0",
                            "0.0",
                            "0.00",
                            "0.000",
                            "#,##0",
                            "#,##0.00",
                            "#,##0.##",
                            "#.##",
                            "00000",
                            "#0.00",
                            ".00",
                            ",0",
                            "0.0,0",
                            "#,##0.000000",
                            "0.000000000000000",
                            "#.###############",
                            "#.################",
                            "000000000000000000000000",
                            "0000000000000000000000000",
                            "#,##0000000000000000000000"};
  // Picked by hand for carries and limits. 999.9995 under "#,##0.00" rounds up to 1000 and so
  // gains a digit and a thousand separator; 99999999999999984 is the largest double below 1e17.
  std::vector<double> Values = {0.0,
                                -0.0,
                                0.5,
                                1.5,
                                2.5,
                                0.125,
                                2.675,
                                1.005,
                                1.115,
                                8.665,
                                65536.305,
                                0.0005,
                                0.00049,
                                9.995,
                                99.995,
                                999.9995,
                                0.999999999,
                                1e-6,
                                1e15,
                                1e16,
                                9007199254740992.0,
                                9007199254740993.0,
                                99999999999999984.0,
                                123456789012345.67,
                                65153436171425.3125};
  // Halves and near-halves at up to six decimals, and a step either side.
  uint64_t Seed = 0x9E3779B97F4A7C15ULL;
  // A xorshift generator, which keeps its state in Seed through the reference capture. The fixed
  // start makes each run test the same numbers, so a failure can be repeated. The start must not
  // be zero, as shifts and XORs of zero give zero for ever.
  auto Next = [&Seed] {
    Seed ^= Seed << 13;
    Seed ^= Seed >> 7;
    Seed ^= Seed << 17;
    return Seed;
  };
  // Seven counts of decimals with 150 draws each, and three values per draw, add 3150 numbers.
  for (int Decimals = 0; Decimals <= 6; ++Decimals)
    for (int I = 0; I < 150; ++I) {
      const double Scale = std::pow(10.0, Decimals);
      // Adding 0.5 before the division puts the half just behind the last decimal kept: with two
      // decimals a draw of 267 becomes 267.5 / 100 = 2.675. Few such values are exact in binary,
      // so the neighbours on both sides are added as well; they can round the other way.
      const double Half = (double(Next() % 100000000) + 0.5) / Scale;
      Values.push_back(Half);
      Values.push_back(std::nextafter(Half, 0.0));
      Values.push_back(std::nextafter(Half, 1e300));
    }
  // Each power of ten is tested with its two neighbours, as the number of integer digits changes
  // there. Half of it adds a leading 5, the digit on which rounding turns.
  for (int E = -7; E <= 17; ++E) {
    const double P = std::pow(10.0, E);
    Values.push_back(P);
    Values.push_back(std::nextafter(P, 0.0));
    Values.push_back(std::nextafter(P, 1e300));
    Values.push_back(P * 0.5);
  }
  // Random doubles from 1e-8 to 1e17: every bit of the mantissa set at random.
  for (int I = 0; I < 1500; ++I) {
    // The shift keeps the top 53 bits of the draw, as many as a double's mantissa holds, so the
    // conversion is exact and the quotient lies from 0 up to but not including 1.
    const double Mantissa = double(Next() >> 11) / double(1ULL << 53);
    // The first argument lies between 0.5 and 1 and the exponent runs from -27 to 56, so the
    // results reach from about 4e-9 to about 7.2e16, below the 1e17 limit of the comparison. The
    // remainder becomes an int before 27 is taken off, since the unsigned type would wrap below
    // zero.
    Values.push_back(std::ldexp(0.5 + Mantissa / 2, int(Next() % 84) - 27));
  }
  // N is taken once, before the loop appends to the same vector. Testing against the growing size
  // would never end.
  for (size_t I = 0, N = Values.size(); I < N; ++I)
    Values.push_back(-Values[I]);
  // The two settings differ in both separators, so a separator fixed in one of the roads shows up
  // under at least one of them.
  for (const TFormatSettings& Settings : {FS, TFormatSettings{}})
    for (const char* Pattern : Patterns) {
      // The "x" stands behind the last place, so it changes neither the digits nor the rounding,
      // and appending it to the plain result must give the twin's text.
      const std::string Twin = std::string(Pattern) + "x";
      for (double V : Values) {
        // The list does hold 1e17 and the step above it, which are skipped here; the step below is
        // compared and is the upper edge of the test.
        if (std::fabs(V) >= 1e17) continue; // FloatToStr's text, without the "x"
        const std::string Plain = FormatFloat(Pattern, V, Settings);
        const std::string General = FormatFloat(Twin, V, Settings);
        char Shown[40];
        // Seventeen significant digits tell any two doubles apart. The stream's default six would
        // show a half and its neighbours as the same number.
        std::snprintf(Shown, sizeof Shown, "%.17g", V);
        // ASSERT stops at the first mismatch; with this many values and patterns, one fault could
        // otherwise print thousands of lines.
        ASSERT_EQ(Plain + "x", General) << "'" << Pattern << "' of " << Shown;
      }
    }
}

// Scaled counts ten-thousandths, so 12345000 is 1234.5 and trailing zeros are dropped. The
// smallest int64_t has 19 digits, more than a double can hold, and its magnitude does not fit
// int64_t, so neither a detour through double nor a simple negation would give this text.
TEST_F(SysUtilsTest, CurrToStrIsExact) {
  EXPECT_EQ(CurrToStr(Currency{12345000}), "1234,5");
  EXPECT_EQ(CurrToStr(Currency{-1}), "-0,0001");
  EXPECT_EQ(CurrToStr(Currency{120000}), "12");
  EXPECT_EQ(CurrToStr(Currency{std::numeric_limits<int64_t>::min()}), "-922337203685477,5808");
}

// Blanks around the number are accepted but not inside it, and the exponent may carry a sign. The
// two ends of the range differ: a number too large for a double fails, while one too small
// succeeds as zero. Hexadecimal forms and the names of infinity and NaN are refused.
TEST_F(SysUtilsTest, TryStrToFloat) {
  struct Case {
    const char* Text;
    bool Ok;
    double V;
  } Cases[] = {
      {"3,5", true, 3.5},    {"3.5", false, 0}, // a full stop is no decimal separator here
      {" 3,5 ", true, 3.5},  {"\t1", true, 1},      {"3,5e2", true, 350}, {"3,5E+2", true, 350},
      {"1E-3", true, 0.001}, {",5", true, 0.5},     {"5,", true, 5},      {"-3,5", true, -3.5},
      {"+3,5", true, 3.5},   {"1,5e-400", true, 0}, // underflow reads as zero
      {"1e400", false, 0},   {"1 234,5", false, 0}, // no thousand separators
      {"", false, 0},        {",", false, 0},       {"abc", false, 0},    {"1e", false, 0},
      {"e5", false, 0},      {"3,5x", false, 0},    {"3,,5", false, 0},   {"0x10", false, 0},
      {"$10", false, 0},     {"inf", false, 0},     {"nan", false, 0},    {"--1", false, 0},
  };
  for (const Case& C : Cases) {
    // Starts at a value that no row expects, so the row that reads as zero passes only if the
    // function really wrote its result.
    double V = -1;
    EXPECT_EQ(TryStrToFloat(C.Text, V), C.Ok) << C.Text;
    // V is compared on success alone; the 0 in the failing rows is a filler and promises nothing
    // about V after a failure.
    if (C.Ok) {
      EXPECT_DOUBLE_EQ(V, C.V) << C.Text;
    }
  }
  double V = 0;
  // Under these settings the two separators change places: "3.5" reads and "3,5" fails, the
  // reverse of the table.
  TFormatSettings Dot;
  EXPECT_TRUE(TryStrToFloat("3.5", V, Dot));
  EXPECT_EQ(V, 3.5);
  EXPECT_FALSE(TryStrToFloat("3,5", V, Dot));
  EXPECT_EQ(StrToFloat("2,25"), 2.25);
  try {
    StrToFloat("abc");
    // Reached only when StrToFloat returns without throwing. The text check that follows fixes the
    // wording, including the quotes around the input.
    FAIL();
  } catch (const EConvertError& E) {
    EXPECT_STREQ(E.what(), "\"abc\" is an invalid float");
  }
}

// Fifteen digits do not restore every double bit for bit, so the comparison is relative. 1/3 is
// written as 0,333333333333333 and comes back about 3.3e-16 too small, which is well inside the
// allowance of 1e-14 times the value.
TEST_F(SysUtilsTest, FloatTextRoundTrips) {
  for (double V : {0.1, 1.0 / 3, -1234.5678, 1e20, 1.5e-7, 123456789012345.0}) {
    double Back = 0;
    ASSERT_TRUE(TryStrToFloat(FloatToStr(V), Back)) << V;
    EXPECT_NEAR(Back, V, std::fabs(V) * 1e-14) << V;
  }
}

// Rounding works on the decimal text and sends exact halves to the even neighbour, unlike the
// formatting functions above. "1,23445" is 12344.5 ten-thousandths and goes down to 12344,
// "1,23455" is 12345.5 and goes up to 12346. Any digit past the half decides it, as in
// "0,000050000001". The limits are those of int64_t, so the negative end reaches one
// ten-thousandth further than the positive one.
TEST_F(SysUtilsTest, TryStrToCurr) {
  struct Case {
    const char* Text;
    bool Ok;
    int64_t Scaled;
  } Cases[] = {
      {"1,5", true, 15000},
      {"-0,0001", true, -1},
      {"1,00004", true, 10000},
      // a half beyond four decimals goes to the even neighbour
      {"1,00005", true, 10000},
      {"-1,00005", true, -10000},
      {"0,00005", true, 0},
      {"-0,00005", true, 0},
      {"2,00025", true, 20002},
      {"1,23445", true, 12344},
      {"1,23455", true, 12346},
      {"0,00015", true, 2},
      {"-0,00015", true, -2},
      {"0,000050000001", true, 1}, // past the half
      {"0,00004999999", true, 0},
      {"0,000151", true, 2},
      {"0,99995", true, 10000},
      {"0,99985", true, 9998},
      {"5e-5", true, 0},
      {"1,5e-4", true, 2},
      {"-922337203685477,5808", true, std::numeric_limits<int64_t>::min()},
      {"12e2", true, 12000000},
      {"922337203685477,5807", true, std::numeric_limits<int64_t>::max()},
      {"922337203685477,5808", false, 0},
      {"1.5", false, 0},
      {"x", false, 0},
  };
  for (const Case& C : Cases) {
    Currency V;
    EXPECT_EQ(TryStrToCurr(C.Text, V), C.Ok) << C.Text;
    if (C.Ok) {
      EXPECT_EQ(V.Scaled, C.Scaled) << C.Text;
    }
  }
}

// A sign may stand before a base prefix but not after it. "$", "0x" and "x" mean hexadecimal, "&"
// octal and "%" binary, and a prefix without digits fails. Leading blanks are skipped, trailing
// ones are an error, unlike in TryStrToFloat.
TEST_F(SysUtilsTest, IntegerConversions) {
  struct Case {
    const char* Text;
    // Each width has its own verdict. Decimal 2147483648 fits 64 bits and fails in 32, while
    // x80000000 succeeds in both, because prefixed digits may fill all 32 bits and then read as a
    // negative number. "$FFFFFFFFFFFFFFFF" is -1 in 64 bits yet fails in 32: the digits must fit
    // the width, not just the resulting value.
    bool Ok64;
    int64_t V64;
    bool Ok32;
    int32_t V32;
  } Cases[] = {
      {"12", true, 12, true, 12},
      {"-12", true, -12, true, -12},
      {"+12", true, 12, true, 12},
      {" 12", true, 12, true, 12},
      {"\t12", true, 12, true, 12},
      {"00012", true, 12, true, 12},
      {"$FF", true, 255, true, 255},
      {"0xff", true, 255, true, 255},
      {"0XFF", true, 255, true, 255},
      {"-$FF", true, -255, true, -255},
      {"-0x10", true, -16, true, -16},
      {"$FFFFFFFF", true, 4294967295LL, true, -1}, // hex is the bit pattern
      {"x1F", true, 31, true, 31},
      {"X1F", true, 31, true, 31},
      {"xAbC", true, 2748, true, 2748},
      {"-x1F", true, -31, true, -31},
      {" x1F", true, 31, true, 31},
      {"x80000000", true, 2147483648LL, true, std::numeric_limits<int32_t>::min()},
      {"x8000000000000000", true, std::numeric_limits<int64_t>::min(), false, 0},
      {"&17", true, 15, true, 15},
      {"-&17", true, -15, true, -15},
      {"&37777777777", true, 4294967295LL, true, -1},
      {"%101", true, 5, true, 5},
      {"-%101", true, -5, true, -5},
      {"%11111111111111111111111111111111", true, 4294967295LL, true, -1},
      {"x", false, 0, false, 0},
      {"&", false, 0, false, 0},
      {"%", false, 0, false, 0},
      {"&8", false, 0, false, 0},
      {"%2", false, 0, false, 0},
      {"x-1", false, 0, false, 0},
      {"x+5", false, 0, false, 0},
      {"$ 1F", false, 0, false, 0},
      {"00x1F", false, 0, false, 0},
      {"0$1F", false, 0, false, 0},
      {"&0x1", false, 0, false, 0},
      {"1x1", false, 0, false, 0},
      {"0b101", false, 0, false, 0},
      {"$FFFFFFFFFFFFFFFF", true, -1, false, 0},
      {"9223372036854775807", true, std::numeric_limits<int64_t>::max(), false, 0},
      {"-9223372036854775808", true, std::numeric_limits<int64_t>::min(), false, 0},
      {"9223372036854775808", false, 0, false, 0},
      {"2147483647", true, 2147483647, true, 2147483647},
      {"-2147483648", true, -2147483648LL, true, std::numeric_limits<int32_t>::min()},
      {"2147483648", true, 2147483648LL, false, 0},
      {"12 ", false, 0, false, 0},
      {"", false, 0, false, 0},
      {"-", false, 0, false, 0},
      {"$", false, 0, false, 0},
      {"0x", false, 0, false, 0},
      {"1e3", false, 0, false, 0},
      {"12abc", false, 0, false, 0},
      {"--1", false, 0, false, 0},
      {"$-1", false, 0, false, 0},
      {"- 1", false, 0, false, 0},
  };
  for (const Case& C : Cases) {
    int64_t V64 = 0;
    int32_t V32 = 0;
    EXPECT_EQ(TryStrToInt64(C.Text, V64), C.Ok64) << C.Text;
    if (C.Ok64) {
      EXPECT_EQ(V64, C.V64) << C.Text;
    }
    EXPECT_EQ(TryStrToInt(C.Text, V32), C.Ok32) << C.Text;
    if (C.Ok32) {
      EXPECT_EQ(V32, C.V32) << C.Text;
    }
  }
  // The default comes back for a lone prefix, as "x" has no digits, while the next call reads its
  // prefix and ignores the default.
  EXPECT_EQ(StrToIntDef("x", 7), 7);
  EXPECT_EQ(StrToIntDef("x1F", 7), 31);
  EXPECT_EQ(StrToInt("x1F"), 31);
  EXPECT_EQ(StrToInt64("-5"), -5);
  try {
    StrToInt("abc");
    FAIL();
  } catch (const EConvertError& E) {
    EXPECT_STREQ(E.what(), "\"abc\" is an invalid integer");
  }
  EXPECT_THROW(StrToInt64("1.5"), EConvertError);
  EXPECT_EQ(IntToStr(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  // The second argument is a least width: it pads with zeros but does not cut, so 255 at width 1
  // is still "FF", and zero at width 0 still gives one digit.
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  EXPECT_EQ(IntToHex(255, 1), "FF");
  EXPECT_EQ(IntToHex(0, 0), "0");
  EXPECT_EQ(IntToHex(uint64_t(-1), 4), "FFFFFFFFFFFFFFFF");
}

} // namespace
} // namespace kx
