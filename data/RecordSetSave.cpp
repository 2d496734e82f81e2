// Access status, validation, saving and deleting of a record set's records,
// the recently edited records and the pending message as JSON. For now the
// role may do nothing (every status says so), a posted record is kept in
// the dataset but not written, and the rest is not available yet.
#include "data/SessionRecordSets.h"

#include "model/KxForm.h"

namespace kx {

bool TSsRecordSet::CheckCondition(bool ForEdit) {
  (void)ForEdit;
  NotAvailable("Checking the role's conditions");
}

TAccessStatus TSsRecordSet::CanAppend() {
  return asCantAppend;
}

TAccessStatus TSsRecordSet::GetEditStatus() {
  return asCantEdit;
}

TAccessStatus TSsRecordSet::GetDeleteStatus() {
  return asCantDelete;
}

void TSsRecordSet::UpdateAccessStatus() {
  FEditStatus = GetEditStatus();
  FDeleteStatus = GetDeleteStatus();
}

bool TSsRecordSet::CanDeleteChildren() {
  NotAvailable("Deleting records");
}

bool TSsRecordSet::IsNotReferenced() {
  NotAvailable("Deleting records");
}

std::string TSsRecordSet::WhoEdit(int64_t RecId) {
  (void)RecId;
  NotAvailable("Record locks");
}

bool TSsRecordSet::Validate() {
  NotAvailable("Validating records");
}

TAccessStatus TSsRecordSet::Delete() {
  NotAvailable("Deleting records");
}

void TSsRecordSet::AddLastEditRecord() {
  NotAvailable("The list of recently edited records");
}

std::string TSsRecordSet::MsgToJson() {
  NotAvailable("Message boxes");
}

void TSsRecordSet::DoAfterPost() {
  TkxDataSet& D = *FDataSet;
  if (FForm && FForm->IsSubForm() && FParent) {
    FParent->RecalcFieldsBySource(FForm->FormCaption);
    FParent->RecalcLabelsBySource(FForm->FormCaption);
    if (FParent->States == 0 && States == 0) FParent->ChangedForms.AddUnique(this);
  }
  // A main record is not written yet: its changes stay in the dataset.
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
  if (!HasState(rstRecalculate) && !HasState(rstDuplicate)) UpdateAccessStatus();
}

} // namespace kx
