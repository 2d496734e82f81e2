#include "base/DateUtils.h"
#include "db/DisplayText.h"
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
  for (const char* Name : {"f", "c", "t", "s"}) D.FieldByName(Name).DisplayFormat = ",0.00";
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

} // namespace
} // namespace kx
