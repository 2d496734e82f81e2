// The message texts of the renderer's frame pages (login, connecting, info
// and error pages, shared blocks). English defaults; translated at start-up.
#pragma once

#include "base/Messages.h"

namespace kx {

KX_RESOURCESTRING(rswelcome, "Welcome!");
KX_RESOURCESTRING(rsuser, "User");
KX_RESOURCESTRING(rspassword, "Password");
KX_RESOURCESTRING(rslogin, "Login");
KX_RESOURCESTRING(rslogintitle, "Login");
KX_RESOURCESTRING(rsconnecting, "Connecting...");
KX_RESOURCESTRING(rsserveritself, "Server itself");
KX_RESOURCESTRING(rsabouttext,
                  "<h1>Kexora Web Server</h1><p>The server is working.</p><p>Version: %s</p>"
                  "<p>Open an application at its address: /connection-name/</p>");
KX_RESOURCESTRING(rsexit, "Exit");
KX_RESOURCESTRING(rsoutput, "Output");
KX_RESOURCESTRING(rsanyformnotfound, "Form not found");
KX_RESOURCESTRING(rsanyformnotfoundmsg,
                  "It looks like you made a typo in the address, or this form no longer exists.");
KX_RESOURCESTRING(rsaccessdenied, "Your rights to view this form/report have been restricted by "
                                  "the database administrator.");
KX_RESOURCESTRING(rsformnotsel, "Form not selected");
KX_RESOURCESTRING(rsnoformindb, "There are no forms in the database.");
KX_RESOURCESTRING(rsselectanyform, "Select any form.");
KX_RESOURCESTRING(rscompileerror, "Compile error");

} // namespace kx
