#include "db/SqlQuery.h"

#include "base/Exceptions.h"
#include "db/ApplyRetry.h"
#include "db/Connection.h"
#include "db/FbError.h"
#include "db/Statement.h"
#include "db/StatementTimer.h"

#include <string>
#include <unordered_set>
#include <utility>

namespace kx {

namespace {

// Whether an error of a kept statement may be the statement's own staleness
// (another attachment's DDL since it was prepared), so that preparing it
// afresh may help. A statement stopped at its time limit would only take as
// long again, one on a lost attachment (or one given up) fails again at
// once, and a lock conflict has its own retry.
bool WorthPreparingAgain(const std::exception& E) {
  if (dynamic_cast<const EStatementTimeLimit*>(&E) || dynamic_cast<const EDatabaseNoAnswer*>(&E))
    return false;
  if (const auto* Db = dynamic_cast<const EIBDatabaseError*>(&E))
    if (Db->IsConnectionLost()) return false;
  return !IsLockConflictError(E);
}

} // namespace

TSqlQuery::TSqlQuery() = default;

TSqlQuery::~TSqlQuery() {
  try {
    CloseWithoutEvents();
  } catch (...) {
  }
  if (FTransaction) FTransaction->RemoveClient(this);
  if (FUpdateTransaction) FUpdateTransaction->RemoveClient(this);
}

void TSqlQuery::SetTransaction(TFbTransaction* T) {
  if (T == FTransaction) return;
  if (FTransaction && FTransaction != FUpdateTransaction) FTransaction->RemoveClient(this);
  FTransaction = T;
  if (T) T->AddClient(this);
}

void TSqlQuery::SetUpdateTransaction(TFbTransaction* T) {
  if (T == FUpdateTransaction) return;
  if (FUpdateTransaction && FUpdateTransaction != FTransaction)
    FUpdateTransaction->RemoveClient(this);
  FUpdateTransaction = T;
  if (T) T->AddClient(this);
}

void TSqlQuery::TransactionEnded(TFbTransaction* T, bool) {
  // Ending the read transaction closes the cursor on the server; the rows
  // fetched so far stay.
  if (T == FTransaction) {
    if (FStmt) FStmt->CloseCursor();
    EndSnapshot();
  }
}

static bool HasBlobColumns(const TFbStatement& S) {
  for (int I = 0; I < S.ColumnCount(); ++I)
    if (IsBlobType(S.Column(I).DataType)) return true;
  return false;
}

TFbTransaction& TSqlQuery::ReadTransactionFor(const TFbStatement& S) {
  // A statement read through the update transaction sees its own uncommitted
  // writes; it keeps that transaction.
  if (BlobSnapshotParams.empty() || FTransaction == FUpdateTransaction || !HasBlobColumns(S))
    return *FTransaction;
  EndSnapshot();
  auto OnDatabase = [&] {
    try {
      return &FSnapshot->Connection() == Database;
    } catch (const EDatabaseError&) {
      return false; // its connection was freed
    }
  };
  if (!FSnapshot || !OnDatabase()) FSnapshot = std::make_unique<TFbTransaction>(*Database);
  FSnapshot->Params = BlobSnapshotParams;
  FSnapshot->StartTransaction();
  return *FSnapshot;
}

Variant TSqlQuery::LoadPendingValue(int Column, uint64_t Ref) {
  (void)Column;
  if (!Database) throw EDatabaseError(Name + ": no database connection");
  // In the snapshot the row was fetched in while it lasts; else (its read
  // transaction ended it) in the read transaction.
  TFbTransaction* T = FSnapshot && FSnapshot->Active() ? FSnapshot.get() : FTransaction;
  if (!T) throw EDatabaseError(Name + ": no transaction");
  return TFbStatement::ReadBlob(*Database, *T, Ref);
}

void TSqlQuery::EndSnapshot() noexcept {
  FBlobsPending = false;
  if (!FSnapshot || !FSnapshot->Active()) return;
  if (FStmt) FStmt->CloseCursor();
  try {
    // Read only: a commit and a rollback end it alike; a commit is cheaper
    // for the engine to record.
    FSnapshot->Commit();
  } catch (...) {
    try {
      FSnapshot->Rollback();
    } catch (...) {
    }
  }
}

void TSqlQuery::TransactionDestroyed(TFbTransaction* T) {
  if (T == FTransaction) {
    if (FStmt) FStmt->CloseCursor();
    FTransaction = nullptr;
  }
  if (T == FUpdateTransaction) {
    FApplyStatements.clear();
    FUpdateTransaction = nullptr;
  }
}

TParams& TSqlQuery::Params() {
  if (FParamsSql != SQL) {
    TParams Old = std::move(FParams);
    FParams.Clear();
    for (const std::string& N : ParseNamedParams(SQL).Names) {
      if (N.empty() || FParams.FindParam(N)) continue;
      TParam& P = FParams.Add(N);
      if (TParam* O = Old.FindParam(N)) P.Value = O->Value;
    }
    FParamsSql = SQL;
  }
  return FParams;
}

static void CopyParams(TParams& From, TFbStatement& To) {
  for (size_t I = 0; I < To.Params().Count(); ++I)
    if (TParam* P = From.FindParam(To.Params()[I].Name)) To.Params()[I].Value = P->Value;
}

void TSqlQuery::InternalOpen() {
  if (!Database) throw EDatabaseError(Name + ": no database connection");
  if (!FTransaction) throw EDatabaseError(Name + ": no transaction");
  if (SQL.empty()) throw EDatabaseError(Name + ": no SQL statement");
  FFetchError = nullptr;
  FStmt = Database->TakeKeptStatement(SQL);
  FRanKept = FStmt != nullptr;
  if (!FStmt) {
    FStmt = std::make_unique<TFbStatement>(*Database);
    FStmt->Prepare(*FTransaction, SQL);
  }
  if (FStmt->ColumnCount() == 0) {
    FStmt.reset();
    throw EDatabaseError(Name + ": the statement returns no rows: " + SQL);
  }
  CopyParams(Params(), *FStmt);
  try {
    FStmt->Execute(ReadTransactionFor(*FStmt));
  } catch (...) {
    // Not kept: the next open prepares it again.
    FStmt.reset();
    EndSnapshot();
    throw;
  }
  FColumnCount = FStmt->ColumnCount();
  FieldDefs().Clear();
  InitFieldDefs();
}

bool TSqlQuery::OpenAgainAfter(const std::exception& E) {
  if (!FRanKept || !Database || !WorthPreparingAgain(E)) return false;
  // One stale statement means the tables changed under the others too.
  Database->DropKeptStatements();
  return true;
}

void TSqlQuery::ReleaseStatement() {
  if (FStmt && FStmt->Connection()) FStmt->Connection()->KeepStatement(std::move(FStmt));
  FStmt.reset();
}

bool TSqlQuery::ReadsThrough(const TFbTransaction* T) const {
  return T == FTransaction && ((FStmt && FStmt->CursorOpen()) || FBlobsPending);
}

bool TSqlQuery::FinishReading(const TFbTransaction* T, size_t MaxRows) {
  if (!ReadsThrough(T)) return true;
  // Blobs left to read keep their snapshot, and the query its hold.
  if (FBlobsPending) return false;
  try {
    FetchSome(MaxRows);
  } catch (...) {
    // The rows stop here; the next fetch the dataset asks for is told why.
    FFetchError = std::current_exception();
    return false;
  }
  return !ReadsThrough(T);
}

void TSqlQuery::InitFieldDefs() {
  // The names taken so far, ASCII lower case (as IndexOf compares them): a
  // record statement has dozens of columns.
  std::unordered_set<std::string> Taken;
  auto Key = [](std::string S) {
    for (char& Ch : S)
      if (Ch >= 'A' && Ch <= 'Z') Ch = char(Ch + 32);
    return S;
  };
  for (const TFieldDef& D : FieldDefs())
    Taken.insert(Key(D.Name));
  for (int I = 0; I < FStmt->ColumnCount(); ++I) {
    const TColumnInfo& C = FStmt->Column(I);
    std::string N = C.Name.empty() ? "COLUMN" + std::to_string(I + 1) : C.Name;
    // Two result columns of the same name ("ID" of two tables) stay apart.
    std::string Unique = N;
    for (int K = 1; Taken.count(Key(Unique)) > 0; ++K)
      Unique = N + "_" + std::to_string(K);
    Taken.insert(Key(Unique));
    FieldDefs().Add(Unique, C.DataType, C.Size, !C.Nullable);
  }
}

int TSqlQuery::SourceColumnCount() const {
  return Active() ? FColumnCount : 0;
}

bool TSqlQuery::FetchRows(size_t Count) {
  if (FFetchError) std::rethrow_exception(std::exchange(FFetchError, nullptr));
  if (!FStmt) return false;
  int N = FStmt->ColumnCount();
  size_t Width = FieldDefs().Count();
  const bool Lazy = LazyBlobs && FSnapshot && FSnapshot->Active();
  try {
    for (size_t K = 0; K < Count; ++K) {
      if (!FStmt->Fetch()) {
        // Blobs left to read keep the snapshot until the query closes.
        if (!FBlobsPending) EndSnapshot();
        ReleaseStatement();
        return false;
      }
      TRowValues Row = NewFetchedValues();
      std::vector<TPendingValue> Pending;
      for (int C = 0; C < N; ++C) {
        uint64_t Id = 0;
        if (!LoadsColumn(C)) {
          Row.push_back(Variant::Null());
        } else if (Lazy && FStmt->GetBlobId(C, Id)) {
          Row.push_back(Variant::Null());
          Pending.push_back({C, Id});
        } else {
          Row.push_back(FStmt->GetValue(C));
        }
      }
      // Columns added after the statement's own (calculated ones) start Null.
      Row.resize(Width, Variant::Null());
      if (!Pending.empty()) FBlobsPending = true;
      AddFetchedRow(std::move(Row), std::move(Pending));
    }
  } catch (...) {
    EndSnapshot();
    // A statement whose fetch failed (its cursor is closed) is not kept.
    if (FStmt && !FStmt->CursorOpen()) FStmt.reset();
    throw;
  }
  return true;
}

void TSqlQuery::InternalClose() {
  EndSnapshot();
  // The next open of the same text runs it without preparing it again.
  ReleaseStatement();
  FApplyStatements.clear();
}

void TSqlQuery::ExecSQL() {
  if (!Database) throw EDatabaseError(Name + ": no database connection");
  TFbTransaction* T = FUpdateTransaction ? FUpdateTransaction : FTransaction;
  if (!T) throw EDatabaseError(Name + ": no transaction");
  TFbStatement S(*Database);
  S.Prepare(*T, SQL);
  CopyParams(Params(), S);
  S.Execute(*T);
  FRowsAffected = S.RowsAffected();
}

std::string TSqlQuery::GetUpdateSQL(TUpdateKind Kind) {
  const std::string& S = Kind == TUpdateKind::ukInsert   ? InsertSQL
                         : Kind == TUpdateKind::ukModify ? UpdateSQL
                                                         : DeleteSQL;
  if (S.empty()) {
    const char* What = Kind == TUpdateKind::ukInsert   ? "insert"
                       : Kind == TUpdateKind::ukModify ? "update"
                                                       : "delete";
    throw EDatabaseError(Name + ": no " + std::string(What) +
                         " statement to apply the cached changes with");
  }
  return S;
}

void TSqlQuery::BindFromRow(TFbStatement& S, TUpdateKind Kind) {
  for (size_t I = 0; I < S.Params().Count(); ++I) {
    TParam& P = S.Params()[I];
    const std::string& N = P.Name;
    bool Old = N.size() > 4 && (N[0] == 'O' || N[0] == 'o') && (N[1] == 'L' || N[1] == 'l') &&
               (N[2] == 'D' || N[2] == 'd') && N[3] == '_';
    if (Old && FindField(N.substr(4)) && !FindField(N)) {
      P.Value = FindField(N.substr(4))->OldValue();
      continue;
    }
    TField& F = FieldByName(N);
    // A delete removes the row as the database has it.
    P.Value = Kind == TUpdateKind::ukDelete ? F.OldValue() : F.Value();
  }
}

void TSqlQuery::ApplyRecUpdate(TUpdateKind Kind) {
  std::string Sql = GetUpdateSQL(Kind);
  std::unique_ptr<TFbStatement>& S = FApplyStatements[Sql];
  if (!S || !S->Prepared()) {
    S = std::make_unique<TFbStatement>(*Database);
    S->Prepare(*FUpdateTransaction, Sql);
  }
  BindFromRow(*S, Kind);
  S->Execute(*FUpdateTransaction);
}

void TSqlQuery::ApplyUpdates() {
  if (!Active()) return;
  CheckBrowseMode();
  if (!UpdatesPending()) return;
  if (!Database) throw EDatabaseError(Name + ": no database connection");
  if (!FUpdateTransaction) throw EDatabaseError(Name + ": no update transaction");
  if (FAppliedThrough && FAppliedThrough != FUpdateTransaction)
    throw EDatabaseError(Name + ": changes applied through another transaction are not committed");
  FUpdateTransaction->EnsureActive();
  if (!FAppliedThrough) {
    // Noted before the first write, so a rollback after a partial apply
    // makes everything pending again.
    FAppliedThrough = FUpdateTransaction;
    FUpdateTransaction->NoteApplied(this);
  }
  // The statements serve this call's rows and go with it: a dataset holds
  // none of its table between calls, and a write is prepared against the
  // table as it is now (db/Connection.h).
  struct TApplyRowReset {
    TSqlQuery& Q;
    ~TApplyRowReset() {
      Q.SetApplyRow(nullptr);
      Q.FApplyStatements.clear();
    }
  } Reset{*this};
  for (size_t I = 0; I < Log().size(); ++I) {
    TLogEntry& E = Log()[I];
    if (E.Applied) continue;
    SetApplyRow(E.Row);
    ApplyRecUpdate(E.Kind);
    MarkApplied(E);
  }
}

} // namespace kx
