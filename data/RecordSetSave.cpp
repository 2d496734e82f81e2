// Access status, validation, saving and deleting of a record set's records,
// the recently edited records and the pending message as JSON.
//
// A save is one unit through the session's engine: the main row, then the
// rows of every sub-form in order, then one commit; a delete is one too: the
// sub-form rows of every form below this one, the main row, one commit. A
// lock conflict replays the whole unit. A unit that fails leaves the
// database as it was; one that met another user's lock on every try says
// so (EWriteCollision), and the log names its record once. A failed save
// keeps every change of its datasets pending and puts the record back in
// edit state, so the next Post writes each change once and Cancel drops
// them all; a failed delete brings the record back as stored, its
// sub-forms' pending changes dropped.
#include "data/SessionRecordSets.h"

#include "base/Exceptions.h"
#include "base/Json.h"
#include "base/Logger.h"
#include "base/PublicErrors.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "base/Utf8.h"
#include "data/ComponentField.h"
#include "data/DBEngine.h"
#include "data/DBObjectNames.h"
#include "data/MetaData.h"
#include "data/SqlLookups.h"
#include "db/ApplyRetry.h"
#include "model/FormManager.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxProps.h"
#include "model/KxShapes.h"
#include "model/KxUsers.h"

#include <algorithm>
#include <vector>

namespace kx {

namespace {

TkxUserManager& Rights(TSession& S) {
  return S.GetUserMan();
}

bool IsEditState(TDataSetState St) {
  return St == dsEdit || St == dsInsert;
}

// A unit the engine gave up on because another transaction held its rows on
// every try: one log line names the record (the database's text does not),
// and the user is told what happened instead of a numbered database error.
[[noreturn]] void RaiseCollision(TSession& S, const TkxForm& Fm, int64_t RecId,
                                 std::string_view Step, const std::exception& E,
                                 const TResourceString& Msg) {
  WriteLog("Form " + std::to_string(Fm.Id) + " (" + Fm.FormCaption + "), record " +
           std::to_string(RecId) + ": " + std::string(Step) +
           " met another transaction's lock on each of its " +
           std::to_string(S.DBase().ApplyAttempts) + " tries: " + ExceptionClassName(E) + ": " +
           E.what());
  throw EWriteCollision(Msg.Text());
}

// Scroll events off and the position kept for a scan of a dataset; both
// come back on every way out.
class TScanGuard {
public:
  explicit TScanGuard(TSsRecordSet& RS) : FRS(RS), FMark(RS.Data().GetBookmark()) {
    FRS.DisableScrollEvents();
  }
  ~TScanGuard() {
    try {
      if (FRS.Data().BookmarkValid(FMark)) FRS.Data().GotoBookmark(FMark);
    } catch (...) {
    }
    FRS.EnableScrollEvents();
  }
  TScanGuard(const TScanGuard&) = delete;
  TScanGuard& operator=(const TScanGuard&) = delete;

private:
  TSsRecordSet& FRS;
  TBookmark FMark;
};

// Detaches a dataset's edit events for a scope.
class TEditEventsOff {
public:
  explicit TEditEventsOff(TDataSet& D)
      : FD(D), FBefore(std::move(D.BeforeEdit)), FAfter(std::move(D.AfterEdit)) {
    D.BeforeEdit = nullptr;
    D.AfterEdit = nullptr;
  }
  ~TEditEventsOff() {
    FD.BeforeEdit = std::move(FBefore);
    FD.AfterEdit = std::move(FAfter);
  }
  TEditEventsOff(const TEditEventsOff&) = delete;
  TEditEventsOff& operator=(const TEditEventsOff&) = delete;

private:
  TDataSet& FD;
  TDataSetNotifyEvent FBefore, FAfter;
};

} // namespace

// --- access ---

bool TSsRecordSet::CheckCondition(bool ForEdit) {
  TkxForm& Fm = FormRef();
  TkxUserManager& U = Rights(*FSession);
  std::string Cond(Trim(ForEdit ? U.GetEditCond(FSession->RoleId, Fm.Id)
                                : U.GetDelCond(FSession->RoleId, Fm.Id)));
  if (Cond.empty()) return true;
  // A raising condition propagates: no right is granted on an error.
  Variant V = EvalExprEx(Cond, *this, true);
  return V.IsBoolean() && V.GetBool();
}

namespace {

// May the role change rows below the parent's current record: the parent
// is being edited, or the role may edit it and it passes the condition.
bool ParentEditable(TSsRecordSet& Parent) {
  if (IsEditState(Parent.Data().State())) return true;
  TSession& S = Parent.Session();
  return Rights(S).CheckFormEditing(S.RoleId, Parent.OwnForm()->Id) && Parent.CheckCondition(true);
}

} // namespace

TAccessStatus TSsRecordSet::CanAppend() {
  TkxForm& Fm = FormRef();
  if (!Rights(*FSession).CheckFormAdding(FSession->RoleId, Fm.Id)) return asCantAppend;
  if (Fm.IsSubForm() && FParent && FParent->OwnForm() && !ParentEditable(*FParent))
    return asCantAppend;
  return asOk;
}

TAccessStatus TSsRecordSet::GetEditStatus() {
  TkxForm& Fm = FormRef();
  bool Ok = Rights(*FSession).CheckFormEditing(FSession->RoleId, Fm.Id) && CheckCondition(true);
  if (Ok && Fm.IsSubForm() && FParent && FParent->OwnForm()) {
    // Rows of a sub-form change only while their main record is edited.
    TSession& S = *FSession;
    Ok = Rights(S).CheckFormEditing(S.RoleId, FParent->OwnForm()->Id) &&
         FParent->CheckCondition(true) && IsEditState(FParent->Data().State());
  }
  return Ok ? asOk : asCantEdit;
}

TAccessStatus TSsRecordSet::GetDeleteStatus() {
  if (GetEditStatus() == asCantEdit) return asCantDelete;
  if (!Rights(*FSession).CheckFormDeleting(FSession->RoleId, FormRef().Id) ||
      !CheckCondition(false))
    return asCantDelete;
  return asOk;
}

void TSsRecordSet::UpdateAccessStatus() {
  if (!FForm || FReportData) return;
  TDataSetState St = FDataSet->State();
  if (St == dsInsert || (FParent && FParent->Data().State() == dsInsert)) {
    FEditStatus = asOk;
    FDeleteStatus = asOk;
  } else {
    FEditStatus = St == dsEdit ? asOk : GetEditStatus();
    FDeleteStatus = GetDeleteStatus();
  }
  if (IsMainForm())
    for (int I = 0; I < FForms->Count(); ++I) {
      TSsRecordSet* Sub = FForms->GetRecordSet(I);
      if (Sub->Data().Active()) Sub->UpdateAccessStatus();
    }
}

bool TSsRecordSet::CanDeleteChildren() {
  if (!IsMainForm() || FDataSet->State() == dsInsert) return true;
  TSession& S = *FSession;
  for (int I = 0; I < FForms->Count(); ++I) {
    TSsRecordSet* Sub = FForms->GetRecordSet(I);
    const int32_t Id = Sub->FormRef().Id;
    TkxUserManager& U = Rights(S);
    if (!U.CheckFormAdding(S.RoleId, Id) || !U.CheckFormEditing(S.RoleId, Id) ||
        !U.CheckFormDeleting(S.RoleId, Id))
      return false;
    // Rows that cannot be read cannot be checked: they keep their record
    // (the failed open has left its line in the list).
    TkxDataSet& D = Sub->Data();
    if (!Sub->TryOpen() || !D.Active()) return false;
    TScanGuard Guard(*Sub);
    for (D.First(); !D.Eof(); D.Next())
      if (!Sub->CheckCondition(true) || !Sub->CheckCondition(false)) return false;
  }
  return true;
}

bool TSsRecordSet::IsNotReferenced() {
  const int32_t MyId = FormRef().Id;
  const std::string RecId = std::to_string(GetRecId());
  const TFormManager& Forms = FSession->GetFormMan();
  for (int I = 0; I < Forms.FormCount(); ++I) {
    const TkxForm* Fm = Forms.GetForms(I);
    for (const TkxField* F : Fm->GetFields()) {
      auto* Box = dynamic_cast<const TkxLookupComboBox*>(F);
      if (!Box || Box->SourceTId != MyId || Box->SourceFId == 0) continue;
      std::unique_ptr<TkxDataSet> Q =
          FSession->DBase().OpenDataSet("select id from " + FormTableName(Fm->Id) + " where " +
                                        FieldColumnName(Box->Id) + "=" + RecId);
      if (!Q->IsEmpty()) return false;
    }
  }
  return true;
}

std::string TSsRecordSet::WhoEdit(int64_t RecId) {
  std::unique_ptr<TkxDataSet> Q = FSession->DBase().OpenDataSet(
      "select uid from kx_lock where fmid=" + std::to_string(FormRef().Id) +
      " and recid=" + std::to_string(RecId));
  if (Q->IsEmpty()) return {};
  const Variant& Uid = Q->Fields(0).Value();
  if (Uid.IsEmptyOrNull()) return {};
  const TkxUser* U = Rights(*FSession).Users.FindUser(int32_t(Uid.AsInteger()));
  return U ? U->Name : std::string();
}

// --- validation ---

bool TSsRecordSet::Validate() {
  if (!IsEditState(FDataSet->State())) return true;
  TkxForm& Fm = FormRef();
  Fm.Msgs.Clear();
  if (IsMainForm())
    for (int I = 0; I < FForms->Count(); ++I) {
      TSsRecordSet* Sub = FForms->GetRecordSet(I);
      if (!Sub->Validate()) {
        // The reply shows the main form's list: the sub-form's lines go there.
        const TStringList& Lines = Sub->FormRef().Msgs;
        const std::string Caption = StrToHtml(Sub->FormRef().FormCaption, true);
        for (int L = 0; L < Lines.Count(); ++L)
          Fm.Msgs.AddObject(Caption + ": " + Lines[L], Lines.Objects(L));
        return false;
      }
      Sub->Post();
    }
  bool Ok = true;
  for (TkxField* F : Fields) {
    if (!GetRequired(F) || dynamic_cast<TkxCounter*>(F)) continue;
    if (kx::GetComponentFieldValue(*FDataSet, *F).IsEmptyOrNull()) {
      AddMsg(Format(rsrequiredmsg.Text(), {F->FieldName}), F->Id);
      Ok = false;
    }
  }
  if (!Ok) return false;
  if (std::string Loop = TreeLoopError(); !Loop.empty()) {
    AddMsg(Loop, FForm->ParentField);
    return false;
  }
  for (TkxField* F : Fields) {
    std::string Check(Trim(GetCheckExpression(F)));
    if (Check.empty()) continue;
    try {
      // Any text is the message; Null and an empty text pass.
      std::string Msg = EvalExprEx(Check, *this, true).AsString();
      if (Msg.empty()) continue;
      AddMsg(F->FieldName + ": " + Msg, F->Id);
    } catch (const std::exception& E) {
      AddMsg(F->FieldName + ": " + PublicErrorText(E), F->Id);
    }
    return false;
  }
  if (Fm.OnValidate) Fm.OnValidate(&Fm, Ok);
  return Ok;
}

// --- saving ---

std::string TSsRecordSet::TreeLoopError() {
  if (!FForm || FForm->ParentField <= 0) return "";
  const auto* Box = dynamic_cast<const TkxLookupComboBox*>(FForm->FindById(FForm->ParentField));
  if (!Box || !IsTreeParentBox(*FForm, *Box)) return "";
  const TField* Column = FDataSet->FindField(FieldColumnName(Box->Id));
  if (!Column) return ""; // a select without the column changes no parent
  const Variant Parent = Column->Value();
  if (Parent.IsEmptyOrNull()) return "";
  const int64_t Own = GetRecId();
  const int64_t To = Parent.AsInteger();
  // A new record has nothing below it yet.
  bool Loop = To == Own;
  if (!Loop && FDataSet->State() != dsInsert) {
    const std::vector<int64_t> Branch = GetTreeDescendants(*FSession, *FForm, Own);
    Loop = std::find(Branch.begin(), Branch.end(), To) != Branch.end();
  }
  return Loop ? Format(rstreeloop.Text(), {Box->FieldName}) : std::string();
}

void TSsRecordSet::Post() {
  TDataSetState St = FDataSet->State();
  if (!IsEditState(St)) return;
  // Validate says so first; this holds for every other way a save takes
  // (scripts post without it): a tree record under itself would leave the
  // tree's paths, and its whole branch would vanish from every list.
  if (std::string Loop = TreeLoopError(); !Loop.empty()) throw Exception(Loop);
  // Rows of the sub-forms still being edited go into their datasets first:
  // the save writes them with the main row.
  if (IsMainForm())
    for (int I = 0; I < FForms->Count(); ++I)
      FForms->GetRecordSet(I)->Post();
  FDataSet->Post();
}

void TSsRecordSet::Cancel() {
  if (!FWriteFailed) {
    FDataSet->Cancel();
    return;
  }
  // A record whose save failed: its changes and its sub-forms' are pending
  // in the datasets; they all go.
  FWriteFailed = false;
  FFailedInsert = false;
  FDataSet->CancelUpdates();
  for (int I = 0; I < FForms->Count(); ++I) {
    TSsRecordSet* Sub = FForms->GetRecordSet(I);
    Sub->Data().CancelUpdates();
    Sub->SetNeedOpen(true);
  }
}

void TSsRecordSet::DropChildChanges() {
  // Whatever the save of the record's edit was to write is gone with it.
  FWriteFailed = false;
  FFailedInsert = false;
  for (int I = 0; I < FForms->Count(); ++I) {
    TSsRecordSet* Child = FForms->GetRecordSet(I);
    Child->Data().CancelUpdates();
    Child->SetNeedOpen(true);
  }
}

void TSsRecordSet::NoteChildChanged() {
  if (!FParent) return;
  TkxForm& Fm = FormRef();
  FParent->RecalcFieldsBySource(Fm.FormCaption);
  FParent->RecalcLabelsBySource(Fm.FormCaption);
  if (FParent->States == 0 && States == 0) FParent->ChangedForms.AddUnique(this);
  // The main record is changed now, whatever its own fields: a move does
  // not cancel it and its save counts as one with changes.
  FParent->Data().MarkModified();
}

void TSsRecordSet::WriteMainRecord() {
  std::vector<TSqlQuery*> Unit{FDataSet.get()};
  for (int I = 0; I < FForms->Count(); ++I)
    Unit.push_back(&FForms->GetRecordSet(I)->Data());
  // Back to editing, without the edit events: nothing new begins, the
  // changes wait for the next Post or a Cancel. The row keeps its mark of
  // changes, which Edit clears: a retried save must still count as one
  // with changes (the recent edits) and the page must still show it.
  auto BackToEditing = [this] {
    FWriteFailed = true;
    FFailedInsert = FFailedInsert || WasInserting;
    try {
      TEditEventsOff Off(*FDataSet);
      FDataSet->Edit();
      if (WasModified) FDataSet->MarkModified();
    } catch (...) {
    }
  };
  const int64_t RecId = GetRecId();
  try {
    FSession->DBase().ApplyUnit("", Unit);
  } catch (const std::exception& E) {
    BackToEditing();
    if (IsLockConflictError(E))
      RaiseCollision(*FSession, FormRef(), RecId, "the save", E, rssavecollision);
    throw;
  } catch (...) {
    BackToEditing();
    throw;
  }
  FWriteFailed = false;
  FFailedInsert = false;
}

void TSsRecordSet::DoAfterPost() {
  TkxDataSet& D = *FDataSet;
  if (FForm && FForm->IsSubForm() && FParent) {
    NoteChildChanged();
  } else if (IsMainForm() && FForm->ViewType != vtSimpleForm && !FSharedForm) {
    WriteMainRecord();
  }
  if (!HasState(rstRecalculate) && FRowsCopy) {
    TkxMemDataSet& Rows = *FRowsCopy;
    if (WasInserting) {
      Rows.Append();
    } else {
      if (!Rows.Locate("id", D.FieldByName("id").Value()))
        throw EDatabaseError("TSsRecordSet.Post - can not locate record.");
      Rows.Edit();
    }
    for (int I = 0; I < Rows.FieldCount(); ++I) {
      TField& To = Rows.Fields(I);
      if (TField* From = D.FindField(To.FieldName())) To.SetValue(From->Value());
    }
    Rows.Post();
  }
  if (!HasState(rstRecalculate) && !HasState(rstDuplicate)) {
    UpdateAccessStatus();
    FireForm(&TkxForm::OnAfterPost);
    FireForm(&TkxForm::OnStateChange);
  }
}

// --- deleting ---

TAccessStatus TSsRecordSet::Delete() {
  TkxDataSet& D = *FDataSet;
  if (D.State() == dsInsert) {
    D.Delete(); // cancels the new record
    return asOk;
  }
  TkxForm& Fm = FormRef();
  const bool Sub = Fm.IsSubForm();
  if (!Sub && !IsNotReferenced()) return asHasRef;
  const Variant Id(GetRecId());
  if (Sub) {
    D.Delete();
    NoteChildChanged();
  } else {
    std::string Sql;
    const TFormManager& Forms = FSession->GetFormMan();
    for (int I = 0; I < Forms.FormCount(); ++I)
      if (Forms.GetForms(I)->PId == Fm.Id)
        Sql += "delete from " + FormTableName(Forms.GetForms(I)->Id) +
               " where pid=" + Id.AsString() + ";\n";
    D.Delete();
    // Nothing left the database: the record comes back as stored and stays
    // current. The edit the delete ended is over, with the changes of its
    // rows below (and of a failed save): a later save of the record must
    // not write them.
    auto BackAsStored = [&] {
      try {
        D.CancelUpdates();
        D.Locate("id", Id);
        DropChildChanges();
      } catch (...) {
      }
    };
    try {
      FSession->DBase().ApplyUnit(Sql, {&D});
    } catch (const std::exception& E) {
      BackAsStored();
      if (IsLockConflictError(E))
        RaiseCollision(*FSession, Fm, Id.AsInteger(), "the delete", E, rsdeletecollision);
      throw;
    } catch (...) {
      BackAsStored();
      throw;
    }
    // The rows below the deleted record are gone, written or not.
    DropChildChanges();
  }
  if (FRowsCopy) {
    if (!FRowsCopy->Locate("id", Id))
      throw EDatabaseError("TSsRecordSet.Delete - can not locate record.");
    FRowsCopy->Delete();
  }
  if (!Sub) {
    TStringList& Last = FSession->GetFormData(Fm).LastEdits;
    int At = Last.IndexOfObject(reinterpret_cast<void*>(static_cast<intptr_t>(Id.AsInteger())));
    if (At >= 0) Last.Delete(At);
  }
  FireForm(&TkxForm::OnAfterDelete);
  return asOk;
}

// --- recently edited records ---

void TSsRecordSet::AddLastEditRecord() {
  if (!IsMainForm() || FForm->ViewType == vtSimpleForm || FSharedForm) return;
  std::string Caption;
  int Taken = 0;
  for (TkxField* F : Fields) {
    if (Taken == 3) break;
    if (dynamic_cast<TkxDBImage*>(F)) continue;
    ++Taken;
    if (auto* Box = dynamic_cast<TkxLookupComboBox*>(F))
      Caption += GetLookupFieldText(*Box);
    else if (dynamic_cast<TkxFile*>(F))
      Caption += kx::GetComponentFieldValue(*FDataSet, *F).AsString();
    else if (TField* Col = FDataSet->FindField(FieldColumnName(F->Id)))
      Caption += Col->AsString();
    Caption += ' ';
  }
  Caption = std::string(Trim(Caption));
  const int64_t RecId = GetRecId();
  if (Caption.empty()) Caption = std::to_string(RecId);
  void* Obj = reinterpret_cast<void*>(static_cast<intptr_t>(RecId));
  TStringList& Last = FSession->GetFormData(*FForm).LastEdits;
  int At = Last.IndexOfObject(Obj);
  if (At >= 0)
    Last.Delete(At);
  else if (Last.Count() >= 10)
    Last.Delete(0);
  if (Utf8Length(Caption) > 25) Caption = Utf8Copy(Caption, 1, 22) + "...";
  Last.AddObject(Caption, Obj);
}

// --- the pending message ---

std::string TSsRecordSet::MsgToJson() {
  TJsonWriter W;
  W.BeginObject();
  W.Key("type").Int(int(MsgInfo.MsgType));
  W.Key("msg").String(StrToHtml(MsgInfo.Msg, true));
  W.Key("title").String(StrToHtml(MsgInfo.Title));
  W.Key("buttons").BeginArray();
  for (int B = 0; B < 12; ++B)
    if (MsgInfo.Buttons.Contains(TMsgDlgBtn(B))) W.String(MsgButtonName(B));
  W.EndArray();
  W.EndObject();
  return W.Text();
}

} // namespace kx
