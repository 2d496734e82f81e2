#include "server/MimeTypes.h"

#include "base/Utf8.h"

#include <array>
#include <utility>

namespace kx {

namespace {

// First match wins. ".xml" is served as a word-processing document on
// purpose: the print templates of that name are Word XML documents.
constexpr std::array<std::pair<std::string_view, std::string_view>, 19> MimeTable = {{
    {".svg", "image/svg+xml"},
    {".css", "text/css;charset=UTF-8"},
    {".js", "text/javascript;charset=UTF-8"},
    {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {".xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {".odt", "application/vnd.oasis.opendocument.text"},
    {".ods", "application/vnd.oasis.opendocument.spreadsheet"},
    {".html", "text/html;charset=UTF-8"},
    {".pdf", "application/pdf"},
    {".zip", "application/zip"},
    {".ico", "image/vnd.microsoft.icon"},
    {".png", "image/png"},
    {".gif", "image/gif"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".csv", "text/csv;charset=UTF-8"},
    {".json", "application/json;charset=UTF-8"},
    {".txt", "text/plain;charset=UTF-8"},
    {".xhtml", "application/xhtml+xml"},
}};

} // namespace

std::string MimeByExt(std::string_view Ext) {
  for (auto& [E, Type] : MimeTable)
    if (E == Ext) return std::string(Type);
  if (!Ext.empty() && Ext[0] == '.') Ext.remove_prefix(1);
  // A name without an extension is bytes of no known kind; "application/"
  // alone is no type at all.
  if (Ext.empty()) return "application/octet-stream";
  return "application/" + std::string(Ext);
}

std::string UrlPathExt(std::string_view Path) {
  size_t Slash = Path.rfind('/');
  std::string_view Last = Slash == std::string_view::npos ? Path : Path.substr(Slash + 1);
  size_t Dot = Last.rfind('.');
  if (Dot == std::string_view::npos) return {};
  return AsciiLowerCase(Last.substr(Dot));
}

} // namespace kx
