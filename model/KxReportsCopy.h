// Private copies of report and query designs. A session that opens a report
// works on its own copy of the shared design; the copy is made object by
// object, since a write-and-read round trip through the stored XML would lose
// raw attribute texts that hold a double quote.
#pragma once

#include <memory>

namespace kx {

class TReportData;

// A deep copy of every stored value of the design, with the grid's sort list
// pointing at the copy's own columns. Run-time state (the session, parsed
// expressions) is not copied.
std::unique_ptr<TReportData> CopyReportData(const TReportData& Source);

} // namespace kx
