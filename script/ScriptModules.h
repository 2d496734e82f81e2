// The script modules of a loaded design as the script layer keeps them:
// each module with its compiled program and the messages of its last
// compilation (TPascalScriptData), and the manager that compiles them once
// per design (TPascalScriptManager) with one compiler of its own. Both
// derive from the data layer's ports (data/ScriptPorts.h), which the design
// load and the sessions see. After CompileAll the modules are read by every
// session of the design at once and never written again.
#pragma once

#include "data/ScriptPorts.h"
#include "script/ExtensionHeaders.h"
#include "script/ScriptCompiler.h"

#include <memory>
#include <string>
#include <vector>

namespace kx {

namespace pascal {
class Program;
}

// One message of a module's compilation.
struct TCompilerMsg {
  std::string Msg;                 // without position
  std::string ErrorType = "Error"; // "Error", or the compiler's other type words
  std::string ModuleName;          // the included module it arose in; empty: the module's own text
  int Line = 0, Col = 0;           // 0: no position
  const TScriptData* Module = nullptr; // the module compiled
};

// The kind as error texts show it ("WebMain", "Web form"...); empty for none.
std::string ScriptKindToStr(TScriptKind Kind);
// The module as error texts name it: "Main" and "WebMain" for those kinds,
// a web-form module's form caption (its name when the form is gone), else
// the module's name.
std::string GetDisplayName(const TScriptData& Module);
// One line of the compile-error page: display name, ": " and the included
// module when there is one, "(line:col)" when the message has a position,
// then ": " and the message (just the message without a name).
std::string CompilerMsgLine(const TCompilerMsg& M);

class TPascalScriptData : public TScriptData {
public:
  std::shared_ptr<const pascal::Program> Bin; // null until compiled without errors
  std::vector<TCompilerMsg> Messages;
  // From the module's "module" header block, set only when all of its
  // header blocks read without error.
  std::string Author, Version, HomePage, Description;
};

class TPascalScriptManager : public TScriptManager {
public:
  TPascalScriptManager(TMetaData* Owner, const TScriptOptions& Options);
  ~TPascalScriptManager() override;

  // The web database and web form modules, then the web-expression modules,
  // each compiled in list order; then the extension registries are rebuilt
  // (BuildExtensions). Never raises: failures are messages.
  void CompileAll() override;
  // Compiles one module into its Bin and Messages; never raises.
  void CompileModule(TPascalScriptData& Module);
  bool HasErrors() const override;
  void GetMessages(TStringList& List, bool OnlyErrors) const override;

  // Empties the registries, then reads the header blocks of every extension
  // module (declaring), then of every web-expression module (binding), each
  // in list order. A header error becomes one message of its module and
  // ends that module's check only.
  void BuildExtensions();
  // Checks the header blocks of module number Index (declaring for an
  // extension module, binding for a web-expression module).
  void ParseModuleHeaders(int Index);
  const TExprFuncs& Funcs() const { return FFuncs; }
  const TExprActions& Actions() const { return FActions; }
  int IndexOfName(std::string_view Name) const override { return FFuncs.IndexOfName(Name); }
  const TExprExtFunc& ExtFunc(int Index) const override;

  // The module as the script layer keeps it; null for a module of another kind of manager.
  static const TPascalScriptData* Of(const TScriptData* Module);

protected:
  std::unique_ptr<TScriptData> NewScript() override;

private:
  TScriptCompiler FCompiler;
  TExprFuncs FFuncs;
  TExprActions FActions;
  std::vector<TExprExtFunc> FFuncViews; // parallel to FFuncs, made by BuildExtensions
};

} // namespace kx
