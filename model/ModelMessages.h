// Messages of the application model shown to users and scripts (English
// defaults; the message table translates them at start-up).
#pragma once

#include "base/Messages.h"

namespace kx {

KX_RESOURCESTRING(rsfieldnotfound, "Field not found: %s");
KX_RESOURCESTRING(rsinvalidmethotcall, "Invalid method call child form: %s");
KX_RESOURCESTRING(rstemplatenotfound, "Template [%s] not found.");
KX_RESOURCESTRING(rsformnotfound, "Form [%s] not found");
KX_RESOURCESTRING(rsreportnotfound, "Report [%s] not found");
KX_RESOURCESTRING(rscomponentwithfieldnamenotfound,
                  "Component with the specified field name [%s] not found.");
KX_RESOURCESTRING(rsquerynotfound, "Query not found: %s");

} // namespace kx
