#include "sql/KxSQLQuery.h"

#include "base/Exceptions.h"
#include "data/DBEngine.h"
#include "data/KxConnection.h"
#include "data/Session.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "sql/SqlDialect.h"
#include "sql/SqlMessages.h"

#include <vector>

namespace kx {

namespace {

// One generated statement, prepared on first use, with the dataset field
// each of its parameters reads.
class TRowStatement {
public:
  TRowStatement(TFbConnection& Connection, const std::string& Sql) : FStmt(Connection), FSql(Sql) {}

  void Prepare(TFbTransaction& Trans, TDataSet& Rows) {
    if (FStmt.Prepared()) return;
    FStmt.Prepare(Trans, FSql);
    for (size_t I = 0; I < FStmt.Params().Count(); ++I)
      FFields.push_back(
          &Rows.FieldByName(FStmt.Params()[I].Name)); // the dataset's missing-field error
  }
  // The current row's values into the parameters, then run.
  void RunForCurrentRow(TFbTransaction& Trans) {
    for (size_t I = 0; I < FFields.size(); ++I)
      FStmt.Params()[I].Value = FFields[I]->Value();
    FStmt.Execute(Trans);
  }

private:
  TFbStatement FStmt;
  std::string FSql;
  std::vector<TField*> FFields;
};

} // namespace

// --- TMySQLQuery ---

bool TMySQLQuery::HasPendingDelete() {
  for (const TLogEntry& E : Log())
    if (E.Kind == TUpdateKind::ukDelete && !E.Applied) return true;
  return false;
}

// --- TDialectSQLQuery ---

TDialectSQLQuery::TDialectSQLQuery(TSession& ASession, TSsRecordSet* ARecordSet,
                                   const std::string& Sql)
    : Session(ASession), RecordSet(ARecordSet) {
  TkxSQLParser Parser(Session, RecordSet);
  FTranslatedSQL = Parser.Parse(Sql);
  FDataSet = std::make_unique<TMySQLQuery>();
  FDataSet->Name = "SQLQuery";
  FDataSet->UseExecuteBlock = true;
  Session.DBase().AttachDataSet(*FDataSet);
  FDataSet->SQL = FTranslatedSQL;
  FDataSet->InsertSQL = Parser.GetInsertSQL();
  FDataSet->UpdateSQL = Parser.GetUpdateSQL();
  FDataSet->DeleteSQL = Parser.GetDeleteSQL();
  FGeneratorName = Parser.GetGeneratorName();
  UseGenerator = ugAppend;
}

TDialectSQLQuery::~TDialectSQLQuery() {
  FIdField = nullptr;
  FDataSet.reset(); // closes it
}

void TDialectSQLQuery::Open() {
  FIdField = nullptr;
  FDataSet->Open();
  // Scripts may change every column, computed ones included; what the
  // database refuses it says at the write.
  for (int I = 0; I < FDataSet->FieldCount(); ++I) {
    TField& F = FDataSet->Fields(I);
    F.Required = false;
    F.ReadOnly = false;
  }
  FIdField = FDataSet->FindField("id");
}

void TDialectSQLQuery::Append() {
  FDataSet->Append();
  if (UseGenerator != ugAppend || !FIdField) return;
  Variant Id;
  Session.DBase().GenId(Id, FGeneratorName, 1);
  FIdField->SetValue(Id);
}

void TDialectSQLQuery::Delete() {
  // Only a row the database has is deleted there: one appended since the
  // last write just goes. The id is the row's as it was read.
  Variant Id;
  if (FIdField && FDataSet->State() != dsInsert &&
      FDataSet->UpdateStatus() != TUpdateStatus::usInserted)
    Id = FIdField->OldValue();
  FDataSet->Delete();
  if (!Id.IsEmptyOrNull()) FDeletedIds.push_back(Id.AsInteger());
}

void TDialectSQLQuery::CancelUpdates() {
  FDeletedIds.clear();
  FDataSet->CancelUpdates();
}

void TDialectSQLQuery::AssignIds() {
  if (!FIdField || !FDataSet->Active()) return;
  TMySQLQuery& D = *FDataSet;
  TBookmark Here = D.GetBookmark();
  int Count = 0;
  for (D.First(); !D.Eof(); D.Next())
    if (D.UpdateStatus() == TUpdateStatus::usInserted && FIdField->IsNull()) ++Count;
  if (Count > 0) {
    Variant Last;
    Session.DBase().GenId(Last, FGeneratorName, Count);
    // The range ends at Last: the new rows take it in row order.
    int64_t Next = Last.AsInteger() - Count + 1;
    for (D.First(); !D.Eof(); D.Next()) {
      if (D.UpdateStatus() != TUpdateStatus::usInserted || !FIdField->IsNull()) continue;
      D.Edit();
      FIdField->SetValue(Variant(Next++));
      D.Post();
    }
  }
  if (D.BookmarkValid(Here)) D.GotoBookmark(Here);
}

void TDialectSQLQuery::WriteChanges() {
  TDBEngine& Engine = Session.DBase();
  TMySQLQuery& D = *FDataSet;
  if (!D.Active()) {
    Engine.Commit();
    return;
  }
  D.CheckBrowseMode();
  TFbTransaction& Trans = Engine.WriteTrans();
  if (D.UpdateTransaction() != &Trans) D.SetUpdateTransaction(&Trans);
  try {
    // Without an "id" column no delete can be written: say so, as the
    // row-by-row write does, rather than drop it.
    if (!FIdField && D.HasPendingDelete()) D.FieldByName("id");
    if (!FDeletedIds.empty()) {
      TFbStatement Del(Engine.Connection());
      Del.Prepare(Trans, D.DeleteSQL);
      for (int64_t Id : FDeletedIds) {
        for (size_t I = 0; I < Del.Params().Count(); ++I)
          Del.Params()[I].Value = Variant(Id);
        Del.Execute(Trans);
      }
    }
    TRowStatement Ins(Engine.Connection(), D.InsertSQL), Upd(Engine.Connection(), D.UpdateSQL);
    TBookmark Here = D.GetBookmark();
    for (D.First(); !D.Eof(); D.Next()) {
      TUpdateStatus Status = D.UpdateStatus();
      if (Status != TUpdateStatus::usInserted && Status != TUpdateStatus::usModified) continue;
      TRowStatement& S = Status == TUpdateStatus::usInserted ? Ins : Upd;
      S.Prepare(Trans, D);
      S.RunForCurrentRow(Trans);
    }
    if (D.BookmarkValid(Here)) D.GotoBookmark(Here);
  } catch (...) {
    try {
      Trans.Rollback();
    } catch (...) {
    }
    throw;
  }
  Engine.Commit(); // rolls back and raises on failure: the log stays pending
  // Written and committed: every row now is as the database has it.
  D.MergeChangeLog();
}

void TDialectSQLQuery::ApplyUpdates() {
  if (FDataSet->InsertSQL.empty()) throw EDatabaseError(rscannotapplyupdates.Text());
  if (UseGenerator == ugApplyUpdates) AssignIds();
  if (FDataSet->UseExecuteBlock) {
    WriteChanges();
  } else {
    TDBEngine& Engine = Session.DBase();
    Engine.ApplyDataSet(*FDataSet);
    Engine.Commit();
  }
  // Only now is nothing pending any more.
  FDeletedIds.clear();
}

} // namespace kx
