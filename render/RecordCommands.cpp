// The commands on the record a record page shows: change a field, save,
// cancel, delete; and the form list's new-record and delete commands. The
// checks they share protect the session's record set from stale pages and
// from a second browser tab, which shares the session but renders pages of
// its own.
#include "base/Formats.h"
#include "base/ReplyStatus.h"
#include "base/TextHelpers.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "data/SqlLookups.h"
#include "model/FormManager.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxUsers.h"
#include "render/FieldInput.h"
#include "render/HtmlShow.h"
#include "render/JsonReplies.h"
#include "render/PageUpdate.h"
#include "render/PostedNumbers.h"
#include "render/RecordMessages.h"
#include "render/RenderMessages.h"

namespace kx {

namespace {

bool IsDigits(std::string_view S) {
  if (S.empty()) return false;
  for (char C : S)
    if (C < '0' || C > '9') return false;
  return true;
}

} // namespace

bool THtmlShow::CheckRecordCommand(std::string& Reply, const TStringList* Fields,
                                   std::string_view Checks) {
  Code = stJsonError;
  Reply.clear();
  int64_t Posted = 0;
  for (char Check : Checks) {
    switch (Check) {
    case 'F':
      if (Fields && !ParsePostedNumber(Fields->Values("fresh"), Posted)) {
        JsonErrorReply(Reply, jeOther, rsinvalidfreshvalue.Text());
        return false;
      }
      break;
    case 'R':
      RecordSet = Session->FindRecordSet(Session->FormId, Session->RecId, Session->TableId);
      if (!RecordSet) {
        JsonErrorReply(Reply, jeRecordSetGone);
        return false;
      }
      break;
    case 'T':
      if (Fields && RecordSet->Fresh != Posted) {
        JsonErrorReply(Reply, jeStalePage);
        return false;
      }
      break;
    case 'W':
      if (!RecordSet->IsMainForm() && RecordSet->GetRecId() != Session->Row) {
        JsonErrorReply(Reply, jeAnotherRowEditing);
        return false;
      }
      break;
    case 'E':
      if (!RecordSet->IsEditing()) {
        JsonErrorReply(Reply, jeRecordNotEditing);
        return false;
      }
      break;
    }
  }
  return true;
}

void THtmlShow::ChangeField(std::string& Reply, const TStringList& Fields) {
  if (!CheckRecordCommand(Reply, &Fields, "FRET")) return;
  const std::string Name = Fields.Count() > 0 ? Fields.Names(0) : std::string();
  if (Name.size() < 2 || Name[0] != 'f' || !IsDigits(std::string_view(Name).substr(1))) {
    JsonErrorReply(Reply, jeOther, rsaccessdenied.Text());
    return;
  }
  int64_t Id = 0;
  if (!ParsePostedNumber(std::string_view(Name).substr(1), Id) || Id > INT32_MAX) {
    JsonErrorReply(Reply, jeOther, rsaccessdenied.Text());
    return;
  }
  TkxField* Field = RecordSet->OwnForm()->FindById(int32_t(Id));
  if (!Field) {
    Code = stJsonOk;
    return;
  }
  // Only what the page lets the user change: a record id, an object field
  // (filled from its lookup) or a control the role may not see, not edit or
  // that is disabled takes no value from the browser.
  if (dynamic_cast<TkxRecordId*>(Field) || dynamic_cast<TkxObjectField*>(Field) ||
      !CanChangeControl(*Field)) {
    JsonErrorReply(Reply, jeOther, rsaccessdenied.Text());
    return;
  }
  const std::string Text = Fields.ValueFromIndex(0);
  const Variant Value = TextToFieldValue(*Field, Text);
  // Text that is no value of a typed field would be stored as Null and
  // clear what the record held: refuse it, the record unchanged.
  if (const char* Kind = TypedValueKind(*Field); Kind && !Text.empty() && Value.IsNull()) {
    JsonErrorReply(Reply, jeOther,
                   StrToHtml(Field->FieldName + ": invalid " + Kind + " '" + Text + "'", true));
    return;
  }
  // A lookup takes only an id its list offers (the box's filter and the
  // role's selection condition): any other would be stored as a reference
  // the user may not make, or to no record at all, and its display text,
  // object fields and inserted values would be copied from that record.
  auto* Box = dynamic_cast<TkxLookupComboBox*>(Field);
  int64_t LinkedId = 0;
  if (Box && !Text.empty() && !ParsePostedNumber(Text, LinkedId)) {
    JsonErrorReply(Reply, jeOther, rsrecordnotfound.Text());
    return;
  }
  RunGuarded(Reply, [&] {
    if (Box && !Text.empty() && !LookupListHolds(*Session, RecordSet, *Box, {LinkedId}))
      return JsonErrorReply(Reply, jeOther, rsrecordnotfound.Text());
    RecordSet->ChangeFieldValue(*Field, Value);
    BuildFormReply(*this, Reply, false);
    Code = stJsonOk;
  });
}

void THtmlShow::PostRecord(std::string& Reply, const TStringList& Fields, int DupMode,
                           bool KeepRecordSet) {
  if (!CheckRecordCommand(Reply, &Fields, "FRTW")) return;
  RunGuarded(Reply, [&] {
    TSsRecordSet& RS = *RecordSet;
    RS.ClearChanges();
    if (!RS.Validate()) {
      BuildFormReply(*this, Reply, false);
      Code = stRecordInvalid;
      return;
    }
    const bool Modified = RS.Data().Modified();
    RS.Post();
    if (std::shared_ptr<TSsRecordSet> Caller = RS.CallerRecordSet.lock()) {
      // Filling the caller is a convenience: the record is saved already.
      try {
        const int64_t NewId = RS.GetRecId();
        if (Caller->Report())
          Caller->GotoRecId = NewId;
        else if (auto* Field = dynamic_cast<TkxField*>(RS.CallerControl))
          Caller->SetFieldValue(*Field, Variant(NewId));
      } catch (const std::exception&) {
      }
    }
    // DupMode: the duplicate commands copy the saved record themselves as
    // soon as this save answers, the record set being kept for them.
    (void)DupMode;
    if (Modified) RS.AddLastEditRecord();
    if (!KeepRecordSet && RS.IsMainForm()) {
      RecordSet = nullptr;
      Session->FormRecordSets().DeleteRecordSet(&RS);
    }
    Reply.clear();
    Code = stJsonOk;
  });
}

void THtmlShow::CancelRecord(std::string& Reply) {
  if (!CheckRecordCommand(Reply, nullptr, "RW")) return;
  RunGuarded(Reply, [&] {
    TSsRecordSet& RS = *RecordSet;
    if (RS.IsEditing()) RS.Cancel();
    if (RS.IsMainForm()) {
      RecordSet = nullptr;
      Session->FormRecordSets().DeleteRecordSet(&RS);
    }
    Reply.clear();
    Code = stJsonOk;
  });
}

void THtmlShow::DeleteRecord(std::string& Reply, const TStringList* Fields) {
  Code = stJsonError;
  Reply.clear();
  if (!Session->GetUserMan().CheckFormDeleting(Session->RoleId, Session->GetCurrentFormId())) {
    JsonErrorReply(Reply, jeOther, rsaccessdenied.Text());
    return;
  }
  if (!CheckRecordCommand(Reply, Fields, "FRT")) return;
  TSsRecordSet& RS = *RecordSet;
  if (RS.EditStatus() != asOk || RS.DeleteStatus() != asOk) {
    JsonErrorReply(Reply, jeOther, rsaccessdenied.Text());
    return;
  }
  RunGuarded(Reply, [&] {
    if (!RS.IsMainForm()) {
      if (RS.GetRecId() != Session->Row) {
        JsonErrorReply(Reply, jeAnotherRowEditing);
        return;
      }
    } else if (!RS.CanDeleteChildren()) {
      JsonErrorReply(Reply, jeDeleteRestricted);
      return;
    }
    if (RS.Delete() == asHasRef) {
      JsonErrorReply(Reply, jeRecordInUse);
      return;
    }
    if (RS.IsMainForm()) {
      RecordSet = nullptr;
      Session->FormRecordSets().DeleteRecordSet(&RS);
    }
    Reply.clear();
    Code = stJsonOk;
  });
}

void THtmlShow::AddFormRecord(std::string& Reply, const TStringList& Fields) {
  Code = stJsonError;
  int64_t Id = 0;
  if (!ParsePostedNumber(Fields.Values("id"), Id) || Id < 0 || Id > INT32_MAX) {
    JsonErrorReply(Reply, jeOther, rsinvalidformid.Text());
    return;
  }
  // A sub-form's rows belong under a main record: a record set of its own
  // would insert rows without a parent.
  const TkxForm* Design = Session->GetFormMan().FindForm(int32_t(Id));
  if (!Design || Design->PId > 0) {
    JsonErrorReply(Reply, jeOther, rsnosuchform.Text());
    return;
  }
  if (!Session->GetUserMan().CheckFormAdding(Session->RoleId, Design->Id)) {
    JsonErrorReply(Reply, jeOther, rsaccessdeniedshort.Text());
    return;
  }
  try {
    RecordSet = &Session->AddRecordSet(*Design);
    RecordSet->OpenRecord(0);
    RecordSet->Append();
    Reply = RecordUrl(Design->Id, RecordSet->GetRecId(), 0, 0);
    Code = stJsonOk;
  } catch (const std::exception& E) {
    Code = stFailedPage;
    ShowErrorPage(Reply, rsrecpageerror.Text(), StrToHtml(BrowserErrorText(E, Session), true));
  }
}

void THtmlShow::DeleteFormRecord(std::string& Reply) {
  Code = stJsonError;
  Reply.clear();
  const TkxForm* Design = Session->GetFormMan().FindForm(Session->FormId);
  if (!Design || Design->PId > 0) {
    JsonErrorReply(Reply, jeOther, rsnosuchform.Text());
    return;
  }
  if (!Session->GetUserMan().CheckFormDeleting(Session->RoleId, Design->Id)) {
    JsonErrorReply(Reply, jeOther, rsaccessdenied.Text());
    return;
  }
  TSsRecordSet* Made = nullptr;
  if (!Session->FindRecordSet(Session->FormId, Session->RecId, 0)) {
    bool Found = false;
    RunGuarded(
        Reply,
        [&] {
          Made = &Session->AddRecordSet(*Design);
          Made->OpenRecord(Session->RecId, true);
          Found = !Made->Data().IsEmpty();
        },
        nullptr);
    if (!Found) {
      if (Made) Session->FormRecordSets().DeleteRecordSet(Made);
      if (Reply.empty()) JsonErrorReply(Reply, jeOther, rsrecordnotfound.Text());
      return;
    }
  }
  DeleteRecord(Reply, nullptr);
  // A refused delete: the record set opened only for it goes again, or the
  // record page would later take it up as found, without its sub-forms and
  // queries. A successful delete freed it already, hence the lookup.
  if (Made && Session->FindRecordSet(Session->FormId, Session->RecId, 0) == Made) {
    try {
      Session->FormRecordSets().DeleteRecordSet(Made);
    } catch (const std::exception&) {
      // The reply says why nothing was deleted; that is what the list shows.
    }
  }
}

} // namespace kx
