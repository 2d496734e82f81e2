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
  std::string Banner = Format(rsabouttextconsole.Text(), {Variant(GetVersionText())}) + "\n";
  [[maybe_unused]] ssize_t W = ::write(1, Banner.data(), Banner.size());
  // The same signals that stop the daemon end the console server cleanly.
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
  // installed server's own folder is read-only for it); what reading the
  // configuration itself logged went to the log beside the executable.
  Logger().SetFileName(Settings.LogFile);
  SetCacheDir(Settings.CacheFolder);
  TranslateMessages(AppDir, Settings.Language);

  try {
    LoadClientLibrary(ClientLibraryPath(Settings.Firebird, AppDir));
  } catch (const std::exception& E) {
    std::string Msg = std::string(ExceptionClassName(E)) + ": " + E.what();
    WriteLog("FBLoader. " + Msg);
    // Also said on the terminal, and the status tells a service manager.
    std::fprintf(stderr, "kxwebsrv: %s\n", Msg.c_str());
    return 1;
  }

  // Checked before the mode is chosen, so that a start in the background
  // fails on the terminal and under a service manager alike.
  if (Settings.UseSSL) {
    try {
      LoadTlsPair(Settings);
    } catch (const std::exception& E) {
      WriteLog(std::string("Fatal error: ") + E.what());
      std::fprintf(stderr, "kxwebsrv: %s\n", E.what());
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
