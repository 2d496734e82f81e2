/*
 * Keeps fetched rows in memory, moves a cursor over them and logs edits until a transaction has
 * applied and committed them. Rows arrive in packets through FetchRows as the cursor needs them.
 * Field reads go to FApplyRow if set, else to FInsertRow while inserting, else to the row at FCur.
 * A row's Values are the present state, Old is the state the database has, and FEditBackup the
 * state before the running edit. Log entries point at rows, so rows are held by unique_ptr and
 * deleted ones move to FDeleted, which keeps their addresses valid through sorts, inserts and
 * erases.
 */
#include "db/DataSet.h"

#include "base/Exceptions.h"
#include "db/Transaction.h"
#include "db/ValueConvert.h"

#include <algorithm>
#include <atomic>
#include <iterator>

namespace kx {

namespace {

// Splits a semicolon list, trims spaces and drops empty parts: "A; B;;C " gives A, B and C. Tabs
// are not trimmed.
std::vector<std::string> SplitNames(std::string_view S) {
  std::vector<std::string> R;
  size_t Start = 0;
  while (Start <= S.size()) {
    size_t End = S.find(';', Start);
    if (End == std::string_view::npos) End = S.size();
    std::string_view Part = S.substr(Start, End - Start);
    while (!Part.empty() && Part.front() == ' ')
      Part.remove_prefix(1);
    while (!Part.empty() && Part.back() == ' ')
      Part.remove_suffix(1);
    if (!Part.empty()) R.emplace_back(Part);
    // After the last part Start becomes S.size() + 1, which ends the loop.
    Start = End + 1;
  }
  return R;
}

// Puts the values saved before an edit back, leaving Saved empty.
template <class TValues>
void RestoreValues(TValues& Values, std::vector<Variant>& Saved) {
  // The row's values use the row store's allocator and Saved does not, so the elements are moved
  // across one by one; the two buffers cannot be swapped.
  Values.assign(std::make_move_iterator(Saved.begin()), std::make_move_iterator(Saved.end()));
  Saved.clear();
}

} // namespace

TDataSet::TDataSet() = default;

TDataSet::~TDataSet() {
  // Without this the transaction would later report its end to a destroyed data set. Close is not
  // called here, so no close events fire from the destructor.
  if (FAppliedThrough) FAppliedThrough->ForgetApplied(this);
}

// --- structure ---

TField& TDataSet::Fields(int I) const {
  if (I < 0 || size_t(I) >= FFields.size())
    throw EDatabaseError(Name + ": field index " + std::to_string(I) + " out of range");
  return *FFields[size_t(I)];
}

// Compares byte by byte and folds only A to Z, independent of the locale, so letters outside ASCII
// must match exactly. The first field that matches wins; null means none does.
TField* TDataSet::FindField(std::string_view FieldName) const {
  for (const auto& F : FFields) {
    const std::string& N = F->FieldName();
    if (N.size() != FieldName.size()) continue;
    bool Same = true;
    for (size_t I = 0; I < N.size() && Same; ++I) {
      char X = N[I], Y = FieldName[I];
      if (X >= 'A' && X <= 'Z') X = char(X + 32);
      if (Y >= 'A' && Y <= 'Z') Y = char(Y + 32);
      Same = X == Y;
    }
    if (Same) return F.get();
  }
  return nullptr;
}

TField& TDataSet::FieldByName(std::string_view FieldName) const {
  if (TField* F = FindField(FieldName)) return *F;
  throw EDatabaseError((Name.empty() ? std::string() : Name + ": ") + "Field not found: \"" +
                       std::string(FieldName) + "\"");
}

// Replaces the TField objects on each opening, so pointers and references to fields from an
// earlier one dangle afterwards. Close leaves the fields in place.
void TDataSet::BuildFields() {
  // Data sets open on many threads; the counter only has to give each
  // opening a number no other one got.
  static std::atomic<uint64_t> Layouts{0};
  FLayoutId = ++Layouts;
  FFields.clear();
  for (size_t I = 0; I < FFieldDefs.Count(); ++I)
    FFields.push_back(std::make_unique<TField>(*this, FFieldDefs[I], int(I)));
}

TDataSet::TRowValues TDataSet::NewValueRow() {
  return TRowValues(FFieldDefs.Count(), Variant::Null(), TRowAllocator<Variant>(&FRowStore));
}

// Reserves the whole row at once. That asks the store for one block of Count() * sizeof(Variant)
// bytes, the size Open passes to FRowStore.Reset, and spares regrowth while the values are
// appended.
TDataSet::TRowValues TDataSet::NewFetchedValues() {
  TRowValues V{TRowAllocator<Variant>(&FRowStore)};
  V.reserve(FFieldDefs.Count());
  return V;
}

// --- opening ---

void TDataSet::Open() {
  if (Active()) return;
  Fire(BeforeOpen);
  FRows.clear();
  FDeleted.clear();
  FLog.clear();
  FInsertRow.reset();
  FModified = false;
  // Brings a failed opening back to the inactive state. Rows are cleared before the store is
  // reset, as their values live in its blocks. An error from InternalClose is swallowed so that
  // the one which made the opening fail is reported.
  auto Undo = [this] {
    FState = TDataSetState::dsInactive;
    FRows.clear();
    FRowStore.Reset(0);
    FAllFetched = true;
    try {
      InternalClose();
    } catch (...) {
    }
  };
  // At most two rounds: Again is true in the first alone, so OpenAgainAfter can grant one retry.
  // BeforeOpen lies outside the loop and fires once.
  for (bool Again = true;; Again = false) {
    FAllFetched = false;
    try {
      InternalOpen();
      BuildFields();
      // The row size is known only after InternalOpen, and the store must have it before FetchMore
      // makes the first rows.
      FRowStore.Reset(FFieldDefs.Count() * sizeof(Variant));
      FState = TDataSetState::dsBrowse;
      FetchMore();
      break;
    } catch (const std::exception& E) {
      Undo();
      if (Again && OpenAgainAfter(E)) continue;
      throw;
    } catch (...) {
      Undo();
      throw;
    }
  }
  FCur = FRows.empty() ? -1 : 0;
  FBof = true;
  FEof = FRows.empty();
  // A sort needs every row, so opening with an index set reads the whole result instead of the
  // first packet.
  if (!FIndexName.empty()) ApplySort();
  Fire(AfterOpen);
  if (!IsEmpty()) Fire(AfterScroll);
}

// Drops changes that were not applied; nothing is posted here. BeforeClose fires while the rows
// can still be read, and AfterClose when the data set is already inactive.
void TDataSet::Close() {
  if (!Active()) return;
  Fire(BeforeClose);
  // The row being inserted also takes its values from the row store, so it must go before the
  // store is reset below.
  FInsertRow.reset();
  FEditBackup.clear();
  InternalClose();
  FRows.clear();
  FDeleted.clear();
  FLog.clear();
  FRowStore.Reset(0); // the rows are gone: their blocks go back
  if (FAppliedThrough) {
    FAppliedThrough->ForgetApplied(this);
    FAppliedThrough = nullptr;
  }
  FCur = -1;
  FBof = FEof = true;
  FAllFetched = true;
  FModified = false;
  FState = TDataSetState::dsInactive;
  Fire(AfterClose);
}

// The handlers are cleared for good, not put back after closing; a later Open fires none of them
// unless they are set again.
void TDataSet::CloseWithoutEvents() {
  for (TDataSetNotifyEvent* E :
       {&BeforeOpen, &AfterOpen, &BeforeClose, &AfterClose, &BeforeInsert, &AfterInsert,
        &BeforeEdit, &AfterEdit, &BeforePost, &AfterPost, &BeforeCancel, &AfterCancel,
        &BeforeDelete, &AfterDelete, &BeforeScroll, &AfterScroll, &OnNewRecord})
    *E = nullptr;
  for (auto& F : FFields)
    F->OnChange = nullptr;
  Close();
}

bool TDataSet::IsEmpty() const {
  if (FState == TDataSetState::dsInsert) return false;
  return FRows.empty();
}

void TDataSet::CheckActive() const {
  if (!Active())
    throw EDatabaseError("Operation cannot be performed on an inactive dataset" +
                         (Name.empty() ? std::string() : " (" + Name + ")"));
}

void TDataSet::CheckBrowse(const char* Operation) const {
  if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
    throw EDatabaseError(std::string(Operation) + ": dataset \"" + Name +
                         "\" is not in an edit or insert state.");
}

// Reads one packet and tells whether rows were added. FetchRows returning false means the source
// is at its end, yet that last packet may still have brought rows, so the answer comes from the
// row count.
bool TDataSet::FetchMore() {
  if (FAllFetched) return false;
  size_t Before = FRows.size();
  if (!FetchRows(PacketRecords)) FAllFetched = true;
  return FRows.size() > Before;
}

// Reads packets until the row at Index exists or the source ends. False means the result has no
// such row.
bool TDataSet::EnsureRow(size_t Index) {
  while (Index >= FRows.size() && !FAllFetched)
    FetchMore();
  return Index < FRows.size();
}

// Checks the count between packets, so it may pass MaxRows: if each packet brings 40 rows, a
// MaxRows of 100 reads 120. Returns true once everything has been fetched.
bool TDataSet::FetchSome(size_t MaxRows) {
  for (size_t Read = 0; !FAllFetched && Read < MaxRows;) {
    const size_t Before = FRows.size();
    FetchMore();
    Read += FRows.size() - Before;
  }
  return FAllFetched;
}

void TDataSet::FetchAll() {
  while (!FAllFetched)
    FetchMore();
}

void TDataSet::AddFetchedRow(TRowValues&& Values) {
  auto R = std::make_unique<TRow>();
  R->Id = FNextRowId++;
  R->Values = std::move(Values);
  FRows.push_back(std::move(R));
}

void TDataSet::AddFetchedRow(TRowValues&& Values, std::vector<TPendingValue>&& Pending) {
  AddFetchedRow(std::move(Values));
  // Pending stays null unless values were left unread; the rest of the code takes null to mean
  // that the row is complete.
  if (!Pending.empty())
    FRows.back()->Pending = std::make_unique<std::vector<TPendingValue>>(std::move(Pending));
}

Variant TDataSet::LoadPendingValue(int, uint64_t) {
  throw EDatabaseError(Name + ": a value was left to read, but the dataset cannot read it");
}

// Loads the values the source left unread, for one column or, with a negative Column, for the
// whole row. Being const, it lets plain field reads load values on demand.
void TDataSet::ResolvePending(TRow& R, int Column) const {
  if (!R.Pending) return;
  // Reading a value the source left is no change of the dataset's own.
  auto& Self = const_cast<TDataSet&>(*this);
  std::vector<TPendingValue>& P = *R.Pending;
  for (size_t I = 0; I < P.size();) {
    if (Column >= 0 && P[I].Column != Column) {
      ++I;
      continue;
    }
    // The value is loaded before its entry is erased, so if the load throws, the entry stays and a
    // later read tries again.
    Variant V = Self.LoadPendingValue(P[I].Column, P[I].Ref);
    if (size_t(P[I].Column) < R.Values.size()) R.Values[size_t(P[I].Column)] = std::move(V);
    P.erase(P.begin() + std::ptrdiff_t(I));
  }
  if (P.empty()) R.Pending.reset();
}

void TDataSet::ResolveAllPending() {
  for (auto& R : FRows)
    if (R->Pending) ResolvePending(*R, -1);
}

TDataSet::TRow* TDataSet::CurrentRow() const {
  if (FState == TDataSetState::dsInsert) return FInsertRow.get();
  if (FCur < 0 || size_t(FCur) >= FRows.size()) return nullptr;
  return FRows[size_t(FCur)].get();
}

// --- navigation ---

void TDataSet::CheckBrowseMode() {
  CheckActive();
  // Called before moving, locating or sorting, so that these start in browse state. A changed
  // record is posted and an untouched one cancelled, so a new row nobody filled in vanishes. If
  // Post throws, the caller stops before it has moved.
  if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) {
    if (FModified)
      Post();
    else
      Cancel();
  }
}

void TDataSet::First() {
  CheckBrowseMode();
  Fire(BeforeScroll);
  FCur = FRows.empty() ? -1 : 0;
  FBof = true;
  FEof = FRows.empty();
  Fire(AfterScroll);
}

void TDataSet::Last() {
  CheckBrowseMode();
  Fire(BeforeScroll);
  // The last row is unknown until the source ends, so this reads everything.
  FetchAll();
  FCur = int64_t(FRows.size()) - 1;
  FEof = true;
  FBof = FRows.empty();
  Fire(AfterScroll);
}

// Moves by up to Distance rows and returns how many were really passed, negative when going back.
// With 10 rows and FCur at 8, MoveBy(5) aims at 13, stops at 9, sets FEof and returns 1.
int TDataSet::MoveBy(int Distance) {
  CheckBrowseMode();
  if (Distance == 0) return 0;
  Fire(BeforeScroll);
  if ((Distance > 0 && FEof) || (Distance < 0 && FBof) || FRows.empty()) return 0;
  int64_t Target = FCur + Distance;
  if (Distance > 0) {
    FBof = false;
    if (!EnsureRow(size_t(Target))) {
      Target = int64_t(FRows.size()) - 1;
      FEof = true;
    } else {
      FEof = false;
    }
  } else {
    FEof = false;
    if (Target < 0) {
      Target = 0;
      FBof = true;
    } else {
      FBof = false;
    }
  }
  int Moved = int(Target - FCur);
  FCur = Target;
  Fire(AfterScroll);
  return Moved;
}

int TDataSet::RecNo() const {
  // Record numbers count from 1. While inserting, this is the place the new row will take; with no
  // rows FCur is -1 and the result 0.
  if (FState == TDataSetState::dsInsert) return int(FInsertAt + 1);
  return int(FCur + 1);
}

void TDataSet::DoScrollTo(int64_t Index, bool Before) {
  if (Before) Fire(BeforeScroll);
  FCur = Index;
  FBof = FEof = false;
  Fire(AfterScroll);
}

void TDataSet::SetRecNo(int Rec) {
  CheckBrowseMode();
  // Rec is tested first because Rec - 1 would otherwise wrap to a huge index as size_t and make
  // EnsureRow read the whole source.
  if (Rec < 1 || !EnsureRow(size_t(Rec - 1)))
    throw EDatabaseError(Name + ": record number " + std::to_string(Rec) + " out of range");
  if (Rec - 1 == FCur) return;
  DoScrollTo(Rec - 1);
}

// Reads all remaining rows to count them. A row still being inserted is not counted, as it joins
// FRows in Post.
int TDataSet::RecordCount() {
  if (!Active()) return 0;
  FetchAll();
  return int(FRows.size());
}

// Searches from the first row whatever the current one is, and reads packets only up to the match.
// Returns false and leaves the cursor where it was when nothing matches. A single key may be given
// plain; several need an array with one value per field.
bool TDataSet::Locate(std::string_view KeyFields, const Variant& KeyValues,
                      TLocateOptions Options) {
  CheckBrowseMode();
  std::vector<std::string> Names = SplitNames(KeyFields);
  if (Names.empty()) throw EDatabaseError(Name + ": Locate without key fields");
  std::vector<int> Cols;
  for (const std::string& N : Names)
    Cols.push_back(FieldByName(N).Index());
  std::vector<Variant> Keys;
  if (Names.size() == 1 && !KeyValues.IsArray()) {
    Keys.push_back(KeyValues);
  } else if (KeyValues.IsArray() && KeyValues.GetArray().size() == Names.size()) {
    Keys = KeyValues.GetArray();
  } else {
    throw EDatabaseError(Name + ": Locate needs one value per key field");
  }
  // Keys in the columns' types; a key that cannot be such a value matches nothing.
  std::vector<Variant> Conv(Keys.size());
  for (size_t K = 0; K < Keys.size(); ++K) {
    const TField& F = *FFields[size_t(Cols[K])];
    try {
      Conv[K] = ConvertToFieldType(Keys[K], F.DataType(), F.FieldName());
    } catch (const EDatabaseError&) {
      return false;
    }
  }
  // Both options act on string values alone, and a partial match applies to each string key, not
  // just the last.
  bool NoCase = Options & LocateOptionBit(loCaseInsensitive),
       Partial = Options & LocateOptionBit(loPartialKey);
  for (size_t I = 0; EnsureRow(I); ++I) {
    TRow& R = *FRows[I];
    bool Match = true;
    for (size_t K = 0; K < Cols.size() && Match; ++K) {
      // Loads just the key column, so other unread values stay unread during the search.
      if (R.Pending) ResolvePending(R, Cols[K]);
      const Variant& V = R.Values[size_t(Cols[K])];
      const Variant& Key = Conv[K];
      if (V.IsString() && Key.IsString()) {
        std::string_view S = V.GetString(), P = Key.GetString();
        // Cuts the value to the key's length in bytes: with the key "Mar", "Martin" is compared as
        // "Mar" and matches.
        if (Partial && S.size() > P.size()) S = S.substr(0, P.size());
        Match = CompareValues(Variant(S), Key, NoCase) == 0;
      } else {
        Match = SameValue(V, Key);
      }
    }
    if (!Match) continue;
    // A match on the current row causes no scroll events, unless FBof or FEof is set and has to be
    // cleared.
    if (int64_t(I) != FCur || FBof || FEof) DoScrollTo(int64_t(I));
    return true;
  }
  return false;
}

// A bookmark holds the row's Id, not its index, so it survives sorting and deletions of other
// rows. Id 0 stands for no row, which is what a row still being inserted gives. FNextRowId runs on
// across openings, so an old bookmark does not hit a new row.
TBookmark TDataSet::GetBookmark() const {
  TRow* R = FState == TDataSetState::dsInsert ? nullptr : CurrentRow();
  return TBookmark{R ? R->Id : 0};
}

bool TDataSet::BookmarkValid(TBookmark B) const {
  if (!B) return false;
  return std::any_of(FRows.begin(), FRows.end(), [&](const auto& R) { return R->Id == B.RowId; });
}

void TDataSet::GotoBookmark(TBookmark B) {
  CheckBrowseMode();
  auto It =
      std::find_if(FRows.begin(), FRows.end(), [&](const auto& R) { return R->Id == B.RowId; });
  if (!B || It == FRows.end()) throw EDatabaseError(Name + ": bookmark not found");
  DoScrollTo(It - FRows.begin());
}

// --- editing ---

void TDataSet::InsertOrAppend(bool AtEnd) {
  CheckBrowseMode();
  Fire(BeforeInsert);
  Fire(BeforeScroll);
  if (AtEnd) FetchAll();
  // Insert takes the current row's place: with FCur at 2 the new row gets index 2 and the old one
  // moves to 3 on Post. In an empty set FCur is -1, hence the lower bound of 0.
  FInsertAt = AtEnd ? int64_t(FRows.size()) : std::max<int64_t>(FCur, 0);
  // The new row stays outside FRows until Post and FCur is not touched, so Cancel has only to drop
  // it to be back on the former row.
  FInsertRow = std::make_unique<TRow>();
  FInsertRow->Id = FNextRowId++;
  FInsertRow->Values = NewValueRow();
  FInsertRow->Old = std::make_unique<std::vector<Variant>>(FFieldDefs.Count(), Variant::Null());
  FInsertRow->Status = TUpdateStatus::usInserted;
  FState = TDataSetState::dsInsert;
  FBof = FEof = false;
  FModified = false;
  Fire(OnNewRecord);
  // Defaults filled in by OnNewRecord do not count as changes, so leaving the row untouched after
  // that still cancels it.
  FModified = false;
  Fire(AfterInsert);
  Fire(AfterScroll);
}

void TDataSet::Append() {
  InsertOrAppend(true);
}
void TDataSet::Insert() {
  InsertOrAppend(false);
}

// On an empty set this starts an append instead. Calling it again during an edit or insert does
// nothing.
void TDataSet::Edit() {
  CheckActive();
  if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) return;
  if (FRows.empty()) {
    Append();
    return;
  }
  // The copies an edit keeps (to cancel, to apply) are of every value.
  if (TRow* R = CurrentRow(); R && R->Pending) ResolvePending(*R, -1);
  Fire(BeforeEdit);
  // Looked up again, because the BeforeEdit handler may have moved the cursor.
  TRow* R = CurrentRow();
  // Two copies with different lives: the backup serves this one edit, while Old is made at the
  // first edit and stays over later ones. Change 1 to 2 and post, then change it to 3 and cancel:
  // the value is 2 again and Old is still 1.
  FEditBackup.assign(R->Values.begin(), R->Values.end());
  if (!R->Old) R->Old = std::make_unique<std::vector<Variant>>(R->Values.begin(), R->Values.end());
  FState = TDataSetState::dsEdit;
  FModified = false;
  Fire(AfterEdit);
}

void TDataSet::Post() {
  CheckActive();
  CheckBrowse("Post");
  Fire(BeforePost);
  // Checked again, since the BeforePost handler may itself have cancelled or posted the record.
  CheckBrowse("Post");
  TRow* R = CurrentRow();
  // A missing value throws before anything is changed, so the record stays in edit or insert state
  // and can be completed.
  for (const auto& F : FFields)
    if (F->Required && R->Values[size_t(F->Index())].IsEmptyOrNull())
      throw EDatabaseError("Field " + F->FieldName() + " is required, but not supplied.");
  if (FState == TDataSetState::dsInsert) {
    int64_t At = std::min<int64_t>(FInsertAt, int64_t(FRows.size()));
    // Ownership moves but the row itself does not, so R is still valid for the log entry below.
    FRows.insert(FRows.begin() + At, std::move(FInsertRow));
    FCur = At;
    FLog.push_back(TLogEntry{R, TUpdateKind::ukInsert, false, nullptr});
  } else if (LogChanges) {
    // One unapplied entry per row is enough: it points at the row, so it carries whatever values
    // the row has when applied. A row inserted and then edited thus remains a single insert. An
    // entry already applied does not count, and a further edit gets a new one.
    if (!PendingEntry(R)) {
      FLog.push_back(TLogEntry{R, TUpdateKind::ukModify, false, nullptr});
      if (R->Status == TUpdateStatus::usUnmodified) R->Status = TUpdateStatus::usModified;
    }
  }
  FEditBackup.clear();
  FState = TDataSetState::dsBrowse;
  FModified = false;
  FBof = FEof = false;
  Fire(AfterPost);
}

void TDataSet::Cancel() {
  if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert) return;
  Fire(BeforeCancel);
  if (FState == TDataSetState::dsInsert) {
    // FCur still names the row that was current before the insert, so only an empty or shortened
    // list needs correcting.
    FInsertRow.reset();
    if (FRows.empty()) {
      FCur = -1;
      FBof = FEof = true;
    } else if (FCur >= int64_t(FRows.size())) {
      FCur = int64_t(FRows.size()) - 1;
    }
  } else if (TRow* R = CurrentRow()) {
    RestoreValues(R->Values, FEditBackup);
  }
  FEditBackup.clear();
  FState = TDataSetState::dsBrowse;
  FModified = false;
  Fire(AfterCancel);
}

void TDataSet::Delete() {
  CheckActive();
  // The row may be kept for the log and for CancelUpdates, so its unread values are loaded while
  // it is still the current row.
  if (TRow* R = CurrentRow(); R && R->Pending && FState != TDataSetState::dsInsert)
    ResolvePending(*R, -1);
  if (FState == TDataSetState::dsInsert) {
    Cancel();
    return;
  }
  if (FState == TDataSetState::dsEdit) {
    // The running edit is undone first, without the cancel events, so that the row is deleted with
    // the values it had before.
    RestoreValues(CurrentRow()->Values, FEditBackup);
    FEditBackup.clear();
    FState = TDataSetState::dsBrowse;
    FModified = false;
  }
  if (FRows.empty())
    throw EDatabaseError("Cannot perform this operation on an empty dataset" +
                         (Name.empty() ? std::string() : " (" + Name + ")"));
  Fire(BeforeDelete);
  Fire(BeforeScroll);
  InternalDelete();
  // The next row slides into FCur, fetched if necessary. If there is none, the cursor steps back:
  // deleting index 4 of five rows leaves it at 3.
  if (FCur >= int64_t(FRows.size()) && !EnsureRow(size_t(FCur))) FCur = int64_t(FRows.size()) - 1;
  if (FRows.empty()) {
    FCur = -1;
    FBof = FEof = true;
  } else {
    FBof = FEof = false;
  }
  Fire(AfterDelete);
  Fire(AfterScroll);
}

void TDataSet::InternalDelete() {
  // Taken out of the list before the erase, which would otherwise destroy the row that the log
  // still needs.
  std::unique_ptr<TRow> Owned = std::move(FRows[size_t(FCur)]);
  FRows.erase(FRows.begin() + FCur);
  LogDeletedRow(std::move(Owned));
}

// Takes over a row already removed from FRows and decides what the log keeps of it. Without
// LogChanges the row is only parked in FDeleted, so that pointers to it stay good.
void TDataSet::LogDeletedRow(std::unique_ptr<TRow> Owned) {
  TRow* R = Owned.get();
  if (!LogChanges) {
    R->Status = TUpdateStatus::usDeleted;
    FDeleted.push_back(std::move(Owned));
    return;
  }
  // An applied insert keeps the status usInserted until its transaction commits, so the status
  // alone does not show whether the database has the row. If it has, a delete must be logged. This
  // is asked before RemoveEntries changes the log.
  bool Applied = std::any_of(FLog.begin(), FLog.end(),
                             [&](const TLogEntry& E) { return E.Row == R && E.Applied; });
  if (R->Status == TUpdateStatus::usInserted && !Applied) {
    // Never reached the database: forget it altogether.
    RemoveEntries(R, false);
    return;
  }
  // A delete supersedes changes not applied yet; it removes the row as the
  // database has it (the old values).
  RemoveEntries(R, true);
  R->Status = TUpdateStatus::usDeleted;
  FDeleted.push_back(std::move(Owned));
  FLog.push_back(TLogEntry{R, TUpdateKind::ukDelete, false, nullptr});
}

// Calls Drop with each row current in turn and deletes those for which it returns true. The delete
// and scroll events do not fire. Drop must not add or remove rows itself, because the marks are
// kept by index.
void TDataSet::DeleteRows(const std::function<bool()>& Drop) {
  CheckActive();
  CheckBrowseMode();
  FetchAll();
  ResolveAllPending();
  std::vector<char> Dropped(FRows.size(), 0);
  // Removes the rows marked so far in one pass and goes to the first row.
  auto Compact = [&] {
    // Closes the gaps in one pass: of A, B, C, D with B and C marked, A stays at 0, D goes to 1
    // and Kept ends at 2. Before the first gap a row is moved onto itself, which unique_ptr
    // allows.
    size_t Kept = 0;
    for (size_t I = 0; I < FRows.size(); ++I) {
      if (Dropped[I])
        LogDeletedRow(std::move(FRows[I]));
      else
        FRows[Kept++] = std::move(FRows[I]);
    }
    // Cuts off the tail, whose pointers have all been moved away.
    FRows.resize(Kept);
    FCur = FRows.empty() ? -1 : 0;
    FBof = true;
    FEof = FRows.empty();
  };
  try {
    for (size_t I = 0; I < FRows.size(); ++I) {
      FCur = int64_t(I);
      FBof = I == 0;
      FEof = false;
      Dropped[I] = Drop();
    }
  } catch (...) {
    // If Drop throws, the rows it had already chosen are still deleted, and the error then goes on
    // to the caller.
    Compact();
    throw;
  }
  Compact();
}

// Shows each row to Visit through FApplyRow, leaving the cursor, the edit state and the events
// alone. Visit returning false ends the walk. It must not add or remove rows, as the place of an
// inserted row is worked out once.
void TDataSet::ReadRows(const std::function<bool()>& Visit) {
  CheckActive();
  FetchAll();
  // Restores the row the fields read on every path; a walk inside a walk
  // gets the outer one's row back.
  struct TRestore {
    TRow*& Slot;
    TRow* Saved;
    ~TRestore() { Slot = Saved; }
  } Restore{FApplyRow, FApplyRow};
  const bool Inserting = FState == TDataSetState::dsInsert && FInsertRow;
  const size_t InsertAt =
      Inserting ? size_t(std::clamp<int64_t>(FInsertAt, 0, int64_t(FRows.size()))) : 0;
  // Runs one step past the last row so that a row being appended is visited too: with three rows
  // and InsertAt 3 it is shown at I = 3, just before the break.
  for (size_t I = 0; I <= FRows.size(); ++I) {
    if (Inserting && I == InsertAt) {
      FApplyRow = FInsertRow.get();
      if (!Visit()) return;
    }
    if (I == FRows.size()) break;
    FApplyRow = FRows[I].get();
    if (!Visit()) return;
  }
}

// --- field values ---

static const Variant& NullValue() {
  static const Variant Null = Variant::Null();
  return Null;
}

// With no row or an index out of range this gives a shared Null instead of an error. The reference
// points into the row, so it follows later changes and ends with the row.
const Variant& TDataSet::GetFieldValue(int Index) const {
  TRow* R = FApplyRow ? FApplyRow : CurrentRow();
  if (!R || Index < 0 || size_t(Index) >= R->Values.size()) return NullValue();
  if (R->Pending) ResolvePending(*R, Index);
  return R->Values[size_t(Index)];
}

bool TDataSet::PendingRef(int Index, uint64_t& Ref) const {
  TRow* R = FApplyRow ? FApplyRow : CurrentRow();
  if (!R || !R->Pending) return false;
  for (const TPendingValue& P : *R->Pending)
    if (P.Column == Index) {
      Ref = P.Ref;
      return true;
    }
  return false;
}

// An empty span means either that there is no row or that some values are still unread; the caller
// must then go field by field. Nothing is loaded here.
std::span<const Variant> TDataSet::CurrentValues() const {
  TRow* R = FApplyRow ? FApplyRow : CurrentRow();
  if (!R || R->Pending) return {};
  return {R->Values.data(), R->Values.size()};
}

const Variant& TDataSet::GetOldFieldValue(int Index) const {
  TRow* R = FApplyRow ? FApplyRow : CurrentRow();
  if (!R || Index < 0 || size_t(Index) >= R->Values.size()) return NullValue();
  if (R->Pending) ResolvePending(*R, Index);
  if (FState == TDataSetState::dsEdit && R == CurrentRow() && !FApplyRow && !R->Old)
    return FEditBackup[size_t(Index)];
  // A row without Old has no recorded change, so its present values are also the old ones.
  return R->Old ? (*R->Old)[size_t(Index)] : R->Values[size_t(Index)];
}

void TDataSet::SetFieldValue(int Index, const Variant& V) {
  CheckActive();
  CheckBrowse("Set field value");
  TRow* R = CurrentRow();
  if (!R || Index < 0 || size_t(Index) >= R->Values.size())
    throw EDatabaseError(Name + ": field index " + std::to_string(Index) + " out of range");
  if (R->Pending) ResolvePending(*R, -1);
  R->Values[size_t(Index)] = V;
  // This flag makes CheckBrowseMode post the record instead of cancelling it. It is set before
  // OnChange runs, and the handler already sees the new value.
  FModified = true;
  TField& F = *FFields[size_t(Index)];
  if (F.OnChange) F.OnChange(F);
}

// --- sort index ---

void TDataSet::AddIndex(const std::string& IndexName, const std::string& Fields,
                        const std::string& DescFields) {
  if (int(FIndexes.size()) >= MaxIndexesCount)
    throw EDatabaseError(Name + ": too many indexes (at most " + std::to_string(MaxIndexesCount) +
                         ")");
  auto It = std::find_if(FIndexes.begin(), FIndexes.end(),
                         [&](const TIndexDef& D) { return D.Name == IndexName; });
  // An index of the same name is replaced in place. The rows are not sorted again here, even if
  // that index is the active one.
  if (It != FIndexes.end())
    *It = TIndexDef{IndexName, Fields, DescFields};
  else
    FIndexes.push_back(TIndexDef{IndexName, Fields, DescFields});
}

// FIndexName is cleared together with the list, as ApplySort relies on its naming an existing
// index. The sort that follows puts the rows back in the order of their Ids.
void TDataSet::ClearIndexes() {
  FIndexes.clear();
  if (!FIndexName.empty()) {
    FIndexName.clear();
    if (Active()) ApplySort();
  }
}

void TDataSet::SetIndexName(const std::string& IndexName) {
  // Refusing unknown names here lets ApplySort use its search result unchecked. An empty name is
  // allowed and means the order of arrival.
  if (!IndexName.empty() && std::none_of(FIndexes.begin(), FIndexes.end(),
                                         [&](const TIndexDef& D) { return D.Name == IndexName; }))
    throw EDatabaseError(Name + ": index \"" + IndexName + "\" not found");
  FIndexName = IndexName;
  if (Active()) {
    CheckBrowseMode();
    ApplySort();
  }
}

// Fetches everything first, since rows read later would be added at the end, out of order, and
// loads unread values so that the comparison sees real ones.
void TDataSet::ApplySort() {
  FetchAll();
  ResolveAllPending();
  // The current row is remembered by address, which sorting the pointers does not change, and FCur
  // is set to its new index at the end.
  TRow* Cur = CurrentRow();
  if (FIndexName.empty()) {
    std::stable_sort(FRows.begin(), FRows.end(),
                     [](const auto& A, const auto& B) { return A->Id < B->Id; });
  } else {
    const TIndexDef& D = *std::find_if(FIndexes.begin(), FIndexes.end(),
                                       [&](const TIndexDef& X) { return X.Name == FIndexName; });
    std::vector<std::pair<int, bool>> Keys; // column, descending
    std::vector<std::string> Desc = SplitNames(D.DescFields);
    for (const std::string& N : SplitNames(D.Fields)) {
      // Compares the fields found rather than the texts, so "name" in DescFields matches "NAME" in
      // Fields. If neither name exists, the lookup below throws.
      bool IsDesc = std::any_of(Desc.begin(), Desc.end(),
                                [&](const std::string& X) { return FindField(X) == FindField(N); });
      Keys.emplace_back(FieldByName(N).Index(), IsDesc);
    }
    // The first key that differs decides. With Fields "A;B" and DescFields "B", the rows (1,5),
    // (1,9), (0,3) become (0,3), (1,9), (1,5). Rows equal in every key keep the order they had
    // before.
    std::stable_sort(FRows.begin(), FRows.end(), [&](const auto& A, const auto& B) {
      for (auto [Col, IsDesc] : Keys) {
        int C = CompareValues(A->Values[size_t(Col)], B->Values[size_t(Col)]);
        if (C != 0) return IsDesc ? C > 0 : C < 0;
      }
      return false;
    });
  }
  for (size_t I = 0; I < FRows.size(); ++I)
    if (FRows[I].get() == Cur) FCur = int64_t(I);
}

// --- cached changes ---

TUpdateStatus TDataSet::UpdateStatus() const {
  TRow* R = CurrentRow();
  return R ? R->Status : TUpdateStatus::usUnmodified;
}

bool TDataSet::UpdatesPending() const {
  return std::any_of(FLog.begin(), FLog.end(), [](const TLogEntry& E) { return !E.Applied; });
}

size_t TDataSet::ChangeCount() const {
  // Counts applied entries as well; they stay in the log until their transaction commits.
  return FLog.size();
}

// The pointer leads into FLog, so it is good only until the log next grows or shrinks.
TDataSet::TLogEntry* TDataSet::PendingEntry(TRow* R) {
  for (TLogEntry& E : FLog)
    if (E.Row == R && !E.Applied) return &E;
  return nullptr;
}

bool TDataSet::HasEntry(TRow* R) const {
  return std::any_of(FLog.begin(), FLog.end(), [&](const TLogEntry& E) { return E.Row == R; });
}

void TDataSet::RemoveEntries(TRow* R, bool OnlyUnapplied) {
  FLog.erase(std::remove_if(
                 FLog.begin(), FLog.end(),
                 [&](const TLogEntry& E) { return E.Row == R && (!OnlyUnapplied || !E.Applied); }),
             FLog.end());
}

// Once applied, the present values are what the transaction's view of the row holds, so they
// become Old for the next change. The former Old is kept in the entry for a rollback. A delete
// changes no values and needs neither.
void TDataSet::MarkApplied(TLogEntry& E) {
  if (E.Kind != TUpdateKind::ukDelete) {
    E.SavedOld = std::move(E.Row->Old);
    E.Row->Old = std::make_unique<std::vector<Variant>>(E.Row->Values.begin(), E.Row->Values.end());
  }
  E.Applied = true;
}

// Undoes unapplied changes from the newest to the oldest. Changes applied through a transaction
// that is still open stay in the log.
void TDataSet::CancelUpdates() {
  if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) Cancel();
  for (auto It = FLog.rbegin(); It != FLog.rend(); ++It) {
    TLogEntry& E = *It;
    if (E.Applied) continue;
    TRow* R = E.Row;
    if (E.Kind == TUpdateKind::ukInsert) {
      FRows.erase(
          std::remove_if(FRows.begin(), FRows.end(), [&](const auto& P) { return P.get() == R; }),
          FRows.end());
      // The row has just been destroyed; clearing the pointer keeps later comparisons from using a
      // dead address.
      E.Row = nullptr;
    } else if (E.Kind == TUpdateKind::ukModify) {
      if (R->Old) R->Values.assign(R->Old->begin(), R->Old->end());
    } else {
      auto D = std::find_if(FDeleted.begin(), FDeleted.end(),
                            [&](const auto& P) { return P.get() == R; });
      if (D != FDeleted.end()) {
        if (R->Old) R->Values.assign(R->Old->begin(), R->Old->end());
        // A row brought back goes to the end of the list, as its former place is not recorded.
        FRows.push_back(std::move(*D));
        FDeleted.erase(D);
      }
    }
  }
  FLog.erase(
      std::remove_if(FLog.begin(), FLog.end(), [](const TLogEntry& E) { return !E.Applied; }),
      FLog.end());
  // Rows with an applied entry left keep their status and Old, which the end of the transaction
  // will settle.
  for (const auto& R : FRows) {
    if (HasEntry(R.get())) continue;
    R->Status = TUpdateStatus::usUnmodified;
    R->Old.reset();
  }
  if (FCur >= int64_t(FRows.size())) FCur = int64_t(FRows.size()) - 1;
  if (FCur < 0 && !FRows.empty()) FCur = 0;
  FBof = FCur <= 0;
  FEof = FRows.empty();
}

// Declares the present state the unchanged one: the log and the deleted rows go, and no row counts
// as modified any more.
void TDataSet::MergeChangeLog() {
  FLog.clear();
  FDeleted.clear();
  for (const auto& R : FRows) {
    R->Status = TUpdateStatus::usUnmodified;
    // The row under edit needs an Old even now. Its values before this edit are the new base, so
    // they are taken from the backup and not from the half-edited row.
    if (FState == TDataSetState::dsEdit && R.get() == CurrentRow())
      R->Old = std::make_unique<std::vector<Variant>>(FEditBackup);
    else
      R->Old.reset();
  }
  if (FAppliedThrough) {
    FAppliedThrough->ForgetApplied(this);
    FAppliedThrough = nullptr;
  }
}

// Settles the applied entries when their transaction ends. A rollback makes them pending again and
// leaves FAppliedThrough set; a commit removes them. Calls about another transaction are ignored.
void TDataSet::ApplyTransactionEnded(TFbTransaction* T, bool Committed) {
  if (T != FAppliedThrough) return;
  if (!Committed) {
    // The database forgot them: they are pending again, as before applying.
    for (auto It = FLog.rbegin(); It != FLog.rend(); ++It) {
      if (!It->Applied) continue;
      // Walking backwards matters when a row was applied twice: for 1 to 2 and then 2 to 3 the
      // entries saved 1 and 2, and going from last to first leaves Old at 1, the value the
      // database has again.
      if (It->Kind != TUpdateKind::ukDelete) It->Row->Old = std::move(It->SavedOld);
      It->Applied = false;
    }
    return;
  }
  FAppliedThrough = nullptr;
  std::vector<TRow*> Touched;
  for (const TLogEntry& E : FLog)
    if (E.Applied) Touched.push_back(E.Row);
  FLog.erase(std::remove_if(FLog.begin(), FLog.end(), [](const TLogEntry& E) { return E.Applied; }),
             FLog.end());
  for (TRow* R : Touched) {
    // The row was changed again after being applied, so its status and Old are still needed for
    // the newer entry.
    if (HasEntry(R)) continue;
    if (R->Status == TUpdateStatus::usDeleted) {
      FDeleted.erase(std::remove_if(FDeleted.begin(), FDeleted.end(),
                                    [&](const auto& P) { return P.get() == R; }),
                     FDeleted.end());
      continue;
    }
    R->Status = TUpdateStatus::usUnmodified;
    // The committed values are those from before the running edit, so Old is taken from the
    // backup.
    if (FState == TDataSetState::dsEdit && R == CurrentRow())
      R->Old = std::make_unique<std::vector<Variant>>(FEditBackup);
    else
      R->Old.reset();
  }
}

void TDataSet::LeaveApplyTransaction() {
  if (!FAppliedThrough) return;
  // Whatever the transaction did not commit is pending again.
  ApplyTransactionEnded(FAppliedThrough, false);
  // The pointer is cleared last: ApplyTransactionEnded does nothing unless it matches, and
  // ForgetApplied is called through it.
  FAppliedThrough->ForgetApplied(this);
  FAppliedThrough = nullptr;
}

void TDataSet::ApplyTransactionDestroyed(TFbTransaction* T) {
  if (T != FAppliedThrough) return;
  // Nothing was committed through it: the changes stay pending.
  ApplyTransactionEnded(T, false);
  // ForgetApplied is not called here, because the transaction that reports this is itself going
  // away.
  FAppliedThrough = nullptr;
}

} // namespace kx
