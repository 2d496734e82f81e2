// Messages of the data layer shown to users (English defaults; the message
// table translates them at start-up).
#pragma once

#include "base/Messages.h"

namespace kx {

// The server's dispatcher declares the same message for its own page; both
// objects carry the one identifier, so one translation serves both.
inline TResourceString rsDataConnectionNotFound{"rsconnectionnotfound", "Connection %s not found."};

} // namespace kx
