#include "script/ScriptCompiler.h"

#include "base/Exceptions.h"
#include "base/SysUtils.h"
#include "base/Utf8.h"
#include "data/MetaData.h"
#include "data/ScriptPorts.h"
#include "model/FormManager.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "script/ScriptRegistration.h"

namespace kx {

TScriptCompiler::TScriptCompiler(TScriptManager& Manager, const TScriptOptions& Options)
    : FManager(Manager), FDeclarations(Options.Declarations) {
  FCompiler.Define("LINUX");
  FCompiler.SetAllowExternal(Options.AllowExternal);
  FCompiler.SetIncludeHandler(
      [this](const std::string& CallingFile, const std::string& FileName, std::string& Text) {
        return OnNeedFile(CallingFile, FileName, Text);
      });
  // A directive the preprocessor does not know is no error.
  FCompiler.SetDirectiveHandler([](const std::string&, const std::string&) { return true; });
  FCompiler.SetUsesHandler(
      [this](pascal::Compiler& C, const std::string& UnitName) { return OnUses(C, UnitName); });
  FCompiler.SetFunctionStartHandler(
      [this](const std::string& Name) { return OnFunctionStart(Name); });
}

bool TScriptCompiler::PreprocessAndCompile(const TScriptData& Module) {
  FIncluded.clear();
  FIncludedFrom.clear();
  FCurrent = &Module;
  struct Reset {
    const TScriptData*& Current;
    ~Reset() { Current = nullptr; }
  } R{FCurrent};
  // The module itself has no name in positions: a message about its own text
  // names no module, one about an included text names that module.
  return FCompiler.Compile(Module.Source, "");
}

bool TScriptCompiler::OnNeedFile(const std::string& CallingFile, const std::string& FileName,
                                 std::string& Text) {
  for (size_t I = 0; I < FIncluded.size(); ++I)
    if (Utf8CompareText(FIncluded[I], FileName) == 0)
      throw Exception(Format("Module \"%s\" already included in \"%s\"",
                             {Variant(FileName), Variant(FIncludedFrom[I])}));
  FIncluded.push_back(FileName);
  // The module being compiled has no file name of its own in positions.
  FIncludedFrom.push_back(CallingFile.empty() && FCurrent ? FCurrent->Name : CallingFile);
  const TScriptData* Found = FManager.FindScriptByName(FileName);
  if (!Found) return false; // the preprocessor says the module is missing
  Text = Found->Source;
  return true;
}

bool TScriptCompiler::OnUses(pascal::Compiler& C, const std::string& UnitName) {
  // Any other unit of a uses clause is accepted and declares nothing.
  if (UnitName != "SYSTEM") return true;
  RegisterScriptDeclarations(C);
  if (FDeclarations) FDeclarations(C);
  DeclareModuleVars(C);
  return true;
}

std::string TScriptCompiler::OnFunctionStart(const std::string& Name) const {
  if (!FCompiler.IsHostFunction(Name)) return {};
  return Format("A registered function named '%s' already exists.", {Variant(Utf8UpperCase(Name))});
}

const TkxForm* TScriptCompiler::FindDesignForm(int32_t Id) const {
  TMetaData* MD = FManager.MetaData();
  return MD ? MD->FormMan().FindForm(Id) : nullptr;
}

void TScriptCompiler::DeclareModuleVars(pascal::Compiler& C) {
  if (!FCurrent) return;
  C.DeclareVar("Session", "TSession");
  if (FCurrent->Kind != skWebMain) C.DeclareVar("Self", "TkxForm");
  if (FCurrent->Kind != skWebForm) return;
  const TkxForm* Form = FCurrent->Form ? FCurrent->Form : FindDesignForm(FCurrent->FmId);
  // The module of a deleted form still compiles, with Session and Self only.
  if (!Form) return;
  C.DeclareVar(Form->Name, Form->ClassName());
  for (const auto& Owned : Form->ComponentList()) {
    if (Owned->Name.empty() || !dynamic_cast<const TkxControl*>(Owned.get())) continue;
    C.DeclareVar(Owned->Name, Owned->ClassName());
    auto* Grid = dynamic_cast<const TkxGrid*>(Owned.get());
    if (!Grid) continue;
    if (const TkxForm* Sub = FindDesignForm(Grid->Id)) C.DeclareVar(Sub->Name, Sub->ClassName());
  }
}

} // namespace kx
