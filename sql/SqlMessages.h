// Messages of the builder's SQL dialect and of the scripts' query objects
// (English defaults; the message table translates them at start-up). The
// dialect also raises the model's "Field not found: %s" and "Form [%s] not
// found" and the expression language's "Field name is empty" and "In this
// expression forms is not available".
#pragma once

#include "base/Messages.h"

namespace kx {

KX_RESOURCESTRING(rsemptysquarebrackets, "Empty square brackets detected");
KX_RESOURCESTRING(rsexpressionempty, "Expression is empty");
KX_RESOURCESTRING(rscannotapplyupdates, "Can not applying updates. The SQL expressions for "
                                        "insertion and update is undefined.");

} // namespace kx
