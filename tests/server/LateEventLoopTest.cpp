// The listener's deadlines when its event loops come late, over loopback:
// a request that waited in its socket while the loop could not look (the
// server process stopped past the deadline, or the loops held up by a
// burst of clients far past the workers) is read and answered, never
// closed as if its client had been idle. Straight, and through nginx,
// whose kept connection to the server must not end in a 502.
#include "ServerHarness.h"
#include "TestListener.h"
#include "TestWaits.h"

#include "base/FileText.h"
#include "base/Logger.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kxtest {
namespace {

using namespace std::chrono;

// The process's soft limit of descriptors raised to Want: a burst's
// clients and the listener's ends of them are all in this process.
void RaiseOpenFilesTo(rlim_t Want) {
  rlimit L{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &L), 0);
  if (L.rlim_cur >= Want) return;
  ASSERT_GE(L.rlim_max, Want) << "the hard limit of descriptors is too low for the test";
  L.rlim_cur = Want;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &L), 0);
}

// The connections waiting in the accept queue of the loopback listening
// socket on Port (the kernel's count of the listening socket's queue);
// -1 when no such socket is found.
int AcceptQueueOf(int Port) {
  std::ifstream In("/proc/net/tcp");
  std::string Line;
  std::getline(In, Line); // the column names
  char Want[16];
  std::snprintf(Want, sizeof Want, ":%04X", Port);
  while (std::getline(In, Line)) {
    std::istringstream S(Line);
    std::string Slot, Local, Remote, State, Queues;
    S >> Slot >> Local >> Remote >> State >> Queues;
    if (State != "0A" || Local.size() < 5 || Local.substr(Local.size() - 5) != Want) continue;
    return static_cast<int>(std::stoul(Queues.substr(Queues.find(':') + 1), nullptr, 16));
  }
  return -1;
}

// nginx in front of the server on Backend as docs/HTTPS.md sets it up: kept
// HTTP/1.1 connections to the server, closed by nginx after 4 s idle,
// before the server's KeepAliveTimeout (5 s).
std::unique_ptr<TNginxProcess> NginxInFront(const std::string& Dir, int Backend) {
  return std::make_unique<TNginxProcess>(Dir, [&](int Port) {
    return "worker_processes 1;\ndaemon off;\npid " + Dir + "/nginx.pid;\nerror_log " + Dir +
           "/logs/error.log warn;\nevents { worker_connections 64; }\nhttp {\n" +
           TNginxProcess::CommonLines(Dir) +
           "  upstream kx { server 127.0.0.1:" + std::to_string(Backend) +
           "; keepalive 4; keepalive_timeout 4s; }\n  server {\n" +
           "    listen 127.0.0.1:" + std::to_string(Port) +
           ";\n    location / {\n      proxy_pass http://kx;\n      proxy_http_version 1.1;\n"
           "      proxy_set_header Connection \"\";\n      proxy_set_header Host $http_host;\n"
           "    }\n  }\n}\n";
  });
}

const char PostText[] =
    "POST /sales/ HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
    "Content-Length: 12\r\n\r\nuser=a&pwd=b";

// The server process stopped (SIGSTOP) for a while; it goes on (SIGCONT)
// at the latest when the object goes, so that a failed assertion leaves no
// stopped server behind.
class TStoppedServer {
public:
  explicit TStoppedServer(pid_t Pid) : FPid(Pid), FAt(steady_clock::now()) {
    FStopped = ::kill(FPid, SIGSTOP) == 0;
  }
  ~TStoppedServer() { GoOn(); }
  TStoppedServer(const TStoppedServer&) = delete;
  TStoppedServer& operator=(const TStoppedServer&) = delete;
  bool Stopped() const { return FStopped; }
  // Goes on Ms after the stop.
  void GoOnAfter(int Ms) {
    std::this_thread::sleep_until(FAt + milliseconds(Ms));
    GoOn();
  }

private:
  void GoOn() {
    if (FStopped) ::kill(FPid, SIGCONT);
    FStopped = false;
  }
  pid_t FPid;
  steady_clock::time_point FAt;
  bool FStopped = false;
};

// Clients whose request reaches the server while it is stopped, past the
// deadline that would end their connection: the keep-alive time-out of a
// kept connection (straight, and nginx's kept connection to the server: a
// POST nginx may not send again), the idle time-out (5 s) and the header
// deadline (10 s) of a new connection that had sent nothing before the
// stop. Once the server goes on, each is answered as the server answers
// that request at any other time, and nothing is logged.
TEST(LateEventLoop, RequestsThatWaitedWhileTheServerWasStoppedAreAnswered) {
  const int Port = FreePort();
  TAppFolder Folder("stopped", "[Server]\nPort=" + std::to_string(Port) +
                                   "\nLanguage=en\nKeepAliveTimeout=5\n\n[Sales]\n"
                                   "Database=sales.fdb\n");
  TServerProcess Server(Folder);
  ASSERT_TRUE(Server.WaitListening(Port)) << Server.Output();
  auto Nginx = NginxInFront(Folder.Dir() + "nginx", Port);
  ASSERT_TRUE(Nginx->Running()) << "nginx did not start";
  // The answer the request gets at any other time.
  const int Want = StatusOf(SendRaw(Port, PostText).Raw);
  ASSERT_NE(Want, 0);
  ASSERT_NE(Want, 502);
  enum TClient { KeptStraight, KeptThroughNginx, NewWithoutAByte };
  const struct {
    const char* Name;
    int PauseMs; // from the stop, which comes right after the client's last reply
    std::vector<TClient> Clients;
  } Stops[] = {
      // Past the keep-alive and idle time-outs, before nginx's 4 s are up
      // (it sends the request on its kept connection) and before the
      // header deadline.
      {"PastTheTimeOuts", 6500, {KeptStraight, KeptThroughNginx, NewWithoutAByte}},
      {"PastTheHeaderDeadline", 11000, {NewWithoutAByte}},
  };
  const char* Names[] = {"KeptStraight", "KeptThroughNginx", "NewWithoutAByte"};
  for (const auto& Stop : Stops) {
    SCOPED_TRACE(Stop.Name);
    std::vector<std::unique_ptr<TRawConnection>> Open;
    for (TClient K : Stop.Clients) {
      Open.push_back(
          std::make_unique<TRawConnection>(K == KeptThroughNginx ? Nginx->Port() : Port));
      if (K == NewWithoutAByte) continue;
      ASSERT_TRUE(Open.back()->Send(PostText));
      ASSERT_EQ(StatusOf(Open.back()->ReadReply(10000)), Want) << Names[K];
    }
    ASSERT_TRUE(WaitFor([&] { return AcceptQueueOf(Port) == 0; }, 5000)) << "not accepted";
    TStoppedServer Stopped(Server.Pid());
    ASSERT_TRUE(Stopped.Stopped());
    for (auto& C : Open)
      ASSERT_TRUE(C->Send(PostText));
    Stopped.GoOnAfter(Stop.PauseMs);
    for (size_t I = 0; I < Open.size(); ++I)
      EXPECT_EQ(StatusOf(Open[I]->ReadReply(10000)), Want) << Names[Stop.Clients[I]];
  }
  const std::string Log = Folder.Log();
  EXPECT_EQ(Log.find("HandleRequestError"), std::string::npos) << Log;
}

// --- bursts ---

// What one client of a burst got.
struct TBurstClient {
  int Fd = -1;
  bool Sent = false, Ended = false;
  std::string Got;
  std::string Error; // the connection's own failure (connect, reset)
  steady_clock::time_point End;
};

// What a burst came to: the clients by the status they got (0: none, the
// connection closed or failed without a byte), and how long they took.
struct TBurstResult {
  std::map<int, size_t> ByStatus;
  std::map<std::string, size_t> Errors; // of the clients that got no byte
  size_t Unfinished = 0;                // still open when the test gave up
  double LongestSeconds = 0, LongestSilentSeconds = 0;
  size_t Count(int Status) const {
    auto It = ByStatus.find(Status);
    return It == ByStatus.end() ? 0 : It->second;
  }
  std::string Text() const {
    std::string T;
    for (auto& [Status, N] : ByStatus)
      T += "status " + std::to_string(Status) + ": " + std::to_string(N) + "; ";
    for (auto& [Error, N] : Errors)
      T += "no byte (" + Error + "): " + std::to_string(N) + "; ";
    char Times[128];
    std::snprintf(Times, sizeof Times,
                  "unfinished: %zu; the last answer after %.1f s, the last without a byte "
                  "after %.1f s",
                  Unfinished, LongestSeconds, LongestSilentSeconds);
    return T + Times;
  }
};

// Clients connections at once, PerAddress of them from each loopback
// address from 127.0.0.2 upward, each sending Request as soon as it is
// connected and reading until the server closes; all on one thread, so
// that the test's own threads take no worker's place. Bounded by TimeoutMs
// (scaled).
TBurstResult Burst(int Port, size_t Clients, size_t PerAddress, const std::string& Request,
                   int TimeoutMs) {
  std::vector<TBurstClient> All(Clients);
  const auto Start = steady_clock::now();
  sockaddr_in To{};
  To.sin_family = AF_INET;
  To.sin_port = htons(static_cast<uint16_t>(Port));
  To.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (size_t I = 0; I < Clients; ++I) {
    TBurstClient& C = All[I];
    C.Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in From{};
    From.sin_family = AF_INET;
    const std::string Source = "127.0.0." + std::to_string(2 + I / PerAddress);
    inet_pton(AF_INET, Source.c_str(), &From.sin_addr);
    if (C.Fd < 0 || ::bind(C.Fd, reinterpret_cast<sockaddr*>(&From), sizeof From) != 0 ||
        (::connect(C.Fd, reinterpret_cast<sockaddr*>(&To), sizeof To) != 0 &&
         errno != EINPROGRESS)) {
      C.Error = std::string("connect: ") + std::strerror(errno);
      C.Ended = true;
      C.End = steady_clock::now();
    }
  }
  const auto Deadline = Start + kx::test::Scaled(milliseconds(TimeoutMs));
  std::vector<pollfd> Polls;
  std::vector<size_t> Which;
  for (;;) {
    Polls.clear();
    Which.clear();
    for (size_t I = 0; I < Clients; ++I) {
      if (All[I].Ended) continue;
      Polls.push_back({All[I].Fd, static_cast<short>(All[I].Sent ? POLLIN : POLLOUT), 0});
      Which.push_back(I);
    }
    const auto Now = steady_clock::now();
    if (Polls.empty() || Now >= Deadline) break;
    const int Wait = static_cast<int>(duration_cast<milliseconds>(Deadline - Now).count()) + 1;
    if (::poll(Polls.data(), Polls.size(), Wait) <= 0) continue;
    for (size_t K = 0; K < Polls.size(); ++K) {
      if (Polls[K].revents == 0) continue;
      TBurstClient& C = All[Which[K]];
      auto Finish = [&](const std::string& Error) {
        if (C.Got.empty()) C.Error = Error;
        C.Ended = true;
        C.End = steady_clock::now();
      };
      if (!C.Sent) {
        int Err = 0;
        socklen_t Len = sizeof Err;
        ::getsockopt(C.Fd, SOL_SOCKET, SO_ERROR, &Err, &Len);
        if (Err != 0) {
          Finish(std::string("connect: ") + std::strerror(Err));
          continue;
        }
        // A request this short goes in one send into an empty buffer.
        if (::send(C.Fd, Request.data(), Request.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(Request.size())) {
          Finish(std::string("send: ") + std::strerror(errno));
          continue;
        }
        C.Sent = true;
        continue;
      }
      char Buf[16384];
      const ssize_t N = ::recv(C.Fd, Buf, sizeof Buf, 0);
      if (N > 0)
        C.Got.append(Buf, static_cast<size_t>(N));
      else if (N == 0)
        Finish("closed");
      else if (errno != EAGAIN && errno != EINTR)
        Finish(std::string("recv: ") + std::strerror(errno));
    }
  }
  TBurstResult R;
  for (TBurstClient& C : All) {
    ::close(C.Fd);
    if (!C.Ended) {
      ++R.Unfinished;
      continue;
    }
    ++R.ByStatus[StatusOf(C.Got)];
    const double Took = duration<double>(C.End - Start).count();
    R.LongestSeconds = std::max(R.LongestSeconds, Took);
    if (!C.Got.empty()) continue;
    ++R.Errors[C.Error];
    R.LongestSilentSeconds = std::max(R.LongestSilentSeconds, Took);
  }
  return R;
}

// The thread's own CPU time.
milliseconds ThreadCpuTime() {
  timespec T{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
  return duration_cast<milliseconds>(seconds(T.tv_sec) + nanoseconds(T.tv_nsec));
}

// Puts the listener's threads on two of the machine's cores (its only one,
// if so), and the test's client on the others: the loops and the workers
// contend for those two, the client for none of them. The process gets its
// cores back at the end.
class TTwoCores {
public:
  // Before the listener's threads start: they keep the cores of the thread
  // that starts them.
  TTwoCores() {
    if (::sched_getaffinity(0, sizeof FWas, &FWas) != 0) return;
    CPU_ZERO(&FTwo);
    CPU_ZERO(&FOthers);
    int Taken = 0;
    for (int Cpu = 0; Cpu < CPU_SETSIZE; ++Cpu) {
      if (!CPU_ISSET(Cpu, &FWas)) continue;
      CPU_SET(Cpu, Taken++ < 2 ? &FTwo : &FOthers);
    }
    if (CPU_COUNT(&FOthers) == 0) FOthers = FTwo;
    FSet = ::sched_setaffinity(0, sizeof FTwo, &FTwo) == 0;
  }
  ~TTwoCores() {
    if (FSet) ::sched_setaffinity(0, sizeof FWas, &FWas);
  }
  // On the client's thread: it leaves the two.
  void MoveToOthers() const {
    if (FSet) ::sched_setaffinity(0, sizeof FOthers, &FOthers);
  }

private:
  cpu_set_t FWas{}, FTwo{}, FOthers{};
  bool FSet = false;
};

// Bursts of 650 and 2,000 clients, 25 from each address (under
// MaxConnectionsPerAddress), past the 512 workers of a listener whose
// requests each take 10 ms of a core, with the event loops and the workers
// on two cores: the loops come late to what the clients sent, by seconds,
// past the idle time-out. Each client still gets its page or a 503, none a
// close or a reset without a byte.
TEST(LateEventLoop, EveryClientOfABurstGetsItsPageOr503) {
  RaiseOpenFilesTo(8192); // 2,000 clients and the listener's 2,000 ends of them
  const std::string LogFile = std::filesystem::temp_directory_path().string() + "/kx-burst-" +
                              std::to_string(::getpid()) + ".log";
  std::filesystem::remove(LogFile);
  kx::Logger().SetFileName(LogFile);
  size_t Refused = 0;
  {
    TTwoCores Cores;
    kx::TListenerOptions O;
    O.MaxConnectionsPerAddress = 256;
    // Shorter than the server's (5 s and 10 s), so that a short burst
    // outlasts them; scaled, so that a slow machine's client is not late.
    O.SocketTimeoutMs = kx::test::ScaledMs(1500);
    O.HeaderDeadlineMs = kx::test::ScaledMs(3000);
    TTestListener L(O, [](kx::TRequest&, kx::TResponse& Res) {
      const milliseconds End = ThreadCpuTime() + milliseconds(10);
      while (ThreadCpuTime() < End) {
      }
      Res.Code = 200;
      Res.Body = "page";
    });
    for (size_t Clients : {650, 2000}) {
      SCOPED_TRACE(Clients);
      TBurstResult R;
      std::thread Client([&] {
        Cores.MoveToOthers();
        R = Burst(L.Port(), Clients, 25, "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
                  60000);
      });
      Client.join();
      std::printf("A burst of %zu: %s\n", Clients, R.Text().c_str());
      EXPECT_EQ(R.Unfinished, 0u) << R.Text();
      EXPECT_EQ(R.Count(0), 0u) << R.Text();
      EXPECT_EQ(R.Count(200) + R.Count(503), Clients) << R.Text();
      Refused += R.Count(503);
    }
  }
  kx::Logger().SetFileName("");
  const std::string Log = kx::TFileText::Read(LogFile).Text();
  std::filesystem::remove(LogFile);
  EXPECT_EQ(Log.find("ESocketError"), std::string::npos) << Log.substr(0, 2000);
  // The 503s are in the log, a line a second at most, with their cause.
  const std::string Line = "Server full (512 requests served at once): ";
  size_t Logged = 0;
  for (size_t At = Log.find(Line); At != std::string::npos; At = Log.find(Line, At + 1))
    Logged += std::stoul(Log.substr(At + Line.size()));
  EXPECT_EQ(Logged, Refused) << Log.substr(0, 2000);
}

} // namespace
} // namespace kxtest
