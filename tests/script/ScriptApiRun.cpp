/*
 * Drives a Pascal script through compile, load and call, and folds its trace lines and any error
 * into one string that tests compare. The trace is shared between runs, so a run empties it before
 * the script starts and drains it once Main ends or fails. Table runs build on this: a row gets
 * its own folder, whose path goes into both the script and the expected text. The file size limit
 * and the old-file check belong together around a save that must fail.
 */
#include "ScriptApiRun.h"
#include "ScriptHost.h"
#include "data/TestDatabase.h"

#include "base/Utf8.h"
#include "data/Session.h"
#include "pascal/Compiler.h"
#include "script/ScriptErrors.h"
#include "script/ScriptRunners.h"
#include "script/ScriptServices.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/resource.h>

namespace kx::test {

std::string RunApiScript(const std::string& Source, TScriptKind Kind,
                         const TScriptDeclarations& Extra) {
  Client(); // sessions have a database engine
  TakeTrace();
  TScriptOptions Options = TraceOptions();
  if (Extra) {
    TScriptDeclarations Trace = Options.Declarations;
    // Both callbacks are captured by copy, because the lambda lives on inside Options after this
    // block ends.
    Options.Declarations = [Trace, Extra](pascal::Compiler& C) {
      Trace(C);
      Extra(C);
    };
  }
  auto Man = CompiledManager({{"Api", Kind, Source}}, Options);
  if (Man->HasErrors()) return "compile: " + MessageText(*Man);
  TSession Session;
  TPascalRunScript Run(Session, Options);
  Run.Script = Man->FindScriptByName("Api");
  if (!Run.LoadBin()) return "load failed";
  Run.BindVars();
  std::string Out;
  auto Lines = [&] {
    for (const std::string& L : TakeTrace())
      Out += (Out.empty() ? "" : "\n") + L;
  };
  try {
    Variant R;
    if (!Run.TryRunProc("Main", {}, R)) return "no Main";
    Lines();
  } catch (const std::exception& E) {
    Lines();
    Out += (Out.empty() ? "! " : "\n! ") + std::string(E.what());
  }
  return Out;
}

std::string ApiScratchFolder() {
  static int Counter = 0;
  std::string Dir = ScratchDir() + "/api-" + std::to_string(++Counter) + "/";
  std::filesystem::remove_all(Dir);
  std::filesystem::create_directories(Dir);
  return Dir;
}

TFileSizeLimit::TFileSizeLimit(unsigned long Bytes) {
  rlimit L{};
  getrlimit(RLIMIT_FSIZE, &L);
  FOldSoft = L.rlim_cur;
  // The signal a write past the limit raises would end the process.
  FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
  // Lowering just the soft limit leaves the hard one alone, so the destructor may raise it again
  // without special rights.
  L.rlim_cur = Bytes;
  setrlimit(RLIMIT_FSIZE, &L);
}

TFileSizeLimit::~TFileSizeLimit() {
  rlimit L{};
  getrlimit(RLIMIT_FSIZE, &L);
  // The limit goes back before the handler, so no write meets the low limit with the signal's old
  // action.
  L.rlim_cur = FOldSoft;
  setrlimit(RLIMIT_FSIZE, &L);
  std::signal(SIGXFSZ, FOldHandler);
}

std::string FileBytes(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

void ExpectOldFileAlone(const std::string& Dir, const std::string& Name, const std::string& Old) {
  EXPECT_EQ(FileBytes(Dir + Name), Old);
  int Files = 0;
  for ([[maybe_unused]] const auto& E : std::filesystem::directory_iterator(Dir))
    ++Files;
  EXPECT_EQ(Files, 1) << "a temporary file was left behind";
}

void RunApiCases(const std::vector<TApiCase>& Cases) {
  for (const TApiCase& C : Cases) {
    std::string Dir = ApiScratchFolder();
    std::string Src = StringReplaceAll(C.Source, "%DIR%", Dir);
    std::string Want = StringReplaceAll(C.Expected, "%DIR%", Dir);
    EXPECT_EQ(RunApiScript(Src), Want) << "case " << C.Name;
  }
}

} // namespace kx::test
