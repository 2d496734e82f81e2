/*
 * Turns the XML of a settings form into a tree of controls and checks while the SAX parser calls
 * back. DoStartElement picks a reader by tag; ReadControl adds to the open grid or else to the top
 * list, and ReadIf does the same with the open ifgrid. FNames holds the accepted names of the
 * whole form, grid columns included, so source, form, focus and grid can refer only to controls
 * read earlier. ParseUI resets neither FNames nor the open-element pointers, so each description
 * needs a fresh TUIReader.
 */
#include "script/ActionUI.h"

#include "base/Exceptions.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "base/Utf8.h"
#include "base/Variant.h"

#include <algorithm>
#include <array>

namespace kx {

namespace {

struct TControlTag {
  const char* Tag;
  TEAControlType Type;
};

// The tags are in lower case because DoStartElement lowers the element name before comparing. The
// array size must equal the number of entries: a surplus element would hold a null Tag, and
// comparing a string with null is undefined.
constexpr std::array<TControlTag, 20> ControlTags{{
    {"grid", eacGrid},           {"text", eacText},     {"number", eacNumber},
    {"checkbox", eacCheckBox},   {"file", eacFile},     {"folder", eacFolder},
    {"expr", eacExpr},           {"form", eacForm},     {"childform", eacChildForm},
    {"query", eacQuery},         {"object", eacObject}, {"field", eacField},
    {"component", eacComponent}, {"report", eacReport}, {"template", eacTemplate},
    {"list", eacList},           {"filter", eacFilter}, {"divider", eacDivider},
    {"color", eacColor},         {"image", eacImage},
}};

// One list serves all kinds, so a divider may carry items or width without an error.
constexpr std::array<const char*, 13> ControlAttributes{
    "name",     "caption",      "filter", "source", "items",   "width",   "height",
    "required", "defaultvalue", "noform", "form",   "editing", "texthint"};

bool OneOf(const std::string& Name, const auto& List) {
  return std::any_of(List.begin(), List.end(), [&](const char* A) { return Name == A; });
}

bool IsNameStart(char C) {
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_';
}

bool IsNameChar(char C) {
  return IsNameStart(C) || (C >= '0' && C <= '9');
}

[[noreturn]] void Fail(std::string_view Fmt, std::initializer_list<Variant> Args) {
  throw Exception(Format(Fmt, Args));
}

} // namespace

TEAControl& TEAControls::Add(TEAControlType Type) {
  // Items are held by pointer so that the returned reference, which ReadControl keeps in FGrid,
  // stays valid when the vector grows.
  FItems.push_back(std::make_unique<TEAControl>());
  FItems.back()->ControlType = Type;
  return *FItems.back();
}

int TEAControls::IndexOfName(std::string_view Name) const {
  for (size_t I = 0; I < FItems.size(); ++I)
    if (AsciiLowerCase(FItems[I]->Name) == AsciiLowerCase(Name)) return int(I);
  return -1;
}

// A grid counts as one argument: its columns sit in its own Controls and are not added here.
int TEAControls::ArgCount() const {
  return int(std::count_if(FItems.begin(), FItems.end(),
                           [](const auto& C) { return C->ControlType != eacDivider; }));
}

TEACheck& TEACheckList::Add() {
  FItems.push_back(std::make_unique<TEACheck>());
  return *FItems.back();
}

bool TUIReader::Defined(std::string_view Name) const {
  return std::any_of(FNames.begin(), FNames.end(),
                     [&](const std::string& N) { return Utf8CompareText(N, Name) == 0; });
}

void TUIReader::CheckName(const std::string& Name, const std::string& Tag,
                          TEAControlType Type) const {
  if (Name.empty()) {
    if (Type == eacDivider) return; // a divider may go unnamed
    Fail("Name in tag [%s] not defined.", {Variant(Tag)});
  }
  // The tests work on bytes, so "_a1" passes while "1a" or a name with an accented letter is
  // refused.
  if (!IsNameStart(Name[0]) || !std::all_of(Name.begin(), Name.end(), IsNameChar))
    Fail("Invalid name in tag [%s]: %s.", {Variant(Tag), Variant(Name)});
  const std::string Lower = AsciiLowerCase(Name);
  // Reserved in any letter case: "ID" is lowered to "id" and refused too.
  if (Lower == "id" || Lower == "type")
    Fail("Name [%s] is reserved in tag [%s].", {Variant(Name), Variant(Tag)});
  if (Defined(Name)) Fail("Duplicate name in tag [%s]: %s", {Variant(Tag), Variant(Name)});
}

void TUIReader::ReadControl(TEAControlType Type, const std::string& Tag,
                            const TXmlAttributes& Atts) {
  TEAControl& C = FGrid ? FGrid->Controls.Add(Type) : FControls.Add(Type);
  // Set after Add, so the grid itself lands in the enclosing list and the controls that follow
  // become its columns.
  if (Type == eacGrid) FGrid = &C;
  // No attributes means no name, which CheckName accepts only for a divider.
  if (Atts.empty()) {
    CheckName("", Tag, Type);
    return;
  }
  for (const TXmlAttribute& A : Atts)
    if (!OneOf(AsciiLowerCase(A.LocalName), ControlAttributes))
      Fail("Unknown attribute [%s] in tag [%s]", {Variant(A.QName), Variant(Tag)});
  C.Name = GetStr(Atts, "name");
  CheckName(C.Name, Tag, Type);
  C.Caption = XmlToStr(GetStr(Atts, "caption"));
  C.Filter = XmlToStr(GetStr(Atts, "filter"));
  C.Source = GetStr(Atts, "source");
  if (!C.Source.empty() && !Defined(C.Source))
    Fail("Source in tag [%s] not found: %s", {Variant(Tag), Variant(C.Source)});
  C.Form = GetStr(Atts, "form");
  if (!C.Form.empty() && !Defined(C.Form))
    Fail("Form in tag [%s] not found: %s", {Variant(Tag), Variant(C.Form)});
  C.Items = XmlToStr(GetStr(Atts, "items"));
  C.Width = GetInt(Atts, "width");
  C.Height = GetInt(Atts, "height");
  C.Required = GetBool(Atts, "required");
  C.DefaultValue = XmlToStr(GetStr(Atts, "defaultvalue"));
  C.NoForm = GetBool(Atts, "noform");
  C.Editing = GetBool(Atts, "editing");
  C.TextHint = XmlToStr(GetStr(Atts, "texthint"));
  // Registered last, so a control cannot name itself in source or form and CheckName does not take
  // it for its own duplicate.
  FNames.push_back(C.Name);
}

void TUIReader::ReadIf(const TXmlAttributes& Atts) {
  if (Atts.empty()) Fail("Attribute [expr] in tag [if] not defined.", {});
  for (const TXmlAttribute& A : Atts) {
    const std::string N = AsciiLowerCase(A.LocalName);
    if (N != "expr" && N != "msg" && N != "focus")
      Fail("Unknown attribute [%s] in tag [if]", {Variant(A.QName)});
  }
  // The check joins the list before its values are read, so one refused for a missing msg stays
  // there half filled.
  TEACheck& C = FIfGrid ? FIfGrid->Checks.Add() : FChecks.Add();
  C.Expr = XmlToStr(GetStr(Atts, "expr"));
  if (C.Expr.empty()) Fail("Attribute [expr] in tag [if] not defined.", {});
  C.Msg = XmlToStr(GetStr(Atts, "msg"));
  if (C.Msg.empty()) Fail("Attribute [msg] in tag [if] not defined.", {});
  C.Focus = GetStr(Atts, "focus");
  // Focus is looked up among the names read so far, so the if element must come after the control
  // it points to.
  if (!C.Focus.empty() && !Defined(C.Focus))
    throw Exception("Component in tag [if] not found: " + C.Focus);
}

void TUIReader::ReadIfGrid(const TXmlAttributes& Atts) {
  if (Atts.empty()) Fail("Attribute [grid] in tag [ifgrid] not defined.", {});
  for (const TXmlAttribute& A : Atts)
    if (AsciiLowerCase(A.LocalName) != "grid")
      Fail("Unknown attribute [%s] in tag [ifgrid]", {Variant(A.QName)});
  // Goes to the top list even while another ifgrid is open.
  TEACheck& C = FChecks.Add();
  C.Grid = GetStr(Atts, "grid");
  if (C.Grid.empty()) Fail("Attribute [grid] in tag [ifgrid] not defined.", {});
  if (!Defined(C.Grid)) throw Exception("Grid in tag [ifgrid] not found: " + C.Grid);
  // Set only once the grid name is accepted; the if elements up to the end tag then land in this
  // check.
  FIfGrid = &C;
}

void TUIReader::DoStartElement(const std::string&, const std::string& LocalName,
                               const std::string& QName, const TXmlAttributes& Atts) {
  // Matching uses the local name, so a namespace prefix does not matter; the messages show the
  // qualified name as written.
  const std::string Tag = AsciiLowerCase(LocalName);
  for (const TControlTag& T : ControlTags)
    if (Tag == T.Tag) return ReadControl(T.Type, QName, Atts);
  if (Tag == "if") return ReadIf(Atts);
  if (Tag == "ifgrid") return ReadIfGrid(Atts);
  if (Tag == "ui") return; // the usual root
  Fail("Unknown UI Tag: %s", {Variant(QName)});
}

void TUIReader::DoEndElement(const std::string&, const std::string& LocalName, const std::string&) {
  const std::string Tag = AsciiLowerCase(LocalName);
  // Grids do not nest: the end of an inner grid closes the outer one too.
  if (Tag == "grid") FGrid = nullptr;
  // From here on, if elements go to the top list again.
  if (Tag == "ifgrid") FIfGrid = nullptr;
}

} // namespace kx
