// Column value rules: the Pascal date encoding, conversion to column types
// with the "Invalid value for field " error, and the value comparisons.
#include "db/ValueConvert.h"

#include "base/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kx {
namespace {

// Encoded counts days from 1899-12-30, with the time of day as the fraction. Both directions are
// tested from the same row.
struct TDateCase {
  int Y, M, D, H, Mi, S, Ms;
  double Encoded;
};

TEST(ValueConvert, PascalDateEncoding) {
  // Before day zero the fraction is not added but grows away from zero: 1899-12-29 06:00 is day -1
  // with a quarter of a day, written -1.25 and not -0.75. From day zero on it is a plain sum, so
  // 1900-01-01 12:00 is 2.5.
  const TDateCase Cases[] = {
      {1899, 12, 30, 0, 0, 0, 0, 0.0},    {1899, 12, 31, 0, 0, 0, 0, 1.0},
      {1900, 1, 1, 12, 0, 0, 0, 2.5},     {1899, 12, 29, 6, 0, 0, 0, -1.25},
      {1858, 11, 17, 0, 0, 0, 0, -15018}, {2024, 2, 29, 18, 0, 0, 0, 45351.75},
      {1800, 1, 1, 0, 0, 0, 0, -36522},   {1, 1, 1, 0, 0, 0, 0, -693593},
  };
  for (const TDateCase& C : Cases) {
    EXPECT_DOUBLE_EQ(EncodeDateTime(C.Y, C.M, C.D, C.H, C.Mi, C.S, C.Ms), C.Encoded) << C.Y;
    int Y, M, D, H, Mi, S, Ms;
    // Every part must come back exactly, so a time that lands a hair below a full second would
    // fail here.
    DecodeDateTime(C.Encoded, Y, M, D, H, Mi, S, Ms);
    EXPECT_EQ(std::vector<int>({Y, M, D, H, Mi, S, Ms}),
              std::vector<int>({C.Y, C.M, C.D, C.H, C.Mi, C.S, C.Ms}))
        << C.Encoded;
  }
}

TEST(ValueConvert, ConvertsToColumnTypes) {
  struct TCase {
    Variant In;
    TFieldType Type;
    std::string Text; // ValueToText of the result
  };
  // The currency type keeps four decimals, so 1.23456 becomes 1.2346. Text may use a comma as the
  // decimal sign and either date order. A target of ftDate drops the time, and a time alone lands
  // on day zero, 1899-12-30. Null stays Null and shows as empty text.
  const TCase Cases[] = {
      {Variant("42"), TFieldType::ftInteger, "42"},
      {Variant(2.5), TFieldType::ftInteger, "2"}, // banker's rounding, as Pascal
      {Variant(3.5), TFieldType::ftInteger, "4"},
      {Variant("1,5"), TFieldType::ftFloat, "1.5"},
      {Variant("2.675"), TFieldType::ftBCD, "2.675"},
      {Variant(1.23456), TFieldType::ftBCD, "1.2346"},
      {Variant(true), TFieldType::ftSmallint, "1"},
      {Variant("True"), TFieldType::ftBoolean, "True"},
      {Variant(0), TFieldType::ftBoolean, "False"},
      {Variant("2024-02-29 18:30"), TFieldType::ftDateTime, "2024-02-29 18:30:00"},
      {Variant("29.02.2024 18:30:15"), TFieldType::ftDate, "2024-02-29"},
      {Variant("12:45:30"), TFieldType::ftTime, "1899-12-30 12:45:30"},
      {Variant(42), TFieldType::ftString, "42"},
      {Variant::Null(), TFieldType::ftInteger, ""},
      {Variant("anything"), TFieldType::ftUnknown, "anything"},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(ValueToText(ConvertToFieldType(C.In, C.Type, "f1")), C.Text)
        << ValueToText(C.In) << " as " << FieldTypeName(C.Type);
  // An unassigned value comes out as Null, even for a text column.
  EXPECT_TRUE(ConvertToFieldType(Variant(), TFieldType::ftString, "f").IsNull());
}

TEST(ValueConvert, RejectsValuesThatDoNotFit) {
  struct TCase {
    Variant In;
    TFieldType Type;
  };
  // The text "1.5" is refused for an integer column, although the number 2.5 is rounded in the
  // test above. 2 to the 40th does not fit 32 bits, 2024 has no 30 February, and 1e300 is far
  // beyond what a scaled 64-bit Currency can hold.
  const TCase Cases[] = {
      {Variant("abc"), TFieldType::ftInteger},
      {Variant(40000), TFieldType::ftSmallint},
      {Variant(int64_t(1) << 40), TFieldType::ftInteger},
      {Variant("1.5"), TFieldType::ftLargeint},
      {Variant("x1"), TFieldType::ftFloat},
      {Variant("maybe"), TFieldType::ftBoolean},
      {Variant("2024-02-30"), TFieldType::ftDate},
      {Variant(1e300), TFieldType::ftBCD},
      {Variant(TVariantArray{1, 2}), TFieldType::ftString},
  };
  for (const TCase& C : Cases) {
    try {
      ConvertToFieldType(C.In, C.Type, "Price");
      ADD_FAILURE() << ValueToText(C.In) << " accepted as " << FieldTypeName(C.Type);
    } catch (const EDatabaseError& E) {
      EXPECT_EQ(std::string(E.what()).rfind("Invalid value for field ", 0), 0u) << E.what();
      // The message must also name the field passed in, so the user can tell which input was
      // refused.
      EXPECT_NE(std::string(E.what()).find("Price"), std::string::npos);
    }
  }
}

// SameValue compares by value across number types: Currency 25000 is 2.5. Null equals Unassigned
// but differs from 0, and CompareValues sorts it before any number, even -5. By character code "B"
// (66) comes before "a" (97); with the third argument true the case is ignored and "B" follows
// "a".
TEST(ValueConvert, ComparesForSortAndChangeDetection) {
  EXPECT_TRUE(SameValue(Variant::Null(), Variant()));
  EXPECT_TRUE(SameValue(Variant(2), Variant(2.0)));
  EXPECT_TRUE(SameValue(Variant(Currency{25000}), Variant(2.5)));
  EXPECT_FALSE(SameValue(Variant::Null(), Variant(0)));
  EXPECT_FALSE(SameValue(Variant("a"), Variant("A")));
  EXPECT_LT(CompareValues(Variant::Null(), Variant(-5)), 0);
  EXPECT_LT(CompareValues(Variant(2), Variant(10.5)), 0);
  EXPECT_LT(CompareValues(Variant("B"), Variant("a")), 0);
  EXPECT_GT(CompareValues(Variant("B"), Variant("a"), true), 0);
}

} // namespace
} // namespace kx
