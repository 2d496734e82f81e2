#include "server/Startup.h"

#include "base/AppPaths.h"
#include "base/AppSettings.h"
#include "base/Exceptions.h"
#include "base/FormatSettings.h"
#include "base/Formats.h"
#include "base/Logger.h"
#include "base/Messages.h"
#include "base/SysUtils.h"
#include "data/DBEngine.h"
#include "data/PrintPorts.h"
#include "render/PrintToTemplate.h"
#include "server/ClientLibrary.h"
#include "server/Daemon.h"
#include "server/MainServer.h"
#include "server/PidFile.h"
#include "server/ServerMessages.h"
#include "server/SignalWatcher.h"
#include "server/TlsContext.h"
#include "sql/SqlServices.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace kx {

namespace {

int RunConsole(const TAppSettings& Settings) {
  if (TPidFile::HeldByServer(Settings.PidFile)) {
    ReportAtStart("", SecondStartText(Settings.PidFile));
    return 1;
  }
  // The banner says the server works: only once it listens.
  if (!OpenServerReported(Settings)) return 1;
  std::string Banner = Format(rsabouttextconsole.Text(), {Variant(GetVersionText())}) + "\n";
  [[maybe_unused]] ssize_t W = ::write(1, Banner.data(), Banner.size());
  // The signals that stop the daemon end the console server cleanly, and so
  // does SIGHUP here: the terminal it serves from has closed.
  TSignalWatcher Watcher([](int) { StopServer(); });
  return RunServerLoop(Settings) ? 0 : 1;
}

} // namespace

int RunKxWebServer(int Argc, char** Argv) {
  // Before any thread exists, so that every thread inherits the mask.
  BlockStopSignals();
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  const std::string AppDir = GetAppDir();
  Logger().SetFileName(AppDir + "kxwebsrv.log");

  TAppSettings& Settings = AppSettings();
  Settings.Load();
  // The configuration may place the log and the cache elsewhere (an
  // installed server's own folder is read-only for it); what the
  // configuration has to say goes to the log it names.
  Logger().SetFileName(Settings.LogFile);
  SetCacheDir(Settings.CacheFolder);
  // A log the server may not write (or must not: a link, another's file)
  // stops the start; nothing could be found out about it afterwards.
  if (std::string Problem = Logger().Check(); !Problem.empty()) {
    ReportAtStart("", Problem + "; the server does not start");
    return 1;
  }
  // What the configuration holds that the server cannot take as written.
  for (const TSettingsNote& Note : Settings.Notes)
    ReportAtStart(Note.Text, Note.Text);
  if (Settings.HasFatalNote()) return 1;
  TranslateMessages(AppDir, Settings.Language);

  try {
    LoadClientLibrary(ClientLibraryPath(Settings.Firebird, AppDir));
  } catch (const std::exception& E) {
    std::string Msg = std::string(ExceptionClassName(E)) + ": " + E.what();
    // Also said on the terminal, and the status tells a service manager.
    ReportAtStart("FBLoader. " + Msg, Msg);
    return 1;
  }

  // Checked before the mode is chosen, so that a start in the background
  // fails on the terminal and under a service manager alike.
  if (Settings.UseSSL) {
    try {
      LoadTlsPair(Settings);
    } catch (const std::exception& E) {
      ReportAtStart(std::string("Fatal error: ") + E.what(), E.what());
      return 1;
    }
  }

  SetDBUserName(Settings.DefaultDBUser);
  SetSqlServices(&SqlDialectServices());
  SetPrintServices(&TemplatePrintServices());
  SetDefaultFormatSettings(ServerFormatSettings());

  if (Argc <= 1) return RunConsole(Settings);
  std::string Program = Argv[0] ? Argv[0] : "kxwebsrv";
  size_t Slash = Program.rfind('/');
  if (Slash != std::string::npos) Program.erase(0, Slash + 1);
  return RunDaemonApplication(Program, std::vector<std::string>(Argv + 1, Argv + Argc), Settings);
}

} // namespace kx
