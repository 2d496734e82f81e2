// The statements of a form list page: its count, and its page of rows read
// ids first. The page's ids (with the columns of its order) are selected in
// a derived table with first/skip over only what decides the list's rows
// and their order (the joins that drop records, the role's selection
// condition, the filters, the sort columns); every column of the page
// (lookups, tree paths, object fields, pictures and files) is joined to
// those ids alone. So the engine skips and sorts narrow rows, and a tree's
// path, evaluated for each row it is joined to, is evaluated for twenty.
// Only the first rows along the primary key (the first page and the page
// after the one shown of a list in the order of the id) are one select of
// every column: the engine reads those rows and no others.
//
// The order is the grid's sort list with ties broken by the record id, so
// that a page holds the same rows however it is reached. Where the order is
// the id alone or one column of the form's table (a keyed list), a page can
// also start after a row's key: the page after the one shown starts after
// its last row, the page before ends before its first row (the reversed
// order read after it), and the last page is the first of the reversed
// order. Firebird puts Nulls first in an ascending order and last in a
// descending one; the conditions after a key follow that.
//
// Where that column has an index in the direction a page is read, the rows
// sorted are bounded: an order by the column and the id cannot walk an
// index of the column alone, so the engine would sort every row of the
// table for each page; instead the first Skip + Rows keys are read along
// the index (a window) and only the rows up to the window's last key (and
// the Nulls, which sort as one value) are sorted. A window costs a read of
// each of its rows, so a page deep into a large list is better sorted
// whole; the caller decides (data/ListPages.h).
#pragma once

#include "base/Variant.h"
#include "data/SqlSelect.h"
#include "data/SqlSelectParts.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

// Which rows of a list's order a page shows.
struct TListWindow {
  int64_t Skip = 0;  // rows of the order, as read, before the page
  int64_t Rows = 20; // the page's rows at most
  // Read in the reversed order (from the end, or before the row After
  // names); the page is shown in the list's order all the same.
  bool Reverse = false;
  // The page follows, in the order it is read, the row whose sort column
  // holds AfterKey (Null too) and whose id is AfterId. A keyed list only.
  bool After = false;
  Variant AfterKey;
  int64_t AfterId = 0;
  // The sort column has an index in the direction the page is read: the
  // rows sorted are bounded by a window read along it.
  bool Indexed = false;
};

// The parameters of a page read after a key: the key's value (absent when
// it is Null) and the row's id.
inline constexpr const char* kListKeyParam = "kx_key";
inline constexpr const char* kListIdParam = "kx_id";

class TListQuery {
public:
  // Builds what every page of the list shares: its joins, its conditions
  // (the role's selection condition, the user filters, the custom filter;
  // raises what their parsers raise) and its order (SortCols when given,
  // the copy of the shared sort list the page read; else the grid's own).
  // RecordVersion selects each row's record version (RecordVersionColumn).
  // The record set must outlive the query.
  TListQuery(ISqlRecordSet& RecordSet, const TkxSortColList* SortCols, bool RecordVersion);

  // "select count(t<id>.id) from ...": the rows the list has, as
  // SqlSelectStatement counts them.
  std::string CountSql() const;
  // The page's statement; a window read After a key names kListKeyParam
  // (unless the key is Null) and kListIdParam. Raises ERangeError for a
  // first or skip out of the database's range.
  std::string PageSql(const TListWindow& Window) const;

  // Ordered by the id alone or by one column of the form's table, then
  // the id: a page can start after a row's key.
  bool Keyed() const { return FKeyed; }
  // The column a keyed list is ordered by before the id ("f201"); "" when
  // by the id alone.
  const std::string& KeyColumn() const { return FKeyColumn; }
  bool KeyDesc() const { return FKeyDesc; }
  // What the list's rows and their order depend on (its joins, conditions
  // and order): the same for two lists exactly when a key of one's page is
  // a place in the other's.
  const std::string& Signature() const { return FSignature; }

private:
  // The rows after the window's key in the order read; and those of them
  // up to the last key of the window read along the index, written as
  // ranges of the index.
  std::string AfterCondition(const TListWindow& Window, bool ReadDesc) const;
  std::string BoundedCondition(const TListWindow& Window, bool ReadDesc) const;

  TSession& FSession;
  const TkxForm& FForm;
  std::string FTable;
  bool FRecordVersion;
  TAliasList FAliases;
  std::string FCountJoins;         // the joins that decide the rows
  std::string FJoins;              // those and the order's
  std::vector<std::string> FParts; // the conditions, each in parentheses
  std::vector<TOrderKey> FKeys;    // the order before the id
  std::string FKeyColumns;         // ",<column>" of each key, for the ids' select
  bool FKeyed = false;
  std::string FKeyColumn;
  bool FKeyDesc = false;
  std::string FSignature;
};

} // namespace kx
