// Printing documents from templates: the tag language over real record sets
// (the store design: customers with a sub-form of orders, query grids,
// lookups into a tree, every field class), the engine's events, temporary
// result and failures, and each document format read back with libzip and
// parsed. The templates are made here, as text or zipped from XML strings.
#include "PrintPackages.h"
#include "SamplePictures.h"
#include "TextChecks.h"
#include "data/StoreSession.h"
#include "data/TestDatabase.h"

#include "base/Exceptions.h"
#include "data/DBEngine.h"
#include "data/PrintPorts.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxPivotGrid.h"
#include "model/KxShapes.h"
#include "render/PrintToTemplate.h"
#include "render/XmlReport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unistd.h>

namespace kx::test {
namespace {

namespace fs = std::filesystem;

// Reads in binary, so line breaks and control characters come back unchanged. A file that cannot
// be opened gives "", the same as an empty file, so a test that must tell the two apart has to
// check for the file itself.
std::string ReadAll(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

// Replaces the whole file. The folder must exist, because a stream creates files but no folders;
// tests that need a subfolder make it first with create_directories.
void WriteAll(const std::string& Path, const std::string& Data) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out << Data;
}

using kxtest::Occurrences;

// --- the text helpers, without a database ---

TEST(PrintText, TokensMarkupAndValues) {
  {
    // The tag token drops the nested "<" and ">", and the ">" inside the attribute value does not
    // end the tag early. Brackets and braces come back without their delimiters and with inner
    // markup kept, so a field name split by tags is still one token. Plain text is returned one
    // character at a time as its code, hence the comparison with int('x').
    TXmlParser P("<w:p a=\"<x>\">[F<i>o</i>]{form|A}<!-- c -->x");
    EXPECT_EQ(P.NextToken(), xtTag);
    EXPECT_EQ(P.Text(), "w:p a=\"x\""); // the nested level's "<" and ">" are left out
    EXPECT_EQ(P.TagName(), "w:p");
    EXPECT_EQ(P.NextToken(), xtField);
    EXPECT_EQ(P.Text(), "F<i>o</i>");
    EXPECT_EQ(P.NextToken(), xtBraces);
    EXPECT_EQ(P.Text(), "form|A");
    EXPECT_EQ(P.NextToken(), xtComment);
    EXPECT_EQ(P.Text(), "!-- c --");
    EXPECT_EQ(P.NextToken(), int('x'));
    EXPECT_EQ(P.NextToken(), xtEnd);
  }
  {
    // The inner "[b]" is a pair of its own, so the outer bracket is still open when the text ends.
    // The token then runs to the end, "a[b]c", and Unclosed tells it from a field that was closed.
    TXmlParser P("[a[b]c");
    EXPECT_EQ(P.NextToken(), xtField);
    EXPECT_TRUE(P.Unclosed());
    EXPECT_EQ(P.Text(), "a[b]c");
  }
  // The argument is changed in place: the tags are returned in their order and the text left
  // behind closes up. FieldSplitOverRuns below shows the same effect in a print, where
  // "[Na</b><b>me]" gives "</b><b>" first and then the value.
  std::string T = "Na<w:t>me</w:t>x";
  EXPECT_EQ(ExtractMarkup(T), "<w:t></w:t>");
  EXPECT_EQ(T, "Namex");

  // Handler stands for a value supplied by a print handler, Xml for a value that goes into an XML
  // document. A kx:v tag survives with Handler set and is escaped without it. Xml decides about
  // control characters: 0x01 and 0x1f are dropped there while the tab stays, and outside XML 0x01
  // is kept.
  struct {
    const char* Name;
    const char* In;
    bool Handler;
    bool Xml;
    const char* Out;
  } Cases[] = {
      {"MarkupCharacters", "a<b>&\"c\"", false, true, "a&lt;b&gt;&amp;&quot;c&quot;"},
      {"SingleQuotes", "' onclick='x", false, false, "&#39; onclick=&#39;x"},
      {"TypedKxVIsText", "<kx:v onclick=x>", false, true, "&lt;kx:v onclick=x&gt;"},
      {"HandlerKxVKept", "<kx:v a=\"1\">t", true, true, "<kx:v a=\"1\">t"},
      {"ControlsDroppedInXml", "a\x01\x1f\tb", false, true, "a\tb"},
      {"ControlsKeptInHtml", "a\x01", false, false, "a\x01"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(EscapePrintValue(C.In, C.Handler, C.Xml), C.Out);
  }
  // A pair of break characters counts once, whether "\r\n" or "\n\n", so the five break characters
  // here give three marks. With an empty replacement, on the next line, the text keeps its breaks
  // instead of losing them.
  EXPECT_EQ(ReplaceLineBreaks("a\r\nb\n\nc\rd", "<br>"), "a<br>b<br>c<br>d");
  EXPECT_EQ(ReplaceLineBreaks("a\nb", ""), "a\nb");
}

// Each level adds 23 characters of opening and closing tag, so a million levels make about 23 MB
// of text. A pass that called itself once per level would run out of stack here.
TEST(PrintText, SpreadsheetCellsOfDeepMarkup) {
  // A template nested deeper than a thread's stack would hold frames for.
  const int Depth = 1000000;
  // The mark made from 'n' and 0 stands directly before the 5. It turns into the style name
  // Defaultn0, the float type and the value 5 expected below; "Default" is there because the cell
  // names no style of its own.
  std::string Xml = "<office:document-content><table:table><table:table-row><table:table-cell>"
                    "<text:p>" +
                    CellMarkText('n', 0) + "5";
  for (int I = 0; I < Depth; ++I)
    Xml += "<text:span>";
  for (int I = 0; I < Depth; ++I)
    Xml += "</text:span>";
  Xml += "</text:p></table:table-cell></table:table-row></table:table></office:document-content>";
  const std::string Out = FixSpreadsheetCells(Xml);
  EXPECT_NE(Out.find("<table:table-row table:number-rows-repeated=\"1\"><table:table-cell "
                     "table:style-name=\"Defaultn0\" office:value=\"5\" "
                     "office:value-type=\"float\"><text:p>5<text:span>"),
            std::string::npos);
}

// --- the store session shared by the suite ---

class Print : public ::testing::Test {
protected:
  // Runs once for the suite, so what a test changes in Store is still there for the tests after
  // it. Tests that update or insert rows therefore clean up at their end, and a new test has to do
  // the same.
  static void SetUpTestSuite() {
    Store = new TStoreSession();
    // Installs the print services for the whole suite. FormPrintReachesTheEngine prints through
    // the form instead of calling PrintToTemplate itself.
    SetPrintServices(&TemplatePrintServices());
    // Test programs of one run share the scratch folder: templates of their own.
    Templates = ScratchDir() + "/print-templates-" + std::to_string(getpid()) + "/";
    // Templates ends in a slash because file names are appended to it as they are.
    fs::create_directories(Templates);
    // Customer 2 gets a picture of 40 x 20 pixels and a note with breaks.
    const std::string Pic = SolidPicture(40, 20);
    std::string Hex;
    // The bytes are read as unsigned: a signed 0x89 would shift to a negative index, while here it
    // gives "89", two digits for each byte as the x'' literal of the update needs them.
    for (unsigned char C : Pic) {
      static const char* Digits = "0123456789abcdef";
      Hex += Digits[C >> 4];
      Hex += Digits[C & 15];
    }
    // The note has a CR LF break and angle brackets for the escaping tests. The picture is twice
    // as wide as high, so scaling is easy to see: a square frame keeps its width and gets half its
    // height. Customer 1 is left without a picture for the cases that print the blank one.
    Store->Exec("update t2 set f203='one\r\ntwo<3>', f207=x'" + Hex +
                "', f207src='wide.png' where id=2");
    // This text is what the FileDescription case prints for [Contract].
    Store->Exec("update t2 set f208d='contract.pdf' where id=1");
  }
  // The error code form of remove_all reports a failure without throwing, so the store is still
  // deleted when the folder cannot be removed.
  static void TearDownTestSuite() {
    SetPrintServices(nullptr);
    std::error_code Ec;
    fs::remove_all(Templates, Ec);
    delete Store;
    Store = nullptr;
  }

  // A fresh record set of the customer, without print handlers.
  TSsRecordSet& Customer(int64_t Id) { return Store->Record(2, Id); }
  // The path ends in a slash, and the tests append file names to it directly.
  std::string Cache() { return Store->Session().GetCacheDir(); }
  // Overwrites a file of that name, so a table of cases can use "t.html" again and again. The
  // extension matters: the engine refuses a template whose extension it does not support, as
  // EngineFiles shows with .txt.
  std::string Template(const std::string& Name, const std::string& Text) {
    WriteAll(Templates + Name, Text);
    return Templates + Name;
  }
  // Prints into the session's cache folder; the document's text ("" when none).
  std::string PrintText(TSsRecordSet& RS, const std::string& Tmpl, std::string& Errors,
                        const std::string& Out = "out.html") {
    // The document of an earlier print is removed first, so a print that reports success without
    // writing reads as "" and not as the old text. A failed print gives "" too, with the reason in
    // Errors. Tests that expect an old document to stay call PrintToTemplate directly.
    fs::remove(Cache() + Out);
    if (!PrintToTemplate(RS, Tmpl, Cache() + Out, Errors)) return "";
    return ReadAll(Cache() + Out);
  }
  // Takes a record set from Customer for each call, so handlers and control settings made on
  // another one do not show in the result. A test that needs them passes its own record set to
  // PrintText.
  std::string Html(const std::string& Body, std::string& Errors, int64_t Id = 1) {
    return PrintText(Customer(Id), Template("t.html", Body), Errors);
  }
  // The files left in a folder whose names begin with "temp" or "print".
  static std::vector<std::string> Leftovers(const std::string& Dir) {
    // Looks at the direct entries of the folder and not into its subfolders. The folder must
    // exist, since directory_iterator throws otherwise; rfind with position 0 tests how the name
    // begins.
    std::vector<std::string> L;
    for (const auto& E : fs::directory_iterator(Dir)) {
      std::string N = E.path().filename().string();
      if (N.rfind("temp", 0) == 0 || N.rfind("print", 0) == 0) L.push_back(N);
    }
    return L;
  }

  // Valid from SetUpTestSuite to TearDownTestSuite. The suite owns it through this raw pointer, so
  // a test must not delete it.
  static inline TStoreSession* Store = nullptr;
  static inline std::string Templates;
};

// The cases print from one record set, because the check box texts, the calculated field and the
// label value are set on its form below and another record set would lack them. Errors is new in
// each case, so a report belongs to the case that made it.
TEST_F(Print, FieldsOfEveryKind) {
  // A path follows lookups part by part: "[City]" stops at the stored id 3, "[City|City]" reads
  // the city's own text, and "[City|Region|City]" goes one lookup further to "Europe\France".
  // Inside the query loop "!" and ":" both reach back to the customer, so three order lines print
  // C01/C01 three times.
  struct {
    const char* Name;
    const char* Body;
    const char* Out;
  } Cases[] = {
      {"Text", "<p>[Name]</p>", "<p>C01</p>"},
      {"FieldSplitOverRuns", "<p><b>[Na</b><b>me]</b></p>", "<p><b></b><b>C01</b></p>"},
      {"CheckBox", "[Active]", "Yes"},
      {"CalcEdit", "[Credit]", "100,50"},
      {"Counter", "[No]", "1"},
      {"DateEdit", "[Since]", "02.03.2024"},
      {"LookupLastPartIsTheId", "[City]", "3"},
      // The tree's path select stands in for its table.
      {"LookupDisplayField", "[City|City]", "Europe\\France\\Paris"},
      {"TwoHops", "[City|Region|City]", "Europe\\France"},
      {"ObjectField", "[City region]", "Europe\\France"},
      {"ExpressionLabel", "[Status]", "Active"},
      {"CalculatedField", "[Twice]", "201"},
      {"FileDescription", "[Contract]", "contract.pdf"},
      {"EmptyField", "a[]b", "ab"},
      {"Comment", "<!-- [Name] {x} -->", "<!-- [Name] {x} -->"},
      {"NestedMarkup", "<a title=\"<b>\">", "<a title=\"b\">"},
      {"FirstSourceFromQuery",
       "<table><tr><td>{grid|Order lines}[!Name]/[:Name]{end}</td></tr></table>",
       "<table><tr><td>C01/C01</td></tr><tr><td>C01/C01</td></tr><tr><td>C01/C01</td></tr></"
       "table>"},
  };
  TSsRecordSet& RS = Customer(1);
  // The cast gives null both for a missing control and for one of another class, so the assertion
  // below covers either before the texts are set.
  auto* Check = dynamic_cast<TkxCheckBox*>(RS.OwnForm()->FindByFieldName("Active"));
  ASSERT_TRUE(Check);
  Check->CheckedText = "Yes";
  Check->UnCheckedText = "No";
  // The credit is 100.5, so Twice is 201. It prints without decimals, while the edit field itself
  // prints the same credit as "100,50".
  RS.OwnForm()->CalcFields.Add("Twice=[Credit] * 2");
  // A label prints its value as last computed.
  TkxLabel* Status = RS.OwnForm()->FindLabelByFieldName("Status", false);
  ASSERT_TRUE(Status);
  Status->Value = Variant("Active");
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::string Errors;
    EXPECT_EQ(PrintText(RS, Template("t.html", C.Body), Errors), C.Out);
    EXPECT_EQ(Errors, "");
  }
}

// A problem of this kind leaves the tag or field out of the document, adds its line to Errors and
// lets the print succeed. Problems that end the print are in AbortedPrints.
TEST_F(Print, ReportedProblemsKeepPrinting) {
  // "{form|Ghost}" opens no loop, so its "{end}" has nothing to close and is reported as well: two
  // lines for one wrong name, and the paragraph prints once with the customer's name. Equal
  // messages are merged, so [Nope] written twice gives one line and [Other] a line of its own.
  struct {
    const char* Name;
    const char* Body;
    const char* Out;
    const char* Errors;
  } Cases[] = {
      {"UnknownField", "a[Nope]b", "ab", "Field not found: Nope\n"},
      {"UnknownTagSwallowsCss", "<style>p {color:red}</style>", "<style>p </style>",
       "Unknown tag: color:red\n"},
      {"SameErrorOnce", "[Nope][Nope][Other]", "",
       "Field not found: Nope\nField not found: Other\n"},
      {"NotAnObject", "[Name|City]", "", "Field is not object: Name|City\n"},
      {"FormNotFound", "<p>{form|Ghost}[Name]{end}</p>", "<p>C01</p>",
       "Form [Ghost] not found\nEnd tag without begin tag.\n"},
      {"EndWithoutBegin", "<p>{end}</p>", "<p></p>", "End tag without begin tag.\n"},
      {"PivotNotFound", "{pivotgrid|None}", "", "Pivot grid not found: None\n"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::string Errors;
    EXPECT_EQ(Html(C.Body, Errors), C.Out);
    EXPECT_EQ(Errors, C.Errors);
  }
  // A tag's parameter keeps up to 255 characters, not bytes.
  std::string Long;
  // 200 letters of two bytes make 400 bytes: within 255 characters but beyond 255 bytes. A cut by
  // bytes would shorten the name in the message expected below.
  for (int I = 0; I < 200; ++I)
    Long += "\xD0\xAF"; // Cyrillic capital Ya
  std::string Errors;
  Html("<p>{form|" + Long + "}</p>", Errors);
  EXPECT_EQ(Errors, "Form [" + Long + "] not found\n");
}

// An aborted print returns false, ends its message with "Print aborted.", keeps the document that
// was there before, and leaves the record set on its customer.
TEST_F(Print, AbortedPrints) {
  // A form loop repeats whole paragraphs and a grid loop whole table rows, so two loops in one
  // such unit would have to repeat the same text for different rows. The messages are compared
  // exactly, down to the space that ends the one about paragraphs.
  struct {
    const char* Name;
    const char* Body;
    const char* Message;
  } Cases[] = {
      {"FieldWithoutBracket", "<p>[Name</p>", "Field [Name... without a closing bracket ]."},
      {"TagWithoutBracket", "<p>{form|Orders</p>",
       "Tag {form|Orders... without a closing bracket }."},
      {"TwoFormTags", "<p>{form|Orders}{form|Orders2}</p>",
       "Tags {form|Orders} and {form|Orders2} are in the same paragraph. Using more than one tag "
       "\"form\" in the same paragraph is invalid. "},
      {"TwoGridTags", "<table><tr><td>{grid|Order lines}{grid|Totals}</td></tr></table>",
       "Tags {grid|Order lines} and {grid|Totals} are in the same table row. Using more than one "
       "tag \"grid\" in the same table row is invalid."},
      {"TwoGroups", "<p>{form|Orders}{group|Price}{group|Quantity}{end}</p>",
       "Using more than one tag \"group\" in the same paragraph or the same row of the table is "
       "invalid."},
      // The second loop's unit holds the first loop's end: each pass would
      // finish the first and start the second anew, for ever.
      {"SameFormTwiceInParagraph", "<p>{form|Orders}[Quantity]{end}{form|Orders}[Price]{end}</p>",
       "Tags {form|Orders} and {form|Orders} are in the same paragraph. Using more than one tag "
       "\"form\" in the same paragraph is invalid. "},
      {"SameGridTwiceInRow",
       "<table><tr><td>{grid|Order lines}[Quantity]{end}</td><td>{grid|Order "
       "lines}[Price]{end}</td></tr></table>",
       "Tags {grid|Order lines} and {grid|Order lines} are in the same table row. Using more than "
       "one tag \"grid\" in the same table row is invalid."},
      {"FormLoopInRowOfSameSource",
       "<table><tr><td><p>{form|Orders}[Quantity]{end}</p></td><td>{grid|Orders}[Price]{end}</td>"
       "</tr></table>",
       "Tags {grid|Orders} and {grid|Orders} are in the same table row. Using more than one tag "
       "\"grid\" in the same table row is invalid."},
  };
  // PrintToTemplate is called directly below, since PrintText would delete this old document,
  // whose survival is checked after each case.
  WriteAll(Cache() + "out.html", "old");
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSsRecordSet& RS = Customer(1);
    std::string Errors;
    EXPECT_FALSE(PrintToTemplate(RS, Template("t.html", C.Body), Cache() + "out.html", Errors));
    EXPECT_EQ(Errors, std::string(C.Message) + "\nPrint aborted.");
    EXPECT_EQ(ReadAll(Cache() + "out.html"), "old"); // the previous document stays
    EXPECT_EQ(RS.GetRecId(), 1);
  }
  // Checked once after the table: a working file left by one of the cases would still be here.
  EXPECT_TRUE(Leftovers(Cache()).empty());
}

TEST_F(Print, LoopsAndGroups) {
  // The repeated unit runs from the paragraph or row with the opening tag through the one with
  // "{end}": in SeveralParagraphs two paragraphs repeat for three orders and give six. In
  // InnerLoopPerOuterRow the query is gone through again for each order, so three outer rows print
  // nine inner ones. SameSourceAgainLater shows that a second loop begins at the first order
  // again.
  struct {
    const char* Name;
    const char* Body;
    const char* Out;
  } Cases[] = {
      {"SubFormRows", "<p>{form|Orders}[Quantity]x[Price]{end}</p>",
       "<p>2x10,5</p><p>3x4,25</p><p>1x7</p>"},
      {"SeveralParagraphs", "<p>{form|Orders}[Quantity]</p><p>-{end}</p>",
       "<p>2</p><p>-</p><p>3</p><p>-</p><p>1</p><p>-</p>"},
      {"LookupInSubForm", "<p>{form|Orders}[Product|Name]{end}</p>",
       "<p>Pen</p><p>Ink</p><p>Paper</p>"},
      {"QueryRows", "<table><tr><td>{grid|Order lines}[Quantity]{end}</td></tr></table>",
       "<table><tr><td>2</td></tr><tr><td>3</td></tr><tr><td>1</td></tr></table>"},
      {"FieldsAroundLoop", "<p>[Name]</p><p>{form|Orders}[Quantity]{end}</p><p>[Name]</p>",
       "<p>C01</p><p>2</p><p>3</p><p>1</p><p>C01</p>"},
      {"SameSourceAgainLater",
       "<p>{form|Orders}[Quantity]{end}</p><p>{form|Orders}[Price]{end}</p>",
       "<p>2</p><p>3</p><p>1</p><p>10,5</p><p>4,25</p><p>7</p>"},
      {"InnerLoopPerOuterRow",
       "<p>{form|Orders}[Quantity]</p><table><tr><td>{grid|Order lines}[Price]{end}</td></tr>"
       "</table><p>{end}</p>",
       "<p>2</p><table><tr><td>10,5</td></tr><tr><td>4,25</td></tr><tr><td>7</td></tr>"
       "</table><p></p>"
       "<p>3</p><table><tr><td>10,5</td></tr><tr><td>4,25</td></tr><tr><td>7</td></tr>"
       "</table><p></p>"
       "<p>1</p><table><tr><td>10,5</td></tr><tr><td>4,25</td></tr><tr><td>7</td></tr>"
       "</table><p></p>"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::string Errors;
    EXPECT_EQ(Html(C.Body, Errors), C.Out);
    EXPECT_EQ(Errors, "");
  }
  // Customer 3 has no orders: the loop prints once, with empty values.
  std::string Errors;
  // Takes away whatever orders the store holds for customer 3, so the loop below is empty and the
  // three rows inserted after it are the customer's whole set.
  Store->Exec("delete from t3 where pid=3");
  EXPECT_EQ(Html("<p>{form|Orders}[Quantity]{end}</p>", Errors, 3), "<p></p>");
  // Groups: a header per run of equal products, the details alone otherwise.
  Store->Exec("insert into t3 (id, pid, f301, f302, f303, f304) values (100, 3, 1, 5, 1, 5)");
  // f301 is the product, 1 for Pen and 2 for Ink, and f302 the quantity. Rows 100 and 101 share a
  // product and form one run; row 102 starts the next.
  Store->Exec("insert into t3 (id, pid, f301, f302, f303, f304) values (101, 3, 1, 6, 1, 6)");
  Store->Exec("insert into t3 (id, pid, f301, f302, f303, f304) values (102, 3, 2, 7, 1, 7)");
  // The header paragraph prints when the product changes: "Pen:" before 5 and 6, "Ink:" before 7.
  // The first "{end}" closes the group's header and the second one the loop, so the quantity
  // paragraph belongs to the loop alone.
  EXPECT_EQ(
      Html("<p>{form|Orders}{group|Product|Name}[Product|Name]:{end}</p><p>[Quantity]{end}</p>",
           Errors, 3),
      "<p>Pen:</p><p>5</p><p>6</p><p>Ink:</p><p>7</p>");
  EXPECT_EQ(Errors, "");
  // The grouped loop once per row of an outer loop: every run starts its
  // groups afresh, so no run repeats the header of its first value.
  const std::string Grouped = "<p>Pen:</p><p>5</p><p>6</p><p>Ink:</p><p>7</p>";
  // The three orders of customer 3 are also the rows of the outer query, so the grouped text is
  // expected three times. The inner loop goes back to its first order each time and prints the
  // header for Pen again.
  EXPECT_EQ(Html("<table><tr><td>{grid|Order lines}<p>{form|Orders}{group|Product|Name}"
                 "[Product|Name]:{end}</p><p>[Quantity]{end}</p>{end}</td></tr></table>",
                 Errors, 3),
            "<table><tr><td>" + Grouped + "</td></tr><tr><td>" + Grouped + "</td></tr><tr><td>" +
                Grouped + "</td></tr></table>");
  EXPECT_EQ(Errors, "");
  // Header and details in one row: the row repeats whole, the template's
  // top is not printed again.
  EXPECT_EQ(Html("<table><tr><td>{grid|Order lines}{group|:Name}[:Name]{end}</td>"
                 "<td>[Quantity]{end}</td></tr></table>",
                 Errors),
            "<table><tr><td>C01</td><td>2</td></tr><tr><td>C01</td><td>3</td></tr>"
            "<tr><td>C01</td><td>1</td></tr></table>");
  EXPECT_EQ(Errors, "");
  // Such a group inside an outer loop: each outer row repeats the inner
  // paragraph, not what followed the inner loop the row before.
  const std::string Inner = "<p>C01 2</p><p>C01 3</p><p>C01 1</p><p>-</p>";
  // "[!Name]" is C01 for each order, yet the header text stands in all three inner paragraphs,
  // because header and details share a paragraph that repeats whole. The "-" paragraph comes after
  // the inner loop's "{end}" and prints once per outer row.
  EXPECT_EQ(Html("<table><tr><td>{grid|Order lines}<p>{form|Orders}{group|!Name}[!Name]{end} "
                 "[Quantity]{end}</p><p>-{end}</p></td></tr></table>",
                 Errors),
            "<table><tr><td>" + Inner + "</td></tr><tr><td>" + Inner + "</td></tr><tr><td>" +
                Inner + "</td></tr></table>");
  EXPECT_EQ(Errors, "");
  // Removes the three rows made above. Customer 3 has no orders from here on, so a later test that
  // needs some must insert them.
  Store->Exec("delete from t3 where pid=3");
}

TEST_F(Print, PivotTables) {
  TSsRecordSet& RS = Customer(1);
  // The tag finds the grid through the form by its Name, letter case aside: "{pivotgrid|sales}"
  // below prints the grid named Sales.
  auto* Grid = RS.OwnForm()->CreateComponent<TkxPivotGrid>();
  Grid->Name = "Sales";
  Grid->SetParent(RS.OwnForm());
  std::string Errors;
  // The table as last computed, here the new grid's empty 2 x 2 matrix.
  EXPECT_EQ(PrintText(RS, Template("t.html", "<div>{pivotgrid|sales}</div>"), Errors)
                .rfind("<div><table width=80 border=1", 0),
            0u);
  EXPECT_EQ(Errors, "");
  // HTML is no markup of an office document: there it would make the whole
  // document unreadable.
  const std::string Doc = PrintText(
      RS,
      Template("w.xml", "<?xml version=\"1.0\"?><w:wordDocument xmlns:w=\"urn:w\"><w:body><w:p>"
                        "<w:r><w:t>{pivotgrid|Sales}</w:t></w:r></w:p></w:body></w:wordDocument>"),
      Errors, "w.xml");
  std::string Err;
  // An empty text does not parse as XML, so this also shows that a document was written although
  // the pivot table was left out of it.
  EXPECT_TRUE(IsWellFormed(Doc, Err)) << Err << Doc;
  EXPECT_EQ(Errors, "A pivot table prints only into an HTML template: Sales\n");
}

// Values are escaped before the break mark goes in: of "one", a line break and "two<3>", the break
// becomes a working <br> while <3> becomes &lt;3&gt;. The other way round the <br> would be
// escaped too.
TEST_F(Print, ValuesAreText) {
  std::string Errors;
  // Stored text with markup and line breaks; the handler's kx:v passes.
  EXPECT_EQ(Html("<p>[Notes]</p>", Errors, 2), "<p>one<br>two&lt;3&gt;</p>");
  // The tag typed into a record is escaped like other stored text, in contrast to the tag that the
  // handler supplies below. The name is set back right after the print, since the store is shared.
  Store->Exec("update t2 set f201='<kx:v a>' where id=4");
  EXPECT_EQ(Html("[Name]", Errors, 4), "&lt;kx:v a&gt;");
  Store->Exec("update t2 set f201='C04' where id=4");
  TSsRecordSet& RS = Customer(1);
  // The handler fills V and sets Accept, and the engine then prints V for the field. The value
  // still goes through the escaping: the kx:v tag passes, and the "&" behind it comes out as
  // "&amp;".
  RS.OwnForm()->OnPrint = [](TkxComponent*, TPrintActionType A, const std::string&,
                             const std::string& F, std::string& V, bool& Accept) {
    if (A == paPrintField && F == "Mark") {
      V = "<kx:v b=\"1\">&";
      Accept = true;
    }
  };
  EXPECT_EQ(PrintText(RS, Template("t.html", "[Mark]"), Errors), "<kx:v b=\"1\">&amp;");
}

TEST_F(Print, EventsAndPositions) {
  TSsRecordSet& RS = Customer(1);
  std::vector<std::string> Log;
  // Each event becomes "action:source:field", with V added for paPrintError alone. Accept is left
  // untouched, so the engine goes on with its own data and the log shows the course of an ordinary
  // print.
  RS.OwnForm()->OnPrint = [&](TkxComponent*, TPrintActionType A, const std::string& S,
                              const std::string& F, std::string& V, bool&) {
    Log.push_back(std::to_string(int(A)) + ":" + S + ":" + F + (A == paPrintError ? ":" + V : ""));
  };
  // Taken before the print, so that the row number read afterwards is that of the sub-form the
  // loop has moved through.
  TSsRecordSet& Orders = *RS.Forms().FindFormByName("Orders");
  std::string Errors;
  PrintText(RS, Template("t.html", "<p>{form|Orders}[Quantity]{end}</p>[Nope]"), Errors);
  EXPECT_EQ(Errors, "Field not found: Nope\n");
  // The numbers are the values of TPrintActionType, so reordering that type changes this list. 0
  // and 1 enclose the print and 3 opens the loop. 4 asks for the next row after each pass; three
  // orders give three of them, the last finding no further row. The error 7 follows the field that
  // caused it, and it has neither source nor field, hence its three colons in a row.
  const std::vector<std::string> Want = {"0:" + Templates + "t.html:",
                                         "3:Orders:",
                                         "2:Orders:Quantity",
                                         "4:Orders:",
                                         "2:Orders:Quantity",
                                         "4:Orders:",
                                         "2:Orders:Quantity",
                                         "4:Orders:",
                                         "2:Customers:Nope",
                                         "7:::Field not found: Nope\n",
                                         "1::"};
  EXPECT_EQ(Log, Want);
  EXPECT_EQ(RS.GetRecId(), 1);
  EXPECT_EQ(Orders.Data().RecNo(), 1); // back on the first row after the loop

  // A failure in the middle: the error once, no end event, no document.
  Log.clear();
  WriteAll(Cache() + "out.html", "old");
  // The unclosed field stands behind a complete loop. The sub-form must be on its first row
  // afterwards although the print failed.
  EXPECT_FALSE(PrintToTemplate(RS, Template("t.html", "<p>{form|Orders}[Quantity]{end}[Name</p>"),
                               Cache() + "out.html", Errors));
  // 15 is the length of the closing line "Print aborted." with the line break before it.
  EXPECT_EQ(Errors.substr(Errors.size() - 15), "\nPrint aborted.");
  // The first character of a log entry is the action's number: one '7' for the error, and no '1',
  // which a finished print would have logged.
  EXPECT_EQ(std::count_if(Log.begin(), Log.end(), [](auto& L) { return L[0] == '7'; }), 1);
  EXPECT_EQ(std::count_if(Log.begin(), Log.end(), [](auto& L) { return L[0] == '1'; }), 0);
  EXPECT_EQ(ReadAll(Cache() + "out.html"), "old");
  EXPECT_EQ(Orders.Data().RecNo(), 1);

  // A query in simple mode goes back to its record by id.
  {
    TSsRecordSet& C2 = Customer(2);
    TSsRecordSet& Lines = *C2.Queries().FindQueryByName("Order lines");
    // Opened beforehand, so the query has a current record, the one with id 4, for the print to
    // return to. The loop itself goes over both lines and prints their quantities 5 and 4.
    ASSERT_TRUE(Lines.TryOpen());
    ASSERT_EQ(Lines.GetRecId(), 4);
    EXPECT_EQ(PrintText(C2,
                        Template("t.html", "<table><tr><td>{grid|Order lines}[Quantity]{end}</td>"
                                           "</tr></table>"),
                        Errors),
              "<table><tr><td>5</td></tr><tr><td>4</td></tr></table>");
    EXPECT_EQ(Lines.GetRecId(), 4);
  }

  // A handler that accepts the loop supplies rows of its own.
  int Rows = 0;
  RS.OwnForm()->OnPrint = [&](TkxComponent*, TPrintActionType A, const std::string& S,
                              const std::string&, std::string& V, bool& Accept) {
    // Events of other sources return with Accept as it came, so the engine handles them itself;
    // the handler speaks for the source "Script" alone.
    if (S != "Script") return;
    if (A == paBeginData) Accept = true;
    // Accepting paBeginData starts the loop with Rows at 0, which the first pass prints. Each
    // paNextData then counts up: 1 and 2 are accepted and printed, 3 is refused and ends the loop,
    // so three paragraphs come out.
    if (A == paNextData) Accept = ++Rows < 3;
    if (A == paPrintField) {
      V = std::to_string(Rows);
      Accept = true;
    }
  };
  EXPECT_EQ(PrintText(RS, Template("t.html", "<p>{form|Script}[X]{end}</p>"), Errors),
            "<p>0</p><p>1</p><p>2</p>");
}

TEST_F(Print, EngineFiles) {
  TSsRecordSet& RS = Customer(1);
  std::string Errors;
  // Unsupported and capitalised extensions.
  WriteAll(Cache() + "out.txt", "old");
  // The extension is refused with the same closing line as other aborted prints, and the document
  // already there stays as it was.
  EXPECT_FALSE(PrintToTemplate(RS, Template("t.txt", "[Name]"), Cache() + "out.txt", Errors));
  EXPECT_EQ(Errors, "Unsupported template type: .txt\nPrint aborted.");
  EXPECT_EQ(ReadAll(Cache() + "out.txt"), "old");
  // The extension is recognised in capitals as well, and the document is written under the name
  // exactly as given.
  EXPECT_EQ(PrintText(RS, Template("T.HTML", "[Name]"), Errors, "OUT.HTML"), "C01");
  // A record that is not there prints empty values.
  EXPECT_EQ(PrintText(Customer(999),
                      Template("t.html", "[Name]<p>{form|Orders}[Quantity]{end}</p>"), Errors),
            "<p></p>");
  // Errors held the refusal of the .txt template before, so the empty text also shows that a new
  // print does not add to old messages.
  EXPECT_EQ(Errors, "");
  // A missing template; the user reads its name, not its path.
  EXPECT_FALSE(PrintToTemplate(RS, Templates + "none.html", Cache() + "out.html", Errors));
  // What follows the colon is the system's own text for the failed open, so the expected wording
  // is that of the platform.
  EXPECT_EQ(Errors, "Could not open the template none.html: No such file or directory\nPrint "
                    "aborted.");
  // A rename that fails (a folder is in the way) fails the print.
  fs::create_directories(Cache() + "blocked.html/x");
  // A folder with something in it stands where the document should go, and a file cannot be
  // renamed over it. The message names the template, and the folder has to keep its content.
  EXPECT_FALSE(PrintToTemplate(RS, Template("t.html", "[Name]"), Cache() + "blocked.html", Errors));
  EXPECT_EQ(Errors, "Could not write the document of the template t.html: Is a directory\nPrint "
                    "aborted.");
  EXPECT_TRUE(fs::is_directory(Cache() + "blocked.html/x"));
  // Output folders are made; nothing of the print is left behind.
  EXPECT_TRUE(
      PrintToTemplate(RS, Template("t.html", "[Name]"), Cache() + "sub/dir/o.html", Errors));
  EXPECT_EQ(ReadAll(Cache() + "sub/dir/o.html"), "C01");
  // Both folders are searched, because a working file could be left in the cache as well as next
  // to the document.
  EXPECT_TRUE(Leftovers(Cache()).empty());
  EXPECT_TRUE(Leftovers(Cache() + "sub/dir").empty());
}

TEST_F(Print, FormPrintReachesTheEngine) {
  // The form's Print (scripts, the print action) prints from the templates
  // folder into the session's cache.
  TSsRecordSet& RS = Customer(1);
  // This path ends in a slash too, so names are appended to it directly, "../form.html" below
  // included.
  const std::string Dir = Store->Session().GetTemplatesDir();
  fs::create_directories(Dir + "docs");
  WriteAll(Dir + "docs/form.html", "<p>[Name]</p>");
  std::string Errs;
  // The backslash is taken as a folder separator, so the name finds docs/form.html. With an empty
  // second argument the document takes the template's name.
  const std::string Out = RS.OwnForm()->Print("docs\\form.html", "", Errs, true);
  // The document goes where the template is in its folder.
  EXPECT_EQ(Out, Cache() + "docs/form.html");
  EXPECT_EQ(Errs, "");
  EXPECT_EQ(ReadAll(Out), "<p>C01</p>");
  // DocUrl carries the same relative name as the returned path, but behind the session's cache
  // path for links instead of the folder on disk.
  EXPECT_EQ(RS.DocUrl, Store->Session().GetCachePath(true) + "docs/form.html");
  // Under the name the script asks for, still in the template's folder.
  EXPECT_EQ(RS.OwnForm()->Print("/docs/form.html", "My form.html", Errs, true),
            Cache() + "docs/My form.html");
  // The space is written as %20 in the link and stays a space in the file name above.
  EXPECT_EQ(RS.DocUrl, Store->Session().GetCachePath(true) + "docs/My%20form.html");
  // A name that leads out of the templates folder is not found.
  WriteAll(Dir + "../form.html", "<p>outside</p>");
  // A file does exist where these three names lead, so "not found" cannot come from a missing
  // file. The second name goes into docs and up twice, and the third uses the backslash that
  // counts as a separator.
  for (const char* Outside : {"../form.html", "docs/../../form.html", "..\\form.html"}) {
    SCOPED_TRACE(Outside);
    // A refused name is thrown as an exception, unlike problems within a template, which come back
    // in Errs. Reaching ADD_FAILURE means that the name was accepted.
    try {
      RS.OwnForm()->Print(Outside, "", Errs, true);
      ADD_FAILURE() << "printed";
    } catch (const std::exception& E) {
      EXPECT_EQ(std::string(E.what()), "Template [" + std::string(Outside) + "] not found.");
    }
  }
  // A print that wrote nothing offers no file.
  RS.DocUrl.clear();
  WriteAll(Dir + "docs/broken.html", "<p>[Name</p>");
  RS.OwnForm()->Print("docs/broken.html", "", Errs, true);
  EXPECT_NE(Errs.find("Print aborted."), std::string::npos);
  // The link of the earlier print was cleared above, so a value here could come from the failed
  // print alone.
  EXPECT_EQ(RS.DocUrl, "");
}

// --- formats ---

const char* const kDocxTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
    "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>";
// The one relationship here is rId1, which does not collide with the ids from rId1000 on that the
// print adds.
const char* const kDocxRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/styles\" Target=\"styles.xml\"/></Relationships>";

// Declares the prefixes w, r, wp and a, which WordPicture uses, so a body put together from its
// paragraphs needs no declarations of its own.
std::string WordDoc(const std::string& Body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
         "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><w:body>" +
         Body + "</w:body></w:document>";
}

// The field stands before the drawing it fills. The size is written twice, in wp:extent and in
// a:ext, so a print that scales the picture has to change both, and the tests count two places.
// The reference rId5 is there to be replaced; kDocxRels has no such id.
std::string WordPicture(const std::string& Field, int Cx, int Cy) {
  return "<w:p><w:r><w:t>[" + Field + "]</w:t></w:r><w:r><w:drawing><wp:inline><wp:extent cx=\"" +
         std::to_string(Cx) + "\" cy=\"" + std::to_string(Cy) +
         "\"/><a:graphic><a:graphicData><a:xfrm><a:ext cx=\"" + std::to_string(Cx) + "\" cy=\"" +
         std::to_string(Cy) +
         "\"/></a:xfrm><a:blip r:embed=\"rId5\"/></a:graphicData></a:graphic>"
         "</wp:inline></w:drawing></w:r></w:p>";
}

// Entries are chosen by the ending of their names, .xml or .rels; pictures and the mimetype entry
// are passed over. A failure names the entry and the parser's reason.
void ExpectAllXmlWellFormed(const TEntries& E) {
  for (const auto& [Name, Data] : E) {
    if (Name.size() < 4 ||
        (Name.substr(Name.size() - 4) != ".xml" && Name.substr(Name.size() - 5) != ".rels"))
      continue;
    std::string Err;
    EXPECT_TRUE(IsWellFormed(Data, Err)) << Name << ": " << Err;
  }
}

TEST_F(Print, WordPackageWithPictures) {
  const std::string Tmpl = Templates + "pics.docx";
  // The two frames differ in shape to show the scaling rule: the width stays and the height
  // becomes width * 20 / 40. So 1000 x 1000 turns into 1000 x 500, while 2000 x 500 turns into
  // 2000 x 1000: a height can grow as well as shrink.
  const std::string Body = "<w:p><w:r><w:t>[Name]</w:t></w:r></w:p>" +
                           WordPicture("Photo", 1000, 1000) + WordPicture("!Photo", 2000, 500) +
                           "<w:p><w:r><w:t>[Notes]</w:t></w:r></w:p>";
  WritePackage(Tmpl, {{"[Content_Types].xml", kDocxTypes},
                      {"_rels/.rels", "<Relationships/>"},
                      {"word/document.xml", WordDoc(Body)},
                      {"word/_rels/document.xml.rels", kDocxRels},
                      {"word/styles.xml", "<w:styles/>"}});
  std::string Errors;
  ASSERT_TRUE(PrintToTemplate(Customer(2), Tmpl, Cache() + "pics.docx", Errors)) << Errors;
  EXPECT_EQ(Errors, "");
  const TEntries E = ReadPackage(Cache() + "pics.docx");
  std::vector<std::string> Names;
  for (const auto& [N, D] : E)
    Names.push_back(N);
  // The template's five entries keep their places, and the pictures follow in the order in which
  // their fields were printed, numbered from 1000.
  const std::vector<std::string> Want = {"[Content_Types].xml",    "_rels/.rels",
                                         "word/document.xml",      "word/_rels/document.xml.rels",
                                         "word/styles.xml",        "word/images/img1000.png",
                                         "word/images/img1001.png"};
  EXPECT_EQ(Names, Want);
  ExpectAllXmlWellFormed(E);
  // A part without fields comes through the print unchanged.
  EXPECT_EQ(EntryText(E, "word/styles.xml"), "<w:styles/>");
  const std::string Doc = EntryText(E, "word/document.xml");
  EXPECT_NE(Doc.find("<w:t>C02</w:t>"), std::string::npos);
  EXPECT_NE(Doc.find("r:embed=\"rId1000\""), std::string::npos);
  EXPECT_NE(Doc.find("r:embed=\"rId1001\""), std::string::npos);
  // 40 x 20 pixels: the width stays, the height halves; both size elements.
  EXPECT_EQ(Occurrences(Doc, "cx=\"1000\" cy=\"500\""), 2u);
  EXPECT_EQ(Occurrences(Doc, "cx=\"2000\" cy=\"1000\""), 2u);
  // The note's break as Word's line break, the markup escaped.
  EXPECT_NE(Doc.find("one</w:t></w:r><w:r><w:br/><w:t>two&lt;3&gt;"), std::string::npos);
  const std::string Rels = EntryText(E, "word/_rels/document.xml.rels");
  EXPECT_LT(Rels.find("rId1001"), Rels.find("rId1000")); // reverse order
  EXPECT_NE(Rels.find("Target=\"images/img1000.png\""), std::string::npos);
  const std::string Types = EntryText(E, "[Content_Types].xml");
  // Two PNG pictures share one declaration, because the package format allows a single default
  // type per extension.
  EXPECT_EQ(Occurrences(Types, "<Default Extension=\"png\" ContentType=\"image/png\"/>"), 1u);
  EXPECT_TRUE(Leftovers(Cache()).empty());

  // A customer without a picture gets the blank one, sizes unchanged.
  ASSERT_TRUE(PrintToTemplate(Customer(1), Tmpl, Cache() + "pics.docm", Errors)) << Errors;
  const TEntries B = ReadPackage(Cache() + "pics.docm");
  EXPECT_NE(EntryText(B, "word/document.xml").find("cx=\"1000\" cy=\"1000\""), std::string::npos);
  // Index 5 is the first entry after the template's five, so the blank picture takes the place
  // where a printed one would be. It is stored under a fixed name and not under a number.
  EXPECT_EQ(B[5].first, "word/images/__blank__.png");
}

// The templates of this test all end in .xml, so the engine has to tell Word 2003 documents from
// flat packages by their content.
TEST_F(Print, WordFlatFormats) {
  std::string Errors;
  // Word 2003: the picture embedded before the body, its file gone.
  const std::string W2003 =
      "<?xml version=\"1.0\"?><w:wordDocument xmlns:w=\"urn:w\" "
      "xmlns:v=\"urn:v\"><w:body><w:p><w:r>"
      "<w:t>[Name] [Photo]</w:t></w:r><w:r><w:pict><v:shape style=\"width:100pt;height:100pt\">"
      "<v:imagedata "
      "src=\"x\"/></v:shape></w:pict></w:r></w:p><w:p><w:r><w:t>[Notes]</w:t></w:r></w:p>"
      "</w:body></w:wordDocument>";
  // The frame is 100pt by 100pt, so the picture of 40 x 20 makes it 100pt by 50pt. Its data goes
  // into the document itself as w:binData, and v:imagedata refers to that by the same name.
  const std::string Out = PrintText(Customer(2), Template("w2003.xml", W2003), Errors, "w2003.xml");
  EXPECT_EQ(Errors, "");
  std::string Err;
  EXPECT_TRUE(IsWellFormed(Out, Err)) << Err;
  EXPECT_NE(Out.find("<w:binData xml:space=\"preserve\" w:name=\"wordml://images/img1000.png\">"),
            std::string::npos);
  EXPECT_LT(Out.find("<w:binData"), Out.find("<w:body"));
  EXPECT_NE(Out.find("src=\"wordml://images/img1000.png\""), std::string::npos);
  EXPECT_NE(Out.find("width:100pt;height:50pt"), std::string::npos);
  EXPECT_NE(Out.find("one</w:t></w:r><w:r><w:br/><w:t>two"), std::string::npos);

  // A flat package: a picture part and a relationship.
  // A linked picture becomes an embedded one.
  std::string LinkedPicture = WordPicture("Photo", 400, 400);
  // Seven is the length of "r:embed"; the tag then reads r:link="rId5", a reference to a linked
  // picture.
  LinkedPicture.replace(LinkedPicture.find("r:embed"), 7, "r:link");
  // The relationships part starts out empty, so a relationship found in the result was added by
  // the print.
  const std::string Pkg =
      "<?xml version=\"1.0\"?><pkg:package xmlns:pkg=\"urn:p\">"
      "<pkg:part pkg:name=\"/word/_rels/document.xml.rels\"><pkg:xmlData><Relationships>"
      "</Relationships></pkg:xmlData></pkg:part><pkg:part "
      "pkg:name=\"/word/document.xml\"><pkg:xmlData>"
      "<w:document xmlns:w=\"urn:w\" xmlns:a=\"urn:a\" xmlns:r=\"urn:r\" "
      "xmlns:wp=\"urn:wp\"><w:body>" +
      LinkedPicture + "</w:body></w:document></pkg:xmlData></pkg:part></pkg:package>";
  const std::string P = PrintText(Customer(2), Template("pkg.xml", Pkg), Errors, "pkg.xml");
  EXPECT_EQ(Errors, "");
  EXPECT_TRUE(IsWellFormed(P, Err)) << Err;
  EXPECT_NE(P.find("<Relationship Id=\"rId1000\""), std::string::npos);
  EXPECT_NE(P.find("<pkg:part pkg:contentType=\"image/png\" pkg:name=\"/word/images/img1000.png\""),
            std::string::npos);
  EXPECT_NE(P.find("<a:blip r:embed=\"rId1000\"/>"), std::string::npos) << P;
  EXPECT_TRUE(Leftovers(Cache()).empty());

  // Two pictures left blank share the blank picture: one part, one binary
  // each, while every reference keeps a relationship of its own.
  std::string Two = Pkg;
  // Customer 1 has no picture, so both fields fall back to the blank one.
  Two.replace(Two.find(LinkedPicture), LinkedPicture.size(),
              WordPicture("Photo", 400, 400) + WordPicture("!Photo", 400, 400));
  const std::string B = PrintText(Customer(1), Template("pkg.xml", Two), Errors, "pkg.xml");
  EXPECT_EQ(Errors, "");
  EXPECT_EQ(Occurrences(B, "pkg:name=\"/word/images/__blank__.png\""), 1u);
  // Both relationships point at the one blank part. The second reference still gets an id of its
  // own, rId1001, checked on the next line.
  EXPECT_EQ(Occurrences(B, "Target=\"images/__blank__.png\""), 2u);
  EXPECT_NE(B.find("<Relationship Id=\"rId1001\""), std::string::npos);
  std::string TwoOld = W2003;
  const std::string Shape =
      "<w:p><w:r><w:pict><v:shape style=\"width:1pt;height:1pt\"><v:imagedata "
      "src=\"x\"/></v:shape></w:pict></w:r></w:p>";
  // A replaced length of 0 inserts the text before the closing tag. The added [Photo] stands in
  // one paragraph and its shape in the next, so this also covers a field that fills a picture in a
  // later paragraph.
  TwoOld.replace(TwoOld.find("</w:body>"), 0, "<w:p><w:r><w:t>[Photo]</w:t></w:r></w:p>" + Shape);
  const std::string C = PrintText(Customer(1), Template("w2003.xml", TwoOld), Errors, "w2003.xml");
  EXPECT_EQ(Errors, "");
  EXPECT_EQ(Occurrences(C, "w:name=\"wordml://images/__blank__.png\""), 1u);
  EXPECT_EQ(Occurrences(C, "src=\"wordml://images/__blank__.png\""), 2u);

  // A picture inserted and linked carries both references: the printed one
  // is embedded, and the tag keeps one attribute of that name.
  std::string Both = WordPicture("Photo", 400, 400);
  // 14 is the length of r:embed="rId5", which is replaced by itself and an r:link after it.
  // Turning the link into r:embed as well would give the tag that attribute twice, which
  // IsWellFormed reports.
  Both.replace(Both.find("r:embed=\"rId5\""), 14, "r:embed=\"rId5\" r:link=\"rId6\"");
  std::string Linked = Pkg;
  Linked.replace(Linked.find(LinkedPicture), LinkedPicture.size(), Both);
  const std::string D = PrintText(Customer(2), Template("pkg.xml", Linked), Errors, "pkg.xml");
  EXPECT_EQ(Errors, "");
  EXPECT_TRUE(IsWellFormed(D, Err)) << Err;
  EXPECT_NE(D.find("<a:blip r:embed=\"rId1000\"/>"), std::string::npos) << D;
}

// Lists the package itself and nothing more. The print adds its picture entries before the closing
// tag, which is where OpenDocumentText looks for them.
const char* const kOdfManifest =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<manifest:manifest "
    "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
    "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"x\"/></manifest:manifest>";
// The prefixes shared by the text and spreadsheet templates. They cover what the templates use and
// also what the print adds, such as the number styles and the picture links.
const char* const kOdfNs =
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
    "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
    "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
    "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\"";

TEST_F(Print, OpenDocumentText) {
  // The frame height becomes 5.5 * 20 / 40 = 2.75, written with the template's unit cm.
  const std::string Content =
      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content ") +
      kOdfNs +
      "><office:body><office:text><text:p>[Name] [Photo]<draw:frame svg:width=\"5.5cm\" "
      "svg:height=\"5.5cm\"><draw:image xlink:href=\"Pictures/x.png\"/></draw:frame></text:p>"
      "<text:p>[Notes]</text:p></office:text></office:body></office:document-content>";
  const std::string Tmpl = Templates + "t.odt";
  WritePackage(Tmpl, {{"mimetype", "application/vnd.oasis.opendocument.text"},
                      {"content.xml", Content},
                      {"META-INF/manifest.xml", kOdfManifest}});
  std::string Errors;
  ASSERT_TRUE(PrintToTemplate(Customer(2), Tmpl, Cache() + "t.odt", Errors)) << Errors;
  const TEntries E = ReadPackage(Cache() + "t.odt");
  // Three entries come from the template and one is the picture. The mimetype entry has to stay
  // first, as the OpenDocument format asks.
  ASSERT_EQ(E.size(), 4u);
  EXPECT_EQ(E[0].first, "mimetype");
  EXPECT_EQ(E[3].first, "images/img1000.png");
  ExpectAllXmlWellFormed(E);
  const std::string C = EntryText(E, "content.xml");
  EXPECT_NE(C.find("xlink:href=\"images/img1000.png\""), std::string::npos);
  EXPECT_NE(C.find("svg:width=\"5.5cm\" svg:height=\"2.75cm\""),
            std::string::npos); // fraction kept
  EXPECT_NE(C.find("one<text:line-break />two&lt;3&gt;"), std::string::npos);
  EXPECT_NE(EntryText(E, "META-INF/manifest.xml")
                .find("<manifest:file-entry manifest:full-path=\"images/img1000.png\" "
                      "manifest:media-type=\"image/png\"/></manifest:manifest>"),
            std::string::npos);
  // A customer without a picture, printed twice in a loop: the blank
  // picture is one file of the package, listed once.
  const std::string Loop =
      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content ") +
      kOdfNs +
      "><office:body><office:text><text:p>{form|Orders}[!Photo]<draw:frame svg:width=\"1cm\" "
      "svg:height=\"1cm\"><draw:image xlink:href=\"x.png\"/></draw:frame>{end}</text:p>"
      "</office:text></office:body></office:document-content>";
  WritePackage(Tmpl, {{"mimetype", "application/vnd.oasis.opendocument.text"},
                      {"content.xml", Loop},
                      {"META-INF/manifest.xml", kOdfManifest}});
  ASSERT_TRUE(PrintToTemplate(Customer(1), Tmpl, Cache() + "t.odt", Errors)) << Errors;
  const TEntries B = ReadPackage(Cache() + "t.odt");
  // Customer 1 has three orders, so the frame repeats three times and refers to the one blank file
  // three times. The manifest describes files and not references, hence the single entry.
  EXPECT_EQ(Occurrences(EntryText(B, "content.xml"), "xlink:href=\"images/__blank__.png\""), 3u);
  EXPECT_EQ(Occurrences(EntryText(B, "META-INF/manifest.xml"), "images/__blank__.png"), 1u);
}

TEST_F(Print, SpreadsheetCells) {
  // An empty Style leaves the attribute out, and the print then builds its style names on
  // "Default". The cells start as text cells, so a number, date or time type in the result was set
  // by the print.
  auto Cell = [](const std::string& Style, const std::string& Inner) {
    return "<table:table-cell" + (Style.empty() ? "" : " table:style-name=\"" + Style + "\"") +
           " office:value-type=\"string\" calcext:value-type=\"string\"><text:p>" + Inner +
           "</text:p></table:table-cell>";
  };
  // Each cell is a case of its own: a single typed value turns its cell into a typed one, two
  // values in one cell leave it text, and a cell without fields keeps its spans and spaces.
  // "@@@n123456;7" is plain text of the template, and the second row holds a loop.
  const std::string Content =
      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content ") +
      kOdfNs +
      "><office:automatic-styles><style:style style:name=\"ce1\" style:family=\"table-cell\">"
      "<style:text-properties fo:color=\"red\" "
      "xmlns:fo=\"urn:fo\"/></style:style></office:automatic-styles>"
      "<office:body><office:spreadsheet><table:table table:name=\"S\"><table:table-row>" +
      Cell("ce1", "[Credit]") + Cell("", "[Since]") + Cell("", "[Call at]") +
      Cell("", "[No] [Credit]") +
      Cell("", "<text:span>a</text:span> <text:span>b</text:span><text:s text:c=\"2\"/>c") +
      Cell("", "@@@n123456;7") + Cell("", "[Notes]") + "</table:table-row><table:table-row>" +
      Cell("", "{form|Orders}[Quantity]{end}") +
      "</table:table-row></table:table></office:spreadsheet></office:body></"
      "office:document-content>";
  const std::string Tmpl = Templates + "t.ods";
  WritePackage(Tmpl, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                      {"content.xml", Content},
                      {"META-INF/manifest.xml", kOdfManifest}});
  // Sets a number, a time and a note for the cells above. The note holds a CR LF break and the
  // character 1, which XML 1.0 does not allow.
  Store->Exec("update t2 set f205=12345.5, f209='10:30:00', f203='a' || ascii_char(13) || "
              "ascii_char(10) || 'b' || ascii_char(1) where id=5");
  std::string Errors;
  ASSERT_TRUE(PrintToTemplate(Customer(5), Tmpl, Cache() + "t.ods", Errors)) << Errors;
  EXPECT_EQ(Errors, "");
  const TEntries E = ReadPackage(Cache() + "t.ods");
  ExpectAllXmlWellFormed(E);
  const std::string C = EntryText(E, "content.xml");
  // A grouped number: a float cell with a style copied from ce1.
  EXPECT_NE(
      C.find("table:style-name=\"ce1ng2\" office:value-type=\"float\" office:value=\"12345.5\">"
             "<text:p>12345,50</text:p>"),
      std::string::npos)
      << C;
  // The style name is the template's ce1 followed by the value's format, ng2, and the number style
  // carries the same name with an N in front. Here that format stands for two decimals with
  // grouping.
  EXPECT_NE(
      C.find(
          "<number:number-style style:name=\"Nce1ng2\"><number:number "
          "number:decimal-places=\"2\" number:min-integer-digits=\"1\" number:grouping=\"true\"/>"),
      std::string::npos);
  // The new cell style is a copy of ce1 with the number style linked to it. The text properties
  // come along, so the cell keeps the red text of the template.
  EXPECT_NE(C.find("<style:style style:name=\"ce1ng2\" style:family=\"table-cell\" "
                   "style:data-style-name=\"Nce1ng2\"><style:text-properties"),
            std::string::npos);
  // The exact value goes into office:date-value in ISO form, with midnight as its time, while the
  // paragraph keeps the text as the field prints it.
  EXPECT_NE(C.find("office:value-type=\"date\" table:style-name=\"Defaultd0\" "
                   "office:date-value=\"2024-03-06T00:00:00\"><text:p>06.03.2024</text:p>"),
            std::string::npos)
      << C;
  // The time 10:30:00 is stored as the duration PT10H30M0S; the text and the style t1 show hours
  // and minutes.
  EXPECT_NE(C.find("office:value-type=\"time\" table:style-name=\"Defaultt1\" "
                   "office:time-value=\"PT10H30M0S\"><text:p>10:30</text:p>"),
            std::string::npos);
  EXPECT_NE(
      C.find("<number:time-style style:name=\"NDefaultt1\"><number:hours number:style=\"long\"/>"
             "<number:text>:</number:text><number:minutes "
             "number:style=\"long\"/></number:time-style>"),
      std::string::npos);
  // Two values in one cell: text, both markers gone.
  EXPECT_NE(C.find("office:value-type=\"string\" calcext:value-type=\"string\"><text:p>5 12 "
                   "345,50</text:p>"),
            std::string::npos)
      << C;
  // Markers are ours alone; typed text that only looks like one stays.
  EXPECT_EQ(Occurrences(C, "@@@"), 1u);
  // The one "@@@" counted above is the template's own text, and here it stands whole in its
  // paragraph.
  EXPECT_NE(C.find("<text:p>@@@n123456;7</text:p>"), std::string::npos);
  // Another cell's spans and spaces stay.
  EXPECT_NE(C.find("<text:span>a</text:span> <text:span>b</text:span><text:s text:c=\"2\"/>c"),
            std::string::npos);
  // The last row repeats once.
  EXPECT_EQ(Occurrences(C, "table:number-rows-repeated=\"1\""), 1u);
  // The last opening tag of a row and the one with the repeat count are at the same position, so
  // the count stands on the last row of the table.
  EXPECT_EQ(C.rfind("<table:table-row"),
            C.find("<table:table-row table:number-rows-repeated=\"1\""));
  // A break ends the paragraph; a control XML forbids is dropped.
  EXPECT_NE(C.find("<text:p>a</text:p><text:p>b</text:p>"), std::string::npos);
  // Empties the three fields again, because later tests use customer 5 as well.
  Store->Exec("update t2 set f205=null, f209=null, f203=null where id=5");
}

// A stored text that reads like the engine's cell mark is text: it prints
// whole, in a text cell, and so does the mark character itself typed into
// a record (dropped, as XML has no such character). A typed value printed
// outside any cell keeps its text and loses its mark.
TEST_F(Print, SpreadsheetTextThatLooksLikeAMarkPrintsAsItIs) {
  // The credit stands in a paragraph outside the table and the note in a cell. One print thus
  // shows both sides: a real mark removed where there is no cell to type, and stored text left
  // alone inside a cell.
  const std::string Content =
      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content ") +
      kOdfNs +
      "><office:body><office:spreadsheet><text:p>[Credit]</text:p>"
      "<table:table table:name=\"S\"><table:table-row><table:table-cell "
      "office:value-type=\"string\"><text:p>[Notes]</text:p></table:table-cell>"
      "</table:table-row></table:table></office:spreadsheet></office:body>"
      "</office:document-content>";
  const std::string Tmpl = Templates + "marks.ods";
  WritePackage(Tmpl, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                      {"content.xml", Content},
                      {"META-INF/manifest.xml", kOdfManifest}});
  // Stored goes into the statement as an SQL expression with its quotes, so the last case can
  // build the character 1 with ascii_char. The first four texts have the shape of a number, date
  // or time mark, alone, behind other text or twice.
  const struct {
    const char* Name;
    const char* Stored; // SQL of the stored note
    const char* Printed;
  } Cases[] = {
      {"NumberMark", "'@@@n2;5'", "@@@n2;5"},
      {"DateMark", "'@@@d0;01.02.2024'", "@@@d0;01.02.2024"},
      {"TimeMarkAfterText", "'at @@@t2;10:30:00'", "at @@@t2;10:30:00"},
      {"TwoMarks", "'@@@n0;1@@@n0;2'", "@@@n0;1@@@n0;2"},
      {"MarkCharacterTyped", "ascii_char(1) || 'n2;5'", "n2;5"},
  };
  // The credit puts a real mark into each of the prints, so removing too much or too little shows
  // up next to the note.
  Store->Exec("update t2 set f205=12345.5 where id=5");
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    Store->Exec(std::string("update t2 set f203=") + C.Stored + " where id=5");
    std::string Errors;
    ASSERT_TRUE(PrintToTemplate(Customer(5), Tmpl, Cache() + "marks.ods", Errors)) << Errors;
    EXPECT_EQ(Errors, "");
    const TEntries E = ReadPackage(Cache() + "marks.ods");
    ExpectAllXmlWellFormed(E);
    const std::string X = EntryText(E, "content.xml");
    // The cell must stay a string cell: a note taken for a mark would lose its first characters
    // and give the cell another type.
    EXPECT_NE(X.find("<table:table-cell office:value-type=\"string\"><text:p>" +
                     std::string(C.Printed) + "</text:p>"),
              std::string::npos)
        << X;
    EXPECT_EQ(X.find(CellMark), std::string::npos) << X;
    // Outside a cell the credit keeps its text as formatted, with the thousands set apart.
    EXPECT_NE(X.find("<office:spreadsheet><text:p>12 345,50</text:p>"), std::string::npos) << X;
  }
  Store->Exec("update t2 set f205=null, f203=null where id=5");
}

TEST_F(Print, HtmlPicturesOfEarlierPrintsStay) {
  std::string Errors;
  const std::string Tmpl =
      Template("pic.html", "[Photo]<img src=\"x\" width=\"80\" height=\"80\">");
  // The same picture goes into two documents of one folder. With a common file name the second
  // print would write over the picture that the first document shows.
  const std::string A = PrintText(Customer(2), Tmpl, Errors, "a.html");
  const std::string B = PrintText(Customer(2), Tmpl, Errors, "b.html");
  EXPECT_EQ(Errors, "");
  // Skips the five characters of src=" and takes the text up to the next quote. It expects a src
  // attribute to be there.
  auto Src = [](const std::string& H) {
    size_t P = H.find("src=\"") + 5;
    return H.substr(P, H.find('"', P) - P);
  };
  EXPECT_NE(Src(A), Src(B));
  // The src is relative to the document's folder, here the cache, so joining the two gives the
  // picture file.
  EXPECT_TRUE(fs::exists(Cache() + Src(A)));
  EXPECT_TRUE(fs::exists(Cache() + Src(B)));
  // The 80 x 80 frame becomes 80 x 40, as 80 * 20 / 40 = 40.
  EXPECT_NE(A.find("width=\"80\" height=\"40\""), std::string::npos) << A;
  // A tag lacking a height keeps its size.
  EXPECT_NE(
      PrintText(Customer(2), Template("pic.html", "[Photo]<img src=\"x\" width=\"80\">"), Errors)
          .find("width=\"80\">"),
      std::string::npos);
}

TEST_F(Print, HostilePackages) {
  std::string Errors;
  // An entry named "../x" is copied as an entry; nothing is unpacked.
  const std::string Tmpl = Templates + "slip.odt";
  // The second entry's name would lead out of a folder if the package were unpacked there. The
  // print has to carry it over as an entry like the others.
  WritePackage(Tmpl, {{"mimetype", "application/vnd.oasis.opendocument.text"},
                      {"../x", "outside"},
                      {"content.xml", std::string("<office:document-content ") + kOdfNs +
                                          "><text:p>[Name]</text:p></office:document-content>"}});
  ASSERT_TRUE(PrintToTemplate(Customer(1), Tmpl, Cache() + "slip.odt", Errors)) << Errors;
  const TEntries E = ReadPackage(Cache() + "slip.odt");
  EXPECT_EQ(EntryText(E, "../x"), "outside");
  EXPECT_FALSE(fs::exists(Cache() + "../x"));
  // The cache path ends in a slash, so the first parent_path drops just that and the second goes
  // up one folder, to the place where "../x" would land.
  EXPECT_FALSE(fs::exists(fs::path(Cache()).parent_path().parent_path() / "x"));
  // A package without its content part, and a file that is no package.
  WritePackage(Tmpl, {{"mimetype", "x"}});
  // The template now holds a mimetype entry and nothing else, so there is no content to print and
  // the message names the part that is absent.
  EXPECT_FALSE(PrintToTemplate(Customer(1), Tmpl, Cache() + "slip.odt", Errors));
  EXPECT_NE(Errors.find("has no part content.xml"), std::string::npos) << Errors;
  // The extension promises a zip package and the content is plain text, so the print fails and
  // reports it in Errors instead of throwing.
  EXPECT_FALSE(
      PrintToTemplate(Customer(1), Template("bad.docx", "not a zip"), Cache() + "b.docx", Errors));
  EXPECT_NE(Errors.find("Print aborted."), std::string::npos);
  EXPECT_TRUE(Leftovers(Cache()).empty());
}

TEST_F(Print, OversizedPart) {
  // A content part that unpacks to more than 256 MiB is refused unread.
  const std::string Tmpl = Templates + "big.odt";
  {
    // 256 << 20 is 268,435,456 bytes, so this text is one byte over the limit. Spaces compress
    // well, which keeps the archive itself small. The block frees the text before the print
    // begins.
    std::string Big((size_t(256) << 20) + 1, ' ');
    WritePackage(Tmpl,
                 {{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", Big}});
  }
  std::string Errors;
  EXPECT_FALSE(PrintToTemplate(Customer(1), Tmpl, Cache() + "big.odt", Errors));
  EXPECT_EQ(Errors,
            "Could not open the template big.odt: The document part content.xml is too large.\n"
            "Print aborted.");
  fs::remove(Tmpl);
}

} // namespace
} // namespace kx::test

namespace kx::test {
namespace {

// The demo's templates print without a reported problem.
TEST(PrintDemo, TemplatesFillFromTheDemoDesign) {
  // A session of its own with the demo's design. This test does not use the Print fixture, so it
  // installs the print services itself and takes them back at the end.
  TStoreSession Demo(-1, "demo");
  SetPrintServices(&TemplatePrintServices());
  const std::string Source = std::string(KX_SOURCE_DIR) + "/demo/app/templates/";
  const std::string Cache = Demo.Session().GetCacheDir();
  TSsRecordSet& RS = Demo.Record(2, 1);
  std::string Errors;
  ASSERT_TRUE(PrintToTemplate(RS, Source + "customer.html", Cache + "customer.html", Errors));
  EXPECT_EQ(Errors, "");
  std::ifstream In(Cache + "customer.html");
  std::stringstream Html;
  Html << In.rdbuf();
  EXPECT_NE(Html.str().find("<h1>Corner Café</h1>"), std::string::npos) << Html.str();
  // The text spans the end of one table row and the start of the next, so it checks the amount's
  // format and the order of the rows together.
  EXPECT_NE(Html.str().find("<td>74,00</td></tr><tr><td>Paper cups (box of 100)</td>"),
            std::string::npos)
      << Html.str();

  // The letter is packed from its XML parts as the demo tool packs it.
  TEntries Parts;
  // The names serve twice, as paths below the letter folder and as entry names in the package, so
  // the archive has the same layout as the folder.
  for (const char* Name : {"[Content_Types].xml", "_rels/.rels", "word/_rels/document.xml.rels",
                           "word/document.xml", "word/styles.xml"}) {
    std::ifstream P(Source + "letter/" + Name, std::ios::binary);
    std::stringstream S;
    S << P.rdbuf();
    Parts.emplace_back(Name, S.str());
  }
  WritePackage(Cache + "letter-template.docx", Parts);
  ASSERT_TRUE(PrintToTemplate(RS, Cache + "letter-template.docx", Cache + "letter.docx", Errors));
  EXPECT_EQ(Errors, "");
  const TEntries Out = ReadPackage(Cache + "letter.docx");
  // The entries are checked without looking at their names, which works because the letter
  // consists of XML parts and prints no picture.
  for (const auto& [Name, Data] : Out) {
    std::string Err;
    EXPECT_TRUE(IsWellFormed(Data, Err)) << Name << ": " << Err;
  }
  EXPECT_NE(EntryText(Out, "word/document.xml").find("<w:t>Corner Café</w:t>"), std::string::npos);
  SetPrintServices(nullptr);
}

} // namespace
} // namespace kx::test
