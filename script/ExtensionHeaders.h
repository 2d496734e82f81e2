// Extension modules and their header blocks. An extension module (skExpr)
// declares, between "{@" and "@}", extension functions of the expression
// language and custom actions of action lists, with their names, argument
// and result types, groups, descriptions and, for an action, the settings
// form (script/ActionUI.h); a "module" block gives author, version, home
// page and description. The server never runs extension modules: a
// web-expression module (skWebExpr) binds declared functions and actions to
// its own routines with short blocks of the same syntax. The manager reads
// every header once per design into the registries below, which the
// expression language and the custom action read afterwards without locks.
#pragma once

#include "base/Exceptions.h"
#include "script/ActionUI.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// One extension function. Type letters: s text, n number, b Boolean,
// d date, t time, v any.
struct TExprFunc {
  std::string OrigName;   // upper case: the script function that implements it
  int ModuleIndex = -1;   // the declaring module, then the binding one
  std::string Name;       // upper case: the name expressions call
  std::string Args;       // one lower-case letter per argument
  char ResultType = '\0'; // '\0': the header gives none
  std::string Description, Group;
  bool Bound = false; // a web-expression module binds it
};

class TExprFuncs {
public:
  int Count() const { return int(FItems.size()); }
  TExprFunc& GetFuncs(int Index) const; // EListError outside the list
  // The first function whose Name equals Name exactly; -1 / null when none.
  int IndexOfName(std::string_view Name) const;
  TExprFunc* FindFunc(std::string_view Name) const;
  TExprFunc& AddFunc();
  void Clear() { FItems.clear(); }

private:
  std::vector<std::unique_ptr<TExprFunc>> FItems;
};

enum TActionTarget : int32_t { atAll, atForm, atButton, atMain };

struct TExprAction {
  TEACheckList Checks;
  TEAControls Controls;
  std::string Id; // as written, trimmed
  TActionTarget Target = atAll;
  std::string OrigName; // upper case: the script routine that implements it
  int ModuleIndex = -1;
  std::string Name, Group, Description;
  bool Bound = false;
};

class TExprActions {
public:
  int Count() const { return int(FItems.size()); }
  TExprAction& GetActions(int Index) const; // EListError outside the list
  // The first action whose Id equals Id exactly; null when none.
  TExprAction* FindAction(std::string_view Id) const;
  // An action has this group and this name (each under Utf8CompareText).
  bool ActionExists(std::string_view Group, std::string_view Name) const;
  TExprAction& AddAction();
  void Clear() { FItems.clear(); }

private:
  std::vector<std::unique_ptr<TExprAction>> FItems;
};

// A header error: the message ("[Error] " and the text) and the offset in
// the module's text (1-based) where it was found.
class EModuleParserError : public Exception {
public:
  EModuleParserError(std::string Msg, size_t APosition)
      : Exception(std::move(Msg)), Position(APosition) {}
  const char* ClassName() const noexcept override { return "EModuleParserError"; }
  size_t Position;
};

// What a module block gives.
struct TModuleInfo {
  std::string Author, Version, HomePage, Description;
};

// Scans one module's text for header blocks. Declaring mode (an extension
// module) adds functions and actions; binding mode (a web-expression module)
// binds declared ones to the module. Entries added before an error stay.
class TModuleParser {
public:
  TModuleParser(TExprFuncs& Funcs, TExprActions& Actions, bool Binding)
      : FFuncs(Funcs), FActions(Actions), FBinding(Binding) {}
  // Raises EModuleParserError at the first fault.
  void Parse(std::string_view Text, int ModuleIndex);
  // The last module block's values (empty without one).
  const TModuleInfo& Info() const { return FInfo; }

private:
  [[noreturn]] void Error(const std::string& Text) const;
  void SkipBlanks();
  void Keyword(std::string_view Word);
  bool OptionalKeyword(std::string_view Word);
  std::string LineValue(std::string_view Item);
  std::string LongValue(std::string_view Item, std::string_view Terminator);
  void ModuleBlock();
  void FunctionBlock();
  void ActionBlock();
  void BindFunction();
  void BindAction();

  TExprFuncs& FFuncs;
  TExprActions& FActions;
  bool FBinding;
  std::string_view FText;
  size_t FPos = 0; // 0-based here; errors report it 1-based
  int FModuleIndex = -1;
  TModuleInfo FInfo;
};

// Line and column (1-based) of a 1-based offset into Text.
void OffsetToLineCol(std::string_view Text, size_t Position, int& Line, int& Col);

} // namespace kx
