#include "server/Daemon.h"

#include "base/Logger.h"
#include "base/SysUtils.h"
#include "server/MainServer.h"
#include "server/SignalWatcher.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace kx {

namespace {

constexpr size_t ServerThreadStack = 4 * 1024 * 1024;

// The daemon: its handlers log their line whatever DebugMode says. A Unix
// daemon has no pause, continue or shutdown requests of its own: the system
// stops it at shutdown with SIGTERM like any other stop, so the stop handler
// is the only one there is.
class TMainDaemon {
public:
  explicit TMainDaemon(const TAppSettings& Settings) : FSettings(Settings) {}

  bool Start() {
    WriteLog("Daemon start");
    pthread_attr_t Attr;
    pthread_attr_init(&Attr);
    pthread_attr_setstacksize(&Attr, ServerThreadStack);
    int Rc = pthread_create(&FThread, &Attr, &TMainDaemon::ThreadMain, this);
    pthread_attr_destroy(&Attr);
    if (Rc != 0) {
      WriteLog(std::string("Daemon start: cannot create the server thread: ") + std::strerror(Rc));
      return false;
    }
    FStarted = true;
    return true;
  }
  void Execute() { WriteLog("Daemon execute"); }
  void StopHandler() {
    WriteLog("Daemon stop");
    StopServer();
  }
  // Ends the server thread's life: waits for its run to finish.
  void Join() {
    if (!FStarted) return;
    pthread_join(FThread, nullptr);
    FStarted = false; // ServerThreadTerminated
  }

private:
  static void* ThreadMain(void* Self) {
    RunServerLoop(static_cast<TMainDaemon*>(Self)->FSettings);
    return nullptr;
  }

  const TAppSettings& FSettings;
  pthread_t FThread{};
  bool FStarted = false;
};

// Forks into the background: the parent ends at once, the child leaves the
// terminal's session and drops its standard files.
bool Daemonize() {
  pid_t Pid = ::fork();
  if (Pid < 0) return false;
  if (Pid > 0) ::_exit(0);
  ::setsid();
  int Null = ::open("/dev/null", O_RDWR);
  if (Null >= 0) {
    ::dup2(Null, 0);
    ::dup2(Null, 1);
    ::dup2(Null, 2);
    if (Null > 2) ::close(Null);
  }
  return true;
}

int RunDaemon(const TAppSettings& Settings) {
  TMainDaemon Daemon(Settings);
  std::mutex Lock;
  std::condition_variable Cv;
  bool Stop = false;
  {
    TSignalWatcher Watcher([&](int) {
      Daemon.StopHandler();
      std::lock_guard L(Lock);
      Stop = true;
      Cv.notify_all();
    });
    if (Daemon.Start()) Daemon.Execute();
    // The daemon stays until it is stopped, with or without a running server.
    std::unique_lock L(Lock);
    Cv.wait(L, [&] { return Stop; });
  }
  Daemon.Join();
  return 0;
}

} // namespace

std::string DaemonUsageText(const std::string& ProgramName) {
  return Format("Usage: %s [command]", {Variant(ProgramName)}) +
         "\nWhere command is one of the following:\n"
         "  -i --install   install the daemon (only logs it: the system installs services)\n"
         "  -u --uninstall uninstall the daemon (only logs it)\n"
         "  -r --run       run the daemon\n"
         "and the switch \"background\" forks into the background first.\n";
}

int RunDaemonApplication(const std::string& ProgramName, const std::vector<std::string>& Args,
                         const TAppSettings& Settings) {
  bool Background = false;
  std::string_view Command;
  int Commands = 0;
  bool Unknown = false;
  for (auto& A : Args) {
    if (A == "background") {
      Background = true;
    } else if (A == "-r" || A == "--run" || A == "-i" || A == "--install" || A == "-u" ||
               A == "--uninstall") {
      Command = A;
      ++Commands;
    } else {
      Unknown = true;
    }
  }
  if (Unknown || Commands != 1) {
    std::fputs(DaemonUsageText(ProgramName).c_str(), stdout);
    std::fflush(stdout);
    return 1;
  }
  try {
    if (Command == "-i" || Command == "--install") {
      WriteLog("Daemon install");
      return 0;
    }
    if (Command == "-u" || Command == "--uninstall") {
      WriteLog("Daemon uninstall");
      return 0;
    }
    if (Background && !Daemonize()) {
      WriteLog(std::string("Fatal error: fork failed: ") + std::strerror(errno));
      return 1;
    }
    return RunDaemon(Settings);
  } catch (const std::exception& E) {
    WriteLog(std::string("Fatal error: ") + E.what());
    return 1;
  }
}

} // namespace kx
