// The printed forms of the statements beyond SELECT with the print options
// that change them, as exact texts: line breaks, indentation, keyword case,
// list separators, and the order of clauses Firebird reads.
#include "sql/SqlParser.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

using enum TSQLFormatOption;

// Each row is a self-contained test: the statement to read, the options to print it with and the
// text that must come out. The table below feeds the rows to the parameterized suite, where a
// single test body parses, prints and compares, so a new case needs only a new row. Pairs of rows
// that share a statement isolate one option: with sfoOneFieldPerLine alone the second column of
// the insert prints as "B)" at the line start, and adding sfoIndentFields makes it "  B)".
struct TPrintCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores; GoogleTest rejects the suite's names otherwise.
  const char* Name;
  // An empty set asks for the default layout, which keeps a plain insert on one line. Options in
  // one set act together: sfoWhereOnSeparateLine breaks after WHERE, and sfoIndentWhere then moves
  // the condition in by two blanks.
  TSQLFormatOptions Options;
  // Written in lower case so that the printer's own changes show: unquoted names come out in upper
  // case even under sfoLowercaseKeyword ("function f" gives "function F"), "integer" becomes INT,
  // and quoted text such as 'x.fdb' keeps its case.
  const char* Sql;
  // Must match to the last character, with no line break at the end. Blanks around commas count
  // too: a grant prints "A , B", while a table's columns print "A INT, CONSTRAINT".
  const char* Printed;
};

// clang-format off
const TPrintCase PrintCases[] = {
    {"InsertOneFieldPerLine", {sfoOneFieldPerLine},
     "insert into t (a, b) values (1, 2)",
     "INSERT INTO T\n"
     "(A,\n"
     "B)\n"
     "VALUES\n"
     "(1,\n"
     "2)"},
    {"InsertIndentFields", {sfoOneFieldPerLine, sfoIndentFields},
     "insert into t (a, b) values (1, 2)",
     "INSERT INTO T\n"
     "  (A,\n"
     "  B)\n"
     "VALUES\n"
     "  (1,\n"
     "  2)"},
    {"InsertWithoutColumns", {},
     "insert into t values (1, 2)",
     "INSERT INTO T VALUES (1, 2)"},
    {"InsertFromSelectOneFieldPerLine", {sfoOneFieldPerLine},
     "insert into t (a) select b from u",
     "INSERT INTO T\n"
     "(A)\n"
     "SELECT\n"
     "B\n"
     "FROM U"},
    {"UpdateOneFieldPerLine", {sfoOneFieldPerLine},
     "update t set a = 1, b = 2 where id = 5",
     "UPDATE T SET\n"
     "A = 1,\n"
     "B = 2\n"
     "WHERE ID = 5"},
    {"UpdateWhereOnSeparateLine", {sfoWhereOnSeparateLine, sfoIndentWhere},
     "update t set a = 1 where id = 5",
     "UPDATE T SET A = 1\n"
     "WHERE\n"
     "  ID = 5"},
    {"DeleteWhereOnSeparateLine", {sfoWhereOnSeparateLine},
     "delete from t x where x.id = 5",
     "DELETE FROM T X\n"
     "WHERE\n"
     "X.ID = 5"},
    {"Lowercase", {sfoLowercaseKeyword},
     "commit work retain",
     "commit work retain"},
    {"LowercaseGrant", {sfoLowercaseKeyword},
     "grant select, update (a, b) on t to public with grant option",
     "grant select , update (A , B) on T to public with grant option"},
    {"ListWithoutBlanks", {sfoListNoSpaceBeforeComma, sfoListNoSpaceAfterComma},
     "execute procedure p 1, 2 returning_values :a, :b",
     "EXECUTE PROCEDURE P(1,2) RETURNING_VALUES :A,:B"},
    {"DropExternalFunctionLowercase", {sfoLowercaseKeyword},
     "drop external function f",
     "drop external function F"},
    {"CreateTableOneFieldPerLine", {sfoOneFieldPerLine, sfoIndentFields},
     "create table t (a integer, b varchar(10), constraint pk primary key (a))",
     "CREATE TABLE T (\n"
     "  A INT,\n"
     "  B VARCHAR(10),\n"
     "  CONSTRAINT PK PRIMARY KEY (A))"},
    {"AlterTableOneFieldPerLine", {sfoOneFieldPerLine},
     "alter table t add c integer, drop d",
     "ALTER TABLE T\n"
     "ADD C INT,\n"
     "DROP D"},
    {"ForeignKeyUpdateBeforeDelete", {},
     "create table t (a integer, constraint fk foreign key (a) references u (id) on delete cascade on update set null)",
     "CREATE TABLE T (A INT, CONSTRAINT FK FOREIGN KEY (A) REFERENCES U (ID) ON UPDATE SET NULL ON DELETE CASCADE)"},
    {"MultilineDeclareFunction", {sfoMultilineDeclareFunction},
     "declare external function f integer, cstring(10) returns cstring(10) free_it entry_point 'e' module_name 'm'",
     "DECLARE EXTERNAL FUNCTION F\n"
     "  INT , CSTRING(10)\n"
     "  RETURNS CSTRING(10) FREE_IT\n"
     "  ENTRY_POINT 'e'\n"
     "  MODULE_NAME 'm'"},
    {"MultilineCreateDatabase", {sfoMultilineCreateDatabase},
     "create database 'x.fdb' user 'u' password 'p' page_size 4096 default character set utf8 file 'y.fdb' length 10",
     "CREATE DATABASE 'x.fdb'\n"
     "  USER 'u' PASSWORD 'p'\n"
     "  PAGE_SIZE 4096\n"
     "  DEFAULT CHARACTER SET UTF8\n"
     "  FILE 'y.fdb' LENGTH 10 PAGES"},
    {"MultilineCreateShadow", {sfoMultilineCreateShadow},
     "create shadow 1 manual 'x.shd' length 10 file 'y.shd' file 'z.shd'",
     "CREATE SHADOW 1 MANUAL 'x.shd' LENGTH 10 PAGES\n"
     "  FILE 'y.shd'\n"
     "  FILE 'z.shd'"},
    {"IndentProcedureBlock", {sfoIndentProcedureBlock},
     "create procedure p (a integer) returns (b integer) as declare variable c integer; begin if (a > 0) then b = 1; else b = 2; suspend; end",
     "CREATE PROCEDURE P (A INT)\n"
     "RETURNS (B INT)\n"
     "AS\n"
     "DECLARE VARIABLE C INT;\n"
     "BEGIN\n"
     "  IF (A > 0) THEN\n"
     "    B = 1;\n"
     "  ELSE\n"
     "    B = 2;\n"
     "  SUSPEND;\n"
     "END"},
    {"LowercaseTrigger", {sfoLowercaseKeyword},
     "create trigger tr for t inactive after update or insert position 2 as begin new.a = 1; end",
     "create trigger TR for T\n"
     "INACTIVE\n"
     "after insert or update\n"
     "position 2\n"
     "as\n"
     "begin\n"
     "NEW.A = 1;\n"
     "end"},
    {"ForOneFieldPerLine", {sfoOneFieldPerLine, sfoIndentFields},
     "create procedure p returns (a integer, b integer) as begin for select x, y from t into :a, :b do suspend; end",
     "CREATE PROCEDURE P\n"
     "RETURNS (A INT , B INT)\n"
     "AS\n"
     "BEGIN\n"
     "FOR SELECT\n"
     "  X,\n"
     "  Y\n"
     "FROM T\n"
     "INTO\n"
     "  :A,\n"
     "  :B\n"
     "DO\n"
     "  SUSPEND;\n"
     "END"},
};
// clang-format on

class SqlStatementPrint : public ::testing::TestWithParam<TPrintCase> {};

// Runs once per row, and rows share no state, so one failing row leaves the others to run.
TEST_P(SqlStatementPrint, PrintsTheExactText) {
  const TPrintCase& C = GetParam();
  // Parsing and printing happen in one call, so a mismatch can come from either step; the source
  // statement is added to the message to help tell which.
  EXPECT_EQ(ParseAndPrintSQL(C.Sql, C.Options), C.Printed) << C.Sql;
}

// Without the naming function the rows would be numbered by position, and inserting one would
// rename those after it. With it a row can be run alone by a filter such as
// Options/SqlStatementPrint.PrintsTheExactText/Lowercase.
INSTANTIATE_TEST_SUITE_P(Options, SqlStatementPrint, ::testing::ValuesIn(PrintCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
} // namespace kx
