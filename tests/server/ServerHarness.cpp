/*
 * Gives server tests a disposable installation, a server process started from it, and small HTTP
 * clients to talk to it. TAppFolder builds the folder and TServerProcess forks and runs the
 * executable in it; its constructor does not wait, so a test calls WaitListening before it
 * connects. Get and Post build a request and pass it to SendRaw, which opens a connection of its
 * own, while TRawConnection keeps one open and holds bytes read beyond the current reply in
 * FAhead. Both ways decide with WholeReplySize where a reply ends. TNginxProcess runs nginx on a
 * port from FreePort, trying again when it does not come up.
 */
#include "ServerHarness.h"

#include "TestWaits.h"
#include "base/FileText.h"
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace kxtest {

namespace {

// The length check comes first, so the loop can index B with A's positions. The casts matter:
// tolower is undefined for negative values, which a plain char above 127 may be.
bool SameTextAscii(const std::string& A, const std::string& B) {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (std::tolower(static_cast<unsigned char>(A[I])) !=
        std::tolower(static_cast<unsigned char>(B[I])))
      return false;
  return true;
}

std::string ScratchRoot() {
  const char* T = std::getenv("KX_TEST_TMP");
  // An empty KX_TEST_TMP counts as unset. The suffix belongs to the fallback alone: a root from
  // the environment is used as it stands.
  std::string Root = T && *T ? T : fs::temp_directory_path().string() + "/kx-test-server";
  fs::create_directories(Root);
  return Root;
}

// A socket connected to the server's port on 127.0.0.1, from Source when
// given, with a receive buffer of its own when given; the blocking calls on
// it give up after 15 s (scaled).
int Connect(int Port, const char* Source = nullptr, int ReceiveBuffer = 0) {
  // A client at an IPv6 source goes to the IPv6 loopback.
  in6_addr Source6{};
  const bool V6 = Source && ::inet_pton(AF_INET6, Source, &Source6) == 1;
  int Fd = ::socket(V6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (Fd < 0) throw std::runtime_error("socket failed");
  // Set before connect, because TCP agrees on the window scale during the handshake and a later
  // change could not alter it.
  if (ReceiveBuffer > 0)
    ::setsockopt(Fd, SOL_SOCKET, SO_RCVBUF, &ReceiveBuffer, sizeof ReceiveBuffer);
  timeval Tv{kx::test::ScaledMs(15000) / 1000, 0};
  ::setsockopt(Fd, SOL_SOCKET, SO_RCVTIMEO, &Tv, sizeof Tv);
  ::setsockopt(Fd, SOL_SOCKET, SO_SNDTIMEO, &Tv, sizeof Tv);
  // Both start zeroed, so From keeps port 0 and the kernel picks the source port when Source is
  // bound.
  sockaddr_storage From{}, To{};
  socklen_t Len = 0;
  if (V6) {
    auto& F = reinterpret_cast<sockaddr_in6&>(From);
    F.sin6_family = AF_INET6;
    F.sin6_addr = Source6;
    auto& A = reinterpret_cast<sockaddr_in6&>(To);
    A.sin6_family = AF_INET6;
    A.sin6_port = htons(static_cast<uint16_t>(Port));
    A.sin6_addr = in6addr_loopback;
    Len = sizeof A;
  } else {
    auto& F = reinterpret_cast<sockaddr_in&>(From);
    F.sin_family = AF_INET;
    // An empty Source does not parse here and leaves the address at zero, which is INADDR_ANY. The
    // bind below then leaves the choice of address to the kernel, and so TRawConnection can pass
    // its string on without checking it.
    if (Source) ::inet_pton(AF_INET, Source, &F.sin_addr);
    auto& A = reinterpret_cast<sockaddr_in&>(To);
    A.sin_family = AF_INET;
    A.sin_port = htons(static_cast<uint16_t>(Port));
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Len = sizeof A;
  }
  if (Source && ::bind(Fd, reinterpret_cast<sockaddr*>(&From), Len) != 0) {
    ::close(Fd);
    throw std::runtime_error(std::string("bind to ") + Source + " failed");
  }
  if (::connect(Fd, reinterpret_cast<sockaddr*>(&To), Len) != 0) {
    ::close(Fd);
    throw std::runtime_error("connect to port " + std::to_string(Port) + " failed");
  }
  return Fd;
}

// The length of an interim reply (1xx but 101) at the start of Raw; 0 when
// none is whole there.
size_t InterimReplySize(std::string_view Raw) {
  // Position 9 is the first digit of the status, after "HTTP/1.1 ", and 12 characters reach its
  // last digit. "HTTP/1.1 100 Continue" is 21 characters long, so with its blank line the result
  // is 25. A 101 is a final answer, as the connection changes protocol after it, and must not be
  // skipped.
  if (Raw.size() < 12 || Raw.substr(0, 5) != "HTTP/" || Raw[9] != '1' || Raw.substr(9, 3) == "101")
    return 0;
  const size_t End = Raw.find("\r\n\r\n");
  return End == std::string_view::npos ? 0 : End + 4;
}

THttpReply ParseReply(std::string Raw) {
  THttpReply R;
  // Raw keeps the bytes as they came, interim replies included; status, headers and body are taken
  // from what follows those.
  R.Raw = Raw;
  while (const size_t Interim = InterimReplySize(Raw))
    Raw.erase(0, Interim);
  // Without a blank line the whole text is parsed as the head and the body is empty, so a cut-off
  // reply still yields what it has.
  size_t HeadEnd = Raw.find("\r\n\r\n");
  std::string Head = Raw.substr(0, HeadEnd);
  R.Body = HeadEnd == std::string::npos ? "" : Raw.substr(HeadEnd + 4);
  std::istringstream In(Head);
  std::string Line;
  std::getline(In, Line);
  // getline splits at the line feed alone, so the carriage return is still at the end of the line.
  if (!Line.empty() && Line.back() == '\r') Line.pop_back();
  R.StatusLine = Line;
  if (Line.size() >= 12) R.Status = std::atoi(Line.substr(9, 3).c_str());
  while (std::getline(In, Line)) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    // Splits at the first colon, so a value may hold more of them: "Date: 10:20" gives "Date" and
    // "10:20". A line without a colon is skipped.
    size_t C = Line.find(':');
    if (C == std::string::npos) continue;
    std::string V = Line.substr(C + 1);
    while (!V.empty() && V.front() == ' ')
      V.erase(0, 1);
    R.Headers.emplace_back(Line.substr(0, C), V);
  }
  return R;
}

// Built at the first call and shared by the TLS connections after that; it is kept until the
// process ends. The peer's certificate is not checked, so a handshake also succeeds with a
// self-signed one such as MakeSelfSignedCertificate writes.
SSL_CTX* ClientContext() {
  static SSL_CTX* Ctx = [] {
    SSL_CTX* C = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(C, SSL_VERIFY_NONE, nullptr);
    return C;
  }();
  return Ctx;
}

} // namespace

// Returns the first match, whatever its case. A missing header and one with an empty value both
// give an empty string; HasHeader tells them apart.
std::string THttpReply::Header(const std::string& Name) const {
  for (auto& [N, V] : Headers)
    if (SameTextAscii(N, Name)) return V;
  return {};
}

// For headers that may be repeated: the values stay in the order in which they arrived.
std::vector<std::string> THttpReply::AllHeaders(const std::string& Name) const {
  std::vector<std::string> R;
  for (auto& [N, V] : Headers)
    if (SameTextAscii(N, Name)) R.push_back(V);
  return R;
}

bool THttpReply::HasHeader(const std::string& Name) const {
  for (auto& H : Headers)
    if (SameTextAscii(H.first, Name)) return true;
  return false;
}

namespace {

// Binds a socket on every address to Port (0: one the kernel picks); the
// port bound, or 0 when it is taken.
int BindOnce(int Port) {
  int Fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_port = htons(static_cast<uint16_t>(Port));
  A.sin_addr.s_addr = htonl(INADDR_ANY);
  int Bound = 0;
  if (::bind(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) == 0) {
    // A still holds the port asked for, which is 0 when the kernel was to pick one, until
    // getsockname fills in the real port.
    socklen_t L = sizeof A;
    ::getsockname(Fd, reinterpret_cast<sockaddr*>(&A), &L);
    Bound = ntohs(A.sin_port);
  }
  ::close(Fd);
  return Bound;
}

} // namespace

// A port the server can bind a moment later. It is drawn below the range the
// kernel gives outgoing connections their ports from: the suites open
// thousands of loopback connections side by side, and one of them could take
// a port of that range before the server binds it.
int FreePort() {
  // Stands when the file cannot be opened. The file holds two numbers, the low and the high end,
  // and only the first is read.
  int Low = 32768;
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> Low;
  // Asks for more than 1024 ports below the range, so that tests running side by side seldom draw
  // the same one. With Low at 32768 the draw is from 10000 to 32767.
  if (Low > 11024) {
    // Each thread has its own generator and so needs no lock; the random seed makes separate test
    // processes draw different ports.
    thread_local std::mt19937 Rng(std::random_device{}());
    std::uniform_int_distribution<int> Pick(10000, Low - 1);
    for (int Try = 0; Try < 100; ++Try)
      if (int Port = BindOnce(Pick(Rng))) return Port;
  }
  // Reached when the range begins too low or 100 draws were all taken. The port then comes from
  // the kernel's own choice, and 0 means that failed too.
  return BindOnce(0);
}

// The path is fixed at the first call and holds the pid of the process that made it. A child
// forked later keeps the parent's path, which is how a server and its test come to share one lock
// folder.
const std::string& EngineDir() {
  static const std::string Dir = [] {
    const char* T = std::getenv("KX_TEST_TMP");
    std::string D =
        std::string(T && *T ? T : "/tmp/kx-test-server") + "/engine-" + std::to_string(::getpid());
    fs::create_directories(D + "/fb-lock");
    fs::create_directories(D + "/fb-tmp");
    return D;
  }();
  return Dir;
}

// Runs once per process and replaces values already in the environment. Later calls change
// nothing, so a test may set other values after the first one.
void UseOwnEngineFolders() {
  static const bool Set = [] {
    ::setenv("FIREBIRD_LOCK", (EngineDir() + "/fb-lock").c_str(), 1);
    ::setenv("FIREBIRD_TMP", (EngineDir() + "/fb-tmp").c_str(), 1);
    return true;
  }();
  (void)Set;
}

TAppFolder::TAppFolder(const std::string& Name, const std::string& Config,
                       const std::string& Root) {
  static std::atomic<int> Counter{0};
  // The pid separates test processes and the counter separates folders within one: "login" in
  // process 4711 gives "login-4711-0/", then "login-4711-1/". The closing slash is needed, as
  // paths are made by appending to FDir.
  FDir = (Root.empty() ? ScratchRoot() : Root) + "/" + Name + "-" + std::to_string(::getpid()) +
         "-" + std::to_string(Counter++) + "/";
  // Pids come round again, so a folder kept from an earlier run may have this very name.
  fs::remove_all(FDir);
  fs::create_directories(FDir + "cache");
  fs::create_directories(FDir + "languages");
  fs::create_directories(FDir + "tmp");
  fs::copy(std::string(KX_SOURCE_DIR) + "/html", FDir + "html", fs::copy_options::recursive);
  fs::copy(std::string(KX_SOURCE_DIR) + "/img", FDir + "img", fs::copy_options::recursive);
  fs::copy_file(std::string(KX_SOURCE_DIR) + "/img/favicon.ico", FDir + "favicon.ico");
  // The executable must lie in the folder: it finds everything beside itself.
  std::string Exe = std::string(KX_APP_DIR) + "/kxwebsrv";
  std::error_code Ec;
  // A link avoids copying the executable for each folder. It cannot cross file systems, so a
  // failure is caught in Ec and a copy is made instead of throwing.
  fs::create_hard_link(Exe, FDir + "kxwebsrv", Ec);
  if (Ec) fs::copy_file(Exe, FDir + "kxwebsrv");
  for (const char* Lib :
       {"/usr/lib/x86_64-linux-gnu/libfbclient.so.2", "/usr/lib/x86_64-linux-gnu/libfbclient.so"}) {
    if (fs::exists(Lib)) {
      fs::create_symlink(Lib, FDir + "libfbclient.so");
      // One link is enough, and a second create_symlink would throw because the name exists.
      break;
    }
  }
  WriteFile("kxwebsrv.cfg", Config);
  // Comes after WriteFile, which puts a new file in place. Writing the configuration again later
  // replaces the file and with it this mode.
  fs::permissions(FDir + "kxwebsrv.cfg", fs::perms::owner_read | fs::perms::owner_write);
}

TAppFolder::~TAppFolder() {
  std::error_code Ec;
  // KX_KEEP_TEST_TMP keeps the folder whatever its value, even an empty one. The form with Ec is
  // used because a destructor must not throw.
  if (!std::getenv("KX_KEEP_TEST_TMP")) fs::remove_all(FDir, Ec);
}

void TAppFolder::WriteFile(const std::string& Rel, const std::string& Content) const {
  fs::path P = FDir + Rel;
  fs::create_directories(P.parent_path());
  // Written beside and renamed, so a running server never reads half a file.
  std::string Tmp = P.string() + ".tmp-write";
  {
    // The block ends the stream's life, and so flushes and closes it, before the rename makes the
    // file visible under its real name.
    std::ofstream Out(Tmp, std::ios::binary);
    Out << Content;
  }
  fs::rename(Tmp, P);
}

std::string TAppFolder::ReadFile(const std::string& Rel) const {
  return kx::TFileText::Read(FDir + Rel).Text();
}

TServerProcess::TServerProcess(const TAppFolder& Folder, std::vector<std::string> Args,
                               std::vector<std::string> Runner) {
  // The server's engine shares the lock folder of the test's own, which may
  // open the same databases (a Runner may name another).
  UseOwnEngineFolders();
  FOutFile = Folder.Dir() + "stdout-" + std::to_string(std::rand()) + ".txt";
  std::string Exe = Folder.Dir() + "kxwebsrv";
  // The environment is set before this, so the child inherits the engine folders. The parent goes
  // on at once; a child that cannot change folder or start the program ends with status 127.
  FPid = ::fork();
  if (FPid == 0) {
    int Out = ::open(FOutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(Out, 1);
    ::dup2(Out, 2);
    // The test's own blocked signals must not leak into the server.
    sigset_t S;
    sigemptyset(&S);
    ::sigprocmask(SIG_SETMASK, &S, nullptr);
    // The server runs from the root folder, so relative paths in Args are not resolved against the
    // test's own folder.
    if (::chdir("/") != 0) ::_exit(127);
    // Holds pointers into Runner, Exe and Args, which must stay unchanged until execv. With a
    // Runner its first entry is the program started and the server's path becomes an argument to
    // it; execv does not search PATH, so that entry needs a path.
    std::vector<char*> Argv;
    for (auto& R : Runner)
      Argv.push_back(R.data());
    Argv.push_back(Exe.data());
    for (auto& A : Args)
      Argv.push_back(A.data());
    Argv.push_back(nullptr);
    // ASan's leak report at exit would change the exit status of a clean stop.
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    // Uploads in flight lie where the tests can watch them.
    ::setenv("TMPDIR", (Folder.Dir() + "tmp").c_str(), 1);
    ::execv(Argv[0], Argv.data());
    ::_exit(127);
  }
}

TServerProcess::~TServerProcess() {
  // An FStatus below 0 means the child has not been reaped. It gets time to end by itself on
  // SIGTERM; after that SIGKILL, which cannot be ignored, makes the blocking waitpid sure to
  // return.
  if (FPid > 0 && FStatus < 0) StopWith(SIGTERM, 10000);
  if (FPid > 0 && FStatus < 0) {
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, nullptr, 0);
  }
}

bool TServerProcess::WaitListening(int Port, int TimeoutMs) {
  return WaitFor(
             [&] {
               // A server that ended will never listen, so the wait stops early. The check of
               // FStatus after WaitFor turns that case into false.
               if (WaitExit(0) >= 0) return true;
               int Fd = ::socket(AF_INET, SOCK_STREAM, 0);
               sockaddr_in A{};
               A.sin_family = AF_INET;
               A.sin_port = htons(static_cast<uint16_t>(Port));
               A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
               bool Ok = ::connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) == 0;
               ::close(Fd);
               return Ok;
             },
             TimeoutMs) &&
         FStatus < 0;
}

// Gives the exit status, or 128 plus the signal number, so SIGKILL (9) shows as 137; -1 means
// still running. The child is looked at before the clock, so a timeout of 0 still reaps one that
// has ended. The status is kept in FStatus because a child can be reaped only once.
int TServerProcess::WaitExit(int TimeoutMs) {
  if (FStatus >= 0) return FStatus;
  auto End =
      std::chrono::steady_clock::now() + kx::test::Scaled(std::chrono::milliseconds(TimeoutMs));
  for (;;) {
    int St = 0;
    pid_t R = ::waitpid(FPid, &St, WNOHANG);
    if (R == FPid) {
      FStatus = WIFEXITED(St) ? WEXITSTATUS(St) : 128 + WTERMSIG(St);
      return FStatus;
    }
    if (std::chrono::steady_clock::now() >= End) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

int TServerProcess::StopWith(int Sig, int TimeoutMs) {
  // After reaping, the pid may belong to another process and must not be signalled.
  if (FStatus >= 0) return FStatus;
  ::kill(FPid, Sig);
  return WaitExit(TimeoutMs);
}

std::string TServerProcess::Output() const {
  return kx::TFileText::Read(FOutFile).Text();
}

TRawConnection::TRawConnection(int Port, const std::string& Source, int ReceiveBuffer)
    : FFd(Connect(Port, Source.c_str(), ReceiveBuffer)) {}

TRawConnection::~TRawConnection() {
  ::close(FFd);
}

bool TRawConnection::Send(const std::string& Data) {
  size_t Off = 0;
  while (Off < Data.size()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a closed
    // connection into an error; otherwise SIGPIPE would end the test process.
    ssize_t N = ::send(FFd, Data.data() + Off, Data.size() - Off, MSG_NOSIGNAL);
    if (N <= 0) return false;
    Off += static_cast<size_t>(N);
  }
  return true;
}

bool TRawConnection::EndSending(int TimeoutMs) {
  ::shutdown(FFd, SHUT_WR);
  // FIN_WAIT2 (or past it, the server closed too): the end is acknowledged.
  return WaitFor(
      [&] {
        tcp_info I{};
        socklen_t Len = sizeof I;
        // With no state to read there is nothing to wait for, so this counts as done.
        if (::getsockopt(FFd, IPPROTO_TCP, TCP_INFO, &I, &Len) != 0) return true;
        return I.tcpi_state != TCP_ESTABLISHED && I.tcpi_state != TCP_FIN_WAIT1;
      },
      TimeoutMs);
}

// Begins with what earlier reads left in FAhead and returns everything up to the close or the
// timeout; FClosed tells which of them it was.
std::string TRawConnection::ReadUntilClosed(int TimeoutMs) {
  std::string Got = std::exchange(FAhead, {});
  auto End =
      std::chrono::steady_clock::now() + kx::test::Scaled(std::chrono::milliseconds(TimeoutMs));
  while (!FClosed) {
    auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    End - std::chrono::steady_clock::now())
                    .count();
    if (Left <= 0) break;
    pollfd P{FFd, POLLIN, 0};
    // On a timeout or an interrupted poll the loop works out the time left again and decides
    // there.
    if (::poll(&P, 1, static_cast<int>(Left)) <= 0) continue;
    Got += ReadAvailable();
  }
  return Got;
}

std::string TRawConnection::ReadAvailable() {
  std::string Got;
  char Buf[8192];
  for (;;) {
    ssize_t N = ::recv(FFd, Buf, sizeof Buf, MSG_DONTWAIT);
    if (N > 0) {
      Got.append(Buf, static_cast<size_t>(N));
      continue;
    }
    // 0 is the peer's orderly end, and an error such as a reset also counts as closed. EAGAIN only
    // means nothing more has arrived, and after EINTR the callers poll again.
    if (N == 0 || (errno != EAGAIN && errno != EINTR)) FClosed = true;
    return Got;
  }
}

// The size of the first reply in Raw with any interim replies before it, or 0 while it is not
// whole. For "HTTP/1.1 200 OK", "Content-Length: 5" and the body "hello", the head ends at 34 and
// the body starts at 38, so the result is 43; with only 40 bytes there it is 0.
size_t WholeReplySize(const std::string& Raw, bool Head) {
  // Only the header is looked at: a large body arrives piece by piece, and
  // each piece asks again.
  const std::string_view All = Raw;
  size_t Start = 0;
  while (const size_t Interim = InterimReplySize(All.substr(Start)))
    Start += Interim;
  const size_t HeadEnd = All.find("\r\n\r\n", Start);
  if (HeadEnd == std::string_view::npos) return 0;
  const size_t BodyAt = HeadEnd + 4;
  const int Status = StatusOf(std::string(All.substr(Start, 16)));
  // These replies have no body even when Content-Length is present, as a HEAD reply may give the
  // length GET would send. Waiting for that many bytes would last until the timeout.
  if (Head || Status == 204 || Status == 304) return BodyAt;
  THttpReply R = ParseReply(std::string(All.substr(Start, BodyAt - Start)));
  if (!R.HasHeader("Content-Length")) return 0; // ends with the close
  const size_t Length = std::stoull(R.Header("Content-Length"));
  return Raw.size() >= BodyAt + Length ? BodyAt + Length : 0;
}

// Takes one reply off the front of FAhead and leaves the rest for the next call, so replies to
// pipelined requests come out one by one.
std::string TRawConnection::ReadReply(int TimeoutMs, bool Head) {
  auto End =
      std::chrono::steady_clock::now() + kx::test::Scaled(std::chrono::milliseconds(TimeoutMs));
  for (;;) {
    if (const size_t N = WholeReplySize(FAhead, Head)) {
      std::string Reply = FAhead.substr(0, N);
      FAhead.erase(0, N);
      return Reply;
    }
    auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    End - std::chrono::steady_clock::now())
                    .count();
    // Checked after the buffer, so whole replies that came before the close are still handed out.
    // What is returned here may be a reply without a length, a partial one or nothing.
    if (FClosed || Left <= 0) return std::exchange(FAhead, {});
    pollfd P{FFd, POLLIN, 0};
    if (::poll(&P, 1, static_cast<int>(Left)) <= 0) continue;
    FAhead += ReadAvailable();
  }
}

bool TRawConnection::WaitClosed(int TimeoutMs) {
  // ReadUntilClosed empties FAhead and returns its content first, so the bytes go back in their
  // order and a later ReadReply still finds them.
  FAhead += ReadUntilClosed(TimeoutMs);
  return FClosed;
}

// Gives 0 when Raw does not start like a reply. Interim replies are not skipped: text beginning
// with a 100 gives 100.
int StatusOf(const std::string& Raw) {
  if (Raw.size() < 12 || Raw.compare(0, 5, "HTTP/") != 0) return 0;
  return std::atoi(Raw.substr(9, 3).c_str());
}

THttpReply ParseRawReply(const std::string& Raw) {
  return ParseReply(Raw);
}

THttpReply SendRaw(int Port, const std::string& Raw, bool Tls) {
  // The reply ends with its length, or with the close where it has none
  // (the connection may be kept).
  const bool IsHead = Raw.compare(0, 5, "HEAD ") == 0;
  int Fd = Connect(Port);
  SSL* Ssl = nullptr;
  std::string Reply;
  if (Tls) {
    Ssl = SSL_new(ClientContext());
    SSL_set_fd(Ssl, Fd);
    if (SSL_connect(Ssl) != 1) {
      SSL_free(Ssl);
      ::close(Fd);
      throw std::runtime_error("TLS handshake failed");
    }
    SSL_write(Ssl, Raw.data(), static_cast<int>(Raw.size()));
    char Buf[8192];
    int N;
    // Asking for a whole reply before each read is what ends the loop on a kept connection, where
    // another read would block until the socket's 15 s timeout.
    while (!WholeReplySize(Reply, IsHead) && (N = SSL_read(Ssl, Buf, sizeof Buf)) > 0)
      Reply.append(Buf, static_cast<size_t>(N));
    SSL_free(Ssl);
  } else {
    size_t Off = 0;
    while (Off < Raw.size()) {
      ssize_t N = ::send(Fd, Raw.data() + Off, Raw.size() - Off, MSG_NOSIGNAL);
      // Does not throw: a server may answer and close before it has read the whole request, and
      // that answer is still read below.
      if (N <= 0) break;
      Off += static_cast<size_t>(N);
    }
    char Buf[8192];
    ssize_t N;
    while (!WholeReplySize(Reply, IsHead) && (N = ::recv(Fd, Buf, sizeof Buf, 0)) > 0)
      Reply.append(Buf, static_cast<size_t>(N));
  }
  ::close(Fd);
  return ParseReply(Reply);
}

THttpReply Get(int Port, const std::string& Target, const std::vector<std::string>& ExtraHeaders,
               bool Tls) {
  std::string Raw = "GET " + Target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  // Each entry is one header as "Name: value" without its line end, which is added here.
  for (auto& H : ExtraHeaders)
    Raw += H + "\r\n";
  Raw += "\r\n";
  return SendRaw(Port, Raw, Tls);
}

THttpReply Post(int Port, const std::string& Target, const std::string& ContentType,
                const std::string& Body, bool Tls) {
  std::string Raw = "POST " + Target +
                    " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + ContentType +
                    "\r\nContent-Length: " + std::to_string(Body.size()) + "\r\n\r\n" + Body;
  return SendRaw(Port, Raw, Tls);
}

// Returns an empty string when the handshake fails or no certificate comes. Otherwise the name has
// OpenSSL's one-line form, such as "/CN=localhost".
std::string PeerCertificateSubject(int Port) {
  int Fd = Connect(Port);
  SSL* Ssl = SSL_new(ClientContext());
  SSL_set_fd(Ssl, Fd);
  std::string Subject;
  if (SSL_connect(Ssl) == 1) {
    X509* Cert = SSL_get1_peer_certificate(Ssl);
    if (Cert) {
      char Buf[512];
      X509_NAME_oneline(X509_get_subject_name(Cert), Buf, sizeof Buf);
      Subject = Buf;
      // SSL_get1_peer_certificate hands over a reference of its own, which must be given back
      // apart from the SSL object.
      X509_free(Cert);
    }
  }
  SSL_free(Ssl);
  ::close(Fd);
  return Subject;
}

bool MakeSelfSignedCertificate(const std::string& KeyFile, const std::string& CertFile,
                               const std::string& Cn) {
  // The command goes through a shell, so Cn must be one plain word and the paths must hold no
  // single quote. The key is written without a passphrase, so a server can load it unattended.
  std::string Cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" + Cn +
                    " -keyout '" + KeyFile + "' -out '" + CertFile + "' >/dev/null 2>&1";
  return std::system(Cmd.c_str()) == 0;
}

TNginxProcess::TNginxProcess(const std::string& Dir,
                             const std::function<std::string(int Port)>& Config)
    : FDir(Dir) {
  fs::create_directories(Dir + "/logs");
  fs::create_directories(Dir + "/tmp");
  // The bare name relies on execlp, which searches PATH.
  const std::string Exe = fs::exists("/usr/sbin/nginx") ? "/usr/sbin/nginx" : "nginx";
  const std::string Conf = Dir + "/nginx.conf";
  // Another process may take the port between FreePort and nginx's own bind, so each attempt draws
  // a new port and writes the configuration again. After three failures FPid stays -1 and nothing
  // is thrown. Config must turn nginx's daemon mode off, or FPid would name a process that ends by
  // itself while the real master runs on.
  for (int Attempt = 1; Attempt <= 3 && FPid < 0; ++Attempt) {
    FPort = FreePort();
    // The temporary stream closes at the end of this statement, so the file is complete before
    // nginx reads it.
    std::ofstream(Conf) << Config(FPort);
    FPid = ::fork();
    if (FPid < 0) throw std::runtime_error("nginx: fork failed");
    if (FPid == 0) {
      const std::string Out = Dir + "/logs/nginx.out";
      // Keeps what nginx writes to stderr, such as a complaint about its configuration, in a file
      // of the folder.
      if (std::FILE* F = std::freopen(Out.c_str(), "w", stderr)) (void)F;
      ::execlp(Exe.c_str(), Exe.c_str(), "-p", Dir.c_str(), "-c", Conf.c_str(),
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (!WaitListening()) Stop();
  }
}

TNginxProcess::~TNginxProcess() {
  Stop();
}

// Sends nginx's temporary files to the tmp folder the constructor makes, in place of its built-in
// locations, so Dir must be the same folder in both.
std::string TNginxProcess::CommonLines(const std::string& Dir) {
  return "  access_log off;\n  client_body_temp_path " + Dir + "/tmp;\n  proxy_temp_path " + Dir +
         "/tmp;\n  fastcgi_temp_path " + Dir + "/tmp;\n  uwsgi_temp_path " + Dir +
         "/tmp;\n  scgi_temp_path " + Dir + "/tmp;\n";
}

// False when nginx ended (reaped here, so its pid is never signalled after
// the system may have given it to another process) or did not listen
// within 5 s.
bool TNginxProcess::WaitListening() {
  // 100 rounds of 50 ms make the 5 s; unlike in WaitFor, this limit is not scaled.
  for (int I = 0; I < 100; ++I) {
    int Status = 0;
    if (::waitpid(FPid, &Status, WNOHANG) == FPid) {
      FPid = -1;
      return false;
    }
    int Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_port = htons(uint16_t(FPort));
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool Up = ::connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) == 0;
    ::close(Fd);
    if (Up) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Its master ends its workers on TERM.
void TNginxProcess::Stop() {
  // Also guards against the -1 of a stopped process: kill with pid -1 would signal every process
  // the user may signal.
  if (FPid <= 0) return;
  ::kill(FPid, SIGTERM);
  ::waitpid(FPid, nullptr, 0);
  FPid = -1;
}

// Pred runs at least once, and once more after the last pause even if the time has run out
// meanwhile. A running Pred is not interrupted, so a slow one can stretch the wait past TimeoutMs.
bool WaitFor(const std::function<bool()>& Pred, int TimeoutMs) {
  auto End =
      std::chrono::steady_clock::now() + kx::test::Scaled(std::chrono::milliseconds(TimeoutMs));
  for (;;) {
    if (Pred()) return true;
    if (std::chrono::steady_clock::now() >= End) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

} // namespace kxtest
