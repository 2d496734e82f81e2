// The message texts of the form list page and of the grids' footers.
// English defaults; translated at start-up.
#pragma once

#include "base/Messages.h"

namespace kx {

KX_RESOURCESTRING(rsclearallfilters, "Clear all filters");
KX_RESOURCESTRING(rsappend, "Append");
KX_RESOURCESTRING(rsmore, "More");
KX_RESOURCESTRING(rssearchtexttoolong, "A search text holds at most %d characters.");

} // namespace kx
