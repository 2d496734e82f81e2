// The pivot computation written out as plainly as it is defined: every
// heading level walks all rows once per parent value, every row steps
// through block starts and columns one by one, the matrix starts at
// 100 x 100 and grows as the definition grows it, totals convert each text
// for each running total. Slow and obvious; the tests compare Build with it
// cell for cell.
#pragma once

#include "model/PivotModel.h"

namespace kx {
class TDataSet;
class TkxPivotGrid;
} // namespace kx

namespace kx::test {

struct TPivotOracleResult {
  TPivotCells Cells;
  int32_t FixedCols = 0;
  int32_t FixedRows = 0;
};

// Computes the table of Grid (its lists lose the items without a column, as
// Build's do) from the rows of DS. The cells' items are Grid's.
TPivotOracleResult PivotOracle(TkxPivotGrid& Grid, TDataSet& DS);

} // namespace kx::test
