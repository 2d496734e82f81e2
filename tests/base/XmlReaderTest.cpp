/*
 * Feeds short XML texts to the reader and compares the events it raises with an expected log. Two
 * recorders override the handlers: one logs qualified names, attributes and text, the other
 * namespace URIs and local names. As each handler appends to one string, a single comparison
 * checks both the content and the order of the events. The cases run from ordinary documents
 * through malformed input and namespace scopes to stream input and a handler that throws.
 */
#include "base/XmlReader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace kx {
namespace {

// Writes every event as one item: "<qname a=[v]>", "</qname>", "T[text]",
// separated by "|". Namespaces are checked separately.
class TRecorder : public TXmlReader {
public:
  std::string Log;

protected:
  void DoStartElement(const std::string&, const std::string&, const std::string& QName,
                      const TXmlAttributes& Atts) override {
    Add("<" + QName);
    // Appended to Log directly, not through Add, so that the attributes stay inside their tag's
    // item without a "|" between them.
    for (const auto& A : Atts)
      Log += " " + A.QName + "=[" + A.Value + "]";
    Log += ">";
  }
  void DoEndElement(const std::string&, const std::string&, const std::string& QName) override {
    Add("</" + QName + ">");
  }
  void DoCharacters(std::string_view Text) override { Add("T[" + std::string(Text) + "]"); }

private:
  void Add(const std::string& S) { Log += (Log.empty() ? "" : "|") + S; }
};

// Uses a new recorder for each text, so neither the log nor any reader state carries over from one
// case to the next.
std::string Events(std::string_view Xml) {
  TRecorder R;
  R.Parse(Xml);
  return R.Log;
}

// C strings end at the first NUL, so input that contains one cannot go in such a table and has its
// own test.
struct TCase {
  const char* Xml;
  const char* Events;
};

TEST(XmlReaderTest, WellFormedDocuments) {
  // The prolog, a byte order mark and comments raise no event. Decoded references join the text
  // around them: "&#65;&#x42;&#x416;" arrives as one item, A, B and the two bytes D0 96. CDATA
  // content is passed on undecoded.
  const TCase Cases[] = {
      {"<a/>", "<a>|</a>"},
      {"<a></a>", "<a>|</a>"},
      {"<a x=\"1\" y='2'><b/></a>", "<a x=[1] y=[2]>|<b>|</b>|</a>"},
      {"<?xml version=\"1.0\"?><a/>", "<a>|</a>"},
      {"\xEF\xBB\xBF<a/>", "<a>|</a>"},
      {"<!DOCTYPE a [<!ENTITY e \"x\">]><a/>", "<a>|</a>"},
      {"<a><!-- note <b/> --></a>", "<a>|</a>"},
      {"<a>x &lt; y &amp;&amp; &quot;z&quot; &apos;&gt;</a>", "<a>|T[x < y && \"z\" '>]|</a>"},
      {"<a>&#65;&#x42;&#x416;</a>", "<a>|T[AB\xD0\x96]|</a>"},
      {"<a><![CDATA[<b>&amp;</b>]]></a>", "<a>|T[<b>&amp;</b>]|</a>"},
      {"<a x = \"1\"\n y=\"2\" />", "<a x=[1] y=[2]>|</a>"},
      {"<p:a p:x=\"1\"/>", "<p:a p:x=[1]>|</p:a>"},
      {"<\xD0\xB0 \xD0\xB1=\"\xD0\xB2\"/>", "<\xD0\xB0 \xD0\xB1=[\xD0\xB2]>|</\xD0\xB0>"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(Events(C.Xml), C.Events) << C.Xml;
}

// The leniency the stored designs rely on.
TEST(XmlReaderTest, AttributeValuesStayRaw) {
  // Unlike in text, "&amp;" is not decoded here. Inside quotes ">" does not end the tag, line ends
  // are kept, and a repeated attribute is reported twice, in order.
  const TCase Cases[] = {
      {"<a x=\"A &amp; B\"/>", "<a x=[A &amp; B]>|</a>"},
      {"<a x=\"a<b>c&d\"/>", "<a x=[a<b>c&d]>|</a>"},
      {"<a x=\"line1\r\nline2\tend\"/>", "<a x=[line1\r\nline2\tend]>|</a>"},
      {"<a x='say \"hi\"'/>", "<a x=[say \"hi\"]>|</a>"},
      {"<a x=\"\"/>", "<a x=[]>|</a>"},
      {"<a x=\"1\" x=\"2\"/>", "<a x=[1] x=[2]>|</a>"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(Events(C.Xml), C.Events) << C.Xml;
}

TEST(XmlReaderTest, MalformedInputIsReadLeniently) {
  // In "&&amp;;" the first "&" stays, "&amp;" becomes "&" and the last ";" stays, giving "&&;". A
  // slash closes an element only directly before ">": "/ >" yields no end event, and the slash in
  // "<a/ x" is skipped.
  const TCase Cases[] = {
      {"", ""},
      {"plain text", "T[plain text]"},
      // end tags are not matched against start tags
      {"<a><b></a>", "<a>|<b>|</a>"},
      {"<s><f></f></x>", "<s>|<f>|</f>|</x>"},
      {"</a>", "</a>"},
      {"<sqlfields><sqlfield n=\"1\"><sqlfield n=\"2\"></sqlfields>",
       "<sqlfields>|<sqlfield n=[1]>|<sqlfield n=[2]>|</sqlfields>"},
      // "<" that opens no markup is text
      {"<a>1 < 2</a>", "<a>|T[1 < 2]|</a>"},
      {"a <1 b", "T[a <1 b]"},
      {"x<", "T[x<]"},
      // unknown or broken references stay as written
      {"<a>&nbsp;&#0;&#xD800;&#12a;& x</a>", "<a>|T[&nbsp;&#0;&#xD800;&#12a;& x]|</a>"},
      {"<a>&&amp;;&#x0000000041;&</a>", "<a>|T[&&;&#x0000000041;&]|</a>"},
      // attributes without value or quotes, stray characters inside a tag
      {"<a checked x=1 y=two>", "<a checked=[] x=[1] y=[two]>"},
      {"<a \"junk\" = x=\"1\" / >", "<a junk=[] x=[1]>"},
      {"<a/ x=\"1\"/>", "<a x=[1]>|</a>"},
      // a tag or value cut off by the end of the text is dropped
      {"<a><b x=\"1", "<a>"},
      {"<a><b x=\"1\"", "<a>"},
      {"<a x=", ""},
      {"<a", ""},
      // unterminated comment, CDATA, declaration, processing instruction
      {"<a/><!-- open", "<a>|</a>"},
      {"<a/><![CDATA[open", "<a>|</a>|T[open]"},
      {"<a/><!DOCTYPE [", "<a>|</a>"},
      {"<a/><?pi", "<a>|</a>"},
      {"</", ""},
      {"</ >x", "T[x]"},
      {"<!---->", ""},
      {"<![CDATA[]]>", ""},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(Events(C.Xml), C.Events) << C.Xml;
}

TEST(XmlReaderTest, NulBytesAndHighBytesDoNotStopTheScan) {
  using namespace std::string_literals;
  // The s suffix keeps the full length of both strings; without it they would be cut at the first
  // NUL. The NUL between the two elements must come out as text.
  EXPECT_EQ(Events("<a x=\"\0\xFF\"/>\0<b/>"s), "<a x=[\0\xFF]>|</a>|T[\0]|<b>|</b>"s);
}

class TNsRecorder : public TXmlReader {
public:
  std::string Log;

protected:
  void DoStartElement(const std::string& Uri, const std::string& Local, const std::string&,
                      const TXmlAttributes& Atts) override {
    // The braces hold the resolved URI and stay empty for a name without a namespace.
    Log += "<{" + Uri + "}" + Local;
    for (const auto& A : Atts)
      Log += " {" + A.Uri + "}" + A.LocalName;
    Log += ">";
  }
  void DoEndElement(const std::string& Uri, const std::string& Local, const std::string&) override {
    Log += "</{" + Uri + "}" + Local + ">";
  }
};

TEST(XmlReaderTest, NamespacesAreResolvedAndDeclarationsHidden) {
  // A default namespace applies to elements but not to attributes, so x stays {}x under xmlns="u".
  // An undeclared prefix resolves to an empty URI. In the last case b is never closed, so "</a>"
  // and the later c are both resolved with b's "v".
  const TCase Cases[] = {
      {"<a xmlns=\"u\" x=\"1\"><b/></a><c/>", "<{u}a {}x><{u}b></{u}b></{u}a><{}c></{}c>"},
      {"<p:a xmlns:p=\"u\" p:x=\"1\" y=\"2\"/><p:b/>", "<{u}a {u}x {}y></{u}a><{}b></{}b>"},
      {"<a xmlns:p=\"u\"><a xmlns:p=\"v\"><p:b/></a><p:b/></a>",
       "<{}a><{}a><{v}b></{v}b></{}a><{u}b></{u}b></{}a>"},
      {"<a xml:lang=\"ru\"/>", "<{}a {http://www.w3.org/XML/1998/namespace}lang></{}a>"},
      {"<q:a/>", "<{}a></{}a>"},
      // an unclosed element keeps its scope
      {"<a xmlns=\"u\"><b xmlns=\"v\"></a><c/>", "<{u}a><{v}b></{v}a><{v}c></{v}c>"},
  };
  for (const auto& C : Cases) {
    TNsRecorder R;
    R.Parse(std::string_view(C.Xml));
    EXPECT_EQ(R.Log, C.Events) << C.Xml;
  }
}

TEST(XmlReaderTest, ReadsFromAStream) {
  std::istringstream In("<a x=\"1\">t</a>");
  TRecorder R;
  R.Parse(In);
  EXPECT_EQ(R.Log, "<a x=[1]>|T[t]|</a>");
}

TEST(XmlReaderTest, HandlerExceptionsPropagate) {
  struct TThrower : TXmlReader {
    void DoStartElement(const std::string&, const std::string&, const std::string&,
                        const TXmlAttributes&) override {
      throw std::runtime_error("stop");
    }
  } R;
  // Parse must let the handler's exception through, so that a handler can stop the reading.
  EXPECT_THROW(R.Parse(std::string_view("<a/>")), std::runtime_error);
}

} // namespace
} // namespace kx
