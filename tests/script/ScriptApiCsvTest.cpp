// CSV tables as scripts load and save them.
#include "ScriptApiRun.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace kx::test {
namespace {

// A script that loads Text (a Pascal string expression) and traces the
// table as rows of cells in brackets.
std::string LoadCase(const std::string& Text) {
  // Text is pasted into the script source as it stands, so it must carry its own Pascal quotes and
  // #13#10 codes. The trace starts with rows x columns, then gives one line per row. Cells are
  // addressed as D[column, row]. For an empty table both loops would run from 0 to -1, so the
  // trace is just "0x0".
  return "procedure Main; var D: TCsvData; S: TStringStream; R, C: Integer; L: String; begin "
         "D := TCsvData.Create; S := TStringStream.Create(" +
         Text +
         "); D.LoadFromStream(S, False); "
         "Trace(IntToStr(D.RowCount) + 'x' + IntToStr(D.ColCount)); "
         "for R := 0 to D.RowCount - 1 do begin L := ''; "
         "for C := 0 to D.ColCount - 1 do L := L + '[' + D[C, R] + ']'; Trace(L); end; end;";
}

TEST(ScriptApiCsv, Loading) {
  // Text passes through two levels of quoting. In QuotedDelimiterAndQuotes the CSV parser receives
  // "x;""y""";2 and must return the cells x;"y" and 2.
  struct Case {
    const char* Name;
    const char* Text;
    // The first row fixes the width. In LongAndShortRows the row 1;2;3 loses its third cell and
    // the row x gains an empty one, which gives 3x2.
    const char* Table;
  } Cases[] = {
      {"CrLf", "'a;b'#13#10", "1x2\n[a][b]"},
      {"NoLineEnd", "'a;b'", "1x2\n[a][b]"},
      {"LfAloneEndsARow", "'a;b'#10'c;d'", "2x2\n[a][b]\n[c][d]"},
      {"CrAloneEndsARow", "'a;b'#13'c;d'#13", "2x2\n[a][b]\n[c][d]"},
      {"QuotedDelimiterAndQuotes", "'\"x;\"\"y\"\"\";2'", "1x2\n[x;\"y\"][2]"},
      {"QuotedLineBreaks", "'\"1'#13#10'2\";\"3'#10'4\"'#10'z;w'", "2x2\n[1\r\n2][3\n4]\n[z][w]"},
      {"QuoteInsideACell", "'ab\"c;d'", "1x2\n[ab\"c][d]"},
      {"EmptyLinesSkipped", "'a'#13#10#13#10#10'b'#13#10", "2x1\n[a]\n[b]"},
      {"OnlyDelimiter", "'a;b'#13#10';'#13#10", "2x2\n[a][b]\n[][]"},
      {"LongAndShortRows", "'a;b'#10'1;2;3'#10'x'", "3x2\n[a][b]\n[1][2]\n[x][]"},
      {"ByteOrderMark", "#$EF#$BB#$BF'h;i'", "1x2\n[h][i]"},
      {"Empty", "''", "0x0"},
      {"ManyRows", "DupeString('r'#10, 250)", "250x1"},
  };
  for (const Case& C : Cases) {
    std::string Got = RunApiScript(LoadCase(C.Text));
    // 250 rows would trace 251 lines, so ManyRows keeps just the size line. The other cases are
    // compared in full.
    if (std::string(C.Name) == "ManyRows") Got = Got.substr(0, Got.find('\n'));
    EXPECT_EQ(Got, C.Table) << "case " << C.Name;
  }
}

TEST(ScriptApiCsv, SavingAndResizing) {
  // The 35 bytes of the round trip are 5 for "a;b", 12 for the cell whose inner quotes are
  // doubled, 5 for the cell with a line break, two delimiters and a CR LF, which makes 26, then 9
  // for plain;; and its CR LF. A table of two rows without columns still writes two line ends,
  // hence 4. Setting 100000 columns succeeds while there are no rows; the size error comes with
  // the row count.
  RunApiCases({
      {"RoundTripThroughAFile",
       "procedure Main; var D, E: TCsvData; F: TMemoryStream; begin D := TCsvData.Create; "
       "D.ColCount := 3; D.RowCount := 2; D[0, 0] := 'a;b'; D[1, 0] := 'say \"hi\"'; "
       "D[2, 0] := 'x'#10'y'; D[0, 1] := 'plain'; D.SaveToFile('%DIR%t.csv', False); "
       "F := TMemoryStream.Create; F.LoadFromFile('%DIR%t.csv'); "
       "Trace(IntToStr(F.Size)); E := TCsvData.Create; E.LoadFromFile('%DIR%t.csv', False); "
       "Trace(IntToStr(E.RowCount) + 'x' + IntToStr(E.ColCount)); "
       "Trace(E[0, 0] + '|' + E[1, 0] + '|' + E[2, 0] + '|' + E[0, 1] + '|' + E[2, 1]); end;",
       "35\n2x3\na;b|say \"hi\"|x\ny|plain|"},
      {"SavedText",
       "procedure Main; var D: TCsvData; S: TStringStream; begin D := TCsvData.Create; "
       "D.Delimiter := ','; D.ColCount := 2; D.RowCount := 1; D[0, 0] := 'a,b'; D[1, 0] := 'c'; "
       "S := TStringStream.Create(''); D.SaveToStream(S, False); Trace(S.DataString); end;",
       "\"a,b\",c\r\n"},
      {"NoColumnsWriteEmptyLines",
       "procedure Main; var D: TCsvData; S: TStringStream; begin D := TCsvData.Create; "
       "D.RowCount := 2; S := TStringStream.Create(''); D.SavetoStream(S, True); "
       "Trace(IntToStr(Length(S.DataString))); end;",
       "4"},
      {"ResizeKeepsCells",
       "procedure Main; var D: TCsvData; begin D := TCsvData.Create; D.ColCount := 2; "
       "D.RowCount := 2; D[1, 1] := 'k'; D.ColCount := 3; D.RowCount := 3; "
       "Trace(D[1, 1] + '.' + D[2, 2] + '.'); D.ColCount := 1; Trace(D[1, 1]); end;",
       "k..\n! No CSV cell at column 1, row 1 (the table has 1 columns and 3 rows)"},
      {"NegativeCount",
       "procedure Main; var D: TCsvData; begin D := TCsvData.Create; D.RowCount := -1; end;",
       "! A CSV table cannot have a negative size"},
      {"BeyondTheArrayLimit",
       "procedure Main; var D: TCsvData; begin D := TCsvData.Create; D.ColCount := 100000; "
       "D.RowCount := 100000; end;",
       "! CSV table too large: 100000 rows of 100000 columns"},
      {"MissingFileLeavesTheTable",
       "procedure Main; var D: TCsvData; begin D := TCsvData.Create; D.ColCount := 1; "
       "D.RowCount := 1; D[0, 0] := 'kept'; try D.LoadFromFile('%DIR%none.csv', False); "
       "except end; Trace(D[0, 0]); end;",
       "kept"},
  });
}

TEST(ScriptApiCsv, AFailedSaveLeavesTheOldFile) {
  const std::string Dir = ApiScratchFolder(), Old = "old;file\r\n";
  // The stream is a temporary, so the file is closed at the end of this statement, before the
  // script opens it. Binary mode keeps the CR LF as written.
  std::ofstream(Dir + "t.csv", std::ios::binary) << Old;
  std::string Got;
  {
    // The cell and its line end need 502 bytes, well over the 100 given here. The inner block ends
    // the life of Limit before the checks run, which is why Got is declared outside it.
    TFileSizeLimit Limit(100);
    Got = RunApiScript("procedure Main; var D: TCsvData; begin D := TCsvData.Create; "
                       "D.ColCount := 1; D.RowCount := 1; D[0, 0] := DupeString('x', 500); "
                       "D.SaveToFile('" +
                       Dir + "t.csv', False); end;");
  }
  EXPECT_EQ(Got, "! Stream write error");
  ExpectOldFileAlone(Dir, "t.csv", Old);
}

// A file saved again through a link: the link stays, its target gets the
// text and keeps its permissions.
TEST(ScriptApiCsv, SavingThroughALinkKeepsTheLinkAndTheMode) {
  namespace fs = std::filesystem;
  const std::string Dir = ApiScratchFolder();
  std::ofstream(Dir + "real.csv", std::ios::binary) << "old\r\n";
  // Owner-only access differs from the usual mode of a newly created file, so a save that swapped
  // in a new file with default permissions would show up below.
  fs::permissions(Dir + "real.csv", fs::perms::owner_read | fs::perms::owner_write);
  // The target is relative and resolves against the folder of the link, not the working directory.
  fs::create_symlink("real.csv", Dir + "link.csv");
  EXPECT_EQ(RunApiScript("procedure Main; var D: TCsvData; begin D := TCsvData.Create; "
                         "D.ColCount := 1; D.RowCount := 1; D[0, 0] := 'new'; "
                         "D.SaveToFile('" +
                         Dir + "link.csv', False); end;"),
            "");
  // is_symlink looks at the link itself. A save that renamed a finished file over the link would
  // leave a regular file here.
  EXPECT_TRUE(fs::is_symlink(Dir + "link.csv"));
  EXPECT_EQ(FileBytes(Dir + "real.csv"), "new\r\n");
  // status follows links, and the mask keeps just the read, write and execute bits of owner, group
  // and others.
  EXPECT_EQ(fs::status(Dir + "real.csv").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

} // namespace
} // namespace kx::test
