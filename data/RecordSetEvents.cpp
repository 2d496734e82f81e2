// How a record set reacts to its dataset's events: new records get their
// id and defaults, sub-forms and query grids follow the current record, the
// form's and the grid's script events run, and what the browser must redraw
// is collected. Also the switch that silences scroll events, duplication,
// the reset of the change lists and the property-change sink.
#include "data/SessionRecordSets.h"

#include "base/DateUtils.h"
#include "base/Exceptions.h"
#include "base/PublicErrors.h"
#include "base/SysUtils.h"
#include "base/Utf8.h"
#include "data/DBEngine.h"
#include "data/DBObjectNames.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "model/KxProps.h"

namespace kx {

namespace {

// Clears a state flag when it goes, on every path out of a handler.
class TStateOff {
public:
  TStateOff(TSsRecordSetStates& States, TSsRecordSetStates Flag) : FStates(States), FFlag(Flag) {}
  ~TStateOff() { FStates &= ~FFlag; }
  TStateOff(const TStateOff&) = delete;
  TStateOff& operator=(const TStateOff&) = delete;

private:
  TSsRecordSetStates& FStates;
  TSsRecordSetStates FFlag;
};

} // namespace

void TSsRecordSet::FireForm(TNotifyEvent TkxForm::*Event) {
  // A design form carries no script events and is never written.
  if (!FForm || FSharedForm) return;
  if (const TNotifyEvent& E = FForm->*Event) E(FForm);
}

void TSsRecordSet::FireGrid(TNotifyEvent TkxQueryGrid::*Event) {
  if (!FQueryGrid) return;
  if (const TNotifyEvent& E = FQueryGrid->*Event) E(FQueryGrid);
}

void TSsRecordSet::SetEvents() {
  TkxDataSet& D = *FDataSet;
  // The handlers ask at run time what the record set is: the dataset is
  // made before the form or query design is bound.
  D.BeforeCancel = [this](TDataSet&) {
    if (!FReportData) FireForm(&TkxForm::OnBeforeCancel);
  };
  D.AfterCancel = [this](TDataSet&) {
    if (FReportData) return;
    if (IsMainForm())
      for (int I = 0; I < FForms->Count(); ++I) {
        TSsRecordSet* Sub = FForms->GetRecordSet(I);
        // The rows' changes belong to the cancelled edit: the next save of
        // this record writes its sub-forms' datasets whether they were read
        // again or not, so the changes go now.
        if (Sub->FDataSet->Active()) Sub->FDataSet->CancelUpdates();
        Sub->FNeedOpen = true;
      }
    FireForm(&TkxForm::OnAfterCancel);
  };
  D.BeforeClose = [this](TDataSet&) {
    if (Silenced()) return;
    if (FReportData)
      FireGrid(&TkxQueryGrid::OnBeforeClose);
    else
      FireForm(&TkxForm::OnBeforeClose);
  };
  D.AfterClose = [this](TDataSet&) {
    if (Silenced()) return;
    if (FReportData)
      FireGrid(&TkxQueryGrid::OnAfterClose);
    else
      FireForm(&TkxForm::OnAfterClose);
  };
  D.BeforeDelete = [this](TDataSet& Data) {
    if (FReportData) return;
    // The row asked for is the one that goes, and the one whose id the
    // delete writes: a handler that walks the rows comes back to it, and
    // one that lost it stops the delete.
    const TBookmark Row = Data.GetBookmark();
    FireForm(&TkxForm::OnBeforeDelete);
    if (Data.GetBookmark().RowId == Row.RowId) return;
    if (!Data.BookmarkValid(Row))
      throw EDatabaseError("Form " + FormRef().FormCaption +
                           ": the record to delete is no longer in its rows");
    Data.GotoBookmark(Row);
  };
  D.BeforeEdit = [this](TDataSet&) {
    if (!FReportData && !HasState(rstRecalculate)) FireForm(&TkxForm::OnBeforeEdit);
  };
  D.AfterEdit = [this](TDataSet&) {
    if (FReportData || HasState(rstRecalculate)) return;
    UpdateAccessStatus();
    FireForm(&TkxForm::OnAfterEdit);
    FireForm(&TkxForm::OnStateChange);
  };
  D.BeforeInsert = [this](TDataSet&) {
    if (FReportData || HasState(rstDuplicate)) return;
    States |= rstInsert;
    FireForm(&TkxForm::OnBeforeInsert);
  };
  D.AfterInsert = [this](TDataSet&) {
    if (!FReportData) DoAfterInsert();
  };
  D.BeforeOpen = [this](TDataSet&) {
    if (Silenced()) return;
    if (FReportData)
      FireGrid(&TkxQueryGrid::OnBeforeOpen);
    else
      FireForm(&TkxForm::OnBeforeOpen);
  };
  // A query grid's OnAfterOpen comes from Open, after the rows are ready.
  D.AfterOpen = [this](TDataSet&) {
    if (!FReportData && !Silenced()) FireForm(&TkxForm::OnAfterOpen);
  };
  D.BeforePost = [this](TDataSet&) {
    if (!FReportData) DoBeforePost();
  };
  D.AfterPost = [this](TDataSet&) {
    if (!FReportData) DoAfterPost();
  };
  AttachScrollEvents(true);
}

// --- scroll events ---

void TSsRecordSet::AttachScrollEvents(bool On) {
  if (!On) {
    FDataSet->BeforeScroll = nullptr;
    FDataSet->AfterScroll = nullptr;
    return;
  }
  FDataSet->BeforeScroll = [this](TDataSet&) { DoBeforeScroll(); };
  if (!FAfterScrollOff) FDataSet->AfterScroll = [this](TDataSet&) { DoAfterScroll(); };
}

void TSsRecordSet::DisableScrollEvents() {
  AttachScrollEvents(false);
  ++FScrollOffCount;
}

void TSsRecordSet::EnableScrollEvents() {
  if (FScrollOffCount > 0) --FScrollOffCount;
  if (FScrollOffCount == 0) AttachScrollEvents(true);
}

bool TSsRecordSet::ScrollEventsEnabled() {
  return bool(FDataSet->AfterScroll);
}

void TSsRecordSet::DoBeforeScroll() {
  if (Silenced()) return;
  if (States == 0 && FParent) {
    if (FReportData) {
      if (FQueryGrid) FParent->ChangedProps.AddProp(FQueryGrid, "recno");
    } else if (FForm) {
      FParent->ChangedProps.AddProp(FForm, "recno");
    }
  }
  if (FReportData)
    FireGrid(&TkxQueryGrid::OnBeforeScroll);
  else
    FireForm(&TkxForm::OnBeforeScroll);
}

void TSsRecordSet::DoAfterScroll() {
  if (FReportData) {
    if (FParent) FParent->MarkDependentQueries(*this);
    if (!Silenced()) FireGrid(&TkxQueryGrid::OnAfterScroll);
    if (States == 0 && FParent) {
      // The queries that follow this one are reopened when the page update
      // is built.
      TSsRecordSets& Siblings = FParent->Queries();
      for (int I = 0; I < Siblings.Count(); ++I)
        if (Siblings.GetRecordSet(I)->FNeedOpen)
          FParent->ChangedQueries.AddUnique(Siblings.GetRecordSet(I));
    }
    return;
  }
  for (int I = 0; I < FForms->Count(); ++I)
    FForms->GetRecordSet(I)->FNeedOpen = true;
  for (int I = 0; I < FQueries->Count(); ++I) {
    TSsRecordSet* Q = FQueries->GetRecordSet(I);
    if (!Q->FQueryGrid || !Q->FQueryGrid->ManualRefresh) Q->FNeedOpen = true;
  }
  if (Silenced()) return;
  UpdateAccessStatus();
  FireForm(&TkxForm::OnAfterScroll);
}

// --- new records ---

template <class F>
void TSsRecordSet::GuardInsert(F&& Op) {
  try {
    Op();
  } catch (...) {
    States &= ~rstInsert;
    // A new record whose initialisation failed (no id, say) must not be
    // saved later: it is dropped.
    if (FDataSet->State() == dsInsert) {
      try {
        FDataSet->Cancel();
      } catch (...) {
      }
    }
    throw;
  }
}

void TSsRecordSet::Append() {
  GuardInsert([&] { FDataSet->Append(); });
}

void TSsRecordSet::Insert() {
  GuardInsert([&] { FDataSet->Insert(); });
}

void TSsRecordSet::Edit() {
  // Editing an empty dataset appends.
  GuardInsert([&] { FDataSet->Edit(); });
}

int64_t TSsRecordSet::GetRecId() {
  return FDataSet->FieldByName("id").AsInteger();
}

void TSsRecordSet::DoAfterInsert() {
  TStateOff InsertDone(States, rstInsert);
  TkxDataSet& D = *FDataSet;
  if (!FForm) return;
  Variant Id;
  const TkxForm* ParentForm = FParent ? FParent->FForm : nullptr;
  if (FForm->ViewType == vtSimpleForm) {
    Id = Variant(1);
  } else if (FForm->IsSubForm() && ParentForm && ParentForm->ViewType == vtSimpleForm) {
    Id = Variant(++SimpleIdCounter);
  } else {
    FSession->DBase().GenId(Id, GeneratorName(FormTableName(FForm->Id)), 1);
  }
  D.FieldByName("id").SetValue(Id);
  if (FForm->IsSubForm() && FParent) D.FieldByName("pid").SetValue(Variant(FParent->GetRecId()));
  // A duplicate keeps the copied values: no defaults, no events.
  if (HasState(rstDuplicate)) return;

  for (TkxField* F : FForm->GetFields()) {
    if (auto* DE = dynamic_cast<TkxDateEdit*>(F); DE && DE->DateNow) {
      SetFieldValue(*F, Variant::FromDateTime(Date()));
    } else if (auto* TE = dynamic_cast<TkxTimeEdit*>(F); TE && TE->CurTime) {
      SetFieldValue(*F, Variant::FromDateTime(Now()));
    } else if (dynamic_cast<TkxRecordId*>(F)) {
      SetFieldValue(*F, Id);
    } else {
      std::string Default(Trim(GetDefaultValue(F)));
      if (Default.empty()) continue;
      TField* Col = D.FindField(FieldColumnName(F->Id));
      if (!Col || !Col->IsNull()) continue;
      try {
        Variant V = EvalExprEx(Default, *this, true);
        if (!V.IsEmptyOrNull()) SetFieldValue(*F, V);
      } catch (const std::exception& E) {
        AddMsg(F->FieldName + ": " + PublicErrorText(E), F->Id);
      }
    }
  }
  States &= ~rstInsert;
  UpdateAccessStatus();
  FireForm(&TkxForm::OnAfterInsert);
  FireForm(&TkxForm::OnStateChange);
}

void TSsRecordSet::DoBeforePost() {
  TkxDataSet& D = *FDataSet;
  // A new record whose save failed is still new when it is posted again.
  WasInserting = D.State() == dsInsert || FFailedInsert;
  WasModified = D.Modified();
  if (D.State() == dsInsert && FForm) {
    for (TkxField* F : FForm->GetFields()) {
      if (!dynamic_cast<TkxCounter*>(F)) continue;
      TField* Col = D.FindField(FieldColumnName(F->Id));
      if (!Col || !Col->IsNull()) continue;
      Variant V;
      FSession->DBase().GenId(V, GeneratorName(FieldColumnName(F->Id)), 1);
      SetFieldValue(*F, V);
    }
  }
  if (!Silenced()) FireForm(&TkxForm::OnBeforePost);
}

// --- duplication ---

void TSsRecordSet::BeginDuplicate() {
  States |= rstDuplicate;
  if (FForm && !FSharedForm && FForm->OnBeforeDuplicate) FForm->OnBeforeDuplicate(FForm);
}

void TSsRecordSet::EndDuplicate() {
  States &= ~rstDuplicate;
  if (FForm && !FSharedForm && FForm->OnAfterDuplicate) FForm->OnAfterDuplicate(FForm);
  UpdateAccessStatus();
}

// --- per-request lists ---

void TSsRecordSet::ClearChanges() {
  ChangedFields.Clear();
  ChangedLabels.Clear();
  ChangedQueries.Clear();
  ChangedProps.Clear();
  ChangedForms.Clear();
  if (FForm && !FSharedForm) FForm->Msgs.Clear();
  ResetLabelValues();
  GotoUrl.clear();
  DocUrl.clear();
  PrintErrors.clear();
  ActionRunner.reset();
  MsgInfo = TMsgInfo();
}

namespace {

void AddEnabledInside(TUniPropList& List, const TkxWinControl& Container) {
  for (TkxControl* C : Container.ControlList()) {
    List.AddProp(C, "enabled");
    if (auto* W = dynamic_cast<const TkxWinControl*>(C)) AddEnabledInside(List, *W);
  }
}

} // namespace

void TSsRecordSet::PropertyChanged(TkxControl& Sender, std::string_view PropName) {
  if (States != 0) return;
  ChangedProps.AddProp(&Sender, PropName);
  // A control's enabled state on the page is its own and its containers'
  // (IsControlEnabled): every control inside changes with the container.
  if (PropName == "enabled")
    if (auto* W = dynamic_cast<const TkxWinControl*>(&Sender)) AddEnabledInside(ChangedProps, *W);
}

} // namespace kx
