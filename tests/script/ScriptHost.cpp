/*
 * Collects the texts that scripts pass to Trace in one process-wide list behind a mutex, and
 * compiles module specs into a manager; a test empties the list with TakeTrace, runs a script and
 * calls TakeTrace again to read what it traced.
 */
#include "ScriptHost.h"

#include "base/StringList.h"
#include "pascal/Compiler.h"
#include "pascal/Value.h"

#include <mutex>
#include <utility>

namespace kx::test {

namespace {
std::mutex TraceLock;
std::vector<std::string> Traced;
} // namespace

std::vector<std::string> TakeTrace() {
  std::lock_guard L(TraceLock);
  // The exchange hands out the texts and empties the list under one lock, so no text is lost or
  // returned twice.
  return std::exchange(Traced, {});
}

TScriptOptions TraceOptions(int MaxRunTime, bool AllowExternal) {
  TScriptOptions O;
  O.MaxRunTime = MaxRunTime;
  O.AllowExternal = AllowExternal;
  O.Declarations = [](pascal::Compiler& C) {
    C.DeclareFunction("procedure Trace(const S: String)", [](pascal::HostCall& H) {
      std::lock_guard L(TraceLock);
      Traced.push_back(pascal::StrOf(H.Arg(0)));
    });
  };
  return O;
}

std::unique_ptr<TPascalScriptManager> CompiledManager(const std::vector<TModuleSpec>& Modules,
                                                      const TScriptOptions& Options,
                                                      TMetaData* MetaData) {
  auto Man = std::make_unique<TPascalScriptManager>(MetaData, Options);
  for (const TModuleSpec& M : Modules) {
    TScriptData* D = Man->AddScript(M.FmId, M.Name, M.Source);
    // Kind and Form are filled in before CompileAll, so they are known when the modules compile.
    D->Kind = M.Kind;
    D->Form = M.Form;
  }
  Man->CompileAll();
  return Man;
}

std::string MessageText(const TScriptManager& Man, bool OnlyErrors) {
  TStringList L;
  Man.GetMessages(L, OnlyErrors);
  std::string S;
  for (int I = 0; I < L.Count(); ++I)
    S += (I ? "\n" : "") + L[I];
  return S;
}

} // namespace kx::test
