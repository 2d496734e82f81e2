// Fuzz target of the SQL parser: any input must give statements that print
// (and print the same after a second parse) or a clean error of the parser,
// the scanner or a number conversion; never a crash, a hang or a stack
// overflow on deep nesting.
#include "sql/SqlParser.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::istringstream In(std::string(reinterpret_cast<const char*>(Data), Size));
  kx::TSQLParser Parser(In);
  try {
    // Each statement takes at least one token, so the loop ends.
    for (size_t N = 0; N <= Size + 1; ++N) {
      std::unique_ptr<kx::TSQLElement> Statement = Parser.Parse();
      if (!Statement) return 0;
      std::string Printed = Statement->PrintSQL({}, 0);
      // The printed text must read back to itself.
      std::string Again;
      try {
        Again = kx::ParseAndPrintSQL(Printed);
      } catch (const kx::Exception&) {
        __builtin_trap();
      }
      if (Again != Printed) __builtin_trap();
    }
    __builtin_trap();
  } catch (const kx::Exception&) {
  }
  return 0;
}
