// Evaluation of operators: value kinds, the Null rules, short-circuit and/or,
// integer and floating arithmetic, text and date comparisons, and the
// run-time errors with the right operand's position.
#include "ExprFixture.h"

#include "expr/ExprEval.h"

#include <limits>

namespace kx::test {
namespace {

// Runs expression texts through the parser and evaluator and compares the outcome as one short
// string. Eval builds a tree over the fixture's Orders record, calculates it and hands the value
// to Show, whose prefix names the kind, so "int 4" and "double 4" do not match. Tests that need
// other data overwrite a column of Orders.Data first: f3 is behind [Price], f4 behind [Qty].
// GoogleTest constructs a new fixture for each test, so such changes do not reach the next one.
class EvalTest : public ExprTest {
protected:
  // The value's Show text, or "message @position" of an ECalcError.
  std::string Eval(const std::string& Text) {
    try {
      auto E = Parse(Text);
      // Keeps a null tree from being dereferenced and tells it apart from a Null value; EvalShown
      // in the fixture reports both as "null".
      if (!E) return "no tree";
      Variant V;
      E->Calc(V);
      return Show(V);
    } catch (const ECalcError& E) {
      // Parse is inside the try as well, so an ECalcError raised while building the tree gives the
      // same text as one from Calc.
      return E.Message() + " @" + std::to_string(E.Position);
    }
  }
};

// Operand order matters in the Null rows: a False on the left settles "&" before the Null is
// looked at, while a Null on the left gives null even when the right side is False. The 1 / 0 rows
// would return an error text if the right side were evaluated.
TEST_F(EvalTest, Operators) {
  const struct {
    const char* Text;
    const char* Result;
  } Cases[] = {
      {"1 + 2 * 3", "double 7"},
      {"7 / 2", "double 3.5"},
      {"[Qty] * [Qty] - [Done]", "int 15"}, // integers stay integral
      {"[Qty] + 1", "double 5"},            // number literals are doubles
      {"[Qty] / 2", "double 2"},
      {"[Price] * [Qty]", "double 10"},
      {"-[Qty]", "int -4"},
      {"-[Price]", "double -2.5"},
      {"[Qty] > 3", "bool true"},
      {"[Qty] = 4", "bool true"},
      {"[Price] <= 2.5", "bool true"},
      {"[Price] <> 2.5", "bool false"},
      {"IIF(1 = 1, 1 = 1, 0) + 1", "double 0"}, // True counts as -1 among numbers
      // Null.
      {"NULL + 1", "null"},
      {"NULL * 2", "null"},
      {"NULL < 3", "null"},
      {"NULL = NULL", "bool true"},
      {"NULL = 1", "bool false"},
      {"NULL <> 1", "bool true"},
      {"NULL <> NULL", "bool false"},
      {"NULL ! 2", "null"},
      {"!NULL", "null"},
      {"-NULL", "null"},
      {"[NoLink] + 1", "null"},
      // And and or decide on their left operand without the right one.
      {"(1 = 2) & (1 / 0 = 1)", "bool false"},
      {"(1 = 1) | (1 / 0 = 1)", "bool true"},
      {"(1 = 1) & (2 = 2)", "bool true"},
      {"(1 = 2) | (2 = 3)", "bool false"},
      {"NULL & (1 = 2)", "null"},
      {"(1 = 1) & NULL", "null"},
      {"(1 = 2) | NULL", "null"},
      {"(1 = 2) & NULL", "bool false"},
      {"!(1 = 1) = (1 = 2)", "bool true"},
      // Texts: joined with "+", compared byte by byte (code-point order, case-sensitive).
      {"'a' + 'b'", "text 'ab'"},
      {"'a' < 'b'", "bool true"},
      {"'A' = 'a'", "bool false"},
      {"'ab' = 'abc'", "bool false"},
      {"'ab' < 'abc'", "bool true"},
      {"'é' > 'z'", "bool true"},
      {"[Name] + '!'", "text 'Smith!'"},
      // Dates and times compare by their numbers.
      {"[Born] = [Born]", "bool true"},
      {"[Born] >= [Born]", "bool true"},
      {"[Born] < [Born]", "bool false"},
      {"[At] < [At]", "bool false"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(Eval(C.Text), C.Result) << C.Text;
}

// Positions count from 1 in the expression text: in "1 / 0" the zero is the fifth character, hence
// @5. For a unary operator it is the operand's position, @2.
TEST_F(EvalTest, RunTimeErrors) {
  const std::string Differ = " Operands must be of the same type.";
  const struct {
    const char* Text;
    std::string Error;
  } Cases[] = {
      {"1 / 0", "Division by zero @5"},
      {"1 / ([Qty] - 4)", "Division by zero @5"},
      {"[Title] + 1", "Operation + is not valid for operands of different types: Text and Number." +
                          Differ + " @11"},
      {"IIF(1 = 1, [Born], 0) = 1",
       "Operation = is not valid for operands of different types: Date/Time and Number." + Differ +
           " @25"},
      {"![Total]", "Operation ! is not valid for Number type. Expected Boolean. @2"},
      {"-[Title]", "Operation - is not valid for Text type. Expected Number. @2"},
      {"1 ! 2", "Illegal numeric operation @5"},
      {"IIF(1=1, 1, 0) & IIF(1=1, 1, 0)", "Illegal numeric operation @18"},
      {"IIF(1=1, 1=1, 0) + IIF(1=1, 1=1, 0)", "Illegal boolean operation @20"},
      {"IIF(1=1, 1=1, 0) < IIF(1=1, 1=1, 0)", "Illegal boolean operation @20"},
      {"IIF(1=1, 'a', 0) - IIF(1=1, 'b', 0)", "Illegal string operation @20"},
      {"IIF(1=1, 'a', 0) & IIF(1=1, 'b', 0)", "Illegal string operation @20"},
      {"IIF(1=1, [Born], 0) + IIF(1=1, [Born], 0)", "Illegal date/time operation @23"},
      {"IIF(1=1, [Born], 0) ! IIF(1=1, [Born], 0)", "Illegal date/time operation @23"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(Eval(C.Text), C.Error) << C.Text;
}

TEST_F(EvalTest, IntegerOverflowTurnsFloating) {
  Orders.Data.Set("f4", std::numeric_limits<int64_t>::max());
  // A product wrapped to 64 bits would be exactly 1, making the comparison false.
  EXPECT_EQ(Eval("[Qty] * [Qty] > 1"), "bool true");
  // No overflow here, so the result must remain an integer even at the limit.
  EXPECT_EQ(Eval("[Qty] - [Qty]"), "int 0");
  Orders.Data.Set("f4", std::numeric_limits<int64_t>::min());
  // The minimum has no positive int64 counterpart; wrapped negation would leave it negative.
  EXPECT_EQ(Eval("-[Qty] > 0"), "bool true");
  // [Done] is 1, so wrapping would jump to the largest positive value.
  EXPECT_EQ(Eval("[Qty] - [Done] < 0"), "bool true");
}

TEST_F(EvalTest, CurrencyKeepsExactSums) {
  Orders.Data.Set("f3", Currency{12345});
  EXPECT_EQ(Eval("[Price] + [Price]"), "currency 24690");
  // The integer 4 is brought to the currency scale of 10000 first: 12345 - 40000 = -27655.
  EXPECT_EQ(Eval("[Price] - [Qty]"), "currency -27655");
  EXPECT_EQ(Eval("-[Price]"), "currency -12345");
  // Multiplication leaves currency for double: 1.2345 * 4 = 4.938.
  EXPECT_EQ(Eval("[Price] * [Qty]"), "double 4.938");
  EXPECT_EQ(Eval("[Price] = [Price]"), "bool true");
}

// The tree is built once and reads the columns at every Calc, so it must not keep values from an
// earlier record.
TEST_F(EvalTest, TreeEvaluatesAgainstTheMovingRecord) {
  auto E = Parse("[Price] * [Qty]");
  Variant V;
  E->Calc(V);
  EXPECT_EQ(Show(V), "double 10");
  Orders.Data.Set("f3", 3.0);
  E->Calc(V);
  EXPECT_EQ(Show(V), "double 12");
  Orders.Data.Set("f3", Variant::Null());
  E->Calc(V);
  EXPECT_EQ(Show(V), "null");
}

TEST_F(EvalTest, BaseNodeGivesEmpty) {
  TExpression E(1);
  // Starts with a value so that "empty" proves Calc overwrote it.
  Variant V = 5;
  E.Calc(V);
  EXPECT_EQ(Show(V), "empty");
}

} // namespace
} // namespace kx::test
