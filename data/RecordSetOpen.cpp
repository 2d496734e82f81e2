// Opening a record set: a form's records (all, one page, one record, chosen
// fields of one record), a sub-form's rows of its parent's record, a query's
// rows with its position kept, a report page's rows; closing, reopening the
// queries, and the record count of a form list.
#include "data/SessionRecordSets.h"

#include "base/Exceptions.h"
#include "base/PublicErrors.h"
#include "data/DBEngine.h"
#include "data/DBObjectNames.h"
#include "data/DisplayFormats.h"
#include "data/KxConnection.h"
#include "data/QueryPostProcess.h"
#include "data/SqlListPage.h"
#include "data/SqlReports.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "model/KxReports.h"

namespace kx {

namespace {

// Scroll events off for a scope: they come back on every way out.
class TScrollEventsOff {
public:
  explicit TScrollEventsOff(TSsRecordSet& RS) : FRS(RS) { FRS.DisableScrollEvents(); }
  ~TScrollEventsOff() { FRS.EnableScrollEvents(); }
  TScrollEventsOff(const TScrollEventsOff&) = delete;
  TScrollEventsOff& operator=(const TScrollEventsOff&) = delete;

private:
  TSsRecordSet& FRS;
};

} // namespace

std::string TSsRecordSet::FormDeleteSql() const {
  return "delete from " + FormTableName(FForm->Id) + " where id=:id";
}

void TSsRecordSet::AfterFormOpen(bool InstallHandler) {
  TkxDataSet& D = *FDataSet;
  SetFormDisplayFormats(FSession->GetFormMan(), *FForm, D,
                        InstallHandler ? TMissingColumn::Raise : TMissingColumn::Skip);
  if (!InstallHandler) return;
  // Validate decides about required fields, with its own messages.
  for (int I = 0; I < D.FieldCount(); ++I)
    D.Fields(I).Required = false;
  InstallFieldChange();
  if (FForm->IsSubForm()) {
    if (!FRowsCopy) FRowsCopy = std::make_unique<TkxMemDataSet>();
    CopyToMemDataSet(*FRowsCopy, D, true);
    // The copy takes the table's not-null flags; like the dataset it keeps
    // rows Validate has passed (a new row has no "oldid" yet).
    for (int I = 0; I < FRowsCopy->FieldCount(); ++I)
      FRowsCopy->Fields(I).Required = false;
    FRowsView.Bind(FRowsCopy.get());
  }
}

void TSsRecordSet::OpenFormWith(const std::string& Sql, bool InstallHandler, bool OneRecord) {
  {
    TScrollEventsOff Off(*this);
    TkxDataSet& D = *FDataSet;
    D.Close();
    D.SQL = Sql;
    D.DeleteSQL = FormDeleteSql();
    D.Open();
    // Firebird 3's read committed reads can miss a record for a moment while
    // other attachments update and commit it again and again (the version
    // the read goes back to is collected under it). A record that is there
    // is found by a second look; one that is gone costs one more statement.
    if (OneRecord && D.IsEmpty()) {
      D.Close();
      D.Open();
    }
    AfterFormOpen(InstallHandler);
  }
  if (ScrollEventsEnabled()) DoAfterScroll();
}

bool TSsRecordSet::TryOpen() {
  if (!FNeedOpen) return true;
  FNeedOpen = false;
  try {
    if (FReportData) return OpenQuery();
    if (!FForm) return false;
    std::string Extra;
    if (FForm->IsSubForm() && FParent) Extra = SubFormRowsCondition(*FForm, FParent->GetRecId());
    OpenFormWith(SqlSelectStatement(*this, nullptr, true, true, Extra, -1, false, 0, 0, false),
                 true);
    return true;
  } catch (const std::exception& E) {
    if (FReportData) {
      if (FParent) FParent->AddMsg(FReportData->Name + ": " + PublicErrorText(E));
    } else if (FForm) {
      AddMsg(FForm->FormCaption + ": " + PublicErrorText(E));
    }
    return false;
  }
}

void TSsRecordSet::OpenRecords() {
  OpenFormWith(SqlSelectStatement(*this, nullptr, FormRef().UseSelectCondition, false, "", -1,
                                  false, 0, 0, false),
               true);
}

void TSsRecordSet::OpenRecord(int64_t RecId, bool RoleCondition) {
  // Ids are positive and 0 opens none; a negative one (a URL's rec=-1)
  // must not reach the select as -1, which selects every record.
  if (RecId < 0) RecId = 0;
  OpenFormWith(SqlSelectStatement(*this, nullptr, false, false, "", RecId, false, 0, 0, false,
                                  RoleCondition),
               true, RecId > 0);
  FNeedOpen = false;
}

void TSsRecordSet::OpenPage(const TListQuery& Query, const TListWindow& Window) {
  // Off for good: the record set serves one list page and goes.
  DisableScrollEvents();
  TkxDataSet& D = *FDataSet;
  D.Close();
  D.SQL = Query.PageSql(Window);
  if (Window.After) {
    if (TParam* Key = D.Params().FindParam(kListKeyParam)) Key->Value = Window.AfterKey;
    D.Params().Set(kListIdParam, Variant(Window.AfterId));
  }
  D.DeleteSQL = FormDeleteSql();
  // The page reads the blobs it shows (thumbnails, a memo column), not the
  // pictures, files and texts of the rows it does not.
  D.LazyBlobs = true;
  D.Open();
  AfterFormOpen(false);
  FNeedOpen = false;
}

void TSsRecordSet::OpenPage(int64_t Skip, int64_t First, const TkxSortColList* SortCols) {
  TListWindow Window;
  Window.Skip = Skip;
  Window.Rows = First;
  OpenPage(TListQuery(*this, SortCols, FSession->DBase().Connection().OdsMajor() >= 12), Window);
}

void TSsRecordSet::OpenForFields(const std::vector<const TkxField*>& FieldList, int64_t RecId) {
  // Off for good: the record set reads one record and goes.
  DisableScrollEvents();
  TkxDataSet& D = *FDataSet;
  D.Close();
  D.SQL = SqlSelectStatement(*this, &FieldList, false, false, "", RecId, false, 0, 0, false);
  D.Open();
  FNeedOpen = false;
}

void TSsRecordSet::OpenChildren() {
  for (int I = 0; I < FForms->Count(); ++I)
    FForms->GetRecordSet(I)->TryOpen();
  for (int I = 0; I < FQueries->Count(); ++I)
    FQueries->GetRecordSet(I)->TryOpen();
}

int64_t TSsRecordSet::GetRecordCount() {
  if (FormRef().IsSubForm()) return 0;
  std::unique_ptr<TkxDataSet> Q = FSession->DBase().OpenDataSet(
      SqlSelectStatement(*this, nullptr, true, true, "", -1, false, 0, 0, true));
  return Q->IsEmpty() ? 0 : Q->Fields(0).AsInteger();
}

// The display formats, then what the SQL cannot do: the calculated columns,
// the expression filter and a sort on calculated columns.
void TSsRecordSet::AfterQueryOpen() {
  TkxDataSet& D = *FDataSet;
  SetReportDisplayFormats(*FReportData, D);
  CalcQueryFields(*this, D);
  FilterQuery(*this, D);
  SortQuery(*FReportData, D);
}

void TSsRecordSet::PrepareQueryDataSet() {
  TkxDataSet& D = *FDataSet;
  D.Close();
  D.ClearIndexes();
  D.SetIndexName("");
  D.MaxIndexesCount = 100;
}

bool TSsRecordSet::OpenQuery() {
  TkxDataSet& D = *FDataSet;
  const bool KeepPos = HasState(rstKeepPos);
  const bool Simple = FReportData->IsSimpleMode();
  int64_t Pos = 0;
  if (KeepPos && D.Active()) {
    Pos = Simple ? GetRecId() : D.RecNo();
    if (GotoRecId > 0) {
      Pos = GotoRecId;
      GotoRecId = 0;
    }
  }
  PrepareQueryDataSet();
  std::string Sql = SqlReportSelect(*this, *FReportData);
  if (Sql.empty()) return false;
  D.SQL = Sql;
  D.DeleteSQL = "delete from rdb$database";
  {
    TScrollEventsOff Off(*this);
    D.Open();
    AfterQueryOpen();
    if (KeepPos && Pos > 0) {
      if (Simple) {
        D.Locate("id", Variant(Pos));
      } else {
        D.First();
        D.MoveBy(int(Pos - 1));
      }
    }
  }
  if (!Silenced()) FireGrid(&TkxQueryGrid::OnAfterOpen);
  if (ScrollEventsEnabled()) DoAfterScroll();
  if (FParent) {
    TDataSetState St = FParent->Data().State();
    if (St == dsEdit || St == dsInsert) FParent->RecalcFieldsBySource(FReportData->Name);
    FParent->RecalcLabelsBySource(FReportData->Name);
  }
  return true;
}

void TSsRecordSet::OpenReport() {
  // A report page only shows its rows: nothing follows its current row.
  FAfterScrollOff = true;
  FDataSet->AfterScroll = nullptr;
  PrepareQueryDataSet();
  TkxDataSet& D = *FDataSet;
  D.SQL = SqlReportSelect(*this, *FReportData);
  D.DeleteSQL = "delete from rdb$database";
  D.Open();
  AfterQueryOpen();
}

void TSsRecordSet::Close() {
  FDataSet->Close();
  FNeedOpen = true;
  for (int I = 0; I < FForms->Count(); ++I)
    FForms->GetRecordSet(I)->Close();
  for (int I = 0; I < FQueries->Count(); ++I)
    FQueries->GetRecordSet(I)->Close();
}

void TSsRecordSet::RefreshQueries() {
  for (int I = 0; I < FQueries->Count(); ++I) {
    TSsRecordSet* Q = FQueries->GetRecordSet(I);
    if (Q->FQueryGrid && Q->FQueryGrid->ManualRefresh) continue;
    Q->FNeedOpen = true;
    Q->States |= rstKeepPos;
  }
  for (int I = 0; I < FQueries->Count(); ++I) {
    TSsRecordSet* Q = FQueries->GetRecordSet(I);
    Q->TryOpen(); // raises nothing
    Q->States &= ~rstKeepPos;
  }
}

void TSsRecordSet::ReopenQuery(int32_t QueryId) {
  ClearChanges();
  TSsRecordSet* Q = FQueries->FindQuery(QueryId);
  if (!Q) return;
  ChangedQueries.AddUnique(Q);
  Q->FNeedOpen = true;
  Q->TryOpen();
}

} // namespace kx
