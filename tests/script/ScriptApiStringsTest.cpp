// String lists and streams as scripts use them.
#include "ScriptApiRun.h"

#include "base/FileText.h"

#include <fstream>
#include <gtest/gtest.h>

namespace kx::test {
namespace {

// Setting Values for an unknown name appends a line, so 'b=2' stands at 0 and the later 'a=1' at
// 1, as Names[1] and IndexOfName report. With StrictDelimiter a space does not split: 'a b;c'
// gives two items, and CommaText later quotes 'x,y' but leaves 'a b' bare. Sorted order and Find
// ignore case, so 'b', 'C', 'a' become a,b,C and 'c' is found at 2.
TEST(ScriptApiStrings, Lists) {
  // The exchange row goes from a,b,c to c,b,a, to b,c,a after Move(0, 1), to x,b,c,a after the
  // insert, and to x,b,c once index 3 is deleted. Without OnCompare the Utf8 list sorts regardless
  // of case: арбуз comes before Банан although the capital has the lower code.
  RunApiCases({
      {"CreateAbstractList",
       "procedure Main; var L: TStrings; begin L := TStrings.Create; L.Add('a'); "
       "Trace(L.ClassName); Trace(IntToStr(L.Count)); L.Free; end;",
       "TStringList\n1"},
      {"NameValue",
       "procedure Main; var L: TStringList; begin L := TStringList.Create; "
       "L.Values['b'] := '2'; L.Add('a=1'); Trace(L.Values['a'] + L.Values['b']); "
       "Trace(L.Names[1]); Trace(IntToStr(L.IndexOfName('a'))); L.ValueFromIndex[0] := '3'; "
       "Trace(L.Text); end;",
       "12\na\n1\nb=3\na=1\n"},
      {"DelimitedAndComma",
       "procedure Main; var L: TStringList; begin L := TStringList.Create; "
       "L.Delimiter := ';'; L.StrictDelimiter := True; L.DelimitedText := 'a b;c'; "
       "Trace(IntToStr(L.Count)); L.Add('x,y'); Trace(L.CommaText); end;",
       "2\na b,c,\"x,y\""},
      {"SortedFindAndDuplicates",
       "procedure Main; var L: TStringList; I: Integer; begin L := TStringList.Create; "
       "L.Add('b'); L.Add('C'); L.Add('a'); L.Sorted := True; Trace(L.CommaText); "
       "if L.Find('c', I) then Trace('found ' + IntToStr(I)); L.Duplicates := dupError; "
       "L.Add('a'); end;",
       "a,b,C\nfound 2\n! String list does not allow duplicates"},
      {"IndexOutOfRange",
       "procedure Main; var L: TStringList; begin L := TStringList.Create; "
       "Trace(L[0]); end;",
       "! List index (0) out of bounds"},
      {"DefaultPropertyAndEquals",
       "procedure Main; var A, B: TStringList; begin A := TStringList.Create; "
       "B := TStringList.Create; A.Text := 'x'#10'y'; B.AddStrings(A); B[1] := 'z'; "
       "if not A.Equals(B) then Trace(B[1]); B.Assign(A); if A.Equals(B) then Trace('equal'); "
       "end;",
       "z\nequal"},
      {"ExchangeMoveInsertDelete",
       "procedure Main; var L: TStringList; begin L := TStringList.Create; "
       "L.CommaText := 'a,b,c'; L.Exchange(0, 2); L.Move(0, 1); L.Insert(0, 'x'); L.Delete(3); "
       "Trace(L.CommaText); end;",
       "x,b,c"},
      {"Utf8ListCompareEvent",
       "function ByLength(Sender: TStringList; const s1, s2: String): Integer; "
       "begin Result := Length(s1) - Length(s2); end;\n"
       "procedure Main; var L: TStringListUtf8; begin L := TStringListUtf8.Create; "
       "L.OnCompare := @ByLength; L.CommaText := 'ccc,a,bb'; L.Sort; Trace(L.CommaText); "
       "Trace(L.ClassName); end;",
       "a,bb,ccc\nTStringListUtf8"},
      {"CaseInsensitiveUtf8Sort",
       "procedure Main; var L: TStringListUtf8; begin L := TStringListUtf8.Create; "
       "L.CommaText := 'Яблоко,арбуз,Банан'; L.Sort; Trace(L.CommaText); end;",
       "арбуз,Банан,Яблоко"},
  });
}

// N counts OnChange calls and OnChanging traces N before the change, hence 'changing 0' and
// 'changing 1' for the two adds. The three changes after BeginUpdate raise neither event, so N
// stays 2; EndUpdate reports them as one, giving 3. Clear makes it 4 without a trace line, since
// OnChanging is nil by then.
TEST(ScriptApiStrings, ChangeEvents) {
  // Both sorting rows expect the items back in their old order after Sort fails. L is global in
  // the first so that Cmp can reach the list being sorted; the error its Add raises passes through
  // Sort to the script's except block.
  RunApiCases({
      {"EachChangeAndOneAfterUpdate",
       "var N: Integer;\n"
       "procedure Changed(Sender: TObject); begin N := N + 1; end;\n"
       "procedure Changing(Sender: TObject); begin Trace('changing ' + IntToStr(N)); end;\n"
       "procedure Main; var L: TStringList; begin L := TStringList.Create; "
       "L.OnChange := @Changed; L.OnChanging := @Changing; L.Add('a'); L.Add('b'); "
       "Trace(IntToStr(N)); L.BeginUpdate; L.Add('c'); L.Delete(0); L.Text := 'x'; "
       "Trace(IntToStr(N)); L.EndUpdate; Trace(IntToStr(N)); L.OnChanging := nil; "
       "L.Clear; Trace(IntToStr(N)); end;",
       "changing 0\nchanging 1\n2\n2\n3\n4"},
      {"ChangingTheListWhileSortingFails",
       "var L: TStringListUtf8;\n"
       "function Cmp(Sender: TStringList; const s1, s2: String): Integer; "
       "begin L.Add('x'); Result := 0; end;\n"
       "procedure Main; begin L := TStringListUtf8.Create; L.CommaText := 'b,a'; "
       "L.OnCompare := @Cmp; try L.Sort; except Trace(ExceptionToString(ExceptionType, "
       "ExceptionParam)); end; Trace(L.CommaText); end;",
       "Exception: The list cannot be changed while it is sorted\nb,a"},
      {"RaisingComparatorKeepsTheItems",
       "function Cmp(Sender: TStringList; const s1, s2: String): Integer; "
       "begin raise Exception.Create('no order'); end;\n"
       "procedure Main; var L: TStringListUtf8; begin L := TStringListUtf8.Create; "
       "L.CommaText := 'b,a,c'; L.OnCompare := @Cmp; try L.Sort; except end; "
       "Trace(L.CommaText); end;",
       "b,a,c"},
  });
}

// The comparator answers -1, 0 or 1 at random and so contradicts itself, which std::sort, for one,
// forbids. The resulting order does not matter, but each item must survive. The sum of 1 to 3000
// is 3000 * 3001 / 2 = 4501500; it catches one item lost and another doubled, which the count
// alone would miss.
TEST(ScriptApiStrings, RandomComparatorOverALargeListLosesNothing) {
  EXPECT_EQ(RunApiScript("function Cmp(Sender: TStringList; const s1, s2: String): Integer; "
                         "begin Result := Random(3) - 1; end;\n"
                         "procedure Main; var L: TStringListUtf8; I, Sum: Integer; begin "
                         "L := TStringListUtf8.Create; for I := 1 to 3000 do L.Add(IntToStr(I)); "
                         "L.OnCompare := @Cmp; L.Sort; Sum := 0; "
                         "for I := 0 to L.Count - 1 do Sum := Sum + StrToInt(L[I]); "
                         "Trace(IntToStr(L.Count) + ' ' + IntToStr(Sum)); end;"),
            "3000 4501500");
}

// A list refers to the objects stored with its strings but does not keep them alive. Using the
// entry after O.Free raises an error that names the member asked for. An item added without an
// object reads as nil.
TEST(ScriptApiStrings, ObjectsAreWeakHandles) {
  RunApiCases({
      {"FreedObjectFailsOnUse",
       "procedure Main; var L, O: TStringList; begin L := TStringList.Create; "
       "O := TStringList.Create; L.AddObject('o', O); "
       "Trace(IntToStr(L.IndexOfObject(O))); Trace(L.Objects[0].ClassName); O.Free; "
       "Trace(L.Objects[0].ClassName); end;",
       "0\nTStringList\n! Access to a freed object ('ClassName')"},
      {"NilObject",
       "procedure Main; var L: TStringList; begin L := TStringList.Create; "
       "L.Add('a'); if L.Objects[0] = nil then Trace('nil'); end;",
       "nil"},
  });
}

// Length counts bytes, so the first line is 6 long: three bytes of the byte order mark and 'one'.
// Saving and loading again gives 6 once more, so the mark is neither dropped nor doubled. A saved
// line ends in a single line feed, which makes 'a,b' 4 bytes in the stream. Position goes back to
// 0 before loading because saving leaves it behind the written bytes.
TEST(ScriptApiStrings, FilesKeepTheBytes) {
  RunApiCases({
      {"ByteOrderMarkStaysInFirstLine",
       "procedure Main; var L: TStringList; S: TFileStream; B: String; begin "
       "S := TFileStream.Create('%DIR%bom.txt', fmCreate); B := #$EF#$BB#$BF'one'#13#10'two'; "
       "S.WriteBuffer(B, Length(B)); S.Free; L := TStringList.Create; "
       "L.LoadFromFile('%DIR%bom.txt'); Trace(IntToStr(Length(L[0]))); Trace(L[1]); "
       "L.SaveToFile('%DIR%out.txt'); L.Clear; L.LoadFromFile('%DIR%out.txt'); "
       "Trace(IntToStr(Length(L[0]))); end;",
       "6\ntwo\n6"},
      {"StreamsRoundTrip",
       "procedure Main; var L: TStringList; M: TMemoryStream; begin L := TStringList.Create; "
       "L.CommaText := 'a,b'; M := TMemoryStream.Create; L.SaveToStream(M); "
       "Trace(IntToStr(M.Size)); M.Position := 0; L.Clear; L.LoadFromStream(M); "
       "Trace(L.CommaText); end;",
       "4\na,b"},
      {"MissingFile",
       "procedure Main; var L: TStringList; begin L := TStringList.Create; "
       "L.LoadFromFile('%DIR%none.txt'); end;",
       "! Cannot open file \"%DIR%none.txt\": No such file or directory"},
  });
}

// A save may not touch the old file before the new content is complete. Here 500 bytes do not fit
// under the limit of 100, so the script gets the error and the folder must still hold the four old
// bytes.
TEST(ScriptApiStrings, AFailedSaveLeavesTheOldFile) {
  const struct {
    const char* Name;
    const char* Save;
  } Rows[] = {
      {"StringList", "L := TStringList.Create; L.Text := DupeString('x', 500); L.SaveToFile(F);"},
      {"MemoryStream",
       "M := TMemoryStream.Create; M.Write(DupeString('x', 500), 500); M.SaveToFile(F);"},
  };
  for (const auto& R : Rows) {
    const std::string Dir = ApiScratchFolder(), Old = "old\n";
    // The temporary stream closes at the end of this statement, so the old content is in the file
    // before the limit starts.
    std::ofstream(Dir + "f.txt", std::ios::binary) << Old;
    std::string Got;
    {
      // The inner block ends the limit before the checks, so that they and the test's own output
      // run under the normal one.
      TFileSizeLimit Limit(100);
      Got = RunApiScript(std::string("procedure Main; var L: TStringList; M: TMemoryStream; "
                                     "F: String; begin F := '") +
                         Dir + "f.txt'; " + R.Save + " end;");
    }
    EXPECT_EQ(Got, "! Stream write error") << R.Name;
    ExpectOldFileAlone(Dir, "f.txt", Old);
  }
}

// Reading fills a string up to its present length, which is why the scripts size B first: with
// '##' a request for 100 bytes yields 2. A literal cannot keep the bytes, yet Read still returns 2
// and moves the position. Read and Write report a short count, while ReadBuffer and WriteBuffer
// raise an error when the full count cannot be met, for lack of data or of string.
TEST(ScriptApiStreams, BuffersAndPositions) {
  // Seek(-3, soFromEnd) in ten bytes lands on 7, and reading three leaves the position at 10;
  // cutting Size to 4 pulls it back to 4. CopyFrom with a count starts at the source's position
  // and takes 'cde' here, but a count of 0 copies the source whole, so M holds 3 + 6 = 9 bytes.
  RunApiCases({
      {"ReadFillsTheVariable",
       "procedure Main; var S: TStringStream; B: String; N: Integer; begin "
       "S := TStringStream.Create('hello world'); B := '#####'; N := S.Read(B, 5); "
       "Trace(IntToStr(N) + ' ' + B); Trace(IntToStr(S.Position)); end;",
       "5 hello\n5"},
      {"ReadNeverPassesTheBuffer",
       "procedure Main; var S: TStringStream; B: String; begin "
       "S := TStringStream.Create('hello world'); B := '##'; "
       "Trace(IntToStr(S.Read(B, 100)) + ' ' + B); end;",
       "2 he"},
      {"ReadIntoAValueChangesNothing",
       "procedure Main; var S: TStringStream; begin S := TStringStream.Create('abc'); "
       "Trace(IntToStr(S.Read('xy', 2))); Trace(IntToStr(S.Position)); end;",
       "2\n2"},
      {"ReadBufferShortFails",
       "procedure Main; var S: TStringStream; B: String; begin S := TStringStream.Create('ab'); "
       "B := '###'; S.ReadBuffer(B, 3); end;",
       "! Stream read error"},
      {"ReadBufferLargerThanTheStringFails",
       "procedure Main; var S: TStringStream; B: String; begin "
       "S := TStringStream.Create('abcdef'); B := '##'; S.ReadBuffer(B, 4); end;",
       "! Stream read error"},
      {"WriteAtMostTheString",
       "procedure Main; var M: TMemoryStream; begin M := TMemoryStream.Create; "
       "Trace(IntToStr(M.Write('abc', 10))); Trace(IntToStr(M.Size)); M.WriteBuffer('abc', 10); "
       "end;",
       "3\n3\n! Stream write error"},
      {"SeekAndSize",
       "procedure Main; var M: TStringStream; B: String; begin "
       "M := TStringStream.Create('0123456789'); Trace(IntToStr(M.Seek(-3, soFromEnd))); "
       "B := '***'; M.Read(B, 3); Trace(B); M.Size := 4; Trace(M.DataString); "
       "Trace(IntToStr(M.Position)); M.Seek(-1, soFromBeginning); end;",
       "7\n789\n0123\n4\n! Seek before the start of the stream"},
      {"CopyFromAndMemoryFiles",
       "procedure Main; var A: TStringStream; M, N: TMemoryStream; begin "
       "A := TStringStream.Create('abcdef'); M := TMemoryStream.Create; A.Position := 2; "
       "Trace(IntToStr(M.CopyFrom(A, 3))); Trace(IntToStr(M.CopyFrom(A, 0))); "
       "M.SaveToFile('%DIR%m.bin'); N := TMemoryStream.Create; N.LoadFromFile('%DIR%m.bin'); "
       "Trace(IntToStr(N.Size)); N.SetSize(2); N.Clear; Trace(IntToStr(N.Size)); "
       "Trace(N.ClassName); end;",
       "3\n6\n9\n0\nTMemoryStream"},
  });
}

// Opening with fmCreate empties an existing file, so the size drops from 6 to 0. A write through a
// read-only stream returns 0 and raises nothing. Sharing is checked between streams of one script
// too: the second open raises while F is exclusive and succeeds after F.Free. Two readers may hold
// the file together even if one denies writing.
TEST(ScriptApiStreams, FileModes) {
  RunApiCases({
      {"CreateTruncates",
       "procedure Main; var F: TFileStream; begin F := TFileStream.Create('%DIR%f', fmCreate); "
       "F.Write('abcdef', 6); F.Free; F := TFileStream.Create('%DIR%f', fmCreate); "
       "Trace(IntToStr(F.Size)); F.Free; end;",
       "0"},
      {"MissingFileFails",
       "procedure Main; var F: TFileStream; begin "
       "F := TFileStream.Create('%DIR%none', fmOpenRead); end;",
       "! Unable to open file \"%DIR%none\": No such file or directory"},
      {"ReadOnlyRefusesWrites",
       "procedure Main; var F: TFileStream; begin F := TFileStream.Create('%DIR%f', fmCreate); "
       "F.Free; F := TFileStream.Create('%DIR%f', fmOpenRead); "
       "Trace(IntToStr(F.Write('ab', 2))); if F.Handle > 0 then Trace('handle'); end;",
       "0\nhandle"},
      {"ExclusiveBlocksASecondOpen",
       "procedure Main; var F, G: TFileStream; begin "
       "F := TFileStream.Create('%DIR%f', fmCreate); F.Free; "
       "F := TFileStream.Create('%DIR%f', fmOpenReadWrite or fmShareExclusive); "
       "try G := TFileStream.Create('%DIR%f', fmOpenRead or fmShareDenyWrite); "
       "except Trace('blocked'); end; F.Free; "
       "G := TFileStream.Create('%DIR%f', fmOpenRead or fmShareDenyWrite); Trace('open'); end;",
       "blocked\nopen"},
      {"DenyNoneSharesWithDenyWrite",
       "procedure Main; var F, G: TFileStream; begin "
       "F := TFileStream.Create('%DIR%f', fmCreate); F.Write('xy', 2); F.Free; "
       "F := TFileStream.Create('%DIR%f', fmOpenRead or fmShareDenyWrite); "
       "G := TFileStream.Create('%DIR%f', fmOpenRead or fmShareDenyNone); "
       "Trace(IntToStr(G.Size)); end;",
       "2"},
  });
}

} // namespace
} // namespace kx::test
