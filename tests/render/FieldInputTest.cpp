// What the browser's inputs send and expect: typed texts converted by the
// field's class, and the formats line of the page scripts' pickers.
#include "render/FieldInput.h"
#include "base/DateUtils.h"
#include "base/FormatSettings.h"
#include "base/ServerFormats.h"
#include "model/KxFields.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace kx {
namespace {

// Checks the script line twice, with the fixture's formats and then with changed ones. The second
// part shows the rewriting: letters become lower case, the slash or colon in a pattern gives way
// to the separator set beside it, and minutes are written as n. So YYYY/M/D with '-' comes out as
// yyyy-m-d, and H:mm with '.' as h.nn.
TEST(FormatSettingsScript, FollowsTheProcessWideFormats) {
  test::TServerFormats Formats;
  EXPECT_EQ(FormatSettingsScript(),
            "const formatSettings = {shortDateFormat: \"dd.mm.yyyy\", dateSeparator: \".\", "
            "longTimeFormat: \"hh:nn:ss\", timeSeparator: \":\" }");
  TFormatSettings F = ServerFormatSettings();
  F.ShortDateFormat = "YYYY/M/D";
  F.DateSeparator = '-';
  F.LongTimeFormat = "H:mm";
  F.TimeSeparator = '.';
  // F is a copy, so the changes above count only from this call on.
  SetDefaultFormatSettings(F);
  EXPECT_EQ(FormatSettingsScript(),
            "const formatSettings = {shortDateFormat: \"yyyy-m-d\", dateSeparator: \"-\", "
            "longTimeFormat: \"h.nn\", timeSeparator: \".\" }");
}

enum TKind { kCalc, kCalcGrouped, kDate, kTime, kCounter, kEdit };

std::unique_ptr<TkxComponent> MakeComponent(TKind K) {
  switch (K) {
  case kCalc:
    return std::make_unique<TkxCalcEdit>();
  case kCalcGrouped: {
    auto C = std::make_unique<TkxCalcEdit>();
    C->GroupDigits = true;
    return C;
  }
  case kDate:
    return std::make_unique<TkxDateEdit>();
  case kTime:
    return std::make_unique<TkxTimeEdit>();
  case kCounter:
    return std::make_unique<TkxCounter>();
  case kEdit:
    return std::make_unique<TkxEdit>();
  }
  // Reached only for a value outside the enumerators. The table test dereferences the result
  // unchecked, so a new kind needs its own case.
  return nullptr;
}

// One row of the conversion table. Name also becomes part of the test's name, so it must be unique
// and hold only letters, digits and underscores.
struct TValueCase {
  const char* Name;
  TKind Kind;
  const char* Text;
  Variant Value;
};
// Rows print as their names (ctest lists them so).
void PrintTo(const TValueCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class TextToFieldValueTable : public ::testing::TestWithParam<TValueCase> {};

TEST_P(TextToFieldValueTable, ConvertsByTheFieldsClass) {
  test::TServerFormats Formats;
  const TValueCase& C = GetParam();
  Variant V = TextToFieldValue(*MakeComponent(C.Kind), C.Text);
  // The type is compared as well as the text, since a number and a string can read alike, such as
  // 42 from a counter.
  EXPECT_EQ(V.VarType(), C.Value.VarType());
  EXPECT_EQ(V.AsString(), C.Value.AsString());
}

const Variant Null = Variant::Null();

// A blank means different things by class. In a plain number it stands for the decimal comma, so
// "3 5" gives 3.5, while with GroupDigits it separates thousands, so "1 234" gives 1234. In dates
// and times it stands for the separator, and missing seconds count as 0. Text that does not
// convert gives Null, as does empty text, but an edit keeps its blanks and brackets as typed.
INSTANTIATE_TEST_SUITE_P(
    Table, TextToFieldValueTable,
    ::testing::Values(
        TValueCase{"NumberWithComma", kCalc, "3,5", Variant(3.5)},
        TValueCase{"NumberWithABlankForTheComma", kCalc, "3 5", Variant(3.5)},
        TValueCase{"NumberWithAPointIsNull", kCalc, "3.5", Null},
        TValueCase{"NumberThatIsNoNumber", kCalc, "abc", Null},
        TValueCase{"EmptyNumber", kCalc, "", Null},
        TValueCase{"GroupedNumberAsShown", kCalcGrouped, "1 234,50", Variant(1234.5)},
        TValueCase{"GroupedWholeNumber", kCalcGrouped, "1 234", Variant(1234.0)},
        TValueCase{"GroupedMillions", kCalcGrouped, "-1 234 567,25", Variant(-1234567.25)},
        TValueCase{"Date", kDate, "31.12.2024", Variant::FromDateTime(EncodeDate(2024, 12, 31))},
        TValueCase{"DateWithBlanks", kDate, "31 12 2024",
                   Variant::FromDateTime(EncodeDate(2024, 12, 31))},
        TValueCase{"NoDate", kDate, "32.13.2024", Null},
        TValueCase{"Time", kTime, "13:07:45", Variant::FromDateTime(EncodeTime(13, 7, 45, 0))},
        TValueCase{"TimeWithBlanks", kTime, "13 07",
                   Variant::FromDateTime(EncodeTime(13, 7, 0, 0))},
        TValueCase{"NoTime", kTime, "noon", Null},
        TValueCase{"Counter", kCounter, "42", Variant(42)},
        TValueCase{"CounterWithAFraction", kCounter, "4,2", Null},
        TValueCase{"TextAsTyped", kEdit, " a [b] ", Variant(" a [b] ")},
        TValueCase{"EmptyText", kEdit, "", Null}),
    [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
} // namespace kx
