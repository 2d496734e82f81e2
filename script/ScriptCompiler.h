// The compiler of a design's script modules: the engine's compiler with the
// server's settings. The define "LINUX" holds in every module; {$I name}
// includes another module of the design by name (each at most once per
// compilation); directives the preprocessor does not know are ignored; the
// unit "SYSTEM" brings the script API and the module's variables (Session,
// Self, and for a web form module the form, its named controls and its
// sub-forms); a script routine may not take the name of a registered
// function. The engine itself needs no main block, allows a text without
// the closing "end.", evaluates and/or on Booleans short-circuit and fails
// a compilation on an identifier registered twice.
#pragma once

#include "pascal/Compiler.h"
#include "script/ScriptOptions.h"

#include <string>
#include <vector>

namespace kx {

class TkxForm;
class TScriptData;
class TScriptManager;

class TScriptCompiler {
public:
  // Manager is the one whose modules are compiled and included; it must
  // outlive the compiler.
  TScriptCompiler(TScriptManager& Manager, const TScriptOptions& Options);
  TScriptCompiler(const TScriptCompiler&) = delete;
  TScriptCompiler& operator=(const TScriptCompiler&) = delete;

  // Compiles the module's text; the engine's result (Output, Messages) stays
  // in Engine() until the next compilation.
  bool PreprocessAndCompile(const TScriptData& Module);
  pascal::Compiler& Engine() { return FCompiler; }

private:
  bool OnNeedFile(const std::string& CallingFile, const std::string& FileName, std::string& Text);
  bool OnUses(pascal::Compiler& C, const std::string& UnitName);
  std::string OnFunctionStart(const std::string& Name) const;
  void DeclareModuleVars(pascal::Compiler& C);
  const TkxForm* FindDesignForm(int32_t Id) const;

  TScriptManager& FManager;
  TScriptDeclarations FDeclarations;
  pascal::Compiler FCompiler;
  const TScriptData* FCurrent = nullptr;
  // The modules included in this compilation and who included each (empty:
  // the module compiled).
  std::vector<std::string> FIncluded, FIncludedFrom;
};

} // namespace kx
