// Feeds arbitrary bytes to the header scan of extension modules, first as
// an extension module (declaring, settings forms included) and then as a
// web-expression module binding what it declared: any input must end with
// the registries filled or one header error, never a crash, a hang or a
// sanitizer report.
#include "script/ExtensionHeaders.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
  kx::TExprFuncs Funcs;
  kx::TExprActions Actions;
  for (bool Binding : {false, true}) {
    kx::TModuleParser Parser(Funcs, Actions, Binding);
    try {
      Parser.Parse(Text, Binding ? 1 : 0);
    } catch (const kx::EModuleParserError& E) {
      int Line = 0, Col = 0;
      kx::OffsetToLineCol(Text, E.Position, Line, Col);
    }
  }
  return 0;
}
