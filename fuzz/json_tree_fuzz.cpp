// Feeds arbitrary bytes to the JSON reader of scripts, then writes what it
// read in every style: no input may crash, hang or trip a sanitizer.
#include "base/JsonTree.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::string_view Text(reinterpret_cast<const char*>(Data), Size);
  try {
    auto Root = kx::ParseJson(Text);
    (void)Root->AsJSON();
    (void)Root->FormatJSON(Size ? Data[0] & 63 : 0, 2);
    (void)Root->FindPath("a.b[0]");
    auto Copy = Root->Clone();
    (void)Copy->Count();
  } catch (const kx::Exception&) {
  }
  return 0;
}
