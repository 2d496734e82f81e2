// The global functions as scripts call them, a table per group.
#include "ScriptApiRun.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kx::test {
namespace {

// Expected texts hold one line per Trace call, and a script error ends them with a line that
// starts with "! ". Dates print as day.month.year, so StrToDate takes 05.11.2023 and refuses
// 2023-11-05.
TEST(ScriptApiGlobals, Dates) {
  // 29 February 2024 is a leap day, so adding 1 must give 3/1. It was a Thursday, which DayOfWeek
  // reports as 5 because it counts from Sunday as 1. The Try functions report an impossible date
  // such as 29 February 2023 through their result instead of raising an error.
  RunApiCases({
      {"EncodeAndFormat",
       "procedure Main; var D: TDateTime; Y, M, Dd: Word; begin D := EncodeDate(2024, 2, 29); "
       "Trace(DateToStr(D)); DecodeDate(D + 1, Y, M, Dd); Trace(IntToStr(M) + '/' + IntToStr(Dd)); "
       "Trace(FormatDateTime('yyyy-mm-dd hh:nn', D + EncodeTime(13, 5, 0, 0))); "
       "Trace(IntToStr(DayOfWeek(D))); end;",
       "29.02.2024\n3/1\n2024-02-29 13:05\n5"},
      {"TryEncodeFails",
       "procedure Main; var D: TDateTime; begin if not TryEncodeDate(2023, 2, 29, D) then "
       "Trace('no'); if TryEncodeTime(23, 59, 59, 999, D) then Trace('yes'); end;",
       "no\nyes"},
      {"StrToDateReadsTheShortFormat",
       "procedure Main; begin Trace(FormatDateTime('yyyy-mm-dd', StrToDate('05.11.2023'))); "
       "StrToDate('2023-11-05'); end;",
       "2023-11-05\n! \"2023-11-05\" is not a valid date format"},
  });
}

// The differences are whole units, cut off and not rounded. Dates are fractions of a day in
// floating point, so 10.5 s minus 0.5 s could come out slightly below 10 and be cut to 9; the
// SameMillisecond case guards against that. Years and months are counted by average length: 1826
// days divided by 365.25 is just under 5 and gives 4, and the 30 days from 31 January to 1 March
// 2024 are less than an average month, so they give 0.
TEST(ScriptApiGlobals, DateArithmetic) {
  // Adding months or years clamps to the last day of the month: 31 January plus a month is 29
  // February 2024, and a year later 28 February 2025. In the overflow case 357913942 years are
  // 4294967304 months, 8 more than 2 to the power 32, so a 32-bit product would wrap to 8 months
  // and pass unnoticed. DayOfTheWeek counts from Monday as 1, so Wednesday 15 May 2024 is 3,
  // unlike DayOfWeek above. The decimal sign at start-up is a comma, hence the refused 1.5.
  RunApiCases({
      {"OneDayApartAtTheSameTime",
       "procedure Main; var A, B: TDateTime; begin A := EncodeDate(2024, 1, 1) + "
       "EncodeTime(10, 0, 0, 0); B := EncodeDate(2024, 1, 2) + EncodeTime(10, 0, 0, 0); "
       "Trace(IntToStr(DaysBetween(B, A))); Trace(IntToStr(HoursBetween(A, B))); "
       "Trace(IntToStr(WeeksBetween(A, B))); end;",
       "1\n24\n0"},
      {"SameMillisecondKeepsWholeUnits",
       "procedure Main; var D: TDateTime; begin D := EncodeDate(2020, 5, 5); "
       "Trace(IntToStr(SecondsBetween(D + EncodeTime(0, 0, 10, 500), D + EncodeTime(0, 0, 0, "
       "500)))); "
       "Trace(IntToStr(MinutesBetween(D, D + EncodeTime(0, 3, 0, 0)))); "
       "Trace(IntToStr(MilliSecondsBetween(D, D + EncodeTime(0, 0, 1, 250)))); end;",
       "10\n3\n1250"},
      {"YearsAndMonthsByTheApproximateRule",
       "procedure Main; begin Trace(IntToStr(YearsBetween(EncodeDate(2020, 1, 1), "
       "EncodeDate(2024, 12, 31)))); Trace(IntToStr(MonthsBetween(EncodeDate(2024, 1, 31), "
       "EncodeDate(2024, 3, 1)))); end;",
       "4\n0"},
      {"AddAndParts",
       "procedure Main; var D: TDateTime; begin D := AddMonth(EncodeDate(2024, 1, 31), 1); "
       "Trace(FormatDateTime('yyyy-mm-dd', D)); D := AddYear(D, 1); Trace(IntToStr(YearOf(D)) + "
       "' ' + IntToStr(MonthOf(D)) + ' ' + IntToStr(DayOf(D))); "
       "D := AddHour(AddMinute(AddSecond(D, 5), 2), 25); "
       "Trace(FormatDateTime('yyyy-mm-dd hh:nn:ss', D)); Trace(IntToStr(HourOf(D)) + ' ' + "
       "IntToStr(MinuteOf(D)) + ' ' + IntToStr(SecondOf(D))); "
       "Trace(FormatDateTime('yyyy-mm-dd', AddWeek(AddDay(D, -1), 1))); end;",
       "2024-02-29\n2025 2 28\n2025-03-01 01:02:05\n1 2 5\n2025-03-07"},
      {"CountsBeyondTheCalendarFail",
       "procedure Main; var D: TDateTime; begin D := EncodeDate(2024, 1, 1); "
       "try AddSecond(D, 9223372036854775807); except Trace(ExceptionParam); end; "
       "try AddHour(D, -9223372036854775807); except Trace(ExceptionParam); end; "
       "Trace(FormatDateTime('yyyy-mm-dd', AddYear(D, 357913942))); end;",
       "The date moved by 9223372036854775807 falls outside the years 1 to 9999\n"
       "The date moved by -9223372036854775807 falls outside the years 1 to 9999\n"
       "! IncMonth: 4294967304 months are out of range"},
      {"CalendarHelpers",
       "procedure Main; var D: TDateTime; begin D := EncodeDate(2024, 5, 15); "
       "Trace(FormatDateTime('yyyy-mm-dd', BeginQuarter(D)) + ' ' + "
       "FormatDateTime('yyyy-mm-dd', EndQuarter(D)) + ' ' + IntToStr(QuarterOf(D))); "
       "Trace(FormatDateTime('yyyy-mm-dd', BeginMonth(D)) + ' ' + "
       "FormatDateTime('yyyy-mm-dd', EndMonth(D)) + ' ' + FormatDateTime('yyyy-mm-dd', "
       "EndYear(D))); "
       "Trace(IntToStr(DayOfTheWeek(D)) + ' ' + IntToStr(WeekOf(D))); end;",
       "2024-04-01 2024-06-30 2\n2024-05-01 2024-05-31 2024-12-31\n3 20"},
      {"TextConversionsUnderTheStartUpSettings",
       "procedure Main; var F: Double; T: TDateTime; I: LongInt; begin "
       "if not TryStrToFloat('1.5', F) then Trace('point refused'); "
       "if TryStrToFloat('1,5', F) then Trace(FloatToStr(F)); "
       "if TryStrToTime('10:30', T) then Trace(TimeToStr(T)); "
       "if not TryStrToInt('x', I) then Trace('not int'); "
       "Trace(FormatDateTime('yyyy-mm-dd hh:nn', StrToDateTime('02.03.2024 04:05'))); "
       "Trace(FormatFloat('0.00', 2.5)); StrToTime('25:99'); end;",
       "point refused\n1,5\n10:30:00\nnot int\n2024-03-02 04:05\n2,50\n! \"25:99\" is not a valid "
       "time"},
  });
}

// Positions and lengths count characters, not bytes: the six Cyrillic letters take 12 bytes in
// UTF-8. A byte-based version would report 12 and could cut a letter in half.
TEST(ScriptApiGlobals, Utf8Text) {
  // Deleting two characters from position 2 leaves the first letter and the last three, and
  // inserting the same two at position 2 restores the word. UTF8Pos returns 0 when its start lies
  // past the sole match. Without rfReplaceAll just the first match changes, and without
  // rfIgnoreCase the case must agree.
  RunApiCases({
      {"LengthPosCopy",
       "procedure Main; begin Trace(IntToStr(UTF8Length('Привет'))); "
       "Trace(IntToStr(UTF8Pos('в', 'Привет', 1))); Trace(IntToStr(UTF8Pos('П', 'Привет', 2))); "
       "Trace(UTF8Copy('Привет', 2, 3)); end;",
       "6\n4\n0\nрив"},
      {"DeleteAndInsert",
       "procedure Main; var S: String; begin S := 'Привет'; UTF8Delete(S, 2, 2); Trace(S); "
       "UTF8Insert('ри', S, 2); Trace(S); end;",
       "Пвет\nПривет"},
      {"ReplaceIgnoringCase",
       "procedure Main; begin "
       "Trace(UTF8StringReplace('АбвАбв', 'аб', 'x', [rfReplaceAll, rfIgnoreCase])); "
       "Trace(UTF8StringReplace('АбвАбв', 'Аб', 'x', [])); "
       "Trace(StringReplace('a-b-c', '-', '+', [rfReplaceAll])); end;",
       "xвxв\nxвАбв\na+b+c"},
      {"CaseAndCompare",
       "procedure Main; begin Trace(UTF8UpperCase('ёж') + UTF8LowerCase('ЁЖ')); "
       "if Utf8CompareText('ЁЖ', 'ёж') = 0 then Trace('same'); "
       "if UTF8CompareStr('а', 'б') < 0 then Trace('less'); end;",
       "ЁЖёж\nsame\nless"},
      {"CodePagesKeepUtf8AndAscii",
       "procedure Main; begin Trace(WinCPToUtf8('abc') + Utf8ToWinCP('abc')); "
       "Trace(UTF16ToUTF8(UTF8ToUTF16('Ёж'))); end;",
       "abcabc\nЁж"},
  });
}

// RoundTo takes a positive number of decimal places here, so 2 turns 2.345 into 2,35. Frac keeps
// the sign of its argument. A tolerance of 0 in SameValue does not ask for exact equality, since
// 0.1 + 0.2 differs from 0.3 in its last bits and still counts as the same.
TEST(ScriptApiGlobals, NumbersAndStrings) {
  // Random draws cannot be compared with fixed text, so the script counts draws outside 0 to 2 and
  // expects none. SplitStr drops the old contents of the list: a;b; gives three items, the last
  // one empty, while an empty text gives none. The attribute sum 1040 is 16 for a folder plus 1024
  // for a link.
  RunApiCases({
      {"Rounding",
       "procedure Main; begin Trace(FloatToStr(RoundTo(2.345, 2))); "
       "Trace(FloatToStr(Frac(-2.25))); "
       "Trace(FloatToStr(Power(2, 10))); Trace(FillZeros(7, 3)); Trace(IntToHex(255, 4)); end;",
       "2,35\n-0,25\n1024\n007\n00FF"},
      {"SameValueAndRandom",
       "procedure Main; var I, N: Integer; begin if SameValue(0.1 + 0.2, 0.3, 0) then "
       "Trace('same'); "
       "if not SameValue(1, 1.1, 0.01) then Trace('differs'); N := 0; "
       "for I := 1 to 50 do if (Random(3) < 0) or (Random(3) > 2) then N := N + 1; "
       "Trace(IntToStr(N)); end;",
       "same\ndiffers\n0"},
      {"SplitStrKeepsTheTrailingEmptyItem",
       "procedure Main; var L: TStringList; begin L := TStringList.Create; L.Add('old'); "
       "SplitStr('a;b;', ';', L); Trace(IntToStr(L.Count) + ' ' + L[0] + L[1] + '[' + L[2] + ']'); "
       "SplitStr('', ';', L); Trace(IntToStr(L.Count)); L.Free; end;",
       "3 ab[]\n0"},
      {"FormatAndLineEnding",
       "procedure Main; begin Trace(Format('%s=%d', ['a', 5])); "
       "if LineEnding = #10 then Trace('lf'); Trace(IntToStr(faDirectory + faSymLink)); end;",
       "a=5\nlf\n1040"},
  });
}

// Digests come back as lowercase hex. In the third HMAC key #11 is a decimal code, that is byte 0B
// in hex, repeated 20 times.
TEST(ScriptApiGlobals, HashesAndEncodings) {
  // Three bytes fill four Base64 characters, so two bytes need one = and a single byte needs two.
  // The second argument of DecodeBase64 turns on strict reading: the blank in TW E= is skipped
  // with False and raises an error with True. Decoding a URL element leaves + alone, and an
  // incomplete or non-hex escape loses just its percent sign, so %zz becomes zz and %4 becomes 4.
  RunApiCases({
      {"Digests", "procedure Main; begin Trace(EncodeMD5('abc')); Trace(EncodeSHA1('abc')); end;",
       "900150983cd24fb0d6963f7d28e17f72\na9993e364706816aba3e25717850c26c9cd0d89d"},
      {"HmacOfTheReferenceVectors",
       "procedure Main; begin Trace(HMACMD5('Jefe', 'what do ya want for nothing?')); "
       "Trace(HMACSHA1('Jefe', 'what do ya want for nothing?')); "
       "Trace(HMACSHA1(StringOfChar(#11, 20), 'Hi There')); end;",
       "750c783e6ab0b503eaa86e310a5db738\neffcdf6ae5eb2fa2d27416d5f184df9c259a7c79\n"
       "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"Base64",
       "procedure Main; begin Trace(EncodeBase64('Man') + ' ' + EncodeBase64('Ma') + ' ' + "
       "EncodeBase64('M')); Trace(DecodeBase64('TW E=', False) + DecodeBase64('TWFu', True)); "
       "DecodeBase64('TW E=', True); end;",
       "TWFu TWE= TQ==\nMaMan\n! Invalid character in Base64 text"},
      {"UrlElements",
       "procedure Main; begin Trace(EncodeURLElement('a b_c/д~')); "
       "Trace(DecodeURLElement('a+b%41%zz%4')); end;",
       "a%20b%5Fc%2F%D0%B4%7E\na+bAzz4"},
  });
}

TEST(ScriptApiGlobals, Variants) {
  // Nz replaces Null but keeps a real 0, which together trace as 50. A Null condition in IIF is an
  // error and does not count as False. The digits 102 are three results in a row: one dimension,
  // lower bound 0 and upper bound 2 for three elements. VarCast and VarAsType really change the
  // type, as 12 + 1 adds up to 13 while 3 + 'x' joins text.
  RunApiCases({
      {"NzAndIif",
       "procedure Main; begin Trace(VarToStr(Nz(Null, 5)) + VarToStr(Nz(0, 5))); "
       "Trace(VarToStr(IIF(True, 'y', 'n')) + VarToStr(IIF(1 > 2, 'y', 'n'))); "
       "IIF(Null, 1, 2); end;",
       "50\nyn\n!  A null is detected. Verify that all operands of the logical expression have a "
       "specific values (not empty). To ensure a certain value, use function NZ or an additional "
       "null check. See also function NULL."},
      {"CastsAndArrays",
       "procedure Main; var V: Variant; begin VarCast(V, '12', varInteger); Trace(VarToStr(V + "
       "1)); "
       "V := VarAsType(3, varString); Trace(V + 'x'); V := VarArrayOf([1, 'a', 2.5]); "
       "Trace(IntToStr(VarArrayDimCount(V)) + IntToStr(VarArrayLowBound(V, 1)) + "
       "IntToStr(VarArrayHighBound(V, 1))); if not VarIsNothing(V) then Trace('something'); end;",
       "13\n3x\n102\nsomething"},
  });
}

// Changing the copy S has no effect until SetFormatSettings is called. The script restores the old
// settings in a finally block, and the last line, 1,5, shows that the comma is back.
TEST(ScriptApiGlobals, FormatSettingsAndServices) {
  // The GUID text has 36 characters, so it comes without braces, and character 15 is the version
  // digit, 4 for a random GUID. The folder and the build date vary between machines, so the script
  // checks just a trailing slash and a lower bound.
  RunApiCases({
      {"ChangedSettingsApplyUntilRestored",
       "procedure Main; var Old, S: TFormatSettings; F: Double; begin Old := GetFormatSettings; "
       "S := Old; S.DecimalSeparator := '.'; S.LongMonthNames[1] := 'Jan!'; SetFormatSettings(S); "
       "try if TryStrToFloat('1.5', F) then Trace(FloatToStr(F)); "
       "Trace(GetFormatSettings.LongMonthNames[1]); finally SetFormatSettings(Old); end; "
       "Trace(FormatFloat('0.0', 1.5)); end;",
       "1.5\nJan!\n1,5"},
      {"GuidAndFolders",
       "procedure Main; var G: String; begin G := CreateGUIDString; "
       "Trace(IntToStr(Length(G)) + ' ' + Copy(G, 15, 1)); "
       "if Copy(GetAppDir, Length(GetAppDir), 1) = '/' then Trace('slash'); "
       "if GetBuildDate > EncodeDate(2020, 1, 1) then Trace('built'); end;",
       "36 4\nslash\nbuilt"},
      {"AmountsInWords", "procedure Main; begin Trace(RurToWords(1)); end;",
       "один рубль 00 копеек"},
  });
}

// A dot in a folder name is no extension, so /a.b/c gives an empty one, and ExtractFileNameOnly
// removes the last extension alone: d.tar.gz becomes d.tar.
TEST(ScriptApiGlobals, Files) {
  // DebugFile appends its value and a line feed: 42 and x make 3 + 2 = 5 bytes. CopyFile with an
  // empty set refuses both a missing folder and an existing target. The list is sorted because
  // folders are read in no fixed order, and its text ends with a line break of its own, hence the
  // blank lines in the expected text. FileAge gives -1 for a missing file. The year 2040 lies past
  // January 2038, where a signed 32-bit count of seconds ends.
  RunApiCases({
      {"NamesAndPaths",
       "procedure Main; begin Trace(ExtractFileName('/a/b.c/d.txt') + ' ' + "
       "ExtractFileNameOnly('/a/d.tar.gz') + ' ' + ExtractFileExt('/a.b/c') + '|' + "
       "ExtractFilePath('/a/b/c') + ' ' + ExtractFileDir('/a/b/c') + ' ' + "
       "ChangeFileExt('x/y.txt', '.csv')); "
       "Trace(IncludeTrailingPathDelimiter('/a') + ' ' + ExcludeLeadingPathDelimiter('/a/') + ' ' "
       "+ "
       "ExpandFileName('../b/./c.txt', '/x/y')); end;",
       "d.txt d.tar |/a/b/ /a/b x/y.csv\n/a/ a/ /x/b/c.txt"},
      {"CreateCopyRenameDelete",
       "procedure Main; var L: TStringList; begin "
       "if ForceDirectories('%DIR%a/b') then Trace('forced'); DebugFile('%DIR%a/b/f.txt', 42); "
       "DebugFile('%DIR%a/b/f.txt', 'x'); Trace(IntToStr(FileSize('%DIR%a/b/f.txt'))); "
       "if not CopyFile('%DIR%a/b/f.txt', '%DIR%c/g.txt', []) then Trace('no folder'); "
       "if CopyFile('%DIR%a/b/f.txt', '%DIR%c/g.txt', [cffCreateDestDirectory]) then "
       "Trace('copied'); "
       "if not CopyFile('%DIR%a/b/f.txt', '%DIR%c/g.txt', []) then Trace('exists'); "
       "if RenameFile('%DIR%c/g.txt', '%DIR%c/h.log') then Trace('renamed'); "
       "L := TStringList.Create; FindAllFiles(L, '%DIR%', '*.txt;*.log', True, faDirectory); "
       "L.Sort; Trace(L.Text); L.Clear; FindAllDirectories(L, '%DIR%a', True); Trace(L.Text); "
       "if DeleteFile('%DIR%c/h.log') and RemoveDir('%DIR%c') and not DirectoryExists('%DIR%c') "
       "then Trace('removed'); if FileExists('%DIR%a/b/f.txt') and not FileExists('%DIR%a') then "
       "Trace('exists only as file'); Trace(IntToStr(FileGetAttr('%DIR%a') and faDirectory)); end;",
       "forced\n5\nno folder\ncopied\nexists\nrenamed\n%DIR%a/b/f.txt\n%DIR%c/h.log\n\n%DIR%a/b\n\n"
       "removed\nexists only as file\n16"},
      {"FileDates",
       "procedure Main; var D: TDateTime; begin DebugFile('%DIR%f', ''); "
       "D := EncodeDate(2001, 2, 3) + EncodeTime(4, 5, 6, 0); "
       "if FileSetDate('%DIR%f', DateTimeToFileDate(D)) = 0 then "
       "Trace(FormatDateTime('yyyy-mm-dd hh:nn:ss', FileDateToDateTime(FileAge('%DIR%f')))); "
       "Trace(IntToStr(FileAge('%DIR%missing'))); DateTimeToFileDate(EncodeDate(2040, 1, 1)); end;",
       "2001-02-03 04:05:06\n-1\n! The date 2040-01-01 00:00:00 is outside the range of file "
       "dates"},
      {"TempFileNamesAreUnguessable",
       "procedure Main; var A, B: String; begin A := GetTempFileName; B := GetTempFileName; "
       "if A <> B then Trace('differ'); if Copy(A, 1, Length(GetTempDir)) = GetTempDir then "
       "Trace(IntToStr(Length(ExtractFileName(A)))); end;",
       "differ\n39"},
  });
}

// A link from a folder back to its parent is listed but not entered.
TEST(ScriptApiGlobals, FolderLinkLoopIsNotEntered) {
  const std::string Dir = ApiScratchFolder();
  std::filesystem::create_directories(Dir + "a/b");
  // The link closes a loop: a/b/up leads back to a, so a walk that followed it would find
  // a/b/up/b/up and so on.
  std::filesystem::create_directory_symlink(Dir + "a", Dir + "a/b/up");
  // The script writes f.txt itself before searching. Entering the link would add a second path,
  // a/b/up/b/f.txt, to the first list. That list holds one entry and needs no sorting, while the
  // second one does.
  std::string Source = "procedure Main; var L: TStringList; begin L := TStringList.Create; "
                       "DebugFile('%DIR%a/b/f.txt', 1); FindAllFiles(L, '%DIR%', '*', True, 0); "
                       "Trace(L.Text); L.Clear; FindAllDirectories(L, '%DIR%', True); L.Sort; "
                       "Trace(L.Text); end;";
  // The search starts from the beginning after each replacement and ends when no placeholder is
  // left, so Dir must not contain %DIR% itself. The 5 is the length of the placeholder.
  for (size_t P; (P = Source.find("%DIR%")) != std::string::npos;)
    Source.replace(P, 5, Dir);
  // Both lists end with a line break of their own, and one more separates the two traces. The link
  // up appears as a folder, but nothing below it does.
  EXPECT_EQ(RunApiScript(Source),
            Dir + "a/b/f.txt\n\n" + Dir + "a\n" + Dir + "a/b\n" + Dir + "a/b/up\n");
}

} // namespace
} // namespace kx::test
