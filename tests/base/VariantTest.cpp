/*
 * Checks how Variant values convert, round, compare, copy and are freed. Most cases run in a
 * fixture that installs the server format settings first, because the expected texts depend on a
 * decimal comma and day.month.year dates. The currency store has its own parameterized suite, fed
 * from a table of scaled values. The later cases are about ownership: shared and deeply nested
 * arrays, self-assignment, and an element assigned over the array that holds it.
 */
#include "base/Variant.h"
#include "base/Exceptions.h"
#include "base/FormatSettings.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace kx {
namespace {

class VariantTest : public ::testing::Test {
protected:
  // Set before each test, so texts such as "1234,5" and "05.01.2025" do not depend on what ran
  // earlier in the process.
  void SetUp() override { SetDefaultFormatSettings(ServerFormatSettings()); }
};

TEST_F(VariantTest, NullAndUnassignedAreDistinct) {
  Variant U, N = Variant::Null();
  EXPECT_TRUE(U.IsUnassigned());
  EXPECT_TRUE(N.IsNull());
  EXPECT_FALSE(U.SameAs(N));
  EXPECT_TRUE(U.IsEmptyOrNull() && N.IsEmptyOrNull());
  EXPECT_EQ(U.AsString(), "");
  EXPECT_EQ(N.AsString(), "");
  // Here the two kinds part: unassigned reads as the number 0, while Null raises, although both
  // give empty text.
  EXPECT_EQ(U.AsInteger(), 0);
  EXPECT_THROW(N.AsInteger(), EVariantError);
  EXPECT_THROW(N.AsBoolean(), EVariantError);
}

TEST_F(VariantTest, ToText) {
  // Currency counts ten-thousandths, so 12345 prints as 1,2345. Dates count days from 30 December
  // 1899, so 45662 is 5 January 2025.
  struct Case {
    Variant V;
    const char* Text;
  } Cases[] = {
      {Variant(true), "True"},
      {Variant(int64_t(-42)), "-42"},
      {Variant(1234.5), "1234,5"},
      {Variant(Currency{12345}), "1,2345"},
      {Variant::FromDateTime(45662.0), "05.01.2025"},
      {Variant("текст"), "текст"},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(C.V.AsString(), C.Text) << C.V.TypeName();
}

TEST_F(VariantTest, FromText) {
  EXPECT_EQ(Variant("12").AsInteger(), 12);
  EXPECT_EQ(Variant("2,5").AsInteger(), 2); // rounds half to even, as Pascal
  EXPECT_DOUBLE_EQ(Variant("3,25").AsDouble(), 3.25);
  EXPECT_TRUE(Variant("true").AsBoolean());
  EXPECT_FALSE(Variant("0").AsBoolean());
  EXPECT_DOUBLE_EQ(Variant("05.01.2025").AsDateTime(), 45662.0);
  EXPECT_EQ(Variant("3,5").AsCurrency().Scaled, 35000);
  // Caught by hand because the message text is checked too; FAIL covers the path on which nothing
  // is thrown.
  try {
    Variant("abc").AsInteger();
    FAIL() << "no exception";
  } catch (const EVariantError& E) {
    EXPECT_STREQ(E.what(), "Could not convert variant of type (String) into type (Int64)");
  }
  EXPECT_THROW(Variant("3.5").AsDouble(), EVariantError); // "." is no decimal separator here
}

TEST_F(VariantTest, NumbersAndRounding) {
  EXPECT_EQ(Variant(2.5).AsInteger(), 2);
  EXPECT_EQ(Variant(3.5).AsInteger(), 4);
  EXPECT_EQ(Variant(-2.5).AsInteger(), -2);
  // Far beyond the range of int64_t, so the conversion has to raise instead of giving some
  // arbitrary number.
  EXPECT_THROW(Variant(1e300).AsInteger(), EVariantError);
  // The scaled value is 0.5 and becomes 1. CurrencyFromScaled, tested below, takes ties to even
  // instead (-0.5 gives 0), so the two routes are not interchangeable.
  EXPECT_EQ(Currency::FromDouble(0.00005).Scaled, 1); // half away from zero
  EXPECT_EQ(Variant(int64_t(7)).AsCurrency().Scaled, 70000);
  // Tested against zero without rounding first: half to even would turn 0.5 into 0 and so into
  // false.
  EXPECT_TRUE(Variant(0.5).AsBoolean());
}

// The platform's currency store: half to even on the scaled value, a Double
// scaled in double precision first, out of range an invalid operation.
struct TScaledCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* Name;
  // Already in ten-thousandths. The limit cases need a long double with a 64-bit mantissa: a
  // double would round INT64_MAX up to 2^63 and merge "Highest" with "PastHighest".
  long double Scaled;
  int64_t Expected; // 0 with Raises
  bool Raises = false;
};

class CurrencyStore : public ::testing::TestWithParam<TScaledCase> {};

TEST_P(CurrencyStore, RoundsHalfToEvenWithinRange) {
  const TScaledCase& C = GetParam();
  if (C.Raises) {
    EXPECT_THROW(CurrencyFromScaled(C.Scaled), EInvalidOp);
    return;
  }
  EXPECT_EQ(CurrencyFromScaled(C.Scaled).Scaled, C.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Variant, CurrencyStore,
    ::testing::Values(
        TScaledCase{"HalfToEvenDown", 2.5L, 2}, TScaledCase{"HalfToEvenUp", 1.5L, 2},
        TScaledCase{"NegativeHalf", -0.5L, 0}, TScaledCase{"NegativeHalfUp", -1.5L, -2},
        TScaledCase{"AboveHalf", 2.5000001L, 3},
        TScaledCase{"DoubleScaledFirst", ScaledCurrency(0.00025), 2},
        TScaledCase{"DoubleScaledFirstBelowHalf", ScaledCurrency(0.00015), 1},
        TScaledCase{"Highest", 9223372036854775807.0L, INT64_MAX},
        TScaledCase{"Lowest", -9223372036854775808.0L, INT64_MIN},
        TScaledCase{"PastHighest", 9223372036854775808.0L, 0, true},
        TScaledCase{"PastLowest", -9223372036854775809.0L, 0, true},
        TScaledCase{"NotANumber", std::numeric_limits<long double>::quiet_NaN(), 0, true},
        TScaledCase{"Infinite", std::numeric_limits<long double>::infinity(), 0, true}),
    [](const ::testing::TestParamInfo<TScaledCase>& I) { return std::string(I.param.Name); });

TEST_F(VariantTest, ArraysCopyOnWrite) {
  Variant A(TVariantArray{Variant(1), Variant("x")});
  Variant B = A;
  // The write must detach B from whatever it shares with A, or A's first element would turn into 2
  // as well.
  B.GetArrayForWrite()[0] = Variant(2);
  EXPECT_EQ(A.GetArray()[0].AsInteger(), 1);
  EXPECT_EQ(B.GetArray()[0].AsInteger(), 2);
  EXPECT_FALSE(A.SameAs(B));
  EXPECT_THROW(A.AsString(), EVariantError);
}

// A script can nest arrays as deep as it likes in a loop (A[0] := V; V := A).
TEST_F(VariantTest, DeeplyNestedArraysAreFreedWithoutExhaustingTheStack) {
  Variant V(TVariantArray{Variant(1)});
  for (int I = 0; I < 300000; ++I)
    V = Variant(TVariantArray{V, Variant(I)});
  // A level still shared by another holder stays whole when the rest goes.
  Variant Kept = V.GetArray()[0].GetArray()[0];
  // Drops the outermost of some 300000 levels at once. Freeing them by plain recursion would need
  // stack space for each level.
  V = Variant(0);
  ASSERT_TRUE(Kept.IsArray());
  // The last pass stored 299999 in the outermost array; Kept is two levels further in, hence
  // 299997, and its own inner array holds 299996.
  EXPECT_EQ(Kept.GetArray()[1].AsInteger(), 299997);
  EXPECT_EQ(Kept.GetArray()[0].GetArray()[1].AsInteger(), 299996);
  Variant Self(TVariantArray{Variant("x")});
  Variant& Alias = Self;
  Self = Alias;
  EXPECT_EQ(Self.GetArray()[0].AsString(), "x");
  Self = std::move(Alias);
  ASSERT_TRUE(Self.IsArray());
}

// One value of every kind, for assignments from each kind over each other.
std::vector<std::pair<std::string, Variant>> OneOfEachKind() {
  // The names are also the expected TypeName() results, so they must match them exactly.
  return {{"Empty", Variant()},
          {"Null", Variant::Null()},
          {"Boolean", Variant(true)},
          {"Int64", Variant(int64_t(-7))},
          {"Double", Variant(2.5)},
          {"Currency", Variant(Currency{123456})},
          {"Date", Variant::FromDateTime(45000.25)},
          {"String", Variant(std::string(100, 'a'))}, // beyond the short-text buffer
          {"Array", Variant(TVariantArray{Variant("x"), Variant(TVariantArray{Variant(1)})})}};
}

TEST_F(VariantTest, AssignmentsBetweenEveryPairOfKinds) {
  for (const auto& [FromName, From] : OneOfEachKind())
    for (const auto& [ToName, To] : OneOfEachKind()) {
      SCOPED_TRACE(FromName + " over " + ToName);
      // Both targets start as a fresh copy of To, so each of the 81 pairs really replaces a value
      // of the kind named in the trace.
      Variant Copied = To;
      Copied = From;
      EXPECT_EQ(Copied.TypeName(), FromName);
      EXPECT_TRUE(Copied.SameAs(From));
      Variant Source = From, Moved = To;
      Moved = std::move(Source);
      EXPECT_TRUE(Moved.SameAs(From));
      Variant Constructed(std::move(Moved));
      EXPECT_TRUE(Constructed.SameAs(From));
    }
}

TEST_F(VariantTest, AnElementAssignedOverItsOwnArray) {
  Variant A(TVariantArray{Variant("kept"), Variant(2)});
  // The source lives inside the array this assignment releases, so its value must be secured
  // before the old array goes.
  A = A.GetArray()[0];
  EXPECT_EQ(A.GetString(), "kept");
  Variant B(TVariantArray{Variant(TVariantArray{Variant(5)})});
  B = std::move(B.GetArrayForWrite()[0]);
  ASSERT_TRUE(B.IsArray());
  EXPECT_EQ(B.GetArray()[0].GetInt(), 5);
}

TEST_F(VariantTest, DirectAccessOfAnotherKindRaises) {
  // The Get methods do not convert, unlike the As methods: even an integer read as Double raises,
  // and a date answers to GetDate but not to GetDouble.
  EXPECT_THROW(Variant(2.5).GetInt(), std::bad_variant_access);
  EXPECT_THROW(Variant(int64_t(2)).GetDouble(), std::bad_variant_access);
  EXPECT_THROW(Variant::FromDateTime(1).GetDouble(), std::bad_variant_access);
  EXPECT_THROW(Variant("x").GetArray(), std::bad_variant_access);
  EXPECT_THROW(Variant::Null().GetString(), std::bad_variant_access);
  EXPECT_EQ(Variant::FromDateTime(1.5).GetDate(), 1.5);
}

} // namespace
} // namespace kx
