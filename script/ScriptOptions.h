// What the script layer is set up with: declarations every module sees
// beside the script API (tests add a group of their own), whether scripts may
// call into shared libraries, and the run time a run the server started may
// take. Start-up takes them from the configuration.
#pragma once

#include <functional>

namespace kx {

namespace pascal {
class Compiler;
}

using TScriptDeclarations = std::function<void(pascal::Compiler& C)>;

struct TScriptOptions {
  TScriptDeclarations Declarations; // declared after the script API; may be empty
  bool AllowExternal = false;       // [Server] ScriptDllCalls
  int MaxRunTime = 0;               // seconds; [Server] ScriptTimeLimit, 0: no limit
};

} // namespace kx
