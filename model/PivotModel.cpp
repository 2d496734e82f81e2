/*
 * Keeps a pivot table as rows of cells beside a list of column widths and a list of row heights.
 * The lengths of those two lists are the table's dimensions, so each resize must change the cells
 * and the matching list together. Access by position checks its bounds first and raises
 * EListError.
 */
#include "model/PivotModel.h"

#include "base/Exceptions.h"
#include "base/SysUtils.h"

#include <algorithm>

namespace kx {

namespace {

[[noreturn]] void RaiseCellError(int32_t Col, int32_t Row) {
  throw EListError("Pivot cell (" + IntToStr(Col) + ", " + IntToStr(Row) + ") out of bounds");
}

} // namespace

TPivotCells::TPivotCells() {
  // With no rows yet this sets only the widths; the next call then builds both rows with two cells
  // each.
  SetColCount(2);
  SetRowCount(2);
}

// The product is taken in 64 bits, so large counts cannot overflow it. 4194304 columns and 0 rows
// count as 4194304 x 1 and pass; one column more throws.
void TPivotCells::CheckSize(int32_t Cols, int32_t Rows) const {
  // An empty dimension still counts as one: the other one's widths or
  // heights are held all the same.
  if (int64_t(std::max(Cols, 1)) * std::max(Rows, 1) <= MaxCells) return;
  throw EListError("Pivot table of " + IntToStr(Cols) + " x " + IntToStr(Rows) +
                   " cells exceeds the limit of " + IntToStr(MaxCells) + " cells");
}

void TPivotCells::SetColCount(int32_t Value) {
  Value = std::max(Value, 0);
  if (Value == ColCount()) return;
  // Checked before anything changes, so a refused size leaves the matrix as it was.
  CheckSize(Value, RowCount());
  for (auto& Row : FRows)
    Row.resize(size_t(Value));
  FColWidths.resize(size_t(Value), 40);
}

void TPivotCells::SetRowCount(int32_t Value) {
  Value = std::max(Value, 0);
  if (Value == RowCount()) return;
  CheckSize(ColCount(), Value);
  FRows.resize(size_t(Value), std::vector<TKGridCell>(size_t(ColCount())));
  FRowHeights.resize(size_t(Value), 20);
}

int32_t TPivotCells::ColWidths(int32_t Col) const {
  if (Col < 0 || Col >= ColCount()) RaiseCellError(Col, 0);
  return FColWidths[size_t(Col)];
}

int32_t TPivotCells::RowHeights(int32_t Row) const {
  if (Row < 0 || Row >= RowCount()) RaiseCellError(0, Row);
  return FRowHeights[size_t(Row)];
}

void TPivotCells::SetColWidths(int32_t Col, int32_t Value) {
  ColWidths(Col);
  FColWidths[size_t(Col)] = Value;
}

void TPivotCells::SetRowHeights(int32_t Row, int32_t Value) {
  RowHeights(Row);
  FRowHeights[size_t(Row)] = Value;
}

TKGridCell& TPivotCells::Cell(int32_t Col, int32_t Row) {
  if (Col < 0 || Col >= ColCount() || Row < 0 || Row >= RowCount()) RaiseCellError(Col, Row);
  return FRows[size_t(Row)][size_t(Col)];
}

const TKGridCell& TPivotCells::Cell(int32_t Col, int32_t Row) const {
  return const_cast<TPivotCells*>(this)->Cell(Col, Row);
}

void TPivotCells::SetColSpan(int32_t Col, int32_t Row, int32_t Value) {
  TKGridCell& C = Cell(Col, Row);
  if (Value > 0) C.ColSpan = Value;
}

void TPivotCells::SetRowSpan(int32_t Col, int32_t Row, int32_t Value) {
  TKGridCell& C = Cell(Col, Row);
  if (Value > 0) C.RowSpan = Value;
}

int32_t TPivotCells::ColSpan(int32_t Col, int32_t Row) const {
  // Cell hands out a writable reference, so a span below 1 can be stored without the setter; -3
  // reads as 1 here.
  return std::max(Cell(Col, Row).ColSpan, 1);
}

int32_t TPivotCells::RowSpan(int32_t Col, int32_t Row) const {
  return std::max(Cell(Col, Row).RowSpan, 1);
}

void TPivotCells::ClearCells() {
  for (auto& Row : FRows)
    for (auto& C : Row)
      C = TKGridCell();
}

} // namespace kx
