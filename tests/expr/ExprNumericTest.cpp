// Arithmetic and comparison where numeric subtrees pass doubles without
// variants: every row mixes that path with the kinds it must hand back to
// the variant rules (Null fields, integers that stay integral or overflow
// to floats, currency amounts, division by zero, dates and texts that meet
// numbers only at run time), so a shortcut that guessed a kind shows here.
#include "ExprFixture.h"

#include "base/TextHelpers.h"

#include <limits>

namespace kx::test {
namespace {

// Orders gets Big and Small (the int64 limits), Zero (0.0), None (0),
// Cash (12.3456 as currency) and Void (Null) besides Price (2.5) and
// Qty (4).
class NumericEdges : public ExprTest, public ::testing::WithParamInterface<TEvalCase> {
protected:
  NumericEdges() {
    int32_t Id = 60;
    for (const char* Name : {"Big", "Small", "Zero", "None", "Cash", "Void"})
      AddField<TkxCalcEdit>(*OrdersForm, Id++, Name);
    auto& D = Orders.Data;
    D.Set("f60", std::numeric_limits<int64_t>::max());
    D.Set("f61", std::numeric_limits<int64_t>::min());
    D.Set("f62", 0.0);
    D.Set("f63", int64_t(0));
    D.Set("f64", Currency{123456});
    D.Set("f65", Variant::Null());
  }
};

TEST_P(NumericEdges, Evaluates) {
  EXPECT_EQ(EvalShown(GetParam().Text), GetParam().Expected) << GetParam().Text;
}

const std::string Differ = " Operands must be of the same type.";
const std::string IifNull = std::string("IIF -> ") + rsiifnulldetect.Text();

INSTANTIATE_TEST_SUITE_P(
    Kinds, NumericEdges,
    ::testing::Values(
        // Doubles all the way.
        TEvalCase{"NestedDoubles", "(([Price] + 1) * 2 - 3) / 2", "double 2"},
        TEvalCase{"IifPassesItsDouble", "IIF([Price] > 2, [Price] * 2, 0) * 2", "double 10"},
        TEvalCase{"NegatedDouble", "-([Price] * 2) + 1", "double -4"},
        TEvalCase{"DoublesCompare", "[Price] * 2 = 5", "bool true"},
        // Null.
        TEvalCase{"NullFieldPlusNumber", "[Void] + 1", "null"},
        TEvalCase{"NumberTimesNullField", "2 * [Void]", "null"},
        TEvalCase{"NullFieldCompared", "[Void] > 1", "null"},
        TEvalCase{"NullFieldEqualsNull", "[Void] = NULL", "bool true"},
        TEvalCase{"NullFieldNegated", "-[Void]", "null"},
        TEvalCase{"NullDeepInDoubles", "([Price] * 2 + [Void]) * 3", "null"},
        TEvalCase{"NullBranchOfIif", "IIF([Price] > 1, [Void], 1) + 1", "null"},
        TEvalCase{"NullConditionOfIif", "IIF([Void] > 1, 1, 2) * 2", IifNull + " @1"},
        TEvalCase{"DivisionByNull", "[Price] / [Void]", "null"},
        // Integers stay integral for + - *, overflow to floats; / is floating.
        TEvalCase{"IntegersStayIntegral", "[Qty] * [Qty] + [Qty]", "int 20"},
        TEvalCase{"IntegerWithLiteral", "[Qty] * 2", "double 8"},
        TEvalCase{"IntegerQuotient", "[Qty] / [Qty]", "double 1"},
        TEvalCase{"SumOverflowsToFloat", "[Big] + [Big] - [Big] * 2", "double 0"},
        TEvalCase{"ProductOverflowsToFloat", "[Big] * [Big] > [Big]", "bool true"},
        TEvalCase{"DifferenceOverflowsToFloat", "[Small] - [Qty] - ([Small] - [Qty])", "double 0"},
        TEvalCase{"NegatedSmallestInteger", "-[Small] - [Big]", "double 0"},
        TEvalCase{"IntegerLimitsCompareExactly", "[Big] - 1 < [Big]", "bool false"},
        TEvalCase{"IntegerLimitsAsIntegers", "[Big] - [Qty] < [Big]", "bool true"},
        // Division by zero, at the right operand.
        TEvalCase{"DivisionByZeroDouble", "[Price] / [Zero]", "Division by zero @11"},
        TEvalCase{"DivisionByZeroInteger", "[Qty] / [None]", "Division by zero @9"},
        TEvalCase{"DivisionByZeroComputed", "[Price] / ([Price] - 2.5)", "Division by zero @11"},
        TEvalCase{"DivisionByZeroInIif", "IIF(1 = 1, [Price] / [Zero], 0)",
                  "IIF -> Division by zero @22"},
        TEvalCase{"ZeroDivided", "[Zero] / [Price]", "double 0"},
        // Currency: exact sums and differences with integers, floats otherwise.
        TEvalCase{"CurrencyPlusCurrency", "[Cash] + [Cash]", "currency 246912"},
        TEvalCase{"CurrencyPlusInteger", "[Cash] + [Qty]", "currency 163456"},
        TEvalCase{"CurrencyMinusInteger", "[Qty] - [Cash]", "currency -83456"},
        TEvalCase{"CurrencyPlusDouble", "[Cash] + [Price]", "double 14.8456"},
        TEvalCase{"CurrencyTimesInteger", "[Cash] * [Qty]", "double 49.3824"},
        TEvalCase{"CurrencyDivided", "[Cash] / 2", "double 6.1728"},
        TEvalCase{"CurrencyNegated", "-[Cash]", "currency -123456"},
        TEvalCase{"CurrencyAboveDouble", "[Cash] > [Price] * 4", "bool true"},
        TEvalCase{"CurrencyInDoubles", "([Cash] + 1) * 2 > 26", "bool true"},
        // Booleans count as numbers (True is -1) beside a number.
        TEvalCase{"BooleanPlusDouble", "IIF(1 = 1, 1 = 1, 0) + 1.5", "double 0.5"},
        TEvalCase{"BooleanTimesInteger", "IIF(1 = 1, 1 = 1, 0) * [Qty]", "int -4"},
        // Dates meet numbers only at run time; they take no arithmetic.
        TEvalCase{"DatePlusNumber", "IIF(1=1, [Born], 0) + 1",
                  "Operation + is not valid for operands of different types: Date/Time and "
                  "Number." +
                      Differ + " @23"},
        TEvalCase{"DateTimesNumber", "IIF(1=1, [Born], 0) * [Price]",
                  "Operation * is not valid for operands of different types: Date/Time and "
                  "Number." +
                      Differ + " @23"},
        TEvalCase{"DateMinusDate", "IIF(1=1, [Born], 0) - IIF(1=1, [Born], 0)",
                  "Illegal date/time operation @23"},
        TEvalCase{"DateNegated", "-IIF(1=1, [Born], 0)",
                  "Operation - is not valid for Date/Time type. Expected Number. @2"},
        TEvalCase{"DatesCompareByNumber", "IIF(1=1, [Born], 0) < IIF(1=1, [At], 0)", "bool false"},
        // Texts and numbers.
        TEvalCase{"TextPlusNumber", "IIF(1=1, [Name], 0) + 1",
                  "Operation + is not valid for operands of different types: Text and Number." +
                      Differ + " @23"},
        TEvalCase{"NumberPlusText", "IIF(1=1, 1, 0) + [Name]",
                  "Operation + is not valid for operands of different types: Number and Text." +
                      Differ + " @18"},
        TEvalCase{"TextTimesNumber", "IIF(1=1, [Name], 0) * 2",
                  "Operation * is not valid for operands of different types: Text and Number." +
                      Differ + " @23"},
        TEvalCase{"TextsJoin", "[Name] + [Name] + '!'", "text 'SmithSmith!'"},
        TEvalCase{"TextAndNullJoin", "[Name] + IIF(1=1, [Void], '')", "null"}),
    EvalCaseName);

} // namespace
} // namespace kx::test
