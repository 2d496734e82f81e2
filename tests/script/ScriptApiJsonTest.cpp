// JSON documents as scripts build, read and write them.
#include "ScriptApiRun.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

// The kind of node follows the value: 7 becomes a plain integer, while 10000000000 does not fit
// into 32 bits and becomes TJSONInt64Number. Members keep the order in which they were added,
// which is what makes Items[1] the float and Items[5] the big number. Without foFormatFloat a
// float is written with 17 digits and an exponent; the option holds for one FormatJSON call, so
// the AsJSON after it shows the long form again.
TEST(ScriptApiJson, BuildAndWrite) {
  // The number passed to FormatJSON is the indent per level, counted in tabs when foUseTabchar is
  // set. Assigning Elements replaces an existing member in place and appends a missing one, while
  // assigning Items keeps the member's name. ArrayEditing runs through [z,1,2,3], then [z,3,2,1]
  // after the exchange, where X is the 2. Deleting z moves X to index 1, removing it leaves [3,1],
  // and the new empty array goes in front.
  RunApiCases({
      {"VariantKinds",
       "procedure Main; var O: TJSONObject; begin O := TJSONObject.Create; O.Add('i', 7); "
       "O.Add('f', 2.5); O.Add('b', True); O.Add('n', Null); O.Add('s', 'Ünï \"q\"'); "
       "O.Add('big', 10000000000); Trace(O.AsJSON); Trace(O.Items[1].ClassName); "
       "Trace(O.Items[5].ClassName); O.Free; end;",
       "{ \"i\" : 7, \"f\" : 2.5000000000000000E+000, \"b\" : true, \"n\" : null, "
       "\"s\" : \"Ünï \\\"q\\\"\", \"big\" : 10000000000 }\nTJSONFloatNumberEx\nTJSONInt64Number"},
      {"DateBecomesItsText",
       "procedure Main; var A: TJSONArray; begin A := TJSONArray.Create; "
       "A.Add(EncodeDate(2024, 3, 5)); Trace(A.Items[0].AsString); end;",
       "05.03.2024"},
      {"FormatFloatWritesPlainNumbers",
       "procedure Main; var O: TJSONObject; begin O := TJSONObject.Create; O.Add('a', 2.0); "
       "Trace(O.FormatJSON([foFormatFloat, foSingleLineObject], 2)); Trace(O.AsJSON); end;",
       "{ \"a\" : 2.0 }\n{ \"a\" : 2.0000000000000000E+000 }"},
      {"FormatOneItemPerLine",
       "procedure Main; var O: TJSONObject; A: TJSONArray; begin O := TJSONObject.Create; "
       "A := TJSONArray.Create; A.Add(1); A.Add('x'); O.Add('n', 1); O.AddArray('l', A); "
       "O.AddObject('e', TJSONObject.Create); Trace(O.FormatJSON([], 2)); "
       "Trace(O.FormatJSON([foSkipWhiteSpace], 1)); "
       "Trace(O.FormatJSON([foSkipWhiteSpace, foFormatFloat, foSingleLineArray, "
       "foDoNotQuoteMembers], 0)); Trace(O.FormatJSON([foUseTabchar, foSingleLineArray], 1)); end;",
       "{\n  \"n\" : 1,\n  \"l\" : [\n    1,\n    \"x\"\n  ],\n  \"e\" : {}\n}\n"
       "{\n \"n\":1,\n \"l\":[\n  1,\n  \"x\"\n ],\n \"e\":{}\n}\n"
       "{\nn: 1,\nl: [1,\"x\"],\ne: {}\n}\n"
       "{\n\t\"n\" : 1,\n\t\"l\" : [1, \"x\"],\n\t\"e\" : {}\n}"},
      {"CreateArrayAndObject",
       "procedure Main; begin Trace(TJSONArray.CreateArray([1, 'a', False]).AsJSON); "
       "Trace(TJSONObject.CreateObject(['x', 1, 'y', 'z']).AsJSON); "
       "TJSONObject.CreateObject(['x']); end;",
       "[1, \"a\", false]\n{ \"x\" : 1, \"y\" : \"z\" }\n"
       "! Odd number of elements: names and values must alternate"},
      {"ReplaceItemsAndElements",
       "procedure Main; var O: TJSONObject; begin O := TJSONObject.Create; O.Add('a', 1); "
       "O.Elements['a'] := TJSONArray.Create; O.Elements['b'] := TJSONObject.Create; "
       "O.Items[1] := TJSONArray.CreateArray([3]); Trace(O.AsJSON); Trace(O.Names[1]); "
       "Trace(IntToStr(O.IndexOfName('b'))); end;",
       "{ \"a\" : [], \"b\" : [3] }\nb\n1"},
      {"ArrayEditing",
       "procedure Main; var A: TJSONArray; X: TJSONData; begin "
       "A := TJSONArray.CreateArray([1, 2, 3]); A.Insert(0, 'z'); A.Exchange(1, 3); "
       "X := A.Items[2]; A.Delete(0); Trace(IntToStr(A.IndexOf(X))); A.Remove(X); "
       "A.InsertArray(0, TJSONArray.Create); Trace(A.AsJSON); A.Clear; "
       "Trace(IntToStr(A.Count)); end;",
       "1\n[[], 3, 1]\n0"},
      {"CloneBelongsToTheScript",
       "procedure Main; var O, C: TJSONObject; begin O := TJSONObject.CreateObject(['a', 1.5]); "
       "C := TJSONObject(O.Clone); O.Free; Trace(C.AsJSON); C.Free; end;",
       "{ \"a\" : 1.5000000000000000E+000 }"},
  });
}

// FindPath returns nil for a missing element, while GetPath raises an error that names the rest of
// the path from the first missing part, .c.d for a.c.d. A number node given the text 12 stays a
// number and is written without quotes.
TEST(ScriptApiJson, ReadAndConvert) {
  // The parse errors are the JSON library's own wording, so another release of it may change these
  // expected texts. The column counts from 1: in {"a": } the closing brace is character 7. A byte
  // order mark is skipped at the start of the stream alone. Reading begins at the current
  // position, so from position 1 the parser meets the second byte of the mark and fails. The True
  // passed to StringToJSONString also escapes the slash.
  RunApiCases({
      {"PathsAndValues",
       "procedure Main; var D: TJSONData; begin "
       "D := ReadJSONFromString('{\"a\": {\"b\": [10, 20.5, \"x\", true, null]}}'); "
       "Trace(IntToStr(D.FindPath('a.b[0]').AsInteger)); "
       "Trace(FloatToStr(D.GetPath('a.b[1]').AsFloat)); Trace(D.FindPath('a.b[2]').AsString); "
       "if D.FindPath('a.b[3]').AsBoolean then Trace('true'); "
       "if D.FindPath('a.b[4]').IsNull then Trace('null'); "
       "if D.FindPath('a.c') = nil then Trace('nil'); "
       "Trace(IntToStr(Ord(D.FindPath('a.b').JSONType))); D.GetPath('a.c.d'); end;",
       "10\n20,5\nx\ntrue\nnull\nnil\n5\n! Path \"a.c.d\" invalid: element \".c.d\" not found."},
      {"UnknownMember",
       "procedure Main; var O: TJSONObject; begin "
       "O := TJSONObject(ReadJSONFromString('{\"a\": 1}')); Trace(O['a'].AsString); "
       "Trace(O.Elements['nope'].AsString); end;",
       "1\n! Unknown object member: \"nope\""},
      {"ValueVariant",
       "procedure Main; var D: TJSONData; V: Variant; begin D := ReadJSONFromString('[7, \"s\"]'); "
       "V := D.Items[0].Value; Trace(IntToStr(V + 1)); D.Items[1].Value := 'new'; "
       "D.Items[0].AsString := '12'; Trace(D.AsJSON); Trace(D.Value); end;",
       "8\n[12, \"new\"]\n! Cannot convert data from array value"},
      {"NullHasNoText", "procedure Main; begin Trace(ReadJSONFromString('null').AsString); end;",
       "! Cannot convert data from Null value"},
      {"ParseError", "procedure Main; begin ReadJSONFromString('{\"a\": }'); end;",
       "! [json.exception.parse_error.101] parse error at line 1, column 7: syntax error while "
       "parsing value - unexpected '}'; expected '[', '{', or a literal"},
      {"DuplicateMember", "procedure Main; begin ReadJSONFromString('{\"a\": 1, \"a\": 2}'); end;",
       "! Duplicate object member: \"a\""},
      {"Escapes",
       "procedure Main; begin Trace(StringToJSONString('a/\"b\"'#10, False)); "
       "Trace(StringToJSONString('a/b', True)); "
       "Trace(JSONStringToString('x\\u00e9\\n\\/\\ud83d\\ude00')); end;",
       "a/\\\"b\\\"\\n\na\\/b\nxé\n/😀"},
      {"StreamBomOnlyAtTheStart",
       "procedure Main; var S: TStringStream; begin "
       "S := TStringStream.Create(#$EF#$BB#$BF'[1]'); Trace(ReadJSONFromStream(S).AsJSON); "
       "S.Position := 1; ReadJSONFromStream(S); end;",
       "[1]\n! [json.exception.parse_error.101] parse error at line 1, column 1: syntax error "
       "while parsing value - invalid literal; last read: '\xBB'"},
      {"File",
       "procedure Main; var F: TFileStream; B: String; begin "
       "F := TFileStream.Create('%DIR%j.json', fmCreate); B := #$EF#$BB#$BF'{\"k\": [true]}'; "
       "F.WriteBuffer(B, Length(B)); F.Free; Trace(ReadJSONFromFile('%DIR%j.json').AsJSON); end;",
       "{ \"k\" : [true] }"},
  });
}

// A tree owns its nodes. Freeing the root or deleting an element ends the nodes below, and script
// variables that still refer to them get an error on use. Calling Free on a node inside a tree has
// no effect, so the tree stays whole. A node can have one parent, and an attach that would form a
// cycle is refused.
TEST(ScriptApiJson, OwnershipAndDepth) {
  // In the first case X is the 2 at index 1. Inserting in front moves it to index 2 without
  // breaking the variable, and Delete(2) then ends it. In the depth cases the root is level 1 and
  // the loop adds 999 more, so the tree stands exactly at the limit of 1000 and one further array
  // fails.
  RunApiCases({
      {"DeletedNodeHandleFails",
       "procedure Main; var A: TJSONArray; X: TJSONData; begin A := TJSONArray.CreateArray([1, "
       "2]); "
       "X := A.Items[1]; A.Insert(0, 0); Trace(X.AsString); A.Delete(2); Trace(X.AsString); end;",
       "2\n! Access to a freed object ('AsString')"},
      {"FreedRootFreesChildren",
       "procedure Main; var A: TJSONArray; X: TJSONData; begin A := TJSONArray.CreateArray([1]); "
       "X := A.Items[0]; A.Free; Trace(X.AsString); end;",
       "! Access to a freed object ('AsString')"},
      {"ChildFreeDoesNothing",
       "procedure Main; var A: TJSONArray; begin A := TJSONArray.CreateArray([1]); "
       "A.Items[0].Free; Trace(A.AsJSON); end;",
       "[1]"},
      {"NodeWithAParentIsRefused",
       "procedure Main; var A, B, C: TJSONArray; begin A := TJSONArray.Create; "
       "B := TJSONArray.Create; C := TJSONArray.Create; A.AddArray(C); B.AddArray(C); end;",
       "! The JSON value already belongs to an array or object"},
      {"IntoItselfIsRefused",
       "procedure Main; var A, B: TJSONArray; begin A := TJSONArray.Create; B := "
       "TJSONArray.Create; "
       "A.AddArray(B); B.AddArray(A); end;",
       "! A JSON value cannot be added to itself or below itself"},
      {"NilIsRefused",
       "procedure Main; var A: TJSONArray; begin A := TJSONArray.Create; A.AddArray(nil); end;",
       "! Cannot add nil to a JSON array"},
      {"AttachedNodeIsFreedWithTheTree",
       "procedure Main; var A, B: TJSONArray; begin A := TJSONArray.Create; B := "
       "TJSONArray.Create; "
       "A.AddArray(B); B.Free; Trace(IntToStr(A.Count)); A.Free; Trace(IntToStr(B.Count)); end;",
       "1\n! Access to a freed object ('Count')"},
      {"DeepAttachFails",
       "procedure Main; var Root, A, B: TJSONArray; I: Integer; begin Root := TJSONArray.Create; "
       "A := Root; for I := 1 to 999 do begin B := TJSONArray.Create; A.AddArray(B); A := B; end; "
       "Trace('999 levels'); A.AddArray(TJSONArray.Create); end;",
       "999 levels\n! JSON nesting deeper than 1000 levels"},
      {"FreedDeepTreeFreesItsInnermostNode",
       "procedure Main; var Root, A, B: TJSONArray; I: Integer; begin Root := TJSONArray.Create; "
       "A := Root; for I := 1 to 999 do begin B := TJSONArray.Create; A.AddArray(B); A := B; end; "
       "Root.Free; Trace(IntToStr(A.Count)); end;",
       "! Access to a freed object ('Count')"},
  });
}

// Parsed text has the same limit of 1000 levels as a tree built by attaching, tested on both sides
// of the boundary.
TEST(ScriptApiJson, DepthLimitOfTheParser) {
  std::string Ok(1000, '['), Deep(1001, '[');
  // The closing brackets make both texts well formed, so depth is the one reason left for Deep to
  // fail.
  Ok += std::string(1000, ']');
  Deep += std::string(1001, ']');
  // Count is 1 because the outermost array holds a single element, the next array; it does not
  // measure depth.
  EXPECT_EQ(RunApiScript("procedure Main; begin Trace(IntToStr(ReadJSONFromString('" + Ok +
                         "').Count)); end;"),
            "1");
  // This script traces nothing before the read, so the error line is the whole result.
  EXPECT_EQ(RunApiScript("procedure Main; begin ReadJSONFromString('" + Deep + "'); end;"),
            "! JSON nesting deeper than 1000 levels");
}

} // namespace
} // namespace kx::test
