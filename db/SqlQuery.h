// The query dataset over Firebird: rows of a select fetched in pages through a
// read transaction, changes cached in the dataset's log and applied on demand
// through an update transaction, row by row, with the statement each change
// kind gets from GetUpdateSQL (by default the InsertSQL / UpdateSQL /
// DeleteSQL texts; a dataset with none refuses to apply). Statement parameters
// take the values of the columns of the same names in the row being applied;
// "OLD_name" takes the column's old value.
#pragma once

#include "db/DataSet.h"
#include "db/SqlParams.h"
#include "db/Transaction.h"

#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kx {

class TFbConnection;
class TFbStatement;

class TSqlQuery : public TDataSet, private TTransactionClient {
public:
  TSqlQuery();
  ~TSqlQuery() override;

  TFbConnection* Database = nullptr;
  void SetTransaction(TFbTransaction* T);       // reads through it
  void SetUpdateTransaction(TFbTransaction* T); // applies through it
  TFbTransaction* Transaction() const { return FTransaction; }
  TFbTransaction* UpdateTransaction() const { return FUpdateTransaction; }

  std::string SQL;
  std::string InsertSQL, UpdateSQL, DeleteSQL;
  // The ":name" parameters of SQL, rebuilt (keeping values) when SQL changed.
  TParams& Params();
  void SetPacketRecords(size_t N) { PacketRecords = N ? N : 1; }
  // When not empty: a statement that returns blob columns runs in a
  // transaction of the query's own with these parameters (a read-only
  // snapshot), from its execute until its cursor reaches the end or the query
  // closes. A read-committed read-only transaction protects no row version,
  // so a save committed between a row's fetch and the open of its blob can
  // have the blob collected; a snapshot keeps what it saw until it ends.
  std::vector<std::string> BlobSnapshotParams;
  // With a snapshot (above): blob columns are not read at fetch but when a
  // field asks for one, in the snapshot the row was fetched in, which then
  // lasts until the query closes. For a query that serves one page and
  // goes: a page that shows some of the blobs reads only those.
  bool LazyBlobs = false;

  // Runs SQL as a statement without a result set, in the update transaction
  // when there is one, else in the read transaction.
  void ExecSQL();
  int64_t RowsAffected() const { return FRowsAffected; }

  // Applies every logged change not applied yet, in log order, through the
  // update transaction. A failure leaves what was applied before it applied
  // (a rollback of the transaction makes it pending again) and raises.
  void ApplyUpdates();

  // The columns the statement returns (InitFieldDefs overrides read them).
  int SourceColumnCount() const;

protected:
  void InternalOpen() override;
  void InitFieldDefs() override;
  bool FetchRows(size_t Count) override;
  void InternalClose() override;
  // A kept statement that answered an error: the connection's kept
  // statements are dropped and the open prepares afresh, once.
  bool OpenAgainAfter(const std::exception& E) override;
  // Whether the source column Index is read from the fetched row; a column
  // that is not stays Null.
  virtual bool LoadsColumn(int Index) const {
    (void)Index;
    return true;
  }
  // The statement for one change kind; raises when there is none.
  virtual std::string GetUpdateSQL(TUpdateKind Kind);
  // Writes the change of the row being applied (the fields read that row).
  virtual void ApplyRecUpdate(TUpdateKind Kind);
  TFbStatement* Statement() const { return FStmt.get(); }
  Variant LoadPendingValue(int Column, uint64_t Ref) override;

private:
  void TransactionEnded(TFbTransaction* T, bool Committed) override;
  void TransactionDestroyed(TFbTransaction* T) override;
  bool ReadsThrough(const TFbTransaction* T) const override;
  bool FinishReading(const TFbTransaction* T, size_t MaxRows) override;
  // The statement has given its last row: it goes to the connection's kept
  // statements (or is freed), so that an open dataset holds no table.
  void ReleaseStatement();
  void BindFromRow(TFbStatement& S, TUpdateKind Kind);
  // The transaction the statement runs in: the snapshot for a statement with
  // blob columns (when BlobSnapshotParams asks for one), else FTransaction.
  TFbTransaction& ReadTransactionFor(const TFbStatement& S);
  void EndSnapshot() noexcept;

  TFbTransaction* FTransaction = nullptr;
  TFbTransaction* FUpdateTransaction = nullptr;
  std::unique_ptr<TFbTransaction> FSnapshot;
  bool FBlobsPending = false; // rows hold blobs to read in the snapshot
  std::unique_ptr<TFbStatement> FStmt;
  bool FRanKept = false; // the last open ran a kept statement
  // A fetch that failed while the rows were read on for a release
  // (FinishReading), raised by the next FetchRows.
  std::exception_ptr FFetchError;
  int FColumnCount = 0; // of the statement the last open ran
  // The statements of one ApplyUpdates, by their text, freed at its end.
  std::map<std::string, std::unique_ptr<TFbStatement>> FApplyStatements;
  TParams FParams;
  std::string FParamsSql;
  int64_t FRowsAffected = 0;
};

} // namespace kx
