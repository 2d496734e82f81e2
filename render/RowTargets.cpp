/*
 * Moves datasets by relative steps and finds or opens record sets; Made marks only a newly opened
 * one, so CloseMade spares those already open.
 */
#include "render/RowTargets.h"

#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "db/DataSet.h"
#include "model/KxForm.h"
#include "render/HtmlShow.h"

#include <exception>

namespace kx {

void MoveToRow(TDataSet& D, int64_t Row) {
  const int Current = D.RecNo();
  // From row 5 to row 2 this moves by -3.
  if (Row != Current) D.MoveBy(int(Row - Current));
}

void CloseMade(THtmlShow& H, TSsRecordSet*& Made) {
  if (!Made) return;
  TSsRecordSet* Gone = Made;
  // Both pointers are cleared first, so a throwing delete leaves neither dangling.
  Made = nullptr;
  if (H.RecordSet == Gone) H.RecordSet = nullptr;
  try {
    H.Session->FormRecordSets().DeleteRecordSet(Gone);
  } catch (const std::exception&) {
  }
}

TSsRecordSet* OpenTarget(THtmlShow& H, const TkxForm& Source, int64_t Id, TkxComponent* Sender,
                         const TCreateFormEvent& OnCreateForm, TSsRecordSet*& Made) {
  if (TSsRecordSet* Open = H.Session->FindRecordSet(Source.Id, Id, 0)) return Open;
  // Set before the handler and open run, so the caller can still close it if either throws.
  Made = &H.Session->AddRecordSet(Source);
  if (OnCreateForm) OnCreateForm(Sender, Made->OwnForm());
  Made->OpenRecord(Id, true);
  if (Made->Data().IsEmpty()) {
    CloseMade(H, Made);
    return nullptr;
  }
  return Made;
}

} // namespace kx
