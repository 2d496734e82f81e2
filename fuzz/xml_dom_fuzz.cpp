// Feeds arbitrary bytes to the XML reader of scripts (as a document and as
// a fragment, with the reader flags from the first byte) and writes the
// result back: no input may crash, hang or trip a sanitizer.
#include "base/XmlDom.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0) return 0;
  uint32_t Flags = Data[0] & 15;
  std::string_view Text(reinterpret_cast<const char*>(Data + 1), Size - 1);
  try {
    auto Doc = kx::ReadXml(Text, Flags);
    (void)kx::WriteXml(*Doc, Data[0] >> 4);
  } catch (const kx::Exception&) {
  }
  try {
    kx::TXmlDocument Doc;
    Doc.AppendChild(Doc.CreateNode("r"));
    kx::ReadXmlFragment(*Doc.Root(), Text, Flags);
    (void)kx::WriteXml(Doc, 0);
  } catch (const kx::Exception&) {
  }
  return 0;
}
