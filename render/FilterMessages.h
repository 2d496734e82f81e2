// The message texts of the filter, report and user-monitor pages and of
// the report, print and sort commands. English defaults; translated at
// start-up.
#pragma once

#include "base/Messages.h"

namespace kx {

// User monitor.
KX_RESOURCESTRING(rsnonameuser, "Noname user %d");
KX_RESOURCESTRING(rsusername, "Username");
KX_RESOURCESTRING(rsip, "IP");
KX_RESOURCESTRING(rsconnecttime, "Connect time");
KX_RESOURCESTRING(rselapsedtime, "Elapsed time");
KX_RESOURCESTRING(rselapsedtimestr, "%d h %d m");
KX_RESOURCESTRING(rstype, "Type");
KX_RESOURCESTRING(rsweb, "Web");
KX_RESOURCESTRING(rsdesktop, "Desktop");

// Filter page.
KX_RESOURCESTRING(rsfiltererror, "Filter error");
KX_RESOURCESTRING(rscantshowfiltermsg,
                  "Can not show filter, form not found. It looks like you made a typo in the "
                  "address, or this form no longer exists.");
KX_RESOURCESTRING(rscantapplyfiltermsg,
                  "Can not apply filter, form not found. It looks like you made a typo in the "
                  "address, or this form no longer exists.");
// The form exists but has no saved filter of that number: saying the form
// is missing would send the user looking for the wrong thing.
KX_RESOURCESTRING(rscantapplypresetmsg,
                  "Can not apply filter, saved filter not found. It looks like you made a typo in "
                  "the address, or this filter no longer exists.");
KX_RESOURCESTRING(rsnot, "Not");
KX_RESOURCESTRING(rsempty, "Empty");
KX_RESOURCESTRING(rsyes, "Yes");
KX_RESOURCESTRING(rsno, "No");
// What a filter or a report's parameters may hold (RequestLimits.h).
KX_RESOURCESTRING(rstoomanyconditions, "A filter holds at most %d conditions.");
KX_RESOURCESTRING(rstoomanyvalues, "A condition holds at most %d values.");
KX_RESOURCESTRING(rstoomanyfiltervalues, "A filter holds at most %d values in all.");
KX_RESOURCESTRING(rsfiltertoolong, "A filter makes at most %d KB of SQL.");
// A filter or report parameters whose body is no JSON (the page's script
// sent something else, or something between changed it).
KX_RESOURCESTRING(
    rsconditionsnotjson,
    "The page sent conditions that could not be read. Reload the page and try again.");

// Report page.
KX_RESOURCESTRING(rsanyrpnotfound, "Report not found");
KX_RESOURCESTRING(rsanyrpnotfoundmsg,
                  "It looks like you made a typo in the address, or this report no longer exists.");
KX_RESOURCESTRING(rserror, "Error");
KX_RESOURCESTRING(rsrpunderdevelopment, "Report under development - no data sources specified.");

// Print commands.
KX_RESOURCESTRING(rsprinterrmsg, "An error occurred during printing: %s");

} // namespace kx
