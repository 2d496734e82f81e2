// Text templates and INI files as scripts use them.
#include "ScriptApiRun.h"

#include "base/FileText.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace kx::test {
namespace {

// Tag names ignore case, so 'a' and 'A' share one entry that keeps the last value, and with 'b'
// TagCount is 2. Reading an unknown name gives Null, but an index past the end raises. A delimiter
// is cut to five bytes, and an empty start delimiter turns replacement off. Inserted values are
// not searched for tags: '{+b+}' coming from tag a stays as it is, and so does a tag without its
// end delimiter.
TEST(ScriptApiTemplate, Tags) {
  // Without parameter delimiters the event receives the whole tag text as TagString and an empty
  // TagParams; once they are set, 'x [-a=1-][-b=2-]' splits into 'x' and the lines a=1 and b=2.
  // GetContent keeps the delimiters it started with, so both tags are replaced even though the
  // event clears them, and the next call returns the template unchanged. In the file row the blank
  // line before the error comes from the line end that SaveToFile wrote.
  RunApiCases({
      {"NameInAnyCase",
       "procedure Main; var T: TTemplate; begin T := TTemplate.Create; T.Tags['Name'] := 'Ann'; "
       "T.Template := 'Hello, {+name+}!'; Trace(T.GetContent); end;",
       "Hello, Ann!"},
      {"UnknownTagDisappears",
       "procedure Main; var T: TTemplate; begin T := TTemplate.Create; "
       "T.Template := 'a{+x+}b'; Trace(T.GetContent); end;",
       "ab"},
      {"SetTwiceKeepsOneEntry",
       "procedure Main; var T: TTemplate; begin T := TTemplate.Create; T.Tags['a'] := 1; "
       "T.Tags['A'] := 2; T.Tags['b'] := Null; Trace(IntToStr(T.TagCount)); "
       "Trace(VarToStr(T.TagByIndex[0])); T.TagByIndex[1] := 'x'; T.Template := '{+a+}{+b+}'; "
       "Trace(T.GetContent); if VarIsNull(T.Tags['none']) then Trace('null'); "
       "T.ClearTags; Trace(IntToStr(T.TagCount)); T.TagByIndex[0] := 1; end;",
       "2\n2\n2x\nnull\n0\n! List index (0) out of bounds"},
      {"DelimitersKeepFiveBytes",
       "procedure Main; var T: TTemplate; begin T := TTemplate.Create; "
       "T.StartDelimiter := '<<<<<<'; Trace(T.StartDelimiter); T.StartDelimiter := '[['; "
       "T.EndDelimiter := ']]'; T.Tags['v'] := 5; T.Template := '[[v]] {+v+}'; "
       "Trace(T.GetContent); end;",
       "<<<<<\n5 {+v+}"},
      {"EmptyDelimiterMeansNoTags",
       "procedure Main; var T: TTemplate; begin T := TTemplate.Create; T.StartDelimiter := ''; "
       "T.Template := 'a{+v+}'; Trace(T.GetContent); end;",
       "a{+v+}"},
      {"ReplacementNotScannedAgainAndUnclosedTagStays",
       "procedure Main; var T: TTemplate; begin T := TTemplate.Create; T.Tags['a'] := '{+b+}'; "
       "T.Tags['b'] := 'no'; T.Template := '{+a+} {+b'; Trace(T.GetContent); end;",
       "{+b+} {+b"},
      {"NoContent",
       "procedure Main; var T: TTemplate; begin T := TTemplate.Create; "
       "if not T.HasContent then Trace('none'); Trace('[' + T.GetContent + ']'); end;",
       "none\n[]"},
      {"EventWithParams",
       "procedure Tag(Sender: TObject; const TagString: String; TagParams: TStringList; "
       "var ReplaceText: String); begin ReplaceText := TagString + ':' + TagParams.CommaText; "
       "end;\n"
       "procedure Main; var T: TTemplate; begin T := TTemplate.Create; T.OnReplaceTag := @Tag; "
       "T.Template := '{+x [-a=1-][-b=2-]+}'; Trace(T.GetContent); T.ParamStartDelimiter := '[-'; "
       "T.ParamEndDelimiter := '-]'; T.ParamValueSeparator := '='; Trace(T.GetContent); end;",
       "x [-a=1-][-b=2-]:\nx:a=1,b=2"},
      {"DelimitersTheEventChangesServeTheNextContent",
       "procedure Tag(Sender: TObject; const TagString: String; TagParams: TStringList; "
       "var ReplaceText: String); begin TTemplate(Sender).StartDelimiter := ''; "
       "TTemplate(Sender).EndDelimiter := ''; ReplaceText := 'x'; end;\n"
       "procedure Main; var T: TTemplate; begin T := TTemplate.Create; T.OnReplaceTag := @Tag; "
       "T.Template := 'a{+v+}b{+w+}'; Trace(T.GetContent); Trace(T.GetContent); end;",
       "axbx\na{+v+}b{+w+}"},
      {"FromFile",
       "procedure Main; var T: TTemplate; L: TStringList; begin L := TStringList.Create; "
       "L.Text := 'v={+v+}'; L.SaveToFile('%DIR%t.txt'); T := TTemplate.Create; "
       "T.FileName := '%DIR%t.txt'; T.Tags['v'] := 3.5; Trace(T.GetContent); "
       "T.FileName := '%DIR%none'; T.GetContent; end;",
       "v=3,5\n\n! Cannot open file \"%DIR%none\": No such file or directory"},
  });
}

// Without CacheUpdates a write reaches the file at once, so the list can read it while F is still
// open. With it, changes wait for UpdateFile or Free; a second TIniFile finds 'w' because Free
// stored it. Exists tests for the file by opening it and takes an exception as no. Section and key
// names ignore case by default, as 's' and 'K' show.
TEST(ScriptApiIni, ReadAndWrite) {
  // A read falls back to its default when the key is absent or its text does not fit the type: the
  // stored 2.5 is no integer, so ReadInteger gives -1. ReadSections, ReadSection and
  // ReadSectionValues replace what L held, so one list serves the three calls. Binary data is
  // stored as hex, two digits a byte: 'AB', 0 and 255 become 414200FF.
  RunApiCases({
      {"WritesAtOnce",
       "procedure Main; var F: TIniFile; L: TStringList; begin "
       "F := TIniFile.Create('%DIR%a.ini', []); F.WriteString('S', 'k', 'v'); "
       "F.WriteInteger('S', 'n', 42); F.WriteBool('T', 'b', True); L := TStringList.Create; "
       "L.LoadFromFile('%DIR%a.ini'); Trace(L.Text); F.Free; end;",
       "[S]\nk=v\nn=42\n\n[T]\nb=1\n"},
      {"CacheUpdatesWaitForUpdateFileOrFree",
       "function Exists: Boolean; begin Result := True; "
       "try TFileStream.Create('%DIR%c.ini', fmOpenRead).Free; except Result := False; end; end;\n"
       "procedure Main; var F: TIniFile; begin F := TIniFile.Create('%DIR%c.ini', []); "
       "F.CacheUpdates := True; F.WriteString('S', 'k', 'v'); "
       "if not Exists then Trace('not yet'); F.UpdateFile; "
       "if Exists then Trace('written'); F.WriteString('S', 'k', 'w'); F.Free; "
       "F := TIniFile.Create('%DIR%c.ini', []); Trace(F.ReadString('s', 'K', '?')); end;",
       "not yet\nwritten\nw"},
      {"TypedValues",
       "procedure Main; var F: TIniFile; begin F := TIniFile.Create('%DIR%t.ini', []); "
       "F.WriteInt64('S', 'i', 12345678901); F.WriteFloat('S', 'f', 2.5); "
       "F.WriteDate('S', 'd', EncodeDate(2024, 1, 2)); "
       "Trace(IntToStr(F.ReadInt64('S', 'i', 0))); Trace(FloatToStr(F.ReadFloat('S', 'f', 0))); "
       "Trace(DateToStr(F.ReadDate('S', 'd', 0))); Trace(IntToStr(F.ReadInteger('S', 'f', -1))); "
       "if F.ReadBool('S', 'none', True) then Trace('default'); end;",
       "12345678901\n2,5\n02.01.2024\n-1\ndefault"},
      {"SectionsAndKeys",
       "procedure Main; var F: TIniFile; L: TStringList; begin "
       "F := TIniFile.Create('%DIR%s.ini', []); F.WriteString('A', 'x', '1'); "
       "F.WriteString('A', 'y', '2'); F.WriteString('B', 'z', '3'); L := TStringList.Create; "
       "F.ReadSections(L); Trace(L.CommaText); F.ReadSection('A', L); Trace(L.CommaText); "
       "F.ReadSectionValues('A', L); Trace(L.CommaText); F.DeleteKey('A', 'x'); "
       "F.EraseSection('B'); if not F.SectionExists('B') and not F.ValueExists('A', 'x') and "
       "F.ValueExists('A', 'y') then Trace('gone'); end;",
       "A,B\nx,y\nx=1,y=2\ngone"},
      {"BinaryStreams",
       "procedure Main; var F: TIniFile; S: TStringStream; M: TMemoryStream; begin "
       "F := TIniFile.Create('%DIR%b.ini', []); S := TStringStream.Create('AB'#0#255); "
       "F.WriteBinaryStream('S', 'b', S); Trace(F.ReadString('S', 'b', '')); "
       "M := TMemoryStream.Create; Trace(IntToStr(F.ReadBinaryStream('S', 'b', M))); "
       "Trace(IntToStr(M.Size)); end;",
       "414200FF\n4\n4"},
  });
}

TEST(ScriptApiIni, OptionsOnReading) {
  std::string Dir = ApiScratchFolder();
  {
    // The block closes the file before the first script opens it.
    std::ofstream F(Dir + "o.ini", std::ios::binary);
    F << "; top\n[Main]\nName = \"quoted\"\n; note\ngarbage line\nKey=first\nKey=second\n"
         "Long=a\\\nb\n";
  }
  // Each call runs a new script on the same file with its own options; the bodies just read, so
  // the order of the calls does not matter.
  auto Run = [&](const std::string& Opts, const std::string& Body) {
    return RunApiScript("procedure Main; var F: TIniFile; L: TStringList; begin "
                        "F := TIniFile.Create('" +
                        Dir + "o.ini', [" + Opts + "]); L := TStringList.Create; " + Body +
                        " end;");
  };
  // Section Main has seven lines after its heading, counting the comment, the garbage and the lone
  // 'b'. Of two equal keys the first wins, and quotes stay part of the value.
  EXPECT_EQ(Run("",
                "Trace(F.ReadString('main', 'name', '')); Trace(F.ReadString('Main', 'Key', ''));"
                "F.ReadSectionRaw('Main', L); Trace(IntToStr(L.Count));"),
            "\"quoted\"\nfirst\n7");
  // Stripping drops the comment, the garbage line and 'b', which has no '=', and so leaves 7 - 3 =
  // 4. Both Key lines remain.
  EXPECT_EQ(Run("ifoStripQuotes, ifoStripComments, ifoStripInvalid",
                "Trace(F.ReadString('Main', 'Name', '')); F.ReadSectionRaw('Main', L); "
                "Trace(IntToStr(L.Count));"),
            "quoted\n4");
  EXPECT_EQ(Run("ifoCaseSensitive", "Trace(F.ReadString('main', 'Name', 'none')); "
                                    "if F.CaseSensitive then Trace('sensitive');"),
            "none\nsensitive");
  // The backslash at the end of the Long line joins the next line to the value, and the line break
  // stays in it.
  EXPECT_EQ(Run("ifoEscapeLineFeeds", "Trace(F.ReadString('Main', 'Long', '')); "
                                      "if F.EscapeLineFeeds then Trace('escaped');"),
            "a\nb\nescaped");
}

// WriteString stores at once, so the error comes out of that very call. The new text with its 500
// characters exceeds 100 bytes, and the ten old bytes must remain with no second file beside them.
TEST(ScriptApiIni, AFailedWriteLeavesTheOldFile) {
  const std::string Dir = ApiScratchFolder(), Old = "[S]\nk=old\n";
  std::ofstream(Dir + "a.ini", std::ios::binary) << Old;
  std::string Got;
  {
    TFileSizeLimit Limit(100);
    Got = RunApiScript("procedure Main; var F: TIniFile; begin F := TIniFile.Create('" + Dir +
                       "a.ini', []); F.WriteString('S', 'k', DupeString('v', 500)); end;");
  }
  EXPECT_EQ(Got, "! Stream write error");
  ExpectOldFileAlone(Dir, "a.ini", Old);
}

} // namespace
} // namespace kx::test
