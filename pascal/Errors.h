// Errors of the script engine: compile errors with their source position, and
// the run-time errors the interpreter raises itself (deep recursion, runaway
// memory, bad casts, the run-time limit). Host exceptions (kx::Exception subclasses) pass through
// scripts unchanged.
#pragma once

#include "base/Exceptions.h"
#include "pascal/Token.h"

namespace kx::pascal {

// A compile error: Text is the short message, Pos where it was found.
class ECompileError : public Exception {
public:
  ECompileError(std::string Text, SourcePos Pos);
  const char* ClassName() const noexcept override { return "ECompileError"; }
  const std::string& Text() const { return FText; }
  const SourcePos& Pos() const { return FPos; }

private:
  std::string FText;
  SourcePos FPos;
};

KX_DECLARE_EXCEPTION(EStackOverflow, Exception);
KX_DECLARE_EXCEPTION(EScriptError, Exception);
// A run took longer than its RunLimits.MaxRunTime ("Script run time limit of
// %d s exceeded"); scripts cannot catch it.
KX_DECLARE_EXCEPTION(ERunTimeLimit, Exception);

// "Module(Line:Col)" of a position, the form every message uses.
std::string FormatPos(const SourcePos& Pos);

} // namespace kx::pascal
