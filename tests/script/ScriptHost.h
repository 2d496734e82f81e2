// What the script tests share: a test group of declarations (Trace(S)
// appends to a list the test reads, for seeing what ran in which order) and
// a manager filled with modules without a database.
#pragma once

#include "script/ScriptModules.h"
#include "script/ScriptOptions.h"

#include <memory>
#include <string>
#include <vector>

namespace kx::test {

// The texts Trace was called with since the last TakeTrace, in order.
std::vector<std::string> TakeTrace();
// Options whose extra declarations add "procedure Trace(const S: String)".
TScriptOptions TraceOptions(int MaxRunTime = 0, bool AllowExternal = false);

struct TModuleSpec {
  std::string Name;
  TScriptKind Kind;
  std::string Source;
  int32_t FmId = 0;
  const TkxForm* Form = nullptr; // a web-form module's form, else found by FmId
};

// A manager of the modules (no design unless MetaData is given), compiled.
std::unique_ptr<TPascalScriptManager> CompiledManager(const std::vector<TModuleSpec>& Modules,
                                                      const TScriptOptions& Options,
                                                      TMetaData* MetaData = nullptr);
// GetMessages as one text, lines joined by "\n".
std::string MessageText(const TScriptManager& Man, bool OnlyErrors = true);

} // namespace kx::test
