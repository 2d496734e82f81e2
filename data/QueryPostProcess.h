// What a query or report dataset gets on the server right after it opens,
// because its SQL cannot do it: the design's calculated fields computed for
// every row ("cf" + id columns, which the dataset adds and never fetches),
// the design's expression filter, and an in-memory sort when the grid's
// sort order names a calculated field. The query record set's Open and
// OpenReport call, in this order:
//   CalcQueryFields(*this, DataSet);
//   FilterQuery(*this, DataSet);
//   SortQuery(Design, DataSet);
// where *this is the query record set as the expression language sees it
// (its QueryDesign() is the design, its DataSet() reads DataSet's current
// row) and DataSet is its TkxDataSet, open.
//
// While rows are walked the dataset's before- and after-scroll handlers are
// taken off, so the walk triggers nothing, and its changes are not logged
// (a query's rows are never written back); every path puts both back.
#pragma once

namespace kx {

class IExprRecordSet;
class TDataSet;
class TReportData;

// Fills the calculated columns of every row, in design order; a number
// field is rounded to its size in decimals, a blank expression gives Null.
// Nothing without a design or calculated fields. Parse errors are raised
// before any row is touched; an evaluation error leaves the row it met
// unchanged, the dataset on its first row, and is raised.
void CalcQueryFields(IExprRecordSet& RecordSet, TDataSet& DataSet);

// Deletes the rows for which the design's filter is the Boolean False
// (Null and other values keep the row); nothing for a blank filter. Every
// row is evaluated first, then the rows go in one pass (after an error, the
// rows found False before it). The dataset's controls are disabled
// meanwhile. Afterwards, also after an error, the dataset stands on its
// first row and its before- and after-scroll handlers run once each, so
// what shows the current row refreshes.
void FilterQuery(IExprRecordSet& RecordSet, TDataSet& DataSet);

// True when a sort column of the design's grid is a calculated field.
bool SortUsesCalcField(const TReportData& ReportData);

// When SortUsesCalcField and the dataset has rows: sorts them in memory by
// the grid's sort columns (index "MY_INDEX") and goes to the first row. A
// sort on source columns only is the SQL's and is left alone.
void SortQuery(const TReportData& ReportData, TDataSet& DataSet);

} // namespace kx
