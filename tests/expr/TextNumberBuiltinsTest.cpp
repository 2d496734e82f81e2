// The text, number and choice built-ins as tables of expressions with their
// values or error chains, and the argument conversions every row shares:
// texts read as numbers in the server's format, values outside an integer
// parameter's range or not finite raise instead of wrapping.
#include "ExprFixture.h"

namespace kx::test {
namespace {

// Runs each row's expression through the evaluator and compares the shown result with the expected
// string. Four tables feed one parameterised body: texts and paths, numbers and their formatting,
// choices between values, and conversions of arguments. Many rows come in pairs that fix an edge
// from both sides, such as a start below one and a start past the end. A separate test at the end
// covers the largest sizes still accepted, where the conversion table holds the first sizes
// refused.
class TextBuiltins : public EvalTable {};

// The comparison covers the kind as well as the value: "int 3" and "double 3" are different
// results, so a built-in that changes its result type fails here even if the number stays right.
// Error rows compare the function's name, the message and the position after the @ sign.
TEST_P(TextBuiltins, Evaluates) {
  EXPECT_EQ(EvalShown(GetParam().Text), GetParam().Expected) << GetParam().Text;
}

INSTANTIATE_TEST_SUITE_P(
    Text, TextBuiltins,
    ::testing::Values(
        TEvalCase{"LengthCountsLetters", "LENGTH('Привет')", "int 6"},
        TEvalCase{"CutByCharacters", "CUT('Привет мир', 3, 4)", "text 'ивет'"},
        TEvalCase{"CutPastTheEnd", "CUT('abc', 2, 10)", "text 'bc'"},
        TEvalCase{"CutStartPastTheEnd", "CUT('abc', 9, 1)", "text ''"},
        TEvalCase{"CutStartBelowOne", "CUT('abc', 0, 2)", "text ''"},
        TEvalCase{"CutCountBelowOne", "CUT('abc', 1, 0)", "text ''"},
        TEvalCase{"FindCharacterPosition", "FIND('мир', 'Привет мир', 1)", "int 8"},
        TEvalCase{"FindFromAStart", "FIND('a', 'abca', 2)", "int 4"},
        TEvalCase{"FindStartBelowOneSearchesAll", "FIND('a', 'abca', -3)", "int 1"},
        TEvalCase{"FindNone", "FIND('z', 'abc', 1)", "int 0"},
        TEvalCase{"FindStartPastTheEnd", "FIND('a', 'abc', 4)", "int 0"},
        TEvalCase{"FindEmptyText", "FIND('', 'abc', 1)", "int 0"},
        TEvalCase{"ReplaceFirst", "REPLACE('a-b-c', '-', '+')", "text 'a+b-c'"},
        TEvalCase{"ReplaceCaseSensitive", "REPLACE('abc', 'B', 'x')", "text 'abc'"},
        TEvalCase{"ReplaceEmptyOldKeepsText", "REPLACE('abc', '', 'x')", "text 'abc'"},
        TEvalCase{"ReplaceAll", "REPLACEALL('a-b-c', '-', '--')", "text 'a--b--c'"},
        TEvalCase{"ReplaceAllEmptyOldKeepsText", "REPLACEALL('abc', '', 'x')", "text 'abc'"},
        TEvalCase{"FUpperCyrillic", "FUPPER('иВАН')", "text 'Иван'"},
        TEvalCase{"FUpperEmpty", "FUPPER('')", "text ''"},
        TEvalCase{"TrimControlCharacters", "TRIM(NEWLINE + ' a ' + NEWLINE)", "text 'a'"},
        TEvalCase{"IndexOf", "INDEXOF(1, 'a;b;c')", "text 'b'"},
        TEvalCase{"IndexOfTrailingEmptyItem", "INDEXOF(3, 'a;b;c;')", "text ''"},
        TEvalCase{"IndexOfPastTheEnd", "INDEXOF(3, 'a;b;c')", "text ''"},
        TEvalCase{"IndexOfNegative", "INDEXOF(-1, 'a;b;c')", "text ''"},
        TEvalCase{"IndexOfEmptyItemKept", "INDEXOF(2, 'a;;c')", "text 'c'"},
        TEvalCase{"CaseOfIgnoresCase", "CASEOF('b', 'a=1;B=2')", "text '2'"},
        TEvalCase{"CaseOfCyrillicKey", "CASEOF('да', 'ДА=yes;нет=no')", "text 'yes'"},
        TEvalCase{"CaseOfFirstMatch", "CASEOF('a', 'a=1;a=2')", "text '1'"},
        TEvalCase{"CaseOfValueWithEquals", "CASEOF('a', 'a=x=y')", "text 'x=y'"},
        TEvalCase{"CaseOfNone", "CASEOF('z', 'a=1;z')", "text ''"},
        TEvalCase{"PathLen", "PATHLEN('a\\b\\c')", "int 3"},
        TEvalCase{"PathLenTrailingSeparator", "PATHLEN('a\\b\\')", "int 3"},
        TEvalCase{"PathLenEmpty", "PATHLEN('')", "int 0"},
        TEvalCase{"ExtractPathMiddle", "EXTRACTPATH('a\\b\\c', 2, 2)", "text 'b\\c'"},
        TEvalCase{"ExtractPathOne", "EXTRACTPATH('a\\b\\c', 1, 1)", "text 'a'"},
        TEvalCase{"ExtractPathCountZero", "EXTRACTPATH('a\\b\\c', 2, 0)", "text ''"},
        TEvalCase{"ExtractPathPastTheEnd", "EXTRACTPATH('a\\b\\c', 2, 3)", "text ''"},
        TEvalCase{"ExtractPathStartZero", "EXTRACTPATH('a\\b\\c', 0, 2)", "text ''"},
        TEvalCase{"ExtractPathHugeCount", "EXTRACTPATH('a\\b', 2, POWER(2, 62))", "text ''"}),
    EvalCaseName);

// Two rounding rules live side by side. ROUND and the formatting functions take halves away from
// zero, so 1234.5 becomes 1235, and 2.675 gives 2.68 although the nearest double lies just below
// the half. FRAC scales the fraction and takes ties to even: -2.75 with one decimal is -7.5, which
// gives -8. ZEROS cuts the fraction and pads the finished text, sign included, so -5 in width 4
// becomes 00-5. CNUM accepts only the decimal comma of the server's format, hence the error for
// 12.5 written with a point.
INSTANTIATE_TEST_SUITE_P(
    Numbers, TextBuiltins,
    ::testing::Values(
        TEvalCase{"RoundHalfUp", "ROUND(2.5, 0)", "double 3"},
        TEvalCase{"RoundHalfAwayFromZero", "ROUND(-2.5, 0)", "double -3"},
        TEvalCase{"RoundToHundreds", "ROUND(1234.5, -2)", "double 1200"},
        TEvalCase{"RoundStoredBelowHalf", "ROUND(2.675, 2)", "double 2.68"},
        TEvalCase{"TruncTowardZero", "TRUNC(-3.7)", "int -3"},
        TEvalCase{"Frac", "FRAC(3.14159, 2)", "int 14"},
        TEvalCase{"FracTiesToEven", "FRAC(-2.75, 1)", "int -8"},
        TEvalCase{"FracNoDecimals", "FRAC(2.5, 0)", "int 0"},
        TEvalCase{"Power", "POWER(2, 10)", "double 1024"},
        TEvalCase{"RoundToFixedDecimals", "ROUNDTO(1234.5, 2)", "text '1234,50'"},
        TEvalCase{"RoundToNoDecimals", "ROUNDTO(1234.5, 0)", "text '1235'"},
        TEvalCase{"RoundToNegativeDecimals", "ROUNDTO(1234.5, -2)", "text '1200'"},
        TEvalCase{"FNumberGroups", "FNUMBER(1234.5, 2)", "text '1 234,50'"},
        TEvalCase{"FNumberMillions", "FNUMBER(-1234567.891, 1)", "text '-1 234 567,9'"},
        TEvalCase{"FNumberSmall", "FNUMBER(0.5, 0)", "text '1'"},
        TEvalCase{"ZerosPads", "ZEROS(7, 3)", "text '007'"},
        TEvalCase{"ZerosLongerStays", "ZEROS(1234, 3)", "text '1234'"},
        TEvalCase{"ZerosCutsFraction", "ZEROS(7.9, 3)", "text '007'"},
        TEvalCase{"ZerosPadBeforeMinus", "ZEROS(-5, 4)", "text '00-5'"},
        TEvalCase{"CStrOfNumber", "CSTR(2.5)", "text '2,5'"},
        TEvalCase{"CNumDecimalComma", "CNUM('12,5')", "double 12.5"},
        TEvalCase{"CNumNotANumber", "CNUM('12.5')", "CNUM -> \"12.5\" is an invalid float @1"}),
    EvalCaseName);

// NULL is neither zero nor skipped by default: IFZ passes it through and one NULL argument makes
// MAXV null, while CONCAT leaves it out and NZ replaces it. Whole number literals arrive as
// doubles, so NZ(NULL, 0) shows "double 0".
INSTANTIATE_TEST_SUITE_P(Choices, TextBuiltins,
                         ::testing::Values(TEvalCase{"IfzZero", "IFZ(0, 'none')", "text 'none'"},
                                           TEvalCase{"IfzNull", "IFZ(NULL, 'none')", "null"},
                                           TEvalCase{"IfeEmpty", "IFE('', 5)", "double 5"},
                                           TEvalCase{"NzNull", "NZ(NULL, 0)", "double 0"},
                                           TEvalCase{"MaxV", "MAXV(3, 7, 5)", "double 7"},
                                           TEvalCase{"MaxVNullArgument", "MAXV(3, NULL)", "null"},
                                           TEvalCase{"ConcatTrims", "CONCAT(' a', NULL, 'b ')",
                                                     "text 'ab'"},
                                           TEvalCase{"ConcatNumbersInServerFormat",
                                                     "CONCAT(1.5, '/', 2)", "text '1,5/2'"}),
                         EvalCaseName);

// Values of a run-time kind other than the parameter's (NZ gives "any"):
// texts read as numbers in the server's format; whatever cannot become the
// parameter's kind raises behind the function's name.
INSTANTIATE_TEST_SUITE_P(
    Conversions, TextBuiltins,
    ::testing::Values(
        TEvalCase{"TextWithDecimalComma", "ROUND(NZ('12,5', 0), 0)", "double 13"},
        TEvalCase{"TextIntoCount", "CUT('abcdef', NZ('2', 0), NZ('3,4', 0))", "text 'bcd'"},
        TEvalCase{"TextNotANumber", "ROUND(NZ('abc', 0), 0)",
                  "ROUND -> Could not convert variant of type (String) into type (Double) @1"},
        TEvalCase{"NumberIntoText", "LENGTH(NZ(12.5, ''))", "int 4"},
        TEvalCase{"HalfRoundsToEven", "CUT('abcdef', 2.5, 1)", "text 'b'"},
        TEvalCase{"Int64Overflow", "CUT('abc', POWER(10, 30), 1)",
                  "CUT -> Value 1E30 is out of the range of a 64-bit integer @1"},
        TEvalCase{"Int32Overflow", "ZEROS(1, POWER(2, 31))",
                  "ZEROS -> Value 2147483648 is out of the range of a 32-bit integer @1"},
        TEvalCase{"NotFinite", "FIND('a', 'abc', POWER(-8, 1 / 3))",
                  "FIND -> Value Nan is not a finite number @1"},
        TEvalCase{"TruncOverflow", "TRUNC(POWER(10, 30))",
                  "TRUNC -> Value 1E30 is out of the range of a 64-bit integer @1"},
        TEvalCase{"FracByteRange", "FRAC(1.5, 256)",
                  "FRAC -> Value 256 is out of the range of an unsigned byte @1"},
        TEvalCase{"FracResultOverflow", "FRAC(1.5, 30)",
                  "FRAC -> Value 5E29 is out of the range of a 64-bit integer @1"},
        TEvalCase{"ZerosWidthAboveOneMiB", "ZEROS(1, 1048577)",
                  "ZEROS -> The width 1048577 exceeds 1048576 @1"},
        TEvalCase{"RoundToDecimalsAboveOneMiB", "ROUNDTO(1, 2000000)",
                  "ROUNDTO -> The decimal count 2000000 exceeds 1048576 @1"},
        TEvalCase{"FNumberDecimalsAboveOneMiB", "FNUMBER(1, 1048577)",
                  "FNUMBER -> The decimal count 1048577 exceeds 1048576 @1"},
        TEvalCase{"ReplaceAllBeyond64MiB", "REPLACEALL(ZEROS(1, 1048576), '0', ZEROS(0, 65))",
                  "REPLACEALL -> The text after replacing would exceed 64 MiB @1"}),
    EvalCaseName);

// Holds the limits from the accepted side, so that a check written as "at least" instead of "more
// than" would fail here.
TEST_F(ExprTest, WidthsUpToOneMiBRun) {
  EXPECT_EQ(EvalShown("LENGTH(ZEROS(1, 1048576))"), "int 1048576");
  // 102 characters are the digit 1, the decimal separator and 100 decimals.
  EXPECT_EQ(EvalShown("LENGTH(ROUNDTO(1, 100))"), "int 102");
  // The result stays 63 characters below 64 MiB, which is 67108864. With 65 zeros for each
  // replaced one, as in the conversion table, it would need 68157376 and is refused.
  EXPECT_EQ(EvalShown("LENGTH(REPLACEALL(ZEROS(1, 1048576), '0', ZEROS(0, 64)))"),
            "int 67108801"); // 1048575 zeros of 64 and the final "1"
}

} // namespace
} // namespace kx::test
