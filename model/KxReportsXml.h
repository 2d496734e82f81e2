// The stored form of report and query designs: the XML text of kx_reports.data
// as the desktop builder writes it, read with the lenient reader (attribute
// values raw; the program's own escapes only where the format uses them).
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace kx {

class TReportData;

// Writes the whole design as one line of XML (no declaration, no line breaks
// between elements). Only reads the design, so shared designs may be written
// from many threads at once.
std::string ReportDataToXml(const TReportData& Report);
void SaveReportToStream(const TReportData& Report, std::ostream& Stream);

// Reads a document into a design that is expected to be new: lists are
// appended to, never cleared. Absent or malformed numbers read as 0. A
// text that opens <reportdata> and ends before closing it was cut short:
// EXmlReadError, with the design filled as far as the text went.
void LoadReportFromXml(TReportData& Report, std::string_view Xml);
void LoadReportFromStream(TReportData& Report, std::istream& Stream);

} // namespace kx
