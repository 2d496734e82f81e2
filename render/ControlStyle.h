// The words of the small style rules the control and list renderers write:
// text alignment and vertical layout by their design codes.
#pragma once

#include <string>
#include <string_view>

namespace kx {

// 0 "left", 1 "right", 2 "center"; any other code gives "".
std::string AlignmentWord(int Code);
// 0 "top", 1 "middle", 2 "bottom"; any other code gives "".
std::string LayoutWord(int Code);
// A picture URL with its file-name part (after the last "/") percent-encoded:
// an image named by the author may hold blanks, "#", "?" or quotes, which
// would end the attribute or the path. The static file handler decodes it.
std::string PictureUrl(std::string_view Url);

} // namespace kx
