// The forms as scripts see them: "Self", the form variables of a web-form
// module and the forms scripts open. Each member works on the record set
// that owns the form copy (the model's script operations).
#include "base/Exceptions.h"
#include "base/Messages.h"
#include "base/SharedLists.h"
#include "base/StringList.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "base/Utf8.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "model/KxShapes.h"
#include "model/ModelMessages.h"
#include "script/ScriptApiHelpers.h"
#include "script/ScriptHandlers.h"
#include "script/ScriptProgramApi.h"
#include "script/ScriptStringList.h"

namespace kx {

using namespace api;
using pascal::Method;
using pascal::ObjectArg;
using pascal::SetResultObject;
using A = pascal::Compiler::Access;

namespace {

using F = TkxForm;
// The class name under which the Declare functions of this namespace register their members. It
// has to agree with the name written in headers and property types, such as "TkxForm String";
// otherwise the members would be attached to a different class from the one scripts get back.
const std::string K = "TkxForm";

// Turns a handler written against a form reference into the HostFn the compiler stores. Method<F>
// supplies the form from Self, so the lambdas below take F& and need no cast. The callable is
// moved in and runs long after the Declare call has returned, so a handler must own what it
// captures.
template <class Fn>
HostFn On(Fn X) {
  return Method<F>(std::move(X));
}

// Guards the by-index properties. Valid indexes run from 0 to Count - 1: with three forms 2
// passes, while 3 and -1 throw EListError. With a Count of 0 there is no valid index at all.
void CheckIndex(int I, int Count) {
  if (I < 0 || I >= Count) throw EListError("List index (" + std::to_string(I) + ") out of bounds");
}

// Free is declared without On because it has to accept a missing Self. The form is not deleted
// directly: its record set leads to the session, and the session's FreeForm does the release.
void DeclareFree(pascal::Compiler& C) {
  C.DeclareMethod(K, "procedure Free", [](HostCall& H) {
    F* X = H.Self ? pascal::ObjectAs<F>(*H.Self, "Self") : nullptr;
    if (!X) return; // Free of nil does nothing
    // The session is reached through TSsRecordSet. For a form with no record set, or with one of
    // another kind, the cast gives null and Free leaves the form as it is.
    auto* RS = dynamic_cast<TSsRecordSet*>(X->RecordSet);
    if (RS) RS->Session().FreeForm(*X);
  });
}

// Members that share a signature go through small local helpers taking a pointer to the form's
// method; those with arguments are written out. The header text tells the compiler the parameters,
// while the handler reads them by position, so a change of parameter order has to be made in both.
void DeclareRecordMethods(pascal::Compiler& C) {
  // Op is captured by value because the handler outlives this function; the helper's own
  // references are used only while registering. The status goes back as an integer, so the
  // script's TAccessStatus must number its values as the C++ type does.
  auto Status = [&](const char* Header, TAccessStatus (F::*Op)()) {
    C.DeclareMethod(K, Header, On([Op](F& X, HostCall& H) { ResultInt(H, (X.*Op)()); }));
  };
  Status("function Append: TAccessStatus", &F::Append);
  Status("function Insert: TAccessStatus", &F::Insert);
  Status("function Edit: TAccessStatus", &F::Edit);
  Status("function Delete: TAccessStatus", &F::Delete);
  Status("function CanAppend: TAccessStatus", &F::CanAppend);
  Status("function CanEdit: TAccessStatus", &F::CanEdit);
  Status("function CanDelete: TAccessStatus", &F::CanDelete);
  // The same scheme for methods without arguments or result. An overloaded method can still be
  // passed, since the parameter type picks the overload that takes nothing and returns void.
  auto Proc = [&](const char* Header, void (F::*Op)()) {
    C.DeclareMethod(K, Header, On([Op](F& X, HostCall&) { (X.*Op)(); }));
  };
  Proc("procedure Post", &F::Post);
  Proc("procedure Cancel", &F::Cancel);
  Proc("procedure Refresh", &F::Refresh);
  Proc("procedure MoveFirst", &F::MoveFirst);
  Proc("procedure MovePrior", &F::MovePrior);
  Proc("procedure MoveNext", &F::MoveNext);
  Proc("procedure MoveLast", &F::MoveLast);
  Proc("procedure Open", &F::Open);
  Proc("procedure Close", &F::Close);
  Proc("procedure DisableScrollEvents", &F::DisableScrollEvents);
  Proc("procedure EnableScrollEvents", &F::EnableScrollEvents);
  C.DeclareMethod(K, "procedure MoveBy(Distance: Integer)",
                  On([](F& X, HostCall& H) { X.MoveBy(int32_t(IntArg(H, 0))); }));
  C.DeclareMethod(K, "procedure MoveTo(aRecNo: Integer)",
                  On([](F& X, HostCall& H) { X.MoveTo(int32_t(IntArg(H, 0))); }));
  auto Bool = [&](const char* Header, bool (F::*Op)()) {
    C.DeclareMethod(K, Header, On([Op](F& X, HostCall& H) { ResultBool(H, (X.*Op)()); }));
  };
  Bool("function Bof: Boolean", &F::Bof);
  Bool("function Eof: Boolean", &F::Eof);
  Bool("function Opened: Boolean", &F::Opened);
  Bool("function Validate: Boolean", &F::Validate);
  Bool("function ScrollEventsDisabled: Boolean", &F::ScrollEventsDisabled);
  C.DeclareMethod(K, "function RecNo: Integer",
                  On([](F& X, HostCall& H) { ResultInt(H, X.RecNo()); }));
  C.DeclareMethod(K, "function RecId: Integer",
                  On([](F& X, HostCall& H) { ResultInt(H, X.RecId()); }));
  C.DeclareMethod(K, "function RecordCount: Integer",
                  On([](F& X, HostCall& H) { ResultInt(H, X.RecordCount()); }));
  // The arguments are read by position: the field names, the values as one Variant made from the
  // open array, and the options as the bits of a script set, from which TLocateOptions is built.
  // The bit order of the script set therefore has to match the C++ flags.
  C.DeclareMethod(K,
                  "function Locate(const FieldNames: String; FieldValues: array of Variant; "
                  "Options: TLocateOptions): Boolean",
                  On([](F& X, HostCall& H) {
                    ResultBool(
                        H, X.Locate(StrArg(H, 0), H.ArgVariant(1), TLocateOptions(SetArg(H, 2))));
                  }));
  C.DeclareMethod(K, "function GotoRecord(aRecId: Integer): Boolean",
                  On([](F& X, HostCall& H) { ResultBool(H, X.GotoRecord(IntArg(H, 0))); }));
  C.DeclareMethod(K, "procedure OpenRecord(RecId: Integer)",
                  On([](F& X, HostCall& H) { X.OpenRecord(IntArg(H, 0)); }));
  C.DeclareMethod(K, "procedure OpenRecords(const Filter: String; Form: TkxForm; SelCond: Boolean)",
                  On([](F& X, HostCall& H) {
                    X.OpenRecords(StrArg(H, 0), ObjectArg<F>(H, 1), BoolArg(H, 2));
                  }));
  // The model returns a reference, so its address is what the script receives and the result is
  // not nil. A name that matches no component has to be handled inside FindComponentByFieldName.
  C.DeclareMethod(
      K, "function FindComponentByFieldName(const FieldName: String): TComponent",
      On([](F& X, HostCall& H) { SetResultObject(H, &X.FindComponentByFieldName(StrArg(H, 0))); }));
  // The two caption functions ask the model for its caption, while the RecordsCaption and
  // RecordCaption properties declared further down read and write the stored texts directly. The
  // similar names are not interchangeable.
  C.DeclareMethod(K, "function GetRecordsCaption: String",
                  On([](F& X, HostCall& H) { ResultStr(H, X.GetRecordsCaption()); }));
  C.DeclareMethod(K, "function GetRecordCaption: String",
                  On([](F& X, HostCall& H) { ResultStr(H, X.GetRecordCaption()); }));
  C.DeclareMethod(K, "function WhoEdit(ARecId: Integer): String",
                  On([](F& X, HostCall& H) { ResultStr(H, X.WhoEdit(IntArg(H, 0))); }));
}

// Registers printing, navigation and message boxes. Enumeration arguments such as AGotoOption
// arrive as integers and are cast to the C++ enumeration, so both sides must number the values
// alike.
void DeclareRequestMethods(pascal::Compiler& C) {
  C.DeclareMethod(K,
                  "function Print(const TemplateName, OutFileName: String; out Errs: String; "
                  "aOpenFile: Boolean): String",
                  On([](F& X, HostCall& H) {
                    // Print fills a local string, since the script's out parameter cannot be
                    // handed to the model by reference as a std::string.
                    std::string Errs;
                    std::string Out = X.Print(StrArg(H, 0), StrArg(H, 1), Errs, BoolArg(H, 3));
                    // Copies the messages to the out parameter, which is argument 2 of the header.
                    // Without this step the script would not see them. It also runs when Errs is
                    // empty, so a text left in the variable from an earlier call is replaced.
                    H.SetArg(2, Variant(Errs));
                    ResultStr(H, Out);
                  }));
  C.DeclareMethod(
      K, "procedure GotoForm(const AFormName: String; ARecId: Integer; AGotoOption: TGotoOption)",
      On([](F& X, HostCall& H) {
        X.GotoForm(StrArg(H, 0), IntArg(H, 1), TGotoOption(IntArg(H, 2)));
      }));
  C.DeclareMethod(
      K, "procedure GotoReport(const AReportName: String; AGotoOption: TGotoOption)",
      On([](F& X, HostCall& H) { X.GotoReport(StrArg(H, 0), TGotoOption(IntArg(H, 1))); }));
  C.DeclareMethod(
      K, "procedure GotoUrl(const Url: String; AGotoOption: TGotoOption)",
      On([](F& X, HostCall& H) { X.GotoUrl(StrArg(H, 0), TGotoOption(IntArg(H, 1))); }));
  C.DeclareMethod(K,
                  "procedure MessageDlg(const Title, Msg: String; MsgType: TMsgDlgType; "
                  "Buttons: TMsgDlgButtons; ClickHandler: TMsgButtonClickEvent)",
                  On([](F& X, HostCall& H) {
                    // The button set comes as bits and is rebuilt by FromBits. HandlerOf turns the
                    // script's method value into the event type the model expects, so the form can
                    // call back into the script when a button is clicked.
                    X.MessageDlg(StrArg(H, 0), StrArg(H, 1), TMsgDlgType(IntArg(H, 2)),
                                 TMsgDlgButtons::FromBits(uint32_t(SetArg(H, 3))),
                                 HandlerOf<TMsgButtonClickEvent>(H.Arg(4)));
                  }));
  C.DeclareMethod(K, "procedure MsgBox(const Title, Msg: String)",
                  On([](F& X, HostCall& H) { X.MsgBox(StrArg(H, 0), StrArg(H, 1)); }));
}

// The property type text names the value type first and then, for an indexed property, the index
// type: "Integer String" is an integer looked up by a string. Getters find the index in argument
// 0. A setter with an index finds the index in argument 0 and the new value in argument 1; without
// an index the value is argument 0.
void DeclareValueProperties(pascal::Compiler& C) {
  C.DeclareProperty(K, "Fields", "Variant String", A::ReadWrite,
                    On([](F& X, HostCall& H) { H.SetResult(X.Fields(StrArg(H, 0))); }),
                    On([](F& X, HostCall& H) { X.SetFields(StrArg(H, 0), H.ArgVariant(1)); }),
                    true);
  C.DeclareProperty(K, "AsI", "Integer String", A::ReadOnly,
                    On([](F& X, HostCall& H) { ResultInt(H, X.AsI(StrArg(H, 0))); }));
  C.DeclareProperty(K, "AsF", "Double String", A::ReadOnly,
                    On([](F& X, HostCall& H) { ResultFloat(H, X.AsF(StrArg(H, 0))); }));
  // A TDateTime is a floating-point number of days, so it goes back through ResultFloat like AsF;
  // the declared type is what makes it a date for the script.
  C.DeclareProperty(K, "AsDT", "TDateTime String", A::ReadOnly,
                    On([](F& X, HostCall& H) { ResultFloat(H, X.AsDT(StrArg(H, 0))); }));
  C.DeclareProperty(K, "AsS", "String String", A::ReadOnly,
                    On([](F& X, HostCall& H) { ResultStr(H, X.AsS(StrArg(H, 0))); }));
  C.DeclareProperty(K, "OldValues", "Variant String", A::ReadOnly,
                    On([](F& X, HostCall& H) { H.SetResult(X.OldValues(StrArg(H, 0))); }));
  C.DeclareProperty(K, "State", "TDataSetState", A::ReadOnly,
                    On([](F& X, HostCall& H) { ResultInt(H, X.State()); }));
  C.DeclareProperty(K, "Modified", "Boolean", A::ReadOnly,
                    On([](F& X, HostCall& H) { ResultBool(H, X.Modified()); }));
}

// Exposes what hangs on a form: sub-forms, query grids, images, files, filters, captions and
// messages. Objects are handed out by address and not copied, so a change a script makes through
// them reaches the model's own object.
void DeclareRelatedProperties(pascal::Compiler& C) {
  C.DeclareProperty(K, "Forms", "TkxForm String", A::ReadOnly,
                    On([](F& X, HostCall& H) { SetResultObject(H, &X.Forms(StrArg(H, 0))); }));
  C.DeclareProperty(K, "FormByIndex", "TkxForm Integer", A::ReadOnly, On([](F& X, HostCall& H) {
                      int I = int(IntArg(H, 0));
                      // The check has to come before the model call: FormByIndex returns a
                      // reference and so has no null with which to report a bad index. With
                      // FormCount 2, index 2 throws here.
                      CheckIndex(I, X.FormCount());
                      SetResultObject(H, &X.FormByIndex(I));
                    }));
  C.DeclareProperty(K, "FormCount", "Integer", A::ReadOnly,
                    On([](F& X, HostCall& H) { ResultInt(H, X.FormCount()); }));
  C.DeclareProperty(K, "Queries", "TkxQueryGrid String", A::ReadOnly,
                    On([](F& X, HostCall& H) { SetResultObject(H, X.Queries(StrArg(H, 0))); }));
  C.DeclareProperty(K, "QueryByIndex", "TkxQueryGrid Integer", A::ReadOnly,
                    On([](F& X, HostCall& H) {
                      int I = int(IntArg(H, 0));
                      // The same range rule as for FormByIndex, counted against the grids.
                      // QueryByIndex returns a pointer, which is passed on as it comes.
                      CheckIndex(I, X.QueryCount());
                      SetResultObject(H, X.QueryByIndex(I));
                    }));
  C.DeclareProperty(K, "QueryCount", "Integer", A::ReadOnly,
                    On([](F& X, HostCall& H) { ResultInt(H, X.QueryCount()); }));
  C.DeclareProperty(K, "ParentForm", "TkxForm", A::ReadOnly,
                    On([](F& X, HostCall& H) { SetResultObject(H, X.ParentForm()); }));
  C.DeclareProperty(K, "Id", "Integer", A::ReadOnly,
                    On([](F& X, HostCall& H) { ResultInt(H, X.Id); }));
  C.DeclareProperty(K, "PId", "Integer", A::ReadOnly,
                    On([](F& X, HostCall& H) { ResultInt(H, X.PId); }));
  C.DeclareProperty(K, "FormCaption", "String", A::ReadOnly,
                    On([](F& X, HostCall& H) { ResultStr(H, X.FormCaption); }));
  C.DeclareProperty(K, "ViewType", "TViewType", A::ReadOnly,
                    On([](F& X, HostCall& H) { ResultInt(H, X.ViewType); }));
  C.DeclareProperty(K, "LockMode", "TLockMode", A::ReadOnly,
                    On([](F& X, HostCall& H) { ResultInt(H, X.LockMode); }));
  C.DeclareProperty(K, "CustomFilter", "String", A::ReadWrite,
                    On([](F& X, HostCall& H) { ResultStr(H, X.CustomFilter); }),
                    On([](F& X, HostCall& H) { X.CustomFilter = StrArg(H, 0); }));
  // Assigning the filter form goes through SetCustomFilterForm, while CustomFilter and
  // UseSelectCondition are assigned to their members directly.
  C.DeclareProperty(K, "CustomFilterForm", "TkxForm", A::ReadWrite,
                    On([](F& X, HostCall& H) { SetResultObject(H, X.CustomFilterForm()); }),
                    On([](F& X, HostCall& H) { X.SetCustomFilterForm(ObjectArg<F>(H, 0)); }));
  C.DeclareProperty(K, "UseSelectCondition", "Boolean", A::ReadWrite,
                    On([](F& X, HostCall& H) { ResultBool(H, X.UseSelectCondition); }),
                    On([](F& X, HostCall& H) { X.UseSelectCondition = BoolArg(H, 0); }));
  C.DeclareProperty(K, "RecordsCaption", "String", A::ReadWrite,
                    On([](F& X, HostCall& H) { ResultStr(H, X.RecordsCaption); }),
                    On([](F& X, HostCall& H) { X.RecordsCaption = StrArg(H, 0); }));
  C.DeclareProperty(K, "RecordCaption", "String", A::ReadWrite,
                    On([](F& X, HostCall& H) { ResultStr(H, X.RecordCaption); }),
                    On([](F& X, HostCall& H) { X.RecordCaption = StrArg(H, 0); }));
  C.DeclareProperty(K, "Images", "TkxDBImage String", A::ReadOnly,
                    On([](F& X, HostCall& H) { SetResultObject(H, &X.Images(StrArg(H, 0))); }));
  C.DeclareProperty(K, "Files", "TkxFile String", A::ReadOnly,
                    On([](F& X, HostCall& H) { SetResultObject(H, &X.Files(StrArg(H, 0))); }));
  // The form's own message list, not a copy: what a script adds shows in the
  // record page's error block.
  C.DeclareProperty(K, "Msgs", "TStringList", A::ReadWrite,
                    On([](F& X, HostCall& H) { SetResultView(H, X, X.Msgs); }),
                    On([](F& X, HostCall& H) {
                      // Working storage for OwnerItemsArg. It is declared in the handler so that
                      // it still exists while SetMsgs reads the items.
                      TStringList Texts;
                      X.SetMsgs(OwnerItemsArg(H, 0, Texts));
                    }));
  // Passed in both directions as a Variant without conversion, so the script decides which type of
  // value it leaves here.
  C.DeclareProperty(K, "ActionResult", "Variant", A::ReadWrite,
                    On([](F& X, HostCall& H) { H.SetResult(X.ActionResult); }),
                    On([](F& X, HostCall& H) { X.ActionResult = H.ArgVariant(0); }));
}

// Each event is described by its script name and a pointer to the form member that stores the
// handler. The table holds only members of type TNotifyEvent, which lets one loop declare them; an
// event with another signature needs its own DeclareModelEvent call below, with the matching
// script type name.
void DeclareFormEvents(pascal::Compiler& C) {
  const std::pair<const char*, TNotifyEvent F::*> Notify[] = {
      {"OnAfterCancel", &F::OnAfterCancel},
      {"OnAfterClose", &F::OnAfterClose},
      {"OnAfterDelete", &F::OnAfterDelete},
      {"OnAfterEdit", &F::OnAfterEdit},
      {"OnAfterInsert", &F::OnAfterInsert},
      {"OnAfterOpen", &F::OnAfterOpen},
      {"OnAfterPost", &F::OnAfterPost},
      {"OnAfterScroll", &F::OnAfterScroll},
      {"OnAfterDuplicate", &F::OnAfterDuplicate},
      {"OnBeforeCancel", &F::OnBeforeCancel},
      {"OnBeforeClose", &F::OnBeforeClose},
      {"OnBeforeDelete", &F::OnBeforeDelete},
      {"OnBeforeEdit", &F::OnBeforeEdit},
      {"OnBeforeInsert", &F::OnBeforeInsert},
      {"OnBeforeOpen", &F::OnBeforeOpen},
      {"OnBeforePost", &F::OnBeforePost},
      {"OnBeforeScroll", &F::OnBeforeScroll},
      {"OnBeforeDuplicate", &F::OnBeforeDuplicate},
      {"OnStateChange", &F::OnStateChange},
      {"OnDestroy", &F::OnDestroy},
      {"OnShowForm", &F::OnShowForm}};
  // The name and member pointer are passed straight to DeclareModelEvent, so the local table may
  // vanish when this function returns: the names are string literals and a member pointer is a
  // plain value.
  for (const auto& [Name, Member] : Notify)
    DeclareModelEvent(C, K, Name, "TNotifyEvent", Member);
  // These three carry more than a sender, so each names its own script event type. That type and
  // the C++ type of the member have to describe the same parameters.
  DeclareModelEvent(C, K, "OnValidate", "TValidateEvent", &F::OnValidate);
  DeclareModelEvent(C, K, "OnFieldChange", "TFieldChangeEvent", &F::OnFieldChange);
  DeclareModelEvent(C, K, "OnPrint", "TPrintEvent", &F::OnPrint);
}

} // namespace

// Declares only the event type whose handler receives a form. It is kept apart from the members so
// that a caller can register it at a different moment.
void DeclareFormTypesApi(pascal::Compiler& C) {
  C.DeclareType("TCreateFormEvent", "procedure (Sender: TObject; Fm: TkxForm)");
}

// Adds the members to the class named by K; the class itself is not declared here. The groups do
// not depend on one another's results, so a new group can be added at any place in the list.
void DeclareFormMembersApi(pascal::Compiler& C) {
  DeclareFree(C);
  DeclareRecordMethods(C);
  DeclareRequestMethods(C);
  DeclareValueProperties(C);
  DeclareRelatedProperties(C);
  DeclareFormEvents(C);
}

} // namespace kx
