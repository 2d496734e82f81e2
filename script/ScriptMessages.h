// The message texts of the script layer: the kind names that script error
// texts show and the layout of those texts. English defaults; translated at
// start-up. The kind name "User" is the renderer's text of the same name.
#pragma once

#include "base/Messages.h"
#include "render/RenderMessages.h" // rsuser

namespace kx {

KX_RESOURCESTRING(rsform, "Form");
KX_RESOURCESTRING(rsextension, "Extension");
KX_RESOURCESTRING(rswebform, "Web form");
KX_RESOURCESTRING(rswebexpression, "Web expression");
KX_RESOURCESTRING(rsscripterrormsg,
                  "%sException class: %sModule name: %sModule kind: %sProcedure name: %s");
KX_RESOURCESTRING(rsscripterrorline, "Line: %d");

} // namespace kx
