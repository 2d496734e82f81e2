// The dataset: rows held in memory with a cursor, the states inactive /
// browse / edit / insert, before- and after-events in the class library's
// order, bookmarks, Locate, an in-memory sort index, and a log of cached
// changes that is applied later (SQL datasets) or simply kept (in-memory
// datasets). Rows come from a derived class in pages as the cursor needs them.
#pragma once

#include "db/DataSetTypes.h"

#include "base/Variant.h"
#include "db/Fields.h"
#include "db/RowStore.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class TFbTransaction;

enum class TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };
enum class TUpdateKind { ukModify, ukInsert, ukDelete };

struct TBookmark {
  uint64_t RowId = 0; // 0: no bookmark
  explicit operator bool() const { return RowId != 0; }
};

using TDataSetNotifyEvent = std::function<void(TDataSet&)>;

class TDataSet {
public:
  TDataSet();
  virtual ~TDataSet();
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;

  std::string Name; // for messages

  // --- structure ---
  TFieldDefs& FieldDefs() { return FFieldDefs; }
  const TFieldDefs& FieldDefs() const { return FFieldDefs; }
  int FieldCount() const { return int(FFields.size()); }
  TField& Fields(int I) const;
  TField* FindField(std::string_view Name) const;   // ASCII case-insensitive
  TField& FieldByName(std::string_view Name) const; // raises "Field not found: ..."
  // Names this data set's columns as the last opening made them, unique in
  // the process (0 before the first opening): a position found under one
  // layout holds while the layout stays.
  uint64_t FieldLayout() const { return FLayoutId; }

  // --- opening and state ---
  void Open();
  void Close();
  void SetActive(bool A) { A ? Open() : Close(); }
  bool Active() const { return FState != TDataSetState::dsInactive; }
  TDataSetState State() const { return FState; }
  bool Modified() const { return FModified; }
  bool IsEmpty() const;

  // --- navigation ---
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  int MoveBy(int Distance); // the distance actually moved
  // MoveBy(RecordNo - RecNo()) for any RecordNo a script passes.
  int MoveTo(int RecordNo) { return MoveBy(ClampedMoveDistance(RecordNo, RecNo())); }
  bool Bof() const { return FBof; }
  bool Eof() const { return FEof; }
  int RecNo() const;        // 1-based; 0 when empty
  void SetRecNo(int RecNo); // moves with scroll events
  int RecordCount();        // every row, fetching the rest first
  bool Locate(std::string_view KeyFields, const Variant& KeyValues, TLocateOptions Options = 0);
  TBookmark GetBookmark() const;
  void GotoBookmark(TBookmark B);
  bool BookmarkValid(TBookmark B) const;
  // Fetches every row still on the server.
  void FetchAll();
  // Fetches at most about MaxRows more of them (whole packets); true when
  // none are left.
  bool FetchSome(size_t MaxRows);

  // --- editing ---
  void Append();
  void Insert();
  void Edit();
  void Post();
  void Cancel();
  void Delete();
  // Deletes, in one pass, the rows for which Drop gives true: Drop is called
  // for every row from the first on with the cursor on it, and the rows go
  // once all are visited (after an error in Drop, those marked before it).
  // Each is logged as Delete logs it; no event fires. Ends on the first row.
  // A walk of Delete calls costs a shift of the later rows per row.
  void DeleteRows(const std::function<bool()>& Drop);
  // Reads every row in cursor order without moving the cursor: while Visit
  // runs, the fields read that row (the row being edited or inserted with
  // its current values, the insert buffer at the place it will take). The
  // state, the cursor and the events stay untouched, so an edit under way
  // is neither posted nor cancelled. Stops when Visit gives false.
  void ReadRows(const std::function<bool()>& Visit);
  // Posts a modified row or cancels an unmodified one when editing.
  void CheckBrowseMode();
  // Marks the row being edited as changed (what changed lives elsewhere,
  // say in rows of another dataset that belong to it); nothing in browse.
  void MarkModified() {
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) FModified = true;
  }

  // --- events ---
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent OnNewRecord;
  // Display updates: no controls are attached here, the count is kept for
  // callers that pair the two.
  void DisableControls() { ++FControlsDisabled; }
  void EnableControls() {
    if (FControlsDisabled > 0) --FControlsDisabled;
  }
  bool ControlsDisabled() const { return FControlsDisabled > 0; }

  // --- sort index ---
  // Fields and DescFields are ";"-separated column names.
  void AddIndex(const std::string& IndexName, const std::string& Fields,
                const std::string& DescFields = "");
  void ClearIndexes(); // drops the definitions and goes back to the fetched order
  // Makes an index current ("" for the fetched order): rows are fetched and
  // sorted, the cursor stays on its row.
  void SetIndexName(const std::string& IndexName);
  const std::string& IndexName() const { return FIndexName; }
  int MaxIndexesCount = 100;

  // --- cached changes ---
  TUpdateStatus UpdateStatus() const; // of the current row
  bool UpdatesPending() const;        // changes not applied yet
  size_t ChangeCount() const;         // logged changes, applied or not
  // Reverts every change not applied yet.
  void CancelUpdates();
  // Forgets the log: every row counts as fetched as it is now.
  void MergeChangeLog();
  // False: edits and deletes leave no log entry (a search of the log each),
  // for walks that change every row of a dataset whose changes are never
  // applied. Deleted rows stay alive until the log is merged or the dataset
  // closes, as entries logged before may still name them.
  bool LogChanges = true;

  // After a rollback of the transaction the changes were applied through:
  // they stay pending, and the dataset leaves that transaction's list, so a
  // later apply of another dataset does not replay them.
  void LeaveApplyTransaction();
  // Called by the transaction the changes were applied through.
  void ApplyTransactionEnded(TFbTransaction* T, bool Committed);
  void ApplyTransactionDestroyed(TFbTransaction* T);

  // --- for TField ---
  const Variant& GetFieldValue(int Index) const;
  // Every value of the row GetFieldValue reads, by field index; empty
  // without a row, and while some of the row's values are not read yet
  // (read them through their fields).
  std::span<const Variant> CurrentValues() const;
  const Variant& GetOldFieldValue(int Index) const;
  void SetFieldValue(int Index, const Variant& V); // V already converted
  // Whether the value of field Index in the current row is still to be read
  // (it is no Null then), with the reference the source gave for it (a
  // blob's id: the same id, the same bytes, while the row's version lasts).
  bool PendingRef(int Index, uint64_t& Ref) const;

protected:
  // A row's values: from the dataset's row store when the width is the
  // dataset's, so fetched rows sit side by side in large blocks.
  using TRowValues = std::vector<Variant, TRowAllocator<Variant>>;
  // A value the source left to be read when asked for (a blob), by the
  // reference the source gave for it.
  struct TPendingValue {
    int Column;
    uint64_t Ref;
  };
  struct TRow {
    uint64_t Id = 0;
    TRowValues Values;
    std::unique_ptr<std::vector<Variant>> Old; // null: Old equals Values
    TUpdateStatus Status = TUpdateStatus::usUnmodified;
    // Values not read yet; null when every value is there.
    std::unique_ptr<std::vector<TPendingValue>> Pending;
  };
  struct TLogEntry {
    TRow* Row;
    TUpdateKind Kind;
    bool Applied = false;
    std::unique_ptr<std::vector<Variant>> SavedOld; // the row's Old before it was applied
  };

  // Closes without firing events: destructors use it, since the handlers'
  // owners may already be gone.
  void CloseWithoutEvents();
  // Opens the source and defines FieldDefs (through InitFieldDefs).
  virtual void InternalOpen() = 0;
  // Defines the columns; overrides may add columns after the source's own.
  virtual void InitFieldDefs() {}
  // Adds up to Count rows through AddFetchedRow; false when the source is done.
  virtual bool FetchRows(size_t Count) {
    (void)Count;
    return false;
  }
  virtual void InternalClose() {}
  // An open that failed with E (its source closed again): true when it is
  // worth one more try from the start, asked once per Open.
  virtual bool OpenAgainAfter(const std::exception& E) {
    (void)E;
    return false;
  }
  // Removes the current row; overrides run it and then may reset what stays.
  virtual void InternalDelete();
  // Rows fetched per page while the cursor moves.
  size_t PacketRecords = 100;

  void AddFetchedRow(TRowValues&& Values);
  // The same with values left to read when a field asks for them.
  void AddFetchedRow(TRowValues&& Values, std::vector<TPendingValue>&& Pending);
  // Reads a value AddFetchedRow left pending; raises when it cannot.
  virtual Variant LoadPendingValue(int Column, uint64_t Ref);
  // Reads the pending values of R (of Column only, or all with -1), and of
  // every row.
  void ResolvePending(TRow& R, int Column) const;
  void ResolveAllPending();
  // An empty row with room for every column, to fill and give to AddFetchedRow.
  TRowValues NewFetchedValues();
  // Prepares an empty value row of the right width.
  TRowValues NewValueRow();

  // Cached-update log walking for appliers (TSqlQuery).
  std::vector<TLogEntry>& Log() { return FLog; }
  // Makes Row the row the fields read while an entry is applied.
  void SetApplyRow(TRow* R) { FApplyRow = R; }
  void MarkApplied(TLogEntry& E);
  TFbTransaction* FAppliedThrough = nullptr;

  TRow* CurrentRow() const; // the insert buffer, the row under the cursor or null

private:
  void CheckActive() const;
  void CheckBrowse(const char* Operation) const;
  bool EnsureRow(size_t Index); // fetches until Index exists
  bool FetchMore();
  void DoScrollTo(int64_t Index, bool Before = true);
  void BuildFields();
  void InsertOrAppend(bool Append);
  void ApplySort();
  TLogEntry* PendingEntry(TRow* R);
  bool HasEntry(TRow* R) const;
  void RemoveEntries(TRow* R, bool OnlyUnapplied);
  // Logs the delete of a row that has left FRows (or forgets the row).
  void LogDeletedRow(std::unique_ptr<TRow> Owned);
  void Fire(const TDataSetNotifyEvent& E) {
    if (E) E(*this);
  }

  struct TIndexDef {
    std::string Name, Fields, DescFields;
  };

  TFieldDefs FFieldDefs;
  std::vector<std::unique_ptr<TField>> FFields;
  uint64_t FLayoutId = 0;
  TRowStore FRowStore;                         // before the rows: they give their slots back to it
  std::vector<std::unique_ptr<TRow>> FRows;    // visible rows in cursor order
  std::vector<std::unique_ptr<TRow>> FDeleted; // deleted rows still in the log
  std::vector<TLogEntry> FLog;
  std::unique_ptr<TRow> FInsertRow;
  std::vector<Variant> FEditBackup;
  int64_t FCur = -1;      // index in FRows
  int64_t FInsertAt = -1; // where the insert buffer goes on post
  uint64_t FNextRowId = 1;
  TDataSetState FState = TDataSetState::dsInactive;
  bool FModified = false;
  bool FBof = true, FEof = true;
  bool FAllFetched = true;
  int FControlsDisabled = 0;
  TRow* FApplyRow = nullptr;
  std::vector<TIndexDef> FIndexes;
  std::string FIndexName;
};

} // namespace kx
