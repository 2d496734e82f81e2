// libFuzzer target: multipart bodies fed to the streaming reader in pieces
// of a size the input chooses; broken bodies must end in EMultipartError.
#include "server/Multipart.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const std::string Dir = [] {
    std::string D = std::filesystem::temp_directory_path().string() + "/kx-multipart-fuzz";
    std::filesystem::create_directories(D);
    return D;
  }();
  if (Size < 2) return 0;
  size_t Piece = Data[0] % 16 + 1;
  size_t BoundaryLen = Data[1] % 8 + 1;
  if (Size < 2 + BoundaryLen) return 0;
  std::string Boundary(reinterpret_cast<const char*>(Data + 2), BoundaryLen);
  std::string Body(reinterpret_cast<const char*>(Data + 2 + BoundaryLen), Size - 2 - BoundaryLen);
  try {
    kx::TMultipartLimits Limits;
    Limits.MaxFieldBytes = 1 << 16;
    Limits.MaxParts = 50;
    kx::TMultipartParser P(Boundary, Dir, Limits);
    for (size_t I = 0; I < Body.size(); I += Piece)
      P.Feed(std::string_view(Body).substr(I, Piece));
    P.Finish();
    for (auto& F : P.Files)
      if (!std::filesystem::exists(F->TempPath())) __builtin_trap();
  } catch (const kx::EMultipartError&) {
  }
  return 0;
}
