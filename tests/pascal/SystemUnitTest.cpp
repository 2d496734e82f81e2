// The system unit as scripts see it: each case is a small script compiled and
// run through the Compiler and a Runner, and what it prints (or the error it
// ends with) is compared. Conversions run under the server's format settings
// (decimal ",", dates dd.mm.yyyy) unless a case says otherwise.
#include "pascal/SystemUnit.h"
#include "pascal/Compiler.h"
#include "pascal/Runner.h"

#include "base/Exceptions.h"
#include "base/FormatSettings.h"

#include <gtest/gtest.h>

namespace kx::pascal {
namespace {

// A script fragment paired with the complete text it must produce. In the tables given to
// CheckAll, Code is one or more Write arguments; the tables looped over by hand put it into a
// longer script, and some keep just the varying part of the error text in Expected. Both are plain
// C strings, but the other side of each comparison is a std::string, so contents are compared, not
// pointers.
struct Case {
  const char* Code;
  const char* Expected;
};

// gtest builds a new fixture for each test, so host declarations made on the compiler in one test
// do not reach the next. The default format settings live outside the fixture and have to be put
// back by hand.
class SystemUnit : public ::testing::Test {
protected:
  // The old settings must be fetched before the new ones are installed; in the other order
  // TearDown would restore the server settings instead of what was there before.
  void SetUp() override {
    FSaved = DefaultFormatSettings();
    SetDefaultFormatSettings(ServerFormatSettings());
  }
  // Runs after a failed test as well, so a test may install its own defaults halfway through and
  // leave them in place.
  void TearDown() override { SetDefaultFormatSettings(*FSaved); }

  // Runs a main block with the given declarations; the output, or "!Class:
  // message" of an error that ends it, or the first compile message.
  std::string Run(const std::string& Body, const std::string& Decls = "", RunLimits Limits = {}) {
    std::string Src = Decls + "\nbegin\n" + Body + "\nend.";
    // A script that does not compile is not run. Further messages are dropped, so a test of a
    // compile error sees the first one and its position.
    if (!FC.Compile(Src, "T")) return FC.Messages().at(0).ToString();
    std::string Out;
    // The runner gets its own state for each call: script variables start afresh, while the
    // compiler and what was declared on it carry over between calls in a test.
    Runner R(FC.Output(), Limits);
    // The callback holds a reference to Out, which is declared before the runner and therefore
    // outlives it. Pieces are appended in the order the script writes them.
    R.Output = [&](std::string_view S) { Out += S; };
    try {
      R.RunMain();
    } catch (const std::exception& E) {
      // Text written before the error is kept in front of the "!", so an expectation that starts
      // with "!" also proves that nothing was printed first.
      return Out + "!" + ExceptionClassName(E) + ": " + E.what();
    }
    return Out;
  }
  // The printed value of one expression.
  std::string Eval(const std::string& Expr) {
    // The text is pasted between the parentheses of Write, so it may hold several arguments
    // separated by commas, and width and precision suffixes such as ":0:2". Arguments are printed
    // without a gap: "Length('ä'), Length(AnsiUpperCase('ä'))" gives "22", two results of 2.
    std::string R = Run("Write(" + Expr + ");");
    return R;
  }
  // Compiles and runs each case separately, so an error that ends one script does not stop the
  // others. EXPECT_EQ lets the loop go on after a mismatch, and the streamed code tells which case
  // it was. The format settings in force at the time of the call apply.
  void CheckAll(std::initializer_list<Case> Cases) {
    for (const Case& C : Cases)
      EXPECT_EQ(Eval(C.Code), C.Expected) << C.Code;
  }

  // Shared by all runs of one test. A function or type declared on it stays known to the scripts
  // compiled after that.
  Compiler FC;
  // The defaults found by SetUp, held until TearDown reinstates them.
  TFormatSettingsPtr FSaved;
};

// These routines change or fold the case of ASCII letters alone: UpperCase leaves "ä" as it is,
// and SameText accepts 'Straße' against 'STRAßE' because the "ß" is the same on both sides, but
// rejects 'ä' against 'Ä'. The Unicode-aware counterparts are covered in UnicodeCaseMapping.
TEST_F(SystemUnit, TextRoutines) {
  // Positions count from 1 and 0 means not found, also for an empty pattern: Pos('lo', 'hello') is
  // 4, so the sum is 4 * 10 + 0 + 0 + 0 = 40. PosEx gives 0 for a start of 0 or past the end.
  // LastDelimiter looks for any one of the given characters, here the "." at 9. The padding
  // routines do not shorten a longer text, negative counts give an empty one, and IntToHex shows a
  // negative number with 64 bits whatever the digits asked for.
  CheckAll({
      {"Length('abc') + Length('')", "3"},
      {"Pos('lo', 'hello') * 10 + Pos('', 'x') + Pos('z', 'x') + Pos('xyz', 'xy')", "40"},
      {"AnsiPos('é', 'café')", "4"},
      {"PosEx('a', 'banana', 3)", "4"},
      {"PosEx('a', 'banana', 0)", "0"},
      {"PosEx('a', 'banana', 7)", "0"},
      {"LastDelimiter('/.', 'dir/file.txt')", "9"},
      {"UpperCase('abc ä') + LowerCase('XYZ Ä')", "ABC äxyz Ä"},
      {"UpCase('q')", "Q"},
      {"'[' + Trim(#9' x '#13#10) + '][' + TrimLeft('  x ') + '][' + TrimRight(' x  ') + ']'",
       "[x][x ][ x]"},
      {"StringOfChar('-', 3) + Replicate('=', 2) + StringOfChar('x', -1)", "---=="},
      {"QuotedStr('it''s') + AnsiQuotedStr('a\"b', '\"')", "'it''s'\"a\"\"b\""},
      {"IntToHex(255, 4) + ' ' + IntToHex(-1, 2) + ' ' + IntToHex(0, 0)",
       "00FF FFFFFFFFFFFFFFFF 0"},
      {"PadL('7', 3) + '|' + PadR('7', 3) + '|' + PadZ('7', 3) + '|' + PadZ('1234', 3)",
       "  7|7  |007|1234"},
      {"LeftStr('abcdef', 2) + RightStr('abcdef', 2) + MidStr('abcdef', 3, 2) + RightStr('ab', 9)",
       "abefcdab"},
      {"DupeString('ab', 3) + DupeString('x', 0)", "ababab"},
      {"CompareStr('a', 'B') > 0, CompareText('abc', 'ABD') < 0, CompareText('Ab', 'aB')",
       "TRUETRUE0"},
      {"CompareStr('ab', 'abc'), ' ', CompareText('b', 'a')", "-1 1"},
      {"SameText('Straße', 'STRAßE'), SameText('ä', 'Ä'), SameStr('a', 'A')", "TRUEFALSEFALSE"},
      {"BoolToStr(True) + BoolToStr(False) + BoolToStr(True, True) + BoolToStr(False, True)",
       "-10TrueFalse"},
      {"Int64ToStr(12345678901) + IntToStr(-5)", "12345678901-5"},
  });
}

// The two flags are independent: without rfReplaceAll the first match alone is replaced, and
// rfIgnoreCase decides which match is first. In 'Aa aA' that is the second character without the
// flag and the first with it.
TEST_F(SystemUnit, StringReplaceFlags) {
  CheckAll({
      {"StringReplace('a-b-c', '-', '+', [])", "a+b-c"},
      {"StringReplace('a-b-c', '-', '+', [rfReplaceAll])", "a+b+c"},
      {"StringReplace('Aa aA', 'a', 'x', [rfReplaceAll])", "Ax xA"},
      {"StringReplace('Aa aA', 'a', 'x', [rfReplaceAll, rfIgnoreCase])", "xx xx"},
      {"StringReplace('Aa aA', 'a', 'x', [rfIgnoreCase])", "xa aA"},
      // The replacement is not searched again, and an empty pattern changes nothing.
      {"StringReplace('aaa', 'a', 'aa', [rfReplaceAll])", "aaaaaa"},
      {"StringReplace('abc', '', 'x', [rfReplaceAll])", "abc"},
      // Case folding of whole characters: the match may differ in byte length.
      {"StringReplace('Привет, ПРИВЕТ!', 'привет', 'hi', [rfReplaceAll, rfIgnoreCase])", "hi, hi!"},
      {"StringReplace('ÄÖ äö', 'äö', '-', [rfReplaceAll, rfIgnoreCase])", "- -"},
  });
}

// Texts a script asks to grow beyond the runner's limit fail instead of
// exhausting memory.
TEST_F(SystemUnit, RunawayTextsAreErrors) {
  RunLimits Small;
  // 65536 bytes, small enough to be passed by short scripts: DupeString('ab', 40000) asks for
  // 80000, and replacing 1000 letters by 100 each asks for 100000.
  Small.MaxStringLength = 1 << 16;
  // The MaxInt case asks for 4294967294 bytes, a size that does not fit a signed 32-bit integer,
  // so the check has to hold for large products too. Replacement is tried with and without
  // rfIgnoreCase. The two endless loops double the text from 2 bytes and must hit the limit within
  // sixteen passes; without it they would not end.
  const char* Cases[] = {
      "S := DupeString('ab', 40000)",
      "S := DupeString('ab', MaxInt)",
      "S := PadL('x', 100000)",
      "S := Replicate('x', 100000)",
      "S := StringReplace(DupeString('a', 1000), 'a', DupeString('b', 100), [rfReplaceAll])",
      "S := StringReplace(DupeString('a', 1000), 'A', DupeString('b', 100), [rfReplaceAll, "
      "rfIgnoreCase])",
      "S := 'ab'; while True do Insert(S, S, 2)",
      "S := 'ab'; while True do SetLength(S, Length(S) * 2)",
  };
  // The trailing Write prints a length if the statement gets through, so a missed limit shows up
  // as a number in place of the error.
  for (const char* C : Cases)
    EXPECT_EQ(Run(std::string(C) + "; Write(Length(S));", "var S: String;", Small),
              "!EOutOfMemory: Out of memory: string too long")
        << C;
  // Growth below the limit still works: 100 letters become 200 under the same small setting.
  EXPECT_EQ(Run("S := StringReplace(DupeString('a', 100), 'a', 'bb', [rfReplaceAll]); "
                "Write(Length(S));",
                "var S: String;", Small),
            "200");
}

// The Ansi routines map case beyond ASCII, and the result may have more letters than the source,
// as "ß" becomes "SS". AnsiCompareText puts 'a' before 'B', although the byte value of "a" is the
// higher one.
TEST_F(SystemUnit, UnicodeCaseMapping) {
  CheckAll({
      {"AnsiUpperCase('straße äöü ёж')", "STRASSE ÄÖÜ ЁЖ"},
      {"AnsiLowerCase('ÄÖÜ ЁЖ ABC')", "äöü ёж abc"},
      {"AnsiCompareText('ÄBC', 'äbc'), ' ', AnsiCompareText('a', 'B') < 0", "0 TRUE"},
      {"AnsiCompareStr('a', 'b') < 0, AnsiSameText('ПРИВЕТ', 'привет'), AnsiSameStr('Я', 'я')",
       "TRUETRUEFALSE"},
      // Byte strings: Length counts bytes of UTF-8.
      {"Length('ä'), Length(AnsiUpperCase('ä'))", "22"},
  });
}

// Copy clamps its range as Delphi does; Delete does nothing outside the text;
// Insert clamps its position to the ends.
TEST_F(SystemUnit, CopyDeleteInsertOutOfRange) {
  // A start below 1 is moved to 1 and the count is kept, so Copy('abcdef', -5, 3) gives three
  // characters, not the part of the range that overlaps the text. A missing count means up to the
  // end.
  CheckAll({
      {"'[' + Copy('abcdef', 2, 3) + ']'", "[bcd]"},
      {"'[' + Copy('abcdef', 0, 2) + ']'", "[ab]"},
      {"'[' + Copy('abcdef', -5, 3) + ']'", "[abc]"},
      {"'[' + Copy('abcdef', 5, 100) + ']'", "[ef]"},
      {"'[' + Copy('abcdef', 7, 1) + ']'", "[]"},
      {"'[' + Copy('abcdef', 3, 0) + Copy('abcdef', 3, -1) + ']'", "[]"},
      {"'[' + Copy('abcdef', 4) + ']'", "[def]"},
      {"'[' + Copy('', 1, 1) + ']'", "[]"},
  });
  // Delete differs from Copy here: a position of 0 or less removes nothing instead of moving to 1,
  // while a count that is too large is cut at the end. StrGet and StrSet do not clamp at all and
  // raise ERangeError with the index. A negative SetLength empties the text.
  const Case Edits[] = {
      {"Delete(S, 2, 2)", "adef"},
      {"Delete(S, 0, 2)", "abcdef"},
      {"Delete(S, -1, 9)", "abcdef"},
      {"Delete(S, 5, 100)", "abcd"},
      {"Delete(S, 7, 1)", "abcdef"},
      {"Delete(S, 2, 0)", "abcdef"},
      {"Delete(S, 6, -3)", "abcdef"},
      {"Insert('XY', S, 3)", "abXYcdef"},
      {"Insert('XY', S, 0)", "XYabcdef"},
      {"Insert('XY', S, -4)", "XYabcdef"},
      {"Insert('XY', S, 7)", "abcdefXY"},
      {"Insert('XY', S, 99)", "abcdefXY"},
      {"Insert('', S, 2)", "abcdef"},
      {"Insert('Z', S, 6)", "abcdeZf"},
      {"StrSet('Z', 1, S)", "Zbcdef"},
      {"StrSet('Z', 7, S)", "!ERangeError: String index out of bounds (7)"},
      {"Write(StrGet(S, 6), ' ')", "f abcdef"},
      {"Write(StrGet(S, 0))", "!ERangeError: String index out of bounds (0)"},
      {"SetLength(S, 2)", "ab"},
      {"SetLength(S, 0)", ""},
      {"SetLength(S, -1)", ""},
  };
  // S is assigned in each script, and the final Write shows the text after the edit. A case that
  // writes something itself has that in front, as in "f abcdef"; one that raises ends before the
  // Write.
  for (const Case& C : Edits)
    EXPECT_EQ(Run("S := 'abcdef'; " + std::string(C.Code) + "; Write(S);", "var S: String;"),
              C.Expected)
        << C.Code;
}

TEST_F(SystemUnit, ConversionsFollowTheFormatSettings) {
  // Write of a plain real keeps its own layout with a ".", whatever the settings say. Currency
  // holds four decimals and takes ties to the even digit: 2,00025 becomes 2,0002 and 1,23455
  // becomes 1,2346. DateTimeToStr leaves out a time of midnight. Integer texts may carry a base
  // prefix: 'x1F' is 31, '&17' is octal 15 and '%101' is binary 5, together 51.
  CheckAll({
      {"FloatToStr(1.5) + ' ' + FloatToStr(-0.25) + ' ' + FloatToStr(100)", "1,5 -0,25 100"},
      {"StrToFloat('1,5') * 2", " 3.0000000000000000E+000"},
      {"StrToFloatDef('1.5', -1) = -1", "TRUE"},
      {"FormatFloat('0.00', 3.14159) + ' ' + FormatFloat('#,##0.0', 1234567.89)",
       "3,14 1 234 567,9"},
      {"FloatToStrF(1234.5, ffFixed, 15, 2) + ' ' + FloatToStrF(1234.5, ffNumber, 15, 1)",
       "1234,50 1 234,5"},
      {"CurrToStr(StrToCurr('12,34')) + ' ' + CurrToStr(2.5)", "12,34 2,5"},
      {"CurrToStr(StrToCurr('2,00025')) + ' ' + CurrToStr(StrToCurr('1,23455'))", "2,0002 1,2346"},
      {"FloatToStrF(8.665, ffFixed, 15, 2) + ' ' + Format('%.2f', [2.675])", "8,67 2,67"},
      {"Format('%x %.3d %s %s', [255, 7, True, 2.5])", "FF 007 True 2,5"},
      {"DateToStr(EncodeDate(2024, 3, 5)) + ' ' + TimeToStr(EncodeTime(7, 8, 9, 0))",
       "05.03.2024 07:08:09"},
      {"DateTimeToStr(EncodeDate(2024, 3, 5) + EncodeTime(13, 30, 0, 0))", "05.03.2024 13:30:00"},
      {"DateToStr(StrToDate('01. 02. 2024')) + ' ' + TimeToStr(StrToTime('1: 02'))",
       "01.02.2024 01:02:00"},
      {"DateTimeToStr(EncodeDate(2024, 3, 5))", "05.03.2024"},
      {"FormatDateTime('yyyy-mm-dd hh:nn:ss', StrToDateTime('05.03.2024 13:30:15'))",
       "2024-03-05 13:30:15"},
      {"DateToStr(StrToDate('5.3.2024'))", "05.03.2024"},
      {"FormatDateTime('hh:nn', StrToTime('07:05'))", "07:05"},
      {"StrToInt('42') + StrToInt(' -7') + StrToInt('$10') + StrToIntDef('x', 100)", "151"},
      {"StrToInt('x1F') + StrToIntDef('&17', 0) + StrToIntDef('%101', 0)", "51"},
      {"StrToInt64('9000000000') + StrToInt64Def('', 1)", "9000000001"},
      {"StrToBool('true'), StrToBool('0'), StrToBool('-1'), StrToBoolDef('maybe', True)",
       "TRUEFALSETRUETRUE"},
  });
  // Texts go into the array argument through variables: the parser's handling
  // of string constants in array constructors is tested with the parser.
  EXPECT_EQ(Run("A := 'xy'; B := 'ab'; Write(Format('%.2f|%d|%s|%5s|%-3s|%.1s', [1.5, 42, A, B, "
                "A, B]));",
                "var A, B: String;"),
            "1,50|42|xy|   ab|xy |a");
  // An Integer argument shows its 32 bits in %x and %u, an Int64 its 64; a
  // Cardinal stays positive in %d.
  EXPECT_EQ(Run("I := -5; S := -5; B := -5; J := -5; C := 4294967291;\n"
                "Write(Format('%x %u %.8x %d|', [-5, -5, -5, -5]));\n"
                "Write(Format('%x %u %x %x %d|', [I, I, S, B, I * 2]));\n"
                "Write(Format('%x %u %d|', [J, J, J]));\n"
                "Write(Format('%x %u %d|', [C, C, C]));\n"
                "Write(Format('%.20x %.40x %1:u', [I, J]));",
                "var I: Integer; S: SmallInt; B: ShortInt; J: Int64; C: Cardinal;"),
            "FFFFFFFB 4294967291 FFFFFFFB -5|FFFFFFFB 4294967291 FFFFFFFB FFFFFFFB -10|"
            "FFFFFFFFFFFFFFFB 18446744073709551611 -5|FFFFFFFB 4294967291 4294967291|"
            "00000000FFFFFFFB 000000000000000FFFFFFFFFFFFFFFB 18446744073709551611");
  // Texts that do not read are False, with the out value untouched.
  EXPECT_EQ(Run("I := 5; D := 2; T := 0;\n"
                "Write(TryStrToInt('12', I), I, TryStrToInt('1x', I), I, ' ');\n"
                "Write(TryStrToInt64('-3', J), J, ' ', TryStrToFloat('2.5', D), ' ', "
                "TryStrToFloat('2,5', D), ' ', D:0:1, ' ');\n"
                "Write(TryStrToDate('29.02.2023', T), TryStrToDate('29.02.2024', T), ' ', "
                "DateToStr(T), TryStrToTime('25:00', T), TryStrToDateTime('01.01.2000 10:00', T));",
                "var I: Integer; J: Int64; D: Double; T: TDateTime;"),
            "TRUE12FALSE12 TRUE-3 FALSE TRUE 2.5 FALSETRUE 29.02.2024FALSETRUE");

  // A copy of the server settings with some fields changed; whatever is not set here stays as the
  // server has it.
  TFormatSettings Dot = ServerFormatSettings();
  Dot.DecimalSeparator = '.';
  Dot.DateSeparator = '-';
  // The "/" in a date format stands for the date separator, not for itself, so with "-" set above
  // the date prints as 2024-03-05.
  Dot.ShortDateFormat = "yyyy/mm/dd";
  // The conversions must pick up defaults changed between two runs of the same compiler. TearDown
  // puts back the settings from before the test.
  SetDefaultFormatSettings(Dot);
  // The same texts now swap roles: '1.5' reads and '1,5' falls back to the default. 2.25 is exact
  // in binary, so "2.3" shows that Format rounds this tie away from zero, unlike Round and the
  // currency conversion.
  CheckAll({
      {"FloatToStr(1.5) + ' ' + FormatFloat('0.00', 2)", "1.5 2.00"},
      {"StrToFloat('1.5') = 1.5", "TRUE"},
      {"StrToFloatDef('1,5', -1) = -1", "TRUE"},
      {"DateToStr(EncodeDate(2024, 3, 5))", "2024-03-05"},
      {"Format('%.1f', [2.25])", "2.3"},
  });
}

TEST_F(SystemUnit, FailedConversionsRaiseConvertErrors) {
  // A number outside the 32-bit range fails like a text that is no number: 3000000000 is above
  // 2147483647, so StrToInt raises and StrToIntDef returns its default. '1.5' fails because the
  // decimal separator is ",", and a date must exist in the calendar, not just have the right
  // shape.
  CheckAll({
      {"StrToInt('abc')", "!EConvertError: \"abc\" is an invalid integer"},
      {"StrToInt('')", "!EConvertError: \"\" is an invalid integer"},
      {"StrToInt('3000000000')", "!EConvertError: \"3000000000\" is an invalid integer"},
      {"StrToIntDef('3000000000', -1)", "-1"},
      {"StrToInt64('12x')", "!EConvertError: \"12x\" is an invalid integer"},
      {"StrToFloat('abc')", "!EConvertError: \"abc\" is an invalid float"},
      {"StrToFloat('1.5')", "!EConvertError: \"1.5\" is an invalid float"},
      {"StrToCurr('x')", "!EConvertError: \"x\" is an invalid float"},
      {"StrToDate('31.02.2024')", "!EConvertError: \"31.02.2024\" is not a valid date format"},
      {"StrToTime('xx')", "!EConvertError: \"xx\" is not a valid time"},
      {"StrToDateTime('now')", "!EConvertError: \"now\" is not a valid date format"},
      {"StrToBool('maybe')", "!EConvertError: \"maybe\" is not a valid boolean."},
  });
  // The error is an EConvertError to the script too, with its message.
  EXPECT_EQ(Run("try StrToInt('12x'); except on E: EConvertError do Write(E.ClassName, ': ', "
                "E.Message); end;"),
            "EConvertError: \"12x\" is an invalid integer");
  // Just the class is checked, not the wording: "!EConvertError:" is 15 characters long.
  EXPECT_EQ(Eval("EncodeDate(2024, 13, 1)").substr(0, 15), "!EConvertError:");
  // Hours end at 23; 24 is not taken as midnight of the next day.
  EXPECT_EQ(Eval("EncodeTime(24, 0, 0, 0)").substr(0, 15), "!EConvertError:");
}

// A directive without its argument, or with an argument of the wrong kind, is
// an EConvertError naming the format; it never reads past the arguments.
TEST_F(SystemUnit, FormatWithMismatchedArguments) {
  // Arguments are not converted to suit the directive: an integer is refused for %f and a text for
  // %d. An index such as the 2 in '%2:s' counts from 0, so it asks for a third argument, and "*"
  // takes the width from the list, where it finds a text. An absurdly large width makes the
  // specifier itself invalid. Expected leaves out the class, which the loop adds.
  const Case Bad[] = {
      {"Format('%d', [S])", "Invalid argument index in format \"%d\""},
      {"Format('%s %s', [S])", "Invalid argument index in format \"%s %s\""},
      {"Format('%f', [1])", "Invalid argument index in format \"%f\""},
      {"Format('%d', [])", "Invalid argument index in format \"%d\""},
      {"Format('%2:s', [S])", "Invalid argument index in format \"%2:s\""},
      {"Format('%', [1])", "Invalid format specifier : \"%\""},
      {"Format('%*d', [S, 1])", "Invalid argument index in format \"%*d\""},
      {"Format('%99999999d', [1])", "Invalid format specifier : \"%99999999d\""},
  };
  for (const Case& B : Bad)
    EXPECT_EQ(Run("S := 'xy'; Write(" + std::string(B.Code) + ");", "var S: String;"),
              "!EConvertError: " + std::string(B.Expected))
        << B.Code;
  // The failure can be caught inside the script, and since Format raises before it returns, the
  // part already formatted for %s is not printed.
  EXPECT_EQ(Run("S := 'ab'; try Format('%s %d', [S]); except on E: EConvertError do "
                "Write('caught'); end;",
                "var S: String;"),
            "caught");
  // "%%" prints one percent sign and uses up no argument, so the 5 still goes to %d.
  CheckAll({{"Format('100%% %d', [5])", "100% 5"}, {"Format('no args', [])", "no args"}});
}

// Checks results and the class of each failure: EInvalidOp for a value outside the function's
// domain or too large for an integer result, EZeroDivide for Ln of 0 and for 0 to a negative
// power, EOverflow for a power too large for a real. Power reports these at run time even when its
// arguments are constants.
TEST_F(SystemUnit, RoundingAndMath) {
  // Round takes ties to the even neighbour, as Pascal's Round does.
  CheckAll({
      {"Round(0.5), ' ', Round(1.5), ' ', Round(2.5), ' ', Round(3.5)", "0 2 2 4"},
      {"Round(-0.5), ' ', Round(-1.5), ' ', Round(-2.5), ' ', Round(2.5000001)", "0 -2 -2 3"},
      {"Trunc(-2.7), ' ', Trunc(2.7), ' ', Int(-2.7):0:1, ' ', Frac(-2.75):0:2", "-2 2 -2.0 -0.75"},
      {"Abs(-3), ' ', Abs(-2.5):0:1, ' ', Sqr(4), ' ', Sqr(1.5):0:2", "3 2.5 16 2.25"},
      {"Sqrt(16):0:1, ' ', Exp(0):0:1, ' ', Ln(1):0:1, ' ', Pi:0:4", "4.0 1.0 0.0 3.1416"},
      {"Sin(0):0:1, ' ', Cos(0):0:1, ' ', ArcTan(1) * 4:0:4, ' ', Tan(0):0:1",
       "0.0 1.0 3.1416 0.0"},
      {"Power(2, 10):0:0, ' ', Power(2, -1):0:2, ' ', Power(0, 0):0:0, ' ', Power(9, 0.5):0:0",
       "1024 0.50 1 3"},
      {"Power(-8, 1/3)", "!EInvalidOp: Invalid floating point operation"},
      {"Power(0, -1)", "!EZeroDivide: Floating point division by zero"},
      {"Power(10, 400)", "!EOverflow: Floating point overflow"},
      {"Ceil(1.2), ' ', Floor(-1.2), ' ', Ceil(-1.2), ' ', Log10(1000):0:0", "2 -2 -1 3"},
      {"Min(3, 2), ' ', Max(3, 2), ' ', Min(1.5, 2):0:1, ' ', Max(1, 2.5):0:1", "2 3 1.5 2.5"},
      {"Max(Int64(5000000000), 1), ' ', Min(-1, 0)", "5000000000 -1"},
      {"Min('a', 1)", "[Error] T(3:11): Numeric expression expected"},
  });
  // Errors at run time (with constants the compiler reports them instead).
  const Case Errors[] = {
      {"Round(X * 1e30)", "!EInvalidOp: Invalid floating point operation"},
      {"Trunc(X * 1e20)", "!EInvalidOp: Invalid floating point operation"},
      {"Sqrt(-X)", "!EInvalidOp: Invalid floating point operation"},
      {"Ln(X - 1)", "!EZeroDivide: Floating point division by zero"},
      {"Ln(-X)", "!EInvalidOp: Invalid floating point operation"},
      {"Log10(-X)", "!EInvalidOp: Invalid floating point operation"},
      {"Ceil(X * 1e300)", "!EInvalidOp: Invalid floating point operation"},
  };
  // X is a variable so that the call is made at run time. With X = 1, X * 1e20 is beyond Int64,
  // which ends near 9.2e18, X - 1 is the zero given to Ln, and -X is the negative argument.
  for (const Case& E : Errors)
    EXPECT_EQ(Run("X := 1; Write(" + std::string(E.Code) + ");", "var X: Double;"), E.Expected)
        << E.Code;
  // With a constant argument the same fault is found during compilation, so the result is a
  // compile message with the position of Sqrt and has no "!".
  EXPECT_EQ(Eval("Sqrt(-1)"), "[Error] T(3:7): Invalid floating point operation");
  // Integer Min and Max stay integers: they can be assigned to an Integer.
  EXPECT_EQ(Run("I := Max(I, 7) + Min(2, 3); Write(I);", "var I: Integer;"), "9");
  EXPECT_EQ(Run("D := Max(I, 7); Write(D:0:1);", "var I: Integer; D: Double;"), "7.0");
}

TEST_F(SystemUnit, RandomStaysInRange) {
  // Each drawn N sets bit N of Seen, so 1023, the ten lowest bits, proves that all values from 0
  // to 9 came up. The chance of missing one in 2000 draws is far below anything observable, so the
  // random seed does not make the test unstable. Random without an argument stays below 1, and a
  // range of 1 or less gives 0.
  EXPECT_EQ(Run("Randomize; Bad := 0; Seen := 0;\n"
                "for I := 1 to 2000 do begin\n"
                "  N := Random(10); if (N < 0) or (N > 9) then Inc(Bad);\n"
                "  Seen := Seen or (1 shl N);\n"
                "  F := Random; if (F < 0) or (F >= 1) then Inc(Bad);\n"
                "end;\n"
                "Write(Bad, ' ', Seen, ' ', Random(0), ' ', Random(-5), ' ', Random(1));",
                "var I, N, Bad, Seen: Integer; F: Double;"),
            "0 1023 0 0 0");
}

TEST_F(SystemUnit, DatesAndTimes) {
  // Taking apart what was put together must return the same fields: the half second survives being
  // stored as a fraction of a day.
  EXPECT_EQ(Run("D := EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 58, 500);\n"
                "DecodeDate(D, Y, M, Dd); DecodeTime(D, H, N, S, Ms);\n"
                "Write(Y, '-', M, '-', Dd, ' ', H, ':', N, ':', S, '.', Ms, ' ', DayOfWeek(D));",
                "var D: TDateTime; Y, M, Dd, H, N, S, Ms: Word;"),
            "2024-2-29 23:59:58.500 5");
  // DayOfWeek counts from Sunday as 1. IncMonth keeps the day where the month has it and otherwise
  // takes the month's last day: 31 January goes to 29 February 2024, and 13 months back from 31
  // March 2024 is 28 February 2023. Day 0 is 30 December 1899 and times are fractions of a day, so
  // noon is 0.50.
  CheckAll({
      {"DayOfWeek(EncodeDate(2024, 1, 7)), DayOfWeek(EncodeDate(2024, 1, 1))", "12"},
      {"DateToStr(IncMonth(EncodeDate(2024, 1, 31)))", "29.02.2024"},
      {"DateToStr(IncMonth(EncodeDate(2024, 3, 31), -13))", "28.02.2023"},
      {"IsLeapYear(2000), IsLeapYear(1900), IsLeapYear(2024)", "TRUEFALSETRUE"},
      {"DateTimeToUnix(EncodeDate(1970, 1, 2)), ' ', DateToStr(UnixToDateTime(86400 * 365))",
       "86400 01.01.1971"},
      {"UnixToDateTime(-99999999999)", "!EConvertError: Invalid Unix time -99999999999"},
      {"EncodeDate(1899, 12, 30):0:1, ' ', EncodeTime(12, 0, 0, 0):0:2", "0.0 0.50"},
      {"FormatDateTime('dddd d mmmm yy', EncodeDate(2024, 3, 5))", "Tuesday 5 March 24"},
      {"(Date <= Now) and (Now - Date < 1) and (Time >= 0) and (Time < 1)", "TRUE"},
  });
  // A value far beyond any calendar is an error, not a wrong date.
  EXPECT_EQ(Run("X := 1e10; Write(DateToStr(X));", "var X: Double;"),
            "!EConvertError: Invalid date value 10000000000");
  // Before 0001-01-01 the calendar made up years such as 65519; a time on
  // that first day still decodes.
  EXPECT_EQ(Run("X := -700000; Write(DateToStr(X));", "var X: Double;"),
            "!EConvertError: Invalid date value -700000");
  // In a negative date value the fraction still counts forward from the start of its day:
  // -693593.5 is noon on day -693593, not half a day before it.
  EXPECT_EQ(Run("X := -693593.5; Write(FormatDateTime('dd.mm.yyyy hh:nn', X));", "var X: Double;"),
            "01.01.0001 12:00");
  // The failed first call leaves D at 1, and the second one overwrites it with the valid date.
  // Minute 60 is refused, not carried into the next hour.
  EXPECT_EQ(
      Run("D := 1; Write(TryEncodeDate(2023, 2, 29, D), D:0:0, TryEncodeDate(2023, 2, 28, D), "
          "' ', DateToStr(D), TryEncodeTime(1, 60, 0, 0, D));",
          "var D: TDateTime;"),
      "FALSE1TRUE 28.02.2023FALSE");
}

TEST_F(SystemUnit, VariantHelpers) {
  // An unset variant is Unassigned, which is a different state from Null: each of VarIsNull and
  // VarIsEmpty accepts one of them and rejects the other. VarToStr gives "True" where Write prints
  // "TRUE", follows the format settings for dates and turns Null into an empty text, while
  // VarToStrDef returns the fallback for it.
  EXPECT_EQ(Run("Write(VarType(Null) = varNull, VarType(Unassigned) = varEmpty, VarType(V) = "
                "varEmpty, ' ');\n"
                "V := 5; Write(VarType(V) = varInteger, ' ');\n"
                "V := Int64(5000000000); Write(VarType(V) = varInt64, ' ');\n"
                "V := 'x'; Write(VarType(V) = varString, VarIsStr(V), VarIsNumeric(V), ' ');\n"
                "V := 1.5; Write(VarType(V) = varDouble, VarIsNumeric(V), ' ');\n"
                "V := True; Write(VarType(V) = varBoolean, VarToStr(V), ' ');\n"
                "V := EncodeDate(2024, 1, 2); Write(VarType(V) = varDate, VarToStr(V), ' ');\n"
                "V := Null; Write(VarIsNull(V), VarIsEmpty(V), '[', VarToStr(V), ']', "
                "VarToStrDef(V, 'none'), ' ');\n"
                "V := Unassigned; Write(VarIsNull(V), VarIsEmpty(V), VarType(V) and varTypeMask);",
                "var V: Variant;"),
            "TRUETRUETRUE TRUE TRUE TRUETRUEFALSE TRUETRUE TRUETrue TRUE02.01.2024 TRUEFALSE[]none "
            "FALSETRUE0");
}

TEST_F(SystemUnit, RaiseExceptionAndItsHelpers) {
  // A custom error reaches the script as a plain Exception whose message is the parameter
  // unchanged. Inside the handler, ExceptionType and ExceptionParam give back what was raised.
  EXPECT_EQ(Run("try RaiseException(erCustomError, 'Bad value'); except on E: Exception do "
                "Write(E.ClassName, ': ', E.Message, ' ', ExceptionType = erCustomError, ' ', "
                "ExceptionParam); end;"),
            "Exception: Bad value TRUE Bad value");
  // The kind's text and the parameter are joined by ": ", and an empty parameter drops the colon
  // too. A custom error has no text of its own, so the parameter stands alone.
  EXPECT_EQ(Eval("ExceptionToString(erCustomError, 'x') + '|' + ExceptionToString(erDivideByZero, "
                 "'') + '|' + ExceptionToString(erOutOfRange, '7') + '|' + "
                 "ExceptionToString(erException, 'boom')"),
            "x|Division by zero|Out of range: 7|Exception: boom");
  // Kinds of the engine's own failures are caught by the classes it raises for them.
  EXPECT_EQ(Run("try RaiseException(erDivideByZero, ''); except on E: EDivByZero do "
                "Write(E.Message); end;"),
            "Division by zero");
  EXPECT_EQ(Run("try RaiseException(erOutOfRange, 'idx'); except on E: ERangeError do "
                "Write(E.Message); end;"),
            "Out of range: idx");
  // Exceptions not raised by RaiseException have a kind and their message as the parameter.
  EXPECT_EQ(
      Run("try I := 0; I := 1 div I; except Write(ExceptionType = erDivideByZero, ' '); end;\n"
          "try StrToInt('q'); except Write(ExceptionType = erException, ' ', "
          "ExceptionParam); end;\n"
          "Write(' ', ExceptionType = erNoError, '[', ExceptionParam, ']');",
          "var I: Integer;"),
      "TRUE TRUE \"q\" is an invalid integer TRUE[]");
  // Uncaught, a raised error ends the run with its text.
  EXPECT_EQ(Run("RaiseException(erCustomError, 'Stop here');"), "!Exception: Stop here");
  // RaiseLastException passes on the error being handled with its class and message, so it ends
  // the run as if it had not been caught.
  EXPECT_EQ(Run("try RaiseException(erCustomError, 'again'); except RaiseLastException; end;"),
            "!Exception: again");
  // The raised error reaches the host as its own class with the kind.
  ASSERT_TRUE(FC.Compile("procedure P; begin RaiseException(erTypeMismatch, 'x'); end;", "T"));
  // Uses a runner directly, because Run would reduce the exception to text and lose its type and
  // kind.
  Runner R(FC.Output());
  try {
    // A script error comes out of this call as a C++ exception. Returning normally is therefore a
    // failure, recorded on the next line; an exception of another type is not caught here and
    // fails the test through gtest.
    R.TryCall("P", {});
    ADD_FAILURE() << "no exception";
  } catch (const ERaisedError& E) {
    // The kind is kept beside the class, so the host can tell a raised type mismatch by its kind
    // while scripts catch it by the class name EInvalidCast.
    EXPECT_EQ(E.Kind(), TScriptErrorKind::erTypeMismatch);
    EXPECT_STREQ(E.ClassName(), "EInvalidCast");
    EXPECT_EQ(E.Message(), "Type mismatch: x");
  }
}

TEST_F(SystemUnit, OrdinalIntrinsics) {
  EXPECT_EQ(
      Run("Init; I := 5; Inc(I); Inc(I, 10); Dec(I, 3); B := 255; Inc(B); C := 'a'; Inc(C, 2);\n"
          "Bump(I); Bump(I);\n"
          "Write(I, ' ', B, ' ', C, ' ', Ord(C), ' ', Chr(66), ' ', Succ(C), Pred(C), ' ',\n"
          "  Low(Integer), ' ', High(Byte), ' ', Low(TColor3), ' ', High(TColor3), ' ', "
          "Succ(cRed), ' ',\n  Low(S), High(S), ' ', Low(A), High(A), ' ', Length(A), "
          "GetArrayLength(A));",
          "type TColor3 = (cRed, cGreen, cBlue);\n"
          "var I: Integer; B: Byte; C: Char; S: String; A: array of Integer;\n"
          "procedure Bump(var X: Integer); begin Inc(X, 100); end;\n"
          "procedure Init; begin S := 'abc'; SetArrayLength(A, 4); end;\n"),
      "213 0 c 99 B db -2147483648 255 cRed cBlue cGreen 13 03 44");
}

// The first pass stores 1 in A[0], and the resize copies that into the new array. The loop goes on
// to write 2 and 3 into the old one, so the script still reads 1.
TEST_F(SystemUnit, ForLoopOverAnArrayElementTheBodyResizes) {
  // The loop counts in the array it started with; the script's array is a
  // new one after SetLength.
  EXPECT_EQ(Run("SetLength(A, 3);\nfor A[0] := 1 to 3 do SetLength(A, 100000);\n"
                "Write(Length(A), ' ', A[0]);",
                "var A: array of Integer;"),
            "100000 1");
  // Here the body drops the script's reference altogether. The array being counted in has to stay
  // alive until the loop ends, or the next step would write to freed memory.
  EXPECT_EQ(Run("SetLength(A, 1);\nfor A[0] := 5 downto 1 do A := nil;\nWrite(Length(A));",
                "var A: array of Integer;"),
            "0");
}

// Currency is a 64-bit integer scaled by 10000, so it ends at 922337203685477.5807. That is why
// 900000000000000 fits but its double does not, and why High(Int64) cannot be converted at all.
TEST_F(SystemUnit, ArithmeticAtTheLimitsOfItsTypes) {
  // Ordinals wrap past the ends of Int64 as the operators do; currency that
  // does not fit is the platform's invalid-operation error, never undefined
  // arithmetic.
  const Case Cases[] = {
      {"Succ(I)", "-9223372036854775808"},
      {"Pred(-I - 1)", "9223372036854775807"},
      {"Succ(High(Int64))", "-9223372036854775808"},
      {"Pred(Low(Int64))", "9223372036854775807"},
      {"C + I", "!EInvalidOp: Invalid floating point operation"},
      {"V + V", "!EInvalidOp: Invalid floating point operation"},
      {"V - (-V)", "!EInvalidOp: Invalid floating point operation"},
  };
  // Each script sets up all three variables. V holds a Currency, so its cases cover the arithmetic
  // of variants, and "-I - 1" reaches the lowest Int64 without overflowing on the way.
  for (const Case& C : Cases)
    EXPECT_EQ(
        Run("I := High(Int64); C := 900000000000000; V := C; Write(" + std::string(C.Code) + ");",
            "var I: Int64; C: Currency; V: Variant;"),
        C.Expected)
        << C.Code;
  // A plain assignment converts as well, so the range is checked there and not just in arithmetic.
  EXPECT_EQ(Run("C := I;", "var C: Currency; I: Int64 = 9223372036854775807;"),
            "!EInvalidOp: Invalid floating point operation");
  // C is brought in two steps to -922337203685477.5808, the lowest Currency. It has no positive
  // counterpart, so the negation is what fails, here on a variant.
  EXPECT_EQ(Run("C := -922337203685477; D := 0.5808; C := C - D; V := C; V := -V;",
                "var C, D: Currency; V: Variant;"),
            "!EInvalidOp: Invalid floating point operation");
  // The same negation on a typed Currency variable.
  EXPECT_EQ(Run("C := -922337203685477; D := 0.5808; C := C - D; C := -C;", "var C, D: Currency;"),
            "!EInvalidOp: Invalid floating point operation");
  // An array indexed by the whole of Int64 would have 2 to the power of 64 elements, so it is
  // refused at compile time, at the position of the index type.
  EXPECT_EQ(Run("", "var A: array[Int64] of Byte;"), "[Error] T(1:14): Array type too large");
  // The indexes next to the bounds, and the two extremes, where subtracting the lower bound could
  // overflow: High(Int64) minus -2 does not fit in Int64.
  const Case Indexes[] = {{"High(Int64)", "9223372036854775807"},
                          {"Low(Int64)", "-9223372036854775808"},
                          {"-3", "-3"},
                          {"3", "3"}};
  // The message must show the index as the script gave it, not its offset from the lower bound -2.
  for (const Case& C : Indexes)
    EXPECT_EQ(Run("I := " + std::string(C.Code) + "; A[I] := 1;",
                  "var A: array[-2..2] of Integer; I: Int64;"),
              "!ERangeError: Array index out of bounds (" + std::string(C.Expected) + ")")
        << C.Code;
}

// The host functions return fixed texts and ignore their arguments, so the output tells which
// implementation was called.
TEST_F(SystemUnit, HostDeclarationsReplaceTheBuiltIns) {
  // The script API declares some of these routines again; its declaration wins
  // without a duplicate-identifier error.
  FC.DeclareFunction("function Format(const Fmt: String; const Args: array of const): String",
                     [](HostCall& H) { H.Result = MakeStr("host format"); });
  // Types can be replaced too. The flag type comes first because the set refers to it, and both
  // precede the function whose signature uses the set.
  FC.DeclareType("TReplaceFlag", "(rfReplaceAll, rfIgnoreCase)");
  FC.DeclareType("TReplaceFlags", "set of TReplaceFlag");
  FC.DeclareFunction(
      "function StringReplace(const S, OldPattern, NewPattern: string; Flags: TReplaceFlags): "
      "string",
      [](HostCall& H) { H.Result = MakeStr("host replace"); });
  // QuotedStr was not declared again and still works as the built-in, so replacing some routines
  // leaves the others in place.
  EXPECT_EQ(Eval("Format('%d', [1]) + ', ' + StringReplace('aa', 'a', 'b', [rfReplaceAll]) + ', ' "
                 "+ QuotedStr('q')"),
            "host format, host replace, 'q'");
  // A replaced name counts as a host function, while one that is merely built in does not.
  EXPECT_TRUE(FC.IsHostFunction("Format"));
  EXPECT_FALSE(FC.IsHostFunction("QuotedStr"));
  // A script may name its own routine like a built-in one.
  EXPECT_EQ(Run("Write(PadL('x', 3));",
                "function PadL(const S: String; N: Integer): String; begin Result := '<' + S; "
                "end;"),
            "<x");
}

} // namespace
} // namespace kx::pascal
