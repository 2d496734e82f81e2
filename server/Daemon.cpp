#include "server/Daemon.h"

#include "base/AppSettings.h"
#include "base/Logger.h"
#include "base/SysUtils.h"
#include "server/MainServer.h"
#include "server/PidFile.h"
#include "server/SignalWatcher.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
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
  // Ended is called on the server thread when its run has ended, stopped
  // or failed.
  TMainDaemon(const TAppSettings& Settings, std::function<void()> Ended)
      : FSettings(Settings), FEnded(std::move(Ended)) {}

  bool Start() {
    WriteLog("Daemon start");
    pthread_attr_t Attr;
    pthread_attr_init(&Attr);
    pthread_attr_setstacksize(&Attr, ServerThreadStack);
    int Rc = pthread_create(&FThread, &Attr, &TMainDaemon::ThreadMain, this);
    pthread_attr_destroy(&Attr);
    if (Rc != 0) {
      ReportAtStart("Daemon start: cannot create the server thread: " +
                        std::string(std::strerror(Rc)),
                    std::string("cannot create the server thread: ") + std::strerror(Rc));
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
  // After Join: whether the server's run ended without an error.
  bool ServerOk() const { return FServerOk; }

private:
  static void* ThreadMain(void* Arg) {
    auto* Self = static_cast<TMainDaemon*>(Arg);
    Self->FServerOk = RunServerLoop(Self->FSettings);
    Self->FEnded();
    return nullptr;
  }

  const TAppSettings& FSettings;
  std::function<void()> FEnded;
  pthread_t FThread{};
  bool FStarted = false;
  bool FServerOk = false;
};

// Forks into the background: the parent writes the child's pid into the
// pid file and ends (so the file is whole when the command returns; a
// write that fails ends the child and answers the reason), the child
// leaves the terminal's session and drops its standard files.
std::string Daemonize(TPidFile& PidFile) {
  pid_t Pid = ::fork();
  if (Pid < 0) return std::string("fork failed: ") + std::strerror(errno);
  if (Pid > 0) {
    std::string Error = PidFile.Write(Pid);
    if (Error.empty()) ::_exit(0);
    ::kill(Pid, SIGKILL);
    return Error;
  }
  ::setsid();
  int Null = ::open("/dev/null", O_RDWR);
  if (Null >= 0) {
    ::dup2(Null, 0);
    ::dup2(Null, 1);
    ::dup2(Null, 2);
    if (Null > 2) ::close(Null);
  }
  PidFile.MarkWritten();
  return {};
}

// Runs the daemon until a stop signal, or until its server fails: a server
// that cannot serve must end the process with status 1, so that a service
// manager sees it and may start it again.
int RunDaemon(const TAppSettings& Settings) {
  std::mutex Lock;
  std::condition_variable Cv;
  bool Stop = false, Ended = false;
  TMainDaemon Daemon(Settings, [&] {
    std::lock_guard L(Lock);
    Ended = true;
    Cv.notify_all();
  });
  {
    TSignalWatcher Watcher([&](int Sig) {
      // A service manager's reload or an operator's habit from other
      // daemons: neither stops the server nor reads the configuration
      // again (which would change the published databases under live
      // sessions); the log says what does.
      if (Sig == SIGHUP) {
        WriteLog(HangUpText());
        return;
      }
      Daemon.StopHandler();
      std::lock_guard L(Lock);
      Stop = true;
      Cv.notify_all();
    });
    if (!Daemon.Start()) return 1;
    Daemon.Execute();
    std::unique_lock L(Lock);
    Cv.wait(L, [&] { return Stop || Ended; });
  }
  Daemon.Join();
  if (Daemon.ServerOk()) return 0;
  // The reason is in the log ("MainServer error: ...").
  ReportAtStart("Daemon stop: the server failed", "the server failed; see the log");
  return 1;
}

} // namespace

std::string HangUpText() {
  return "SIGHUP: the configuration is read at start-up only; a restart applies a change";
}

std::string SecondStartText(const std::string& PidFile) {
  return "the pid file " + PidFile + " is held by a running server; it is not started twice";
}

std::string DaemonUsageText(const std::string& ProgramName) {
  return Format("Usage: %s [command]", {Variant(ProgramName)}) +
         "\nWhere command is one of the following:\n"
         "  -i --install   only logs \"Daemon install\": installing the service is the "
         "system's job\n"
         "  -u --uninstall only logs \"Daemon uninstall\"\n"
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
    // A second start says so on its own terminal only: the log is the
    // running server's.
    TPidFile PidFile;
    const TPidFile::TOpen Opened =
        Background ? PidFile.Open(Settings.PidFile)
                   : (TPidFile::HeldByServer(Settings.PidFile) ? TPidFile::TOpen::Held
                                                               : TPidFile::TOpen::Locked);
    if (Opened == TPidFile::TOpen::Held) {
      ReportAtStart("", SecondStartText(Settings.PidFile));
      return 1;
    }
    if (Opened == TPidFile::TOpen::Failed) {
      ReportAtStart("Fatal error: " + PidFile.Reason(), PidFile.Reason());
      return 1;
    }
    // Listening before the fork, so that a start that cannot fails on the
    // terminal, before any pid file is written.
    if (!OpenServerReported(Settings)) return 1;
    if (Background) {
      // Before the fork the terminal still hears it.
      if (std::string Error = Daemonize(PidFile); !Error.empty()) {
        ReportAtStart("Fatal error: " + Error, Error);
        return 1;
      }
    }
    return RunDaemon(Settings);
  } catch (const std::exception& E) {
    ReportAtStart(std::string("Fatal error: ") + E.what(), E.what());
    return 1;
  }
}

} // namespace kx
