#include "model/PivotModel.h"

#include "base/Exceptions.h"
#include "base/SysUtils.h"
#include "model/KxPivotGrid.h"

#include <algorithm>

namespace kx {

namespace {

[[noreturn]] void RaiseCellError(int32_t Col, int32_t Row) {
  throw EListError("Pivot cell (" + IntToStr(Col) + ", " + IntToStr(Row) + ") out of bounds");
}

void Verdana13(TkxFont& F) {
  F.SetName("Verdana");
  F.SetSize(13);
}

} // namespace

TPivotCells::TPivotCells() {
  SetColCount(2);
  SetRowCount(2);
}

void TPivotCells::SetColCount(int32_t Value) {
  Value = std::max(Value, 0);
  if (Value == ColCount()) return;
  for (auto& Row : FRows)
    Row.resize(size_t(Value));
  FColWidths.resize(size_t(Value), 40);
}

void TPivotCells::SetRowCount(int32_t Value) {
  Value = std::max(Value, 0);
  if (Value == RowCount()) return;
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

void SetPivotGridDefaults(TkxPivotGrid& G) {
  G.SetWidth(300);
  G.SetHeight(150);
  Verdana13(G.Font());
  Verdana13(G.FixedFont);
  Verdana13(G.SelectedFont);
  Verdana13(G.GrandTotalFixedFont);
  Verdana13(G.GrandTotalFont);
  G.CornerColor = 0xDDDDDD;
  G.GrandTotalColor = 0xDDDDDD;
  G.GrandTotalFixedColor = 0xDDDDDD;
  G.GrandTotalWidth = 50;
  G.Indent = 10;
  G.DataDelimiter = "; ";
  G.Colors.FixedCellBkGnd = 0xDDDDDD;
  G.Colors.CellBkGnd = 0xFFFFFF;
  G.Colors.FixedCellLines = 0;
  G.Colors.CellLines = 0xC0C0C0;
  G.SetColCount(2);
  G.SetRowCount(2);
}

} // namespace kx
