// The base of every design XML reader (users, reports, actions, design
// settings, action user interfaces): the lenient XML reader plus the four
// helpers that read an attribute of the current start tag by name. Values are
// returned raw; a reader that needs the program's escapes decoded applies
// XmlToStr itself.
#pragma once

#include "base/XmlReader.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

class TSAXBaseReader : public TXmlReader {
public:
  // Each matches Name against the attributes' local names (ASCII
  // case-insensitive) in document order; the first match wins.

  // The raw value; empty when there is no such attribute.
  static std::string GetStr(const TXmlAttributes& Atts, std::string_view Name);
  // The value read as an integer (optional sign, then decimal digits or "$"
  // and hexadecimal digits); 0 when absent, empty or not a valid integer.
  static int32_t GetInt(const TXmlAttributes& Atts, std::string_view Name);
  // True exactly when the value is "1".
  static bool GetBool(const TXmlAttributes& Atts, std::string_view Name);
  // True when the attribute is present, whatever its value (also empty).
  static bool AttrExists(const TXmlAttributes& Atts, std::string_view Name);
};

} // namespace kx
