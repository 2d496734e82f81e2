// The record behind a lookup box (open it, or add one whose id the box then
// takes when it is saved) and duplicating the page's record, with or
// without the rows of its sub-forms.
//
// A duplicate is made from the saved record: the record is saved, copied
// into memory datasets (one for the record, one per sub-form), and a new
// record is appended and filled from the copies. The copies live only for
// that one command, and the record set's duplication state (which silences
// its form's events) ends on every path.
#include "base/Formats.h"
#include "base/ReplyStatus.h"
#include "base/TextHelpers.h"
#include "data/DBObjectNames.h"
#include "data/KxDataSet.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "model/FormManager.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxShapes.h"
#include "model/KxUsers.h"
#include "render/HtmlShow.h"
#include "render/PostedNumbers.h"
#include "render/RecordMessages.h"
#include "render/RenderMessages.h"
#include "render/RowMessages.h"
#include "render/RowTargets.h"

#include <memory>
#include <vector>

namespace kx {

namespace {

// Element 0 the record, element i + 1 the rows of sub-form i.
using TDupBuffers = std::vector<std::unique_ptr<TkxMemDataSet>>;

void AccessDenied(THtmlShow& H, std::string& Reply) {
  H.JsonErrorReply(Reply, jeOther, rsaccessdenied.Text());
}

// --- lookup records ---

// The lookup box of the posted "id" in the page's form, its source form and
// the rights the command needs; null with the error in Reply.
TkxLookupComboBox* FindLookup(THtmlShow& H, std::string& Reply, const TStringList& Fields,
                              bool Adding, const TkxForm*& Source) {
  int64_t Id = 0;
  if (!PostedNumber(Fields, "id", Id)) {
    H.JsonErrorReply(Reply, jeOther, "Invalid object id");
    return nullptr;
  }
  TkxForm* Form = H.RecordSet->OwnForm();
  auto* Box = Form && Id > 0 && Id <= INT32_MAX
                  ? dynamic_cast<TkxLookupComboBox*>(Form->FindById(int32_t(Id)))
                  : nullptr;
  if (!Box) {
    H.JsonErrorReply(Reply, jeOther, rslookupboxnotfound.Text());
    return nullptr;
  }
  // A sub-form's records belong under their main record.
  Source = H.Session->GetFormMan().FindForm(Box->SourceTId);
  if (!Source || Source->PId > 0) {
    H.JsonErrorReply(Reply, jeOther, "Fm=nil");
    return nullptr;
  }
  // The page offers these only on a box the user may change, for records
  // the role may add or view.
  const TkxUserManager& Users = H.Session->GetUserMan();
  const bool Right = Adding ? Users.CheckFormAdding(H.Session->RoleId, Source->Id)
                            : Users.CheckFormVisible(H.Session->RoleId, Source->Id);
  if (!H.CanChangeControl(*Box) || !Right) {
    AccessDenied(H, Reply);
    return nullptr;
  }
  return Box;
}

// --- duplicates ---

bool Skipped(const TkxField& F) {
  return dynamic_cast<const TkxCounter*>(&F) || dynamic_cast<const TkxObjectField*>(&F);
}

// The stored columns of a picture or a file, copied as they are: the copy
// refers to what the original stores.
std::vector<std::string> StoredColumns(const TkxField& F) {
  const std::string C = FieldColumnName(F.Id);
  if (dynamic_cast<const TkxDBImage*>(&F)) return {C, C + "thumb", C + "dest", C + "src"};
  if (dynamic_cast<const TkxFile*>(&F)) return {C, C + "dest", C + "src", C + "d"};
  return {};
}

void CopyColumn(TDataSet& To, const TDataSet& From, const std::string& Name) {
  TField* T = To.FindField(Name);
  const TField* F = From.FindField(Name);
  if (T && F) T->SetValue(F->Value());
}

// One row of From's current record into a new row of Mem. Every column
// goes, the key and the parent id too, which the copy's structure requires;
// what the new record takes of it is the paste's choice.
void CopyRow(TkxMemDataSet& Mem, TSsRecordSet& From) {
  Mem.Append();
  for (int I = 0; I < Mem.FieldCount(); ++I)
    CopyColumn(Mem, From.Data(), Mem.Fields(I).FieldName());
  Mem.Post();
}

std::unique_ptr<TkxMemDataSet> EmptyCopy(TSsRecordSet& RS) {
  auto Mem = std::make_unique<TkxMemDataSet>();
  CopyToMemDataSet(*Mem, RS.Data(), false);
  Mem->Open();
  return Mem;
}

// Every row of a sub-form, walked without its scroll handling and put back
// on its row on every way out.
void CopyRows(TkxMemDataSet& Mem, TSsRecordSet& Sub) {
  struct TWalk {
    TSsRecordSet& Sub;
    int RecNo;
    ~TWalk() {
      try {
        TkxDataSet& D = Sub.Data();
        D.First();
        if (RecNo > 1) D.MoveBy(RecNo - 1);
      } catch (...) {
      }
      Sub.EnableScrollEvents();
    }
  };
  TkxDataSet& D = Sub.Data();
  Sub.DisableScrollEvents();
  TWalk Walk{Sub, D.RecNo()};
  for (D.First(); !D.Eof(); D.Next())
    CopyRow(Mem, Sub);
}

void CopyToDupBuffers(TSsRecordSet& RS, int Mode, TDupBuffers& Buffers) {
  Buffers.clear();
  Buffers.push_back(EmptyCopy(RS));
  CopyRow(*Buffers[0], RS);
  if (Mode != 2) return;
  for (int I = 0; I < RS.Forms().Count(); ++I) {
    TSsRecordSet& Sub = *RS.Forms().GetRecordSet(I);
    Sub.TryOpen();
    Buffers.push_back(EmptyCopy(Sub));
    if (Sub.Data().Active()) CopyRows(*Buffers.back(), Sub);
  }
}

// Mem's current row into the current (new) record of Into: stored columns
// as they are, a record id the new record's own, every other value as a
// field change (lookups get their text, dependent fields follow).
void PasteRow(const TkxMemDataSet& Mem, TSsRecordSet& Into) {
  for (TkxField* F : Into.OwnForm()->GetFields()) {
    if (Skipped(*F)) continue;
    if (dynamic_cast<TkxRecordId*>(F)) {
      Into.SetFieldValue(*F, Variant(Into.GetRecId()));
      continue;
    }
    const std::vector<std::string> Stored = StoredColumns(*F);
    if (!Stored.empty()) {
      for (const std::string& Name : Stored)
        CopyColumn(Into.Data(), Mem, Name);
      continue;
    }
    if (const TField* V = Mem.FindField(FieldColumnName(F->Id))) Into.SetFieldValue(*F, V->Value());
  }
}

void PasteDupBuffers(TSsRecordSet& RS, int Mode, TDupBuffers& Buffers) {
  struct TFree {
    TDupBuffers& B;
    ~TFree() { B.clear(); }
  } Free{Buffers};
  if (Buffers.empty()) return;
  Buffers[0]->First();
  PasteRow(*Buffers[0], RS);
  if (Mode == 2) {
    for (int I = 0; I < RS.Forms().Count() && size_t(I) + 1 < Buffers.size(); ++I) {
      TSsRecordSet& Sub = *RS.Forms().GetRecordSet(I);
      TkxMemDataSet& Rows = *Buffers[size_t(I) + 1];
      for (Rows.First(); !Rows.Eof(); Rows.Next()) {
        Sub.Append();
        PasteRow(Rows, Sub);
        Sub.Post();
      }
      Sub.Data().First();
    }
  } else if (RS.Forms().Count() > 0) {
    // The copy has no rows of its own: sums over them start from nothing.
    RS.RecalcFieldsBySource("");
  }
}

} // namespace

void THtmlShow::AddObjectRecord(std::string& Reply, const TStringList& Fields) {
  if (!CheckRecordCommand(Reply, &Fields, "R")) return;
  TSsRecordSet& Page = *RecordSet;
  const TkxForm* Source = nullptr;
  TkxLookupComboBox* Box = FindLookup(*this, Reply, Fields, true, Source);
  if (!Box) return;
  RunGuarded(Reply, [&] {
    TSsRecordSet* Made = nullptr;
    try {
      Made = &Session->AddRecordSet(*Source);
      if (Box->OnCreateForm) Box->OnCreateForm(Box, Made->OwnForm());
      Made->CallerRecordSet = Page.SelfHandle();
      Made->CallerControl = Box;
      Made->OpenRecord(0);
      Made->Append();
      Reply = RecordUrl(Source->Id, Made->GetRecId(), 0, 0);
      Code = stJsonOk;
    } catch (...) {
      CloseMade(*this, Made);
      throw;
    }
  });
}

void THtmlShow::EditObjectRecord(std::string& Reply, const TStringList& Fields) {
  if (!CheckRecordCommand(Reply, &Fields, "R")) return;
  TSsRecordSet& Page = *RecordSet;
  const TkxForm* Source = nullptr;
  TkxLookupComboBox* Box = FindLookup(*this, Reply, Fields, false, Source);
  if (!Box) return;
  int64_t RecId = 0;
  if (!PostedNumber(Fields, "rec", RecId))
    return JsonErrorReply(Reply, jeOther, "Invalid record id");
  RunGuarded(Reply, [&] {
    TSsRecordSet* Made = nullptr;
    try {
      TSsRecordSet* Target = OpenTarget(*this, *Source, RecId, Box, Box->OnCreateForm, Made);
      if (!Target) return JsonErrorReply(Reply, jeOther, rsrecordnotfound.Text());
      // A lookup into its own form may name the page's own record: saving
      // it must not make the record its own parent.
      if (Target != &Page) {
        Target->CallerRecordSet = Page.SelfHandle();
        Target->CallerControl = Box;
      }
      Reply = RecordUrl(Source->Id, Target->GetRecId(), 0, 0);
      Code = stJsonOk;
    } catch (...) {
      CloseMade(*this, Made);
      throw;
    }
  });
}

void THtmlShow::DuplicateRecord(std::string& Reply, const TStringList& Fields, int Mode) {
  if (!CheckRecordCommand(Reply, &Fields, "FRTW")) return;
  TSsRecordSet& RS = *RecordSet;
  const TkxForm& Form = *RS.OwnForm();
  // The page offers the duplicate button only for these.
  if (RS.EditStatus() != asOk || Form.ViewType == vtSimpleForm ||
      !Session->GetUserMan().CheckFormAdding(Session->RoleId, Session->GetCurrentFormId()))
    return AccessDenied(*this, Reply);
  PostRecord(Reply, Fields, Mode, true);
  if (Code != stJsonOk) return;
  RecordSet = &RS;
  TDupBuffers Buffers;
  RunGuarded(Reply, [&] {
    CopyToDupBuffers(RS, Mode, Buffers);
    Code = stJsonOk;
  });
  if (Code != stJsonOk) return;
  Reply.clear();
  Code = stJsonError;
  RunGuarded(
      Reply,
      [&] {
        try {
          RS.BeginDuplicate();
          RS.Append();
          RS.OpenChildren();
          PasteDupBuffers(RS, Mode, Buffers);
        } catch (...) {
          // The half-filled copy goes, and the form's events come back
          // before the record set may close.
          Buffers.clear();
          try {
            if (RS.Data().State() == dsInsert) RS.Cancel();
          } catch (...) {
          }
          try {
            RS.EndDuplicate();
          } catch (...) {
          }
          throw;
        }
        const int64_t NewId = RS.GetRecId();
        if (Session->TableId != 0) {
          Session->Row = int32_t(NewId);
          Reply = RecordUrl(Session->FormId, Session->RecId, Session->TableId, Session->Row);
        } else {
          Session->RecId = int32_t(NewId);
          Reply = RecordUrl(Session->FormId, NewId, 0, 0);
        }
        RS.EndDuplicate();
        Session->PageNotice = rsduplicaterecordwascreated.Text();
        Code = stJsonOk;
      },
      RS.IsMainForm() ? &RS : nullptr);
}

} // namespace kx
