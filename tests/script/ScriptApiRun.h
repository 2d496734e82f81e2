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

// While it lives, no file of the process may grow beyond Bytes: a write
// past that fails (EFBIG) as on a full disk.
class TFileSizeLimit {
public:
  explicit TFileSizeLimit(unsigned long Bytes);
  ~TFileSizeLimit();
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
  unsigned long FOldSoft;
  void (*FOldHandler)(int);
};

// The bytes of a file; empty when it cannot be read.
std::string FileBytes(const std::string& Path);

// What a failed save left in Dir: the file Name alone, holding Old.
void ExpectOldFileAlone(const std::string& Dir, const std::string& Name, const std::string& Old);

// Runs every row, each named in its failure; "%DIR%" in the source and the
// expected text is replaced by a fresh folder.
void RunApiCases(const std::vector<TApiCase>& Cases);

} // namespace kx::test
