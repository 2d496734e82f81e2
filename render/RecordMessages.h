// The message texts of the record page and of the record editing commands.
// English defaults; translated at start-up.
#pragma once

#include "base/Messages.h"

namespace kx {

KX_RESOURCESTRING(rsrecpageerror, "Error");
KX_RESOURCESTRING(rsrecordnotfound, "Record not found");
KX_RESOURCESTRING(rsrecordnotfoundmsg,
                  "Possible reasons:<ol><li>The record has been deleted.</li><li>The new record "
                  "has not been saved.</li><li>An error was made in the URL.</li></ol>");
KX_RESOURCESTRING(rssubformrecnotfound, "No subform record was found, and you were redirected "
                                        "to a main form record.");
KX_RESOURCESTRING(rseditrecnotfinished,
                  "You have not finished editing this record yet. You were automatically "
                  "redirected to the edited record.");
KX_RESOURCESTRING(rsinvalidformid, "Invalid form id.");
KX_RESOURCESTRING(rsnosuchform, "Form not found.");
KX_RESOURCESTRING(rsaccessdeniedshort, "Access denied.");

} // namespace kx
