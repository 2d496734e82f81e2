#include "data/ListPages.h"

#include "base/Utf8.h"
#include "data/DBEngine.h"
#include "data/DBObjectNames.h"
#include "data/KxConnection.h"
#include "data/KxDataSet.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "data/SqlListPage.h"
#include "db/Fields.h"
#include "model/KxForm.h"

#include <algorithm>
#include <optional>

namespace kx {

namespace {

// A window bounds a page's sort when it is at most this share of the list.
// Measured on a million rows sorted by an indexed name: a window reads its
// rows along the index at about five to eight times the cost per row of a
// sort of the whole list, which reads the table in its own order.
constexpr int64_t kWindowShare = 8;

// The types whose values come back from a row exactly as the engine
// compares them, so that a page can start after one: a time or timestamp
// passes through a day fraction, a numeric of a large scale through a
// double, and a blob compares with nothing.
bool KeyTypeRoundTrips(TFieldType T) {
  switch (T) {
  case TFieldType::ftString:
  case TFieldType::ftFixedChar:
  case TFieldType::ftSmallint:
  case TFieldType::ftInteger:
  case TFieldType::ftLargeint:
  case TFieldType::ftBoolean:
  case TFieldType::ftFloat:
  case TFieldType::ftBCD:
  case TFieldType::ftDate:
    return true;
  default:
    return false;
  }
}

void ReadIndexes(TDBEngine& Db, int32_t FormId, TListMemory& M) {
  M.IndexesRead = true;
  M.Indexes.clear();
  // The table's name is the builder's own (a form id), never outside text.
  std::unique_ptr<TkxDataSet> D = Db.OpenDataSet(
      "select trim(s.rdb$field_name), coalesce(i.rdb$index_type, 0) from rdb$indices i join "
      "rdb$index_segments s on s.rdb$index_name=i.rdb$index_name where i.rdb$relation_name='" +
      AsciiUpperCase(FormTableName(FormId)) +
      "' and s.rdb$field_position=0 and coalesce(i.rdb$index_inactive, 0)=0");
  for (D->First(); !D->Eof(); D->Next())
    M.Indexes.emplace_back(D->Fields(0).AsString(), D->Fields(1).AsInteger() == 1);
}

bool HasIndex(const TListMemory& M, const std::string& Column, bool Desc) {
  const std::string Name = AsciiUpperCase(Column);
  return std::any_of(M.Indexes.begin(), M.Indexes.end(),
                     [&](const auto& I) { return I.first == Name && I.second == Desc; });
}

int64_t PageCount(int64_t Count, int64_t Rows) {
  return Count / Rows + (Count % Rows ? 1 : 0);
}

// The page's first and last rows, for the pages beside it; nothing when a
// key's value would not come back as the engine compares it.
void RememberPage(TListMemory& M, const TListQuery& Q, TkxDataSet& D, int64_t Page) {
  M.Page = 0;
  if (!Q.Keyed() || !D.Active() || D.IsEmpty()) return;
  TField* Key = Q.KeyColumn().empty() ? nullptr : D.FindField(Q.KeyColumn());
  if (!Q.KeyColumn().empty() && (!Key || !KeyTypeRoundTrips(Key->DataType()))) return;
  auto Read = [&](Variant& Value, int64_t& Id) {
    Id = D.Fields(0).AsInteger();
    Value = Key ? Key->Value() : Variant::Null();
  };
  D.First();
  Read(M.FirstKey, M.FirstId);
  D.Last();
  Read(M.LastKey, M.LastId);
  D.First();
  M.Signature = Q.Signature();
  M.Page = Page;
}

// Where page Page of a list of Count rows is read from. Reversed tells
// whether the list may be read in its reversed order: an order by the id
// walks the table's primary key forwards, and read backwards without an
// index for that is a sort of every row before the page, so its skip is
// cheaper; an order by a column is sorted either way.
TListWindow ChooseWindow(const TListMemory& M, const TListQuery& Q, int64_t Page, int64_t Rows,
                         int64_t Count, bool Reversed) {
  TListWindow W;
  W.Rows = Rows;
  const bool Beside = Q.Keyed() && M.Page > 0 && M.Signature == Q.Signature();
  if (Beside && M.Page == Page - 1) {
    W.After = true;
    W.AfterKey = M.LastKey;
    W.AfterId = M.LastId;
  } else if (Reversed && Beside && M.Page == Page + 1) {
    W.After = W.Reverse = true;
    W.AfterKey = M.FirstKey;
    W.AfterId = M.FirstId;
  } else if (Reversed && Page > 1 && Page == PageCount(Count, Rows)) {
    W.Reverse = true;
    W.Rows = Count - (Page - 1) * Rows;
  } else {
    W.Skip = (Page - 1) * Rows;
  }
  return W;
}

} // namespace

void TListMemory::Forget() {
  CountSql.clear();
  Count = -1;
  Signature.clear();
  Page = 0;
  FirstKey = LastKey = Variant();
}

TListPageShown OpenListPage(TSsRecordSet& List, int64_t Page, int64_t RowsPerPage,
                            const TkxSortColList* SortCols) {
  TSession& S = List.Session();
  TDBEngine& Db = S.DBase();
  const TkxForm& Form = *List.OwnForm();
  TListMemory& M = S.GetFormData(Form).List();
  if (M.Writes != Db.CommittedWrites()) {
    M.Forget();
    M.Writes = Db.CommittedWrites();
  }
  // Firebird 3 gives each row its record version (what cached thumbnails
  // are known by); an older server's database has none.
  const TListQuery Q(List, SortCols, Db.Connection().OdsMajor() >= 12);
  const std::string CountSql = Q.CountSql();
  std::optional<int64_t> Count;
  bool Reused = false;
  if (M.Count >= 0 && M.CountSql == CountSql &&
      std::chrono::steady_clock::now() - M.CountedAt < Db.KeepTime()) {
    Count = M.Count;
    Reused = true;
  }
  auto Counted = [&](int64_t N) {
    Count = N;
    Reused = false;
    M.CountSql = CountSql;
    M.Count = N;
    M.CountedAt = std::chrono::steady_clock::now();
  };
  auto Recount = [&] {
    std::unique_ptr<TkxDataSet> D = Db.OpenDataSet(CountSql);
    Counted(D->IsEmpty() ? 0 : D->Fields(0).AsInteger());
  };
  auto Open = [&](TListWindow W) {
    // The id alone is read along its own index; only a sort key's index
    // bounds the rows the engine sorts.
    if (Q.Keyed() && !Q.KeyColumn().empty()) {
      if (!M.IndexesRead) ReadIndexes(Db, Form.Id, M);
      const bool ReadDesc = Q.KeyDesc() != W.Reverse;
      W.Indexed = HasIndex(M, Q.KeyColumn(), ReadDesc) &&
                  (W.Skip == 0 || (Count && W.Skip + W.Rows <= *Count / kWindowShare));
    }
    List.OpenPage(Q, W);
  };

  auto Reversed = [&] {
    if (!Q.Keyed() || !Q.KeyColumn().empty()) return true;
    if (!M.IndexesRead) ReadIndexes(Db, Form.Id, M);
    return HasIndex(M, "id", !Q.KeyDesc());
  };

  TkxDataSet& D = List.Data();
  if (Page == 1) {
    // The first page first: when it comes back short, its rows are all there
    // are, and the count statement is not needed.
    TListWindow First;
    First.Rows = RowsPerPage;
    Open(First);
    const int64_t Rows = D.Active() ? int64_t(D.RecordCount()) : 0;
    if (Rows < RowsPerPage)
      Counted(Rows);
    else if (!Count)
      Recount();
    RememberPage(M, Q, D, 1);
    return {1, *Count};
  }
  if (!Count) Recount();
  // The rows another session added since the count may reach this page.
  if (Reused && (Page - 1) * RowsPerPage >= *Count) Recount();
  for (;;) {
    // A page past the last has no rows; asking for them would also hand
    // the database a skip too large for its statement.
    if ((Page - 1) * RowsPerPage >= *Count) {
      D.Close();
      M.Page = 0;
      return {Page, *Count};
    }
    Open(ChooseWindow(M, Q, Page, RowsPerPage, *Count, Reversed()));
    if (!Reused || !D.IsEmpty()) break;
    // Rows the reused count promised are gone: the last page there is.
    Recount();
    Page = std::max<int64_t>(1, std::min(Page, PageCount(*Count, RowsPerPage)));
    M.Page = 0;
  }
  RememberPage(M, Q, D, Page);
  return {Page, *Count};
}

} // namespace kx
