/*
 * Names modules for error texts, compiles them and collects the messages. CompileAll walks the
 * module list and hands the wanted kinds to CompileModule, which uses the manager's one compiler
 * and replaces the module's Bin and Messages. HasErrors and GetMessages later read those stored
 * messages and compile nothing.
 */
#include "script/ScriptModules.h"

#include "base/CompilerQuirks.h"
#include "base/StringList.h"
#include "model/KxForm.h"
#include "script/ScriptMessages.h"

namespace kx {

std::string ScriptKindToStr(TScriptKind Kind) {
  switch (Kind) {
  case skMain:
    return "Main";
  case skForm:
    return rsform.Text();
  case skUser:
    return rsuser.Text();
  case skExpr:
    return rsextension.Text();
  case skWebMain:
    return "WebMain";
  case skWebForm:
    return rswebform.Text();
  case skWebExpr:
    return rswebexpression.Text();
  }
  return {};
}

std::string GetDisplayName(const TScriptData& Module) {
  switch (Module.Kind) {
  case skMain:
    return "Main";
  case skWebMain:
    return "WebMain";
  case skWebForm:
    return Module.Form ? Module.Form->FormCaption : Module.Name;
  default:
    return Module.Name;
  }
}

std::string CompilerMsgLine(const TCompilerMsg& M) {
  std::string Where = M.Module ? GetDisplayName(*M.Module) : std::string();
  KX_GCC12_NO_FALSE_RESTRICT_BEGIN
  if (!M.ModuleName.empty()) Where += Where.empty() ? M.ModuleName : ": " + M.ModuleName;
  if (M.Line > 0) Where += "(" + std::to_string(M.Line) + ":" + std::to_string(M.Col) + ")";
  return Where.empty() ? M.Msg : Where + ": " + M.Msg;
  KX_GCC12_NO_FALSE_RESTRICT_END
}

TPascalScriptManager::TPascalScriptManager(TMetaData* Owner, const TScriptOptions& Options)
    : TScriptManager(Owner), FCompiler(*this, Options) {}

TPascalScriptManager::~TPascalScriptManager() = default;

std::unique_ptr<TScriptData> TPascalScriptManager::NewScript() {
  return std::make_unique<TPascalScriptData>();
}

// Null in gives null out, as dynamic_cast does, so callers need one test for both cases.
const TPascalScriptData* TPascalScriptManager::Of(const TScriptData* Module) {
  return dynamic_cast<const TPascalScriptData*>(Module);
}

void TPascalScriptManager::CompileAll() {
  auto Pass = [&](auto Wanted) {
    for (int I = 0; I < Count(); ++I) {
      auto* M = dynamic_cast<TPascalScriptData*>(GetScripts(I));
      if (M && Wanted(M->Kind)) CompileModule(*M);
    }
  };
  // Modules of the kinds named in neither pass are left as they are.
  Pass([](TScriptKind K) { return K == skWebMain || K == skWebForm; });
  Pass([](TScriptKind K) { return K == skWebExpr; });
}

void TPascalScriptManager::CompileModule(TPascalScriptData& Module) {
  // Dropped before compiling, so a failure cannot leave the program of an earlier text in place.
  Module.Bin.reset();
  Module.Messages.clear();
  pascal::Compiler& C = FCompiler.Engine();
  // The engine is shared by the modules; clearing it keeps the previous module's output and
  // messages out of this one.
  C.Clear();
  auto Add = [&](std::string Msg, std::string Type, std::string In, int Line, int Col) {
    Module.Messages.push_back(
        TCompilerMsg{std::move(Msg), std::move(Type), std::move(In), Line, Col, &Module});
  };
  try {
    if (FCompiler.PreprocessAndCompile(Module)) {
      Module.Bin = C.Output();
      // Success without a program is reported as an error, or the module would lack a Bin with
      // nothing to say why.
      if (!Module.Bin) Add("Unsuccessfull compile", "Error", "", 0, 0);
    }
    // Copied after a success too, so messages of other types than "Error" are kept.
    for (const pascal::CompilerMessage& M : C.Messages())
      Add(M.Text, M.Type, M.Module, M.Line, M.Col);
  } catch (const std::exception& E) {
    Add(E.what(), "Error", "", 0, 0);
  }
}

bool TPascalScriptManager::HasErrors() const {
  for (int I = 0; I < Count(); ++I)
    if (const TPascalScriptData* M = Of(GetScripts(I)))
      for (const TCompilerMsg& Msg : M->Messages)
        if (Msg.ErrorType == "Error") return true;
  return false;
}

void TPascalScriptManager::GetMessages(TStringList& List, bool OnlyErrors) const {
  List.Clear();
  for (int I = 0; I < Count(); ++I) {
    const TPascalScriptData* M = Of(GetScripts(I));
    if (!M) continue;
    for (const TCompilerMsg& Msg : M->Messages) {
      if (OnlyErrors && Msg.ErrorType != "Error") continue;
      // The object is the element inside Messages itself, so the pointer holds only until the
      // module is compiled again or destroyed.
      List.AddObject(CompilerMsgLine(Msg), const_cast<TCompilerMsg*>(&Msg));
    }
  }
}

} // namespace kx
