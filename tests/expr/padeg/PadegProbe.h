// What the declension test double recorded: the last call made on this
// thread and the number of calls, read through the library the binding
// loaded from the program directory (nothing is loaded here).
#pragma once

#include "base/AppPaths.h"

#include <dlfcn.h>

#include <string>

namespace kx::test {

class TPadegProbe {
public:
  // "" when the library is not loaded.
  static std::string LastCall() {
    auto* Fn = reinterpret_cast<const char* (*)()>(Symbol("PadegDoubleLastCall"));
    return Fn ? Fn() : "";
  }
  // -1 when the library is not loaded.
  static int Calls() {
    auto* Fn = reinterpret_cast<int (*)()>(Symbol("PadegDoubleCalls"));
    return Fn ? Fn() : -1;
  }

private:
  static void* Symbol(const char* Name) {
    void* H = dlopen((GetAppDir() + "libPadeg.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!H) return nullptr;
    void* S = dlsym(H, Name);
    dlclose(H); // the binding's own reference keeps the library loaded
    return S;
  }
};

} // namespace kx::test
