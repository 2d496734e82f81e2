// Fuzz target of the SQL scanner: any input must end in tsqlEOF or an
// ESQLScannerError, never crash or loop. The first byte picks the scanner
// options, so every quoting and escape mode is exercised too.
#include "sql/SqlScanner.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0) return 0;
  auto Options = kx::TSQLScannerOptions::FromBits(Data[0]);
  std::istringstream In(std::string(reinterpret_cast<const char*>(Data + 1), Size - 1));
  kx::TSQLScanner Scanner(In, Options);
  // Every token consumes at least one byte or one line end, so more tokens
  // than twice the input means the scanner stopped advancing.
  const size_t Limit = 2 * Size + 4;
  try {
    for (size_t N = 0;; ++N) {
      if (N > Limit) __builtin_trap();
      kx::TSQLToken T = Scanner.NextToken();
      if (Scanner.Column() < 0 || static_cast<size_t>(Scanner.Column()) > Scanner.Line().size())
        __builtin_trap();
      if (T == kx::TSQLToken::tsqlEOF) break;
    }
    // The end of the input repeats.
    if (Scanner.NextToken() != kx::TSQLToken::tsqlEOF) __builtin_trap();
  } catch (const kx::ESQLScannerError&) {
  }
  return 0;
}
