// Action lists of forms, buttons and the database: the tree of lines the
// builder's XML becomes, its reader, the ten kinds of actions and the
// runner that walks the tree and can stop at a line that waits for the
// browser, to go on after it when run again.
#pragma once

#include "base/SAXBaseReader.h"
#include "base/SharedLists.h"
#include "base/Variant.h"
#include "data/ScriptPorts.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class TSsRecordSet;

enum TkxActionType : int32_t {
  actNone = 0,
  actGotoForm = 1,
  actPrint = 2,
  actMassCalc = 3,
  actOpenReport = 4,
  actSaveChanges = 5,
  actUserMonitor = 6,
  actCallFunc = 7,
  actClearFields = 8,
  actCustom = 9,
  actShowMessage = 10
};

enum TActionLineKind : int32_t {
  alkNone = 0,
  alkAction = 1,
  alkIf = 2,
  alkElseIf = 3,
  alkElse = 4,
  alkComment = 5
};

enum TPrintFileAction : int32_t { pfaNone = 0, pfaOpen = 1, pfaPrint = 2 };

// Stops a run at the line that waits for the browser; only the runner's
// Run catches it.
class EActionBreak {};

class TBaseAction {
public:
  virtual ~TBaseAction() = default;
  // The name that error messages show.
  virtual std::string GetActionName() const { return {}; }
  // Does the action's work on RecordSet and sets Result.
  virtual void Execute(Variant& Result) { Result = Variant::Null(); }

  TkxActionType ActionType = actNone;
  bool Disabled = false;
  TSsRecordSet* RecordSet = nullptr; // set by the runner before each run
};

class TGotoFormAction : public TBaseAction {
public:
  std::string GetActionName() const override;
  void Execute(Variant& Result) override;
  std::string FormName;
};

class TPrintAction : public TBaseAction {
public:
  std::string GetActionName() const override;
  void Execute(Variant& Result) override;
  std::string TemplateName;
  std::string Expression;
  std::string OutFile; // kept as stored; the server offers the document instead
  TPrintFileAction FileAction = pfaOpen;
  bool SaveRecord = false;
};

class TMassCalcAction : public TBaseAction {
public:
  std::string GetActionName() const override;
  void Execute(Variant& Result) override;
  std::string FormName;
  std::string Filter;
  std::string TableName;
  std::string FieldName;
  std::string Expression;
};

class TOpenReportAction : public TBaseAction {
public:
  std::string GetActionName() const override;
  void Execute(Variant& Result) override;
  std::string ReportName;
};

class TSaveChangesAction : public TBaseAction {
public:
  std::string GetActionName() const override;
  void Execute(Variant& Result) override;
};

class TUserMonitorAction : public TBaseAction {
public:
  void Execute(Variant& Result) override;
};

class TCallFuncAction : public TBaseAction {
public:
  std::string GetActionName() const override;
  void Execute(Variant& Result) override;
  std::string Expression;
};

class TClearFieldsAction : public TBaseAction {
public:
  std::string GetActionName() const override;
  void Execute(Variant& Result) override;
  std::vector<std::string> Fields;
};

struct TActionProp {
  std::string Name;
  std::string Value;
};

class TActionProps : public std::vector<TActionProp> {
public:
  // ASCII case-insensitive; null when none.
  const TActionProp* FindProp(std::string_view Name) const;
};

class TActionCustom : public TBaseAction {
public:
  std::string GetActionName() const override;
  void Execute(Variant& Result) override;
  std::string ActionId;
  TActionProps Props;
};

class TShowMessageAction : public TBaseAction {
public:
  std::string GetActionName() const override;
  void Execute(Variant& Result) override;
  std::string Title;
  std::string Message;
  int32_t MsgType = 0;
  std::string ExprMsg;
  TMsgDlgButtons Buttons{mbOK};
};

// A new action of that type number; null for 0 and numbers without a class.
std::unique_ptr<TBaseAction> CreateAction(int32_t ActionType);

struct TActionLine;

class TActionLines {
public:
  TActionLine& AddLine();
  int Count() const { return int(FItems.size()); }
  TActionLine& operator[](int Index) const { return *FItems[size_t(Index)]; }
  void Clear() { FItems.clear(); }

private:
  std::vector<std::unique_ptr<TActionLine>> FItems;
};

struct TActionLine {
  TActionLineKind Kind = alkNone;
  std::unique_ptr<TBaseAction> Action;
  std::string Cond;
  std::string Text;
  TActionLines Lines;
  bool Paused = false;
};

// Branches deeper than this fail the load: the reader and the runner
// recurse once per level.
constexpr int MaxActionNesting = 256;
// Lists started while others run (a creation list of a form that a mass
// calculation opens) deeper than this fail.
constexpr int MaxActionListDepth = 16;

class TActionLinesReader : public TSAXBaseReader {
public:
  explicit TActionLinesReader(TActionLines& Lines) : FRoot(&Lines) {}
  void Parse(std::string_view Xml);

protected:
  void DoStartElement(const std::string& NamespaceURI, const std::string& LocalName,
                      const std::string& QName, const TXmlAttributes& Atts) override;
  void DoEndElement(const std::string& NamespaceURI, const std::string& LocalName,
                    const std::string& QName) override;

private:
  void ReadAction(const TXmlAttributes& Atts);
  void Push(TActionLine& Line);

  TActionLines* FRoot;
  TActionLines* CurLines = nullptr;
  std::vector<TActionLines*> Stack;
};

class TActionListRunner final : public TActionRunner {
public:
  explicit TActionListRunner(TSsRecordSet& ARecordSet) : TActionRunner(ARecordSet) {}

  // Frees the lines read before and reads the list; a failure leaves the
  // lines read so far.
  void Load(std::string_view ActionsXml) override;
  void Run(Variant& Result) override;
  bool Resuming() const override { return FResuming; }

  TActionLines Lines;

private:
  void RunLines(TActionLines& List);
  void ExecuteAction(TBaseAction& Action, Variant& Result);

  bool FResuming = false;
};

} // namespace kx
