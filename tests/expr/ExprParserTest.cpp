// The parser: grouping of the operator levels, comments, literals, calls,
// static types and every error message with its 1-based byte position.
#include "ExprFixture.h"

#include "expr/ExprFunctions.h"

namespace kx::test {
namespace {

// "message @position" of the ECalcError that parsing raises, or "ok".
std::string ParseError(const std::string& Text, TExpressionBuilder& B) {
  // Only ECalcError is caught. Another exception type leaves the helper and fails the calling test
  // instead of being compared as text.
  try {
    B.Build(Text);
    return "ok";
  } catch (const ECalcError& E) {
    // Message and position are joined into one string, so a single comparison checks both and a
    // right message at a wrong place still fails.
    return E.Message() + " @" + std::to_string(E.Position);
  }
}

// Error and Tree cover the two outcomes of a parse: Error gives the message with its position,
// Tree the shape of what was built.
class ParserTest : public ExprTest {
protected:
  // Each call gets its own builder, so a parse that stopped halfway leaves nothing behind for the
  // next row. The record set must be assigned before Build, because bracketed names are looked up
  // in it while parsing.
  std::string Error(const std::string& Text, bool SkipLabels = false) {
    TExpressionBuilder B;
    B.RecordSet = &Orders;
    B.SkipLabels = SkipLabels;
    return ParseError(Text, B);
  }
  // Dump writes the operator before its operands, with brackets around each operation, so grouping
  // shows without evaluating: 1 + 2 * 3 gives (+ 1 (* 2 3)). An absent tree is written as nil. The
  // temporary that owns the tree lives until Dump has returned its string.
  std::string Tree(const std::string& Text) { return Dump(Parse(Text).get()); }
};

// The rows fix how tightly operators bind. Unary minus takes just its operand, so -[Price] * 2 is
// (* (neg [Price]) 2), while ! takes the whole comparison after it, so !1 = 2 is (not (= 1 2)). &
// binds tighter than |, and equal levels group from the left. Changing a level changes the meaning
// of expressions that still parse.
TEST_F(ParserTest, GroupsByLevelsAndSkipsComments) {
  const struct {
    const char* Text;
    // The dump normalises literals but not function names: .5 becomes 0.5, 2. becomes 2 and double
    // quotes become single ones, while round and Round stay as typed.
    const char* Tree;
  } Cases[] = {
      {"1 + 2 * 3", "(+ 1 (* 2 3))"},
      {"(1 + 2) * 3", "(* (+ 1 2) 3)"},
      {"[Price] - [Qty] - 1", "(- (- [Price] [Qty]) 1)"},
      {"-[Price] * 2", "(* (neg [Price]) 2)"},
      {"[Price] - -[Qty]", "(- [Price] (neg [Qty]))"},
      {"!1 = 2", "(not (= 1 2))"},
      {"!(1 > 2) & 3 > 1", "(& (not (> 1 2)) (> 3 1))"},
      {"1 > 2 & !(3 > 1)", "(& (> 1 2) (not (> 3 1)))"},
      {"1 = 1 | 2 = 2 & 3 = 3", "(| (= 1 1) (& (= 2 2) (= 3 3)))"},
      {"1 <> 2", "(<> 1 2)"},
      {"1 <= 2", "(<= 1 2)"},
      {"1 >= 2", "(>= 1 2)"},
      {"1 < 2", "(< 1 2)"},
      {"1 ! 2", "(! 1 2)"},
      {"'a' + \"b\"", "(+ 'a' 'b')"},
      {"'line\nbreak \"q\"'", "'line\nbreak \"q\"'"},
      {"1.5 + .5 + 2.", "(+ (+ 1.5 0.5) 2)"},
      {"round(1.5, 0)", "round(1.5 0)"},
      {"Round (1.5 , 0)", "Round(1.5 0)"},
      {"DATE", "DATE()"},
      {"DATE ( )", "DATE()"},
      {"MAXV()", "MAXV()"},
      {"CONCAT(1, 'a', [Born])", "CONCAT(1 'a' [Born])"},
      {"[Customer|City|Region]", "[Customer|City|Region]"},
      {"[!Name] + [:Name]", "(+ [!Name] [:Name])"},
      {"1 /* note */ + // to the end\n 2", "(+ 1 2)"},
      {"/**/1/*x*/", "1"},
      {"1 + /* a // b */ 2", "(+ 1 2)"},
      // A line comment ends at its line end even when the next line is indented.
      {"// discount\n   [Price] * 0.9", "(* [Price] 0.9)"},
      {"\t\r\n 7 \n", "7"},
      // No tree: nothing but blanks and comments, or empty brackets first.
      {"", "nil"},
      {"  \n ", "nil"},
      {"// only a comment", "nil"},
      {"/* only a comment */", "nil"},
      {"()", "nil"},
      {"() 5 garbage", "nil"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(Tree(C.Text), C.Tree) << C.Text;
}

// The spelling kept in the tree must not influence which function is found, so three spellings
// have to end at the same row.
TEST_F(ParserTest, ResolvesFunctionsCaseInsensitively) {
  for (const char* Text : {"round(1.5, 0)", "ROUND(1.5,0)", "Round (1.5 , 0)"}) {
    auto E = Parse(Text);
    auto* F = dynamic_cast<TEFunction*>(E.get());
    // The assertion has to stop the test here, since the next lines dereference F.
    ASSERT_NE(F, nullptr) << Text;
    // The number is the index of ROUND in the built-in table, the same one FindFunc returns below.
    EXPECT_EQ(F->Builtin, 12) << Text;
    // -1 means that the call is not bound to an extension function.
    EXPECT_EQ(F->Extension, -1) << Text;
  }
  EXPECT_EQ(FindFunc("ROUND"), 12);
  // FindFunc itself compares case exactly, so a caller has to pass the name in upper case. This
  // agrees with the parser's message for nofunc(1), which names NOFUNC.
  EXPECT_EQ(FindFunc("round"), -1);
  // These fixed indices pin the order of the table. A row inserted or removed before one of them
  // shifts it and fails here.
  EXPECT_EQ(FindFunc("FRACTOWORDS"), 138);
  EXPECT_EQ(BuiltinFunc(128).Name, "CONCAT");
  EXPECT_TRUE(BuiltinFunc(75).IsVariadic());
  // An exempt row runs even with a Null argument; one that is not exempt, such as ROUND at 12,
  // answers Null without running.
  EXPECT_TRUE(IsNullExempt(30));
  EXPECT_FALSE(IsNullExempt(12));
  EXPECT_FALSE(IsNullExempt(132));
}

// The type comes from the tree alone; nothing is calculated. 'v' stands for a type left open until
// run time: IIF(1 = 1, 1, 2) stays 'v' although both branches are numbers. An operator can settle
// it, so [Total] is 'v' but [Total] + 1 is 'n' and 'a' + [Total] is 's'.
TEST_F(ParserTest, StaticTypes) {
  const struct {
    const char* Text;
    char Type;
  } Cases[] = {
      {"1", 'n'},
      {"'a'", 's'},
      {"[Name]", 's'},
      {"[Note]", 's'}, // inside a group box
      {"[Doc]", 's'},
      {"[Photo]", 's'},
      {"[Price]", 'n'},
      {"[Done]", 'n'},
      {"[Customer]", 'n'},
      {"[RecNo]", 'n'},
      {"[Born]", 'd'},
      {"[At]", 't'},
      {"[Total]", 'v'},
      {"[CustPhone]", 's'}, // the object field shows the customer's Phone
      {"[CustCity]", 's'},  // shows City, a lookup box: followed to its Town
      {"[Customer|City|Region]", 's'},
      {"[Customer|CId]", 'n'},
      {"[Total] + 1", 'n'},
      {"1 + [Total]", 'n'},
      {"'a' + [Total]", 's'},
      {"1 - 1", 'n'},
      {"1 / 1", 'n'},
      {"1 = 1", 'b'},
      {"1 ! 1", 'b'},
      {"!(1 = 1)", 'b'},
      {"-1", 'n'},
      {"IIF(1 = 1, 1, 2)", 'v'},
      {"DATE", 'd'},
      {"TIME", 't'},
      {"CONCAT()", 's'},
  };
  for (const auto& C : Cases) {
    auto E = Parse(C.Text);
    // Rows without a tree do not belong in this table, because the type is read through the
    // pointer.
    ASSERT_NE(E, nullptr) << C.Text;
    EXPECT_EQ(E->ExprType(), C.Type) << C.Text;
  }
  // These words appear in the operand and argument messages, so changing one also changes the
  // expected errors in the next test.
  EXPECT_EQ(TypeToStr('n'), "Number");
  EXPECT_EQ(TypeToStr('v'), "Number or Text");
  EXPECT_EQ(TypeToStr('x'), "Unknown");
}

// Positions count bytes, not characters. In 'ж' жж the first letter fills bytes 2 and 3, the
// closing quote is byte 4 and the blank byte 5, so the stray letter is at 6. Input that ends too
// early is reported one past its end: (1 + 2 has six bytes and gives 7. When two operand types
// differ, the position is that of the right operand.
TEST_F(ParserTest, ErrorsWithPositions) {
  const std::string Differ = " Operands must be of the same type.";
  const struct {
    const char* Text;
    std::string Error;
  } Cases[] = {
      {"1 2", "Unexpected token 2 @3"},
      {"(1 + 2", "Expected closing bracket or operation. @7"},
      {"1 +", "Operand expected @4"},
      {"1 + ()", "Operand expected @5"},
      {"() + 1", "Operand expected @6"},
      {"ROUND(1.5", "Comma expected @10"},
      {"ROUND(", "Argument expected @7"},
      {"ROUND(1,", "Argument expected @9"},
      {"ROUND((), 1)", "Argument expected @7"},
      {"ROUND(1,)", "Unexpected token ) @9"},
      {"'abc", "End of line expected @1"},
      {"1 + \"abc", "End of line expected @5"},
      {"[Name", "Square bracket expected @1"},
      {"[]", "Field name is empty @1"},
      {"[ Name]", "Field not found:  Name @1"},
      {"1 + [Nope]", "Field not found: Nope @5"},
      {"[Plain]", "Field not found: Plain @1"},
      {"[Name|City]", "Field [Name] not is objects. @1"},
      {"[NoLink|X]", "The object [NoLink] does not have an linked form. @1"},
      {"[Gone|X]", "Field not found: Gone|X @1"},
      {"[Customer|Nope]", "Field not found: Customer|Nope @1"},
      {"[Total|X]", "Field not found: Total|X @1"},
      {"1 + 'a'", "Operation + is not valid for operands of different types: Number and Text." +
                      Differ + " @5"},
      {"'a' + 1", "Operation + is not valid for operands of different types: Text and Number." +
                      Differ + " @7"},
      {"[Born] + 1", "Operation + is not valid for Date type. @1"},
      {"1 + [Born]", "Operation + is not valid for Date type. Expected Number. @5"},
      {"[Born] - 1", "Operation - is not valid for Date type. Expected Number. @1"},
      {"2 * 'a'", "Operation * is not valid for Text type. Expected Number. @5"},
      {"1 & (1 = 1)", "Operation & is not valid for Number type. Expected Boolean. @1"},
      {"(1 = 1) | 'a'", "Operation | is not valid for Text type. Expected Boolean. @11"},
      {"!1", "Operation ! is not valid for Number type. Expected Boolean. @2"},
      {"!", "Operation ! is not valid for Unknown type. Expected Boolean. @2"},
      {"-'a'", "Operation - is not valid for Text type. Expected Number. @2"},
      {"-", "Operation - is not valid for Unknown type. Expected Number. @2"},
      {"--1", "Unexpected token - @2"},
      {"1 < 2 = 3",
       "Operation = is not valid for operands of different types: Boolean and Number." + Differ +
           " @9"},
      {"[Born] = [At]", "Operation = is not valid for operands of different types: Date and Time." +
                            Differ + " @10"},
      {"1 = !(1 = 1)", "Unexpected token ! @5"},
      {"1 => 2", "Unexpected token > @4"},
      {"1 == 1", "Unexpected token = @4"},
      {"'a''b'", "Unexpected token ' @4"},
      {"1 /* unclosed c", "Unexpected token c @15"},
      {"1 + ж", "Unexpected token ж @5"},
      {"ж", "Unexpected token ж @1"},
      {"'ж' жж", "Unexpected token ж @6"},
      {"DATE(1)", "Invalid number arguments of function DATE. Got 1 expected 0. @1"},
      {"round(1)", "Invalid number arguments of function ROUND. Got 1 expected 2. @1"},
      {"x + round('a', 1)", "Function not found: X @1"},
      {"1 + round('a', 1)",
       "Incompatible argument #1 of function ROUND. Got Text expected Number. @11"},
      {"round(1, [Born])",
       "Incompatible argument #2 of function ROUND. Got Date expected Number. @10"},
      {"nofunc(1)", "Function not found: NOFUNC @1"},
      {"1.2.3", "Invalid number @1"},
      {"1 + .", "Invalid number @5"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(Error(C.Text), C.Error) << C.Text;
  // The same text parsed with both settings: skipping labels makes [Total] an unknown field, not
  // an empty value.
  EXPECT_EQ(Error("[Total]", true), "Field not found: Total @1");
  EXPECT_EQ(Error("[Total]", false), "ok");
}

// Depth is bounded for brackets and for operator chains, while comments may repeat without limit.
TEST_F(ParserTest, BoundsNestingAndDepth) {
  // The 101st opening bracket is the one refused, hence position 101. The 50 levels at the end of
  // the test stay within the bound.
  EXPECT_EQ(Error(std::string(200, '(') + "1" + std::string(200, ')')),
            "The expression is nested too deeply. @101");
  std::string Chain = "1";
  // A chain without brackets is deep too: grouping from the left puts each +1 above the previous
  // sum, so 1500 additions make a tree about 1500 levels high.
  for (int I = 0; I < 1500; ++I)
    Chain += "+1";
  EXPECT_EQ(Error(Chain), "The expression is nested too deeply. @1");
  std::string Comments;
  // 20000 comments on each side of the 5 must neither count as nesting nor use up the stack.
  for (int I = 0; I < 20000; ++I)
    Comments += "/* c */";
  EXPECT_EQ(Tree(Comments + "5" + Comments), "5");
  std::string Nested(30000, ' ');
  // Fills the text with 15000 comment openings and no blank between them. The test I + 1 < size
  // keeps the second write inside the string.
  for (size_t I = 0; I + 1 < Nested.size(); I += 2)
    Nested[I] = '/', Nested[I + 1] = '*';
  EXPECT_EQ(Tree(Nested), "nil");
  EXPECT_EQ(Tree(std::string(50, '(') + "1" + std::string(50, ')')), "1");
}

} // namespace
} // namespace kx::test
