// The parser against the printed text: each query's tree printed back (the
// full parenthesisation shows the tree's shape), printing being stable over a
// second parse, and every syntax error with its line and position.
#include "sql/SqlParser.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace kx {
namespace {

// One row of the print table, run as one test. The row is checked twice: Sql must print as
// Printed, and Printed, parsed as a statement of its own, must print as itself. Printed therefore
// has to be valid input too; a form the parser can't read back fails the second check, however
// clear it is to a person.
struct TPrintCase {
  // Ends the test's full name, so it must differ from the other rows' names and hold only letters,
  // digits and underscores; GoogleTest refuses anything else when the tests are registered.
  const char* Name;
  // Spacing matters where a minus meets a number: the scanner gives a-1 as a and -1 but a - 1 as
  // three tokens, and both must print A - 1. In a-2*3 the glued sign must also leave the product
  // whole, as A - (2 * 3), not (A - 2) * 3. The row with a-9223372036854775808 keeps A +
  // -9223372036854775808, as the positive value is one past the largest signed 64-bit integer.
  const char* Sql;
  // Compared character for character, so case and spacing count: unquoted column names print in
  // upper case, while f and coalesce stay as written. Brackets show grouping: a = 1 or b = 2 and c
  // = 3 or d = 4 becomes ((A = 1) OR ((B = 2) AND (C = 3))) OR (D = 4), since AND binds first and
  // the ORs group from the left. Hex prints in decimal: 0xFFFFFFFF has eight digits and reads as
  // the signed 32-bit value -1, while the ninth digit of 0x0FFFFFFFF makes it 4294967295.
  const char* Printed;
};

// clang-format off
const TPrintCase PrintCases[] = {
    {"OneColumn", "select a from t",
     "SELECT A FROM T"},
    {"ColumnAliases", "select a, b as x, c y from t",
     "SELECT A, B AS X, C AS Y FROM T"},
    {"Star", "select * from t",
     "SELECT * FROM T"},
    {"DistinctBeforeFirstSkip", "select distinct first 10 skip 20 a from t",
     "SELECT FIRST 10 SKIP 20 DISTINCT A FROM T"},
    {"FirstSkipBeforeDistinct", "select first 10 skip 20 distinct a from t",
     "SELECT FIRST 10 SKIP 20 DISTINCT A FROM T"},
    {"AllIsDropped", "select all a from t",
     "SELECT A FROM T"},
    {"SkipAlone", "select skip 5 a from t",
     "SELECT SKIP 5 A FROM T"},
    {"FirstHexCount", "select first 0x10 a from t",
     "SELECT FIRST 16 A FROM T"},
    {"AndBindsTighterThanOr", "select a from t where a or b and c",
     "SELECT A FROM T WHERE A OR (B AND C)"},
    {"AndBeforeOr", "select a from t where a and b or c",
     "SELECT A FROM T WHERE (A AND B) OR C"},
    {"ParenthesesKeepOr", "select a from t where (a or b) and c",
     "SELECT A FROM T WHERE (A OR B) AND C"},
    {"ComparisonsUnderAndOr", "select a from t where a = 1 or b = 2 and c = 3 or d = 4",
     "SELECT A FROM T WHERE ((A = 1) OR ((B = 2) AND (C = 3))) OR (D = 4)"},
    {"NotOverComparison", "select a from t where not a = 1",
     "SELECT A FROM T WHERE NOT (A = 1)"},
    {"NotBindsTighterThanAnd", "select a from t where not a = 1 and b = 2",
     "SELECT A FROM T WHERE NOT (A = 1) AND (B = 2)"},
    {"DoubleNot", "select a from t where not not a = 1",
     "SELECT A FROM T WHERE NOT (NOT (A = 1))"},
    {"NotIn", "select a from t where x not in (1, 2)",
     "SELECT A FROM T WHERE NOT (X IN (1 , 2))"},
    {"InSubquery", "select a from t where x in (select b from u)",
     "SELECT A FROM T WHERE X IN (SELECT B FROM U)"},
    {"IsNotNull", "select a from t where x is not null",
     "SELECT A FROM T WHERE X IS NOT NULL"},
    {"IsNull", "select a from t where x is null",
     "SELECT A FROM T WHERE X IS NULL"},
    {"NotBetween", "select a from t where x not between 1 and 2",
     "SELECT A FROM T WHERE NOT (X BETWEEN 1 AND 2)"},
    {"BetweenExpressions", "select a from t where x between a + 1 and b * 2",
     "SELECT A FROM T WHERE X BETWEEN A + 1 AND B * 2"},
    {"StartingWith", "select a from t where s starting with 'a' or s starting 'b'",
     "SELECT A FROM T WHERE (S STARTING WITH 'a') OR (S STARTING WITH 'b')"},
    {"Containing", "select a from t where s containing 'x' and s not containing 'y'",
     "SELECT A FROM T WHERE (S CONTAINING 'x') AND NOT (S CONTAINING 'y')"},
    {"LikeEscape", "select a from t where s like 'a%' escape '\\'",
     "SELECT A FROM T WHERE S LIKE 'a%' ESCAPE '\\'"},
    {"NotLike", "select a from t where s not like 'a%'",
     "SELECT A FROM T WHERE NOT (S LIKE 'a%')"},
    {"ComparisonOperators", "select a from t where x <> 1 and x != 2 and x >= 3 and x <= 4 and x > 5 and x < 6",
     "SELECT A FROM T WHERE (((((X <> 1) AND (X <> 2)) AND (X >= 3)) AND (X <= 4)) AND (X > 5)) AND (X < 6)"},
    {"ArithmeticAndConcatenation", "select a-1, a - 1, a + b - c, a * b / c, a + b * c, (a + b) * c, a || b || 'c' from t",
     "SELECT A - 1, A - 1, (A + B) - C, (A * B) / C, A + (B * C), (A + B) * C, (A || B) || 'c' FROM T"},
    {"SubtractNumbers", "select a-1.5, a-1-2, a-2*3, a-0x10, a - -1, a-9223372036854775807, a-9223372036854775808 from t",
     "SELECT A - 1.5, (A - 1) - 2, A - (2 * 3), A - 16, A - -1, A - 9223372036854775807, A + -9223372036854775808 FROM T"},
    {"UnarySigns", "select -x, +x, -(a + b), - -1, a * -5 from t",
     "SELECT -X, X, -(A + B), -(-1), A * -5 FROM T"},
    {"Literals", "select 'it''s', 1.50, 2E10, 1.5e-3, 4294967296, -2147483649, 0xFFFFFFFF, 0x0FFFFFFFF, null, user from t",
     "SELECT 'it''s', 1.50, 2E10, 1.5e-3, 4294967296, -2147483649, -1, 4294967295, NULL, USER FROM T"},
    {"Aggregates", "select count(*), count(distinct a), sum(all b), avg(c), max(d), min(e) from t",
     "SELECT COUNT(*), COUNT(DISTINCT A), SUM(ALL B), AVG(C), MAX(D), MIN(E) FROM T"},
    {"GroupByHaving", "select a, count(*) from t group by a having count(*) > 1",
     "SELECT A, COUNT(*) FROM T GROUP BY A HAVING COUNT(*) > 1"},
    {"GroupByQualified", "select t.a, count(*) from t group by t.a, b",
     "SELECT T.A, COUNT(*) FROM T GROUP BY T.A, B"},
    {"FunctionCalls", "select f(), f(a,), f(a, b + 1), \"myFunc\"(a), upper(a), coalesce(a, 0) from t",
     "SELECT f(), f(A), f(A , B + 1), \"myFunc\"(A), UPPER(A), coalesce(A , 0) FROM T"},
    {"CastTypes", "select cast(a as integer), cast(a as numeric(15,2)), cast(a as decimal(9)), cast(a as varchar(10) character set utf8), cast(a as char(3)), cast(a as double precision), cast(a as timestamp), cast(a as date), cast(a as time), cast(a as smallint), cast(a as float), cast(a as blob sub_type text) from t",
     "SELECT CAST(A AS INT), CAST(A AS NUMERIC(15,2)), CAST(A AS DECIMAL(9)), CAST(A AS VARCHAR(10) CHARACTER SET utf8), CAST(A AS CHAR(3)), CAST(A AS DOUBLE PRECISION), CAST(A AS TIMESTAMP), CAST(A AS DATE), CAST(A AS TIME), CAST(A AS SMALLINT), CAST(A AS FLOAT), CAST(A AS BLOB SUB_TYPE 1) FROM T"},
    {"CastNationalBlobCollate", "select cast(a as national character varying (20)), cast(b as blob(80, 1)), cast(c as varchar(5) collate unicode_ci) from t",
     "SELECT CAST(A AS NATIONAL CHARACTER VARYING(20)), CAST(B AS BLOB SUB_TYPE 1 SEGMENT SIZE 80), CAST(C AS VARCHAR(5) COLLATE UNICODE_CI) FROM T"},
    {"Extract", "select extract(year from d), extract(Month from d), extract(weekday from d), extract(millisecond from d) from t",
     "SELECT EXTRACT(YEAR FROM D), EXTRACT(MONTH FROM D), EXTRACT(WEEKDAY FROM D), EXTRACT(MILLISECOND FROM D) FROM T"},
    {"GenId", "select gen_id(gen_t, 1) from rdb$database",
     "SELECT GEN_ID(GEN_T,1) FROM RDB$DATABASE"},
    {"Parameters", "select :p, a from t where b = :q",
     "SELECT :P, A FROM T WHERE B = :Q"},
    {"ArraySubscripts", "select t.col[3], t.col[:n] from t",
     "SELECT T.COL[3], T.COL[:N] FROM T"},
    {"QuotedNames", "select \"Order\", \"name\", \"A\", \"select\", \"a b\" from \"Table\" \"t\"",
     "SELECT \"Order\", \"name\", A, \"select\", \"a b\" FROM \"Table\" \"t\""},
    {"Exists", "select a from t where exists (select * from u where u.id = t.id)",
     "SELECT A FROM T WHERE EXISTS (SELECT * FROM U WHERE U.ID = T.ID)"},
    {"Singular", "select a from t where singular (select * from u)",
     "SELECT A FROM T WHERE SINGULAR (SELECT * FROM U)"},
    {"QuantifiedSubqueries", "select a from t where a = all (select b from u) or a = any (select b from u) or a = some (select b from u)",
     "SELECT A FROM T WHERE ((A = ALL (SELECT B FROM U)) OR (A = ANY (SELECT B FROM U))) OR (A = SOME (SELECT B FROM U))"},
    {"SubqueryAsColumn", "select (select max(b) from u) from t",
     "SELECT (SELECT MAX(B) FROM U) FROM T"},
    {"LeftOuterJoin", "select a from t left outer join u on t.id = u.id",
     "SELECT A FROM T LEFT JOIN U ON (T.ID = U.ID)"},
    {"LeftRightFullJoins", "select a from t left join u on t.id = u.id right join v on v.id = u.id full join w on w.id = v.id",
     "SELECT A FROM T LEFT JOIN U ON (T.ID = U.ID) RIGHT JOIN V ON (V.ID = U.ID) FULL OUTER JOIN W ON (W.ID = V.ID)"},
    {"InnerJoin", "select a from t inner join u on t.id = u.id",
     "SELECT A FROM T INNER JOIN U ON (T.ID = U.ID)"},
    {"PlainJoins", "select a from t join u on t.id = u.id join v on v.id = u.id",
     "SELECT A FROM T JOIN U ON (T.ID = U.ID) JOIN V ON (V.ID = U.ID)"},
    {"OuterJoinAlone", "select a from t outer join u on 1 = 1",
     "SELECT A FROM T JOIN U ON (1 = 1)"},
    {"NestedJoin", "select a from t join u join v on v.id = u.id on u.id = t.id",
     "SELECT A FROM T JOIN (U JOIN V ON (V.ID = U.ID)) ON (U.ID = T.ID)"},
    {"ParenthesisedJoin", "select a from (t join u on t.id = u.id)",
     "SELECT A FROM T JOIN U ON (T.ID = U.ID)"},
    {"TableList", "select a from t, u, v where t.id = u.id",
     "SELECT A FROM T, U, V WHERE T.ID = U.ID"},
    {"DerivedTableWithAs", "select a from (select b as a from u) as d",
     "SELECT A FROM (SELECT B AS A FROM U) D"},
    {"DerivedTableWithoutAs", "select a from (select b a from u) d",
     "SELECT A FROM (SELECT B AS A FROM U) D"},
    {"SelectableProcedure", "select a from proc(1, 'x') p",
     "SELECT A FROM PROC(1 , 'x') P"},
    {"TableAlias", "select a from t as x",
     "SELECT A FROM T X"},
    {"OrderByDescCollate", "select a from t order by 2 desc, b collate x",
     "SELECT A FROM T ORDER BY 2 DESC, B COLLATE X"},
    {"OrderByDirectionWords", "select a from t order by a asc, b ascending, c descending, t.d",
     "SELECT A FROM T ORDER BY A, B, C DESC, T.D"},
    {"Union", "select a from t union select b from u",
     "SELECT A FROM T UNION SELECT B FROM U"},
    {"UnionChainOrderBy", "select a from t union all select b from u union select c from v order by 1",
     "SELECT A FROM T UNION ALL SELECT B FROM U UNION SELECT C FROM V ORDER BY 1"},
    {"PlanNatural", "select a from t plan (t natural)",
     "SELECT A FROM T PLAN JOIN (T NATURAL)"},
    {"PlanJoinIndexOrder", "select a from t plan join (t natural, u index (ix1, ix2), v order ix3)",
     "SELECT A FROM T PLAN JOIN (T NATURAL , U INDEX (IX1 , IX2) , V ORDER IX3)"},
    {"PlanSortMerge", "select a from t plan sort (merge (t natural, u natural))",
     "SELECT A FROM T PLAN SORT (MERGE (T NATURAL , U NATURAL))"},
    {"ForUpdateDropped", "select a from t for update",
     "SELECT A FROM T"},
    {"ForUpdateOfDropped", "select a from t for update of a, b",
     "SELECT A FROM T"},
    {"With", "with r as (select a from t) select a from r",
     "WITH R AS (SELECT A FROM T) SELECT A FROM R"},
    {"WithRecursive", "with recursive r (n) as (select 1 from rdb$database union all select n + 1 from r where n < 10) select n from r",
     "WITH RECURSIVE R (N) AS (SELECT 1 FROM RDB$DATABASE UNION ALL SELECT N + 1 FROM R WHERE N < 10) SELECT N FROM R"},
    {"WithTwoQueries", "with a as (select 1 x from rdb$database), b (y) as (select x from a) select y from b",
     "WITH A AS (SELECT 1 AS X FROM RDB$DATABASE), B (Y) AS (SELECT X FROM A) SELECT Y FROM B"},
    {"AndOverParenthesisedOr", "select a from t where a = 1 and (b = 2 or c = 3)",
     "SELECT A FROM T WHERE (A = 1) AND ((B = 2) OR (C = 3))"},
    {"NegativeNumbersFolded", "select - 5, - -0, - 1.5, -(2), - -1.5 from t",
     "SELECT -5, 0, -1.5, -2, -(-1.5) FROM T"},
    {"LineBreaksAndComments", "select a\n from t\r\n  where a = 1 -- a comment\n /* and another */",
     "SELECT A FROM T WHERE A = 1"},
};
// clang-format on

class SqlParserPrint : public ::testing::TestWithParam<TPrintCase> {};

// Runs once per row of PrintCases. The second check needs no expected text of its own, because the
// first printing serves as both input and expectation. It also holds for rows that reorder their
// input: DISTINCT moves behind SKIP in the first printing and must then stay there.
TEST_P(SqlParserPrint, PrintsTheTreeAndPrintingIsStable) {
  const TPrintCase& C = GetParam();
  // An exception here isn't caught by the test; GoogleTest reports it as a failure and neither
  // check runs.
  std::string Printed = ParseAndPrintSQL(C.Sql);
  // EXPECT rather than ASSERT lets the stability check run even when the text is wrong, so one run
  // shows both results.
  EXPECT_EQ(Printed, C.Printed) << C.Sql;
  // A printer that added one more pair of brackets on each pass could satisfy the check above and
  // would fail here.
  EXPECT_EQ(ParseAndPrintSQL(Printed), Printed) << C.Sql;
}

// ValuesIn turns every array row into a test, so a new row needs no further code. The lambda
// supplies the last part of the name, as in
// Table/SqlParserPrint.PrintsTheTreeAndPrintingIsStable/OneColumn, which lets a filter pick out a
// single row.
INSTANTIATE_TEST_SUITE_P(Table, SqlParserPrint, ::testing::ValuesIn(PrintCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// One statement that must be refused, with the complete message. The form depends on who refuses
// it: parser errors start with a line and position, while number conversion (IntegerTooBig,
// FirstTooBig) and the scanner (UnterminatedString, SingleBar) give bare text without one.
struct TErrorCase {
  const char* Name;
  // Every character counts, the unseen ones too. EndAfterOperator ends in a blank, so the end is
  // reported at pos 26 although the = stands at 25; deleting the blank would change the expected
  // message.
  const char* Sql;
  // The position is the column, counted from 1, of the last character of the token just read,
  // which can lie after the part at fault: select upper(a, b) from t fails at pos 18, the closing
  // parenthesis, because the argument list is read before it is counted. Expected tokens are
  // joined with commas, so ",,FROM" means a comma or FROM, and "),," a closing parenthesis or a
  // comma. At the end of the input the token text is empty, hence the gap after "Unexpected
  // token:".
  const char* Message;
};

// clang-format off
const TErrorCase ErrorCases[] = {
    {"NoFrom", "select a",
     "Error: line 1, pos 8: Unexpected token: , expected one of ,,FROM"},
    {"UnionFieldCountMismatch", "select a from t union all select b, c from u",
     "Error: line 1, pos 44: Field count mismatch in select union : 1 <> 2"},
    {"HavingWithoutGroupBy", "select a from t having a = 1",
     "Error: line 1, pos 22: HAVING without GROUP BY clause not allowed"},
    {"StrayCloseParenthesis", "select a from t)",
     "Error: line 1, pos 16: Expected )."},
    {"StarInSingletonSelect", "select (select * from t) from u",
     "Error: line 1, pos 16: * not allowed in singleton select"},
    {"StarInInSubquery", "select a from t where a in (select * from u)",
     "Error: line 1, pos 36: * not allowed in singleton select"},
    {"StarInSum", "select sum(*) from t",
     "Error: line 1, pos 12: * allowed only in COUNT aggregate"},
    {"AggregateInWhere", "select a from t where count(*) = 1",
     "Error: line 1, pos 27: Aggregate function not allowed."},
    {"AggregateInOrderBy", "select a from t order by count(*)",
     "Error: line 1, pos 30: Unexpected token: count, expected one of identifier,integer number"},
    {"UpperTwoArguments", "select upper(a, b) from t",
     "Error: line 1, pos 18: Only one argument for UPPER allowed"},
    {"UpperNoArgument", "select upper() from t",
     "Error: line 1, pos 14: Only one argument for UPPER allowed"},
    {"ExtractUnknownElement", "select extract(century from d) from t",
     "Error: line 1, pos 22: Invalid element for extract: century"},
    {"InnerOuterJoin", "select a from t inner outer join u on 1 = 1",
     "Error: line 1, pos 27: OUTER without preceding LEFT, RIGHT or FULL"},
    {"ThreePartName", "select a.b.c from t",
     "Error: line 1, pos 11: Unexpected token: ., expected one of ,,FROM"},
    {"EndAfterOperator", "select a from t where a = ",
     "Error: line 1, pos 26: Unexpected end of command"},
    {"NonIntegerSubscript", "select t.col[x] from t",
     "Error: line 1, pos 14: Integer expression expected"},
    {"PlanUnclosed", "select a from t plan (t natural",
     "Error: line 1, pos 31: Unexpected token: , expected one of ),,"},
    {"PlanWithoutParentheses", "select a from t plan t natural",
     "Error: line 1, pos 22: Unexpected token: t, expected one of JOIN,MERGE,SORT"},
    {"PlanUnknownMethod", "select a from t plan (t foo)",
     "Error: line 1, pos 27: Unexpected token: foo, expected one of INDEX,NATURAL,ORDER"},
    {"OrderByString", "select a from t order by 'x'",
     "Error: line 1, pos 28: Unexpected token: x, expected one of identifier,integer number"},
    {"CastBigint", "select cast(a as bigint) from t",
     "Error: line 1, pos 23: Domain name not allowed in type definition."},
    {"VarcharVarying", "select cast(a as varchar varying) from t",
     "Error: line 1, pos 32: VARYING not allowed at this point."},
    {"CollateOnInteger", "select cast(a as integer collate x) from t",
     "Error: line 1, pos 32: Invalid use of COLLATE"},
    {"CastCstring", "select cast(a as cstring(10)) from t",
     "Error: line 1, pos 24: Unexpected token: cstring"},
    {"NegativeCharLength", "select cast(a as char(-5)) from t",
     "Error: line 1, pos 24: Unexpected token: -5"},
    {"FirstWithoutNumber", "select first a from t",
     "Error: line 1, pos 14: Unexpected token: 'a', expected: 'integer number'"},
    {"IntegerTooBig", "select a from t where a = 2147483648999999999999",
     "\"2147483648999999999999\" is an invalid integer"},
    {"FirstTooBig", "select first 2147483648 a from t",
     "\"2147483648\" is an invalid integer"},
    {"UnterminatedString", "select 'abc from t",
     "string exceeds end of line"},
    {"SingleBar", "select a | b from t",
     "| character expected"},
    {"NotASelect", "merge into t",
     "Error: line 1, pos 5: Unexpected token: merge"},
    {"NotBeforeEquals", "select a from t where a not = 1",
     "Error: line 1, pos 29: Unexpected token: ="},
    {"NotAfterEquals", "select a from t where a = not b",
     "Error: line 1, pos 31: Unexpected token: b"},
    {"IsNumber", "select a from t where a is 1 not",
     "Error: line 1, pos 32: Unexpected token: not"},
    {"DerivedTableWithoutAlias", "select a from (select b from u)",
     "Error: line 1, pos 31: Unexpected token: '', expected: 'identifier'"},
    {"WithWithoutParentheses", "with r as select a from t select a from r",
     "Error: line 1, pos 16: Unexpected token: 'select', expected: '('"},
    {"BetweenWithoutAnd", "select a from t where x between 1",
     "Error: line 1, pos 33: Unexpected token: '', expected: 'AND'"},
    {"TrailingComma", "select a, from t",
     "Error: line 1, pos 14: Unexpected token: from"},
    {"EmptyInList", "select a from t where a in ()",
     "Error: line 1, pos 29: Unexpected token: )"},
    {"GenIdOneArgument", "select gen_id(g) from t",
     "Error: line 1, pos 16: Unexpected token: ')', expected: ','"},
    {"GroupByNumber", "select a from t group by 1",
     "Error: line 1, pos 26: Unexpected token: '1', expected: 'identifier'"},
    {"EndAfterNot", "select a from t where not",
     "Error: line 1, pos 25: Unexpected end of command"},
    {"EndAfterLike", "select x from t where a like",
     "Error: line 1, pos 28: Unexpected end of command"},
    {"ThirdLinePosition", "select a\nfrom t\nwhere a = = 1", "Error: line 3, pos 11: Unexpected token: ="},
    // An error at the end of the input points just after its last character:
    // after a final line break that is the start of the next line.
    {"EndAfterFinalLineBreak", "select a\nfrom t where a =\n",
     "Error: line 3, pos 0: Unexpected end of command"},
    {"CrLfCountsOneLine", "select a\r\nfrom t where a =",
     "Error: line 2, pos 16: Unexpected end of command"},
    {"PositionCountsCharacters", "select '\xC3\xA9' from t where a =",
     "Error: line 1, pos 27: Unexpected end of command"},
    {"UnclosedComment", "select a from t where /* open comment",
     "Error: line 1, pos 37: Unexpected token: "},
};
// clang-format on

class SqlParserError : public ::testing::TestWithParam<TErrorCase> {};

// Compares whole messages, not parts, so a changed position, token name or list of expected tokens
// shows up as a failed row. The exception's class isn't looked at here;
// ErrorsCarryTheirClassAndPosition does that.
TEST_P(SqlParserError, ReportsTheWholeMessage) {
  const TErrorCase& C = GetParam();
  // A try block rather than EXPECT_THROW, because the exception object is needed for its message.
  try {
    // The printed text is kept so that a statement accepted by mistake shows what the parser made
    // of it.
    std::string Printed = ParseAndPrintSQL(C.Sql);
    // FAIL returns from the test instead of throwing, so the handler below can't take it for a
    // parse error.
    FAIL() << C.Sql << " printed " << Printed;
  } catch (const Exception& E) {
    // Exception is the common base of the parser's, the scanner's and the number conversion's
    // errors, so one handler serves rows of all three kinds. An exception outside that family
    // passes through, and GoogleTest fails the row.
    EXPECT_EQ(E.Message(), C.Message) << C.Sql;
  }
}

// The prefix Table serves both suites without a clash, since the suite name is part of each test's
// full name; a row name may likewise occur in both tables.
INSTANTIATE_TEST_SUITE_P(Table, SqlParserError, ::testing::ValuesIn(ErrorCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Checks what the message table can't: the exception classes, and the position as separate fields
// rather than as text.
TEST(SqlParser, ErrorsCarryTheirClassAndPosition) {
  try {
    ParseAndPrintSQL("select a\nfrom t\nwhere a = = 1");
    // Reached only when no exception comes; it ends the whole test, including the checks after
    // this block.
    FAIL();
  } catch (const ESQLParser& E) {
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
    // addresses.
    EXPECT_STREQ(E.ClassName(), "ESQLParser");
    EXPECT_EQ(E.Line, 3);
    EXPECT_EQ(E.Column, 11);
    // The statement came from a string, so there is no file to name and the field stays empty.
    EXPECT_EQ(E.FileName, "");
  }
  try { // at the end of the input the fields carry the end position too
    // Two lines, each ended by a line break, with nothing after the second: the end lies at the
    // start of a third line, hence 3 and 0.
    ParseAndPrintSQL("select a\nfrom t where a =\n");
    FAIL();
  } catch (const ESQLParser& E) {
    // This check tells two kinds of end position apart: once the input is used up, the scanner's
    // LineNumber stays at the last line read, here 2, while the reported line is 3. The column
    // would be 0 either way.
    EXPECT_EQ(E.Line, 3);
    EXPECT_EQ(E.Column, 0);
  }
  // Numbers out of range and scanner faults keep their own classes and texts.
  EXPECT_THROW(ParseAndPrintSQL("select first 2147483648 a from t"), EConvertError);
  // 2147483648 above is one past the largest signed 32-bit integer, hence a conversion error; here
  // the quote before abc is never closed. EXPECT_THROW looks at the class alone, and rows
  // FirstTooBig and UnterminatedString pin the texts for these same two statements.
  EXPECT_THROW(ParseAndPrintSQL("select 'abc from t"), ESQLScannerError);
}

// Reads several statements with one parser. Each Parse call gives one tree, and at the end of the
// input it gives an empty result rather than an error, so a caller can loop until that comes.
TEST(SqlParser, StatementsOfOneTextComeOneByOne) {
  // The stream is a named variable declared before the parser, so it is destroyed after the parser
  // that reads from it.
  std::istringstream In("select a from t; select b from u;");
  TSQLParser P(In);
  auto First = P.Parse();
  // ASSERT, because the next line dereferences the result; EXPECT would carry on with an empty
  // one.
  ASSERT_TRUE(First);
  EXPECT_EQ(First->PrintSQL({}, 0), "SELECT A FROM T");
  // Parse stops on the semicolon and leaves it as the current token. The next call has to step
  // over it before it can find the second select.
  EXPECT_EQ(P.CurrentToken(), TSQLToken::tsqlSEMICOLON);
  auto Second = P.Parse();
  ASSERT_TRUE(Second);
  EXPECT_EQ(Second->PrintSQL({}, 0), "SELECT B FROM U");
  // The second semicolon is followed by nothing but the end, so it must not produce a third, empty
  // statement.
  EXPECT_FALSE(P.Parse());
  // Asking again gives the same answer: the end is a lasting state, not a one-time signal.
  EXPECT_FALSE(P.Parse());

  // Blanks and a comment make no statement. That gives an empty result, not the "Unexpected end of
  // command" that a statement cut short gets.
  std::istringstream Empty("  -- nothing\n");
  TSQLParser E(Empty);
  EXPECT_FALSE(E.Parse());
}

// Printing and freeing recurse over the tree, so deep nesting must end in a
// clear error, never in a stack overflow.
TEST(SqlParser, RefusesNestingDeeperThanTheLimit) {
  // Nested(2) gives select ((a)) from t. Depth must not be negative, or the cast to size_t would
  // turn it into a huge count.
  auto Nested = [](int Depth) {
    return "select " + std::string(size_t(Depth), '(') + "a" + std::string(size_t(Depth), ')') +
           " from t";
  };
  // Fifty levels are accepted, and the parentheses leave no trace in the print because they
  // enclose a single name.
  EXPECT_EQ(ParseAndPrintSQL(Nested(50)), "SELECT A FROM T");
  // Chain(3) gives select a + a + a from t. It has no parentheses, yet the operators group from
  // the left, so the tree is (A + A) + A and each further term adds a level.
  auto Chain = [](int Terms) {
    std::string S = "select a";
    // Starts at 1 because the first a is already in the string; Chain(900) thus holds 900 terms
    // and 899 plus signs.
    for (int I = 1; I < Terms; ++I)
      S += " + a";
    return S + " from t";
  };
  // 899 nested additions stay under the 1000 levels named in the message below, so a long sum is
  // still accepted.
  EXPECT_NO_THROW(ParseAndPrintSQL(Chain(900)));
  // Prefix operators nest without parentheses too: not not a = 1 is NOT (NOT (A = 1)), so this
  // text would make a tree 100000 levels deep.
  std::string NotChain = "select a from t where ";
  for (int I = 0; I < 100000; ++I)
    NotChain += "not ";
  NotChain += "a = 1";
  // Opens 50000 subqueries and closes none. The parser must give up at the depth limit, long
  // before the end of the text could reveal the missing parentheses.
  std::string SubSelects = "select a from t where a in ";
  for (int I = 0; I < 50000; ++I)
    SubSelects += "(select a from t where a in ";
  // Four ways to nest: parentheses, an operator chain, a prefix operator and subqueries. A limit
  // that missed one of them would still let that input exhaust the stack, so each has its own
  // text.
  for (const std::string& Sql : {Nested(100000), Chain(100000), NotChain, SubSelects}) {
    try {
      ParseAndPrintSQL(Sql);
      // Shows just the first 40 characters, since the texts run to hundreds of thousands and the
      // subquery one to about 1.4 million. FAIL also ends the test, so later inputs aren't tried.
      FAIL() << Sql.substr(0, 40);
    } catch (const ESQLParser& E) {
      // Looks for the fixed sentence instead of comparing the whole message, so the point where
      // each input crosses the limit isn't pinned.
      EXPECT_NE(E.Message().find("Statement nested too deeply (more than 1000 levels)"),
                std::string::npos)
          << E.Message();
    }
  }
}

} // namespace
} // namespace kx
