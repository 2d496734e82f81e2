// The HTML of a pivot table: the style of each cell of the computed matrix
// (line colour, background, font, alignment) from the grid's colours and
// fonts and its field items, the table itself, and the pivot box's content
// that record pages and page updates show. Printed documents write ToHtml of
// the matrix as last computed.
#pragma once

#include "base/Colors.h"

#include <cstdint>
#include <string>

namespace kx {

class TDataSet;
class TkxFont;
class TkxPivotGrid;

// What GetCellStyle gives a cell. clNone: no colour; Font null: no font.
struct TPivotCellStyle {
  TColor LineColor = clNone;
  TColor Background = clNone;
  const TkxFont* Font = nullptr; // the grid's or one of its items'
  int32_t HAlign = 0;            // TKHAlign
  int32_t VAlign = 1;            // TKVAlign
};

// The style of the cell at (Col, Row) of the grid's matrix. Any cell of the
// matrix has one, also when the matrix and the field lists do not fit
// together (a grid not computed yet).
TPivotCellStyle GetCellStyle(const TkxPivotGrid& Grid, int32_t Col, int32_t Row);

// The matrix as an HTML table; cells covered by a spanning cell are left
// out. An empty matrix gives a table of width 0 without rows.
std::string ToHtml(const TkxPivotGrid& Grid);

// "#RRGGBB", red from the lowest byte.
std::string PivotColorToHtml(TColor Color);
// "font:[italic ][bold ]<size>px <name>;" ("100%" without a size, "verdana"
// without a name or for "default"), then "color:#RRGGBB;" unless clDefault.
std::string PivotFontCss(const TkxFont& Font);

// The content of a pivot grid's box ("pgrid" + Id) on a record page and in
// a page update: the grid takes QueryData, the data set of its form's query
// record set with the grid's Id (null when the record set has none); when
// that data set is open the table is computed and its HTML returned,
// otherwise the box stays empty ("").
std::string PivotGridTable(TkxPivotGrid& Grid, TDataSet* QueryData);

} // namespace kx
