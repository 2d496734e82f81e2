// Feeds arbitrary text to the form design reader: it must either give a
// form, give nothing or raise one of its exceptions, never crash or leak.
// Pictures are written too, into a scratch folder, so the picture paths of
// the reader (hex blocks, format detection, glyph decoding, shape drawing)
// are reached.
#include "model/KxForm.h"
#include "model/LfmParser.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {
// The process's scratch folder, removed when the run ends (a crash leaves it
// to be looked at).
struct TScratchDir {
  std::filesystem::path Path =
      std::filesystem::temp_directory_path() / ("kx_lfm_fuzz_" + std::to_string(getpid()));
  TScratchDir() { std::filesystem::create_directories(Path); }
  ~TScratchDir() {
    std::error_code Ignored;
    std::filesystem::remove_all(Path, Ignored);
  }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const TScratchDir Scratch;
  static const std::string Dir = Scratch.Path.string() + "/";
  kx::TLfmParser Parser;
  Parser.ImagesDir = Dir;
  try {
    auto Form = Parser.Parse(std::string_view(reinterpret_cast<const char*>(Data), Size));
    if (Form) Form->ExtractGridAndTree();
  } catch (const std::exception&) {
    // Every rejection is an exception with a message; that is the contract.
  }
  return 0;
}
