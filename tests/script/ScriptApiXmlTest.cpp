// XML documents as scripts build, read and write them, and what reading
// refuses (external entities, entity bombs, fetched document types).
#include "ScriptApiRun.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kx::test {
namespace {

// Quotes in attributes and '<' in text are escaped, while CDATA goes out raw. Writing a document
// ends with a line feed and writing a node does not, which explains the blank line after a traced
// document. An element that holds just elements has them indented by two spaces;
// xwfPreserveWhiteSpace turns that off. The root is at level 1, so item is at 2. A line feed in an
// attribute becomes a character reference by default, since XML parsers turn a raw one into a
// space.
TEST(ScriptApiXml, BuildAndWrite) {
  // ChildNodes is a live view, so L follows the changes. From b,c,d, removing b leaves 2 nodes,
  // inserting it before the last gives c,b,d, and replacing it gives c,e,d, with b detached but
  // still readable. An absent attribute reads as empty, yet removing it raises; RemoveAttr hands
  // back the removed attribute, so its value can still be traced.
  RunApiCases({
      {"CreateAttachWrite",
       "procedure Main; var D: TXmlDocument; R, E: TDOMNode; S: String; begin "
       "D := TXmlDocument.Create; R := D.CreateNode('root'); D.AppendChild(R); "
       "E := D.CreateNode('item'); E['id'] := 'a\"1'; R.AppendChild(E); "
       "E.AppendChild(D.CreateText('x < y')); R.AppendChild(D.CreateCDATA('raw <b>')); "
       "WriteXmlToString(D, S, []); Trace(S); WriteXmlNodeToString(E, S, []); Trace(S); "
       "Trace(D.Root.NodeName + ' ' + IntToStr(E.GetLevel) + ' ' + E.FirstChild.NodeName); "
       "Trace(E.ClassName + ' ' + D.ClassName); end;",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><item id=\"a&quot;1\">x &lt; y</item>"
       "<![CDATA[raw <b>]]></root>\n\n<item id=\"a&quot;1\">x &lt; y</item>\nroot 2 #text\n"
       "TDOMElement TXMLDocument"},
      {"IndentedElements",
       "procedure Main; var D: TXmlDocument; S: String; begin "
       "D := ReadXmlFromString('<a><b/><c k=\"v\"/></a>', []); WriteXmlToString(D, S, []); "
       "Trace(S); WriteXmlToString(D, S, [xwfPreserveWhiteSpace]); Trace(S); end;",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<a>\n  <b/>\n  <c k=\"v\"/>\n</a>\n\n"
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<a><b/><c k=\"v\"/></a>\n"},
      {"AttributeLineBreaks",
       "procedure Main; var D: TXmlDocument; S: String; begin D := TXmlDocument.Create; "
       "D.AppendChild(D.CreateNode('a')); D.Root['t'] := 'x'#10'y'; "
       "WriteXmlNodeToString(D.Root, S, []); Trace(S); "
       "WriteXmlNodeToString(D.Root, S, [xwfSpecialCharsInAttributeValue]); Trace(S); end;",
       "<a t=\"x&#10;y\"/>\n<a t=\"x\ny\"/>"},
      {"Attributes",
       "procedure Main; var D: TXmlDocument; E: TDOMNode; begin "
       "D := ReadXmlFromString('<a x=\"1\" y=\"2\"/>', []); E := D.Root; "
       "Trace(IntToStr(E.AttrCount) + E.Attr[1].NodeName + E.Attrs['x']); "
       "Trace('[' + E.Attrs['none'] + ']'); if E.AttrExists('y') then Trace('y'); "
       "Trace(E.RemoveAttr('y').NodeValue); Trace(IntToStr(E.AttrCount)); E.RemoveAttr('y'); end;",
       "2y1\n[]\ny\n2\n1\n! The element has no attribute \"y\""},
      {"AttributesOfText",
       "procedure Main; var D: TXmlDocument; begin D := TXmlDocument.Create; "
       "Trace(D.CreateText('t').Attrs['a']); end;",
       "! Attributes belong to elements only"},
      {"BadNames",
       "procedure Main; var D: TXmlDocument; begin D := TXmlDocument.Create; "
       "try D.CreateNode('1a'); except Trace('element'); end; "
       "D.AppendChild(D.CreateNode('a')); D.Root['x y'] := '1'; end;",
       "element\n! Invalid XML name: \"x y\""},
      {"NavigationAndChildList",
       "procedure Main; var D: TXmlDocument; L: TDOMNodeList; B: TDOMNode; begin "
       "D := ReadXmlFromString('<a><b/><c/><d/></a>', []); L := D.Root.ChildNodes; "
       "Trace(IntToStr(L.Count) + L[1].NodeName); B := D.Root.FindNode('b'); "
       "Trace(B.NextSibling.NodeName + D.Root.LastChild.PreviousSibling.NodeName); "
       "D.Root.RemoveChild(B); Trace(IntToStr(L.Count)); D.Root.InsertBefore(B, D.Root.LastChild); "
       "Trace(L[1].NodeName + IntToStr(B.GetLevel)); "
       "D.Root.ReplaceChild(D.CreateNode('e'), B); Trace(L[1].NodeName); "
       "if B.ParentNode = nil then Trace('removed ' + B.NodeName); "
       "if D.Root.FindNode('zz') = nil then Trace('nil'); "
       "Trace(D.Root.CloneNode(True).ChildNodes[2].NodeName); end;",
       "3c\ncc\n2\nb2\ne\nremoved b\nnil\nd"},
  });
}

// A node belongs to the document that created it, so another document refuses it; once removed it
// stays usable until its document is freed, after which the handle raises an error. AppendChild
// also refuses a cycle, as when a goes into its own child b, and a second document element. A
// fragment needs no single root: two elements with text between them are added below P in order.
TEST(ScriptApiXml, InsertionRules) {
  RunApiCases({
      {"OtherDocument",
       "procedure Main; var A, B: TXmlDocument; begin A := TXmlDocument.Create; "
       "B := TXmlDocument.Create; A.AppendChild(B.CreateNode('x')); end;",
       "! The node belongs to another document"},
      {"Cycle",
       "procedure Main; var D: TXmlDocument; A, B: TDOMNode; begin D := TXmlDocument.Create; "
       "A := D.CreateNode('a'); B := D.CreateNode('b'); A.AppendChild(B); B.AppendChild(A); end;",
       "! A node cannot be inserted into itself or below itself"},
      {"SecondRoot",
       "procedure Main; var D: TXmlDocument; begin D := TXmlDocument.Create; "
       "D.AppendChild(D.CreateNode('a')); D.AppendChild(D.CreateNode('b')); end;",
       "! A document has one document element"},
      {"RemovedNodesStayUsable",
       "procedure Main; var D: TXmlDocument; A: TDOMNode; begin "
       "D := ReadXmlFromString('<r><a>t</a></r>', []); A := D.Root.RemoveChild(D.Root.FirstChild); "
       "Trace(A.FirstChild.NodeValue); D.Free; Trace(A.NodeName); end;",
       "t\n! Access to a freed object ('NodeName')"},
      {"FragmentIntoANode",
       "procedure Main; var D: TXmlDocument; P: TDOMNode; S: String; begin "
       "D := ReadXmlFromString('<r/>', []); P := D.Root; "
       "ReadXmlNodeFromString(P, '<a/>text<b x=\"1\"/>', []); "
       "WriteXmlNodeToString(D.Root, S, []); Trace(S); end;",
       "<r><a/>text<b x=\"1\"/></r>"},
  });
}

// Flags count for one call, so the strict read still fails right after the lenient one passed.
// Dropped white space leaves 1 child, kept white space gives 3: text, b, text. Columns start at 1:
// the '<' inside the value is the eighth character, the comment starts at the fourth, and the
// mismatch is reported at the name in the end tag, the ninth.
TEST(ScriptApiXml, ReadingFlagsAndErrors) {
  RunApiCases({
      {"WhiteSpace",
       "procedure Main; var D: TXmlDocument; begin D := ReadXmlFromString('<a> <b/> </a>', []); "
       "Trace(IntToStr(D.Root.ChildNodes.Count)); "
       "D := ReadXmlFromString('<a> <b/> </a>', [xrfPreserveWhiteSpace]); "
       "Trace(IntToStr(D.Root.ChildNodes.Count)); end;",
       "1\n3"},
      {"LowerThanInAttribute",
       "procedure Main; begin "
       "Trace(ReadXmlFromString('<a x=\"1<2\"/>', [xrfAllowLowerThanInAttributeValue]).Root['x']); "
       "ReadXmlFromString('<a x=\"1<2\"/>', []); end;",
       "1<2\n! XML error at line 1, column 8: \"<\" in an attribute value"},
      {"DashesInComments",
       "procedure Main; begin "
       "ReadXmlFromString('<a><!-- a -- b --></a>', [xrfAllowSpecialCharsInComments]); "
       "Trace('allowed'); ReadXmlFromString('<a><!-- a -- b --></a>', []); end;",
       "allowed\n! XML error at line 1, column 4: \"--\" inside a comment"},
      {"PredefinedAndCharacterReferences",
       "procedure Main; begin "
       "Trace(ReadXmlFromString('<a>&lt;&amp;&#65;&#x42;</a>', []).Root.FirstChild.NodeValue); "
       "end;",
       "<&AB"},
      {"Malformed", "procedure Main; begin ReadXmlFromString('<a><b></a>', []); end;",
       "! XML error at line 1, column 9: Start-end tags mismatch"},
      {"MissingFile", "procedure Main; begin ReadXmlFromFile('%DIR%none.xml', []); end;",
       "! Cannot open file \"%DIR%none.xml\": No such file or directory"},
      {"FileAndStreamRoundTrip",
       "procedure Main; var D: TXmlDocument; M: TMemoryStream; begin "
       "D := ReadXmlFromString('<a>é</a>', []); WriteXmlToFile(D, '%DIR%x.xml', []); "
       "Trace(ReadXmlFromFile('%DIR%x.xml', []).Root.FirstChild.NodeValue); "
       "M := TMemoryStream.Create; WriteXmlToStream(D, M, []); M.Position := 0; "
       "Trace(ReadXmlFromStream(M, []).Root.NodeName); end;",
       "é\na"},
  });
}

// Entities declared in the internal subset are not taken over, so a reference to one counts as
// undefined and reading stops there with an error. Columns 79 and 125 are where the two references
// stand. Expanded, c would be 8 * 10 * 10 = 800 characters. A default from ATTLIST is not applied
// either, so attribute a reads as empty and just the dot is traced.
TEST(ScriptApiXml, EntitiesNeverReachOutside) {
  RunApiCases({
      {"LocalFileEntity",
       "procedure Main; begin ReadXmlFromString('<?xml version=\"1.0\"?><!DOCTYPE r ["
       "<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>', []); end;",
       "! XML error at line 1, column 79: undefined entity \"&x;\""},
      {"EntityBomb",
       "procedure Main; begin ReadXmlFromString('<!DOCTYPE b [<!ENTITY a \"aaaaaaaaaa\">"
       "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
       "<b>&c;</b>', []); end;",
       "! XML error at line 1, column 125: undefined entity \"&c;\""},
      {"InternalSubsetIgnored",
       "procedure Main; begin Trace(ReadXmlFromString('<!DOCTYPE r [<!ATTLIST r a CDATA \"d\">]>"
       "<r/>', []).Root['a'] + '.'); end;",
       "."},
  });
}

// Ok nests 1000 elements, the deepest allowed, and Deep puts one more around them.
TEST(ScriptApiXml, NestingDepth) {
  std::string Ok, Deep;
  for (int I = 0; I < 1000; ++I)
    Ok += "<a>";
  for (int I = 0; I < 1000; ++I)
    Ok += "</a>";
  Deep = "<b>" + Ok + "</b>";
  EXPECT_EQ(RunApiScript("procedure Main; begin Trace(ReadXmlFromString('" + Ok +
                         "', []).Root.NodeName); end;"),
            "a");
  EXPECT_EQ(RunApiScript("procedure Main; begin ReadXmlFromString('" + Deep + "', []); end;"),
            "! XML nesting deeper than 1000 levels");
  // Building by hand meets the same limit. N starts as the document, which does not count as a
  // level, so 1000 elements fit; the traced '1000' proves that the error comes from the next one.
  EXPECT_EQ(RunApiScript("procedure Main; var D: TXmlDocument; N, E: TDOMNode; I: Integer; begin "
                         "D := TXmlDocument.Create; N := D; for I := 1 to 1000 do begin "
                         "E := D.CreateNode('e'); N.AppendChild(E); N := E; end; Trace('1000'); "
                         "N.AppendChild(D.CreateNode('e')); end;"),
            "1000\n! XML nesting deeper than 1000 levels");
}

// A listening socket on the loopback address plays the server that the document type names. The
// kernel completes and queues a connection before accept is called, so a fetch during the script
// would still show afterwards.
TEST(ScriptApiXml, ExternalDocumentTypeIsNotFetched) {
  int L = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(L, 0);
  // The zeroed address leaves the port at 0, which lets the system pick a free one; getsockname
  // then reads it back for the URL.
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(L, reinterpret_cast<sockaddr*>(&A), sizeof A), 0);
  ASSERT_EQ(listen(L, 4), 0);
  socklen_t Len = sizeof A;
  getsockname(L, reinterpret_cast<sockaddr*>(&A), &Len);
  std::string Url = "http://127.0.0.1:" + std::to_string(ntohs(A.sin_port)) + "/x.dtd";
  EXPECT_EQ(RunApiScript("procedure Main; begin Trace(ReadXmlFromString('<!DOCTYPE r SYSTEM \"" +
                         Url + "\"><r>ok</r>', []).Root.FirstChild.NodeValue); end;"),
            "ok");
  // A blocking accept would wait without end in the good case, where nobody connected; with
  // O_NONBLOCK it returns -1 at once.
  fcntl(L, F_SETFL, O_NONBLOCK);
  int C = accept(L, nullptr, nullptr);
  EXPECT_LT(C, 0) << "the reader connected to the document type's address";
  if (C >= 0) close(C);
  close(L);
}

// The document would be over 500 bytes long and the limit is 100, so WriteXmlToFile must fail with
// the same message as the list, stream and INI saves, and leave the seven old bytes alone in the
// folder.
TEST(ScriptApiXml, AFailedWriteLeavesTheOldFile) {
  const std::string Dir = ApiScratchFolder(), Old = "<old/>\n";
  std::ofstream(Dir + "d.xml", std::ios::binary) << Old;
  std::string Got;
  {
    TFileSizeLimit Limit(100);
    Got = RunApiScript("procedure Main; var D: TXmlDocument; begin D := TXmlDocument.Create; "
                       "D.AppendChild(D.CreateNode('a')); D.Root.AppendChild("
                       "D.CreateText(DupeString('x', 500))); WriteXmlToFile(D, '" +
                       Dir + "d.xml', []); end;");
  }
  EXPECT_EQ(Got, "! Stream write error");
  ExpectOldFileAlone(Dir, "d.xml", Old);
}

} // namespace
} // namespace kx::test
