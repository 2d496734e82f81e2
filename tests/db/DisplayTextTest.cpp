#include "db/DisplayText.h"
#include "base/DateUtils.h"
#include "db/Fields.h"
#include "db/MemDataSet.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(DisplayText, FormatsOnlyFloatsAndTimes) {
  TMemDataSet D;
  D.FieldDefs().Add("f", TFieldType::ftFloat);
  D.FieldDefs().Add("c", TFieldType::ftBCD, 4);
  D.FieldDefs().Add("t", TFieldType::ftTime);
  D.FieldDefs().Add("s", TFieldType::ftString, 20);
  D.CreateTable();
  D.Open();
  for (const char* Name : {"f", "c", "t", "s"})
    D.FieldByName(Name).DisplayFormat = ",0.00";
  D.FieldByName("t").DisplayFormat = "hh:mm";
  D.Append();
  EXPECT_EQ(GetFieldDisplayText(D.FieldByName("f"), true), ""); // Null
  D.FieldByName("f").SetValue(1234.5);
  D.FieldByName("c").SetValue(Variant(Currency{12345000}));
  D.FieldByName("t").SetValue(Variant::FromDateTime(EncodeTime(13, 7, 45, 0)));
  D.FieldByName("s").SetValue("a b");
  D.Post();
  EXPECT_EQ(GetFieldDisplayText(D.FieldByName("f"), true), "1&nbsp;234,50");
  EXPECT_EQ(GetFieldDisplayText(D.FieldByName("f"), false), "1 234,50");
  EXPECT_EQ(GetFieldDisplayText(D.FieldByName("c"), true), "1234,5"); // currency ignores the format
  EXPECT_EQ(GetFieldDisplayText(D.FieldByName("t"), false), "13:07");
  EXPECT_EQ(GetFieldDisplayText(D.FieldByName("s"), true), "a b"); // blanks of texts stay
  D.FieldByName("f").DisplayFormat.clear();
  EXPECT_EQ(GetFieldDisplayText(D.FieldByName("f"), true), "1234,5");
}

// A time field's display format reads "m" after an hour as minutes across
// any separator, so a page never shows the month where the minutes belong.
TEST(DisplayText, TimeFormatsShowMinutes) {
  TMemDataSet D;
  D.FieldDefs().Add("t", TFieldType::ftTime);
  D.CreateTable();
  D.Open();
  D.Append();
  D.FieldByName("t").SetValue(Variant::FromDateTime(EncodeTime(9, 30, 45, 0)));
  D.Post();
  struct Case {
    const char* Format;
    const char* Text;
  } Cases[] = {
      {"dd.mm.yyyy hh.mm", "30.12.1899 09.30"},
      {"hh.mm", "09.30"},
      {"hh-mm", "09-30"},
      {"hh\"h\"mm", "09h30"},
      {"hh:mm:ss", "09:30:45"},
      {"hh mm", "09 12"}, // after a blank "mm" is the month again
  };
  for (const Case& C : Cases) {
    D.FieldByName("t").DisplayFormat = C.Format;
    EXPECT_EQ(GetFieldDisplayText(D.FieldByName("t"), false), C.Text) << C.Format;
  }
}

} // namespace
} // namespace kx
