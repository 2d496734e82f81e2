// Messages of the data layer shown to users (English defaults; the message
// table translates them at start-up).
#pragma once

#include "base/Messages.h"

namespace kx {

// Also the dispatcher's page for a connection name the configuration lacks.
KX_RESOURCESTRING(rsconnectionnotfound, "Connection %s not found.");
// A query object's stream access to a field that holds no blob.
KX_RESOURCESTRING(rsfieldnotblob, "Field \"%s\" is not a blob.");

} // namespace kx
