// Every column type written through parameters and read back through a bare
// statement and through a query dataset: Cyrillic text, NULLs, blobs larger
// than one segment, dates before 1900, scaled numbers.
#include "FbTestEnv.h"

#include "base/CompilerQuirks.h"
#include "base/Exceptions.h"
#include "db/SqlQuery.h"
#include "db/Statement.h"
#include "db/ValueConvert.h"

#include <sstream>

namespace kx::test {
namespace {

// Adds a table with one column for each type under test. Only id is declared not null, so a row
// can be inserted with the id alone and the other columns left Null.
class FbTypes : public TDbTest {
protected:
  void SetUp() override {
    // The base set-up has to come first: Exec below needs the fresh database and its connection.
    TDbTest::SetUp();
    Exec("create table v ("
         "id integer not null primary key, "
         "c_small smallint, c_int integer, c_big bigint, "
         "c_float float, c_double double precision, "
         "c_num2 numeric(9,2), c_num4 numeric(18,4), c_num6 numeric(18,6), "
         "c_date date, c_time time, c_ts timestamp, "
         "c_char char(10), c_varchar varchar(50), c_memo blob sub_type text, "
         "c_blob blob sub_type binary, c_bool boolean, c_octets char(4) character set octets)");
  }
};

// One column, the value written to it and what must come back. Type and Size are what the column
// description should report: Size is the length for text and octets, the number of decimals for
// the numerics, and 0 for the rest.
struct TTypeCase {
  const char* Column;
  TFieldType Type;
  int Size;
  Variant Value;
  std::string Text; // ValueToText of what comes back
};

// Built by a function because the long texts are generated, and their expected text must equal the
// value written.
std::vector<TTypeCase> Cases() {
  std::string BigBlob;
  // 7 and 256 share no factor, so the pattern runs through all 256 byte values, zero included,
  // before it repeats. The 100000 bytes cannot fit into one blob segment, whose length is a 16-bit
  // number.
  for (int I = 0; I < 100000; ++I)
    BigBlob += char(I * 7 % 256);
  std::string Cyrillic = "Привет, мир! ёЁ";
  std::string LongMemo;
  // Gives about 89 KB of UTF-8, so the text blob needs several segments too, and a segment border
  // may fall inside a two-byte letter.
  for (int I = 0; I < 5000; ++I)
    LongMemo += "Строка " + std::to_string(I) + "\n";
  // Currency counts ten-thousandths: 123456700 is 12345.67 and -12345 is -1.2345. The bigint is
  // one past 2 to the 53rd in size, so a detour through double would change its last digit. The
  // timestamp lies before day zero, where the day is negative but the time of day still counts
  // forward. The octets value starts with a zero byte, hence its explicit length of 4.
  return {
      {"c_small", TFieldType::ftSmallint, 0, Variant(-32768), "-32768"},
      {"c_int", TFieldType::ftInteger, 0, Variant(2147483647), "2147483647"},
      {"c_big", TFieldType::ftLargeint, 0, Variant(int64_t(-9007199254740993LL)),
       "-9007199254740993"},
      {"c_float", TFieldType::ftFloat, 0, Variant(0.5), "0.5"},
      {"c_double", TFieldType::ftFloat, 0, Variant(1.0 / 3), "0.333333333333333"},
      {"c_num2", TFieldType::ftBCD, 2, Variant(Currency{123456700}), "12345.67"},
      {"c_num4", TFieldType::ftBCD, 4, Variant(Currency{-12345}), "-1.2345"},
      {"c_num6", TFieldType::ftFMTBcd, 6, Variant(1.234567), "1.234567"},
      {"c_date", TFieldType::ftDate, 0, Variant::FromDateTime(EncodeDateTime(1812, 9, 7)),
       "1812-09-07"},
      {"c_time", TFieldType::ftTime, 0,
       Variant::FromDateTime(EncodeDateTime(1899, 12, 30, 23, 59, 58, 500)), "1899-12-30 23:59:58"},
      {"c_ts", TFieldType::ftDateTime, 0,
       Variant::FromDateTime(EncodeDateTime(1899, 12, 29, 6, 30, 0)), "1899-12-29 06:30:00"},
      {"c_char", TFieldType::ftFixedChar, 10, Variant("абв"), "абв"},
      {"c_varchar", TFieldType::ftString, 50, Variant(Cyrillic), Cyrillic},
      {"c_memo", TFieldType::ftMemo, 0, Variant(LongMemo), LongMemo},
      {"c_blob", TFieldType::ftBlob, 0, Variant(BigBlob), BigBlob},
      {"c_bool", TFieldType::ftBoolean, 0, Variant(true), "True"},
      {"c_octets", TFieldType::ftBytes, 4, Variant(std::string("\x00\x01 \xff", 4)),
       std::string("\x00\x01 \xff", 4)},
  };
}

TEST_F(FbTypes, RoundTripThroughStatementAndDataSet) {
  std::vector<TTypeCase> All = Cases();
  std::string Cols = "id", Params = ":id";
  for (const TTypeCase& C : All) {
    Cols += std::string(",") + C.Column;
    Params += std::string(",:") + C.Column;
  }
  TFbStatement Ins(*Conn);
  Ins.Prepare(*WriteTrans, "insert into v (" + Cols + ") values (" + Params + ")");
  Ins.Params().Set("id", 1);
  for (const TTypeCase& C : All)
    Ins.Params().Set(C.Column, C.Value);
  Ins.Execute(*WriteTrans);
  // Row 2: every column Null (Unassigned binds as Null too).
  Ins.Params().ClearValues();
  // ClearValues emptied the whole set, so the id has to be given again. Only c_int gets an
  // explicit Null; the other columns stay Unassigned.
  Ins.Params().Set("id", 2);
  Ins.Params().Set("c_int", Variant::Null());
  Ins.Execute(*WriteTrans);
  // ReadTrans is read committed and sees the two rows only after this commit.
  WriteTrans->Commit();

  TFbStatement Sel(*Conn);
  Sel.Prepare(*ReadTrans, "select " + Cols + " from v order by id");
  Sel.Execute(*ReadTrans);
  ASSERT_TRUE(Sel.Fetch());
  for (size_t I = 0; I < All.size(); ++I) {
    const TTypeCase& C = All[I];
    // Columns count from 0 and column 0 is the id, hence the + 1.
    const TColumnInfo& Info = Sel.Column(int(I) + 1);
    EXPECT_EQ(Info.DataType, C.Type) << C.Column << " is " << FieldTypeName(Info.DataType);
    EXPECT_EQ(Info.Size, C.Size) << C.Column;
    EXPECT_EQ(ValueToText(Sel.GetValue(int(I) + 1)), C.Text) << C.Column;
  }
  ASSERT_TRUE(Sel.Fetch());
  for (size_t I = 0; I < All.size(); ++I)
    EXPECT_TRUE(Sel.GetValue(int(I) + 1).IsNull()) << All[I].Column;
  EXPECT_FALSE(Sel.Fetch());

  TSqlQuery Q;
  Q.Database = Conn.get();
  Q.SetTransaction(ReadTrans.get());
  Q.SQL = "select " + Cols + " from v where id = :id";
  Q.Params().Set("id", 1);
  Q.Open();
  ASSERT_EQ(Q.RecordCount(), 1);
  for (const TTypeCase& C : All) {
    TField& F = Q.FieldByName(C.Column);
    EXPECT_EQ(F.DataType(), C.Type) << C.Column;
    EXPECT_EQ(F.AsString(), C.Text) << C.Column;
    EXPECT_FALSE(F.Required) << C.Column;
  }
  // The not null of the id column must arrive as Required, in contrast to the nullable columns
  // checked in the loop.
  EXPECT_TRUE(Q.FieldByName("ID").Required);
  std::ostringstream Blob;
  Q.FieldByName("c_blob").SaveToStream(Blob);
  // The stream has to carry the whole blob, not just its first segment.
  EXPECT_EQ(Blob.str().size(), 100000u);
}

TEST_F(FbTypes, NullTypeAndCoercedParameters) {
  TSqlQuery Q;
  Q.Database = Conn.get();
  Q.SetTransaction(ReadTrans.get());
  // The integer parameter is given as the text "41" and must be converted before 1 is added, which
  // makes 42. The date parameter carries a time of 10:00 on a day before 1899-12-30; the cast has
  // to drop the time without moving the negative day number.
  Q.SQL = "select null as n, cast(:d as date) as d, cast(:s as integer) + 1 as s from rdb$database";
  Q.Params().Set("d", Variant::FromDateTime(EncodeDateTime(1700, 3, 1, 10, 0, 0)));
  Q.Params().Set("s", "41");
  Q.Open();
  // Firebird 4 and later describe a bare NULL with its own type; 3.0 as CHAR(1).
  TFieldType NullType = Q.FieldByName("N").DataType();
  EXPECT_TRUE(NullType == TFieldType::ftUnknown || NullType == TFieldType::ftFixedChar);
  EXPECT_TRUE(Q.FieldByName("N").IsNull());
  EXPECT_EQ(Q.FieldByName("d").AsString(), "1700-03-01");
  EXPECT_EQ(Q.FieldByName("s").AsInteger(), 42);
}

TEST_F(FbTypes, WideResultsAndRepeatedParameters) {
  // More columns than the first description holds, one parameter used twice.
  std::string Sql = "select ";
  KX_GCC12_NO_FALSE_RESTRICT_BEGIN
  for (int I = 1; I <= 40; ++I)
    Sql += (I > 1 ? "," : "") + std::to_string(I) + " as c" + std::to_string(I);
  KX_GCC12_NO_FALSE_RESTRICT_END
  Sql += ", cast(:p as integer) * cast(:p as integer) as sq from rdb$database";
  TFbStatement S(*Conn);
  S.Prepare(*ReadTrans, Sql);
  // The 40 numbered columns and sq.
  ASSERT_EQ(S.ColumnCount(), 41);
  // The two uses of :p share one parameter, so the single Set below fills both placeholders and sq
  // becomes 7 * 7 = 49.
  ASSERT_EQ(S.Params().Count(), 1u);
  S.Params().Set("P", 7);
  S.Execute(*ReadTrans);
  ASSERT_TRUE(S.Fetch());
  EXPECT_EQ(S.GetValue(39).GetInt(), 40);
  // Firebird stores unquoted names in upper case, while FindColumn below finds sq whatever the
  // case.
  EXPECT_EQ(S.Column(39).Name, "C40");
  EXPECT_EQ(S.FindColumn("sq"), 40);
  EXPECT_EQ(S.GetValue(40).GetInt(), 49);
  EXPECT_FALSE(S.Fetch());
  EXPECT_THROW(S.GetValue(0), EDatabaseError); // no current row after the end
}

TEST_F(FbTypes, ValuesThatDoNotFitTheColumnAreRefused) {
  // Leaves c_small, c_date and c_bool Null, so a value stored in spite of the error would show up
  // in the check at the end.
  Exec("insert into v (id) values (1)");
  TSqlQuery Q;
  Q.Database = Conn.get();
  Q.SetTransaction(ReadTrans.get());
  Q.SQL = "select id, c_small, c_date, c_bool from v";
  Q.Open();
  Q.Edit();
  for (const char* Col : {"c_small", "c_date", "c_bool"}) {
    try {
      // 70000 is above the smallint limit of 32767, and "xyz" is neither a date nor a boolean.
      Q.FieldByName(Col).SetValue(Col == std::string("c_small") ? Variant(70000) : Variant("xyz"));
      ADD_FAILURE() << Col;
    } catch (const EDatabaseError& E) {
      // Searching backwards from position 0 can match only there, so this tests that the message
      // starts with the prefix.
      EXPECT_EQ(std::string(E.what()).rfind("Invalid value for field ", 0), 0u) << E.what();
    }
  }
  // A refused value changes nothing.
  EXPECT_TRUE(Q.FieldByName("c_small").IsNull());
  EXPECT_FALSE(Q.Modified());
}

} // namespace
} // namespace kx::test
