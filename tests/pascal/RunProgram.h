// Compiles and runs a whole program for a test: what it prints, then
// "!Class: message" of an error that ends it, or the first compile message.
#pragma once

#include "base/Exceptions.h"
#include "pascal/Compiler.h"
#include "pascal/Runner.h"

#include <string>
#include <string_view>

namespace kx::pascal::test {

inline std::string RunProgram(const std::string& Src, RunLimits Limits = {}) {
  Compiler C;
  if (!C.Compile(Src, "T")) return C.Messages().at(0).ToString();
  std::string Out;
  Runner R(C.Output(), Limits);
  R.Output = [&](std::string_view S) { Out += S; };
  try {
    R.RunMain();
  } catch (const std::exception& E) {
    Out += std::string("!") + ExceptionClassName(E) + ": " + E.what();
  }
  return Out;
}

} // namespace kx::pascal::test
