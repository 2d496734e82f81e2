// The script modules of a loaded design as the script layer keeps them:
// each module with its compiled program and the messages of its last
// compilation (TPascalScriptData), and the manager that compiles them once
// per design (TPascalScriptManager) with one compiler of its own. Both
// derive from the data layer's ports (data/ScriptPorts.h), which the design
// load and the sessions see. After CompileAll the modules are read by every
// session of the design at once and never written again.
#pragma once

#include "data/ScriptPorts.h"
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
};

class TPascalScriptManager : public TScriptManager {
public:
  TPascalScriptManager(TMetaData* Owner, const TScriptOptions& Options);
  ~TPascalScriptManager() override;

  // The web database and web form modules, then the web-expression modules,
  // each compiled in list order. Never raises: failures are messages.
  void CompileAll() override;
  // Compiles one module into its Bin and Messages; never raises.
  void CompileModule(TPascalScriptData& Module);
  bool HasErrors() const override;
  void GetMessages(TStringList& List, bool OnlyErrors) const override;

  // The module as the script layer keeps it; null for a module of another kind of manager.
  static const TPascalScriptData* Of(const TScriptData* Module);

protected:
  std::unique_ptr<TScriptData> NewScript() override;

private:
  TScriptCompiler FCompiler;
};

} // namespace kx
