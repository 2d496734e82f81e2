// The XML documents scripts build, read and write. A document owns every
// node made for it, attached or not: a node removed from the tree, or
// created and never attached, stays usable until its document goes (then
// every handle to it fails on use). Insertions check what the DOM forbids:
// a node of another document, a node into itself or below itself, a second
// document element, an attribute or document as a child; names are checked
// as XML names. Reading never touches the network or other files: a
// document type declaration is skipped, not fetched or applied, and an
// entity reference other than the five predefined ones and character
// references is a parse error (so external entities and entity bombs fail).
// pugixml parses; the text is written by our own writer.
#pragma once

#include "base/Exceptions.h"
#include "base/HostObject.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

KX_DECLARE_EXCEPTION(EDOMError, Exception);

// Elements nest at most this deep, when read and when inserted: the writer,
// CloneNode and freeing walk a tree recursively.
constexpr int XmlMaxDepth = 1000;

enum : int {
  ELEMENT_NODE = 1,
  ATTRIBUTE_NODE = 2,
  TEXT_NODE = 3,
  CDATA_SECTION_NODE = 4,
  PROCESSING_INSTRUCTION_NODE = 7,
  COMMENT_NODE = 8,
  DOCUMENT_NODE = 9,
};

// Reader flags, as bits of their ordinals.
enum TXMLReaderFlag : uint32_t {
  xrfAllowLowerThanInAttributeValue = 1,
  xrfAllowSpecialCharsInAttributeValue = 2, // control characters
  xrfAllowSpecialCharsInComments = 4,       // "--" inside a comment
  xrfPreserveWhiteSpace = 8,                // text of white space only is kept
};
enum TXMLWriterFlag : uint32_t {
  xwfSpecialCharsInAttributeValue = 1, // tab, CR and LF in attribute values as they are
  xwfPreserveWhiteSpace = 2,           // no indenting
};

class TXmlDocument;
class TDOMNode;

// The live list of a node's children (ChildNodes).
class TDOMNodeList : public HostObject {
public:
  explicit TDOMNodeList(TDOMNode& Node) : FNode(Node) {}
  uint32_t Count() const;
  TDOMNode* Item(uint32_t Index) const; // nil outside the list
  std::string_view ImplClassName() const override { return "TDOMNodeList"; }

private:
  TDOMNode& FNode;
};

class TDOMNode : public HostObject {
public:
  TDOMNode(TXmlDocument* Doc, int Type, std::string Name, std::string Value);
  ~TDOMNode() override;
  int NodeType() const { return FType; }
  std::string NodeName() const;
  const std::string& NodeValue() const { return FValue; }
  void SetNodeValue(std::string V); // no effect on elements and documents
  TDOMNode* ParentNode() const { return FParent; }
  TDOMNode* FirstChild() const { return FChildren.empty() ? nullptr : FChildren.front(); }
  TDOMNode* LastChild() const { return FChildren.empty() ? nullptr : FChildren.back(); }
  TDOMNode* PreviousSibling() const;
  TDOMNode* NextSibling() const;
  const std::vector<TDOMNode*>& Children() const { return FChildren; }
  TDOMNodeList& ChildNodes();
  // The document of the node; nil for a document.
  TXmlDocument* OwnerDocument() const;
  bool HasChildNodes() const { return !FChildren.empty(); }
  int GetLevel() const; // the number of ancestors
  int Height() const;   // levels of the node and its descendants (1 for a leaf)

  // NewChild goes before RefChild (at the end when RefChild is nil), first
  // leaving its old place; returns NewChild.
  TDOMNode* InsertBefore(TDOMNode* NewChild, TDOMNode* RefChild);
  TDOMNode* AppendChild(TDOMNode* NewChild) { return InsertBefore(NewChild, nullptr); }
  TDOMNode* ReplaceChild(TDOMNode* NewChild, TDOMNode* OldChild); // returns OldChild
  TDOMNode* RemoveChild(TDOMNode* OldChild);                      // returns OldChild
  // A copy in the same document, not attached; deep copies the children too.
  TDOMNode* CloneNode(bool Deep) const;
  TDOMNode* FindNode(std::string_view Name) const; // the first child of that name

  // Attributes of an element; EDOMError on other nodes (reading of a missing
  // attribute gives empty text).
  uint32_t AttrCount() const { return uint32_t(FAttrs.size()); }
  TDOMNode* Attr(uint32_t Index) const; // nil outside
  std::string GetAttribute(std::string_view Name) const;
  void SetAttribute(std::string_view Name, std::string Value);
  bool AttrExists(std::string_view Name) const;
  TDOMNode* RemoveAttr(std::string_view Name); // EDOMError when there is none

  std::string_view ImplClassName() const override;

protected:
  friend class TXmlDocument;
  void CheckElement() const;
  int IndexInParent() const;
  TXmlDocument* FDoc; // null for the document itself
  int FType;
  std::string FName, FValue;
  TDOMNode* FParent = nullptr;
  std::vector<TDOMNode*> FChildren;
  std::vector<TDOMNode*> FAttrs;
  std::unique_ptr<TDOMNodeList> FList;
};

class TXmlDocument : public TDOMNode {
public:
  TXmlDocument();
  ~TXmlDocument() override;
  TXmlDocument(const TXmlDocument&) = delete;
  TXmlDocument& operator=(const TXmlDocument&) = delete;
  TDOMNode* CreateNode(std::string_view Name); // an element
  TDOMNode* CreateText(std::string_view Text);
  TDOMNode* CreateCDATA(std::string_view Data);
  TDOMNode* CreateComment(std::string_view Data);
  TDOMNode* CreatePI(std::string_view Target, std::string_view Data);
  TDOMNode* CreateAttribute(std::string_view Name, std::string_view Value);
  TDOMNode* Root() const;   // the document element
  void Detached() override; // a freed document's nodes are gone for scripts at once

private:
  friend class TDOMNode;
  TDOMNode* Make(int Type, std::string Name, std::string Value);
  std::vector<std::unique_ptr<TDOMNode>> FPool;
};

// True for a valid XML name.
bool IsXmlName(std::string_view Name);

// Parses XML text into a new document (EXmlReadError naming line and column).
std::unique_ptr<TXmlDocument> ReadXml(std::string_view Text, uint32_t Flags);
// Parses a fragment and appends its nodes to Parent.
void ReadXmlFragment(TDOMNode& Parent, std::string_view Text, uint32_t Flags);
// The document's text with the XML declaration, or one node's text.
std::string WriteXml(const TXmlDocument& Doc, uint32_t Flags);
std::string WriteXmlNode(const TDOMNode& Node, uint32_t Flags);

} // namespace kx
