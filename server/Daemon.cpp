#include "server/Daemon.h"

#include "base/AppSettings.h"
#include "base/Logger.h"
#include "base/SysUtils.h"
#include "server/MainServer.h"
#include "server/SignalWatcher.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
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

// The pid file of a server forked into the background, the one handle
// there is on it. Opened and locked before the fork, so that a second start
// fails on the terminal instead of overwriting the file of the server that
// runs; the lock (flock, which the child's copy of the descriptor keeps
// after the parent has gone) lives as long as the server, which removes the
// file when it stops.
class TPidFile {
public:
  ~TPidFile() {
    if (FFd < 0) return;
    if (FWritten) ::unlink(FPath.c_str());
    ::close(FFd);
  }
  // Empty when the file is open and locked; else the reason.
  std::string Open(const std::string& Path) {
    FPath = Path;
    FFd = ::open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (FFd < 0) return "cannot open the pid file " + Path + ": " + std::strerror(errno);
    if (::flock(FFd, LOCK_EX | LOCK_NB) == 0) return {};
    const int Err = errno;
    char Buf[32] = {};
    [[maybe_unused]] ssize_t N = ::pread(FFd, Buf, sizeof Buf - 1, 0);
    ::close(FFd);
    FFd = -1;
    if (Err == EWOULDBLOCK)
      return "the pid file " + Path + " is held by a running server (pid " +
             std::string(Buf, std::strcspn(Buf, "\n")) + ")";
    return "cannot lock the pid file " + Path + ": " + std::strerror(Err);
  }
  // Writes the server's pid.
  std::string Write(pid_t Pid) {
    const std::string Text = std::to_string(Pid) + "\n";
    if (::ftruncate(FFd, 0) != 0 ||
        ::pwrite(FFd, Text.data(), Text.size(), 0) != ssize_t(Text.size()))
      return "cannot write the pid file " + FPath + ": " + std::strerror(errno);
    return {};
  }
  // The server's own copy removes the file when it stops.
  void MarkWritten() { FWritten = true; }

private:
  std::string FPath;
  int FFd = -1;
  bool FWritten = false;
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
    if (!Background) return RunDaemon(Settings);
    TPidFile PidFile;
    std::string Error = PidFile.Open(Settings.PidFile);
    if (Error.empty()) Error = Daemonize(PidFile);
    if (!Error.empty()) {
      // Before the fork the terminal still hears it.
      WriteLog("Fatal error: " + Error);
      std::fprintf(stderr, "kxwebsrv: %s\n", Error.c_str());
      return 1;
    }
    return RunDaemon(Settings);
  } catch (const std::exception& E) {
    WriteLog(std::string("Fatal error: ") + E.what());
    return 1;
  }
}

} // namespace kx
