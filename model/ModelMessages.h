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
// Pictures refused or not read (%d x %d: the picture's width and height;
// %s: the cap's pixels).
KX_RESOURCESTRING(rspictureoverlimit, "%d × %d pixels is over the limit of %s pixels.");
KX_RESOURCESTRING(rspicturenomemory, "The server has too little memory free to read a picture "
                                     "of %d × %d pixels. Try again later.");
KX_RESOURCESTRING(rspicturesbusy, "The server is reading too many pictures at once. "
                                  "Try again in a moment.");

} // namespace kx
