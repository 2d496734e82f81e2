// The process as a whole: console and daemon mode with their signals, the
// usage text, a port in use, a client library that cannot be loaded, and
// HTTPS with certificates made by the openssl command and replaced while
// the server runs (under load too), with the suites it offers, and a start
// refused when the pair does not load.
#include "ServerHarness.h"
#include "TestWaits.h"

#include "base/FileText.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace kxtest {
namespace {

std::string ServerConfig(int Port, const std::string& Extra = "") {
  return "[Server]\nPort=" + std::to_string(Port) + "\nLanguage=en\n" + Extra + "\n[sales]\n";
}

// The log line of a start: version, port, TLS, connections, pid.
std::string StartLine(int Port, const std::string& Tls, const std::string& Connections, pid_t Pid) {
  return "Server start. Version 24.5.14, port " + std::to_string(Port) + ", TLS " + Tls +
         ", connections: " + Connections + " (pid " + std::to_string(Pid) + ")";
}

// The run modes a start is tried in.
struct TMode {
  const char* Name;
  std::vector<std::string> Args;
};
const TMode Modes[] = {{"Console", {}}, {"Daemon", {"-r"}}, {"Background", {"-r", "background"}}};

// Runs the server without the capability to bind a port below 1024 (as
// root, whose capabilities it drops; any other user lacks it anyway).
const std::vector<std::string> WithoutPortCapability = {
    "/usr/bin/setpriv", "--inh-caps=-net_bind_service", "--bounding-set=-net_bind_service", "--"};

// Whether something accepts connections on the loopback port.
bool AcceptsConnections(int Port) {
  int Fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_port = htons(static_cast<uint16_t>(Port));
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool Connected = ::connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) == 0;
  ::close(Fd);
  return Connected;
}

// SIGHUP too: in the console it means the terminal has closed.
TEST(Process, ConsoleModePrintsBannerAndStopsOnSignal) {
  for (int Sig : {SIGINT, SIGTERM, SIGQUIT, SIGHUP}) {
    SCOPED_TRACE(Sig);
    int Port = FreePort();
    TAppFolder Folder("console", ServerConfig(Port));
    TServerProcess P(Folder);
    ASSERT_TRUE(P.WaitListening(Port)) << P.Output();
    EXPECT_EQ(Get(Port, "/").Status, 200);
    EXPECT_EQ(P.StopWith(Sig), 0);
    EXPECT_EQ(P.Output().find("Kexora Web Server is working...\nVersion: 24.5.14\n"), 0u)
        << P.Output();
    EXPECT_NE(Folder.Log().find(" " + StartLine(Port, "off", "sales", P.Pid()) + "\n"),
              std::string::npos)
        << Folder.Log();
  }
}

// The signal the server wakes its signal thread with at the end may also
// come from outside (kill -USR2): the server goes on serving and still stops
// on SIGTERM afterwards, in both modes.
TEST(Process, AStrayWakeSignalKeepsTheStopSignalsWorking) {
  const struct {
    const char* Name;
    std::vector<std::string> Args;
  } Modes[] = {{"Console", {}}, {"Daemon", {"-r"}}};
  for (const auto& M : Modes) {
    SCOPED_TRACE(M.Name);
    int Port = FreePort();
    TAppFolder Folder("stray", ServerConfig(Port));
    TServerProcess P(Folder, M.Args);
    ASSERT_TRUE(P.WaitListening(Port)) << P.Output();
    ASSERT_EQ(::kill(P.Pid(), SIGUSR2), 0);
    std::this_thread::sleep_for(kx::test::Scaled(std::chrono::milliseconds(300)));
    EXPECT_EQ(Get(Port, "/").Status, 200);
    EXPECT_EQ(P.StopWith(SIGTERM, 5000), 0);
  }
}

TEST(Process, DaemonRunsUntilSigterm) {
  int Port = FreePort();
  TAppFolder Folder("daemon", ServerConfig(Port));
  TServerProcess P(Folder, {"-r"});
  ASSERT_TRUE(P.WaitListening(Port)) << P.Output();
  EXPECT_EQ(Get(Port, "/sales/").Status, 200);
  EXPECT_EQ(P.StopWith(SIGTERM), 0);
  std::string Log = Folder.Log();
  EXPECT_NE(Log.find(" Daemon start\n"), std::string::npos) << Log;
  EXPECT_NE(Log.find(" " + StartLine(Port, "off", "sales", P.Pid()) + "\n"), std::string::npos)
      << Log;
  EXPECT_NE(Log.find(" Daemon stop\n"), std::string::npos) << Log;
  EXPECT_EQ(P.Output().find("Kexora Web Server is working"), std::string::npos);
  EXPECT_FALSE(AcceptsConnections(Port)) << "the listener is closed";
}

// SIGHUP (systemctl reload, or an operator's habit from other daemons)
// neither stops the daemon nor reloads it: it serves on, the log says once
// per signal that a restart applies a change, and SIGTERM still stops it.
TEST(Process, DaemonTakesSighupWithALogLineAndServesOn) {
  int Port = FreePort();
  TAppFolder Folder("hangup", ServerConfig(Port));
  TServerProcess P(Folder, {"-r"});
  ASSERT_TRUE(P.WaitListening(Port)) << P.Output();
  const std::string Line = " SIGHUP: the configuration is read at start-up only; a restart "
                           "applies a change\n";
  auto Count = [&] {
    const std::string Log = Folder.Log();
    size_t N = 0;
    for (size_t At = Log.find(Line); At != std::string::npos; At = Log.find(Line, At + 1))
      ++N;
    return N;
  };
  for (size_t Sent = 1; Sent <= 2; ++Sent) {
    ASSERT_EQ(::kill(P.Pid(), SIGHUP), 0);
    EXPECT_TRUE(WaitFor([&] { return Count() == Sent; }, 10000)) << Folder.Log();
    EXPECT_EQ(Get(Port, "/sales/").Status, 200);
  }
  EXPECT_EQ(P.StopWith(SIGTERM), 0);
  EXPECT_NE(Folder.Log().find(" Daemon stop\n"), std::string::npos) << Folder.Log();
}

// A datagram socket in the place of systemd's NOTIFY_SOCKET, in the abstract
// namespace (no file, no limit from the scratch folder's path length): what
// the server sends there, read with a scaled time-out.
class TNotifySocket {
public:
  TNotifySocket() {
    static int Made = 0;
    FName = "kxtest-notify-" + std::to_string(::getpid()) + "-" + std::to_string(++Made);
    FFd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un A{};
    A.sun_family = AF_UNIX;
    FName.copy(A.sun_path + 1, sizeof A.sun_path - 2);
    const auto Len = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + FName.size());
    FBound = ::bind(FFd, reinterpret_cast<sockaddr*>(&A), Len) == 0;
  }
  ~TNotifySocket() { ::close(FFd); }
  bool Bound() const { return FBound; }
  // The value of NOTIFY_SOCKET that names it.
  std::string Address() const { return "@" + FName; }
  // The next datagram, or "" when none comes in TimeoutMs (scaled).
  std::string Next(int TimeoutMs) {
    pollfd Fd{FFd, POLLIN, 0};
    if (::poll(&Fd, 1, kx::test::ScaledMs(TimeoutMs)) != 1) return "";
    char Buf[4096];
    const ssize_t N = ::recv(FFd, Buf, sizeof Buf, 0);
    return N > 0 ? std::string(Buf, size_t(N)) : "";
  }

private:
  std::string FName;
  int FFd = -1;
  bool FBound = false;
};

// Under a service manager (NOTIFY_SOCKET set, as systemd sets it for
// Type=notify) the server says READY=1 once it listens, in both modes that
// serve in the foreground; a start that cannot listen says no READY=1,
// ends with status 1, which fails the manager's start, and leaves the
// reason as its status text (what systemctl status shows while it retries).
TEST(Process, ReadinessGoesToTheServiceManagerOnceTheServerListens) {
  int Blocker = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  ASSERT_EQ(::bind(Blocker, reinterpret_cast<sockaddr*>(&A), sizeof A), 0);
  ::listen(Blocker, 1);
  socklen_t L = sizeof A;
  ::getsockname(Blocker, reinterpret_cast<sockaddr*>(&A), &L);
  const struct {
    const char* Name;
    bool Taken;
  } Cases[] = {{"Listening", false}, {"PortTaken", true}};
  const TMode Foreground[] = {Modes[0], Modes[1]};
  for (const auto& C : Cases) {
    for (const TMode& M : Foreground) {
      SCOPED_TRACE(std::string(C.Name) + " " + M.Name);
      const int Port = C.Taken ? ntohs(A.sin_port) : FreePort();
      TAppFolder Folder("notify", ServerConfig(Port));
      TNotifySocket Notify;
      ASSERT_TRUE(Notify.Bound());
      TServerProcess P(Folder, M.Args, {"/usr/bin/env", "NOTIFY_SOCKET=" + Notify.Address()});
      if (C.Taken) {
        EXPECT_EQ(P.WaitExit(20000), 1) << P.Output();
        const std::string Said = Notify.Next(0);
        EXPECT_EQ(Said.rfind("STATUS=Could not bind socket.", 0), 0u) << Said;
        continue;
      }
      EXPECT_EQ(Notify.Next(30000), "READY=1") << P.Output();
      EXPECT_TRUE(AcceptsConnections(Port));
      EXPECT_EQ(P.StopWith(SIGTERM), 0);
    }
  }
  ::close(Blocker);
}

// A server forked into the background, ended by its pid at the end of the
// test whatever happened.
struct TBackgroundServer {
  pid_t Pid = 0;
  ~TBackgroundServer() {
    if (Pid > 0 && !Gone()) ::kill(Pid, SIGKILL);
  }
  // Ended: no process, or one whose parent (not this test) has yet to reap it.
  bool Gone() const {
    const std::string Stat = kx::TFileText::Read("/proc/" + std::to_string(Pid) + "/stat").Text();
    const size_t Close = Stat.rfind(')');
    return Close == std::string::npos || Stat.compare(Close, 3, ") Z") == 0;
  }
};

pid_t PidInFile(const TAppFolder& Folder, const std::string& Rel) {
  return std::atoi(Folder.ReadFile(Rel).c_str());
}

// "-r background" writes the server's pid into the pid file before the
// command returns, refuses a second start while that server runs (the file
// stays, and the refusal is the second start's own: on its terminal, not
// in the running server's log; nor does it repeat what the file holds), in
// every mode, removes the file when stopped by that pid, and fails on the
// terminal when the file cannot be written.
TEST(Process, BackgroundDaemonKeepsAPidFile) {
  const int Port = FreePort();
  TAppFolder Folder("pidfile", ServerConfig(Port));
  TBackgroundServer Server;
  {
    TServerProcess P(Folder, {"-r", "background"});
    ASSERT_EQ(P.WaitExit(20000), 0) << P.Output() << Folder.Log();
  }
  Server.Pid = PidInFile(Folder, "kxwebsrv.pid");
  ASSERT_GT(Server.Pid, 0) << Folder.ReadFile("kxwebsrv.pid");
  ASSERT_TRUE(WaitFor([&] { return AcceptsConnections(Port); }, 30000)) << Folder.Log();
  EXPECT_EQ(Get(Port, "/").Status, 200);
  EXPECT_TRUE(WaitFor(
      [&] {
        return Folder.Log().find(StartLine(Port, "off", "sales", Server.Pid)) != std::string::npos;
      },
      30000))
      << Folder.Log();

  // Text planted into the held file (the same file, so the lock stays).
  {
    std::ofstream Planted(Folder.Dir() + "kxwebsrv.pid", std::ios::trunc);
    Planted << "EVIL-TEXT\n";
  }
  const std::string LogBefore = Folder.Log();
  for (const TMode& M : Modes) {
    SCOPED_TRACE(M.Name);
    TServerProcess Second(Folder, M.Args);
    EXPECT_EQ(Second.WaitExit(20000), 1);
    const std::string Line = "kxwebsrv: the pid file " + Folder.Dir() +
                             "kxwebsrv.pid is held by a running server; it is not started twice\n";
    EXPECT_EQ(Second.Output(), Line);
    EXPECT_EQ(Second.Output().find("EVIL"), std::string::npos);
  }
  EXPECT_EQ(Folder.Log(), LogBefore) << "the running server's log is its own";
  EXPECT_EQ(Folder.ReadFile("kxwebsrv.pid"), "EVIL-TEXT\n");

  ASSERT_EQ(::kill(Server.Pid, SIGTERM), 0);
  EXPECT_TRUE(WaitFor([&] { return Server.Gone(); }, 30000));
  EXPECT_FALSE(std::filesystem::exists(Folder.Dir() + "kxwebsrv.pid"));
  EXPECT_NE(Folder.Log().find(" Daemon stop\n"), std::string::npos) << Folder.Log();

  // A pid file in a folder that does not exist: the start fails at once.
  TAppFolder Elsewhere("pidfile", ServerConfig(FreePort(), "PidFile=run/kxwebsrv.pid"));
  TServerProcess P(Elsewhere, {"-r", "background"});
  EXPECT_EQ(P.WaitExit(20000), 1);
  EXPECT_NE(P.Output().find("cannot open the pid file " + Elsewhere.Dir() +
                            "run/kxwebsrv.pid: No such file or directory"),
            std::string::npos)
      << P.Output();
}

// An installed server's own folder is root's, so the configuration places
// its log and its cache elsewhere (LogFile, CacheFolder): the log is
// written there and not beside the executable, the cache folder named is
// the one emptied after the start and the one /cache/ serves, and the
// folder beside the executable is neither emptied nor served.
TEST(Process, LogAndCacheWhereTheConfigurationPlacesThem) {
  const int Port = FreePort();
  TAppFolder Folder("placed", ServerConfig(Port, "LogFile=var/log/kxwebsrv.log\n"
                                                 "CacheFolder=var/cache\n"));
  Folder.WriteFile("var/log/.keep", "");
  Folder.WriteFile("var/cache/sales000001/stale.txt", "stale");
  Folder.WriteFile("cache/beside.txt", "beside");
  {
    TServerProcess P(Folder, {"-r"});
    ASSERT_TRUE(P.WaitListening(Port)) << P.Output();
    EXPECT_EQ(Get(Port, "/").Status, 200);
    EXPECT_FALSE(std::filesystem::exists(Folder.Dir() + "var/cache/sales000001"));
    EXPECT_TRUE(std::filesystem::is_directory(Folder.Dir() + "var/cache"));
    Folder.WriteFile("var/cache/sales000002/B/report.html", "<p>placed</p>");
    const THttpReply R = Get(Port, "/cache/sales000002/B/report.html");
    EXPECT_EQ(R.Status, 200);
    EXPECT_EQ(R.Body, "<p>placed</p>");
    EXPECT_EQ(Get(Port, "/cache/beside.txt").Status, 404);
    EXPECT_EQ(P.StopWith(SIGTERM, 30000), 0);
  }
  EXPECT_EQ(Folder.ReadFile("cache/beside.txt"), "beside");
  const std::string Log = Folder.ReadFile("var/log/kxwebsrv.log");
  EXPECT_NE(Log.find(" Daemon start\n"), std::string::npos) << Log;
  EXPECT_NE(Log.find(" Daemon stop\n"), std::string::npos) << Log;
  EXPECT_FALSE(std::filesystem::exists(Folder.Dir() + "kxwebsrv.log")) << Folder.Log();
}

// The log and the pid file are written only as regular files of one link
// that belong to the server's user: a link or another user's file planted
// in their place stops the start with the reason, and the file it points
// to is left as it is.
TEST(Process, FilesPlantedInThePlaceOfTheLogOrPidFileStopTheStart) {
  const struct {
    const char* Name;
    const char* File;  // kxwebsrv.log or kxwebsrv.pid
    const char* Plant; // "symlink", "hardlink", "other"
    const char* Reason;
  } Rows[] = {
      {"LogIsASymbolicLink", "kxwebsrv.log", "symlink", " is a symbolic link; it must be a file"},
      {"LogIsAHardLink", "kxwebsrv.log", "hardlink",
       " has 2 links (a hard link to another file?); it must have one"},
      {"LogIsAnotherUsers", "kxwebsrv.log", "other",
       " belongs to the user with id 65534, not to the server's user (id 0)"},
      {"PidFileIsASymbolicLink", "kxwebsrv.pid", "symlink",
       " is a symbolic link; it must be a file"},
      {"PidFileIsAHardLink", "kxwebsrv.pid", "hardlink",
       " has 2 links (a hard link to another file?); it must have one"},
      {"PidFileIsAnotherUsers", "kxwebsrv.pid", "other",
       " belongs to the user with id 65534, not to the server's user (id 0)"},
  };
  if (::geteuid() != 0) GTEST_SKIP() << "the case a planted file threatens is a start by root";
  for (const auto& R : Rows) {
    SCOPED_TRACE(R.Name);
    const int Port = FreePort();
    TAppFolder Folder("planted", ServerConfig(Port));
    const std::string Victim = Folder.Dir() + "victim.txt";
    Folder.WriteFile("victim.txt", "precious\n");
    const std::string Path = Folder.Dir() + R.File;
    if (std::string(R.Plant) == "symlink") std::filesystem::create_symlink(Victim, Path);
    if (std::string(R.Plant) == "hardlink") std::filesystem::create_hard_link(Victim, Path);
    if (std::string(R.Plant) == "other") {
      Folder.WriteFile(R.File, "precious\n");
      ASSERT_EQ(::chown(Path.c_str(), 65534, 65534), 0);
    }
    const bool IsLog = std::string(R.File) == "kxwebsrv.log";
    TServerProcess P(Folder, {"-r", "background"});
    EXPECT_EQ(P.WaitExit(20000), 1);
    const std::string What = IsLog ? "the log file " : "the pid file ";
    EXPECT_NE(P.Output().find("kxwebsrv: " + What + Path + R.Reason), std::string::npos)
        << P.Output();
    EXPECT_EQ(kx::TFileText::Read(Victim).Text(), "precious\n");
    if (std::string(R.Plant) == "other") {
      EXPECT_EQ(kx::TFileText::Read(Path).Text(), "precious\n");
    }
    EXPECT_FALSE(AcceptsConnections(Port));
  }
}

TEST(Process, DaemonCommandsAndUsage) {
  TAppFolder Folder("usage", ServerConfig(FreePort()));
  {
    TServerProcess P(Folder, {"--bogus"});
    EXPECT_EQ(P.WaitExit(10000), 1);
    EXPECT_EQ(P.Output().find("Usage: kxwebsrv [command]\n"), 0u) << P.Output();
  }
  {
    TServerProcess P(Folder, {"-i"});
    EXPECT_EQ(P.WaitExit(10000), 0);
  }
  {
    TServerProcess P(Folder, {"--uninstall"});
    EXPECT_EQ(P.WaitExit(10000), 0);
  }
  EXPECT_NE(Folder.Log().find(" Daemon install\n"), std::string::npos);
  EXPECT_NE(Folder.Log().find(" Daemon uninstall\n"), std::string::npos);
}

// A start that cannot listen (the port taken, or below 1024 without the
// capability) says why on the terminal and in the log and ends with status
// 1, in every mode: before the banner, before "Daemon start", before the
// fork into the background and its pid file.
TEST(Process, AStartThatCannotListenSaysWhyAndEnds) {
  int Blocker = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(::bind(Blocker, reinterpret_cast<sockaddr*>(&A), sizeof A), 0);
  ::listen(Blocker, 1);
  socklen_t L = sizeof A;
  ::getsockname(Blocker, reinterpret_cast<sockaddr*>(&A), &L);
  const int Taken = ntohs(A.sin_port);
  // A port the system keeps for the capability (1023 where it keeps the usual ones).
  const int Privileged =
      std::atoi(
          kx::TFileText::Read("/proc/sys/net/ipv4/ip_unprivileged_port_start").Text().c_str()) -
      1;
  const struct {
    const char* Name;
    int Port;
    std::string Reason;
    bool WithoutCapability;
  } Cases[] = {
      {"PortTaken", Taken,
       "Could not bind socket. Address: 0.0.0.0, port: " + std::to_string(Taken) +
           ": Address already in use",
       false},
      {"PortBelow1024", Privileged,
       "Could not bind socket. Address: 0.0.0.0, port: " + std::to_string(Privileged) +
           ": Permission denied (a port below 1024 needs root or the capability "
           "CAP_NET_BIND_SERVICE)",
       true},
  };
  for (const auto& C : Cases) {
    for (const TMode& M : Modes) {
      SCOPED_TRACE(std::string(C.Name) + " " + M.Name);
      if (C.WithoutCapability && (C.Port < 1 || ::access("/usr/bin/setpriv", X_OK) != 0)) {
        GTEST_SKIP() << "no port kept for the capability, or no setpriv";
      }
      TAppFolder Folder("nolisten", ServerConfig(C.Port));
      TServerProcess P(Folder, M.Args,
                       C.WithoutCapability ? WithoutPortCapability : std::vector<std::string>{});
      EXPECT_EQ(P.WaitExit(20000), 1) << P.Output();
      EXPECT_EQ(P.Output(), "kxwebsrv: " + C.Reason + "\n");
      const std::string Log = Folder.Log();
      EXPECT_NE(Log.find("MainServer error: " + C.Reason + "\n"), std::string::npos) << Log;
      EXPECT_EQ(Log.find("Daemon start"), std::string::npos) << Log;
      EXPECT_EQ(Log.find("Server start."), std::string::npos) << Log;
      EXPECT_FALSE(std::filesystem::exists(Folder.Dir() + "kxwebsrv.pid"));
    }
  }
  ::close(Blocker);
}

// A configuration the server cannot take as written stops the start with
// the reason, on the terminal and in the log, in every mode: a file that
// is there but cannot be read, a port that is none.
TEST(Process, AConfigurationThatStopsTheStartSaysWhyInEveryMode) {
  const struct {
    const char* Name;
    const char* Port;   // as written; nullptr: the file is a folder
    const char* Reason; // after the file's name
  } Cases[] = {
      {"Unreadable", nullptr, ": not a regular file; the server does not start"},
      {"PortTooLarge", "70000",
       ", section [Server]: Port=70000 is no TCP port (1 to 65535); the server does not start"},
      {"PortNegative", "-1",
       ", section [Server]: Port=-1 is no TCP port (1 to 65535); the server does not start"},
      {"PortNoNumber", "abc",
       ", section [Server]: Port=abc is no TCP port (1 to 65535); the server does not start"},
  };
  for (const auto& C : Cases) {
    for (const TMode& M : Modes) {
      SCOPED_TRACE(std::string(C.Name) + " " + M.Name);
      TAppFolder Folder("badcfg", std::string("[Server]\nPort=") + (C.Port ? C.Port : "1") +
                                      "\nLanguage=en\n\n[sales]\n");
      const std::string Cfg = Folder.Dir() + "kxwebsrv.cfg";
      if (!C.Port) {
        std::filesystem::remove(Cfg);
        std::filesystem::create_directory(Cfg);
      }
      TServerProcess P(Folder, M.Args);
      EXPECT_EQ(P.WaitExit(20000), 1) << P.Output();
      const std::string Reason =
          (C.Port ? "The configuration file " : "Cannot read the configuration file ") + Cfg +
          C.Reason;
      EXPECT_EQ(P.Output(), "kxwebsrv: " + Reason + "\n");
      const std::string Log = Folder.Log();
      EXPECT_NE(Log.find(" " + Reason + "\n"), std::string::npos) << Log;
      EXPECT_EQ(Log.find("Daemon start"), std::string::npos) << Log;
      EXPECT_EQ(Log.find("Server start."), std::string::npos) << Log;
    }
  }
}

// Keys nobody knows and a missing file are said on the terminal and in the
// log, and the start goes on: with the keys' defaults, or with all of them
// (port 80, which a server without the capability cannot bind, so that the
// test takes no port of the machine's).
TEST(Process, WarningsOfTheConfigurationGoToTheTerminalAndTheLog) {
  for (const TMode& M : Modes) {
    SCOPED_TRACE(M.Name);
    const int Port = FreePort();
    TAppFolder Folder("warncfg", "[Server]\nPort=" + std::to_string(Port) +
                                     "\nLanguage=en\nUseSLL=1\nMaxSesions=1\n\n[sales]\n"
                                     "SesionTime=1\n");
    const std::string Cfg = Folder.Dir() + "kxwebsrv.cfg";
    const std::vector<std::string> Warnings = {
        "Warning: the configuration file " + Cfg +
            ", section [Server]: unknown key \"UseSLL\"; it is ignored",
        "Warning: the configuration file " + Cfg +
            ", section [Server]: unknown key \"MaxSesions\"; it is ignored",
        "Warning: the configuration file " + Cfg +
            ", section [sales]: unknown key \"SesionTime\"; it is ignored",
    };
    TBackgroundServer Forked;
    {
      TServerProcess P(Folder, M.Args);
      ASSERT_TRUE(WaitFor([&] { return AcceptsConnections(Port); }, 30000)) << P.Output();
      std::string Terminal;
      for (const std::string& W : Warnings)
        Terminal += "kxwebsrv: " + W + "\n";
      EXPECT_EQ(P.Output().substr(0, Terminal.size()), Terminal);
      for (const std::string& W : Warnings)
        EXPECT_NE(Folder.Log().find(" " + W + "\n"), std::string::npos) << Folder.Log();
      if (M.Args.size() == 2) {
        EXPECT_EQ(P.WaitExit(20000), 0);
        Forked.Pid = PidInFile(Folder, "kxwebsrv.pid");
        ASSERT_EQ(::kill(Forked.Pid, SIGTERM), 0);
        EXPECT_TRUE(WaitFor([&] { return Forked.Gone(); }, 30000));
      } else {
        EXPECT_EQ(P.StopWith(SIGTERM), 0);
      }
    }
    // Without a file: the defaults, said so; port 80 is then refused.
    std::filesystem::remove(Cfg);
    TServerProcess P(Folder, M.Args, WithoutPortCapability);
    EXPECT_EQ(P.WaitExit(20000), 1) << P.Output();
    const std::string Missing = "Warning: the configuration file " + Cfg +
                                " does not exist; the server runs with its defaults (port 80, no "
                                "connections)";
    EXPECT_EQ(P.Output().find("kxwebsrv: " + Missing + "\n"), 0u) << P.Output();
    EXPECT_NE(Folder.Log().find(" " + Missing + "\n"), std::string::npos) << Folder.Log();
    EXPECT_NE(P.Output().find("port: 80: Permission denied"), std::string::npos) << P.Output();
  }
}

TEST(Process, ClientLibraryFailures) {
  const std::pair<const char*, const char*> Cases[] = {
      {"Firebird=3", "FBLoader. Exception: Unknown Firebird version specified."},
      {"Firebird=5", "FBLoader. EDatabaseError: Can not load the Firebird client library "},
  };
  for (auto& [Setting, Line] : Cases) {
    SCOPED_TRACE(Setting);
    int Port = FreePort();
    TAppFolder Folder("fbloader", ServerConfig(Port, Setting));
    TServerProcess P(Folder);
    EXPECT_EQ(P.WaitExit(10000), 1);
    std::string Log = Folder.Log();
    EXPECT_NE(Log.find(Line), std::string::npos) << Log;
    EXPECT_NE(P.Output().find(Line + 10), std::string::npos) << P.Output();
    EXPECT_EQ(Log.find("MainServer"), std::string::npos);
  }
}

// Makes a self-signed certificate and key with the openssl command.
bool MakeCertificate(const TAppFolder& Folder, const std::string& Name, const std::string& Cn) {
  return MakeSelfSignedCertificate(Folder.Dir() + Name + ".key", Folder.Dir() + Name + ".pem", Cn);
}

void Install(const TAppFolder& Folder, const std::string& Name) {
  // Key first, then certificate, each replaced whole as a renewal would.
  Folder.WriteFile("tls/site.key", Folder.ReadFile(Name + ".key"));
  Folder.WriteFile("tls/site.pem", Folder.ReadFile(Name + ".pem"));
}

TEST(Process, HttpsWithCertificateReload) {
  int Port = FreePort();
  TAppFolder Folder("https", ServerConfig(Port, "UseSSL=1\nCertificate=tls/site.pem\n"
                                                "PrivateKey=tls/site.key\n"));
  ASSERT_TRUE(MakeCertificate(Folder, "first", "first.test"));
  ASSERT_TRUE(MakeCertificate(Folder, "second", "second.test"));
  Install(Folder, "first");
  TServerProcess P(Folder);
  ASSERT_TRUE(P.WaitListening(Port)) << P.Output() << Folder.Log();

  // The socket is bound before the server thread writes its start line.
  EXPECT_TRUE(WaitFor(
      [&] {
        return Folder.Log().find(StartLine(Port, "on", "sales", P.Pid())) != std::string::npos;
      },
      10000))
      << Folder.Log();
  THttpReply R = Get(Port, "/sales/?fm=5", {}, true);
  EXPECT_EQ(R.Status, 200);
  for (auto& C : R.AllHeaders("Set-Cookie"))
    EXPECT_NE(C.find("; Secure"), std::string::npos) << C;
  EXPECT_EQ(PeerCertificateSubject(Port), "/CN=first.test");

  Install(Folder, "second");
  EXPECT_EQ(PeerCertificateSubject(Port), "/CN=second.test");

  // A broken certificate is reported and the last good pair stays in use.
  Folder.WriteFile("tls/site.pem",
                   "-----BEGIN CERTIFICATE-----\nbroken\n-----END CERTIFICATE-----\n");
  EXPECT_EQ(PeerCertificateSubject(Port), "/CN=second.test");
  EXPECT_EQ(Get(Port, "/", {}, true).Status, 200);
  EXPECT_NE(Folder.Log().find("LoadCertificate. "), std::string::npos) << Folder.Log();

  // A key that is gone for a while (a renewal by delete and write) leaves
  // the pair as it is.
  std::filesystem::remove(Folder.Dir() + "tls/site.key");
  EXPECT_EQ(PeerCertificateSubject(Port), "/CN=second.test");
  Install(Folder, "second");

  // A key that does not fit the certificate is refused the same way.
  Folder.WriteFile("tls/site.pem", Folder.ReadFile("first.pem"));
  EXPECT_EQ(PeerCertificateSubject(Port), "/CN=second.test");
  Install(Folder, "first");
  EXPECT_EQ(PeerCertificateSubject(Port), "/CN=first.test");

  // Plain HTTP is not served on the TLS port.
  EXPECT_NE(Get(Port, "/").Status, 200);
}

// The TLS server on a fresh folder with the certificate "first" installed.
struct THttpsServer {
  int Port = FreePort();
  TAppFolder Folder{"https", ServerConfig(Port, "UseSSL=1\nCertificate=tls/site.pem\n"
                                                "PrivateKey=tls/site.key\n")};
  std::unique_ptr<TServerProcess> Server;
  bool Start() {
    if (!MakeCertificate(Folder, "first", "first.test") ||
        !MakeCertificate(Folder, "second", "second.test"))
      return false;
    Install(Folder, "first");
    Server = std::make_unique<TServerProcess>(Folder);
    return Server->WaitListening(Port);
  }
};

// Whether the openssl command's client gets a session with Args (a protocol
// and a cipher), and the cipher it got.
std::string NegotiatedCipher(int Port, const std::string& Args) {
  const std::string Out = "/tmp/kx-s_client-" + std::to_string(::getpid()) + ".txt";
  std::string Cmd = "timeout 10 openssl s_client -connect 127.0.0.1:" + std::to_string(Port) + " " +
                    Args + " </dev/null >'" + Out + "' 2>&1";
  int Rc = std::system(Cmd.c_str());
  const std::string Text = kx::TFileText::Read(Out).Text();
  std::filesystem::remove(Out);
  size_t P = Text.find(", Cipher is ");
  if (Rc != 0 || P == std::string::npos) return "";
  size_t E = Text.find('\n', P);
  std::string Cipher = Text.substr(P + 12, E - P - 12);
  return Cipher == "(NONE)" ? "" : Cipher;
}

TEST(Process, TlsOffersForwardSecrecyAndAuthenticatedEncryptionOnly) {
  THttpsServer S;
  ASSERT_TRUE(S.Start()) << (S.Server ? S.Server->Output() : "no certificates") << S.Folder.Log();
  const struct {
    const char* Suite;
    bool Offered;
  } Cases[] = {
      {"ECDHE-RSA-AES128-GCM-SHA256", true},
      {"ECDHE-RSA-AES256-GCM-SHA384", true},
      {"ECDHE-RSA-CHACHA20-POLY1305", true},
      {"AES128-GCM-SHA256", false}, // static RSA key exchange
      {"AES256-GCM-SHA384", false},
      {"AES128-SHA", false},
      {"AES256-SHA256", false},
      {"ECDHE-RSA-AES128-SHA", false}, // CBC
      {"ECDHE-RSA-AES256-SHA384", false},
      {"DHE-RSA-AES128-GCM-SHA256", false}, // finite-field DH
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Suite);
    // The client's own security level must not be what refuses a suite.
    std::string Got =
        NegotiatedCipher(S.Port, std::string("-tls1_2 -cipher '") + C.Suite + ":@SECLEVEL=0'");
    EXPECT_EQ(Got, C.Offered ? C.Suite : "");
  }
  EXPECT_EQ(NegotiatedCipher(S.Port, "-tls1_3").rfind("TLS_", 0), 0u) << "TLS 1.3 as defaulted";
  EXPECT_EQ(NegotiatedCipher(S.Port, "-tls1_1 -cipher 'ALL:@SECLEVEL=0'"), "");
}

// Replies of every size arrive whole over TLS: a small file (read whole and
// written with its header), a large one (written from the file in pieces)
// and its HEAD (the length alone).
TEST(Process, TlsRepliesOfEverySizeArriveWhole) {
  THttpsServer S;
  ASSERT_TRUE(S.Start()) << S.Folder.Log();
  std::string Large(3 * 1024 * 1024 + 7, 'L');
  for (size_t I = 0; I < Large.size(); I += 4096)
    Large[I] = static_cast<char>('a' + I / 4096 % 26);
  S.Folder.WriteFile("html/large.txt", Large);
  S.Folder.WriteFile("html/small.txt", "small");
  EXPECT_EQ(Get(S.Port, "/html/small.txt", {}, true).Body, "small");
  THttpReply R = Get(S.Port, "/html/large.txt", {}, true);
  EXPECT_EQ(R.Status, 200);
  EXPECT_EQ(R.Header("Content-Length"), std::to_string(Large.size()));
  EXPECT_TRUE(R.Body == Large) << R.Body.size() << " bytes";
  THttpReply Head = SendRaw(S.Port, "HEAD /html/large.txt HTTP/1.1\r\nHost: x\r\n\r\n", true);
  EXPECT_EQ(Head.Header("Content-Length"), std::to_string(Large.size()));
  EXPECT_EQ(Head.Body, "");
}

// Renewals while clients connect all the time: every connection gets one
// whole pair, the old or the new (the reload runs at the accept, one loop at
// a time, and a connection keeps the context it was given).
TEST(Process, CertificateRenewalsUnderLoad) {
  THttpsServer S;
  ASSERT_TRUE(S.Start()) << (S.Server ? S.Server->Output() : "no certificates") << S.Folder.Log();
  std::atomic<bool> Stop{false};
  std::atomic<int> Ok{0}, Bad{0};
  std::vector<std::thread> Clients;
  for (int T = 0; T < 4; ++T)
    Clients.emplace_back([&] {
      while (!Stop) {
        try {
          (Get(S.Port, "/", {}, true).Status == 200 ? Ok : Bad)++;
        } catch (const std::exception&) {
          ++Bad;
        }
      }
    });
  // The clients are joined however the rounds end: a thread left running
  // when the test returns would abort the whole program.
  std::set<std::string> Seen;
  std::string Failure;
  try {
    for (int Round = 0; Round < 12; ++Round) {
      Install(S.Folder, Round % 2 ? "first" : "second");
      std::this_thread::sleep_for(kx::test::Scaled(std::chrono::milliseconds(150)));
      Seen.insert(PeerCertificateSubject(S.Port));
    }
  } catch (const std::exception& E) {
    Failure = E.what();
  }
  Stop = true;
  for (auto& C : Clients)
    C.join();
  EXPECT_EQ(Failure, "") << S.Folder.Log();
  EXPECT_GT(Ok.load(), 20);
  EXPECT_EQ(Bad.load(), 0);
  EXPECT_EQ(Seen, (std::set<std::string>{"/CN=first.test", "/CN=second.test"}));
  EXPECT_EQ(S.Server->WaitExit(0), -1) << "the server is still running";
}

// UseSSL=1 serves HTTPS or nothing: a pair that does not load stops the
// start with the file and the reason in the log and on the terminal, in
// the console, as a daemon and before a daemon forks into the background.
TEST(Process, HttpsThatCannotLoadItsPairDoesNotStart) {
  const struct {
    const char* Name;
    const char* Keys; // Certificate= and PrivateKey=
    const char* Reason;
  } Cases[] = {
      {"KeyMissing", "Certificate=tls/site.pem\nPrivateKey=tls/missing.key\n",
       "PrivateKey @tls/missing.key: No such file or directory"},
      {"CertificateMissing", "Certificate=tls/missing.pem\nPrivateKey=tls/site.key\n",
       "Certificate @tls/missing.pem: No such file or directory"},
      {"KeyNotSet", "Certificate=tls/site.pem\n", "PrivateKey @: not a file"},
      {"KeyIsAFolder", "Certificate=tls/site.pem\nPrivateKey=tls\n", "PrivateKey @tls: not a file"},
      {"CertificateNotPem", "Certificate=tls/broken.pem\nPrivateKey=tls/site.key\n",
       "@tls/broken.pem: error:"},
      {"KeyOfAnotherCertificate", "Certificate=tls/site.pem\nPrivateKey=tls/other.key\n",
       "@tls/other.key: the private key does not match the certificate @tls/site.pem"},
  };
  const struct {
    const char* Name;
    std::vector<std::string> Args;
  } Modes[] = {{"Console", {}}, {"Daemon", {"-r"}}, {"Background", {"-r", "background"}}};
  for (const auto& C : Cases) {
    for (const auto& M : Modes) {
      SCOPED_TRACE(std::string(C.Name) + " " + M.Name);
      const int Port = FreePort();
      TAppFolder Folder("tlsfails", ServerConfig(Port, std::string("UseSSL=1\n") + C.Keys));
      ASSERT_TRUE(MakeCertificate(Folder, "first", "first.test"));
      ASSERT_TRUE(MakeCertificate(Folder, "second", "second.test"));
      Install(Folder, "first");
      Folder.WriteFile("tls/other.key", Folder.ReadFile("second.key"));
      Folder.WriteFile("tls/broken.pem",
                       "-----BEGIN CERTIFICATE-----\nbroken\n-----END CERTIFICATE-----\n");
      std::string Reason = C.Reason;
      for (size_t At; (At = Reason.find('@')) != std::string::npos;)
        Reason.replace(At, 1, Folder.Dir());
      TServerProcess P(Folder, M.Args);
      EXPECT_EQ(P.WaitExit(20000), 1) << P.Output() << Folder.Log();
      const std::string Log = Folder.Log();
      EXPECT_NE(Log.find("Fatal error: UseSSL=1 but the TLS pair does not load: " + Reason),
                std::string::npos)
          << Log;
      EXPECT_NE(Log.find("The server serves HTTPS only and does not start."), std::string::npos);
      EXPECT_NE(P.Output().find(Reason), std::string::npos) << P.Output();
      EXPECT_EQ(Log.find("Daemon start"), std::string::npos) << Log;
      EXPECT_FALSE(AcceptsConnections(Port)) << "nothing listens, plain HTTP least of all";
    }
  }
}

} // namespace
} // namespace kxtest
