// The words of the small style rules the control and list renderers write:
// text alignment and vertical layout by their design codes.
#pragma once

#include <string>

namespace kx {

// 0 "left", 1 "right", 2 "center"; any other code gives "".
std::string AlignmentWord(int Code);
// 0 "top", 1 "middle", 2 "bottom"; any other code gives "".
std::string LayoutWord(int Code);

} // namespace kx
