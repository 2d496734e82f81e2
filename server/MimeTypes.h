// Content types of static files by extension.
#pragma once

#include <string>
#include <string_view>

namespace kx {

// Ext is the extension with its dot, already lower-cased by the caller
// (".png"); an unknown one gives "application/" + Ext without the dot.
std::string MimeByExt(std::string_view Ext);

// The lower-cased extension (with dot) of the last segment of a URL path;
// empty when it has none.
std::string UrlPathExt(std::string_view Path);

} // namespace kx
