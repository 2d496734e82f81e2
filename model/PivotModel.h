// The cell matrix of a pivot table: each cell's text, the field item or level
// marker it stands for and its column and row spans, with the width of every
// column and the height of every row. The pivot grid owns one; the pivot
// computation fills it and the HTML writer reads it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

class TFieldItem;

// One cell. Item is the data field of the row for the cells of the
// data-name column; Marker is 1 on the two grand-total headings and level + 2
// on the heading of a value (row field) or a total (column field); both are
// empty (null, 0) on every other cell. A span of 0 or 1 covers one cell.
struct TKGridCell {
  std::string Text;
  const TFieldItem* Item = nullptr;
  int32_t Marker = 0;
  int32_t ColSpan = 1;
  int32_t RowSpan = 1;
};

class TPivotCells {
public:
  // More cells than a page can show; the cap keeps a corrupt design or a
  // runaway computation from exhausting memory.
  static constexpr int64_t MaxCells = int64_t(1) << 22;

  TPivotCells(); // 2 x 2, widths 40, heights 20

  int32_t ColCount() const { return int32_t(FColWidths.size()); }
  int32_t RowCount() const { return int32_t(FRowHeights.size()); }
  // Every row gets Value cells: cells beyond it are dropped, new cells are
  // empty with spans 1, new columns 40 wide. Nothing when Value is the
  // count; a negative Value counts as 0; EListError beyond MaxCells.
  void SetColCount(int32_t Value);
  // Rows beyond Value are dropped; new rows get ColCount empty cells and
  // height 20. As SetColCount for the other cases.
  void SetRowCount(int32_t Value);
  // EListError outside the matrix.
  int32_t ColWidths(int32_t Col) const;
  int32_t RowHeights(int32_t Row) const;
  void SetColWidths(int32_t Col, int32_t Value);
  void SetRowHeights(int32_t Row, int32_t Value);

  // The cell at (column, row); EListError outside the matrix.
  TKGridCell& Cell(int32_t Col, int32_t Row);
  const TKGridCell& Cell(int32_t Col, int32_t Row) const;
  // A span of 0 or less leaves the cell unchanged; a stored 0 reads as 1.
  void SetColSpan(int32_t Col, int32_t Row, int32_t Value);
  void SetRowSpan(int32_t Col, int32_t Row, int32_t Value);
  int32_t ColSpan(int32_t Col, int32_t Row) const;
  int32_t RowSpan(int32_t Col, int32_t Row) const;
  void ClearCells(); // texts, items, markers and spans; the size stays

private:
  void CheckSize(int32_t Cols, int32_t Rows) const;

  std::vector<std::vector<TKGridCell>> FRows; // by row, then column
  std::vector<int32_t> FColWidths;
  std::vector<int32_t> FRowHeights;
};

} // namespace kx
