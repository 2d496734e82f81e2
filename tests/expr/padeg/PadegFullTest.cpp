// The declension built-ins against the test double: what arrives at each
// entry point (UTF-16 texts, an empty text as an empty string, scaled
// currency, the exact extended value, flags, the gender mapping, the
// lower-cased noun, capacities), what comes back (the way back to UTF-8,
// non-zero statuses, lengths beyond the buffer or below zero), and the range
// errors raised before any call.
#include "ExprFixture.h"
#include "PadegProbe.h"

#include "base/AppPaths.h"

namespace kx::test {
namespace {

// Evaluates declension expressions against the test double and checks both directions of each
// call. The fixture sets the application directory, the body evaluates one row, and the probe then
// tells how many calls reached the double and what the last one recorded. Rows with an empty log
// demand that the call count stays put, which is how the range errors prove that they come first.
// The value of AsLog is only a marker: the body replaces it with the row's own log line, so long
// records need not be written twice.
const std::string AsLog = "the log line";

// One row: an expression, the result it must show and the record it must leave in the double. The
// two expectations are independent, since a failing status gives an empty text but still leaves a
// record.
struct TPadegCase {
  // Becomes part of the GoogleTest name, so it must be unique within its table and consist of
  // letters, digits and underscores.
  const char* Name;
  const char* Text;
  // What EvalShown gives; AsLog when it is the log line as text.
  std::string Expected;
  // The double's record of the call; empty when no call may be made.
  std::string Log;
};
// GoogleTest finds this by argument type when it describes a parameter. Without it the struct
// would be printed as raw bytes, pointers included.
void PrintTo(const TPadegCase& C, std::ostream* Os) {
  *Os << C.Name;
}

// The directory is set before every row and cleared after it, so a row does not depend on the one
// before and later tests do not inherit the double's directory.
class PadegFull : public ExprTest, public ::testing::WithParamInterface<TPadegCase> {
protected:
  void SetUp() override { SetAppDir(KX_PADEG_FULL_DIR); }
  void TearDown() override { SetAppDir(""); }
};

TEST_P(PadegFull, PassesAndReturns) {
  const TPadegCase& C = GetParam();
  // The double's counter starts at zero and only rises, so a negative answer is no count and is
  // taken as zero calls.
  const int Before = std::max(TPadegProbe::Calls(), 0);
  const std::string Result = EvalShown(C.Text);
  // Only the count is compared in this branch. The log may still hold the record of an earlier
  // row, because the double clears it only when a new call begins.
  if (C.Log.empty()) {
    EXPECT_EQ(std::max(TPadegProbe::Calls(), 0), Before) << "the library was called";
  } else {
    // The exact count matters: each call overwrites the log, so a second call would otherwise hide
    // the first.
    EXPECT_EQ(TPadegProbe::Calls(), Before + 1);
    // The double keeps its log per thread, so this matches only if the evaluation called the
    // library on the thread that reads the log here.
    EXPECT_EQ(TPadegProbe::LastCall(), C.Log);
  }
  // The double answers number calls with its log line, so the expected text is that line in the
  // shown form. This also checks that the answer is cut to the reported length and not to the
  // capacity of 1000.
  EXPECT_EQ(Result, C.Expected == AsLog ? "text '" + C.Log + "'" : C.Expected);
}

// The code units of the four letters, with the field name in front, as the double writes them
// after the function name and a blank.
const std::string Ivan = "fio=[0049 0076 0061 006E]";

// The capacity is the length of the text in UTF-16 units plus 10: 14 for "Ivan", 10 for an empty
// text, and 13 for one letter with an emoji, which takes two units. Gender 1 is passed as male=1
// and 2 as male=0, while 0 selects the entry point that has no gender argument. PADEG_SEX maps the
// library's 1 and 0 to 1 and 2, and other answers to 0. The brief forms send the full name and
// shorten it on this side, so a single word leaves a lone point.
INSTANTIATE_TEST_SUITE_P(
    Names, PadegFull,
    ::testing::Values(
        TPadegCase{"Male", "PADEG_FIO('Ivan', 1, 3)", "text 'Ivan'",
                   "GetFIOPadegFS " + Ivan + " male=1 case=3 cap=14"},
        TPadegCase{"Female", "PADEG_FIO('Ivan', 2, 6)", "text 'Ivan'",
                   "GetFIOPadegFS " + Ivan + " male=0 case=6 cap=14"},
        TPadegCase{"GenderByTheLibrary", "PADEG_FIO('Ivan', 0, 2)", "text 'Ivan'",
                   "GetFIOPadegFSAS " + Ivan + " case=2 cap=14"},
        TPadegCase{"CyrillicAndNonBmp", "PADEG_FIO('Я😀', 1, 1)", "text 'Я😀'",
                   "GetFIOPadegFS fio=[042F D83D DE00] male=1 case=1 cap=13"},
        TPadegCase{"EmptyTextIsAnEmptyString", "PADEG_NOMINATIVE('')", "text ''",
                   "GetNominativePadeg fio=[] cap=10"},
        TPadegCase{"Nominative", "PADEG_NOMINATIVE('Ivan')", "text 'Ivan'",
                   "GetNominativePadeg " + Ivan + " cap=14"},
        TPadegCase{"FirstNameThenSurname", "PADEG_IF('Li Bo Wu', 1, 2)", "text 'Bo Li'",
                   "GetFIOPadegFS fio=[0042 006F 0020 004C 0069] male=1 case=2 cap=15"},
        TPadegCase{"BriefSurnameFirst", "PADEG_FIOBRIEF('Иванов Иван Ильич', 1, 2)",
                   "text 'Иванов И.И.'",
                   "GetFIOPadegFS fio=[0418 0432 0430 043D 043E 0432 0020 0418 0432 0430 043D "
                   "0020 0418 043B 044C 0438 0447] male=1 case=2 cap=27"},
        TPadegCase{"BriefInitialsFirst", "PADEG_IOFBRIEF('Li Bo Wu', 0, 1)", "text 'B.W. Li'",
                   "GetFIOPadegFSAS fio=[004C 0069 0020 0042 006F 0020 0057 0075] case=1 cap=18"},
        TPadegCase{"BriefWithoutPatronymic", "PADEG_FIOBRIEF('Li Bo', 1, 1)", "text 'Li B.'",
                   "GetFIOPadegFS fio=[004C 0069 0020 0042 006F] male=1 case=1 cap=15"},
        TPadegCase{"BriefOfOneWord", "PADEG_FIOBRIEF('Li', 1, 1)", "text 'Li .'",
                   "GetFIOPadegFS fio=[004C 0069] male=1 case=1 cap=12"},
        TPadegCase{"BriefInitialsOfOneWord", "PADEG_IOFBRIEF('Li', 1, 1)", "text '. Li'",
                   "GetFIOPadegFS fio=[004C 0069] male=1 case=1 cap=12"},
        TPadegCase{"SexMale", "PADEG_SEX('MALE')", "int 1", "Get_Sex fio=[004D 0041 004C 0045]"},
        TPadegCase{"SexFemale", "PADEG_SEX('FEMALE')", "int 2",
                   "Get_Sex fio=[0046 0045 004D 0041 004C 0045]"},
        TPadegCase{"SexUndetermined", "PADEG_SEX('Li')", "int 0", "Get_Sex fio=[004C 0069]"},
        TPadegCase{"SexOutsideTheCodes", "PADEG_SEX('ODD')", "int 0",
                   "Get_Sex fio=[004F 0044 0044]"},
        TPadegCase{"IdAsksNothing", "PADEG_ID('Li')", "int 0", ""}),
    [](const auto& I) { return std::string(I.param.Name); });

// With two texts the capacity grows by 10 for each: 4 + 2 + 20 is 26. Here gender 0 becomes -1 and
// 2 becomes 0. NUMTOWORDS sets its second flag only for 1, but NUMPADEG takes every non-zero value
// as set, even 0.5, which rounding to an integer first would lose. The hexadecimal values show the
// exact number: 0xf.7p+3 is 15.4375 times 8, or 123.5, and 0.1 keeps the digits of the double it
// came from.
INSTANTIATE_TEST_SUITE_P(
    PostsAndNumbers, PadegFull,
    ::testing::Values(
        TPadegCase{"Appointment", "PADEG_APPOINTMENT('Boss', 4)", "text 'Boss'",
                   "GetAppointmentPadeg post=[0042 006F 0073 0073] case=4 cap=14"},
        TPadegCase{"FullAppointment", "PADEG_FULLAPPOINTMENT('Boss', 'HQ', 5)", "text 'Boss'",
                   "GetFullAppointmentPadeg post=[0042 006F 0073 0073] office=[0048 0051] case=5 "
                   "cap=26"},
        TPadegCase{"Office", "PADEG_OFFICE('HQ', 6)", "text 'HQ'",
                   "GetOfficePadeg office=[0048 0051] case=6 cap=12"},
        TPadegCase{"MoneyScaledByTenThousand", "MONEYTOWORDS(1234.5, 'RUB', 1, 2)", AsLog,
                   "DeclCurrency amount=12345000 currency=[0052 0055 0042] case=1 form=2 "
                   "cap=1000"},
        TPadegCase{"MoneyFormZero", "MONEYTOWORDS(-0.0001, 'RUB', 6, 0)", AsLog,
                   "DeclCurrency amount=-1 currency=[0052 0055 0042] case=6 form=0 cap=1000"},
        TPadegCase{"NumberMale", "NUMTOWORDS(123.5, 1, 1)", AsLog,
                   "NumberToString gender=1 digits=15 flag1=1 flag2=1 value=0xf.7p+3 cap=1000"},
        TPadegCase{"NumberGenderByTheLibrary", "NUMTOWORDS(7, 0, 0)", AsLog,
                   "NumberToString gender=-1 digits=15 flag1=1 flag2=0 value=0xep-1 cap=1000"},
        TPadegCase{"NumberFemaleSecondFlagOnlyForOne", "NUMTOWORDS(7, 2, 2)", AsLog,
                   "NumberToString gender=0 digits=15 flag1=1 flag2=0 value=0xep-1 cap=1000"},
        TPadegCase{"FractionExactExtended", "FRACTOWORDS(0.1)", AsLog,
                   "DoubleToVerbal value=0xc.cccccccccccdp-7 cap=1000"},
        TPadegCase{"NumeralLowerCased", "NUMPADEG('РУБЛЬ', 2, 1, 1, 0)", AsLog,
                   "DeclNumeral noun=[0440 0443 0431 043B 044C] case=2 gender=1 flag1=1 flag2=0 "
                   "cap=1000"},
        TPadegCase{"NumeralGenderByTheLibrary", "NUMPADEG('x', 1, 0, 0, 5)", AsLog,
                   "DeclNumeral noun=[0078] case=1 gender=-1 flag1=0 flag2=1 cap=1000"},
        TPadegCase{"NumeralFemale", "NUMPADEG('x', 3, 2, -1, 0.5)", AsLog,
                   "DeclNumeral noun=[0078] case=3 gender=0 flag1=1 flag2=1 cap=1000"}),
    [](const auto& I) { return std::string(I.param.Name); });

// A non-zero status gives empty text; the length reported back is held to
// the buffer's capacity and to zero.
INSTANTIATE_TEST_SUITE_P(
    Replies, PadegFull,
    ::testing::Values(
        TPadegCase{"StatusNotZero", "PADEG_FIO('FAIL', 1, 1)", "text ''",
                   "GetFIOPadegFS fio=[0046 0041 0049 004C] male=1 case=1 cap=14"},
        TPadegCase{"NumeralStatusNotZero", "NUMPADEG('Fail', 1, 1, 0, 0)", "text ''",
                   "DeclNumeral noun=[0066 0061 0069 006C] case=1 gender=1 flag1=0 flag2=0 "
                   "cap=1000"},
        TPadegCase{"LengthBeyondCapacity", "PADEG_NOMINATIVE('BIGLEN')", "text 'xxxxxxxxxxxxxxxx'",
                   "GetNominativePadeg fio=[0042 0049 0047 004C 0045 004E] cap=16"},
        TPadegCase{"NegativeLength", "PADEG_OFFICE('NEGLEN', 1)", "text ''",
                   "GetOfficePadeg office=[004E 0045 0047 004C 0045 004E] case=1 cap=16"}),
    [](const auto& I) { return std::string(I.param.Name); });

// Starts with the arrow so that each row can put its function's name in front. The value 258 must
// give this error too: cut to a byte it would be 2, a valid gender.
const std::string GenderError = " -> Параметр \"Род\" может принимать значения от 0 до 2 @1";
// NUMPADEG, whose case argument stands before the gender, reports the case first: case 0 with
// gender 5 gives this text. In PADEG_FIO the gender comes first, so 3 and 7 together give the
// gender error.
const std::string CaseError = " -> Параметр \"Падеж\" может принимать значения от 1 до 6 @1";
// Checked after the case, so MONEYTOWORDS with case 0 and form 4 reports the case. The form 259
// would pass as 3 if it were cut to a byte.
const std::string FormError = " -> Параметр \"Форма\" может принимать значения от 0 до 3 @1";

// Gender, case and form are checked whole (258 is no gender), in the order
// gender, case, form, before the library is called.
INSTANTIATE_TEST_SUITE_P(
    RangeErrors, PadegFull,
    ::testing::Values(
        TPadegCase{"Gender3", "PADEG_FIO('Li', 3, 1)", ("PADEG_FIO" + GenderError), ""},
        TPadegCase{"Case0", "PADEG_FIO('Li', 1, 0)", ("PADEG_FIO" + CaseError), ""},
        TPadegCase{"Case7", "PADEG_FIO('Li', 1, 7)", ("PADEG_FIO" + CaseError), ""},
        TPadegCase{"GenderBeforeCase", "PADEG_FIO('Li', 3, 7)", ("PADEG_FIO" + GenderError), ""},
        TPadegCase{"GenderNotCutToAByte", "PADEG_FIO('Li', 258, 1)", ("PADEG_FIO" + GenderError),
                   ""},
        TPadegCase{"CaseNotCutToAByte", "PADEG_FIO('Li', 1, 257)", ("PADEG_FIO" + CaseError), ""},
        TPadegCase{"NegativeGender", "PADEG_IF('Li Bo', -1, 1)", ("PADEG_IF" + GenderError), ""},
        TPadegCase{"BriefCase", "PADEG_IOFBRIEF('Li', 2, 9)", ("PADEG_IOFBRIEF" + CaseError), ""},
        TPadegCase{"AppointmentCase", "PADEG_APPOINTMENT('x', 0)",
                   ("PADEG_APPOINTMENT" + CaseError), ""},
        TPadegCase{"FullAppointmentCase", "PADEG_FULLAPPOINTMENT('x', 'y', 7)",
                   ("PADEG_FULLAPPOINTMENT" + CaseError), ""},
        TPadegCase{"OfficeCase", "PADEG_OFFICE('x', -5)", ("PADEG_OFFICE" + CaseError), ""},
        TPadegCase{"MoneyForm", "MONEYTOWORDS(1, 'RUB', 1, 4)", ("MONEYTOWORDS" + FormError), ""},
        TPadegCase{"MoneyCaseBeforeForm", "MONEYTOWORDS(1, 'RUB', 0, 4)",
                   ("MONEYTOWORDS" + CaseError), ""},
        TPadegCase{"MoneyFormNotCutToAByte", "MONEYTOWORDS(1, 'RUB', 1, 259)",
                   ("MONEYTOWORDS" + FormError), ""},
        TPadegCase{"NumberGender", "NUMTOWORDS(1, 3, 0)", ("NUMTOWORDS" + GenderError), ""},
        TPadegCase{"NumeralCaseBeforeGender", "NUMPADEG('x', 0, 5, 0, 0)", ("NUMPADEG" + CaseError),
                   ""},
        TPadegCase{"NumeralGender", "NUMPADEG('x', 1, 5, 0, 0)", ("NUMPADEG" + GenderError), ""},
        TPadegCase{"GenderBeyond32Bits", "PADEG_FIO('Li', POWER(2, 40), 1)",
                   "PADEG_FIO -> Value 1099511627776 is out of the range of a 32-bit integer @1",
                   ""}),
    [](const auto& I) { return std::string(I.param.Name); });

} // namespace
} // namespace kx::test
