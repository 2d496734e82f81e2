#include "render/ControlStyle.h"

#include "base/Colors.h"
#include "model/KxComponent.h"
#include "render/HtmlShow.h"

#include <algorithm>

namespace kx {

namespace {

const char* const AlignmentWords[] = {"left", "right", "center"};
const char* const LayoutWords[] = {"top", "middle", "bottom"};

} // namespace

std::string AlignmentWord(int Code) {
  return Code >= 0 && Code < 3 ? AlignmentWords[Code] : "";
}

std::string LayoutWord(int Code) {
  return Code >= 0 && Code < 3 ? LayoutWords[Code] : "";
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
