// Printing a document from a template: PrintToTemplate fills one template
// (.docx, .docm, .odt, .ods, flat Word .xml, .html, .htm) from a form's
// record set and writes the finished document, firing the form's print
// events on the way. The temporary result is made beside the output and
// replaces it with one rename, so a failed print keeps the previous
// document; every scratch file and folder is removed when the print ends.
#pragma once

#include <string>

namespace kx {

class IPrintServices;
class TSsRecordSet;

// Errors: the problems met, each once and followed by a line feed; a failure
// that stopped the print ends with its message and "Print aborted.". Never
// raises for a failure of the template or its data. True when the document
// was written.
bool PrintToTemplate(TSsRecordSet& RecordSet, const std::string& TemplateFile,
                     const std::string& OutFile, std::string& Errors);

// The engine as the record sets reach it (start-up hands it to SetPrintServices).
IPrintServices& TemplatePrintServices();

// --- the format routines: each fills the template into ResultFile ---
// ScratchDir (with a trailing "/") is a folder of the print's own for its
// working files; Errors receives the engine's collected errors, also when
// the routine raises.
void PrintFlatXml(TSsRecordSet& RS, const std::string& Template, const std::string& ResultFile,
                  const std::string& ScratchDir, std::string& Errors);
void PrintWordPackage(TSsRecordSet& RS, const std::string& Template, const std::string& ResultFile,
                      const std::string& ScratchDir, std::string& Errors);
void PrintOdt(TSsRecordSet& RS, const std::string& Template, const std::string& ResultFile,
              const std::string& ScratchDir, std::string& Errors);
void PrintOds(TSsRecordSet& RS, const std::string& Template, const std::string& ResultFile,
              const std::string& ScratchDir, std::string& Errors);
void PrintHtml(TSsRecordSet& RS, const std::string& Template, const std::string& ResultFile,
               const std::string& ScratchDir, std::string& Errors);

// The mark a spreadsheet print puts before a typed value: CellMark, the type
// letter, the decimals and ";". CellMark is a character XML text may not
// hold, which the engine drops from every value it prints: a stored text
// can look like a mark ("@@@n2;5") but never be one.
constexpr char CellMark = '\x01';
std::string CellMarkText(char Type, int Decimals);

// Turns the printed cell marks of a filled spreadsheet content part into
// typed cells with number, date and time styles, removes every mark left
// outside a cell, and lets the last row of every sheet repeat once. Raises
// when the part is no well-formed XML.
std::string FixSpreadsheetCells(const std::string& ContentXml);

// "image/jpeg", "image/png" or "image/tiff" by the extension (lower case).
std::string GetImageMimeType(const std::string& FileName);
// Base64 with CR LF after every 76 characters.
std::string FileToBase64(const std::string& FileName);

} // namespace kx
