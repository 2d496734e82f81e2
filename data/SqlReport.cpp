/*
 * Builds the SQL text for a report's rows, choosing the way by the design's SqlMode. In SQL mode
 * the text passes through TranslateSQL and the grid's sort columns follow as column positions.
 * Nothing is opened or executed here.
 */
#include "data/SqlReport.h"

#include "base/Exceptions.h"
#include "base/SysUtils.h"
#include "data/DataMessages.h"
#include "data/SessionRecordSets.h"
#include "data/SqlPorts.h"
#include "model/KxReports.h"

namespace kx {

std::string SqlReportSelect(TSsRecordSet& RecordSet, TReportData& Design) {
  return Design.SqlMode ? SqlReportFromSqlMode(Design, RecordSet)
                        : SqlReportFromSources(Design, RecordSet);
}

std::string SqlReportFromSources(TReportData& Design, TSsRecordSet& RecordSet) {
  (void)RecordSet;
  if (Design.Sources.Count() == 0) return "";
  throw EInvalidOperation(Format(rsnotavailableyet.Text(),
                                 {"Report " + Design.Name + ": reading rows from form sources"}));
}

std::string SqlReportFromSqlMode(TReportData& Design, TSsRecordSet& RecordSet) {
  std::string Sql = TranslateSQL(Design.SQL, RecordSet.Session(), &RecordSet);
  // Collected apart from Sql, so the early return in the loop drops the terms gathered so far and
  // leaves no partial order.
  std::string Order;
  const TRpGridSortList& Sort = Design.Grid.SortCols;
  for (int I = 0; I < Sort.Count(); ++I) {
    const TRpGridSortData& S = *Sort.GetCol(I);
    int Index = Design.IndexOfFieldNameDS(S.Col ? S.Col->FieldName : std::string());
    // Calculated columns are sorted in memory after the rows are computed.
    if (Design.IsCalcField(Index)) return Sql;
    if (!Order.empty()) Order += ",";
    // The index counts from 0, SQL positions from 1: index 2 descending, then index 0, gives "
    // order by 3 desc,1".
    Order += std::to_string(Index + 1);
    if (S.Desc) Order += " desc";
  }
  if (!Order.empty()) Sql += " order by " + Order;
  return Sql;
}

} // namespace kx
