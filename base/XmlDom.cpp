/*
 * Builds, reads and writes XML trees whose nodes belong to the document's pool. The creating
 * methods go through Make, which puts a node in the pool; parent, child and attribute links are
 * plain pointers between pooled nodes. InsertBefore is where a child is linked, and it makes its
 * checks before it changes a list. Reading runs in a fixed order: Prescan refuses what pugixml
 * would let through, Parse makes a pugixml tree, and Build copies that into nodes of the document.
 * Writing is one recursive walk, WriteNode, which appends to a single string.
 */
#include "base/XmlDom.h"

#include "base/Utf8.h"

#include <algorithm>
#include <cctype>
#include <pugixml.hpp>

namespace kx {

// --- names -----------------------------------------------------------------------------

bool IsXmlName(std::string_view Name) {
  if (Name.empty()) return false;
  for (size_t I = 0; I < Name.size(); ++I) {
    // Unsigned, because a plain char may be negative for bytes from 0x80 up and would then fail
    // the C >= 0x80 test.
    unsigned char C = static_cast<unsigned char>(Name[I]);
    bool Start =
        (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_' || C == ':' || C >= 0x80;
    bool Other = (C >= '0' && C <= '9') || C == '-' || C == '.';
    // Digits, "-" and "." may not come first: "a-1" passes, "1a" stops at index 0. Bytes from 0x80
    // up pass here one by one; whether they form whole characters is left to IsValidUtf8 at the
    // end.
    if (!(Start || (I > 0 && Other))) return false;
  }
  return IsValidUtf8(Name);
}

namespace {

void CheckName(std::string_view Name) {
  if (!IsXmlName(Name)) throw EDOMError("Invalid XML name: \"" + std::string(Name) + "\"");
}

} // namespace

// --- nodes -----------------------------------------------------------------------------

uint32_t TDOMNodeList::Count() const {
  // Counted anew on each call, so a list that a script holds follows later insertions and
  // removals.
  return uint32_t(FNode.Children().size());
}

TDOMNode* TDOMNodeList::Item(uint32_t Index) const {
  return Index < Count() ? FNode.Children()[Index] : nullptr;
}

TDOMNode::TDOMNode(TXmlDocument* Doc, int Type, std::string Name, std::string Value)
    : FDoc(Doc), FType(Type), FName(std::move(Name)), FValue(std::move(Value)) {}

// Child and attribute pointers own nothing: destroying a node frees its child list object but no
// other node, those being owned by the document's pool.
TDOMNode::~TDOMNode() = default;

std::string TDOMNode::NodeName() const {
  switch (FType) {
  case TEXT_NODE:
    return "#text";
  case CDATA_SECTION_NODE:
    return "#cdata-section";
  case COMMENT_NODE:
    return "#comment";
  case DOCUMENT_NODE:
    return "#document";
  // Elements, attributes and processing instructions carry a name of their own; the other types
  // have the fixed names above.
  default:
    return FName;
  }
}

std::string_view TDOMNode::ImplClassName() const {
  switch (FType) {
  case ELEMENT_NODE:
    return "TDOMElement";
  case ATTRIBUTE_NODE:
    return "TDOMAttr";
  case TEXT_NODE:
    return "TDOMText";
  case CDATA_SECTION_NODE:
    return "TDOMCDATASection";
  case COMMENT_NODE:
    return "TDOMComment";
  case PROCESSING_INSTRUCTION_NODE:
    return "TDOMProcessingInstruction";
  default:
    return "TXMLDocument";
  }
}

void TDOMNode::SetNodeValue(std::string V) {
  if (FType == ELEMENT_NODE || FType == DOCUMENT_NODE) return;
  FValue = std::move(V);
}

// A linear search of the parent's children, or -1 without a parent. Attributes are never given a
// parent, so they have no siblings either.
int TDOMNode::IndexInParent() const {
  if (!FParent) return -1;
  auto& L = FParent->FChildren;
  return int(std::find(L.begin(), L.end(), this) - L.begin());
}

TDOMNode* TDOMNode::PreviousSibling() const {
  int I = IndexInParent();
  // I > 0 covers both a node without a parent (-1) and a first child (0).
  return I > 0 ? FParent->FChildren[size_t(I - 1)] : nullptr;
}

TDOMNode* TDOMNode::NextSibling() const {
  int I = IndexInParent();
  if (I < 0 || size_t(I + 1) >= FParent->FChildren.size()) return nullptr;
  return FParent->FChildren[size_t(I + 1)];
}

TDOMNodeList& TDOMNode::ChildNodes() {
  // Made on first use and kept, so repeated calls return the same object for the node's lifetime.
  if (!FList) FList = std::make_unique<TDOMNodeList>(*this);
  return *FList;
}

TXmlDocument* TDOMNode::OwnerDocument() const {
  return FDoc;
}

int TDOMNode::Height() const {
  int H = 0;
  for (const TDOMNode* C : FChildren)
    H = std::max(H, C->Height());
  return H + 1;
}

// A document is at level 0 and its children at level 1. A node that is not attached also counts as
// 0, whatever depth it is meant for.
int TDOMNode::GetLevel() const {
  int N = 0;
  for (const TDOMNode* P = FParent; P; P = P->FParent)
    ++N;
  return N;
}

TDOMNode* TDOMNode::InsertBefore(TDOMNode* NewChild, TDOMNode* RefChild) {
  if (!NewChild) throw EDOMError("Cannot insert nil");
  // FDoc is null in a document, so a document that is itself the parent must compare the new
  // child's owner with its own address.
  const TXmlDocument* Mine = FType == DOCUMENT_NODE ? static_cast<const TXmlDocument*>(this) : FDoc;
  if (NewChild->FDoc != Mine) throw EDOMError("The node belongs to another document");
  if (FType != ELEMENT_NODE && FType != DOCUMENT_NODE)
    throw EDOMError("This node cannot have children");
  if (NewChild->FType == ATTRIBUTE_NODE || NewChild->FType == DOCUMENT_NODE)
    throw EDOMError("An attribute or document cannot be a child");
  // Walks from this node up to the top. A node linked below itself would form a cycle, and Height
  // and WriteNode would never come to an end on it.
  for (const TDOMNode* P = this; P; P = P->FParent)
    if (P == NewChild) throw EDOMError("A node cannot be inserted into itself or below itself");
  if (FType == DOCUMENT_NODE) {
    if (NewChild->FType == TEXT_NODE || NewChild->FType == CDATA_SECTION_NODE)
      throw EDOMError("A document cannot hold text");
    if (NewChild->FType == ELEMENT_NODE)
      for (TDOMNode* C : FChildren)
        if (C->FType == ELEMENT_NODE && C != NewChild)
          throw EDOMError("A document has one document element");
  }
  if (RefChild && RefChild->FParent != this) throw EDOMError("The reference node is not a child");
  // Counts the deepest level the inserted subtree would reach: a parent at level 998 takes a child
  // of height 2 (998 + 2 = 1000), but not one of height 3.
  if (GetLevel() + NewChild->Height() > XmlMaxDepth)
    throw EDOMError("XML nesting deeper than " + std::to_string(XmlMaxDepth) + " levels");
  // A node put before itself stays where it is. Without this return it would be removed first, the
  // search for RefChild would then find nothing, and it would land at the end.
  if (RefChild == NewChild) return NewChild;
  // The old place is given up before Pos is looked up, since erasing from the same vector shifts
  // its elements. With children A B C, putting A before C leaves B C, finds C at index 1 and gives
  // B A C.
  if (NewChild->FParent) NewChild->FParent->RemoveChild(NewChild);
  auto Pos = RefChild ? std::find(FChildren.begin(), FChildren.end(), RefChild) : FChildren.end();
  FChildren.insert(Pos, NewChild);
  NewChild->FParent = this;
  return NewChild;
}

TDOMNode* TDOMNode::ReplaceChild(TDOMNode* NewChild, TDOMNode* OldChild) {
  if (!OldChild || OldChild->FParent != this) throw EDOMError("The node to replace is not a child");
  if (NewChild == OldChild) return OldChild;
  // The new node goes in before the old one is taken out: it gets the old one's place, and if
  // InsertBefore refuses it, OldChild is still attached.
  InsertBefore(NewChild, OldChild);
  RemoveChild(OldChild);
  return OldChild;
}

TDOMNode* TDOMNode::RemoveChild(TDOMNode* OldChild) {
  if (!OldChild || OldChild->FParent != this) throw EDOMError("The node to remove is not a child");
  FChildren.erase(std::find(FChildren.begin(), FChildren.end(), OldChild));
  OldChild->FParent = nullptr;
  return OldChild;
}

TDOMNode* TDOMNode::CloneNode(bool Deep) const {
  // Checked first because FDoc, used below to make the copy, is null in a document.
  if (FType == DOCUMENT_NODE) throw EDOMError("A document cannot be cloned");
  TDOMNode* C = FDoc->Make(FType, FName, FValue);
  // Attributes are copied for a shallow clone too; Deep decides only about the children.
  for (TDOMNode* A : FAttrs) {
    TDOMNode* AC = FDoc->Make(ATTRIBUTE_NODE, A->FName, A->FValue);
    AC->FParent = nullptr;
    C->FAttrs.push_back(AC);
  }
  if (Deep)
    for (TDOMNode* Ch : FChildren)
      C->AppendChild(Ch->CloneNode(true));
  return C;
}

TDOMNode* TDOMNode::FindNode(std::string_view Name) const {
  // Compares NodeName, not FName, so "#text" finds the first text child and "#comment" the first
  // comment.
  for (TDOMNode* C : FChildren)
    if (C->NodeName() == Name) return C;
  return nullptr;
}

void TDOMNode::CheckElement() const {
  if (FType != ELEMENT_NODE) throw EDOMError("Attributes belong to elements only");
}

TDOMNode* TDOMNode::Attr(uint32_t Index) const {
  return Index < FAttrs.size() ? FAttrs[Index] : nullptr;
}

std::string TDOMNode::GetAttribute(std::string_view Name) const {
  CheckElement();
  for (TDOMNode* A : FAttrs)
    if (A->FName == Name) return A->FValue;
  // A missing attribute and one with an empty value look the same here; AttrExists tells them
  // apart.
  return {};
}

void TDOMNode::SetAttribute(std::string_view Name, std::string Value) {
  CheckElement();
  for (TDOMNode* A : FAttrs)
    if (A->FName == Name) {
      // An attribute already there keeps its node and its position, so pointers to it stay good
      // and only the value changes. The name needs checking only when a new attribute is made.
      A->FValue = std::move(Value);
      return;
    }
  CheckName(Name);
  FAttrs.push_back(FDoc->Make(ATTRIBUTE_NODE, std::string(Name), std::move(Value)));
}

bool TDOMNode::AttrExists(std::string_view Name) const {
  for (TDOMNode* A : FAttrs)
    if (A->FName == Name) return true;
  return false;
}

TDOMNode* TDOMNode::RemoveAttr(std::string_view Name) {
  CheckElement();
  for (size_t I = 0; I < FAttrs.size(); ++I)
    if (FAttrs[I]->FName == Name) {
      TDOMNode* A = FAttrs[I];
      FAttrs.erase(FAttrs.begin() + std::ptrdiff_t(I));
      return A;
    }
  throw EDOMError("The element has no attribute \"" + std::string(Name) + "\"");
}

// --- documents ---------------------------------------------------------------------------

TXmlDocument::TXmlDocument() : TDOMNode(nullptr, DOCUMENT_NODE, "", "") {}

TXmlDocument::~TXmlDocument() {
  // Nodes refer to each other by plain pointers; none is used while they go.
  FChildren.clear();
  FPool.clear();
}

void TXmlDocument::Detached() {
  // Goes through the pool rather than the tree, so that attributes and nodes not attached anywhere
  // are reached too. The document is not in its own pool, hence the separate step for its list.
  for (auto& N : FPool) {
    if (N->FList) N->FList->Detach();
    N->Detach();
  }
  if (FList) FList->Detach();
}

TDOMNode* TXmlDocument::Make(int Type, std::string Name, std::string Value) {
  // The pool holds pointers, so when the vector grows the nodes stay at their addresses and the
  // links between them remain valid. Nothing leaves the pool before the document goes: a removed
  // node still takes memory.
  FPool.push_back(std::make_unique<TDOMNode>(this, Type, std::move(Name), std::move(Value)));
  return FPool.back().get();
}

TDOMNode* TXmlDocument::CreateNode(std::string_view Name) {
  CheckName(Name);
  return Make(ELEMENT_NODE, std::string(Name), "");
}

TDOMNode* TXmlDocument::CreateText(std::string_view Text) {
  return Make(TEXT_NODE, "", std::string(Text));
}

TDOMNode* TXmlDocument::CreateCDATA(std::string_view Data) {
  return Make(CDATA_SECTION_NODE, "", std::string(Data));
}

TDOMNode* TXmlDocument::CreateComment(std::string_view Data) {
  return Make(COMMENT_NODE, "", std::string(Data));
}

TDOMNode* TXmlDocument::CreatePI(std::string_view Target, std::string_view Data) {
  CheckName(Target);
  return Make(PROCESSING_INSTRUCTION_NODE, std::string(Target), std::string(Data));
}

TDOMNode* TXmlDocument::CreateAttribute(std::string_view Name, std::string_view Value) {
  CheckName(Name);
  return Make(ATTRIBUTE_NODE, std::string(Name), std::string(Value));
}

TDOMNode* TXmlDocument::Root() const {
  for (TDOMNode* C : FChildren)
    if (C->NodeType() == ELEMENT_NODE) return C;
  return nullptr;
}

// --- reading -----------------------------------------------------------------------------

namespace {

struct TPlace {
  int Line = 1, Col = 1;
};

TPlace PlaceOf(std::string_view Text, size_t Offset) {
  TPlace P;
  for (size_t I = 0; I < Offset && I < Text.size(); ++I) {
    if (Text[I] == '\n') {
      ++P.Line;
      P.Col = 1;
    } else {
      ++P.Col;
    }
  }
  return P;
}

[[noreturn]] void ReadError(std::string_view Text, size_t Offset, const std::string& What) {
  TPlace P = PlaceOf(Text, Offset);
  throw EXmlReadError("XML error at line " + std::to_string(P.Line) + ", column " +
                      std::to_string(P.Col) + ": " + What);
}

// Checks an entity or character reference at Text[At] == '&'.
void CheckReference(std::string_view Text, size_t At) {
  size_t End = Text.find(';', At);
  // The distance limit keeps a stray "&" from being paired with a ";" far on in the text.
  if (End == std::string_view::npos || End - At > 12)
    ReadError(Text, At, "\"&\" that begins no reference");
  std::string_view Ref = Text.substr(At + 1, End - At - 1);
  if (Ref == "lt" || Ref == "gt" || Ref == "amp" || Ref == "apos" || Ref == "quot") return;
  bool Ok = Ref.size() > 1 && Ref[0] == '#';
  if (Ok) {
    // Only a small "x" marks hexadecimal: "&#x41;" leaves the digits "41" and passes, while
    // "&#X41;" is read as decimal and fails at the "X".
    bool Hex = Ref[1] == 'x';
    std::string_view Digits = Ref.substr(Hex ? 2 : 1);
    Ok = !Digits.empty();
    for (char C : Digits)
      Ok = Ok && (std::isdigit(static_cast<unsigned char>(C)) ||
                  (Hex && std::isxdigit(static_cast<unsigned char>(C))));
  }
  if (!Ok) ReadError(Text, At, "undefined entity \"&" + std::string(Ref) + ";\"");
}

// What pugixml would let through that this reader refuses or only allows
// with a flag: references to entities (a skipped document type declares
// none), "<" and control characters in attribute values, "--" in comments.
void Prescan(std::string_view T, uint32_t Flags) {
  const size_t N = T.size();
  size_t I = 0;
  auto Skip = [&](std::string_view Close, const char* What) {
    size_t E = T.find(Close, I);
    if (E == std::string_view::npos) ReadError(T, I, std::string("unterminated ") + What);
    I = E + Close.size();
  };
  while (I < N) {
    char C = T[I];
    if (C == '&') {
      CheckReference(T, I);
      // Only the "&" is stepped over; the rest of an accepted reference holds no "&" or "<" and
      // passes as plain text.
      ++I;
      continue;
    }
    if (C != '<') {
      ++I;
      continue;
    }
    std::string_view Rest = T.substr(I);
    // Comments and CDATA sections must be tried before the plain "<!" branch, which would match
    // them as well. Inside them, "&" and "<" are ordinary characters and are not checked.
    if (Rest.starts_with("<!--")) {
      // The search starts behind the opening mark, so that its own dashes cannot serve as the end:
      // "<!-->" is not a complete comment.
      size_t E = T.find("-->", I + 4);
      if (E == std::string_view::npos) ReadError(T, I, "unterminated comment");
      if (!(Flags & xrfAllowSpecialCharsInComments) &&
          T.substr(I + 4, E - I - 4).find("--") != std::string_view::npos)
        ReadError(T, I, "\"--\" inside a comment");
      I = E + 3;
    } else if (Rest.starts_with("<![CDATA[")) {
      Skip("]]>", "CDATA section");
    } else if (Rest.starts_with("<?")) {
      Skip("?>", "processing instruction");
    } else if (Rest.starts_with("<!")) {
      // A document type declaration, skipped whole: its internal subset,
      // entity declarations included, is neither read nor applied.
      int Depth = 0;
      // Holds the quote character that is open, or 0. In <!DOCTYPE a [<!ENTITY b "x>y">]> the
      // first ">" is quoted and the second stands at Depth 1, so only the last one ends the
      // declaration.
      char Quote = 0;
      for (++I; I < N; ++I) {
        char D = T[I];
        if (Quote) {
          if (D == Quote) Quote = 0;
        } else if (D == '"' || D == '\'') {
          Quote = D;
        } else if (D == '[') {
          ++Depth;
        } else if (D == ']') {
          --Depth;
        } else if (D == '>' && Depth <= 0) {
          break;
        }
      }
      if (I >= N) ReadError(T, N, "unterminated document type declaration");
      ++I;
    } else {
      // A tag: attribute values are checked.
      char Quote = 0;
      for (++I; I < N; ++I) {
        char D = T[I];
        // Inside quotes only the same quote character closes the value, so a ">" or the other kind
        // of quote there does not end the tag.
        if (Quote) {
          if (D == Quote)
            Quote = 0;
          else if (D == '&')
            CheckReference(T, I);
          else if (D == '<' && !(Flags & xrfAllowLowerThanInAttributeValue))
            ReadError(T, I, "\"<\" in an attribute value");
          else if (static_cast<unsigned char>(D) < 0x20 && D != '\t' && D != '\n' && D != '\r' &&
                   !(Flags & xrfAllowSpecialCharsInAttributeValue))
            ReadError(T, I, "control character in an attribute value");
        } else if (D == '"' || D == '\'') {
          Quote = D;
        } else if (D == '>') {
          break;
        }
      }
      ++I;
    }
  }
}

unsigned ParseOptions(uint32_t Flags) {
  unsigned O = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute |
               pugi::parse_eol | pugi::parse_comments | pugi::parse_pi;
  // Without this option pugixml drops text made of white space only, such as the indentation
  // between elements.
  if (Flags & xrfPreserveWhiteSpace) O |= pugi::parse_ws_pcdata;
  return O;
}

// Level: the level of the nodes made here (1: children of the document).
void Build(TXmlDocument& Doc, TDOMNode& Parent, const pugi::xml_node& From, int Level) {
  for (pugi::xml_node N = From.first_child(); N; N = N.next_sibling()) {
    // This check bounds the recursion itself. New is filled before it is attached, so the level
    // InsertBefore sees for it starts from 0 again and would not show the true depth in time.
    if (Level > XmlMaxDepth)
      throw EXmlReadError("XML nesting deeper than " + std::to_string(XmlMaxDepth) + " levels");
    TDOMNode* New = nullptr;
    switch (N.type()) {
    case pugi::node_element:
      New = Doc.CreateNode(N.name());
      for (pugi::xml_attribute A = N.first_attribute(); A; A = A.next_attribute())
        New->SetAttribute(A.name(), A.value());
      Build(Doc, *New, N, Level + 1);
      break;
    case pugi::node_pcdata:
      New = Doc.CreateText(N.value());
      break;
    case pugi::node_cdata:
      New = Doc.CreateCDATA(N.value());
      break;
    case pugi::node_comment:
      New = Doc.CreateComment(N.value());
      break;
    case pugi::node_pi:
      New = Doc.CreatePI(N.name(), N.value());
      break;
    default:
      // This continues the loop, not the switch, so a New that is still null never gets to
      // AppendChild, which would raise.
      continue; // declarations and document types
    }
    Parent.AppendChild(New);
  }
}

pugi::xml_document Parse(std::string_view Text, unsigned Options) {
  pugi::xml_document P;
  pugi::xml_parse_result R = P.load_buffer(Text.data(), Text.size(), Options, pugi::encoding_utf8);
  if (!R) ReadError(Text, size_t(R.offset), R.description());
  return P;
}

} // namespace

std::unique_ptr<TXmlDocument> ReadXml(std::string_view Text, uint32_t Flags) {
  // The byte order mark goes before anything is counted, so error columns on the first line start
  // at the first real character.
  if (Text.substr(0, 3) == "\xEF\xBB\xBF") Text.remove_prefix(3);
  Prescan(Text, Flags);
  pugi::xml_document P = Parse(Text, ParseOptions(Flags));
  if (!P.document_element()) ReadError(Text, Text.size(), "no document element");
  auto Doc = std::make_unique<TXmlDocument>();
  Build(*Doc, *Doc, P, 1);
  return Doc;
}

void ReadXmlFragment(TDOMNode& Parent, std::string_view Text, uint32_t Flags) {
  TXmlDocument* Doc = Parent.NodeType() == DOCUMENT_NODE ? static_cast<TXmlDocument*>(&Parent)
                                                         : Parent.OwnerDocument();
  if (!Doc) throw EDOMError("The node belongs to no document");
  // Prescan and Parse are both done before Parent is touched, so a syntax error leaves it
  // unchanged.
  Prescan(Text, Flags);
  // parse_fragment lets pugixml accept text at the top level and input without an element, which a
  // whole document may not have.
  pugi::xml_document P = Parse(Text, ParseOptions(Flags) | pugi::parse_fragment);
  Build(*Doc, Parent, P, Parent.GetLevel() + 1);
}

// --- writing ---------------------------------------------------------------------------

namespace {

void Escape(std::string& Out, std::string_view S, bool InAttr, uint32_t Flags) {
  for (char C : S) {
    switch (C) {
    case '&':
      Out += "&amp;";
      break;
    case '<':
      Out += "&lt;";
      break;
    // Escaped everywhere, which also keeps "]]>" from appearing in plain text.
    case '>':
      Out += "&gt;";
      break;
    case '"':
      Out += InAttr ? "&quot;" : "\"";
      break;
    case '\t':
    case '\n':
    case '\r':
      // A raw tab or line break in an attribute value becomes a space when read back, because
      // ParseOptions sets parse_wconv_attribute; written as a reference it survives.
      if (InAttr && !(Flags & xwfSpecialCharsInAttributeValue))
        Out += C == '\t' ? "&#9;" : C == '\n' ? "&#10;" : "&#13;";
      else
        Out += C;
      break;
    default:
      Out += C;
    }
  }
}

void WriteNode(std::string& Out, const TDOMNode& N, uint32_t Flags, int Level) {
  const bool Indent = !(Flags & xwfPreserveWhiteSpace);
  switch (N.NodeType()) {
  case TEXT_NODE:
    Escape(Out, N.NodeValue(), false, Flags);
    return;
  case CDATA_SECTION_NODE:
    // "]]>" would close the section early, so it is split over two: "a]]>b" becomes
    // <![CDATA[a]]]]><![CDATA[>b]]>. Read back, these are two nodes which together hold the same
    // text.
    Out += "<![CDATA[" + StringReplaceAll(N.NodeValue(), "]]>", "]]]]><![CDATA[>") + "]]>";
    return;
  case COMMENT_NODE:
    Out += "<!--" + N.NodeValue() + "-->";
    return;
  case PROCESSING_INSTRUCTION_NODE:
    Out += "<?" + N.NodeName() + (N.NodeValue().empty() ? "" : " " + N.NodeValue()) + "?>";
    return;
  case ATTRIBUTE_NODE:
    Out += N.NodeName() + "=\"";
    Escape(Out, N.NodeValue(), true, Flags);
    Out += '"';
    return;
  case DOCUMENT_NODE:
    for (const TDOMNode* C : N.Children()) {
      // Level counts from the written node and serves only for indenting, so the document element
      // starts at 0 with no indent, unlike the level in Build.
      WriteNode(Out, *C, Flags, 0);
      Out += '\n';
    }
    return;
  default:
    break;
  }
  Out += '<' + N.NodeName();
  for (uint32_t I = 0; I < N.AttrCount(); ++I) {
    Out += ' ';
    WriteNode(Out, *N.Attr(I), Flags, Level);
  }
  if (N.Children().empty()) {
    Out += "/>";
    return;
  }
  Out += '>';
  // Children go on lines of their own only where no text is among them.
  bool Block = Indent;
  // White space added beside text would become part of the content, so one text or CDATA child
  // keeps all children on the line. <a><b/></a> is written as three lines with b indented by two
  // spaces; <a>x<b/></a> stays as it is.
  for (const TDOMNode* C : N.Children())
    if (C->NodeType() == TEXT_NODE || C->NodeType() == CDATA_SECTION_NODE) Block = false;
  for (const TDOMNode* C : N.Children()) {
    if (Block) Out += '\n' + std::string(size_t(2 * (Level + 1)), ' ');
    WriteNode(Out, *C, Flags, Level + 1);
  }
  if (Block) Out += '\n' + std::string(size_t(2 * Level), ' ');
  Out += "</" + N.NodeName() + '>';
}

} // namespace

std::string WriteXml(const TXmlDocument& Doc, uint32_t Flags) {
  std::string Out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  WriteNode(Out, Doc, Flags, 0);
  return Out;
}

std::string WriteXmlNode(const TDOMNode& Node, uint32_t Flags) {
  std::string Out;
  // No declaration is put in front, even for a document; an attribute node gives name="value".
  WriteNode(Out, Node, Flags, 0);
  return Out;
}

} // namespace kx
