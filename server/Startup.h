// The entry routine of kxwebsrv: start-up in its fixed order (log, settings,
// translations, client library, formats), then console mode (no argument)
// or daemon mode (any argument).
#pragma once

namespace kx {

// Returns the process exit status.
int RunKxWebServer(int Argc, char** Argv);

} // namespace kx
