/*
 * Checks Format, which fills the directives of a format string from an array of variants. Each
 * directive takes its argument by position or by an explicit index, and stars take further
 * arguments for width and precision. The tables go from plain directives to indexes and stars,
 * then to the calls that must raise EConvertError, and end with explicit settings and integer
 * widths.
 */
#include "base/Exceptions.h"
#include "base/FormatSettings.h"
#include "base/SysUtils.h"

#include <gtest/gtest.h>

#include <limits>

namespace kx {
namespace {

// Format without a settings argument reads the defaults of the process, so each test sets them
// first and does not depend on what ran before it.
class FormatTest : public ::testing::Test {
protected:
  void SetUp() override { SetDefaultFormatSettings(ServerFormatSettings()); }
};

// Precision is applied before width: "%8.5d" turns -12 into "-00012", six characters, and then
// puts two blanks in front. The meaning of precision depends on the directive: least digits for d
// and x, most characters for s, decimals for f, n and m, but all significant digits for e and g,
// so "%.3e" of 1234.5 gives "1,23E+003".
TEST_F(FormatTest, Directives) {
  struct Case {
    const char* Fmt;
    TVariantArray Args;
    const char* Text;
  } Cases[] = {
      {"%d", {12}, "12"},
      {"%5d|", {12}, "   12|"},
      {"%-5d|", {12}, "12   |"},
      {"%.5d", {-12}, "-00012"},
      {"%8.5d|", {-12}, "  -00012|"},
      {"%.3d", {1234}, "1234"},
      {"%08d", {12}, "      12"}, // a leading zero is part of the width
      {"%d", {int64_t(12345678901234)}, "12345678901234"},
      {"%u", {-1}, "18446744073709551615"},
      {"%x", {255}, "FF"},
      {"%.4x", {255}, "00FF"},
      {"%-3.1x|", {255}, "FF |"},
      {"%x", {-1}, "FFFFFFFFFFFFFFFF"},
      {"%p", {Variant::Null()}, "0000000000000000"},
      {"%s", {"abc"}, "abc"},
      {"%.2s", {"abc"}, "ab"},
      {"%5s|", {"ab"}, "   ab|"},
      {"%-5s|", {"ab"}, "ab   |"},
      {"%5.1s|", {"abc"}, "    a|"},
      {"%.2s|", {"жёлтый"}, "жё|"}, // cut and width count characters
      {"%4s|", {"жё"}, "  жё|"},
      {"%s", {12}, "12"},
      {"%s", {1.5}, "1,5"},
      {"%s", {true}, "True"},
      {"%s", {Currency{15000}}, "1,5"},
      {"%s", {Variant::FromDateTime(45662.5)}, "05.01.2025 12:00:00"},
      {"%s|", {Variant::Null()}, "|"},
      {"%f", {1234.5}, "1234,50"},
      {"%.1f", {0.05}, "0,1"},
      {"%.0f", {2.5}, "3"},
      {"%.f", {1.5}, "2"},
      {"%.1f", {-0.04}, "0,0"},
      {"%-8.3f|", {3.14159}, "3,142   |"},
      {"%f", {Currency{15000}}, "1,50"},
      {"%e", {1234.5}, "1,23450000000000E+003"},
      {"%.3e", {1234.5}, "1,23E+003"},
      {"%10.4e|", {1.5}, "1,500E+000|"},
      {"%g", {1234.5}, "1234,5"},
      {"%g", {1e20}, "1E20"},
      {"%.3g", {1234.5}, "1,23E3"},
      {"%g", {0.00001}, "0,00001"},
      {"%n", {1234567.891}, "1 234 567,89"},
      {"%.0n", {1234567.891}, "1 234 568"},
      {"%10.2n|", {-1234.5}, " -1 234,50|"},
      {"%m", {1234.5}, "1 234,50$"},
      // floats are written from the double's exact value, halves away from zero
      {"%.2f", {2.675}, "2,67"}, // 2.67499999999999982
      {"%.2f", {1.005}, "1,00"},
      {"%.1f", {0.15}, "0,1"},
      {"%.2f", {-0.015}, "-0,01"},
      {"%.1f", {-0.015}, "0,0"},
      {"%.2f", {8.665}, "8,66"},
      {"%.2f", {65536.305}, "65536,30"},
      {"%.1f", {9.95}, "9,9"},
      {"%.2n", {2.675}, "2,67"},
      {"%.2m", {2.675}, "2,67$"},
      {"%.3e", {8.665}, "8,66E+000"},
      {"%.2e", {9.95}, "9,9E+000"},
      {"%.2e", {0.125}, "1,3E-001"},
      {"%.3g", {1.115}, "1,11"},
      {"%.2g", {0.125}, "0,13"},
      {"%.0f", {0.5}, "1"},
      {"%.0f", {-2.5}, "-3"},
      {"%.2f", {1e15 + 0.125}, "1000000000000000,13"},
      {"%.2n", {1e15 + 0.125}, "1 000 000 000 000 000,13"},
      {"%.0n", {1234567.5}, "1 234 568"},
      {"%.20f", {2.675}, "2,674999999999999822"}, // at most 18 decimals
      {"%.18f", {0.1}, "0,100000000000000006"},
      {"%.2f", {1e300}, "1,0E+0300"}, // past 255 characters: the exponent form
      // currencies from their exact decimals
      {"%.2f", {Currency{26750}}, "2,68"},
      {"%.0f", {Currency{-5000}}, "-1"},
      {"%.3e", {Currency{14998}}, "1,50E+000"},
      {"%.2n", {Currency{12345650}}, "1 234,57"},
      {"%%", {}, "%"},
      {"%d%%", {5}, "5%"},
      {"abc", {}, "abc"},
      {"", {}, ""},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(Format(C.Fmt, C.Args), C.Text) << C.Fmt;
}

// An index moves the position for what follows: in "%1:s %s %0:s %s" the arguments used are 1, 2,
// 0 and 1, which gives "b c a b". Stars take their arguments before the value: "%*.*f" with 8, 3
// and 1.5 makes "1,500" and pads it to eight characters. A star before the colon is the index
// itself, so {1, 7, 8} prints argument 1, the 7. A negative precision from a star adds no zeros.
TEST_F(FormatTest, IndexesAndStars) {
  struct Case {
    const char* Fmt;
    TVariantArray Args;
    const char* Text;
  } Cases[] = {
      {"%1:s %0:s %s", {"a", "b"}, "b a b"}, // after an index the next argument follows it
      {"%1:s %s %0:s %s", {"a", "b", "c"}, "b c a b"},
      {"%3:s", {"a", "b", "c", "d"}, "d"},
      {"%*d|", {5, 12}, "   12|"},
      {"%-*d|", {5, 12}, "12   |"},
      {"%*d|", {-5, 2}, "    2|"}, // a negative width counts by its size
      {"%.*f", {3, 1.5}, "1,500"},
      {"%.*d|", {-5, 2}, "2|"},
      {"%*.*f|", {8, 3, 1.5}, "   1,500|"},
      {"%-*.*s|", {6, 2, "abcd"}, "ab    |"},
      {"%*:d", {1, 7, 8}, "7"},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(Format(C.Fmt, C.Args), C.Text) << C.Fmt;
}

// Arguments are not converted between kinds: %d refuses 1.5, "7", True and a currency, and the
// float directives refuse integers, so "%m" with -5 raises as well. Only %s takes nearly all
// kinds, but not an array. The last rows are widths and precisions out of range; the smallest
// int64_t has a row of its own because its size does not fit in an int64_t.
TEST_F(FormatTest, MismatchedArgumentsRaise) {
  struct Case {
    const char* Fmt;
    TVariantArray Args;
  } Cases[] = {
      {"%d", {1.5}},
      {"%d", {"7"}},
      {"%d", {true}},
      {"%d", {Currency{1}}},
      {"%d %d", {1}},
      {"%s %s", {"a"}},
      {"%2:s", {"a"}},
      {"%s", {}},
      {"%f", {12}},
      {"%f", {"x"}},
      {"%m", {-5}},
      {"%x", {"a"}},
      {"%*d", {"x", 2}},
      {"%*d", {5}},
      {"%s", {Variant(TVariantArray{1, 2})}},
      {"%z", {1}},
      {"abc%", {}},
      {"%5", {1}},
      {"%99999999999d", {1}},
      {"%.2000000s", {"a"}},
      {"%*d", {Variant(int64_t(-2000000)), 1}},
      {"%*d", {Variant(std::numeric_limits<int64_t>::min()), 1}},
  };
  for (const Case& C : Cases)
    EXPECT_THROW(Format(C.Fmt, C.Args), EConvertError) << C.Fmt;
  // The message quotes the whole format string, not just the directive that failed.
  try {
    Format("%d items", {1.5});
    FAIL();
  } catch (const EConvertError& E) {
    EXPECT_STREQ(E.what(), "Invalid argument index in format \"%d items\"");
  }
}

// The settings argument applies to that call alone and takes the place of the defaults from SetUp,
// for the decimal and the thousand separator alike.
TEST_F(FormatTest, SettingsArgumentAndDefaults) {
  TFormatSettings Dot;
  EXPECT_EQ(Format("%.2f|%n", {1.5, 1234.5}), "1,50|1 234,50");
  EXPECT_EQ(Format("%.2f|%n", TVariantArray{1.5, 1234.5}, Dot), "1.50|1,234.50");
}

// An argument marked as a 32-bit Integer shows its 32 bits in %x and %u; an
// Int64 its 64, in at most 31 hexadecimal digits (16 for an Integer).
TEST_F(FormatTest, IntegerWidths) {
  const TVariantArray Args{-5, -5, -5, -5, -5};
  // With 32 bits -5 is 4294967296 - 5 = 4294967291. The mark changes only %x and %u; %d stays -5.
  EXPECT_EQ(Format("%x %u %.8x %.20x %d", Args, std::vector<bool>(5, true)),
            "FFFFFFFB 4294967291 FFFFFFFB 00000000FFFFFFFB -5");
  EXPECT_EQ(Format("%x %u %.8x %.40x %d", Args, std::vector<bool>(5, false)),
            "FFFFFFFFFFFFFFFB 18446744073709551611 FFFFFFFFFFFFFFFB "
            "000000000000000FFFFFFFFFFFFFFFB -5");
  // The list of marks may be shorter than the arguments: argument 1 has no mark and is written
  // with 64 bits, while argument 0 keeps its 32 bits when %0:u comes back to it.
  EXPECT_EQ(Format("%x %1:x %0:u", TVariantArray{-1, -1}, std::vector<bool>{true}),
            "FFFFFFFF FFFFFFFFFFFFFFFF 4294967295");
}

} // namespace
} // namespace kx
