// The message texts of start-up, the URL checks, the dispatcher and the login.
// English defaults; translated at start-up.
#pragma once

#include "base/Messages.h"

namespace kx {

KX_RESOURCESTRING(rsabouttextconsole, "Kexora Web Server is working...\nVersion: %s\n"
                                      "Made by the Kexora team.");
KX_RESOURCESTRING(rsunknownfbversion, "Unknown Firebird version specified.");
KX_RESOURCESTRING(rserror, "Error");
KX_RESOURCESTRING(rsnoconnectionname, "The connection name was not specified.");
KX_RESOURCESTRING(rsinvalidconnectionname, "%s - invalid connection name. The name can only "
                                           "include the following characters: a-z, 0-9, _");
KX_RESOURCESTRING(rsunknownrequest, "Unknown request");
KX_RESOURCESTRING(
    rsunknownrequestmsg,
    "The server cannot process your request. Make sure the URL is entered correctly.");
KX_RESOURCESTRING(rsruntimeerror, "Runtime error");
KX_RESOURCESTRING(rsincorrectuserorpwd, "Incorrect user or password");
// A login the throttle refused: its password was not checked.
KX_RESOURCESTRING(rstoomanylogins, "Too many login attempts. Try again in a few seconds.");
// A login refused because the server holds MaxSessions sessions.
KX_RESOURCESTRING(rsserverfull,
                  "The server holds as many sessions as it allows (%d). Try again later.");
// The login page of a browser whose session a newer login of its user from
// the same address ended.
KX_RESOURCESTRING(rsendedbynewerlogin,
                  "Your session was ended by a newer login of your user from this address.");
// The same when the newer login came from another address and the user
// held the most sessions allowed (MaxSessionsPerUser).
KX_RESOURCESTRING(rsendedbyuserslogin,
                  "Your session was ended by a newer login of your user, who holds the most "
                  "sessions allowed.");
// The browser is told no more than this when a login cannot reach or read
// the database; the log has the reason.
KX_RESOURCESTRING(rscannotconnectdb, "Cannot connect to the database");
// A request that met the end of the server's memory (503).
KX_RESOURCESTRING(rsoutofmemory, "The server ran short of memory and could not finish this "
                                 "request. Try again in a moment.");
// A command that met the database connection lost (the database server's
// restart): it was not carried out, and the record it worked on is read
// afresh on the next page.
KX_RESOURCESTRING(rsconnectionlost,
                  "The connection to the database was lost. Make your changes again.");
// A request refused because the most requests of its session wait for
// the session already (a page asked again and again before it came).
KX_RESOURCESTRING(rssessionbusy, "This session has %d requests waiting already. Wait for the "
                                 "page that is being made, then try again.");
KX_RESOURCESTRING(rsmethodnotallowed, "This request changes data and must be sent as POST.");
// A logout asked by a page of another site: the session stays until the
// user clicks Exit on a page of this server.
KX_RESOURCESTRING(rslogoutfromothersite,
                  "A page of another site asked to end your session. Your session goes on; to "
                  "end it, click Exit.");
// A request whose text is no UTF-8 or holds a NUL runs no command (the
// name is the field's or the query part's, as it was sent).
KX_RESOURCESTRING(rsinvalidtextfield, "The text of \"%s\" is not valid UTF-8 or holds a NUL "
                                      "character. Nothing was changed.");
KX_RESOURCESTRING(rsinvalidtextbody, "The text of the request is not valid UTF-8 or holds a NUL "
                                     "character. Nothing was changed.");

} // namespace kx
