// The user monitor's elapsed-time text.
#pragma once

#include "base/DateUtils.h"

#include <string>

namespace kx {

// The whole minutes from From to To as "H h M m" (rsElapsedTimeStr).
std::string ElapsedTimeText(TDateTime From, TDateTime To);

} // namespace kx
