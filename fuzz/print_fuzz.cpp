// Feeds arbitrary bytes to the print template tokenizer, the value writers
// and the spreadsheet cell fix: any input must end without a crash, a hang
// or a sanitizer report (malformed XML is an exception, nothing worse).
#include "render/PrintToTemplate.h"
#include "render/XmlReport.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string In(reinterpret_cast<const char*>(Data), Size);
  size_t Sink = 0;
  kx::TXmlParser P(In);
  for (int K = P.NextToken(); K != kx::xtEnd; K = P.NextToken()) {
    std::string T = P.Text();
    Sink += P.TagName().size() + kx::ExtractMarkup(T).size() + T.size();
  }
  Sink += kx::EscapePrintValue(In, true, true).size();
  Sink += kx::ReplaceLineBreaks(In, "</text:p><text:p>").size();
  try {
    Sink += kx::FixSpreadsheetCells(In).size();
  } catch (const std::exception&) {
  }
  return Sink == size_t(-1) ? 1 : 0;
}
