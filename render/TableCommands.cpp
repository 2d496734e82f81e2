// The commands of a record page's sub-form grids: add a row, open a row,
// delete a row, move the grid's current row and fetch the next batch of
// rows. Rows are addressed by their position in the grid (from 1), the
// sub-form by its form id; the page's token is its main record's, so every
// check of the token is made against the sub-form's parent.
//
// A position outside the grid is refused before anything moves: the
// dataset stops at its last row, so a move to row 9 of 5 would act on row 5.
#include "base/Formats.h"
#include "base/ReplyStatus.h"
#include "base/TextHelpers.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "model/FormLayout.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "model/KxUsers.h"
#include "render/HtmlShow.h"
#include "render/JsonReplies.h"
#include "render/PageUpdate.h"
#include "render/PostedNumbers.h"
#include "render/RecordMessages.h"
#include "render/RenderMessages.h"
#include "render/RowMessages.h"
#include "render/RowTargets.h"

#include <algorithm>

namespace kx {

namespace {

// What a table command reads of the request: the sub-form's record set and
// its parent (the page's record set), and the posted row or skip.
struct TTableCommand {
  TSsRecordSet* Sub = nullptr;
  TSsRecordSet* Parent = nullptr;
  int32_t SubId = 0;
  int64_t Number = 0; // "row" or "skip"
};

enum class TOwnField { None, Row, Skip };

// The command's own fields, then the fresh value, the sub-form's record set
// and the parent's token; false with the JSON error in Reply.
bool StartTableCommand(THtmlShow& H, std::string& Reply, const TStringList& Fields, TOwnField Own,
                       TTableCommand& C) {
  H.Code = stJsonError;
  Reply.clear();
  int64_t Id = 0;
  if (!PostedNumber(Fields, "id", Id) || Id <= 0 || Id > INT32_MAX) {
    H.JsonErrorReply(Reply, jeOther, "Invalid table id");
    return false;
  }
  C.SubId = int32_t(Id);
  if (Own == TOwnField::Row && (!PostedNumber(Fields, "row", C.Number) || C.Number < 1)) {
    H.JsonErrorReply(Reply, jeOther, "Invalid table row");
    return false;
  }
  if (Own == TOwnField::Skip && (!PostedNumber(Fields, "skip", C.Number) || C.Number < 0)) {
    H.JsonErrorReply(Reply, jeOther, "Invalid skip value");
    return false;
  }
  int64_t Fresh = 0;
  if (!PostedNumber(Fields, "fresh", Fresh)) {
    H.JsonErrorReply(Reply, jeOther, rsinvalidfreshvalue.Text());
    return false;
  }
  TSession& S = *H.Session;
  C.Sub = S.FindRecordSet(S.FormId, S.RecId, C.SubId);
  C.Parent = C.Sub ? C.Sub->Parent() : nullptr;
  if (!C.Sub || !C.Parent || !C.Sub->OwnForm()) {
    H.JsonErrorReply(Reply, jeRecordSetGone);
    return false;
  }
  if (C.Parent->Fresh != Fresh) {
    H.JsonErrorReply(Reply, jeStalePage);
    return false;
  }
  H.RecordSet = C.Parent;
  // A grid the page does not show for the role, or shows disabled, has no
  // rows to add, open, delete, move or fetch there.
  if (!H.AreRowsOpenToRole(*C.Sub)) {
    H.JsonErrorReply(Reply, jeOther, rsaccessdenied.Text());
    return false;
  }
  C.Sub->TryOpen();
  if (Own == TOwnField::Row) {
    TkxDataSet& D = C.Sub->Data();
    // A row being inserted is a position of its own, after the stored ones.
    const int64_t Rows = D.Active() ? std::max<int64_t>(D.RecordCount(), D.RecNo()) : 0;
    if (C.Number > Rows) {
      H.JsonErrorReply(Reply, jeOther, "Invalid table row");
      return false;
    }
  }
  return true;
}

void AccessDenied(THtmlShow& H, std::string& Reply) {
  H.JsonErrorReply(Reply, jeOther, rsaccessdenied.Text());
}

} // namespace

void THtmlShow::AddTableRow(std::string& Reply, const TStringList& Fields) {
  TTableCommand C;
  if (!StartTableCommand(*this, Reply, Fields, TOwnField::None, C)) return;
  // The page offers the append buttons only for these; a crafted request
  // must not add rows the role may not add.
  const TkxUserManager& Users = Session->GetUserMan();
  if (C.Parent->EditStatus() != asOk || !Users.CheckFormEditing(Session->RoleId, C.SubId) ||
      !Users.CheckFormAdding(Session->RoleId, C.SubId))
    return AccessDenied(*this, Reply);
  RunGuarded(Reply, [&] {
    if (!C.Sub->IsEditing())
      C.Sub->Append();
    else
      Session->PageNotice = rseditrecnotfinished.Text();
    Reply = RecordUrl(Session->FormId, Session->RecId, C.SubId, C.Sub->GetRecId());
    Code = stJsonOk;
  });
}

void THtmlShow::EditTableRow(std::string& Reply, const TStringList& Fields) {
  TTableCommand C;
  if (!StartTableCommand(*this, Reply, Fields, TOwnField::Row, C)) return;
  RunGuarded(Reply, [&] {
    TkxDataSet& D = C.Sub->Data();
    if (D.RecNo() != C.Number) {
      if (!C.Sub->IsEditing())
        MoveToRow(D, C.Number);
      else
        Session->PageNotice = rseditrecnotfinished.Text();
    }
    Reply = RecordUrl(Session->FormId, Session->RecId, C.SubId, C.Sub->GetRecId());
    Code = stJsonOk;
  });
}

void THtmlShow::DeleteTableRow(std::string& Reply, const TStringList& Fields) {
  TTableCommand C;
  if (!StartTableCommand(*this, Reply, Fields, TOwnField::Row, C)) return;
  TkxDataSet& D = C.Sub->Data();
  if (!C.Sub->IsEditing()) {
    MoveToRow(D, C.Number);
  } else if (D.RecNo() != C.Number) {
    JsonErrorReply(Reply, jeOther, rsanotherrecordediting.Text());
    return;
  }
  Session->TableId = C.SubId;
  Session->Row = int32_t(C.Sub->GetRecId());
  C.Parent->ClearChanges();
  // The row goes with its own rights and status checks.
  DeleteRecord(Reply, nullptr);
  if (Code != stJsonOk) return;
  RunGuarded(Reply, [&] {
    RecordSet = C.Parent;
    BuildFormReply(*this, Reply, true);
    Code = stJsonOk;
  });
}

void THtmlShow::ScrollTable(std::string& Reply, const TStringList& Fields) {
  TTableCommand C;
  if (!StartTableCommand(*this, Reply, Fields, TOwnField::Row, C)) return;
  RunGuarded(Reply, [&] {
    C.Parent->ClearChanges();
    if (!C.Sub->IsEditing()) MoveToRow(C.Sub->Data(), C.Number);
    RecordSet = C.Parent;
    BuildFormReply(*this, Reply, false);
    Code = stJsonOk;
  });
}

void THtmlShow::FetchTableRows(std::string& Reply, const TStringList& Fields) {
  TTableCommand C;
  if (!StartTableCommand(*this, Reply, Fields, TOwnField::Skip, C)) return;
  // The rows of a sub-form the role may not view stay with the server, as
  // its first batch does.
  if (!Session->GetUserMan().CheckFormVisible(Session->RoleId, C.SubId))
    return AccessDenied(*this, Reply);
  try {
    std::string Rows = RenderGridRows(*C.Sub, C.Number);
    Reply = std::move(Rows);
    Code = stJsonOk;
  } catch (const std::exception& E) {
    JsonErrorReply(Reply, jeOther, StrToHtml(BrowserErrorText(E, Session), true));
  }
}

} // namespace kx
