// The computed side of a pivot table: the cell matrix (text, the field item
// or level marker a cell stands for, column and row spans) with its column
// widths and row heights, which the pivot computation fills and the HTML
// writer reads; and the design defaults of a new pivot grid.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

class TFieldItem;
class TkxPivotGrid;

// One cell. Item is a field item (the data-name column), or a marker: 1 on
// the two grand-total headings, level + 2 on a value or total heading.
struct TKGridCell {
  std::string Text;
  const TFieldItem* Item = nullptr;
  int32_t Marker = 0;
  int32_t ColSpan = 1;
  int32_t RowSpan = 1;
};

class TPivotCells {
public:
  TPivotCells(); // 2 x 2, widths 40, heights 20

  int32_t ColCount() const { return int32_t(FColWidths.size()); }
  int32_t RowCount() const { return int32_t(FRowHeights.size()); }
  // Every row gets Value cells; new cells are empty, new columns 40 wide.
  void SetColCount(int32_t Value);
  // New rows get ColCount empty cells and height 20.
  void SetRowCount(int32_t Value);
  int32_t ColWidths(int32_t Col) const;
  int32_t RowHeights(int32_t Row) const;
  void SetColWidths(int32_t Col, int32_t Value);
  void SetRowHeights(int32_t Row, int32_t Value);

  // EListError outside the matrix.
  TKGridCell& Cell(int32_t Col, int32_t Row);
  const TKGridCell& Cell(int32_t Col, int32_t Row) const;
  // A span of 0 or less leaves the cell unchanged; a stored 0 reads as 1.
  void SetColSpan(int32_t Col, int32_t Row, int32_t Value);
  void SetRowSpan(int32_t Col, int32_t Row, int32_t Value);
  int32_t ColSpan(int32_t Col, int32_t Row) const;
  int32_t RowSpan(int32_t Col, int32_t Row) const;
  void ClearCells(); // texts, items and spans; the size stays

private:
  std::vector<std::vector<TKGridCell>> FRows;
  std::vector<int32_t> FColWidths;
  std::vector<int32_t> FRowHeights;
};

// The defaults of a new pivot grid: 300 x 150, Verdana 13 for its own and
// its four fonts, grey headings and grand totals, grand-total width 50,
// indent 10, delimiter "; ", the grid colours and a 2 x 2 matrix.
void SetPivotGridDefaults(TkxPivotGrid& Grid);

} // namespace kx
