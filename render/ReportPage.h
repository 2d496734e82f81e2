// The report page's totals: the aggregate of one result column and the
// table of all totals of a report record set.
#pragma once

#include "base/Variant.h"
#include "model/KxReports.h"

#include <string>
#include <string_view>

namespace kx {

class TSsRecordSet;

// The column's field type and display format in the report's result.
void GetColumnTypeAndFormat(const TReportData& Report, std::string_view FieldName,
                            TRpFieldType& Type, std::string& Format);
// Sum, average, maximum, minimum or count over the rows whose column is not
// Null (every row without a column name); average over no rows raises
// EZeroDivide. Other functions give the empty text. The data set is back
// on its first row afterwards, its scroll events as before.
Variant AggregateColumn(TSsRecordSet& RS, std::string_view FieldName, TRpTotalFunc Func);
// "<table>" with one row per total whose column the report has; each
// total's TotalValue becomes the text shown (an error's message when it fails).
std::string TotalsTable(TSsRecordSet& RS);

} // namespace kx
