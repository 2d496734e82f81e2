// The script layer as the data layer gets it: the factory of script
// managers and runners (data/ScriptPorts.h) and the hook that gives a
// script error its text (base/TextHelpers.h). Start-up installs them once
// with the configuration's options, before the first login; tests install
// them with options of their own.
#pragma once

#include "script/ScriptOptions.h"

namespace kx {

// Replaces what an earlier call installed; the options hold for designs and
// sessions made from now on.
void InstallScriptServices(const TScriptOptions& Options);
// Back to the data layer's inert bases and no error-text hook.
void UninstallScriptServices();

} // namespace kx
