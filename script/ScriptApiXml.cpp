// XML documents in scripts: the DOM classes and the reading and writing
// functions.
#include "base/FileText.h"
#include "base/Streams.h"
#include "base/WholeFile.h"
#include "base/XmlDom.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiHelpers.h"

namespace kx {

using namespace api;
using pascal::Method;
using pascal::SetResultObject;
using A = pascal::Compiler::Access;

namespace {

// Gives Pascal scripts an XML document tree, together with functions that parse it from and write
// it to files, streams and strings. Handlers unpack the script's arguments, call the DOM classes
// or the reader and writer, and return objects as plain pointers. A new document, whether created
// empty or parsed, is first handed over to the running script, which then owns it; nodes are
// returned without that step. DeclareXmlApi supplies the types that the headers in
// DeclareXmlFunctions name, so it has to come first.
TDOMNode* NodeArg(HostCall& H, size_t I) {
  return pascal::ObjectArg<TDOMNode>(H, I);
}

// Every handler here that produces a whole document ends in this function, so created and parsed
// documents have the same owner. The script's result is only a reference to the adopted object.
void ResultDocument(HostCall& H, std::unique_ptr<TXmlDocument> Doc) {
  // The pointer must be taken before the move, because Doc is empty afterwards.
  TXmlDocument* Raw = Doc.get();
  H.Run.Adopt(std::move(Doc));
  SetResultObject(H, Raw);
}

// Turns a lambda on a node and a call into a handler. It is a template because each lambda has its
// own type; the object is not counted, so the first declared parameter is argument 0.
template <class F>
HostFn N(F Fn) {
  return Method<TDOMNode>(std::move(Fn));
}

// Declares the members of TDOMNode. TXmlDocument is declared as its descendant, so scripts can use
// them on a document as well.
void DeclareNode(pascal::Compiler& C) {
  using T = TDOMNode;
  // NodeArg yields a pointer that can be null when the script passes nil. The node methods receive
  // it unchanged, so what nil means for NewChild or RefChild is settled in the DOM class.
  C.DeclareMethod("TDOMNode",
                  "function InsertBefore(NewChild, RefChild: TDOMNode): TDOMNode; virtual",
                  N([](T& X, HostCall& H) {
                    SetResultObject(H, X.InsertBefore(NodeArg(H, 0), NodeArg(H, 1)));
                  }));
  C.DeclareMethod("TDOMNode",
                  "function ReplaceChild(NewChild, OldChild: TDOMNode): TDOMNode; virtual",
                  N([](T& X, HostCall& H) {
                    SetResultObject(H, X.ReplaceChild(NodeArg(H, 0), NodeArg(H, 1)));
                  }));
  C.DeclareMethod("TDOMNode", "function RemoveChild(OldChild: TDOMNode): TDOMNode",
                  N([](T& X, HostCall& H) { SetResultObject(H, X.RemoveChild(NodeArg(H, 0))); }));
  C.DeclareMethod("TDOMNode", "function AppendChild(NewChild: TDOMNode): TDOMNode",
                  N([](T& X, HostCall& H) { SetResultObject(H, X.AppendChild(NodeArg(H, 0))); }));
  C.DeclareMethod("TDOMNode", "function HasChildNodes: Boolean; virtual",
                  N([](T& X, HostCall& H) { ResultBool(H, X.HasChildNodes()); }));
  C.DeclareMethod("TDOMNode", "function CloneNode(deep: Boolean): TDOMNode; virtual",
                  N([](T& X, HostCall& H) { SetResultObject(H, X.CloneNode(BoolArg(H, 0))); }));
  C.DeclareMethod("TDOMNode", "function GetLevel: Longint",
                  N([](T& X, HostCall& H) { ResultInt(H, X.GetLevel()); }));
  C.DeclareMethod("TDOMNode", "function FindNode(const ANodeName: String): TDOMNode; virtual",
                  N([](T& X, HostCall& H) { SetResultObject(H, X.FindNode(StrArg(H, 0))); }));
  C.DeclareMethod("TDOMNode", "function RemoveAttr(const AName: String): TDOMNode",
                  N([](T& X, HostCall& H) { SetResultObject(H, X.RemoveAttr(StrArg(H, 0))); }));
  C.DeclareMethod("TDOMNode", "function AttrExists(const AName: String): Boolean",
                  N([](T& X, HostCall& H) { ResultBool(H, X.AttrExists(StrArg(H, 0))); }));
  C.DeclareProperty("TDOMNode", "NodeName", "String", A::ReadOnly,
                    N([](T& X, HostCall& H) { ResultStr(H, X.NodeName()); }));
  C.DeclareProperty("TDOMNode", "NodeValue", "String", A::ReadWrite,
                    N([](T& X, HostCall& H) { ResultStr(H, X.NodeValue()); }),
                    N([](T& X, HostCall& H) { X.SetNodeValue(StrArg(H, 0)); }));
  C.DeclareProperty("TDOMNode", "NodeType", "Integer", A::ReadOnly,
                    N([](T& X, HostCall& H) { ResultInt(H, X.NodeType()); }));
  // Declares a read-only property for a getter that returns a node pointer. Get is captured by
  // copy because the handler outlives this function, whereas C is used only during the
  // declaration.
  auto Link = [&](const char* Name, TDOMNode* (T::*Get)() const) {
    C.DeclareProperty("TDOMNode", Name, "TDOMNode", A::ReadOnly,
                      N([Get](T& X, HostCall& H) { SetResultObject(H, (X.*Get)()); }));
  };
  Link("ParentNode", &T::ParentNode);
  Link("FirstChild", &T::FirstChild);
  Link("LastChild", &T::LastChild);
  // ChildNodes returns a reference, not a pointer, so it does not fit Link. Taking its address
  // gives the script that very list object; no copy is made here.
  C.DeclareProperty("TDOMNode", "ChildNodes", "TDOMNodeList", A::ReadOnly,
                    N([](T& X, HostCall& H) { SetResultObject(H, &X.ChildNodes()); }));
  Link("PreviousSibling", &T::PreviousSibling);
  Link("NextSibling", &T::NextSibling);
  C.DeclareProperty("TDOMNode", "OwnerDocument", "TXmlDocument", A::ReadOnly,
                    N([](T& X, HostCall& H) { SetResultObject(H, X.OwnerDocument()); }));
  C.DeclareProperty("TDOMNode", "AttrCount", "LongWord", A::ReadOnly,
                    N([](T& X, HostCall& H) { ResultInt(H, X.AttrCount()); }));
  // The first String is the value type and the second the index type. Reading uses the attribute
  // name as argument 0; writing adds the new value as argument 1.
  C.DeclareProperty("TDOMNode", "Attrs", "String String", A::ReadWrite,
                    N([](T& X, HostCall& H) { ResultStr(H, X.GetAttribute(StrArg(H, 0))); }),
                    N([](T& X, HostCall& H) { X.SetAttribute(StrArg(H, 0), StrArg(H, 1)); }), true);
  // Unlike Attrs, this looks attributes up by number and returns the attribute node itself, not
  // its text.
  C.DeclareProperty("TDOMNode", "Attr", "TDOMNode LongWord", A::ReadOnly, N([](T& X, HostCall& H) {
                      SetResultObject(H, X.Attr(uint32_t(IntArg(H, 0))));
                    }));
}

} // namespace

void DeclareXmlApi(pascal::Compiler& C) {
  // These are the node type numbers of the DOM standard, which scripts compare with NodeType; a
  // text node, for instance, is tested against 3. The values are strings because DeclareConst is
  // given them as text.
  static const std::pair<const char*, const char*> Types[] = {{"ELEMENT_NODE", "1"},
                                                              {"ATTRIBUTE_NODE", "2"},
                                                              {"TEXT_NODE", "3"},
                                                              {"CDATA_SECTION_NODE", "4"},
                                                              {"ENTITY_REFERENCE_NODE", "5"},
                                                              {"ENTITY_NODE", "6"},
                                                              {"PROCESSING_INSTRUCTION_NODE", "7"},
                                                              {"COMMENT_NODE", "8"},
                                                              {"DOCUMENT_NODE", "9"},
                                                              {"DOCUMENT_TYPE_NODE", "10"},
                                                              {"DOCUMENT_FRAGMENT_NODE", "11"},
                                                              {"NOTATION_NODE", "12"}};
  for (auto& [Name, V] : Types)
    C.DeclareConst(Name, "LongInt", V);
  // Ordinals follow the order of the names, here 0 to 3, and the set later reaches ReadXml as a
  // number. The order therefore has to stay in step with the reader's own flags; the same holds
  // for the writer flags below.
  C.DeclareType("TXMLReaderFlag", "(xrfAllowLowerThanInAttributeValue, "
                                  "xrfAllowSpecialCharsInAttributeValue, "
                                  "xrfAllowSpecialCharsInComments, xrfPreserveWhiteSpace)");
  C.DeclareType("TXMLReaderFlags", "set of TXMLReaderFlag");
  C.DeclareType("TXMLWriterFlag", "(xwfSpecialCharsInAttributeValue, xwfPreserveWhiteSpace)");
  C.DeclareType("TXMLWriterFlags", "set of TXMLWriterFlag");
  // All three classes are declared before any of their members because the headers refer to one
  // another: ChildNodes gives a TDOMNodeList, Item a node and OwnerDocument a TXmlDocument.
  // TDOMNode also has to precede TXmlDocument, which names it as parent.
  C.DeclareClass<TDOMNodeList>("TDOMNodeList", "TObject");
  C.DeclareClass<TDOMNode>("TDOMNode", "TObject");
  C.DeclareClass<TXmlDocument>("TXmlDocument", "TDOMNode");
  // The empty braces take the setter's place, since the property is read-only but one more
  // argument follows.
  C.DeclareProperty("TDOMNodeList", "Item", "TDomNode LongWord", A::ReadOnly,
                    Method<TDOMNodeList>([](TDOMNodeList& L, HostCall& H) {
                      SetResultObject(H, L.Item(uint32_t(IntArg(H, 0))));
                    }),
                    {}, true);
  C.DeclareProperty(
      "TDOMNodeList", "Count", "LongWord", A::ReadOnly,
      Method<TDOMNodeList>([](TDOMNodeList& L, HostCall& H) { ResultInt(H, L.Count()); }));
  DeclareNode(C);
  using D = TXmlDocument;
  auto M = [](auto Fn) { return Method<D>(std::move(Fn)); };
  // The document is built here and passed to ResultDocument so that the running script becomes its
  // owner.
  C.DeclareMethod("TXmlDocument", "constructor Create",
                  [](HostCall& H) { ResultDocument(H, std::make_unique<TXmlDocument>()); });
  C.DeclareMethod("TXmlDocument", "function CreateNode(const NodeName: String): TDOMNode",
                  M([](D& X, HostCall& H) { SetResultObject(H, X.CreateNode(StrArg(H, 0))); }));
  C.DeclareMethod("TXmlDocument", "function CreateText(const AText: String): TDOMNode",
                  M([](D& X, HostCall& H) { SetResultObject(H, X.CreateText(StrArg(H, 0))); }));
  C.DeclareMethod("TXmlDocument", "function CreateCDATA(const Data: String): TDOMNode",
                  M([](D& X, HostCall& H) { SetResultObject(H, X.CreateCDATA(StrArg(H, 0))); }));
  C.DeclareProperty("TXmlDocument", "Root", "TDOMNode", A::ReadOnly,
                    M([](D& X, HostCall& H) { SetResultObject(H, X.Root()); }));
}

void DeclareXmlFunctions(pascal::Compiler& C) {
  // Narrows a set argument to the 32-bit number the reader and writer take. The handlers capture
  // this lambda by copy, as they are called after this function has returned.
  auto Flags = [](HostCall& H, size_t I) { return uint32_t(SetArg(H, I)); };
  C.DeclareFunction(
      "function ReadXmlFromFile(const FileName: String; Flags: TXMLReaderFlags): TXmlDocument",
      [Flags](HostCall& H) {
        ResultDocument(H, ReadXml(ReadFileText(StrArg(H, 0)), Flags(H, 1)));
      });
  // The stream's text is fetched as one string before parsing starts, so files, streams and
  // strings all go through the same ReadXml.
  C.DeclareFunction(
      "function ReadXmlFromStream(Stream: TStream; Flags: TXMLReaderFlags): TXmlDocument",
      [Flags](HostCall& H) {
        ResultDocument(H, ReadXml(NeedObject<TStream>(H, 0).ReadRest(), Flags(H, 1)));
      });
  C.DeclareFunction(
      "function ReadXmlFromString(const XmlData: String; Flags: TXMLReaderFlags): TXmlDocument",
      [Flags](HostCall& H) { ResultDocument(H, ReadXml(StrArg(H, 0), Flags(H, 1))); });
  // Parses into an existing node instead of creating a document, so nothing is adopted and no
  // result is set. Although AParentNode is a var parameter, the script's variable is not
  // reassigned; only the node it refers to is passed on.
  C.DeclareFunction(
      "procedure ReadXmlNodeFromString(var AParentNode: TDOMNode; const XmlData: String; "
      "Flags: TXMLReaderFlags)",
      [Flags](HostCall& H) {
        TDOMNode* P = NodeArg(H, 0);
        // The check has to come before P is dereferenced, and it reports the parameter by the name
        // the script author sees.
        if (!P) pascal::RaiseNilObject("AParentNode");
        ReadXmlFragment(*P, StrArg(H, 1), Flags(H, 2));
      });
  // The XML text is complete before WriteWholeFile is called, so an exception while building it
  // leaves an existing file untouched.
  C.DeclareFunction("procedure WriteXmlToFile(ADoc: TXmlDocument; const FileName: String; "
                    "Flags: TXMLWriterFlags)",
                    [Flags](HostCall& H) {
                      WriteWholeFile(StrArg(H, 1),
                                     WriteXml(NeedObject<TXmlDocument>(H, 0), Flags(H, 2)));
                    });
  C.DeclareFunction("procedure WriteXmlToStream(ADoc: TXmlDocument; Stream: TStream; "
                    "Flags: TXMLWriterFlags)",
                    [Flags](HostCall& H) {
                      NeedObject<TStream>(H, 1).WriteText(
                          WriteXml(NeedObject<TXmlDocument>(H, 0), Flags(H, 2)));
                    });
  // The text is returned by assigning to argument 1, the var parameter, and not as a function
  // result. If WriteXml throws, the assignment does not happen and the script's variable keeps its
  // old value.
  C.DeclareFunction("procedure WriteXmlToString(ADoc: TXmlDocument; var XmlData: String; "
                    "Flags: TXMLWriterFlags)",
                    [Flags](HostCall& H) {
                      H.Arg(1) = MakeStr(WriteXml(NeedObject<TXmlDocument>(H, 0), Flags(H, 2)));
                    });
  // Takes any node, where WriteXmlToString insists on a document, and uses WriteXmlNode to write
  // it.
  C.DeclareFunction("procedure WriteXmlNodeToString(ANode: TDOMNode; var XmlData: String; "
                    "Flags: TXMLWriterFlags)",
                    [Flags](HostCall& H) {
                      H.Arg(1) = MakeStr(WriteXmlNode(NeedObject<TDOMNode>(H, 0), Flags(H, 2)));
                    });
}

} // namespace kx
