// Running one script against the whole script API: the text is a WebMain
// module whose procedure Main runs; Trace(S) lines are its output. A case
// table gives (name, script, expected output); an error ends the output with
// "! " and the error's message.
#pragma once

#include "script/ScriptModules.h"
#include "script/ScriptOptions.h"

#include <string>
#include <vector>

namespace kx::test {

// The Trace lines of Main joined by "\n", then "! message" when it failed;
// "compile: ..." with the compiler's errors when the text does not compile.
// Extra declares test-only functions besides Trace.
std::string RunApiScript(const std::string& Source, TScriptKind Kind = skWebMain,
                         const TScriptDeclarations& Extra = {});

// A fresh empty folder for a case's files (ends in "/").
std::string ApiScratchFolder();

struct TApiCase {
  const char* Name;
  const char* Source;
  const char* Expected;
};

// Runs every row, each named in its failure; "%DIR%" in the source and the
// expected text is replaced by a fresh folder.
void RunApiCases(const std::vector<TApiCase>& Cases);

} // namespace kx::test
