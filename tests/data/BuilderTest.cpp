// The pieces of the application database builder that read the design
// folder: the column list, the CSV sample rows, the column types and the
// tables read off form designs.
#include "base/Exceptions.h"
#include "base/FileText.h"
#include "data/AppDatabaseBuilder.h"
#include "data/FormDesignTable.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

TEST(ColumnList, ReadsFormsAndColumns) {
  // Form 3 becomes table t3 and component 301 its column f301. The text after "#" is ignored, also
  // behind an entry.
  auto T = ParseColumnList("# comment\nform 3\n 301 TkxEdit 20 # name\n 302 TkxDBImage\n"
                           "form 4 pid 3\n 401 TkxCalcEdit\n",
                           "columns.txt");
  ASSERT_EQ(T.size(), 2u);
  EXPECT_EQ(T[0].FormId, 3);
  // 0 stands for no parent; the SQL for this table then has no pid column, while form 4 with "pid
  // 3" gets one.
  EXPECT_EQ(T[0].PId, 0);
  ASSERT_EQ(T[0].Columns.size(), 2u);
  EXPECT_EQ(T[0].Columns[0].FieldSize, 20);
  EXPECT_EQ(T[0].Columns[1].Kind, TFormColumnKind::Image);
  EXPECT_EQ(T[1].PId, 3);
  // One image component expands to four columns: the data, src, dest and thumb.
  EXPECT_EQ(CreateTableSql(T[0]), "create table t3 (id integer not null primary key, f301 "
                                  "varchar(20), f302 blob sub_type binary, f302src "
                                  "varchar(255), f302dest varchar(255), f302thumb blob sub_type "
                                  "binary)");
  EXPECT_EQ(
      CreateTableSql(T[1]),
      "create table t4 (id integer not null primary key, pid integer, f401 double precision)");
}

TEST(ColumnList, RejectsBadLines) {
  const char* Bad[] = {
      "101 TkxEdit\n",                    // before any form
      "form x\n",                         // no id
      "form 1 parent 2\n",                // wrong word
      "form 1\n 101\n",                   // no class
      "form 1\n 101 TkxEdit big\n",       // bad size
      "form 1\nform 1\n",                 // twice
      "form 1\n 5 TkxEdit\n 5 TkxMemo\n", // component twice
      "form 2 pid 9\n",                   // unknown parent
  };
  // Each text has to raise: a bad line that was merely skipped would give a table with a column
  // missing.
  for (const char* B : Bad)
    EXPECT_THROW(ParseColumnList(B, "columns.txt"), EConvertError) << B;
}

TEST(ColumnList, ColumnTypes) {
  // Size 0 means that none was given, so the class default applies: TkxEdit gives varchar(100),
  // but varchar(30) with size 30. An unknown class falls back to varchar(255) and does not raise.
  struct {
    const char* Class;
    int Size;
    const char* Type;
  } Cases[] = {
      {"TkxEdit", 0, "varchar(100)"},
      {"TkxEdit", 30, "varchar(30)"},
      {"TkxMemo", 0, "blob sub_type text"},
      {"TkxCalcEdit", 0, "double precision"},
      {"TkxDateEdit", 0, "date"},
      {"TkxTimeEdit", 0, "time"},
      {"TkxCheckBox", 0, "smallint"},
      {"TkxCounter", 0, "integer"},
      {"TkxLookupComboBox", 0, "integer"},
      {"TkxComboBox", 0, "varchar(100)"},
      {"TkxFile", 0, "blob sub_type binary"},
      {"TkxSomething", 0, "varchar(255)"},
  };
  for (const auto& C : Cases) {
    TFormColumn Col;
    Col.ClassName = C.Class;
    Col.FieldSize = C.Size;
    EXPECT_EQ(ColumnSqlType(Col), C.Type) << C.Class;
  }
}

TEST(Csv, Records) {
  using R = std::vector<std::vector<std::string>>;
  // Quoted fields may hold commas and line breaks, and a doubled quote inside them stands for one.
  // A trailing comma gives an empty last field, blank lines give no record, and the last record
  // needs no line end.
  struct {
    const char* Text;
    R Rows;
  } Cases[] = {
      {"a,b\n1,2\n", R{{"a", "b"}, {"1", "2"}}},
      {"a,b\r\n1,\r\n", R{{"a", "b"}, {"1", ""}}},
      {"\"x, y\",\"say \"\"hi\"\"\"\n", R{{"x, y", "say \"hi\""}}},
      {"\"two\nlines\",z", R{{"two\nlines", "z"}}},
      {"a\n\n\nb\n", R{{"a"}, {"b"}}},
      {"", R{}},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(ParseCsv(C.Text, "t.csv"), C.Rows) << C.Text;
  // A quote left open raises; the rest of the text is not taken as one field.
  EXPECT_THROW(ParseCsv("\"open", "t.csv"), EConvertError);
}

} // namespace
} // namespace kx::test

namespace kx::test {
namespace {

// The demo's tables as its form designs give them through the design reader.
TEST(DesignTables, DemoFormsGiveTheirTables) {
  // The whole statement is compared, so column order counts. It does not follow the ids: t2 has
  // f204, f206, f205, then f203. An image adds a thumb column, a file a varchar(200) column ending
  // in "d".
  struct {
    const char* File;
    const char* Sql;
  } Cases[] = {
      {"1-cities.lfm", "create table t1 (id integer not null primary key, f101 varchar(60), f102 "
                       "integer)"},
      {"2-customers.lfm",
       "create table t2 (id integer not null primary key, f201 varchar(100), f202 date, f204 "
       "smallint, f206 integer, f205 double precision, f203 blob sub_type text, f207 blob "
       "sub_type binary, f207src varchar(255), f207dest varchar(255), f207thumb blob sub_type "
       "binary, f208 blob sub_type binary, f208src varchar(255), f208dest varchar(255), f208d "
       "varchar(200))"},
      {"3-orders.lfm", "create table t3 (id integer not null primary key, pid integer, f301 "
                       "integer, f302 double precision, f303 double precision, f304 double "
                       "precision)"},
      {"4-products.lfm", "create table t4 (id integer not null primary key, f401 varchar(80), "
                         "f402 double precision, f403 varchar(10))"},
  };
  for (const auto& C : Cases) {
    // Reads the demo's own design files from the source tree, so adding, moving or resizing a
    // field there means changing the SQL expected above.
    const std::string Design =
        ReadFileText(std::string(KX_SOURCE_DIR) + "/demo/app/forms/" + C.File);
    TFormTable T;
    // An assertion, because without a table read from the design the SQL comparison below would
    // say nothing.
    ASSERT_TRUE(FormTableFromDesign(Design, T)) << C.File;
    EXPECT_EQ(CreateTableSql(T), C.Sql) << C.File;
  }
  TFormTable T;
  // An empty text and a form without components are reported by the return value, not by an
  // exception.
  EXPECT_FALSE(FormTableFromDesign("", T));
  EXPECT_FALSE(FormTableFromDesign("inherited Form1: TkxForm\nend\n", T));
}

} // namespace
} // namespace kx::test
