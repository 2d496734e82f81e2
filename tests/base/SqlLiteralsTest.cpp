/*
 * Covers the functions that write texts, numbers, decimals, dates and times as literals into SQL.
 * Tables of cases drive three parameterized suites; a null expected text marks a value that must
 * be refused with ESqlLiteralError. The single tests take what does not fit a table, such as the
 * wording of the errors and values that are not finite. Doubles, dates and times are checked with
 * the server's format settings in place, because SQL needs the same notation whatever the process
 * uses for display.
 */
#include "base/SqlLiterals.h"
#include "ServerFormats.h"

#include "base/DateUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace kx {
namespace {

struct TTextCase {
  const char* Name;
  // A std::string and not a char pointer, so that a case can hold a NUL: "a\0b" is built with its
  // length of 3.
  std::string In;
  const char* Out; // null: refused
};

// Inner quotes are doubled and an outer pair is added, so two quotes become 2 * 2 + 2 = 6. A
// backslash stays single, as it does not escape anything in a standard SQL literal. Bad UTF-8 is
// refused both as a byte that can never occur (\xff) and as a sequence cut short (\xd0 calls for a
// second byte).
const TTextCase kTextCases[] = {
    {"Plain", "abc", "'abc'"},
    {"Empty", "", "''"},
    {"QuoteDoubled", "it's", "'it''s'"},
    {"InjectionStaysInside", "' or 1=1 --", "''' or 1=1 --'"},
    {"OnlyQuotes", "''", "''''''"},
    {"DoubleQuoteKept", "say \"hi\"", "'say \"hi\"'"},
    {"Cyrillic", "Привет", "'Привет'"},
    {"Backslash", "a\\b", "'a\\b'"},
    {"Nul", std::string("a\0b", 3), nullptr},
    {"InvalidUtf8", "a\xff", nullptr},
    {"TruncatedUtf8", "\xd0", nullptr},
};

class SqlText : public ::testing::TestWithParam<TTextCase> {};

TEST_P(SqlText, Literal) {
  const TTextCase& C = GetParam();
  if (C.Out)
    EXPECT_EQ(SqlTextLiteral(C.In), C.Out);
  else
    EXPECT_THROW(SqlTextLiteral(C.In), ESqlLiteralError);
}

// The case's Name becomes part of the test's name, so it must be unique in its table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SqlText, ::testing::ValuesIn(kTextCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(SqlLiterals, RefusedTextsSayWhy) {
  try {
    // The length is needed: "\0" alone would convert to an empty string, which is accepted.
    SqlTextLiteral(std::string("\0", 1));
    // Without this, a call that does not throw would let the test pass.
    FAIL();
  } catch (const ESqlLiteralError& E) {
    EXPECT_STREQ(E.what(), "A text value holds a NUL character, which SQL text cannot carry.");
  }
  try {
    SqlTextLiteral("\xc3");
    FAIL();
  } catch (const ESqlLiteralError& E) {
    EXPECT_STREQ(E.what(), "A text value is not valid UTF-8 and cannot be used in SQL.");
  }
}

TEST(SqlLiterals, Integers) {
  EXPECT_EQ(SqlIntegerLiteral(0), "0");
  EXPECT_EQ(SqlIntegerLiteral(-5), "-5");
  // The lowest int64 has no positive counterpart, so code that negates first and then writes the
  // digits would overflow here.
  EXPECT_EQ(SqlIntegerLiteral(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
}

struct TNumberCase {
  const char* Name;
  double In;
  const char* Out;
};

// Expected is the shortest text that reads back as the same double, and the sign of -0.0 is lost.
// Doubles near 123456789012345678 lie 16 apart, and the nearest is 123456789012345680, so the last
// row shows the value really held and not an error in writing it.
const TNumberCase kNumberCases[] = {
    {"Fraction", 1.5, "1.5"},
    {"Whole", 10, "10"},
    {"Negative", -5, "-5"},
    {"NegativeZero", -0.0, "0"},
    {"ShortestRoundTrip", 0.1, "0.1"},
    {"Small", 0.00001, "1e-05"},
    {"Large", 1e300, "1e+300"},
    // 21 digits without a point would be a syntax error on Firebird.
    {"ManyDigitsGetAnExponent", 123456789012345680000.0, "1.2345678901234568e+20"},
    {"EighteenDigitsStayExact", 123456789012345678.0, "123456789012345680"},
};

class SqlNumber : public ::testing::TestWithParam<TNumberCase> {};

TEST_P(SqlNumber, Literal) {
  test::TServerFormats Formats; // decimal separator "," must not matter
  const TNumberCase& C = GetParam();
  EXPECT_EQ(SqlNumberLiteral(C.In), C.Out);
}

INSTANTIATE_TEST_SUITE_P(Cases, SqlNumber, ::testing::ValuesIn(kNumberCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Infinity and NaN have no number literal, so the call throws instead of putting a word such as
// "inf" into the statement.
TEST(SqlLiterals, NumbersThatAreNotFiniteAreRefused) {
  EXPECT_THROW(SqlNumberLiteral(std::numeric_limits<double>::infinity()), ESqlLiteralError);
  EXPECT_THROW(SqlNumberLiteral(-std::numeric_limits<double>::infinity()), ESqlLiteralError);
  EXPECT_THROW(SqlNumberLiteral(std::nan("")), ESqlLiteralError);
}

struct TDecimalCase {
  const char* Name;
  const char* In;
  const char* Out; // null: not a plain decimal
};

// Plain means an optional minus, digits, and at most one point with digits on both sides. Such
// text goes out as written, which keeps the scale of "2.500". The long row goes through a double
// instead and loses its last digits: 12345678901234567890.5 becomes 1.2345678901234567e+19.
const TDecimalCase kDecimalCases[] = {
    {"Integer", "10", "10"},
    {"Fraction", "1.5", "1.5"},
    {"Negative", "-0.25", "-0.25"},
    {"ScaleKept", "2.500", "2.500"},
    {"LongBecomesDouble", "12345678901234567890.5", "1.2345678901234567e+19"},
    {"Comma", "1,5", nullptr},
    {"Plus", "+1", nullptr},
    {"Exponent", "1e3", nullptr},
    {"NoLeadingDigit", ".5", nullptr},
    {"NoTrailingDigit", "5.", nullptr},
    {"Grouped", "1 000", nullptr},
    {"Hex", "$1F", nullptr},
    {"Empty", "", nullptr},
    {"Minus", "-", nullptr},
    {"Injection", "1 or 1=1", nullptr},
};

class SqlDecimal : public ::testing::TestWithParam<TDecimalCase> {};

TEST_P(SqlDecimal, Literal) {
  const TDecimalCase& C = GetParam();
  // Both functions must agree on each row, so a caller can ask first and convert afterwards.
  EXPECT_EQ(IsSqlDecimal(C.In), C.Out != nullptr);
  if (C.Out)
    EXPECT_EQ(SqlDecimalLiteral(C.In), C.Out);
  else
    EXPECT_THROW(SqlDecimalLiteral(C.In), ESqlLiteralError);
}

INSTANTIATE_TEST_SUITE_P(Cases, SqlDecimal, ::testing::ValuesIn(kDecimalCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(SqlLiterals, DecimalBeyondDoublesIsRefused) {
  // This is 1e400, while the largest double is about 1.8e308. It consists of digits only, so its
  // size is what gets it refused.
  EXPECT_THROW(SqlDecimalLiteral("1" + std::string(400, '0')), ESqlLiteralError);
}

TEST(SqlLiterals, DatesAndTimesIgnoreTheSettings) {
  test::TServerFormats Formats;
  // The date literal drops the time of day and the time literal below drops the date; milliseconds
  // keep three digits.
  EXPECT_EQ(SqlDateLiteral(EncodeDateTime(2024, 2, 1, 10, 30, 0, 0)), "'2024-02-01'");
  EXPECT_EQ(SqlTimeLiteral(EncodeDateTime(2024, 2, 1, 10, 30, 5, 250)), "'10:30:05.250'");
}

} // namespace
} // namespace kx
