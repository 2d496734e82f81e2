// The grammar of the filter language on a parser whose hooks know three
// names: A and B (texts, columns a and b) and N (integers, column n). What
// the names mean over real tables and every field class is tested with the
// SQL builder on Firebird (tests/data).
#include "ExprFixture.h"

#include "base/SqlLiterals.h"
#include "expr/FilterParsers.h"

#include <gtest/gtest.h>

#include <string>

namespace kx::test {
namespace {

// The hooks share state: GetFieldName records the kind of the field it was asked for, and
// CheckValue and GetFieldTypeName answer for that field. The name therefore has to be looked up
// before its value is checked.
class THookParser : public TSQLFilterParser {
protected:
  // Both flags are set before any return, so each lookup clears what the previous condition left.
  // An empty result means an unknown name and leads to the "Source field [Z] not found" error. The
  // ? of an optional condition is already removed here, or [?A] would not be found.
  std::string GetFieldName(const std::string& Name) override {
    FInteger = Name == "N";
    FTime = Name == "T";
    if (Name == "T") return "t";
    if (Name == "A" || Name == "B" || Name == "N") return AsciiLower(Name);
    return "";
  }
  // Value is both input and output: on success it is replaced by the SQL literal that goes into
  // the condition. False means that the value does not suit the field, which the parser reports as
  // an incompatible result.
  bool CheckValue(std::string& Value) override {
    if (FTime) {
      // As a time edit reads its value.
      TDateTime T = 0;
      // Returning before the assignment leaves the text untouched when it is not a time.
      if (!TryStrToTime(Value, T)) return false;
      Value = SqlTimeLiteral(T);
      return true;
    }
    // Texts are left to the base class, which puts them in quotes and doubles the quotes inside:
    // it's becomes 'it''s'.
    if (!FInteger) return TSQLFilterParser::CheckValue(Value);
    int64_t I = 0;
    // Integers are written without quotes, so the text must be read as a number first. For 2 * (3
    // + 4) the value 14 passes and gives n=14, while x is refused.
    if (!TryStrToInt64(Value, I)) return false;
    Value = SqlIntegerLiteral(I);
    return true;
  }
  // Supplies the word after "expected" in the message about an incompatible value.
  std::string GetFieldTypeName() override { return FTime ? "Time" : FInteger ? "Number" : "Text"; }

private:
  static std::string AsciiLower(const std::string& S) {
    // Anything other than A or B maps to n, which is right only because the caller has already
    // limited the names to A, B and N.
    return S == "A" ? "a" : S == "B" ? "b" : "n";
  }
  bool FInteger = false;
  bool FTime = false;
};

struct TGrammarCase {
  // Becomes part of the test name, so it must be unique and made of letters, digits or
  // underscores, as GoogleTest requires.
  const char* Name;
  const char* Filter;
  // The exact SQL, blanks included. A dropped condition at the end leaves its connective already
  // written, so a neutral test closes it: 1=1 after and, 1=0 after or. Neither changes the result:
  // n=1 and 1=1 selects the same rows as n=1, and so does n=1 or 1=0. In the middle nothing has to
  // be closed, and the next condition follows the connective.
  const char* Where;
};

// clang-format off
const TGrammarCase kGrammarCases[] = {
    {"Empty", "", ""},
    {"BlanksAndComments", "  /* nothing */ // here", ""},
    {"Equal", "[A] = 'x'", "a='x'"},
    {"NoBlanksAdded", "[N]=5", "n=5"},
    {"Containing", "[A] == 'ab'", "a containing 'ab'"},
    {"NotContaining", "[A] # 'ab'", "a not containing 'ab'"},
    {"LessIsInTheOperatorText", "[N] < 3", "n<3"},
    {"GreaterIsInTheOperatorText", "[N] > 3", "n>3"},
    {"AndOr", "[N] = 1 & [A] = 'x' | [B] = 'y'", "n=1 and a='x'  or b='y'"},
    {"Group", "{[N] = 1 | [N] = 2} & [A] = 'x'", "(n=1  or n=2) and a='x'"},
    {"NestedGroups", "{{[N] = 1}}", "((n=1))"},
    {"ValueExpression", "[N] = 2 * (3 + 4)", "n=14"},
    {"ValueFromARecordField", "[A] = [Name]", "a='Smith'"},
    {"ConnectiveInsideParenthesesBelongsToTheValue", "[N] = IIF(1 = 1 & 2 = 2, 1, 0)", "n=1"},
    {"TextValueKeepsItsBlanks", "[A] = ' x y '", "a=' x y '"},
    {"QuoteInValueIsDoubled", "[A] = \"it's\"", "a='it''s'"},
    {"NullIsNull", "[A] = NULL()", "a is null "},
    {"NullNotEqual", "[A] <> NULL()", "a is not null "},
    {"NullNotContaining", "[A] # NULL()", "a is not null "},
    {"NullContaining", "[A] == NULL()", "a is null "},
    {"NullNotIn", "[A] notin NULL()", "a is not null "},
    // Optional conditions with a Null value are dropped with their connective.
    {"OptionalFirstDropped", "[?A] = NULL() & [N] = 1", "n=1"},
    {"OptionalLastDroppedClosesTheAnd", "[N] = 1 & [?A] = NULL()", "n=1 and  1=1 "},
    {"OptionalLastDroppedClosesTheOr", "[N] = 1 | [?A] = NULL()", "n=1  or  1=0 "},
    {"OptionalMiddleDropped", "[N] = 1 & [?A] = NULL() & [N] = 2", "n=1 and n=2"},
    {"OptionalWithValueKept", "[?A] = 'x' & [N] = 1", "a='x' and n=1"},
    {"GroupOfDroppedDisappears", "{[?A] = NULL()}", ""},
    {"GroupOfDroppedThenCondition", "{[?A] = NULL()} & [N] = 1", "n=1"},
    {"ConditionThenGroupOfDropped", "[N] = 1 & {[?A] = NULL()}", "n=1 and ( 1=1 )"},
    {"NestedGroupsOfDropped", "[N] = 1 & {{[?A] = NULL()}}", "n=1 and ( 1=1 )"},
    {"DroppedInsideGroup", "{[N] = 1 | [?A] = NULL()} & [N] = 2", "(n=1  or  1=0 ) and n=2"},
    {"ConnectiveAfterGroupAlwaysWritten", "{[?A] = 'x'} & [N] = 1", "(a='x') and n=1"},
    // A value ending in " and" is a value: nothing is added after it.
    {"TextEndingInAnd", "[A] = 'x and'", "a='x and'"},
    {"TextEndingInOr", "[A] = 'x or' & [?B] = NULL()", "a='x or' and  1=1 "},
    {"TextEndingInAndInGroup", "{[A] = 'x and'}", "(a='x and')"},
    {"InList", "[N] in '1;2'", "(n in (1,2))"},
    {"InListWithEmpty", "[N] in '1;2;'", "(n in (1,2) or n is null)"},
    {"InEmptyList", "[N] in ''", "(n is null)"},
    {"NotInList", "[N] notin '1;2'", "(n not in (1,2))"},
    {"NotInListWithEmpty", "[N] notin ';1'", "(n not in (1) and n is not null)"},
    // Alone the Null test stands for the empty item (no leading " and ").
    {"NotInEmptyList", "[N] notin ''", "(n is not null)"},
    {"InTextIsLowerCased", "[A] IN 'Ab;ЖЁ'", "(lower(a) in ('ab','жё'))"},
    {"NotInText", "[A] NotIn 'A;B'", "(lower(a) not in ('a','b'))"},
    {"NumberValueWithPoint", "[A] = 1.5", "a='1.5'"},
    // A time of day is written as a time, which a time field reads back.
    {"TimeValueOfAField", "[T] = [At]", "t='12:00:00.000'"},
    {"TimeValueAtMidnight", "[T] >= CTIME('00:00')", "t>='00:00:00.000'"},
    {"TimeValueAsText", "[A] = [At]", "a='12:00:00'"},
    {"DateValueAsText", "[A] = [Born]", "a='15.03.2023'"},
};
// clang-format on

// Values are evaluated on the order record set of the expression fixture.
class FilterTest : public ExprTest {
protected:
  // Names on the two sides come from different places: the left one from the hooks, those in the
  // value from Orders through the builder. So [A] = [Name] gives a='Smith'. The parser holds just
  // a pointer to the builder, which must be set before Parse and outlive it; here both are locals
  // and the result is returned by value.
  std::string ParseFilter(const std::string& Filter) {
    TExpressionBuilder B;
    B.RecordSet = &Orders;
    THookParser P;
    P.Builder = &B;
    return P.Parse(Filter);
  }
};

// Adds the table row as parameter to the shared fixture; a class of its own lets the suite be
// instantiated separately from the error rows.
class FilterGrammar : public FilterTest, public ::testing::WithParamInterface<TGrammarCase> {};

TEST_P(FilterGrammar, Where) {
  const TGrammarCase& C = GetParam();
  EXPECT_EQ(ParseFilter(C.Filter), C.Where);
}

// The generator names each test after its row, so a failure shows the row's name, not its index.
INSTANTIATE_TEST_SUITE_P(Cases, FilterGrammar, ::testing::ValuesIn(kGrammarCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// One filter that must fail, with the message and the position kept apart, as the exception
// carries them.
struct TErrorCase {
  const char* Name;
  const char* Filter;
  const char* Message;
  // Counted from 1 in the whole filter, even when the error arises inside a value. In the last row
  // the value starts at 6 and its operand is missing at its own position 8, which gives 6 + 8 - 1
  // = 13.
  int32_t Position;
};

// clang-format off
const TErrorCase kErrorCases[] = {
    {"TrailingConnective", "[A] = 1 &", "Source field expected", 10},
    {"TrailingConnectiveAfterDropped", "[A] = 1 & [?B] = NULL() &", "Source field expected", 26},
    {"NoField", "5 = [A]", "Source field expected", 1},
    {"UnknownField", "[N] = 1 & [Z] = 2", "Source field [Z] not found", 11},
    {"UnknownOptionalField", "[?Z] = 2", "Source field [Z] not found", 1},
    {"SurplusClose", "[A] = 1 }", "Character { expected", 1},
    {"Unclosed", "{[A] = 1", "Character } expected", 9},
    {"NoOperator", "[A] 'x'", "Comparsion operation expected", 5},
    {"OperatorMissingAtEnd", "[A]", "Comparsion operation expected", 4},
    {"ArrowOperator", "[A] => 1", "Invalid comparison operation", 5},
    {"AmpersandAsOperator", "[A] & 1", "Invalid comparison operation", 5},
    {"WordOperator", "[A] like 'x'", "Comparsion operation expected", 5},
    {"NoConnectiveAfterGroup", "{[A] = 1} [B] = 2", "Boolean operation expected", 11},
    {"EmptyValue", "[A] = & [B] = 1", "Expression not parsed", 6},
    {"EmptyValueAtEnd", "[A] =", "Expression not parsed", 6},
    {"IncompatibleValue", "[N] = 'x'", "The result of the expression is not compatible with the "
                                       "source field. Got Text, expected Number.", 6},
    {"IncompatibleListItemNamesItsType", "[N] in '1;x;2'", "The result of the expression is not "
                                         "compatible with the source field. Got Text, expected "
                                         "Number.", 7},
    // An error at position 6 of the value " 1 / 0", which starts at position 6.
    {"ExpressionErrorPositionMoved", "[N] = 1 / 0", "Division by zero", 11},
    {"ExpressionSyntaxPositionMoved", "[N] =   (1 +", "Operand expected", 13},
};
// clang-format on

class FilterErrors : public FilterTest, public ::testing::WithParamInterface<TErrorCase> {};

// Errors from evaluating a value must arrive as EFilterParserError as well, since no other type is
// caught here.
TEST_P(FilterErrors, MessageAndPosition) {
  const TErrorCase& C = GetParam();
  try {
    ParseFilter(C.Filter);
    // Reached only if the filter was accepted; without it such a row would pass unnoticed.
    FAIL() << "no error";
  } catch (const EFilterParserError& E) {
    // Both checks are non-fatal, so a wrong message does not hide a wrong position.
    EXPECT_EQ(E.Message(), C.Message);
    EXPECT_EQ(E.Position, C.Position);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FilterErrors, ::testing::ValuesIn(kErrorCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Covers the default CheckValue, which knows nothing of field kinds: even the number 5 is written
// as '5'.
TEST_F(FilterTest, BaseHooksQuoteEveryValue) {
  TExpressionBuilder B;
  B.RecordSet = &Orders;
  // The base parser knows no names; with one it would still never write a
  // value raw.
  struct TAnyName : TSQLFilterParser {
    // Accepts any name and overrides nothing else, so the base class handles the values.
    std::string GetFieldName(const std::string& Name) override { return "c" + Name; }
  } P;
  P.Builder = &B;
  // The second value contains quotes and the word or. Each inner quote has to be doubled, so that
  // the whole value stays one literal and adds no condition to the SQL.
  EXPECT_EQ(P.Parse("[1] = 5 & [2] == \"a' or '1'='1\""),
            "c1='5' and c2 containing 'a'' or ''1''=''1'");
}

TEST_F(FilterTest, NulInAValueIsAnErrorOfTheFilter) {
  // The length is given because a string built from the literal alone would end at the NUL and
  // hold just a.
  Orders.Data.Set("f2", std::string("a\0b", 3));
  try {
    ParseFilter("[N] = 1 & [A] = [Name]");
    FAIL() << "no error";
  } catch (const EFilterParserError& E) {
    EXPECT_EQ(E.Message(), "A text value holds a NUL character, which SQL text cannot carry.");
    // The position is the start of the value: the equals sign of the second condition is byte 15,
    // so its value begins at 16.
    EXPECT_EQ(E.Position, 16);
  }
}

// The begin is moved down and the end up to the limits of the unit the format shows. With hours
// alone, 10:20 to 11:40 becomes 10:00:00:0000 to 11:59:59:9999, so the last hour is covered in
// full. Equal bounds of 10:15 in the minute format span that whole minute.
TEST(FilterParser, TimeRangeBounds) {
  struct Case {
    TkxTimeFormat Format;
    // An empty bound stays empty, which leaves that side of the range open.
    const char* Begin;
    const char* End;
    const char* OutBegin;
    const char* OutEnd;
  } Cases[] = {
      {ttHH, "10:20", "11:40", "10:00:00:0000", "11:59:59:9999"},
      {ttHHMM, "10:15", "10:15", "10:15:00:0000", "10:15:59:9999"},
      {ttHHMMSS, "10:15:30", "", "10:15:30:0000", ""},
      {ttHHMM, "", "7:05", "", "07:05:59:9999"},
  };
  for (const Case& C : Cases) {
    // The function overwrites its arguments, so it gets copies and the row keeps its texts for the
    // failure output.
    std::string B = C.Begin, E = C.End;
    TimeRangeBounds(C.Format, B, E);
    EXPECT_EQ(B, C.OutBegin) << C.Begin;
    EXPECT_EQ(E, C.OutEnd) << C.End;
  }
  // A bound that is not a time raises a conversion error; it is not treated like an empty one.
  std::string B = "25:99", E;
  EXPECT_THROW(TimeRangeBounds(ttHH, B, E), EConvertError);
}

// Only numeric variants are formatted: 1.5 keeps its point and the integer 7 gets no fraction. The
// text 1,5 is not read as a number, so its comma survives.
TEST(FilterParser, NumbersAreWrittenWithAPoint) {
  EXPECT_EQ(FilterValueText(Variant(1.5)), "1.5");
  EXPECT_EQ(FilterValueText(Variant(int64_t(7))), "7");
  EXPECT_EQ(FilterValueText(Variant("1,5")), "1,5"); // a text stays as it is
}

} // namespace
} // namespace kx::test
