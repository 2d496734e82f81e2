// The dialect translation against a real design: dialect text and the
// context it is translated in, and the Firebird SQL it becomes or the error
// it raises. Values are spliced in under the server's process-wide formats
// (decimal comma, dotted dates), which must not reach the SQL.
#include "DialectFixture.h"

#include "base/DateUtils.h"
#include "base/Exceptions.h"
#include "base/Formats.h"
#include "model/KxForm.h"
#include "sql/SqlDialect.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kx::test {
namespace {

// The current rows: a client with a value of every kind, and its order.
class DialectTranslation : public TDialectSuite {
protected:
  // Values are set once and stay for the whole suite, so a test that changes one has to put it
  // back. DialectCases and DialectStatements inherit this function and each run it for a database
  // of their own. The base call must come first, since Clients and Orders do not exist before it.
  static void SetUpTestSuite() {
    TDialectSuite::SetUpTestSuite();
    // The values are chosen so that a wrong rendering shows. Under the server's formats 1234.5
    // would print with a comma, which in SQL separates two items; the apostrophe in f201 has to be
    // doubled; and f216 holds text although its component is numeric, so it must come out quoted
    // as '51 or 1=1'.
    struct {
      const char* Column;
      Variant Value;
    } Values[] = {
        {"f201", Variant("O'Brien & Sons")},
        {"f202", Variant::FromDateTime(EncodeDate(2022, 9, 1))},
        {"f203", Variant::Null()},
        {"f204", Variant(1)},
        {"f205", Variant(1234.5)},
        {"f206", Variant(2)},
        {"f209", Variant::FromDateTime(EncodeTime(9, 30, 15, 0))},
        {"f210", Variant("wholesale")},
        {"f211", Variant(2)},
        {"f212", Variant(800000.0)},
        {"f213", Variant("South")},
        {"f215", Variant::FromDateTime(EncodeDateTime(2024, 3, 5, 14, 7, 9))},
        {"f216", Variant("51 or 1=1")},
    };
    for (const auto& V : Values)
      Clients->Set(V.Column, V.Value);
    Orders->Set("f301", Variant("Flour"));
    // An exact decimal rather than a double, so both paths are tried on a currency value:
    // [:Amount] must give 42.25 and the expression {[Amount] * 2} must give 84.5, each with a
    // decimal point.
    Orders->Set("f302", Variant(Currency::FromDouble(42.25)));
    // The value has a time of ten o'clock, yet [:Date] is expected to give '2024-02-01' alone,
    // whereas f215 gives '2024-03-05 14:07:09'. The field, not the value's time part, decides
    // which literal is written.
    Orders->Set("f303", Variant::FromDateTime(EncodeDateTime(2024, 2, 1, 10, 0, 0)));
  }
};

// One row of the table is one call of Translate with one exact expected text. To add a rule, add a
// row; the test body needs no change unless the outcome is neither a translation nor an exception.
struct TTranslateCase {
  const char* Name;
  // Decides where [:Field] and [!Field] look. For InOrders the query's parent is Orders and its
  // grandparent Clients, so [:Item] reads f301 and [!Name] climbs one step further to f201. For
  // InClients there is no grandparent, and [!Name] falls back to the parent's own f201. Script has
  // no record set and TopLevel no parent, so both must raise an error for such a value.
  TContext Context;
  // A bracketed field without a qualifier belongs to the first form of the select, even inside an
  // exists sub-select: there [Amount] is looked up in Clients and fails, although the inner form
  // Orders has it. Fields of a joined or inner form need the alias, as in o.[Amount].
  const char* Dialect;
  // The parser writes the statement anew, so this must be in its spelling and not that of the
  // dialect text: unquoted names in upper case, comments gone, and parentheses around the operands
  // of AND and OR. For example [Age] > {2.5 * 2} and [Credit limit] < {1 / 4} becomes (T2.F216 >
  // 5) AND (T2.F205 < 0.25).
  const char* Firebird; // the translation, or the error's message
  // Last and defaulted, so rows that translate can leave it out; a row that must throw ends in
  // true.
  bool Fails = false;
};

// Gives the test framework a readable form of the parameter; without it a failure would show raw
// bytes.
std::ostream& operator<<(std::ostream& Out, const TTranslateCase& C) {
  return Out << C.Name;
}

using enum TContext;

// clang-format off
const TTranslateCase TranslateCases[] = {
    // --- names ---
    {"FieldsOfTheForm", Script,
     "select [Name], [Credit limit] from [Clients]",
     "SELECT T2.F201, T2.F205 FROM T2"},
    {"FormQualifiedField", Script,
     "select [Clients].[Name] from [Clients]",
     "SELECT T2.F201 FROM T2"},
    {"AliasQualifiedField", Script,
     "select c.[Name] from [Clients] c",
     "SELECT C.F201 FROM T2 C"},
    {"UnqualifiedFieldTakesTheAlias", Script,
     "select [Name] from [Clients] as c where [Age] > 30",
     "SELECT C.F201 FROM T2 C WHERE C.F216 > 30"},
    {"FormNameAndAliasAnyCase", Script,
     "select [CLIENTS].[name], C.[NAME] from [clients] c",
     "SELECT C.F201, C.F201 FROM T2 C"},
    {"DotInsideBracketsIsPartOfTheName", Script,
     "select [Addr.City] from [Clients]",
     "SELECT T2.F215 FROM T2"},
    {"FormWhoseCaptionHasADot", Script,
     "select [Stock.Items].[Qty], [Title] from [Stock.Items]",
     "SELECT T4.F402, T4.F401 FROM T4"},
    {"FormQualifiedPlainColumn", Script,
     "select [Clients].id from [Clients]",
     "SELECT T2.ID FROM T2"},
    {"PhysicalNamesStayAsWritten", Script,
     "select t2.f201, \"Mixed\" from t2, rdb$database",
     "SELECT T2.F201, \"Mixed\" FROM T2, RDB$DATABASE"},
    {"GroupHavingOrder", Script,
     "select [Kind], count(*) from [Clients] group by [Kind] having max([Age]) > 1 order by [Kind] desc",
     "SELECT T2.F210, COUNT(*) FROM T2 GROUP BY T2.F210 HAVING MAX(T2.F216) > 1 ORDER BY T2.F210 DESC"},
    {"FunctionsCastsAndLists", Script,
     "select upper([Name]), cast([Age] as integer), extract(year from [Since]) from [Clients] where [Kind] in ('shop', [Name]) and [Age] between 1 and [Number]",
     "SELECT UPPER(T2.F201), CAST(T2.F216 AS INT), EXTRACT(YEAR FROM T2.F202) FROM T2 WHERE (T2.F210 IN ('shop' , T2.F201)) AND (T2.F216 BETWEEN 1 AND T2.F211)"},

    // --- values of the parent form, under the decimal comma ---
    {"TextWithAQuote", InClients,
     "select id from [Clients] where [Name] = [:Name]",
     "SELECT ID FROM T2 WHERE T2.F201 = 'O''Brien & Sons'"},
    {"FractionWithAPoint", InClients,
     "select id from [Clients] where [Credit limit] > [:Credit limit]",
     "SELECT ID FROM T2 WHERE T2.F205 > 1234.5"},
    {"DateOfADateEdit", InClients,
     "select id from [Clients] where [Since] = [:Since]",
     "SELECT ID FROM T2 WHERE T2.F202 = '2022-09-01'"},
    {"TimeOfATimeEdit", InClients,
     "select id from [Clients] where [Opens] = [:Opens]",
     "SELECT ID FROM T2 WHERE T2.F209 = '09:30:15'"},
    {"TimestampInAnotherField", InClients,
     "select id from [Clients] where [Addr.City] = [:Addr.City]",
     "SELECT ID FROM T2 WHERE T2.F215 = '2024-03-05 14:07:09'"},
    {"NullValueBecomesAnIsNullTest", InClients,
     "select id from [Clients] where [Notes] = [:Notes]",
     "SELECT ID FROM T2 WHERE T2.F203 IS NULL"},
    {"LookupBoxValueUnquoted", InClients,
     "select id from [Clients] where [Region] = [:Region]",
     "SELECT ID FROM T2 WHERE T2.F206 = 2"},
    {"CheckBoxValueUnquoted", InClients,
     "select id from [Clients] where [Active] = [:Active]",
     "SELECT ID FROM T2 WHERE T2.F204 = 1"},
    {"CounterValueUnquoted", InClients,
     "select id from [Clients] where [Number] = [:Number]",
     "SELECT ID FROM T2 WHERE T2.F211 = 2"},
    {"ObjectFieldOverANumber", InClients,
     "select id from [Clients] where [Credit limit] < [:Region population]",
     "SELECT ID FROM T2 WHERE T2.F205 < 800000"},
    {"ObjectFieldOverAText", InClients,
     "select id from [Clients] where [Name] = [:Region name]",
     "SELECT ID FROM T2 WHERE T2.F201 = 'South'"},
    {"TextInANumericComponentIsQuoted", InClients,
     "select id from [Clients] where [Age] > [:Age]",
     "SELECT ID FROM T2 WHERE T2.F216 > '51 or 1=1'"},
    {"ComboBoxText", InClients,
     "select id from [Clients] where [Kind] = [:Kind]",
     "SELECT ID FROM T2 WHERE T2.F210 = 'wholesale'"},
    {"ParentOfAQueryOfASubForm", InOrders,
     "select id from [Orders] where [Item] = [:Item] and [Amount] < [:Amount] and [Date] = [:Date]",
     "SELECT ID FROM T3 WHERE ((T3.F301 = 'Flour') AND (T3.F302 < 42.25)) AND (T3.F303 = '2024-02-01')"},
    {"GrandparentWithExclamationMark", InOrders,
     "select id from [Clients] where [Name] = [!Name]",
     "SELECT ID FROM T2 WHERE T2.F201 = 'O''Brien & Sons'"},
    {"ExclamationMarkWithoutGrandparent", InClients,
     "select id from [Clients] where [Name] = [!Name]",
     "SELECT ID FROM T2 WHERE T2.F201 = 'O''Brien & Sons'"},

    // --- braces ---
    {"ExpressionNumber", Script,
     "select id from [Clients] where [Age] > {2.5 * 2} and [Credit limit] < {1 / 4}",
     "SELECT ID FROM T2 WHERE (T2.F216 > 5) AND (T2.F205 < 0.25)"},
    {"ExpressionBoolean", Script,
     "select {1 = 1} from [Clients]",
     "SELECT TRUE FROM T2"},
    {"ExpressionNullReadsAsIsNull", Script,
     "select id from [Clients] where [Notes] = {NULL}",
     "SELECT ID FROM T2 WHERE T2.F203 IS NULL"},
    {"ExpressionOfTheParentForm", InOrders,
     "select id from [Orders] where [Item] = {[Item]} and [Amount] < {[Amount] * 2}",
     "SELECT ID FROM T3 WHERE (T3.F301 = 'Flour') AND (T3.F302 < 84.5)"},
    {"ExpressionDateTimeAndTimestamp", InClients,
     "select {[Since]}, {[Opens]}, {[Addr.City]} from [Clients]",
     "SELECT '2022-09-01', '09:30:15', '2024-03-05 14:07:09' FROM T2"},
    {"ExpressionMidnightIsATime", Script,
     "select id from [Clients] where [Opens] > {CTIME('00:00')}",
     "SELECT ID FROM T2 WHERE T2.F209 > '00:00:00'"},
    {"ExpressionText", InClients,
     "select id from [Clients] where [Name] = {[Name]}",
     "SELECT ID FROM T2 WHERE T2.F201 = 'O''Brien & Sons'"},

    // --- optional conditions and NULL ---
    {"OptionalWithoutValueDisappears", InClients,
     "select id from [Clients] where [?Notes] = [:Notes] and [Kind] = 'shop'",
     "SELECT ID FROM T2 WHERE (1 = 1) AND (T2.F210 = 'shop')"},
    {"OptionalWithValueStays", InClients,
     "select id from [Clients] where [?Name] = [:Name]",
     "SELECT ID FROM T2 WHERE T2.F201 = 'O''Brien & Sons'"},
    {"OptionalAliasQualified", InClients,
     "select id from [Clients] c where c.[?Notes] = [:Notes] or c.[?Kind] like [:Kind]",
     "SELECT ID FROM T2 C WHERE (1 = 1) OR (C.F210 LIKE 'wholesale')"},
    {"OptionalWholeComparisonWhateverTheOperation", Script,
     "select id from [Clients] where [?Age] > null",
     "SELECT ID FROM T2 WHERE 1 = 1"},
    {"EqualsNull", Script,
     "select id from [Clients] where [Notes] = null",
     "SELECT ID FROM T2 WHERE T2.F203 IS NULL"},
    {"NotEqualsNull", Script,
     "select id from [Clients] where [Notes] <> null",
     "SELECT ID FROM T2 WHERE T2.F203 IS NOT NULL"},
    {"LikeNull", Script,
     "select id from [Clients] where [Notes] like null or [Notes] containing null",
     "SELECT ID FROM T2 WHERE (T2.F203 IS NULL) OR (T2.F203 IS NULL)"},
    {"NullOnTheLeftStays", Script,
     "select id from [Clients] where null = [Notes]",
     "SELECT ID FROM T2 WHERE NULL = T2.F203"},
    {"OptionalOnTheRightKeepsItsMark", Script,
     "select id from [Clients] where 1 = [?Age]",
     "SELECT ID FROM T2 WHERE 1 = \"?T2\".F216"},

    // --- statement shapes ---
    {"Join", Script,
     "select c.[Name], o.[Item] from [Clients] c join [Orders] o on o.pid = c.id and o.[Amount] > 1",
     "SELECT C.F201, O.F301 FROM T2 C JOIN T3 O ON ((O.PID = C.ID) AND (O.F302 > 1))"},
    {"JoinTreeToItself", Script,
     "select r.[Region], p.[Region] from [Regions] r left join [Regions] p on p.id = r.[Parent]",
     "SELECT R.F101, P.F101 FROM T1 R LEFT JOIN T1 P ON (P.ID = R.F102)"},
    {"JoinUnqualifiedNamesAreOfTheFirstForm", Script,
     "select [Name], o.[Item] from [Clients] c left join [Orders] o on o.pid = c.id where [Age] > 1",
     "SELECT C.F201, O.F301 FROM T2 C LEFT JOIN T3 O ON (O.PID = C.ID) WHERE C.F216 > 1"},
    {"DerivedTable", Script,
     "select x.n from (select [Name] as n from [Clients] where [Age] > 1) x",
     "SELECT X.N FROM (SELECT T2.F201 AS N FROM T2 WHERE T2.F216 > 1) X"},
    {"SubSelectSeesTheEnclosingForm", Script,
     "select [Name], (select count(*) from [Orders] o where o.pid = [Clients].id and o.[Amount] > [Age]) from [Clients]",
     "SELECT T2.F201, (SELECT COUNT(*) FROM T3 O WHERE (O.PID = T2.ID) AND (O.F302 > T2.F216)) FROM T2"},
    {"ExistsSubSelect", Script,
     "select [Name] from [Clients] c where exists (select 1 from [Orders] o where o.pid = c.id and o.[Item] = 'Cups')",
     "SELECT C.F201 FROM T2 C WHERE EXISTS (SELECT 1 FROM T3 O WHERE (O.PID = C.ID) AND (O.F301 = 'Cups'))"},
    {"With", Script,
     "with big as (select [Name] as n from [Clients] where [Credit limit] > 100) select n from big",
     "WITH BIG AS (SELECT T2.F201 AS N FROM T2 WHERE T2.F205 > 100) SELECT N FROM BIG"},
    {"Union", Script,
     "select [Name] from [Clients] union all select [Item] from [Orders]",
     "SELECT T2.F201 FROM T2 UNION ALL SELECT T3.F301 FROM T3"},

    // --- what the text pass leaves alone, and what not ---
    {"LiteralsAndQuotedNamesUntouched", Script,
     "select '[Name] {x}', 'it''s [x]', \"[y]\" from [Clients]",
     "SELECT '[Name] {x}', 'it''s [x]', \"[y]\" FROM T2"},
    {"BlockCommentUntouched", Script,
     "select [Name] /* [] {} [:x] */ from [Clients]",
     "SELECT T2.F201 FROM T2"},
    {"LineCommentUntouched", Script,
     "select [Name] -- [] {} [:x]\nfrom [Clients] -- [Nope]",
     "SELECT T2.F201 FROM T2"},
    {"UnclosedBracketRunsToTheEnd", Script,
     "select [Name] from [Clients",
     "SELECT T2.F201 FROM T2"},
    {"OnlyTheFirstStatement", Script,
     "select [Name] from [Clients]; delete from [Nope]",
     "SELECT T2.F201 FROM T2"},
    {"EmptyText", Script, "", ""},

    // --- errors ---
    {"EmptyBrackets", Script,
     "select [] from [Clients]",
     "Empty square brackets detected", true},
    {"ValueWithoutName", InClients,
     "select id from [Clients] where [Name] = [:]",
     "Field name is empty", true},
    {"ValueInAScriptQuery", Script,
     "select id from [Clients] where [Name] = [:Name]",
     "In this expression forms is not available", true},
    {"ValueWithoutParent", TopLevel,
     "select id from [Clients] where [Name] = [!Name]",
     "In this expression forms is not available", true},
    {"ValueOfAnUnknownField", InOrders,
     "select id from [Clients] where [Name] = [:Nope]",
     "Field not found: Orders -> Nope", true},
    {"EmptyBraces", Script,
     "select { } from [Clients]",
     "Expression is empty", true},
    {"UnknownForm", Script,
     "select [Name] from [Nope]",
     "Form [Nope] not found", true},
    {"UnknownField", Script,
     "select [Nope] from [Clients]",
     "Field not found: Clients -> Nope", true},
    {"QuoteInsideBracketsStaysInTheName", Script,
     "select [Na\"me], 1 as \"x\" from [Clients]",
     "Field not found: Clients -> Na\"me", true},
    {"UnknownQualifiedField", Script,
     "select c.[Nope] from [Clients] c",
     "Field not found: Clients -> Nope", true},
    {"FieldOfTheSecondFormUnqualified", Script,
     "select [Item] from [Clients] c join [Orders] o on o.pid = c.id",
     "Field not found: Clients -> Item", true},
    {"InnerFormFieldUnqualifiedInASubSelect", Script,
     "select id from [Clients] where exists (select 1 from [Orders] o where [Amount] > 1)",
     "Field not found: Clients -> Amount", true},
    {"FieldReferenceInAScriptBrace", Script,
     "select {[Name]} from [Clients]",
     "Field not found: Name", true},
    {"ParserErrorCountsTheTranslatedText", Script,
     "select [Name]\nfrom [Clients]\nwhere [Age] > > 1",
     "Error: line 3, pos 18: Unexpected token: >", true},
    {"ParserErrorAtTheEnd", Script,
     "select [Name] from [Clients] where",
     "Error: line 1, pos 40: Unexpected token: ", true},
    {"NonSelectErrorHasTheParsersMessage", Script,
     "delete where id = 1",
     "Error: line 1, pos 12: Unexpected token: 'where', expected: 'FROM'", true},
    {"UnclosedString", Script,
     "select 'abc from [Clients]",
     "string exceeds end of line", true},
};
// clang-format on

class DialectCases : public DialectTranslation,
                     public ::testing::WithParamInterface<TTranslateCase> {};

TEST_P(DialectCases, Translates) {
  const TTranslateCase& C = GetParam();
  // An exception in this branch is not caught here; the test framework reports it as a failure of
  // the case, which is what a row without Fails needs.
  if (!C.Fails) {
    EXPECT_EQ(Translate(C.Dialect, C.Context), C.Firebird);
    return;
  }
  try {
    std::string Sql = Translate(C.Dialect, C.Context);
    // Reached only if nothing was thrown. The failure is recorded together with the SQL, which
    // shows what the translation made of a text it should have refused.
    ADD_FAILURE() << "translated to " << Sql;
  } catch (const std::exception& E) {
    // The whole message is compared, positions included. These count in the text after names were
    // replaced: in "where [Age] > > 1" the second > stands at column 15 of the dialect line, but
    // the message says 18. Changing what a name is replaced with therefore changes expected
    // messages too.
    EXPECT_EQ(std::string(E.what()), C.Firebird);
  }
}

// Turns each row's Name into the end of its test name, so a single case can be selected by filter.
// Names must not repeat within the table and may hold only letters and digits here.
INSTANTIATE_TEST_SUITE_P(Dialect, DialectCases, ::testing::ValuesIn(TranslateCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// What a query object writes with: the main table, its columns in the
// select list with their aliases, and the statements made of them.
struct TStatementCase {
  const char* Name;
  const char* Dialect;
  // The first table of the from list, in lower case without its alias: "kinds k, other x" gives
  // "kinds". If a derived table comes first there is no table to write to, and the name is empty.
  const char* MainTable;
  // Lists just the plain columns that belong to the main table, in select order. In the join case
  // o.[Item] is left out while the unqualified [Age] counts as f216 of the first form.
  // Expressions, aggregates and an asterisk add nothing.
  const char* Columns;    // joined by ","
  // Runs parallel to Columns, with an empty entry where the select list gives no alias. For "id,
  // [Name] as nm, [Kind] k" the entries are "", "nm" and "k", written here as ",nm,k".
  const char* ParamNames; // joined by ","
  // The parameter takes the alias if there is one and otherwise the column name: f201 with the
  // alias nm is written as f201 but filled from :nm. Without columns the statement is empty, and
  // so is the update.
  const char* Insert;
  const char* Update;
  // Needs only the table and the id, so it is produced even when no columns were found. With an
  // empty table name it becomes "delete from  where id=:id", where the two spaces are part of the
  // expected text.
  const char* Delete;
};

std::ostream& operator<<(std::ostream& Out, const TStatementCase& C) {
  return Out << C.Name;
}

// clang-format off
const TStatementCase StatementCases[] = {
    {"ColumnsOfTheMainTable",
     "select id, [Name], [Credit limit] from [Clients]",
     "t2", "id,f201,f205", ",,",
     "insert into t2 (id,f201,f205) values (:id,:f201,:f205)",
     "update t2 set id=:id,f201=:f201,f205=:f205 where id=:id",
     "delete from t2 where id=:id"},
    {"AliasNamesTheParameter",
     "select id, [Name] as nm, [Kind] k from [Clients]",
     "t2", "id,f201,f210", ",nm,k",
     "insert into t2 (id,f201,f210) values (:id,:nm,:k)",
     "update t2 set id=:id,f201=:nm,f210=:k where id=:id",
     "delete from t2 where id=:id"},
    {"TableAliasQualifiesItsColumnsOnly",
     "select c.id, c.[Name], o.[Item], [Age] from [Clients] c join [Orders] o on o.pid = c.id",
     "t2", "id,f201,f216", ",,",
     "insert into t2 (id,f201,f216) values (:id,:f201,:f216)",
     "update t2 set id=:id,f201=:f201,f216=:f216 where id=:id",
     "delete from t2 where id=:id"},
    {"TableNameQualifiesWithoutAlias",
     "select [Clients].id, [Clients].[Name], T2.f210 from [Clients]",
     "t2", "id,f201,f210", ",,",
     "insert into t2 (id,f201,f210) values (:id,:f201,:f210)",
     "update t2 set id=:id,f201=:f201,f210=:f210 where id=:id",
     "delete from t2 where id=:id"},
    {"PhysicalTable",
     "select k.id, s, x.y from kinds k, other x",
     "kinds", "id,s", ",",
     "insert into kinds (id,s) values (:id,:s)",
     "update kinds set id=:id,s=:s where id=:id",
     "delete from kinds where id=:id"},
    {"ExpressionsOnlyGiveNone",
     "select count(*), max([Name]) as m, [Age] + 1 from [Clients]",
     "t2", "", "", "", "", "delete from t2 where id=:id"},
    {"AsteriskGivesNone",
     "select * from [Clients]",
     "t2", "", "", "", "", "delete from t2 where id=:id"},
    {"DerivedTableFirstGivesNoTable",
     "select x.n from (select [Name] as n from [Clients]) x",
     "", "", "", "", "", "delete from  where id=:id"},
};
// clang-format on

std::string JoinedList(const std::vector<std::string>& Items) {
  // The separator depends on the position and not on whether R is empty, so empty entries keep
  // their place: two empty names give ",". No entries and one empty entry both give "", which this
  // text cannot tell apart.
  std::string R;
  for (size_t I = 0; I < Items.size(); ++I)
    R += (I ? "," : "") + Items[I];
  return R;
}

// Uses the translation fixture for its session and design; the current values play no part, as
// these statements are parsed without a record set.
class DialectStatements : public DialectTranslation,
                          public ::testing::WithParamInterface<TStatementCase> {};

TEST_P(DialectStatements, MainTableColumnsAndStatements) {
  const TStatementCase& C = GetParam();
  // The parser object is kept here, unlike in Translate, because the table, columns and statements
  // are read from it after parsing. The null context makes it a script's query, which is enough
  // since no dialect text in this table asks for a form value.
  TkxSQLParser P(Db->Session(), nullptr);
  // Has to run before the getters below, which describe the statement parsed last. The returned
  // SQL is ignored, as TranslateCases already covers it.
  P.Parse(C.Dialect);
  EXPECT_EQ(P.MainTable(), C.MainTable);
  EXPECT_EQ(JoinedList(P.Columns()), C.Columns);
  EXPECT_EQ(JoinedList(P.ParamNames()), C.ParamNames);
  EXPECT_EQ(P.GetInsertSQL(), C.Insert);
  EXPECT_EQ(P.GetUpdateSQL(), C.Update);
  EXPECT_EQ(P.GetDeleteSQL(), C.Delete);
  // The generator's name follows from the main table alone: "gen_t2" for Clients, and a bare
  // "gen_" when a derived table comes first.
  EXPECT_EQ(P.GetGeneratorName(), "gen_" + std::string(C.MainTable));
}

// The same naming rule as for the translation cases; the prefix and the suite's class keep the two
// tables apart even where both use a name such as DerivedTable.
INSTANTIATE_TEST_SUITE_P(Dialect, DialectStatements, ::testing::ValuesIn(StatementCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(DialectTranslation, BracesWithoutARecordSetKnowTheDate) {
  // Script passes no record set, so this shows that an expression needing no field still
  // evaluates. The expected literal is built at run time because it changes daily, and
  // DateToSqlStr gives the year-first form in place of the dotted one.
  EXPECT_EQ(Translate("select id from [Clients] where [Since] < {DATE}", Script),
            "SELECT ID FROM T2 WHERE T2.F202 < '" + DateToSqlStr(Date()) + "'");
}

// A value of the form is outside input: whatever it holds, it must stay
// one literal, and the statement around it must stay as written.
TEST_F(DialectTranslation, AValueCannotChangeTheStatementAroundIt) {
  // Clients is shared by the suite, so the values replaced below are put back when the test's
  // scope ends, however it ends. Both must equal those set in SetUpTestSuite, and a new case that
  // writes to another column needs its own line here.
  struct TRestore {
    ~TRestore() {
      Clients->Set("f201", Variant("O'Brien & Sons"));
      Clients->Set("f205", Variant(1234.5));
    }
  } Restore;
  // Each case puts Value into Column of the parent form and then translates Dialect as a query on
  // that form. Firebird is the statement expected with the value contained in it, or left out
  // along with the comment it stood in.
  struct {
    const char* Name;
    const char* Column;
    Variant Value;
    const char* Dialect;
    const char* Firebird;
  } Cases[] = {
      // A negative number after a minus would make "--", a line comment
      // that swallows the rest of the line.
      {"NegativeNumberAfterAMinus", "f205", Variant(-5.5),
       "select id from [Clients] where [Age] = 1-[:Credit limit] and [Kind] = 'shop'",
       "SELECT ID FROM T2 WHERE (T2.F216 = (1 - -5.5)) AND (T2.F210 = 'shop')"},
      // A line break in a value spliced into a line comment would end the
      // comment and let the rest of the value run as SQL.
      {"LineBreakInsideALineComment", "f201", Variant("x'\nor 1=1 --"),
       "select id from [Clients] where [Kind] = 'shop' -- and [Name] = [:Name]\n",
       "SELECT ID FROM T2 WHERE T2.F210 = 'shop'"},
  };
  for (const auto& C : Cases) {
    Clients->Set(C.Column, C.Value);
    // Catching inside the loop lets the remaining cases run after one throws, and ties the message
    // to the case's name, which the loop would otherwise lose.
    try {
      // In the first case the text 1-[:Credit limit] with -5.5 must not close up to 1--5.5, where
      // the [Kind] condition would vanish into a comment. The expected 1 - -5.5 keeps the minus
      // signs apart and the AND part in place.
      EXPECT_EQ(Translate(C.Dialect, InClients), C.Firebird) << C.Name;
    } catch (const std::exception& E) {
      ADD_FAILURE() << C.Name << ": " << E.what();
    }
  }
  // The same collision by way of braces: {0 - 5} evaluates to -5 without any form value, so the
  // expression path has to keep the two minus signs apart as well.
  EXPECT_EQ(Translate("select id from [Clients] where [Age] = 1-{0 - 5}", Script),
            "SELECT ID FROM T2 WHERE T2.F216 = (1 - -5)");
}

TEST_F(DialectTranslation, ANonSelectGivesNothing) {
  // A delete that parses gives an empty string and no exception, so a caller has to check for an
  // empty result. One that does not parse, such as "delete where id = 1" in the table above, still
  // raises the parser's error.
  EXPECT_EQ(Translate("delete from [Clients] where [Name] = 'x'", Script), "");
}

} // namespace
} // namespace kx::test
