// The script side as the design load, the sessions, the record sets and the
// login see it: the modules of a design (TScriptManager, TScriptData), the
// runner of a session's database module or of a form's module (TRunScript),
// the runners of its extension-function modules (TExtRunManager) and the
// runner of action lists (TActionRunner). The script layer sits above this
// one, so these are classes with virtual operations whose bases are inert:
// they hold and find modules but compile nothing and run nothing
// (TryRunProc and TryRunFunc answer false, HasErrors false, an action list
// is logged and raised as not run). The script layer
// derives from them and hands its factory to SetScriptServices at start-up;
// until then the inert bases are made, so no module runs and nothing
// pretends to.
#pragma once

#include "expr/ExprPorts.h"
#include "model/RecordSetPort.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class TkxForm;
class TMetaData;
class TSession;
class TSsRecordSet;
class TStringList;
class Variant;

// The kind column of kx_scripts. 0 is no kind; it has no name here because
// skNone already names the report source kind of the model.
enum TScriptKind : int32_t {
  skMain = 1,    // desktop database module; never loaded by the server
  skForm = 2,    // desktop form module; never loaded by the server
  skUser = 3,    // library module, included by name by other modules
  skExpr = 4,    // extension module: header blocks only
  skWebMain = 5, // the database module "WebMain"
  skWebForm = 6, // the web module of one form (FmId)
  skWebExpr = 7  // server implementations of extension functions and actions
};

// One module of a design. The script layer may derive from it to keep the
// compiled code and messages beside the source (TScriptManager::NewScript).
class TScriptData {
public:
  TScriptData() = default;
  TScriptData(const TScriptData&) = delete;
  TScriptData& operator=(const TScriptData&) = delete;
  virtual ~TScriptData() = default;

  int32_t FmId = 0; // the form of a web-form module; 0 for the database module
  std::string Name;
  std::string Source;
  TScriptKind Kind = TScriptKind(0);
  const TkxForm* Form = nullptr; // skWebForm: the design form whose Id is FmId, or null; not owned
};

// The modules of one loaded design, in load order (an index identifies a
// module for the manager's lifetime). Filled once under the metadata
// object's lock, read without a lock afterwards.
class TScriptManager {
public:
  explicit TScriptManager(TMetaData* Owner);
  TScriptManager(const TScriptManager&) = delete;
  TScriptManager& operator=(const TScriptManager&) = delete;
  virtual ~TScriptManager();

  TMetaData* MetaData() const { return FMetaData; } // the owning design (may be null in tests)

  // Appends a new module with these values (Kind and Form are set by the caller).
  TScriptData* AddScript(int32_t FmId, std::string_view Name, std::string_view Source);
  int Count() const { return int(FScripts.size()); }
  TScriptData* GetScripts(int Index) const; // EListError outside the list
  // The first module whose Name equals Name under Utf8CompareText; null for
  // an empty name or none.
  TScriptData* FindScriptByName(std::string_view Name) const;
  // The first module whose FmId equals FormId, whatever its kind; null when none.
  TScriptData* FindScriptByFmId(int32_t FormId) const;
  // Drops every module (a design load starts from an empty manager).
  virtual void Clear();

  // Compiles every module and rebuilds the extension lists; the base
  // compiles nothing.
  virtual void CompileAll() {}
  // True when any module has a compiler error; the base has none.
  virtual bool HasErrors() const { return false; }
  // Clears List, then adds one line per compiler message, modules in list
  // order: the module's display name, ": " and the included module the
  // message arose in, "(line:col)", then ": " and the message (the message
  // alone when there is neither name nor place); with OnlyErrors only the
  // errors. The base compiles nothing and so has no messages.
  virtual void GetMessages(TStringList& List, bool OnlyErrors) const;

  // The extension functions the headers of the design's extension modules
  // declare: the index of the one whose upper-case name equals Name
  // exactly (-1 when none), and what an expression checks a call against.
  // The base declares none.
  virtual int IndexOfName(std::string_view Name) const;
  virtual const TExprExtFunc& ExtFunc(int Index) const; // EListError outside

protected:
  // The object AddScript fills and appends.
  virtual std::unique_ptr<TScriptData> NewScript();

private:
  TMetaData* FMetaData;
  std::vector<std::unique_ptr<TScriptData>> FScripts;
};

// A runner of one module bound to a session (the session's "WebMain"
// runner). The base finds no compiled code and no procedure.
class TRunScript {
public:
  explicit TRunScript(TSession& ASession) : FSession(&ASession) {}
  TRunScript(const TRunScript&) = delete;
  TRunScript& operator=(const TRunScript&) = delete;
  virtual ~TRunScript() = default;

  TSession& Session() const { return *FSession; }

  const TScriptData* Script = nullptr; // the module it runs; not owned (the design's)

  // Loads the module's compiled code; false when there is none.
  virtual bool LoadBin() { return false; }
  // Binds the module's global variables (Session = the runner's session).
  virtual void BindVars() {}
  // Binds a web-form module's form variables to the record set's form.
  virtual void BindForm(TSsRecordSet& /*RecordSet*/) {}
  // Runs the procedure Name; false when the module has no such procedure.
  // A script run-time error is raised to the caller.
  virtual bool TryRunProc(std::string_view /*Name*/, const std::vector<Variant>& /*Args*/,
                          Variant& /*Result*/, uint32_t /*Flags*/ = 0) {
    return false;
  }

private:
  TSession* FSession;
};

// The runners of a session's extension-function (web-expression) modules.
class TExtRunManager {
public:
  TExtRunManager() = default;
  TExtRunManager(const TExtRunManager&) = delete;
  TExtRunManager& operator=(const TExtRunManager&) = delete;
  virtual ~TExtRunManager() = default;

  TSession* Session = nullptr; // set by the session that owns it

  // Rebuilds the runners, one per web-expression module of the design.
  virtual void Init() {}
  // Runs the function Name of the runner of the design's module number
  // ModuleIndex; false when there is no runner or no such function. Script
  // run-time errors pass out as exceptions.
  virtual bool TryRunFunc(int /*ModuleIndex*/, std::string_view /*Name*/,
                          const std::vector<Variant>& /*Args*/, Variant& /*Result*/) {
    return false;
  }
  // Calls the extension function number Index of the design (see
  // TScriptManager::IndexOfName) with the script variable Self set to
  // Self during the call and put back afterwards, also when it fails.
  // Script run-time errors pass out as exceptions. The base has no runners.
  virtual TExtCallStatus CallExtFunc(int Index, TkxForm* Self, std::span<const Variant> Args,
                                     Variant& Result);
  // The text of a script error E as an expression shows it: the script
  // error's own text, or the text of the last error a script left with
  // when E is that very exception; nothing for other errors (the base).
  virtual std::optional<std::string> ScriptErrorText(const std::exception& /*E*/) const {
    return std::nullopt;
  }
};

// Runs one action list on the form of a record set. The base runs nothing:
// a list that holds an action is written to the log as "... not run" and
// the same text raised (EInvalidOperation); one without an action runs as
// nothing.
class TActionRunner : public IActionRunner {
public:
  explicit TActionRunner(TSsRecordSet& ARecordSet) : FRecordSet(&ARecordSet) {}
  TActionRunner(const TActionRunner&) = delete;
  TActionRunner& operator=(const TActionRunner&) = delete;

  TSsRecordSet& RecordSet() const { return *FRecordSet; }
  // Drops the lines loaded before and reads the list.
  void Load(std::string_view ActionsXml) override { FActionsXml = ActionsXml; }
  void Run(Variant& Result) override;
  bool Resuming() const override { return false; }

protected:
  std::string FActionsXml;

private:
  TSsRecordSet* FRecordSet;
};

// The script layer's factory, handed over once at start-up before the first
// login (not owned; it must outlive every design and session).
class IScriptServices {
public:
  virtual std::unique_ptr<TScriptManager> NewScriptManager(TMetaData& MetaData) = 0;
  virtual std::unique_ptr<TRunScript> NewRunScript(TSession& Session) = 0;
  virtual std::unique_ptr<TExtRunManager> NewExtRunManager(TSession& Session) = 0;
  // A runner bound to the record set; null: the inert base.
  virtual std::unique_ptr<TActionRunner> NewActionRunner(TSsRecordSet& RecordSet) {
    (void)RecordSet;
    return nullptr;
  }

protected:
  ~IScriptServices() = default;
};

void SetScriptServices(IScriptServices* Services); // null: back to the inert bases
IScriptServices* ScriptServices();

// What the design and the session create: from the services when set,
// else the inert bases.
std::unique_ptr<TScriptManager> MakeScriptManager(TMetaData& MetaData);
std::unique_ptr<TRunScript> MakeRunScript(TSession& Session);
std::unique_ptr<TExtRunManager> MakeExtRunManager(TSession& Session);
std::unique_ptr<TActionRunner> MakeActionRunner(TSsRecordSet& RecordSet);

// Runs an action list once on the record set's form: Result := Null; an
// empty list makes no runner; otherwise a runner is made, loaded, run
// (Result gets the form's action result) and freed, also when the run
// raises; errors pass to the caller.
void RunActions(Variant& Result, std::string_view ActionsXml, TSsRecordSet& RecordSet);

} // namespace kx
