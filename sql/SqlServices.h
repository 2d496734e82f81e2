// The dialect as the layers below reach it: the implementation of
// data/SqlPorts.h's ISqlServices that start-up hands to SetSqlServices.
#pragma once

#include "data/SqlPorts.h"

namespace kx {

// The process's one instance; it holds no state.
ISqlServices& SqlDialectServices();

} // namespace kx
