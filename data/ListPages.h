// How a form list's page is read, and what a session remembers of the
// list between its pages (per session and form, in TSsFormData).
//
// The count. Counting a large table reads every row, so a session reuses
// its last count of a list for the kept time (KeptStatementTime): while it
// pages through a list, the list is counted at most once in that time. The
// count is the list's only while its statement is the same (the filters and
// the role's condition are in it) and the session has written nothing since
// (a save, a delete, a script's SQL: TDBEngine::CommittedWrites). Another
// session's changes are seen when the kept time is over; a page that a
// reused count promised but no longer has rows (another user deleted them)
// is answered with a fresh count and the last page there is.
//
// The page. The first page is read from the start of the order. Of a keyed
// list (data/SqlListPage.h), the page after the one the session was shown
// is read after that page's last row, the page before it before its first
// row, and the last page as the first of the reversed order; any other page
// by its skip. A list in the order of the id alone is read backwards (the
// page before, the last page) only where the id has a descending index:
// without one that is a sort, where its skip walks the primary key. Where
// the sort column has an index in the direction a page is read, the rows
// sorted are bounded by a window read along it, as long as the window is
// short beside the list: a window reads each of its rows in the index's
// order, where a sort of the whole list reads the table in its own, so a
// page deep into the list is sorted whole.
#pragma once

#include "base/Variant.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kx {

class TSsRecordSet;
class TkxSortColList;

struct TListMemory {
  // The session's writes (TDBEngine::CommittedWrites) the rest belongs to.
  uint64_t Writes = 0;
  // The count last read: its statement, when it was read and what it gave
  // (-1: none).
  std::string CountSql;
  std::chrono::steady_clock::time_point CountedAt{};
  int64_t Count = -1;
  // The page last shown (0: none known): its list (TListQuery::Signature),
  // and the sort column's value and the id of its first and last rows.
  std::string Signature;
  int64_t Page = 0;
  Variant FirstKey, LastKey;
  int64_t FirstId = 0, LastId = 0;
  // The indexes of the form's table, read once: the first column of each
  // (upper case, as the engine names it) and whether it is descending.
  bool IndexesRead = false;
  std::vector<std::pair<std::string, bool>> Indexes;

  // Drops the count and the page; the indexes stay.
  void Forget();
};

struct TListPageShown {
  int64_t Page = 1;  // the page opened: the one asked for, or the last there is
  int64_t Count = 0; // the list's rows, as its pager tells them
};

// Opens page Page (1 or more) of RowsPerPage rows in List, a short-lived
// record set over a top-level form's design (TSsRecordSet::InitTemporary),
// ordered by SortCols (the copy of the shared sort list the page read; the
// grid's own when null), and counts the list, reusing and keeping what the
// session remembers of it. A page past the last is opened with no rows, as
// the pager never offers it. Raises what the statements raise.
TListPageShown OpenListPage(TSsRecordSet& List, int64_t Page, int64_t RowsPerPage,
                            const TkxSortColList* SortCols);

} // namespace kx
