/*
 * Carries out the action lists a user's form or button starts, from stored XML to the changes they
 * make. The reader turns the XML into a tree of lines, with CreateAction supplying an object for
 * each action, and the runner walks that tree, hands every action its record set and calls
 * Execute. Actions don't wait for the browser: they leave a URL or a pending message on the record
 * set, and the runner checks for both after each action. If it finds one, it marks the line as
 * paused and unwinds with EActionBreak, and the next Run looks for that mark. Whoever resumes a
 * list must have cleared the URL and the message first, or the run stops again after its next
 * action.
 */
#include "script/KxActions.h"

#include "base/AppPaths.h"
#include "base/Colors.h"
#include "base/Exceptions.h"
#include "base/Messages.h"
#include "base/StringList.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "base/UrlCoding.h"
#include "base/Utf8.h"
#include "data/SessionRecordSets.h"
#include "expr/ExprEval.h"
#include "model/FormLayout.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxShapes.h"
#include "model/ModelMessages.h"
#include "pascal/Runner.h"
#include "pascal/Types.h"
#include "script/ActionUI.h"
#include "script/ExtensionHeaders.h"
#include "script/ScriptModules.h"
#include "script/ScriptRunners.h"

#include <algorithm>
#include <filesystem>

namespace kx {

// The second placeholder follows the period without a space because ExecuteAction fills it with
// two line breaks and then the cause.
KX_RESOURCESTRING(rsActionExecError, "An error occurred while executing action [%s].%s");
KX_RESOURCESTRING(rsGotoForm, "Go to form");
KX_RESOURCESTRING(rsPrint, "Print");
KX_RESOURCESTRING(rsMassCalc, "Mass calculation");
KX_RESOURCESTRING(rsOpenReport, "Open report");
KX_RESOURCESTRING(rsSaveChanges, "Save changes");
KX_RESOURCESTRING(rsCallFunction, "Call function");
KX_RESOURCESTRING(rsClearFields, "Clear fields");
KX_RESOURCESTRING(rsShowMessage, "Show message");
KX_RESOURCESTRING(rsTemplateNotFound, "Template [%s] not found.");
KX_RESOURCESTRING(rsUnknownActionType, "Unknown action type: %d");
KX_RESOURCESTRING(rsActionAttributeError, "Action [%s], attribute \"%s\": %s");
KX_RESOURCESTRING(rsActionButtonCount, "%d items where %d are expected");
KX_RESOURCESTRING(rsActionsNestedTooDeeply, "Action lists nested too deeply");
KX_RESOURCESTRING(rsActionBranchesTooDeep, "Action list branches nested too deeply");
KX_RESOURCESTRING(rsExecActionFailedMsg,
                  "Execute action %s failed in the extension module %s. Try to find and remove "
                  "the module that causes the error.");

namespace {

// The pointer stays null until RunLines sets it, so an Execute called outside a runner ends in an
// exception here instead of a null dereference.
TSsRecordSet& RecordSetOf(const TBaseAction& A) {
  if (!A.RecordSet) throw EInvalidOperation("An action ran without a record set");
  return *A.RecordSet;
}

// For code that can't go on without a form. Where a missing form is acceptable, as for Self in
// TActionCustom, GetForm is called directly.
TkxForm& FormOf(TSsRecordSet& RS) {
  TkxForm* F = RS.GetForm();
  if (!F) throw EInvalidOperation("An action ran on a record set without a form");
  return *F;
}

// Validate, post (noting the edit when something changed) and back into
// edit state; false when validation failed.
bool SaveRecord(TSsRecordSet& RS) {
  if (!RS.Validate()) return false;
  // Read before Post, because it has to describe the edit being posted and not the state after it.
  const bool WasModified = RS.DataSet().Modified();
  RS.Post();
  if (WasModified) RS.AddLastEditRecord();
  // Later actions of the same list test IsEditing and do nothing outside edit state, so the record
  // has to be open for editing again.
  RS.Edit();
  return true;
}

std::vector<std::string> SplitSemicolons(std::string_view S) {
  TStringList L;
  SplitString(S, ";", L);
  std::vector<std::string> R;
  for (int I = 0; I < L.Count(); ++I)
    R.push_back(L[I]);
  return R;
}

// Counts the Run calls now active on this thread. Nested lists run on the same stack, so lists on
// other threads must not add to the count.
thread_local int RunDepth = 0;

// Pairs each increment with one decrement, also when a list ends by an exception. The constructor
// throws before it counts, and a failed constructor gets no destructor call, so a refused run
// leaves the count as it was. With a limit of 16, the sixteenth nested run still starts and the
// seventeenth throws. A copy would decrement twice, hence the deleted copy operations.
struct TRunDepthGuard {
  TRunDepthGuard() {
    if (RunDepth >= MaxActionListDepth) throw Exception(rsActionsNestedTooDeeply.Text());
    ++RunDepth;
  }
  ~TRunDepthGuard() { --RunDepth; }
  TRunDepthGuard(const TRunDepthGuard&) = delete;
  TRunDepthGuard& operator=(const TRunDepthGuard&) = delete;
};

} // namespace

// --- the kinds ---

std::string TGotoFormAction::GetActionName() const {
  return rsGotoForm.Text();
}

// Nothing is opened here: the URL on the record set makes the runner pause after this action.
// TOpenReportAction and TUserMonitorAction work the same way. The form is looked up by caption at
// run time, so the stored name must match the current caption.
void TGotoFormAction::Execute(Variant& Result) {
  Result = true;
  TSsRecordSet& RS = RecordSetOf(*this);
  const TkxForm* F = RS.Session().FindFormByCaption(FormName);
  if (!F) throw Exception(Format(rsformnotfound.Text(), {FormName}));
  RS.SetGotoUrl(GetFormUrl(*F), gtoDefault);
}

std::string TPrintAction::GetActionName() const {
  return rsPrint.Text();
}

// Result is false when the save fails validation, when no template name results and when the
// document isn't written. A missing template is an error instead and ends the list.
void TPrintAction::Execute(Variant& Result) {
  Result = false;
  TSsRecordSet& RS = RecordSetOf(*this);
  TkxForm& F = FormOf(RS);
  // Simple forms and records not being edited skip the save and still print. The call needs the
  // kx:: prefix because the member SaveRecord hides the function of that name.
  if (SaveRecord && RS.IsEditing() && F.ViewType != vtSimpleForm)
    if (!kx::SaveRecord(RS)) return;
  std::string Name(Trim(TemplateName));
  // The expression is a fallback: it is evaluated only if the fixed template name is blank.
  if (Name.empty() && !Trim(Expression).empty())
    Name = EvalExpr(Expression, *RS.GetExprRecordSet()).AsString();
  if (Name.empty()) return;
  // The name comes from the design or from a record value and must not
  // reach other server files.
  const std::string Rel = TemplateRelativePath(Name);
  const std::string Path = RS.Session().GetTemplatesDir() + Rel;
  // With an error code, is_regular_file returns false instead of throwing, so a path that can't be
  // examined gives the same message as a missing template.
  std::error_code Ec;
  if (Rel.empty() || !std::filesystem::is_regular_file(Path, Ec))
    throw Exception(Format(rsTemplateNotFound.Text(), {Name}));
  // The document goes where the template is in its folder: a template of
  // the same file name in another folder prints beside it, not over it.
  const std::string OutFile = RS.Session().GetCachePath(false) + Rel;
  std::string Errors;
  const bool Written = RS.PrintToTemplate(Path, OutFile, Errors);
  // Stored before Written is tested, so that messages reach the record set for a written document
  // as well as for a failed one.
  RS.PrintErrors = Errors;
  // No link to a document that was not written: the errors say why.
  if (!Written) return;
  // The same relative path serves the file on disk unencoded and the link encoded, since a
  // template name may hold characters a URL can't carry.
  RS.SetDocUrl(RS.Session().GetCachePath(true) + PercentEncode(Rel, "/"));
  Result = true;
}

std::string TMassCalcAction::GetActionName() const {
  return rsMassCalc.Text();
}

// Opens the target form in a temporary record set and calculates there. The record set is freed on
// return and on exceptions alike. If creating the form left several messages, the last one becomes
// the error.
void TMassCalcAction::Execute(Variant& Result) {
  Result = true;
  TSsRecordSet& RS = RecordSetOf(*this);
  const TkxForm* Design = RS.Session().FindFormByCaption(FormName);
  if (!Design) throw Exception(Format(rsformnotfound.Text(), {FormName}));
  auto Scratch = std::make_unique<TSsRecordSet>(RS.Session(), nullptr);
  Scratch->InitForm(*Design);
  TkxForm& SF = FormOf(*Scratch);
  // Creation keeps going after a failure and lists it on the form, which
  // goes with the scratch record set: the calculation stops with it
  // instead (a creation list that calculates its own form ends here).
  if (SF.Msgs.Count() > 0) throw Exception(SF.Msgs[SF.Msgs.Count() - 1]);
  // These settings belong between InitForm, which provides the form, and OpenRecords, which loads
  // the records to be calculated.
  SF.CustomFilter = Filter;
  SF.SetCustomFilterForm(RS.GetForm());
  SF.UseSelectCondition = false;
  Scratch->OpenRecords();
  Scratch->MassCalc(TableName, FieldName, Expression);
}

std::string TOpenReportAction::GetActionName() const {
  return rsOpenReport.Text();
}

void TOpenReportAction::Execute(Variant& Result) {
  Result = true;
  TSsRecordSet& RS = RecordSetOf(*this);
  int32_t Id = 0;
  if (!RS.Session().FindReport(ReportName, Id))
    throw Exception(Format(rsreportnotfound.Text(), {ReportName}));
  // A report with Id 12 gives "?rp=12".
  RS.SetGotoUrl("?rp=" + std::to_string(Id), gtoDefault);
}

std::string TSaveChangesAction::GetActionName() const {
  return rsSaveChanges.Text();
}

// False means that nothing was saved: a simple form, no edit in progress or a failed validation.
// It is no error, so the runner stores it as the form's ActionResult and goes on with the next
// line.
void TSaveChangesAction::Execute(Variant& Result) {
  Result = false;
  TSsRecordSet& RS = RecordSetOf(*this);
  if (FormOf(RS).ViewType == vtSimpleForm || !RS.IsEditing()) return;
  Result = kx::SaveRecord(RS);
}

void TUserMonitorAction::Execute(Variant& Result) {
  Result = true;
  RecordSetOf(*this).SetGotoUrl("?usermon", gtoDefault);
}

std::string TCallFuncAction::GetActionName() const {
  return rsCallFunction.Text();
}

// A blank expression yields Null and is never evaluated. Otherwise the value becomes the form's
// ActionResult, which Run returns if no later action replaces it.
void TCallFuncAction::Execute(Variant& Result) {
  Result = Variant::Null();
  if (Trim(Expression).empty()) return;
  Result = EvalExpr(Expression, *RecordSetOf(*this).GetExprRecordSet());
}

std::string TClearFieldsAction::GetActionName() const {
  return rsClearFields.Text();
}

// Outside edit state nothing is cleared and Result is false. Names without a field on the form are
// skipped and still leave Result true.
void TClearFieldsAction::Execute(Variant& Result) {
  Result = false;
  TSsRecordSet& RS = RecordSetOf(*this);
  if (!RS.IsEditing()) return;
  TkxForm& F = FormOf(RS);
  for (const std::string& Name : Fields) {
    TkxField* C = F.FindByFieldName(Name);
    if (!C) continue;
    // Kinds that a plain Null doesn't clear have a branch of their own: a check box, for instance,
    // gets 0. A new field kind of that sort needs its branch before the final else.
    if (dynamic_cast<TkxDBImage*>(C))
      RS.ClearImage(*C);
    else if (dynamic_cast<TkxFile*>(C))
      RS.ClearFile(*C);
    else if (auto* L = dynamic_cast<TkxLookupComboBox*>(C))
      RS.ClearLookupField(*L);
    else if (dynamic_cast<TkxCheckBox*>(C))
      RS.SetFieldValue(*C, Variant(int32_t(0)));
    else
      RS.SetFieldValue(*C, Variant::Null());
  }
  Result = true;
}

// With duplicate names the first entry wins. The pointer leads into the vector, so it is valid
// only until the list changes.
const TActionProp* TActionProps::FindProp(std::string_view Name) const {
  for (const TActionProp& P : *this)
    if (AsciiLowerCase(P.Name) == AsciiLowerCase(Name)) return &P;
  return nullptr;
}

namespace {

// Null covers a session without metadata, a script manager of another type and, through
// FindAction, an unknown id. Both callers take it as "no such action" rather than as an error.
const TExprAction* FindExtAction(TSsRecordSet& RS, std::string_view Id) {
  if (!RS.Session().MetaData()) return nullptr;
  auto* Man = dynamic_cast<const TPascalScriptManager*>(&RS.Session().GetScriptMan());
  return Man ? Man->Actions().FindAction(Id) : nullptr;
}

// "12" gives 12, while "" and "abc" give 0, so an attribute that is missing or damaged still
// yields an argument.
int32_t IntOrZero(std::string_view S) {
  int32_t V = 0;
  return TryStrToInt(S, V) ? V : 0;
}

int32_t ColorOf(std::string_view S) {
  // The starting value counts because the outcome of TextToColor isn't checked: whatever C holds
  // afterwards is returned.
  TColor C = 0x1FFFFFFF;
  TextToColor(S, C);
  return int32_t(C);
}

// Rows separated by "|", cells by ";"; the first row names the columns.
// Each further row becomes one Variant per column control, Null where the
// row gives nothing that fits.
Variant GridArgument(const TEAControl& Grid, std::string_view Text) {
  TStringList Rows;
  SplitString(Text, "|", Rows);
  TVariantArray Result;
  // Empty text or a header without rows gives an empty array.
  if (Rows.Count() < 2) return Variant(Result);
  TStringList Header;
  SplitString(Rows[0], ";", Header);
  const int Columns = Grid.Controls.Count();
  // Example: the grid has the columns b (text) and a (number), and the text is "a;b|1;x|2". The
  // first row becomes ["x", 1], since cells go to the position of their control and not of their
  // header. The second has no cell for b and becomes [Null, 2].
  for (int R = 1; R < Rows.Count(); ++R) {
    TStringList Cells;
    SplitString(Rows[R], ";", Cells);
    if (Cells.Count() == 0) Cells.Add("");
    TVariantArray Row(size_t(Columns), Variant::Null());
    for (int J = 0; J < std::min(Columns, Header.Count()); ++J) {
      // Columns are matched by name, so stored text survives a reordering of the controls, and a
      // header name without a control is ignored.
      const int Col = Grid.Controls.IndexOfName(Header[J]);
      if (Col < 0 || J >= Cells.Count()) continue;
      // Unescaped only after both splits, so a separator that unescaping brings back stays inside
      // its cell.
      const std::string Cell = UnescapeListValue(Cells[J]);
      const TEAControlType T = Grid.Controls[Col].ControlType;
      int32_t V = 0;
      if (T == eacNumber || T == eacCheckBox) {
        // Text that is no integer leaves Null here, unlike a plain number argument, where
        // IntOrZero gives 0.
        if (TryStrToInt(Cell, V)) Row[size_t(Col)] = V;
      } else if (T == eacColor)
        Row[size_t(Col)] = ColorOf(Cell);
      else
        Row[size_t(Col)] = Cell;
    }
    Result.push_back(Variant(std::move(Row)));
  }
  return Variant(std::move(Result));
}

} // namespace

std::string TActionCustom::GetActionName() const {
  const TExprAction* A = RecordSet ? FindExtAction(*RecordSet, ActionId) : nullptr;
  return A ? A->Name : std::string();
}

// Calls the script routine bound to the action, with the current form as Self and one argument per
// control. An action that is unknown, unbound or not in a web expression module quietly yields
// Null, whereas a module without a runner or without a Self global is an error.
void TActionCustom::Execute(Variant& Result) {
  Result = Variant::Null();
  TSsRecordSet& RS = RecordSetOf(*this);
  const TExprAction* A = FindExtAction(RS, ActionId);
  if (!A || !A->Bound || A->ModuleIndex < 0) return;
  const TScriptData* Module = RS.Session().GetScriptMan().GetScripts(A->ModuleIndex);
  if (Module->Kind != skWebExpr) return;
  auto* Runners = dynamic_cast<TPascalExtRunManager*>(&RS.Session().ExtRunMan());
  pascal::Runner* Exec = Runners ? Runners->FindExec(Module) : nullptr;
  // Keeps the Self that was set before this call, since an action may run while other code of the
  // same module is using it.
  pascal::Value Outer;
  if (!Exec || !Exec->GetGlobal("Self", Outer))
    throw Exception(Format(rsExecActionFailedMsg.Text(), {A->Name, Module->Name}));
  TkxForm* F = RS.GetForm();
  // A form without a positive Id is not passed on; the script sees a null Self.
  Exec->SetGlobalObject("Self", F && F->Id > 0 ? F : nullptr);
  // Restores Self on every way out, including the early return below and exceptions from the call.
  // It holds references, so it must stay declared after Exec and Outer in order to be destroyed
  // before them.
  struct TPutBack {
    pascal::Runner& Exec;
    const pascal::Value& Outer;
    ~TPutBack() { Exec.SetGlobal("Self", Outer); }
  } PutBack{*Exec, Outer};
  const pascal::Routine* Proc = Exec->Prog().FindRoutine(A->OrigName);
  if (!Proc) return;
  std::vector<Variant> Args;
  // Arguments follow the order of the controls, and dividers take no place, so the routine has to
  // declare its parameters in that order. An attribute that wasn't stored counts as empty text: 0
  // for a number or check box, "" for text.
  for (int I = 0; I < A->Controls.Count(); ++I) {
    const TEAControl& C = A->Controls[I];
    if (C.ControlType == eacDivider) continue;
    const TActionProp* P = Props.FindProp(C.Name);
    const std::string Text = P ? P->Value : std::string();
    switch (C.ControlType) {
    case eacNumber:
    case eacCheckBox:
      Args.push_back(IntOrZero(Text));
      break;
    case eacColor:
      Args.push_back(ColorOf(Text));
      break;
    case eacGrid:
      // The array goes to whatever parameter the procedure declares (a
      // Variant one included); only a module that cannot know the array's
      // type gets 0.
      Args.push_back(Exec->Prog().HasType("TVariantArray2d") ? GridArgument(C, Text)
                                                             : Variant(int32_t(0)));
      break;
    default:
      Args.emplace_back(Text);
      break;
    }
  }
  Variant R;
  // A procedure has no result to collect, so it gets a null pointer and the action yields Null.
  Exec->TryCall(A->OrigName, Args, Proc->Sig.Result ? &R : nullptr);
  Result = Proc->Sig.Result ? R : Variant::Null();
}

std::string TShowMessageAction::GetActionName() const {
  return rsShowMessage.Text();
}

// Only fills MsgInfo; the Pending flag makes the runner pause so that the browser can show the
// message. A non-blank ExprMsg replaces the fixed Message.
void TShowMessageAction::Execute(Variant& Result) {
  Result = Variant::Null();
  TSsRecordSet& RS = RecordSetOf(*this);
  std::string Text = Message;
  if (!Trim(ExprMsg).empty()) Text = EvalExpr(ExprMsg, *RS.GetExprRecordSet()).AsString();
  RS.MsgInfo.Msg = Text;
  RS.MsgInfo.Title = Title;
  // The number comes straight from the XML, so it is checked before the cast; values outside the
  // enumeration become a warning.
  RS.MsgInfo.MsgType =
      MsgType >= 0 && MsgType <= int32_t(mtCustom) ? TMsgDlgType(MsgType) : mtWarning;
  RS.MsgInfo.Buttons = Buttons;
  RS.MsgInfo.Pending = true;
  RS.MsgInfo.FromAction = true;
}

// ReadAction casts the new object by the same type number without a check, so the pairing of
// number and class here must agree with its switch. A new kind that has attributes needs a case in
// both.
std::unique_ptr<TBaseAction> CreateAction(int32_t ActionType) {
  std::unique_ptr<TBaseAction> A;
  switch (ActionType) {
  case actGotoForm:
    A = std::make_unique<TGotoFormAction>();
    break;
  case actPrint:
    A = std::make_unique<TPrintAction>();
    break;
  case actMassCalc:
    A = std::make_unique<TMassCalcAction>();
    break;
  case actOpenReport:
    A = std::make_unique<TOpenReportAction>();
    break;
  case actSaveChanges:
    A = std::make_unique<TSaveChangesAction>();
    break;
  case actUserMonitor:
    A = std::make_unique<TUserMonitorAction>();
    break;
  case actCallFunc:
    A = std::make_unique<TCallFuncAction>();
    break;
  case actClearFields:
    A = std::make_unique<TClearFieldsAction>();
    break;
  case actCustom:
    A = std::make_unique<TActionCustom>();
    break;
  case actShowMessage:
    A = std::make_unique<TShowMessageAction>();
    break;
  default:
    return nullptr;
  }
  A->ActionType = TkxActionType(ActionType);
  return A;
}

// --- the tree and its reader ---

TActionLine& TActionLines::AddLine() {
  // Each line is allocated separately, so references to it, and the reader's pointers to its inner
  // list, stay valid while the vector grows.
  FItems.push_back(std::make_unique<TActionLine>());
  return *FItems.back();
}

void TActionLinesReader::Parse(std::string_view Xml) {
  // Set before the base class parses, because its events already add to CurLines. Resetting both
  // also clears what a failed parse left behind. The root list itself is not emptied here; Load
  // does that.
  CurLines = FRoot;
  Stack.clear();
  TXmlReader::Parse(Xml);
}

// Makes the line's inner list current and keeps the outer one for DoEndElement. With a limit of
// 256, the 257th open branch throws, before the stack or CurLines has changed.
void TActionLinesReader::Push(TActionLine& Line) {
  if (int(Stack.size()) >= MaxActionNesting) throw EXmlReadError(rsActionBranchesTooDeep.Text());
  Stack.push_back(CurLines);
  CurLines = &Line.Lines;
}

// Elements with other names add no line and open no level, so whatever they contain is read into
// the current list. That is how an enclosing root element passes through.
void TActionLinesReader::DoStartElement(const std::string&, const std::string& LocalName,
                                        const std::string&, const TXmlAttributes& Atts) {
  const std::string Name = Utf8LowerCase(LocalName);
  if (Name == "action")
    ReadAction(Atts);
  else if (Name == "if" || Name == "elseif") {
    // ElseIf and Else become siblings of their If, not children of it; RunLines ties them together
    // by their order.
    TActionLine& L = CurLines->AddLine();
    L.Kind = Name == "if" ? alkIf : alkElseIf;
    L.Cond = XmlToStr(GetStr(Atts, "cond"));
    Push(L);
  } else if (Name == "else") {
    TActionLine& L = CurLines->AddLine();
    L.Kind = alkElse;
    Push(L);
  } else if (Name == "comment") {
    TActionLine& L = CurLines->AddLine();
    L.Kind = alkComment;
    L.Text = XmlToStr(GetStr(Atts, "text"));
  }
}

void TActionLinesReader::DoEndElement(const std::string&, const std::string& LocalName,
                                      const std::string&) {
  const std::string Name = Utf8LowerCase(LocalName);
  // Must name exactly the elements that call Push. An action or comment opens no level, and
  // popping for it would move the following lines into the outer list.
  if ((Name == "if" || Name == "elseif" || Name == "else") && !Stack.empty()) {
    CurLines = Stack.back();
    Stack.pop_back();
  }
}

// The line is added at the very end, so an action that fails to read leaves no half-filled line in
// the tree.
void TActionLinesReader::ReadAction(const TXmlAttributes& Atts) {
  const int32_t Type = GetInt(Atts, "type");
  if (Type == actNone) return;
  std::unique_ptr<TBaseAction> A = CreateAction(Type);
  if (!A) throw EXmlReadError(Format(rsUnknownActionType.Text(), {Variant(Type)}));
  A->Disabled = GetBool(Atts, "disabled");
  auto Text = [&](std::string_view N) { return XmlToStr(GetStr(Atts, N)); };
  switch (Type) {
  case actGotoForm:
    static_cast<TGotoFormAction&>(*A).FormName = Text("form");
    break;
  case actPrint: {
    auto& P = static_cast<TPrintAction&>(*A);
    P.TemplateName = Text("template");
    P.Expression = Text("expression");
    P.OutFile = Text("outfile");
    // Read only if present, so that an absent attribute keeps the default pfaOpen.
    if (AttrExists(Atts, "fileaction")) P.FileAction = TPrintFileAction(GetInt(Atts, "fileaction"));
    P.SaveRecord = GetBool(Atts, "saverecord");
    break;
  }
  case actMassCalc: {
    auto& M = static_cast<TMassCalcAction&>(*A);
    M.FormName = Text("form");
    M.Filter = Text("filter");
    M.TableName = Text("table");
    M.FieldName = Text("field");
    M.Expression = Text("expression");
    break;
  }
  case actOpenReport:
    static_cast<TOpenReportAction&>(*A).ReportName = Text("rp");
    break;
  case actCallFunc:
    static_cast<TCallFuncAction&>(*A).Expression = Text("expression");
    break;
  case actClearFields: {
    auto& C = static_cast<TClearFieldsAction&>(*A);
    const std::string Fields = Text("fields");
    if (!Fields.empty()) C.Fields = SplitSemicolons(Fields);
    break;
  }
  case actCustom: {
    auto& C = static_cast<TActionCustom&>(*A);
    C.ActionId = GetStr(Atts, "id");
    // The attribute names aren't known here, since they are the control names of an extension's
    // action. They are kept as text, and Execute converts them by control type.
    for (const TXmlAttribute& At : Atts)
      if (At.LocalName != "type" && At.LocalName != "id")
        C.Props.push_back({At.LocalName, XmlToStr(At.Value)});
    break;
  }
  case actShowMessage: {
    auto& M = static_cast<TShowMessageAction&>(*A);
    M.Title = Text("title");
    M.Message = Text("message");
    M.MsgType = GetInt(Atts, "msgtype");
    M.ExprMsg = Text("exprmsg");
    // Fewer than eleven items fail the load: the builder always writes
    // eleven, so a shorter list is a damaged one.
    TStringList Items;
    SplitString(GetStr(Atts, "buttons"), ";", Items);
    // The position in the stored list decides the button: "1;1;0;0;0;0;0;0;0;0;0" gives OK and
    // Cancel. Reordering this table would change the meaning of stored lists.
    static const TMsgDlgBtn Order[] = {mbOK, mbCancel, mbAbort,   mbRetry,    mbIgnore, mbYes,
                                       mbNo, mbAll,    mbNoToAll, mbYesToAll, mbClose};
    if (Items.Count() < int(std::size(Order)))
      throw EXmlReadError(
          Format(rsActionAttributeError.Text(),
                 {A->GetActionName(), "buttons",
                  Format(rsActionButtonCount.Text(),
                         {Variant(Items.Count()), Variant(int(std::size(Order)))})}));
    TMsgDlgButtons B;
    for (int I = 0; I < 11; ++I)
      if (Items[I] == "1") B.Include(Order[I]);
    M.Buttons = B;
    break;
  }
  default:
    break;
  }
  TActionLine& L = CurLines->AddLine();
  L.Kind = alkAction;
  L.Action = std::move(A);
}

// --- the runner ---

void TActionListRunner::Load(std::string_view ActionsXml) {
  Lines.Clear();
  // The paused line went with the old tree. A resuming run would skip every new line in search of
  // it.
  FResuming = false;
  TActionLinesReader Reader(Lines);
  Reader.Parse(ActionsXml);
}

void TActionListRunner::Run(Variant& Result) {
  TRunDepthGuard Depth;
  TkxForm& F = FormOf(RecordSet());
  // A resumed run keeps the result of the action it stopped at, which is still the answer if no
  // further action runs.
  if (!FResuming) F.ActionResult = Variant::Null();
  try {
    RunLines(Lines);
    Result = F.ActionResult;
    // Also ends a resume that never met its paused line, so the next Run starts from the top.
    FResuming = false;
  } catch (const EActionBreak&) {
    // FResuming stays true here, which tells the caller through Resuming that another Run will
    // continue the list.
    Result = F.ActionResult;
  }
}

// Adds the action's name to errors. EActionBreak is a signal and not an error, so it passes
// through unchanged.
void TActionListRunner::ExecuteAction(TBaseAction& Action, Variant& Result) {
  try {
    Action.Execute(Result);
  } catch (const EActionBreak&) {
    throw;
  } catch (const std::exception& E) {
    throw Exception(
        Format(rsActionExecError.Text(), {Action.GetActionName(), "\n\n" + std::string(E.what())}));
  }
}

void TActionListRunner::RunLines(TActionLines& List) {
  // True once a branch of the current If chain has been chosen. Being local to the call, it isn't
  // disturbed by chains in inner lists.
  bool Taken = false;
  TSsRecordSet& RS = RecordSet();
  for (int I = 0; I < List.Count(); ++I) {
    TActionLine& L = List[I];
    // While resuming, lines are passed over without running actions or evaluating conditions,
    // whose values may have changed since the stop. The paused action isn't repeated; the run
    // continues with the line after it.
    if (FResuming) {
      if (L.Kind == alkAction && L.Paused) {
        L.Paused = false;
        FResuming = false;
      } else if (L.Kind == alkIf || L.Kind == alkElseIf || L.Kind == alkElse) {
        // Example: an If holds A (paused) and B, then come an Else with C and a line D. The inner
        // call finds A and runs B, Taken becomes true, the Else is skipped and D runs.
        RunLines(L.Lines);
        if (!FResuming) Taken = true; // the stop was in this branch
      }
      continue;
    }
    // A chain ends at the first line that is neither ElseIf nor Else, so a following If starts
    // with no branch taken.
    if (L.Kind != alkElseIf && L.Kind != alkElse) Taken = false;
    switch (L.Kind) {
    case alkAction: {
      if (!L.Action || L.Action->Disabled) break;
      L.Action->RecordSet = &RS;
      Variant R;
      ExecuteAction(*L.Action, R);
      // Stored before the pause check, because Run reads the result from the form after the break.
      FormOf(RS).ActionResult = R;
      if (RS.MsgInfo.Pending || !RS.GotoUrl.empty()) {
        // Both marks are set before the throw, which leaves all levels of the recursion at once;
        // the next Run has nothing else to find its place by.
        L.Paused = true;
        FResuming = true;
        throw EActionBreak();
      }
      break;
    }
    case alkIf:
    case alkElseIf:
      if (!Taken) {
        // Evaluated only while no earlier branch was taken, so its side effects don't occur
        // otherwise. Just a Boolean true counts: a number such as 1 or a Null skips the branch.
        Variant V = EvalExpr(L.Cond, *RS.GetExprRecordSet());
        if (V.IsBoolean() && V.AsBoolean()) {
          Taken = true;
          RunLines(L.Lines);
        }
      }
      break;
    case alkElse:
      if (!Taken) RunLines(L.Lines);
      break;
    default:
      break;
    }
  }
}

} // namespace kx
