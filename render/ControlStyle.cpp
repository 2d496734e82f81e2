#include "render/ControlStyle.h"

#include "base/Colors.h"
#include "model/KxComponent.h"
#include "render/HtmlShow.h"

#include <algorithm>

namespace kx {

std::string AlignmentWord(int Code) {
  switch (Code) {
  case 0:
    return "left";
  case 1:
    return "right";
  case 2:
    return "center";
  default:
    return {};
  }
}

std::string LayoutWord(int Code) {
  switch (Code) {
  case 0:
    return "top";
  case 1:
    return "middle";
  case 2:
    return "bottom";
  default:
    return {};
  }
}

std::string THtmlShow::BackgroundStyle(const TkxControl& Control) {
  if (Control.Color() == clDefault) return {};
  return "background-color:" + ColorToHtml(Control.Color()) + ";";
}

int THtmlShow::TabIndexOf(const TkxControl* Control) const {
  auto It = std::find(TabStops.begin(), TabStops.end(), Control);
  if (It == TabStops.end()) return -1;
  return int(It - TabStops.begin()) + 1;
}

} // namespace kx
