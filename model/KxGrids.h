// Grids of a form: TkxGrid shows the rows of a sub-form (and is every form's
// list grid, the component named "Grid"); TkxQueryGrid shows the rows of a
// query design and lets scripts move through and read them. Both share
// TkxCustomGrid: columns, sort columns and the button bar.
#pragma once

#include "base/Variant.h"
#include "model/KxComponent.h"
#include "model/KxControls.h"
#include "model/RecordSetPort.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class TkxForm;

enum TGridButtonType : uint8_t {
  gbnAppend,
  gbnEdit,
  gbnDelete,
  gbnDuplicate,
  gbnShopping,
  gbnMoveUp,
  gbnMoveDown,
  gbnRefresh,
  gbnGoto
};
using TGridButtonSet = uint16_t; // bit N for the button of ordinal N
constexpr TGridButtonSet GridButtonBit(TGridButtonType B) {
  return TGridButtonSet(1u << B);
}

// Vertical alignment of a column's cells.
enum TTextLayout : int32_t { tlTop = 0, tlCenter = 1, tlBottom = 2 };

struct TkxColumn {
  TAlignment Alignment = taLeftJustify;
  bool AutoAlignment = true;
  bool AutoLayout = true;
  std::string Caption; // column title
  int32_t Id = 0;      // component id of the field shown ("Tag" in the design)
  TTextLayout Layout = tlTop;
  bool Visible = true;
  int32_t Width = 0; // design pixels
};

class TkxColumnList {
public:
  TkxColumnList() = default;
  TkxColumnList(const TkxColumnList& Source) { Assign(Source); }
  TkxColumnList& operator=(const TkxColumnList&) = delete;
  int Count() const { return int(FItems.size()); }
  TkxColumn* Columns(int Index) const; // EListError outside the list
  TkxColumn* Add();
  TkxColumn* FindColumn(int32_t Id) const; // the first column showing that field
  // Position of C in the list; -1 when absent.
  int IndexOf(const TkxColumn* C) const;
  void Clear() { FItems.clear(); }
  void Assign(const TkxColumnList& Source); // fresh copies of every column

private:
  std::vector<std::unique_ptr<TkxColumn>> FItems;
};

struct TkxSortCol {
  int32_t ColIndex = 0; // position of the sorted column in the grid's Columns
  bool Desc = false;
};

// Sort columns, the first the most significant.
class TkxSortColList {
public:
  TkxSortColList() = default;
  TkxSortColList(const TkxSortColList& Source) { Assign(Source); }
  TkxSortColList& operator=(const TkxSortColList&) = delete;
  int Count() const { return int(FItems.size()); }
  TkxSortCol* Items(int Index) const; // EListError outside the list
  TkxSortCol* AddCol();               // position 0, ascending
  TkxSortCol* FindCol(int32_t Position) const;
  void RemoveCol(const TkxSortCol* Col); // removes and frees it; nothing when absent
  void Clear() { FItems.clear(); }
  void Assign(const TkxSortColList& Source);
  // Appends the items of the design text: items joined by "|", each the
  // column position, ";" and "1" for descending. A position that is no
  // decimal integer raises EConvertError.
  void AddFromText(std::string_view Text);

private:
  std::vector<std::unique_ptr<TkxSortCol>> FItems;
};

class TkxCustomGrid : public TkxControl {
public:
  TkxCustomGrid() = default;
  // Every property; the sort list read under the source's lock (the source
  // may be a shared design's list grid).
  TkxCustomGrid(const TkxCustomGrid& Other);
  const char* ClassName() const override { return "TkxCustomGrid"; }
  std::unique_ptr<TkxComponent> Clone() const override {
    return std::make_unique<TkxCustomGrid>(*this);
  }
  void Assign(const TkxComponent& Source) override;
  // Columns that are visible and wider than 0.
  int GetVisibleColumnCount() const;

  TAlignment AlignmentButtons = taLeftJustify;
  bool AllowChangeSort = false;
  TkxFont ButtonFont; // no change handler: the button bar is not sent by property
  int32_t ButtonSize = 0;
  TkxColumnList Columns;
  // TkxGrid: form id of the sub-form (0 for a form's list grid);
  // TkxQueryGrid: id of the query design.
  int32_t Id = 0;
  bool ShowButtons = false;
  bool ShowRowDeleteButton = false;
  TkxSortColList SortCols;
  TGridButtonSet VisibleButtons = 0;

  // A form's list grid in the shared design is read by every session that
  // renders the list and changed by the sort command of any of them. Who
  // reads it takes one copy under the shared lock and uses only that (so a
  // page's header marks and its rows' order agree); the sort command
  // changes it under the exclusive lock.
  void ReadSortCols(TkxSortColList& Copy) const;
  template <class F>
  void ChangeSortCols(F&& Change) {
    std::unique_lock<std::shared_mutex> Lock(FSortLock);
    Change(SortCols);
  }

private:
  mutable std::shared_mutex FSortLock;
};

class TkxGrid : public TkxCustomGrid {
public:
  const char* ClassName() const override { return "TkxGrid"; }
  std::unique_ptr<TkxComponent> Clone() const override { return std::make_unique<TkxGrid>(*this); }
};

// A query design shown on a form. On a form copy, RecordSet is the query's
// record set in the session; the script operations act on it and raise on a
// design form, which has none. "Requery" operations reopen a record set that
// needs opening first.
class TkxQueryGrid : public TkxCustomGrid {
public:
  const char* ClassName() const override { return "TkxQueryGrid"; }
  std::unique_ptr<TkxComponent> Clone() const override; // without RecordSet
  void Assign(const TkxComponent& Source) override;     // the grid part; ManualRefresh stays

  void MoveFirst();
  void MovePrior();
  void MoveNext();
  void MoveLast();
  void MoveBy(int32_t Distance);
  void MoveTo(int32_t aRecNo);
  bool Bof();
  bool Eof(); // does not reopen first (scripts: BOF, EOF)
  int32_t RecNo();
  int64_t RecId();
  int32_t RecordCount();
  // FieldNames are column captions joined by ";".
  bool Locate(std::string_view FieldNames, const Variant& FieldValues, TLocateOptions Options);
  bool GotoRecord(int64_t aRecId);
  void Refresh();
  // Closes the query and marks it for the next page update.
  void Close();
  void DisableScrollEvents();
  void EnableScrollEvents();
  bool ScrollEventsDisabled();
  std::string QueryName();
  bool Editable(); // the query design is in simple mode
  // The current row's value of the column captioned Name (UTF-8
  // case-insensitive); "Field not found: %s" when no caption matches.
  Variant Fields(std::string_view Name);
  int64_t AsI(std::string_view Name);
  double AsF(std::string_view Name);
  TDateTime AsDT(std::string_view Name);
  std::string AsS(std::string_view Name);

  bool ManualRefresh = false; // not reopened when the fields it depends on change
  TNotifyEvent OnAfterClose, OnAfterOpen, OnAfterScroll, OnBeforeClose, OnBeforeOpen,
      OnBeforeScroll;
  TCreateFormEvent OnCreateForm;
  IQueryRecordSet* RecordSet = nullptr; // owned by the form copy's record set

private:
  IQueryRecordSet& RS();
  IQueryRecordSet& Requery();
  std::string ColumnName(std::string_view Caption);
};

} // namespace kx
