// A lenient, event-driven (SAX-style) XML reader. The design XML stored by the
// desktop builder depends on its leniency: attribute values are the raw text
// between their quotes (no entity decoding, line breaks kept, "&" and "<"
// allowed), end tags are not matched against start tags, and a start tag
// ending in "/" counts as start and end. Entity references are decoded only in
// text between elements. Malformed input never raises: the scanner always moves
// forward and ends at the end of the text.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// One attribute of a start tag, as written in the document.
struct TXmlAttribute {
  std::string Uri;       // namespace URI of its prefix; empty without a prefix
  std::string LocalName; // the name after the prefix
  std::string QName;     // the name as written ("p:name")
  std::string Value;     // the raw text between the quotes (UTF-8)
};

// The attributes of one start tag in document order (duplicates kept).
using TXmlAttributes = std::vector<TXmlAttribute>;

class TXmlReader {
public:
  virtual ~TXmlReader() = default;

  // Reads a whole document (UTF-8; a leading byte-order mark is skipped) and
  // reports its events in document order. Exceptions of the handlers propagate.
  void Parse(std::string_view Text);
  void Parse(std::istream& Stream);

protected:
  virtual void DoStartElement(const std::string& NamespaceURI, const std::string& LocalName,
                              const std::string& QName, const TXmlAttributes& Atts);
  virtual void DoEndElement(const std::string& NamespaceURI, const std::string& LocalName,
                            const std::string& QName);
  // Text between elements with entity references decoded; CDATA sections raw.
  virtual void DoCharacters(std::string_view Text);
};

} // namespace kx
