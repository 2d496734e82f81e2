// The commands of a record page's query grids: move the current row, fetch
// the next batch, and, for a query whose rows are plain records of one form
// (simple mode, a source the role may view), open, delete and add such a
// record. A record opened or created here lives in a record set of its own
// for the record page the browser opens next; one that a command made and
// could not use is closed again before the command answers.
#include "base/Formats.h"
#include "base/ReplyStatus.h"
#include "base/TextHelpers.h"
#include "base/Utf8.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "data/SqlSourceFilter.h"
#include "model/FormLayout.h"
#include "model/FormManager.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "model/KxReports.h"
#include "model/KxUsers.h"
#include "render/HtmlShow.h"
#include "render/JsonReplies.h"
#include "render/PageUpdate.h"
#include "render/PostedNumbers.h"
#include "render/RecordMessages.h"
#include "render/RenderMessages.h"
#include "render/RowTargets.h"

namespace kx {

namespace {

constexpr const char* kNoQuery = "QRS=nil or empty query";

// What a query command reads: the query's record set, its source form (for
// the commands that open its records) and the posted row or skip.
struct TQueryCommand {
  TSsRecordSet* Query = nullptr;
  const TkxForm* Source = nullptr;
  int64_t Number = 0;
};

enum class TOwnField { Row, Skip };

// The query of the posted id among the page's queries; NeedSource: one
// whose design is not empty (sources or its own SQL). False with the error
// in Reply.
bool FindQuery(THtmlShow& H, std::string& Reply, int64_t Id, bool NeedSource,
               TSsRecordSet*& Query) {
  Query = Id > 0 && Id <= INT32_MAX ? H.RecordSet->Queries().FindQuery(int32_t(Id)) : nullptr;
  if (!Query || !Query->Report() || (NeedSource && Query->Report()->IsEmpty())) {
    H.JsonErrorReply(Reply, jeOther, kNoQuery);
    return false;
  }
  return true;
}

// The design form of the query's single source. A sub-form's rows belong
// under their main record: a record set of their own would write rows
// without a parent, and no record page shows one.
const TkxForm* SourceForm(TSession& S, const TSsRecordSet& Query) {
  const TkxForm* F = S.GetFormMan().FindForm(Query.Report()->GetSingleSourceId());
  return F && F->PId == 0 ? F : nullptr;
}

// A query grid the page does not show for the role, or shows disabled, has
// no rows to move, fetch, open, delete or add there.
bool IsUsableQuery(const THtmlShow& H, const TSsRecordSet& Query) {
  const TkxQueryGrid* Grid = Query.QueryGrid();
  return !Grid || (H.IsShownForRole(*Grid) && IsControlEnabled(*Grid));
}

// "id", then "row" or "skip", then the checks F, R, T, then the query (and
// its source form with NeedForm) and the row's range.
bool StartQueryCommand(THtmlShow& H, std::string& Reply, const TStringList& Fields, TOwnField Own,
                       bool NeedForm, TQueryCommand& C) {
  H.Code = stJsonError;
  Reply.clear();
  int64_t Id = 0;
  if (!PostedNumber(Fields, "id", Id)) {
    H.JsonErrorReply(Reply, jeOther, "Invalid query id");
    return false;
  }
  if (Own == TOwnField::Row && (!PostedNumber(Fields, "row", C.Number) || C.Number < 1)) {
    H.JsonErrorReply(Reply, jeOther, "Invalid query row");
    return false;
  }
  if (Own == TOwnField::Skip && (!PostedNumber(Fields, "skip", C.Number) || C.Number < 0)) {
    H.JsonErrorReply(Reply, jeOther, "Invalid skip value");
    return false;
  }
  if (!H.CheckRecordCommand(Reply, &Fields, "FRT")) return false;
  if (!FindQuery(H, Reply, Id, NeedForm || Own == TOwnField::Skip, C.Query)) return false;
  if (!IsUsableQuery(H, *C.Query)) {
    H.JsonErrorReply(Reply, jeOther, rsaccessdenied.Text());
    return false;
  }
  if (NeedForm) {
    C.Source = SourceForm(*H.Session, *C.Query);
    if (!C.Source) {
      H.JsonErrorReply(Reply, jeOther, "Fm=nil");
      return false;
    }
  }
  C.Query->TryOpen();
  if (Own == TOwnField::Row) {
    TkxDataSet& D = C.Query->Data();
    if (C.Number > (D.Active() ? int64_t(D.RecordCount()) : 0)) {
      H.JsonErrorReply(Reply, jeOther, "Invalid query row");
      return false;
    }
  }
  return true;
}

void AccessDenied(THtmlShow& H, std::string& Reply) {
  H.JsonErrorReply(Reply, jeOther, rsaccessdenied.Text());
}

// The record of the query's row Id in a record set of its own, after the
// grid's OnCreateForm for a new one.
TSsRecordSet* OpenRowRecord(THtmlShow& H, const TSsRecordSet& Query, const TkxForm& Source,
                            int64_t Id, TSsRecordSet*& Made) {
  TkxQueryGrid* Grid = Query.QueryGrid();
  return OpenTarget(H, Source, Id, Grid, Grid ? Grid->OnCreateForm : TCreateFormEvent(), Made);
}

int64_t CurrentId(TSsRecordSet& Query) {
  return Query.Data().FieldByName("id").AsInteger();
}

} // namespace

void THtmlShow::ScrollQuery(std::string& Reply, const TStringList& Fields) {
  TQueryCommand C;
  if (!StartQueryCommand(*this, Reply, Fields, TOwnField::Row, false, C)) return;
  TSsRecordSet& Page = *RecordSet;
  RunGuarded(Reply, [&] {
    Page.ClearChanges();
    TkxDataSet& D = C.Query->Data();
    const bool Moves = D.RecNo() != C.Number;
    MoveToRow(D, C.Number);
    // Selecting the first row runs the row's handling even when it was the
    // current row already (a move ran it just now).
    if (!Moves && C.Number == 1 && C.Query->ScrollEventsEnabled() && D.AfterScroll)
      D.AfterScroll(D);
    // The queries that follow the moved one were flagged by its handling.
    for (int I = 0; I < Page.Queries().Count(); ++I)
      Page.Queries().GetRecordSet(I)->TryOpen();
    BuildFormReply(*this, Reply, false);
    Code = stJsonOk;
  });
}

void THtmlShow::FetchQueryRows(std::string& Reply, const TStringList& Fields) {
  TQueryCommand C;
  if (!StartQueryCommand(*this, Reply, Fields, TOwnField::Skip, false, C)) return;
  try {
    std::string Rows = RenderQueryGridRows(*C.Query, C.Number);
    Reply = std::move(Rows);
    Code = stJsonOk;
  } catch (const std::exception& E) {
    JsonErrorReply(Reply, jeOther, StrToHtml(BrowserErrorText(E, Session), true));
  }
}

void THtmlShow::EditQueryRecord(std::string& Reply, const TStringList& Fields) {
  TQueryCommand C;
  if (!StartQueryCommand(*this, Reply, Fields, TOwnField::Row, true, C)) return;
  if (!IsQueryEditable(*C.Query)) return AccessDenied(*this, Reply);
  RunGuarded(Reply, [&] {
    TSsRecordSet* Made = nullptr;
    try {
      MoveToRow(C.Query->Data(), C.Number);
      const int64_t Id = CurrentId(*C.Query);
      if (!OpenRowRecord(*this, *C.Query, *C.Source, Id, Made))
        return JsonErrorReply(Reply, jeOther, rsrecordnotfound.Text());
      Reply = RecordUrl(C.Source->Id, Id, 0, 0);
      Code = stJsonOk;
    } catch (...) {
      CloseMade(*this, Made);
      throw;
    }
  });
}

void THtmlShow::DeleteQueryRecord(std::string& Reply, const TStringList& Fields) {
  TQueryCommand C;
  if (!StartQueryCommand(*this, Reply, Fields, TOwnField::Row, true, C)) return;
  if (!IsQueryEditable(*C.Query) ||
      !Session->GetUserMan().CheckFormDeleting(Session->RoleId, C.Source->Id))
    return AccessDenied(*this, Reply);
  TSsRecordSet& Page = *RecordSet;
  RunGuarded(Reply, [&] {
    TSsRecordSet* Made = nullptr;
    try {
      MoveToRow(C.Query->Data(), C.Number);
      const int64_t Id = CurrentId(*C.Query);
      TSsRecordSet* Target = OpenRowRecord(*this, *C.Query, *C.Source, Id, Made);
      if (!Target) return JsonErrorReply(Reply, jeOther, rsrecordnotfound.Text());
      // The page's own record (or a row page's main record) among the
      // query's rows: its deletion frees the page's record set, and this
      // query with it.
      bool PagesOwn = false;
      for (TSsRecordSet* R = &Page; R && !PagesOwn; R = R->GetParent())
        PagesOwn = R == Target;
      Session->ClearRequestParams();
      Session->FormId = C.Source->Id;
      Session->RecId = int32_t(Id);
      DeleteRecord(Reply, nullptr);
      const bool Deleted = Code == stJsonOk;
      // A deleted top-level record took its record set with it.
      if (Deleted) Made = nullptr;
      if (Deleted && PagesOwn) {
        // Nothing of the page is left to update: it goes back, as it does
        // when its record vanished.
        RecordSet = nullptr;
        Reply = JsonObjectText({{"gotoUrl", "back"}, {"gotoOption", int(gtoDefault)}});
        return;
      }
      CloseMade(*this, Made);
      if (TkxQueryGrid* Grid = C.Query->QueryGrid())
        Grid->Refresh();
      else
        Page.ReopenQuery(C.Query->QueryId());
      if (!Deleted) return;
      RecordSet = &Page;
      BuildFormReply(*this, Reply, true);
      Code = stJsonOk;
    } catch (...) {
      CloseMade(*this, Made);
      throw;
    }
  });
}

void THtmlShow::AddQueryRecord(std::string& Reply, const TStringList& Fields) {
  if (!CheckRecordCommand(Reply, &Fields, "FRT")) return;
  TSsRecordSet& Page = *RecordSet;
  const TkxUserManager& Users = Session->GetUserMan();
  // Nothing is added through a query the page hides, disables or shows
  // read-only,
  // nor by a role that may not add to its source form.
  auto MayAdd = [&](TSsRecordSet& Query, const TkxForm& Source) {
    TSsRecordSet* Owner = Query.GetParent() ? Query.GetParent() : &Page;
    return IsUsableQuery(*this, Query) && IsQueryEditable(Query) && Owner->EditStatus() == asOk &&
           Users.CheckFormAdding(Session->RoleId, Source.Id);
  };
  int64_t Id = 0;
  const bool IdPosted = PostedNumber(Fields, "id", Id);
  // Refused before the page's record is saved for it, when the query is known.
  if (IdPosted && Id > 0 && Id <= INT32_MAX) {
    TSsRecordSet* Query = Page.Queries().FindQuery(int32_t(Id));
    const TkxForm* Source = Query && Query->Report() ? SourceForm(*Session, *Query) : nullptr;
    if (Source && !MayAdd(*Query, *Source)) return AccessDenied(*this, Reply);
  }
  if (Page.Data().State() == dsInsert && Page.OwnForm()->ViewType != vtSimpleForm) {
    PostRecord(Reply, Fields, 0, true);
    if (Code != stJsonOk) return;
    Reply.clear();
    Code = stJsonError;
  }
  RecordSet = &Page;
  if (!IdPosted) return JsonErrorReply(Reply, jeOther, "Invalid query id");
  TSsRecordSet* Query = nullptr;
  if (!FindQuery(*this, Reply, Id, true, Query)) return;
  const TkxForm* Source = SourceForm(*Session, *Query);
  if (!Source) return JsonErrorReply(Reply, jeOther, "Fm=nil");
  if (!MayAdd(*Query, *Source)) return AccessDenied(*this, Reply);
  RunGuarded(Reply, [&] {
    TSsRecordSet* Made = nullptr;
    try {
      Made = &Session->AddRecordSet(*Source);
      if (TkxQueryGrid* Grid = Query->QueryGrid(); Grid && Grid->OnCreateForm)
        Grid->OnCreateForm(Grid, Made->OwnForm());
      Made->CallerRecordSet = Query->SelfHandle();
      Made->OpenRecord(0);
      Made->Append();
      // The new record is one the query shows: its filter's "=" values
      // are written into it. A filter that fails is told on the new page.
      const std::string Filter = Query->Report()->GetSingleSourceFilter();
      if (!Trim(Filter).empty()) {
        try {
          TQryAppendRecParser Parser;
          Parser.ExprRecordSet = &Page;
          Parser.TargetRecordSet = Made;
          Parser.ApplyFilter(Filter);
        } catch (const std::exception& E) {
          Made->AddMsg(Query->Report()->Name + ": " + BrowserErrorText(E, Session));
        }
      }
      Made->OpenChildren();
      Reply = RecordUrl(Source->Id, Made->GetRecId(), 0, 0);
      Code = stJsonOk;
    } catch (...) {
      CloseMade(*this, Made);
      throw;
    }
  });
}

} // namespace kx
