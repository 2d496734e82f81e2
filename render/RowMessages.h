// The message texts of the sub-form table, query grid, lookup record and
// duplicate commands. English defaults; translated at start-up.
#pragma once

#include "base/Messages.h"

namespace kx {

KX_RESOURCESTRING(rsanotherrecordediting, "Another record is editing");
KX_RESOURCESTRING(rsduplicaterecordwascreated, "A duplicate record was created.");
KX_RESOURCESTRING(rslookupboxnotfound, "Lookup box not found.");

} // namespace kx
