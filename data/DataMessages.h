// Messages of the data layer shown to users (English defaults; the message
// table translates them at start-up).
#pragma once

#include "base/Messages.h"

namespace kx {

// Also the dispatcher's page for a connection name the configuration lacks.
KX_RESOURCESTRING(rsconnectionnotfound, "Connection %s not found.");
// The caption of the form a report prints through.
KX_RESOURCESTRING(rsreportwindow, "Report window");
// The loop guard of recalculations and lookup copies (%s: the field or label).
KX_RESOURCESTRING(rsloopdetectedcalc,
                  "A loop was detected while modifying the field or label [%s].");
// A required field left empty when a record is checked (%s: the field).
KX_RESOURCESTRING(rsrequiredmsg, "%s: value is required");
// A tree record saved under itself or under a record below it (%s: the
// parent field): its branch would leave the tree.
KX_RESOURCESTRING(rstreeloop, "%s: a record cannot be placed under itself or under a record "
                              "that lies below it.");
// A save or delete that another user's change to the same record kept
// from the database through every retry; nothing was written.
KX_RESOURCESTRING(rssavecollision, "Another user changed this record at the same time. "
                                   "Your changes are kept: save again.");
KX_RESOURCESTRING(rsdeletecollision, "Another user changed this record at the same time. "
                                     "It was not deleted: delete it again.");
// The page of a form or report whose design row does not load (%d: its
// id); the log line of the load says why.
KX_RESOURCESTRING(rsformdamaged, "The design of form %d is damaged and does not load. "
                                 "The server log holds the details.");
KX_RESOURCESTRING(rsreportdamaged, "The design of report %d is damaged and does not load. "
                                   "The server log holds the details.");
// A query object's stream access to a field that holds no blob.
KX_RESOURCESTRING(rsfieldnotblob, "Field \"%s\" is not a blob.");

} // namespace kx
