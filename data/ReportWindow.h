// The report window: the stand-in form a report or query prints through a
// document template. It holds the report's grid ("QGrid") and one value
// control per column of a one-row select whose columns carry the report's
// filter parameters (text, "not" and "empty" flags, value, range begin and
// end) and totals; the printing command opens that select as the window's
// record set ("select 0 as id, <list> from rdb$database"). Every value
// reaches the select list through the literal writer, so no parameter text
// is ever read as SQL.
#pragma once

#include <memory>
#include <string>

namespace kx {

class TkxForm;
class TReportData;
class TSession;

// The window form of Report (the caller owns it) and, in SqlList, its
// select list (items joined by ",", empty for a report without parameters
// and totals). Errors (an unknown source form or component, a lookup id that
// is not an integer, a failed read of a lookup text) pass to the caller.
std::unique_ptr<TkxForm> CreateReportWindow(TSession& Session, const TReportData& Report,
                                            std::string& SqlList);

// Adds the value controls of Report's parameters and totals to Form and
// gives their select list (without the trailing ",").
std::string BuildParamValueSql(TSession& Session, const TReportData& Report, TkxForm& Form);

} // namespace kx
