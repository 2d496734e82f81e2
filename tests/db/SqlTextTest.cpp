// Named parameters and script splitting: both must leave literals, quoted
// names and comments alone. They step over them with one lexeme skipper; the
// two copies it replaced were the same line for line, so its table holds the
// kinds of lexeme and their ends, and the q-strings that neither copy knew
// (a ":x" or ";" inside one was taken for a parameter or a terminator).
#include "base/Exceptions.h"
#include "db/SqlLexemes.h"
#include "db/SqlParams.h"
#include "db/SqlScript.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

// Names each instance after its row's Name, so a failure shows the row instead of an index.
// GoogleTest accepts only letters, digits and underscores here and wants the names unique within a
// suite. The generic parameter lets the three case structs below share one lambda.
auto RowName = [](const auto& Info) { return std::string(Info.param.Name); };

// One question to the skipper: what starts at offset Pos of Sql. End is the offset just past the
// lexeme; where no lexeme starts, Kind is None and End equals Pos, so a caller has to step over
// that character itself.
struct TLexemeCase {
  const char* Name;
  std::string_view Sql;
  size_t Pos;
  TSqlLexeme Kind;
  size_t End;
};

// Ends are counted from the start of the text. In 'it''s' the doubled quote is content, so the
// lexeme covers offsets 0 to 6 and End is 7. A q-string ends at the first closing delimiter
// followed by a quote: q'(a)')' stops at 6 and leaves the last two characters outside. A line
// comment stops before its line break, and anything unterminated runs to the end of the text. A q
// that ends a longer name, as in seq, opens nothing.
const TLexemeCase LexemeCases[] = {
    {"PlainCharacter", "a 'b'", 0, TSqlLexeme::None, 0},
    {"Literal", "'a;b' x", 0, TSqlLexeme::Text, 5},
    {"DoubledQuoteStaysInside", "'it''s' x", 0, TSqlLexeme::Text, 7},
    {"UnterminatedLiteralRunsToTheEnd", "'abc", 0, TSqlLexeme::Text, 4},
    {"QuotedName", "\"a\"\"b\" x", 0, TSqlLexeme::QuotedName, 6},
    {"LineCommentEndsBeforeTheBreak", "-- c\nx", 0, TSqlLexeme::LineComment, 4},
    {"LineCommentAtTheEnd", "-- c", 0, TSqlLexeme::LineComment, 4},
    {"SingleMinusIsNoComment", "- 1", 0, TSqlLexeme::None, 0},
    {"BlockComment", "/* a */x", 0, TSqlLexeme::BlockComment, 7},
    {"UnterminatedBlockComment", "/* a", 0, TSqlLexeme::BlockComment, 4},
    {"QStringBraces", "q'{it's}' x", 0, TSqlLexeme::QString, 9},
    {"QStringParentheses", "q'(a)')' x", 0, TSqlLexeme::QString, 6},
    {"QStringBrackets", "Q'[:x]'", 0, TSqlLexeme::QString, 7},
    {"QStringAngles", "q'<a;b>'", 0, TSqlLexeme::QString, 8},
    {"QStringOwnDelimiter", "q'!a'b!' x", 0, TSqlLexeme::QString, 8},
    {"QStringAfterAnOperator", "=q'{a}'", 1, TSqlLexeme::QString, 7},
    {"UnterminatedQStringRunsToTheEnd", "q'{abc'", 0, TSqlLexeme::QString, 7},
    {"QAtTheEndOfANameIsNoQString", "seq'{a}'", 2, TSqlLexeme::None, 2},
    {"QBeforeABlankIsNoQString", "q' a '", 0, TSqlLexeme::None, 0},
    {"PositionPastTheEnd", "ab", 2, TSqlLexeme::None, 2},
};

class SqlLexemes : public ::testing::TestWithParam<TLexemeCase> {};

// The kinds are compared as integers, so a failure prints two plain numbers.
TEST_P(SqlLexemes, KindAndEnd) {
  const TLexemeCase& C = GetParam();
  TSqlLexemeSpan L = SqlLexemeAt(C.Sql, C.Pos);
  EXPECT_EQ(int(L.Kind), int(C.Kind));
  EXPECT_EQ(L.End, C.End);
}

INSTANTIATE_TEST_SUITE_P(Table, SqlLexemes, ::testing::ValuesIn(LexemeCases), RowName);

// Names has one entry for each ? in Rewritten, in the same order: a repeated parameter is listed
// again, and a ? already present in the source gives an empty name.
struct TParamCase {
  const char* Name;
  const char* Sql;
  const char* Rewritten;
  std::vector<std::string> Names;
};

// RepeatedName shows why positions matter: three placeholders yield id, f101, id, so the value of
// id is bound at the first and the third. In NameEndingInQBeforeALiteral, taking the q of seq for
// a q-string opener would make the colon its delimiter; no colon followed by a quote comes later,
// so the string would run to the end and swallow :i. A colon followed by a blank stays as it is.
const TParamCase ParamCases[] = {
    {"OneParameter", "select * from t where id=:id", "select * from t where id=?", {"id"}},
    {"RepeatedName",
     "update t12 set id=:id,f101=:f101 where id=:id",
     "update t12 set id=?,f101=? where id=?",
     {"id", "f101", "id"}},
    {"InsideALiteral", "select ':x' from t where a = :a", "select ':x' from t where a = ?", {"a"}},
    {"DoubledQuoteInALiteral", "select 'it''s :no' from t", "select 'it''s :no' from t", {}},
    {"InsideAQuotedName",
     "select \"odd:name\" from t where b=:b",
     "select \"odd:name\" from t where b=?",
     {"b"}},
    {"InsideALineComment",
     "select 1 -- :comment\nfrom t where c=:c",
     "select 1 -- :comment\nfrom t where c=?",
     {"c"}},
    {"InsideABlockComment",
     "select /* :block */ 1 from t where d=:D_1",
     "select /* :block */ 1 from t where d=?",
     {"D_1"}},
    {"PlainPlaceholder", "select ? from t where e=:e", "select ? from t where e=?", {"", "e"}},
    {"TimeInALiteral", "select '12:30' from t", "select '12:30' from t", {}},
    {"LoneColon", "select a : b", "select a : b", {}},
    {"UnterminatedLiteral", "select 'unterminated :x", "select 'unterminated :x", {}},
    {"InsideAQStringInBraces",
     "select q'{it's :no}' from t where f=:f",
     "select q'{it's :no}' from t where f=?",
     {"f"}},
    {"InsideAQStringOfEachBracket",
     "select q'(:a)', Q'[:b]', q'<:c>' from t where g=:g",
     "select q'(:a)', Q'[:b]', q'<:c>' from t where g=?",
     {"g"}},
    {"InsideAQStringWithItsOwnDelimiter",
     "select q'#:x'y#' from t where h=:h",
     "select q'#:x'y#' from t where h=?",
     {"h"}},
    {"NameEndingInQBeforeALiteral",
     "select seq':x' from t where i=:i",
     "select seq':x' from t where i=?",
     {"i"}},
};

class NamedParamsTable : public ::testing::TestWithParam<TParamCase> {};

// Both halves are checked together, because a right text with a wrong name list would still bind
// values to the wrong placeholders.
TEST_P(NamedParamsTable, RewritesOnlyRealParameters) {
  const TParamCase& C = GetParam();
  TParsedSql P = ParseNamedParams(C.Sql);
  EXPECT_EQ(P.Sql, C.Rewritten);
  EXPECT_EQ(P.Names, C.Names);
}

INSTANTIATE_TEST_SUITE_P(Table, NamedParamsTable, ::testing::ValuesIn(ParamCases), RowName);

// Set with "ID" must reach the parameter added as "Id". For a name that is not there FindParam
// returns null, while ParamByName throws and quotes the name as the caller wrote it.
TEST(NamedParams, ParamsFoundCaseInsensitively) {
  TParams P;
  P.Add("Id");
  P.Set("ID", 5);
  ASSERT_NE(P.FindParam("id"), nullptr);
  EXPECT_EQ(P.FindParam("id")->Value.GetInt(), 5);
  EXPECT_EQ(P.FindParam("other"), nullptr);
  try {
    P.ParamByName("other");
    // Reached only if ParamByName returned; FAIL records the failure and leaves the test.
    FAIL();
  } catch (const EDatabaseError& E) {
    EXPECT_STREQ(E.what(), "Parameter \"other\" not found");
  }
}

// Statements are expected in script order, without their terminators and without the blanks around
// them.
struct TScriptCase {
  const char* Name;
  const char* Script;
  std::vector<std::string> Statements;
};

// In SetTermAndBack the first line makes ^ the terminator, so the semicolon after exit is plain
// body text and the procedure ends at end^. The second set term is itself closed by ^ and restores
// the semicolon. Neither directive appears among the statements. Text after the last terminator
// still counts as a statement, as "select 1 from b" shows, unless it is blank or only a comment.
const TScriptCase ScriptCases[] = {
    {"TwoStatements",
     "create table a (x int); insert into a values (1);",
     {"create table a (x int)", "insert into a values (1)"}},
    {"TerminatorInALiteral",
     "insert into a values ('x;y'); select 1 from b",
     {"insert into a values ('x;y')", "select 1 from b"}},
    {"TerminatorInAQuotedName",
     "insert into \"we;ird\" values (1);",
     {"insert into \"we;ird\" values (1)"}},
    {"TerminatorInALineComment",
     "-- a comment; still a comment\nselect 1 from c;",
     {"-- a comment; still a comment\nselect 1 from c"}},
    {"TerminatorInABlockComment",
     "/* one; two */ select 2 from d;",
     {"/* one; two */ select 2 from d"}},
    {"EmptyStatementsDropped", ";;  ;\n", {}},
    {"CommentOnlyStatementDropped", "-- only a comment;\n", {}},
    {"SetTermAndBack",
     "set term ^ ;\ncreate procedure p as begin exit; end^\nset term ; ^\nselect 3 from e;",
     {"create procedure p as begin exit; end", "select 3 from e"}},
    {"SetTermWithoutBlank",
     "SET TERM ~;EXECUTE BLOCK AS BEGIN delete from t where id=1; END~ EXECUTE BLOCK AS BEGIN "
     "END~",
     {"EXECUTE BLOCK AS BEGIN delete from t where id=1; END", "EXECUTE BLOCK AS BEGIN END"}},
    {"DoubledQuoteInALiteral", "select 'it''s; fine' from f", {"select 'it''s; fine' from f"}},
    {"TerminatorInAQString",
     "insert into g values (q'{a;'b}'); select 4 from h;",
     {"insert into g values (q'{a;'b}')", "select 4 from h"}},
};

class SqlScriptTable : public ::testing::TestWithParam<TScriptCase> {};

// Comparing whole vectors checks the number and the order of the statements as well as their text.
TEST_P(SqlScriptTable, SplitsAtTheTerminatorOnly) {
  const TScriptCase& C = GetParam();
  EXPECT_EQ(SplitSqlScript(C.Script), C.Statements);
}

INSTANTIATE_TEST_SUITE_P(Table, SqlScriptTable, ::testing::ValuesIn(ScriptCases), RowName);

} // namespace
} // namespace kx
