/*
 * Checks the exact SQL text that hand-built expression trees print, mostly through tables of small
 * cases. Each table row holds a function that builds a tree, a set of format options and the
 * expected text; one shared test body runs the function, prints the result and compares. The tests
 * at the end stand apart from the tables: they check the name class and the quoting helpers
 * directly, pin the numbers behind the enums, and edit a finished tree in place. No test shares
 * state with another, as each builds its own tree, and children are handed to their parent by
 * move.
 */
#include "sql/SqlIdentifiers.h"
#include "sql/SqlTreeSelect.h"

#include "SqlTreeBuilders.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace kx {
namespace {

using namespace kx::test;
using enum TSQLFormatOption;
using enum TSQLBinaryOperation;
using enum TSQLUnaryOperation;
using enum TSQLTernaryOperation;

// One row of a print table. The row carries a function rather than a finished tree because gtest
// copies its parameters, and a unique_ptr cannot be copied.
struct TPrintCase {
  // Becomes the last part of the gtest name through the lambda that closes each table, so it must
  // be unique within its table and hold only letters, digits and underscores.
  const char* Name;
  // Runs inside the test body, not when the table is registered. The lambdas may return a pointer
  // to a derived class, which converts to the base pointer here.
  std::function<std::unique_ptr<TSQLElement>()> Build;
  // Empty braces in a row mean that no option is set.
  TSQLFormatOptions Options;
  // Compared character by character, so blanks around commas and line breaks count.
  std::string Expected;
};

// gtest finds this by the parameter's namespace and uses it to show a failing row by name. Without
// it the row would be reported as a dump of its bytes.
std::ostream& operator<<(std::ostream& Os, const TPrintCase& C) {
  return Os << C.Name;
}

// Needs no members of its own. All the tables instantiate this one fixture under different
// prefixes, which gives names such as Identifiers/PrintTable.PrintsExactText/QualifiedUpperCased.
class PrintTable : public testing::TestWithParam<TPrintCase> {};

TEST_P(PrintTable, PrintsExactText) {
  auto Tree = GetParam().Build();
  EXPECT_EQ(Tree->PrintSQL(GetParam().Options, 0), GetParam().Expected);
}

// Builds a two-part name whose parts differ in quoting. The text builders cannot express that:
// QuotedName keeps a dot inside a single part, as the row with "my.col x" expects. Here x and Name
// with Quoted set give X."Name".
std::unique_ptr<TSQLIdentifierName> Qualified(std::string_view Qualifier, std::string_view Part,
                                              bool Quoted) {
  auto N = std::make_unique<TSQLIdentifierName>(nullptr);
  N->AddPart(Qualifier, false);
  N->AddPart(Part, Quoted);
  return N;
}

// Shorthand for a column compared with an integer: Eq("a", 1) prints A = 1.
ExprPtr Eq(std::string_view Column, int64_t V) {
  return Bin(Ident(Column), boEQ, Int(V));
}

// Without a quoting option each part is judged alone: an unquoted part is upper-cased first, then
// either kind is printed bare only if it is plain and not a reserved word. So t.select gives
// T."SELECT", while the quoted NAME_1$ loses its quotes because Firebird reads both spellings
// alike. With a quoting option the whole name goes into one pair of quotes as written, dot
// included, and an inner quote of the same kind is doubled. Cyrillic letters are not plain, so
// they are quoted and keep their case.
INSTANTIATE_TEST_SUITE_P(
    Identifiers, PrintTable,
    testing::Values(
        TPrintCase{"QualifiedUpperCased", [] { return Name("abc.Def"); }, {}, "ABC.DEF"},
        TPrintCase{"DoubleQuoteOption",
                   [] { return Name("abc.Def"); },
                   {sfoDoubleQuoteIdentifier},
                   "\"abc.Def\""},
        TPrintCase{"SingleQuoteOptionWins",
                   [] { return Name("abc.Def"); },
                   {sfoDoubleQuoteIdentifier, sfoSingleQuoteIdentifier},
                   "'abc.Def'"},
        TPrintCase{
            "BackQuoteOption", [] { return Name("a`b"); }, {sfoBackQuoteIdentifier}, "`a``b`"},
        TPrintCase{"QuoteOptionDoublesInnerQuote",
                   [] { return QuotedName("a\"b"); },
                   {sfoDoubleQuoteIdentifier},
                   "\"a\"\"b\""},
        TPrintCase{
            "QuotedUpperPlainPrintsBare", [] { return QuotedName("NAME_1$"); }, {}, "NAME_1$"},
        TPrintCase{"QuotedLowerStaysQuoted", [] { return QuotedName("name"); }, {}, "\"name\""},
        TPrintCase{
            "QuotedMixedKeywordStaysQuoted", [] { return QuotedName("Order"); }, {}, "\"Order\""},
        TPrintCase{"QuotedKeywordStaysQuoted", [] { return QuotedName("ORDER"); }, {}, "\"ORDER\""},
        TPrintCase{"QuotedFirebirdReservedWordStaysQuoted",
                   [] { return QuotedName("ROWS"); },
                   {},
                   "\"ROWS\""},
        TPrintCase{"QuotedInnerQuoteDoubled", [] { return QuotedName("a\"b"); }, {}, "\"a\"\"b\""},
        TPrintCase{
            "QuotedWithBlankAndDot", [] { return QuotedName("my.col x"); }, {}, "\"my.col x\""},
        TPrintCase{"QuotedLeadingDigit", [] { return QuotedName("1ABC"); }, {}, "\"1ABC\""},
        TPrintCase{"QuotedCyrillicUnchanged", [] { return QuotedName("Имя"); }, {}, "\"Имя\""},
        TPrintCase{"UnquotedCyrillicUnchanged", [] { return Name("Имя"); }, {}, "\"Имя\""},
        TPrintCase{"QualifierBareColumnQuoted",
                   [] { return Qualified("x", "Name", true); },
                   {},
                   "X.\"Name\""},
        TPrintCase{
            "UnquotedKeywordGetsQuotes", [] { return Name("t.select"); }, {}, "T.\"SELECT\""},
        // A context variable written bare stays bare: quoted it would be a column.
        TPrintCase{
            "ContextVariableStaysBare", [] { return Name("current_date"); }, {}, "CURRENT_DATE"},
        TPrintCase{"LowercaseOptionLeavesNames",
                   [] { return Name("abc"); },
                   {sfoLowercaseKeyword},
                   "ABC"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Floats print with at most 15 significant digits: 123456789012345678 is cut after
// 1.23456789012345, and the following 6 rounds the last digit up to give 1.23456789012346E17. The
// exponent has neither a plus sign nor padding, and 0.0001 still prints in plain notation while
// -1.5e-5 does not. 3000000000 is there because it does not fit a signed 32-bit integer. Only the
// quote that delimits a string is doubled, so O'Neil is unchanged between double quotes.
INSTANTIATE_TEST_SUITE_P(
    Literals, PrintTable,
    testing::Values(
        TPrintCase{"NegativeInteger", [] { return Int(-5); }, {}, "-5"},
        TPrintCase{"BigInteger", [] { return Int(3000000000); }, {}, "3000000000"},
        TPrintCase{"Float", [] { return Float(1.5); }, {}, "1.5"},
        // A float never prints as an integer: 1.0 / 2 must stay a float division.
        TPrintCase{"WholeFloat", [] { return Float(2.0); }, {}, "2.0"},
        TPrintCase{"FloatExponent", [] { return Float(1e20); }, {}, "1E20"},
        TPrintCase{"FloatSmall", [] { return Float(-1.5e-5); }, {}, "-1.5E-5"},
        TPrintCase{"FloatFifteenDigits", [] { return Float(1.0 / 3); }, {}, "0.333333333333333"},
        TPrintCase{"FloatRoundedMantissa",
                   [] { return Float(123456789012345678.0); },
                   {},
                   "1.23456789012346E17"},
        TPrintCase{"FloatTenThousandth", [] { return Float(0.0001); }, {}, "0.0001"},
        TPrintCase{"String", [] { return Str("O'Neil"); }, {}, "'O''Neil'"},
        TPrintCase{
            "StringDoubleQuotes", [] { return Str("O'Neil"); }, {sfoDoubleQuotes}, "\"O'Neil\""},
        TPrintCase{"Null", [] { return Null(); }, {}, "NULL"},
        TPrintCase{"NullLowercase", [] { return Null(); }, {sfoLowercaseKeyword}, "null"},
        TPrintCase{
            "User", [] { return Lit(std::make_unique<TSQLUserLiteral>(nullptr)); }, {}, "USER"},
        TPrintCase{
            "Value", [] { return Lit(std::make_unique<TSQLValueLiteral>(nullptr)); }, {}, "VALUE"},
        TPrintCase{"EmptyLiteralExpression",
                   [] { return std::make_unique<TSQLLiteralExpression>(nullptr); },
                   {},
                   ""}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// A binary operand of a binary expression gets parentheses even where precedence would not ask for
// them, as in ((A = 1) AND (B = 2)) AND (C = 3); columns and literals stay bare. A NOT to the left
// of OR needs none around itself, because it binds tighter than OR. The one-per-line option breaks
// the line before a logical operator and leaves comparisons alone.
INSTANTIATE_TEST_SUITE_P(
    Operators, PrintTable,
    testing::Values(
        TPrintCase{"NotThenOr",
                   [] { return Bin(Un(uoNot, Eq("a", 1)), boOr, Eq("b", 2)); },
                   {},
                   "NOT (A = 1) OR (B = 2)"},
        TPrintCase{"AndGroupedLeft",
                   [] { return Bin(Bin(Eq("a", 1), boAnd, Eq("b", 2)), boAnd, Eq("c", 3)); },
                   {},
                   "((A = 1) AND (B = 2)) AND (C = 3)"},
        TPrintCase{"OneLogicalPerLine",
                   [] { return Bin(Eq("a", 1), boOr, Eq("b", 2)); },
                   {sfoOneLogicalPerLine},
                   "(A = 1)\nOR (B = 2)"},
        TPrintCase{"OneLogicalPerLineLeavesComparisons",
                   [] { return Eq("a", 1); },
                   {sfoOneLogicalPerLine},
                   "A = 1"},
        TPrintCase{"IsNull", [] { return Bin(Ident("a"), boIs, Null()); }, {}, "A IS NULL"},
        TPrintCase{
            "IsNotNull", [] { return Bin(Ident("a"), boIsNot, Null()); }, {}, "A IS NOT NULL"},
        TPrintCase{"LiteralOnes", [] { return Bin(Int(1), boEQ, Int(1)); }, {}, "1 = 1"},
        TPrintCase{"ComparisonWords",
                   [] {
                     // Both operators print as words, and STARTING takes a WITH that CONTAINING
                     // does not.
                     return Bin(Bin(Ident("s"), boStarting, Str("a")), boAnd,
                                Bin(Ident("s"), boContaining, Str("b")));
                   },
                   {},
                   "(S STARTING WITH 'a') AND (S CONTAINING 'b')"},
        TPrintCase{"Arithmetic",
                   [] {
                     // The negative literal stays bare here because the operator before it is ||.
                     // After a unary minus it has to be wrapped, as a row of the Grouping table
                     // shows.
                     return Bin(Bin(Ident("a"), boAdd, Ident("b")), boMultiply,
                                Bin(Ident("c"), boConcat, Int(-1)));
                   },
                   {},
                   "(A + B) * (C || -1)"},
        TPrintCase{"AllComparisonCodes",
                   [] {
                     // The innermost comparison; the loop then nests it seven levels deep.
                     auto E = Bin(Ident("a"), boLT, Ident("b"));
                     // Each pass moves the tree built so far into the left operand of a new node,
                     // so the first operator ends up innermost and boLike becomes the root. That
                     // is why the expected text opens with seven parentheses and LIKE 1 stands
                     // outside them all.
                     for (auto Op : {boGT, boLE, boGE, boNE, boSubtract, boDivide, boLike})
                       E = Bin(std::move(E), Op, Int(1));
                     return E;
                   },
                   {},
                   "(((((((A < B) > 1) <= 1) >= 1) <> 1) - 1) / 1) LIKE 1"},
        TPrintCase{"InList",
                   [] {
                     // The vector is filled inside a lambda that is called on the spot, because a
                     // braced list would have to copy its elements and owning pointers can only be
                     // moved.
                     return Bin(Ident("a"), boIn, List([] {
                                  std::vector<ExprPtr> V;
                                  V.push_back(Int(1));
                                  V.push_back(Int(2));
                                  V.push_back(Int(3));
                                  return V;
                                }()));
                   },
                   {},
                   "A IN (1 , 2 , 3)"},
        TPrintCase{"InListNoSpaceBeforeComma",
                   [] {
                     // The same kind of list as in the row above, but the option drops the blank
                     // before each comma: (1, 2) instead of (1 , 2). The blank after it stays.
                     return List([] {
                       std::vector<ExprPtr> V;
                       V.push_back(Int(1));
                       V.push_back(Int(2));
                       return V;
                     }());
                   },
                   {sfoListNoSpaceBeforeComma},
                   "(1, 2)"},
        TPrintCase{"LowercaseOperatorWords",
                   [] { return Bin(Ident("a"), boIsNot, Null()); },
                   {sfoLowercaseKeyword},
                   "A is not null"},
        TPrintCase{"MissingOperandPrintsNothing",
                   [] {
                     // The left operand is never set. It prints as empty text while the operator
                     // keeps both its blanks, hence the leading blank in the expected result.
                     auto B = std::make_unique<TSQLBinaryExpression>(nullptr);
                     B->Operation = boEQ;
                     B->Right = Int(1);
                     return B;
                   },
                   {},
                   " = 1"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The printed text must group as the tree does, whatever Firebird's precedence.
INSTANTIATE_TEST_SUITE_P(
    Grouping, PrintTable,
    testing::Values(
        TPrintCase{"MinusOverSum",
                   [] { return Un(uoMinus, Bin(Ident("a"), boAdd, Ident("b"))); },
                   {},
                   "-(A + B)"},
        TPrintCase{"MinusOverColumn", [] { return Un(uoMinus, Ident("a")); }, {}, "-A"},
        // "--5" would start a comment.
        TPrintCase{"MinusOverNegativeLiteral", [] { return Un(uoMinus, Int(-5)); }, {}, "-(-5)"},
        TPrintCase{
            "MinusOverMinus", [] { return Un(uoMinus, Un(uoMinus, Ident("x"))); }, {}, "-(-X)"},
        TPrintCase{
            "MinusOverNot", [] { return Un(uoMinus, Un(uoNot, Ident("x"))); }, {}, "-(NOT (X))"},
        TPrintCase{"MinusOverBetween",
                   [] { return Un(uoMinus, Tern(Ident("a"), toBetween, Int(1), Int(2))); },
                   {},
                   "-(A BETWEEN 1 AND 2)"},
        TPrintCase{"NotOverSum",
                   [] { return Un(uoNot, Bin(Ident("a"), boAdd, Ident("b"))); },
                   {},
                   "NOT (A + B)"},
        TPrintCase{"MinusOperandOfProduct",
                   [] { return Bin(Un(uoMinus, Ident("a")), boMultiply, Ident("b")); },
                   {},
                   "-A * B"},
        // NOT binds looser than "=": bare it would negate the whole comparison.
        TPrintCase{"NotOperandOfComparison",
                   [] { return Bin(Un(uoNot, Ident("a")), boEQ, Ident("b")); },
                   {},
                   "(NOT (A)) = B"},
        TPrintCase{"Between",
                   [] { return Tern(Ident("a"), toBetween, Int(1), Int(2)); },
                   {},
                   "A BETWEEN 1 AND 2"},
        TPrintCase{"BetweenArithmeticOperandsBare",
                   [] {
                     // Arithmetic binds tighter than BETWEEN, so sums and products need no
                     // parentheses as its operands, unlike operands of a binary expression.
                     return Tern(Bin(Ident("a"), boAdd, Int(1)), toBetween,
                                 Bin(Ident("b"), boMultiply, Int(2)), Ident("c"));
                   },
                   {},
                   "A + 1 BETWEEN B * 2 AND C"},
        TPrintCase{
            "BetweenLogicalOperandWrapped",
            [] { return Tern(Ident("a"), toBetween, Int(1), Bin(Ident("b"), boAnd, Ident("c"))); },
            {},
            "A BETWEEN 1 AND (B AND C)"},
        TPrintCase{"BetweenComparisonAndNotWrapped",
                   [] {
                     // Each of the three operands is of another kind that must be wrapped: a
                     // comparison, a NOT and a nested ternary. Bare, they could be read as part of
                     // the outer BETWEEN.
                     return Tern(Eq("a", 1), toBetween, Un(uoNot, Ident("b")),
                                 Tern(Ident("c"), toLikeEscape, Str("x"), Str("!")));
                   },
                   {},
                   "(A = 1) BETWEEN (NOT (B)) AND (C LIKE 'x' ESCAPE '!')"},
        TPrintCase{"LikeEscape",
                   [] { return Tern(Ident("a"), toLikeEscape, Str("x\\%"), Str("\\")); },
                   {},
                   "A LIKE 'x\\%' ESCAPE '\\'"},
        TPrintCase{
            "TernaryInsideBinary",
            [] { return Bin(Tern(Ident("a"), toBetween, Int(1), Int(2)), boOr, Eq("b", 1)); },
            {},
            "(A BETWEEN 1 AND 2) OR (B = 1)"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Builds an aggregate call. E may be null, which leaves the argument out: afSum with aoAll then
// prints SUM(ALL).
std::unique_ptr<TSQLAggregateFunctionExpression> Aggregate(TSQLAggregateFunction F,
                                                           TSQLAggregateOption O, ExprPtr E) {
  auto A = std::make_unique<TSQLAggregateFunctionExpression>(nullptr);
  A->Aggregate = F;
  A->Option = O;
  // The node has to exist before its argument is attached, since Adopt takes the new parent as its
  // second argument.
  A->Expression = Adopt(std::move(E), A.get());
  return A;
}

// Wraps a select in any expression class that has a Select member, such as TSQLExistsExpression.
// The result is typed as the base element, which suits a table row or a list; a caller that needs
// an ExprPtr has to cast it back.
template <class T>
std::unique_ptr<TSQLElement> Selection(std::unique_ptr<TSQLSelectStatement> S) {
  auto E = std::make_unique<T>(nullptr);
  E->Select = Adopt(std::move(S), E.get());
  return E;
}

// Collects one or two expressions into a vector by moving them, since a braced list of owning
// pointers does not compile.
std::vector<ExprPtr> Exprs(ExprPtr A, ExprPtr B = nullptr) {
  std::vector<ExprPtr> V;
  V.push_back(std::move(A));
  // Null stands for "no second argument", so this helper cannot build a list whose second element
  // is null.
  if (B) V.push_back(std::move(B));
  return V;
}

// Builds a type with the fields that most rows need; the rows set the remaining ones afterwards.
// Zero means "not given" in the printed text: length 0 gives VARCHAR without parentheses, and
// precision 10 with scale 0 gives DECIMAL(10).
std::unique_ptr<TSQLTypeDefinition> Type(TSQLDataType T, int32_t Len = 0, uint8_t Scale = 0) {
  auto D = std::make_unique<TSQLTypeDefinition>(nullptr);
  D->DataType = T;
  // Its meaning depends on the data type: a length for character types, the precision for NUMERIC
  // and DECIMAL, the segment size for a blob. INT ignores it.
  D->Len = Len;
  D->Scale = Scale;
  return D;
}

using enum TSQLAggregateFunction;
using enum TSQLAggregateOption;
using enum TSQLDataType;

// Function names are not treated like identifiers: coalesce prints as it was given, not
// upper-cased, and the lowercase option turns UPPER into upper while the column A beside it keeps
// its case. With aoAsterisk the argument is ignored even if one is set.
INSTANTIATE_TEST_SUITE_P(
    Functions, PrintTable,
    testing::Values(
        TPrintCase{"Subscript", [] { return Ident(Name("arr"), 3); }, {}, "ARR[3]"},
        TPrintCase{"Parameter",
                   [] {
                     // The name follows the identifier rules, so pId is upper-cased behind the
                     // colon.
                     auto P = std::make_unique<TSQLParameterExpression>(nullptr);
                     P->Identifier = Adopt(Name("pId"), P.get());
                     return P;
                   },
                   {},
                   ":PID"},
        TPrintCase{"CountAsteriskIgnoresExpression",
                   [] { return Aggregate(afCount, aoAsterisk, Ident("a")); },
                   {},
                   "COUNT(*)"},
        TPrintCase{"CountDistinct",
                   [] { return Aggregate(afCount, aoDistinct, Ident("a")); },
                   {},
                   "COUNT(DISTINCT A)"},
        TPrintCase{"SumAll", [] { return Aggregate(afSum, aoAll, Ident("a")); }, {}, "SUM(ALL A)"},
        TPrintCase{"AvgMaxMin",
                   [] {
                     // Aggregates stand bare as operands. Only the inner subtraction, itself a
                     // binary expression, is wrapped.
                     return Bin(Aggregate(afAVG, aoNone, Ident("a")), boAdd,
                                Bin(Aggregate(afMax, aoNone, Ident("b")), boSubtract,
                                    Aggregate(afMin, aoNone, Ident("c"))));
                   },
                   {},
                   "AVG(A) + (MAX(B) - MIN(C))"},
        TPrintCase{"AggregateOptionWithoutExpression",
                   [] { return Aggregate(afSum, aoAll, nullptr); },
                   {},
                   "SUM(ALL)"},
        TPrintCase{"AggregateLowercase",
                   [] { return Aggregate(afCount, aoDistinct, Ident("a")); },
                   {sfoLowercaseKeyword},
                   "count(distinct A)"},
        TPrintCase{"FunctionCall",
                   [] { return Call("coalesce", Exprs(Ident("a"), Int(0))); },
                   {},
                   "coalesce(A , 0)"},
        TPrintCase{"FunctionCallNoArguments", [] { return Call("f", {}); }, {}, "f()"},
        TPrintCase{"FunctionNameLowercased",
                   [] { return Call("UPPER", Exprs(Ident("a"))); },
                   {sfoLowercaseKeyword},
                   "upper(A)"},
        TPrintCase{"GenId",
                   [] {
                     // The two arguments are separated by a comma without blanks, whereas an
                     // ordinary call prints coalesce(A , 0).
                     auto G = std::make_unique<TSQLGenIDExpression>(nullptr);
                     G->Generator = Adopt(Name("gen_t1"), G.get());
                     G->Value = Adopt(Int(1), G.get());
                     return G;
                   },
                   {},
                   "GEN_ID(GEN_T1,1)"},
        TPrintCase{"Cast",
                   [] {
                     auto C = std::make_unique<TSQLCastExpression>(nullptr);
                     C->Value = Adopt(Ident("a"), C.get());
                     C->NewType = Adopt(Type(sdtVarChar, 10), C.get());
                     return C;
                   },
                   {},
                   "CAST(A AS VARCHAR(10))"},
        TPrintCase{"CastLowercase",
                   [] {
                     // sdtDateTime prints as TIMESTAMP. The lowercase option reaches the type word
                     // but not the column name.
                     auto C = std::make_unique<TSQLCastExpression>(nullptr);
                     C->Value = Adopt(Ident("a"), C.get());
                     C->NewType = Adopt(Type(sdtDateTime), C.get());
                     return C;
                   },
                   {sfoLowercaseKeyword},
                   "cast(A as timestamp)"},
        TPrintCase{"Extract",
                   [] {
                     auto E = std::make_unique<TSQLExtractExpression>(nullptr);
                     E->Element = TSQLExtractElement::eeWeekDay;
                     E->Value = Adopt(Ident("d"), E.get());
                     return E;
                   },
                   {},
                   "EXTRACT(WEEKDAY FROM D)"},
        TPrintCase{"SubSelect",
                   [] { return Selection<TSQLSelectExpression>(Select(Exprs(Ident("a")), {"t"})); },
                   {},
                   "(SELECT A FROM T)"},
        TPrintCase{"Exists",
                   [] {
                     // The select is put together by hand because its field is an asterisk, not an
                     // expression that could be passed through Exprs.
                     auto S = std::make_unique<TSQLSelectStatement>(nullptr);
                     // The asterisk is given its select in the constructor; the table on the next
                     // line is already built and goes through Adopt instead.
                     S->Fields.Add(std::make_unique<TSQLSelectAsterisk>(S.get()));
                     S->Tables.Add(Adopt(Table("t"), S.get()));
                     return Selection<TSQLExistsExpression>(std::move(S));
                   },
                   {},
                   "EXISTS (SELECT * FROM T)"},
        TPrintCase{"SingularAllSomeAny",
                   [] {
                     // A factory rather than one shared select, because each of the four wrappers
                     // takes ownership of its own.
                     auto Q = [] { return Select(Exprs(Ident("a")), {"t"}); };
                     auto L = std::make_unique<TSQLListExpression>(nullptr);
                     L->List.Add(Selection<TSQLSingularExpression>(Q()));
                     L->List.Add(Selection<TSQLAllExpression>(Q()));
                     L->List.Add(Selection<TSQLSomeExpression>(Q()));
                     L->List.Add(Selection<TSQLAnyExpression>(Q()));
                     return L;
                   },
                   {sfoListNoSpaceBeforeComma},
                   "(SINGULAR (SELECT A FROM T), ALL (SELECT A FROM T), SOME (SELECT A FROM T), "
                   "ANY (SELECT A FROM T))"},
        TPrintCase{"InSubSelect",
                   [] {
                     // The select expression prints its own parentheses, so IN must not add a
                     // second pair.
                     auto S = Selection<TSQLSelectExpression>(Select(Exprs(Ident("b")), {"u"}));
                     // A unique_ptr does not convert from base to derived, so the raw pointer is
                     // released, cast and owned again at once. The cast is valid because Selection
                     // was asked for a TSQLSelectExpression.
                     return Bin(Ident("a"), boIn,
                                ExprPtr(static_cast<TSQLExpression*>(S.release())));
                   },
                   {},
                   "A IN (SELECT B FROM U)"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// These rows fix the order of the clauses after the type word: array bounds come before the
// character set, the character set before NOT NULL, and DEFAULT, NOT NULL, CHECK and COLLATE
// follow one another in that order. Precision and scale are joined without a blank, as in
// NUMERIC(15,2).
INSTANTIATE_TEST_SUITE_P(
    Types, PrintTable,
    testing::Values(
        TPrintCase{"VarcharWithoutLength", [] { return Type(sdtVarChar); }, {}, "VARCHAR"},
        TPrintCase{"VarcharCharsetNotNull",
                   [] {
                     auto T = Type(sdtVarChar, 30);
                     T->CharSet = "UTF8";
                     T->NotNull = true;
                     return T;
                   },
                   {},
                   "VARCHAR(30) CHARACTER SET UTF8 NOT NULL"},
        TPrintCase{"VarcharLowercase",
                   [] {
                     // The same type as in the row above. The lowercase option changes the
                     // keywords and leaves the character set name as stored.
                     auto T = Type(sdtVarChar, 30);
                     T->CharSet = "UTF8";
                     T->NotNull = true;
                     return T;
                   },
                   {sfoLowercaseKeyword},
                   "varchar(30) character set UTF8 not null"},
        TPrintCase{"NumericWithScale", [] { return Type(sdtNumeric, 15, 2); }, {}, "NUMERIC(15,2)"},
        TPrintCase{"DecimalScaleZero", [] { return Type(sdtDecimal, 10, 0); }, {}, "DECIMAL(10)"},
        TPrintCase{"IntegerIgnoresLength", [] { return Type(sdtInteger, 4); }, {}, "INT"},
        TPrintCase{"NationalTypes",
                   [] {
                     // All nine types receive length 5, but only the four character types at the
                     // end print it; the first five drop it.
                     auto L = std::make_unique<TSQLListExpression>(nullptr);
                     for (auto T : {sdtSmallInt, sdtFloat, sdtDoublePrecision, sdtDate, sdtTime,
                                    sdtChar, sdtNChar, sdtNVarChar, sdtCstring})
                       L->List.Add(Type(T, 5));
                     return L;
                   },
                   {sfoListNoSpaceBeforeComma},
                   "(SMALLINT, FLOAT, DOUBLE PRECISION, DATE, TIME, CHAR(5), NATIONAL "
                   "CHARACTER(5), NATIONAL CHARACTER VARYING(5), CSTRING(5))"},
        TPrintCase{"BlobSegmentSize",
                   [] {
                     // The length becomes the segment size. SUB_TYPE is printed even for subtype
                     // 0, while SEGMENT SIZE is left out when the length is 0.
                     auto T = Type(sdtBlob, 80);
                     T->BlobType = 1;
                     return T;
                   },
                   {},
                   "BLOB SUB_TYPE 1 SEGMENT SIZE 80"},
        TPrintCase{"BlobWithoutSegment", [] { return Type(sdtBlob); }, {}, "BLOB SUB_TYPE 0"},
        TPrintCase{"Domain",
                   [] {
                     // A domain has no type word of its own: its name is printed instead,
                     // upper-cased like an unquoted identifier.
                     auto T = Type(sdtDomain);
                     T->TypeName = "d_money";
                     return T;
                   },
                   {},
                   "D_MONEY"},
        TPrintCase{"ArrayBeforeCharset",
                   [] {
                     auto T = Type(sdtChar, 10);
                     T->ArrayDim = 5;
                     T->CharSet = "WIN1251";
                     return T;
                   },
                   {},
                   "CHAR(10) [5] CHARACTER SET WIN1251"},
        TPrintCase{"DefaultCheckCollate",
                   [] {
                     // The check holds only the bare comparison; the type printer supplies the
                     // parentheses around VALUE > 0.
                     auto T = Type(sdtVarChar, 20);
                     T->DefaultValue = Adopt(IntLit(0), T.get());
                     T->NotNull = true;
                     T->Check =
                         Adopt(Bin(Lit(std::make_unique<TSQLValueLiteral>(nullptr)), boGT, Int(0)),
                               T.get());
                     T->Collation = std::make_unique<TSQLCollation>(T.get());
                     T->Collation->SetName("pxw_cyrl");
                     return T;
                   },
                   {},
                   "VARCHAR(20) DEFAULT 0 NOT NULL CHECK (VALUE > 0) COLLATE PXW_CYRL"},
        TPrintCase{"ConstraintReplacesCheck",
                   [] {
                     // Both fields are set on purpose: once Constraint is present it is printed
                     // and A = 1 does not appear at all. A plain column stands in for the
                     // constraint, which is why its text comes out upper-cased.
                     auto T = Type(sdtInteger);
                     T->Check = Adopt(Eq("a", 1), T.get());
                     T->Constraint = Ident("constraint_text");
                     return T;
                   },
                   {},
                   "INT CONSTRAINT_TEXT"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Covers the name class apart from the tables. Name joins the parts with dots as they were
// written, without quotes or upper-casing; both of those belong to printing.
TEST(SqlIdentifierName, PartsAndName) {
  TSQLIdentifierName N(nullptr);
  N.AddPart("x", false);
  N.AddPart("My Col", true);
  EXPECT_EQ(N.Name(), "x.My Col");
  // An ASSERT, so that a wrong count ends the test before the second part is indexed.
  ASSERT_EQ(N.Parts().size(), 2u);
  EXPECT_EQ(N.Parts()[1], (TSQLNamePart{"My Col", true}));
  // Storing a resolved name drops the quoting of the old one.
  N.SetName("t12.f34");
  EXPECT_EQ(N.Name(), "t12.f34");
  // Shows that SetName splits at the dot. Kept as one part, the name would not be plain and would
  // print in quotes as "T12.F34".
  EXPECT_EQ(N.PrintSQL({}, 0), "T12.F34");
  N.SetName("");
  EXPECT_EQ(N.PrintSQL({}, 0), "");
}

// Checks the helpers that decide whether a name may be printed bare. The lower-case a is not
// plain, since Firebird would read it upper-cased without quotes.
TEST(SqlIdentifiers, QuotingRules) {
  EXPECT_TRUE(IsPlainSQLName("A1_$"));
  EXPECT_FALSE(IsPlainSQLName("a"));
  // An underscore is allowed inside a plain name, as in A1_$, but not at its start.
  EXPECT_FALSE(IsPlainSQLName("_A"));
  EXPECT_FALSE(IsPlainSQLName(""));
  // The lookup ignores case.
  EXPECT_TRUE(IsSQLKeyword("Select"));
  // Being a keyword and being a reserved word are separate tests, and rows passes only the second.
  // A quoted ROWS keeps its quotes in the Identifiers table, so relying on the keyword test alone
  // would break that row.
  EXPECT_FALSE(IsSQLKeyword("rows"));
  EXPECT_TRUE(IsSQLReservedWord("rows"));
  // The part is unquoted, so it is upper-cased first; the inner quote then makes it not plain,
  // which adds the quotes and doubles the inner one.
  EXPECT_EQ(FormatSQLNamePart("a\"b", false), "\"A\"\"B\"");
}

// Pins sample values from five enums. Inserting or reordering an enumerator ahead of a pinned one
// shifts its number and fails here, although the printed text would still be right.
TEST(SqlExpressions, OperatorCodesAreStoredNumbers) {
  EXPECT_EQ(static_cast<int>(boAnd), 0);
  EXPECT_EQ(static_cast<int>(boEQ), 2);
  EXPECT_EQ(static_cast<int>(boIs), 14);
  EXPECT_EQ(static_cast<int>(boStarting), 18);
  EXPECT_EQ(static_cast<int>(uoMinus), 1);
  EXPECT_EQ(static_cast<int>(toBetween), 1);
  EXPECT_EQ(static_cast<int>(TSQLExtractElement::eeMilliSecond), 9);
  EXPECT_EQ(static_cast<int>(sdtBlob), 15);
}

// The translation's rewrite: change the operator and replace both operands.
TEST(SqlExpressions, RewriteInPlace) {
  auto E = Bin(Ident("a"), boEQ, Null());
  // A borrowed pointer for editing the node; E keeps the ownership and must outlive it.
  auto* B = static_cast<TSQLBinaryExpression*>(E.get());
  // Changing the operator alone must be enough: the next print has to reflect it, so the text may
  // not be cached in the node.
  B->Operation = boIs;
  EXPECT_EQ(E->PrintSQL({}, 0), "A IS NULL");
  B->Operation = boIsNot;
  EXPECT_EQ(E->PrintSQL({}, 0), "A IS NOT NULL");
  // The assignment destroys the old operand, so a pointer kept to it would dangle.
  B->Left = Adopt(Int(1), B);
  // A second literal is built because each operand slot owns its node.
  B->Right = Adopt(Int(1), B);
  B->Operation = boEQ;
  EXPECT_EQ(E->PrintSQL({}, 0), "1 = 1");
  // The text comparison above would not notice a wrong parent, so the link set by Adopt is checked
  // separately.
  EXPECT_EQ(B->Left->Parent, B);
}

} // namespace
} // namespace kx
