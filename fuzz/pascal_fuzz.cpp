// libFuzzer target of the Pascal Script compiler: any text must compile or
// fail with a message, never crash, hang or leak. An include directive gets a
// small fixed module so that the include path is exercised too.
#include "pascal/Compiler.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  kx::pascal::Compiler C;
  C.Define("LINUX");
  C.SetIncludeHandler([](const std::string&, const std::string& Name, std::string& Text) {
    if (Name != "lib") return false;
    Text = "function LibF(X: Integer): Integer; begin Result := X + 1; end;";
    return true;
  });
  C.Compile(std::string(reinterpret_cast<const char*>(Data), Size), "Fuzz");
  return 0;
}
