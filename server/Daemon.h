// The daemon mode: our own small daemon layer. The command line chooses
// "-r"/"--run" (run the daemon), "-i"/"--install", "-u"/"--uninstall", with
// the switch "background" to fork into the background first; anything else
// prints the usage. The one daemon, TMainDaemon, runs the server on a
// thread of its own and stops it on SIGINT, SIGTERM or SIGQUIT; SIGHUP only
// writes HangUpText to the log.
#pragma once

#include <string>
#include <vector>

namespace kx {

class TAppSettings;

// Runs the daemon layer with the arguments after the program name; returns
// the process exit status.
int RunDaemonApplication(const std::string& ProgramName, const std::vector<std::string>& Args,
                         const TAppSettings& Settings);

// The usage text printed for an unknown command.
std::string DaemonUsageText(const std::string& ProgramName);

// The log line of a SIGHUP to the daemon.
std::string HangUpText();

// What a second start of a server says on its terminal (and nowhere else:
// the log is the running server's) when PidFile is held by a server.
std::string SecondStartText(const std::string& PidFile);

} // namespace kx
