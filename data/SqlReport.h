// The statement a report or query record set opens with: the author's SQL
// in the builder's dialect, translated, with the grid's order (SQL mode), or
// the union of the design's sources. Only SQL mode is built so far: a
// design with sources raises until the report builder exists.
#pragma once

#include <string>

namespace kx {

class TReportData;
class TSsRecordSet;

// SqlReportFromSqlMode when the design is in SQL mode, else SqlReportFromSources.
std::string SqlReportSelect(TSsRecordSet& RecordSet, TReportData& Design);
// Empty for a design without sources; any other raises "not available yet".
std::string SqlReportFromSources(TReportData& Design, TSsRecordSet& RecordSet);
// The design's SQL translated for the record set's session and record set,
// then " order by " and the 1-based column numbers of the grid's sort
// columns (" desc" for descending ones); no order at all when one of them
// is a calculated column (computed in memory, sorted there). A sort column
// that names no column of the design raises the design's range error.
std::string SqlReportFromSqlMode(TReportData& Design, TSsRecordSet& RecordSet);

} // namespace kx
