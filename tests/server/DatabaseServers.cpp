/*
 * Runs real Firebird servers for tests and makes them fail on purpose. Setup goes through shell
 * commands: a script starts and stops each server in its own folder, and ip and nft build a
 * network namespace whose traffic can be dropped. A faulty server either freezes its process or
 * cuts that network, and the test can count which of its own threads are stuck on the server's
 * socket. The namespace must exist before the server starts in it and must outlive it. Further
 * helpers start the web process under test and change the database from a second connection.
 */
#include "DatabaseServers.h"

#include "TestWaits.h"

#include "base/FileText.h"
#include "data/DBEngine.h"
#include "db/BlockedSocket.h"
#include "db/SqlQuery.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

namespace kxtest {

namespace fs = std::filesystem;

// Gives the shell's exit status, or -1 when the pipe can't be opened or the shell ended by a
// signal. Output is appended to Out, not replaced. It is read to the end even with a null Out,
// since a command facing a full pipe would block and pclose would wait for it.
int RunCommandLine(const std::string& Line, std::string* Out) {
  FILE* P = ::popen(Line.c_str(), "r");
  if (!P) return -1;
  char Buf[4096];
  size_t N;
  while ((N = std::fread(Buf, 1, sizeof Buf, P)) > 0)
    if (Out) Out->append(Buf, N);
  const int Status = ::pclose(P);
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

namespace {

bool HasCommand(const std::string& Name) {
  return RunCommandLine("command -v " + Name + " >/dev/null 2>&1") == 0;
}

// Runs Line with its output kept for a failure's message; true when it
// succeeded.
bool RunLogged(const std::string& Line, std::string& Error) {
  std::string Out;
  if (RunCommandLine(Line + " 2>&1", &Out) == 0) return true;
  Error += Line + ": " + Out;
  return false;
}

// "198.18.0.0/15" is kept for tests of network devices (RFC 2544): a /30
// of it for each network, picked by the process and its count of networks.
std::string LinkAddress(unsigned Index, unsigned Host) {
  const unsigned Base = (198u << 24) | (18u << 16);
  const unsigned A = Base + (Index % 32768u) * 4u + Host;
  return std::to_string(A >> 24) + "." + std::to_string((A >> 16) & 255) + "." +
         std::to_string((A >> 8) & 255) + "." + std::to_string(A & 255);
}

// Removes the namespaces ("kxdb<pid>n<count>") of test processes that have
// ended: their links went with them, their servers were stopped by the
// fixture's cleanup.
void RemoveLeftNetworks() {
  std::string List;
  RunCommandLine("ip netns list 2>/dev/null", &List);
  static const std::regex Name(R"(^kxdb([0-9]+)n[0-9]+)");
  std::smatch M;
  size_t At = 0;
  while (At < List.size()) {
    size_t End = List.find('\n', At);
    if (End == std::string::npos) End = List.size();
    const std::string Line = List.substr(At, End - At);
    At = End + 1;
    if (!std::regex_search(Line, M, Name)) continue;
    const pid_t Pid = pid_t(std::atoi(M[1].str().c_str()));
    // Signal 0 only tests for existence. Only ESRCH proves that the process is gone; EPERM, for
    // one, means it lives under another user, so its namespace stays.
    if (Pid == ::getpid() || ::kill(Pid, 0) == 0 || errno != ESRCH) continue;
    RunCommandLine("ip netns delete " + M[0].str() + " >/dev/null 2>&1");
  }
}

} // namespace

std::string TIsolatedNetwork::Unavailable() {
  if (::geteuid() != 0) return "needs root: it makes a network namespace and a link into it";
  for (const char* P : {"ip", "nft"})
    if (!HasCommand(P)) return std::string("needs ") + P + " (iproute2, nftables)";
  return "";
}

TIsolatedNetwork::TIsolatedNetwork() {
  static unsigned Count = 0;
  const unsigned N = ++Count;
  const std::string Id = std::to_string(::getpid()) + "n" + std::to_string(N);
  FName = "kxdb" + Id;
  FLink = "kxh" + Id;
  if (!(FError = Unavailable()).empty()) return;
  RemoveLeftNetworks();
  // A subnet no other link of the machine has (another test process's).
  for (unsigned Index = unsigned(::getpid()) * 8u + N;; Index += 7919u) {
    FOuter = LinkAddress(Index, 1);
    FInner = LinkAddress(Index, 2);
    std::string Taken;
    RunCommandLine("ip -o addr show to " + FOuter + "/30 2>/dev/null", &Taken);
    if (Taken.empty()) break;
  }
  // The chain stops at the first failing command, so FError holds just that command and its
  // output. The inner end is created inside the namespace as kxdb, the name the drop rules match.
  FMade = RunLogged("ip netns add " + FName, FError) &&
          RunLogged("ip link add " + FLink + " type veth peer name kxdb netns " + FName, FError) &&
          RunLogged("ip addr add " + FOuter + "/30 dev " + FLink, FError) &&
          RunLogged("ip link set " + FLink + " up", FError) &&
          RunLogged(Inside() + "ip addr add " + FInner + "/30 dev kxdb", FError) &&
          RunLogged(Inside() + "ip link set kxdb up", FError) &&
          RunLogged(Inside() + "ip link set lo up", FError);
}

TIsolatedNetwork::~TIsolatedNetwork() {
  // The link's two ends go with the namespace.
  RunCommandLine("ip netns delete " + FName + " >/dev/null 2>&1");
  // Covers a link that is still there; if it is already gone the command fails and its status is
  // ignored.
  RunCommandLine("ip link delete " + FLink + " >/dev/null 2>&1");
}

// Packets are dropped silently in both directions, with no reset or error sent back, so open
// connections hang instead of closing.
void TIsolatedNetwork::DropPackets(bool Drop) {
  if (Drop == FDropping) return;
  std::string Error;
  if (Drop)
    ASSERT_TRUE(RunLogged(Inside() + "nft 'add table inet kxdrop; "
                                     "add chain inet kxdrop in { type filter hook input priority "
                                     "0; policy accept; iifname kxdb drop; }; "
                                     "add chain inet kxdrop out { type filter hook output "
                                     "priority 0; policy accept; oifname kxdb drop; }'",
                          Error))
        << Error;
  else
    ASSERT_TRUE(RunLogged(Inside() + "nft delete table inet kxdrop", Error)) << Error;
  // Reached only when nft succeeded, because a failed ASSERT returns from the function. The flag
  // thus follows the real table, and repeated calls never add or delete it twice.
  FDropping = Drop;
}

TDatabaseServer::TDatabaseServer(const std::string& Name, const TIsolatedNetwork* Network) {
  const char* Root = std::getenv("KX_FIREBIRD_SERVERS");
  const std::string Base =
      Root && *Root ? std::string(Root) : fs::temp_directory_path().string() + "/kx-fbservers";
  FDir = Base + "/" + Name + "-" + std::to_string(::getpid());
  if (Network) {
    // This prefix makes the start script run inside the namespace and tells it the address to use.
    FInside = Network->Inside() + "env KX_FIREBIRD_ADDRESS=" + Network->Address() + " ";
    FAddress = Network->Address();
  }
  fs::remove_all(FDir);
  Start();
  // Must follow Start: the folder was emptied just before, so the password file can only come from
  // this start. The line end is cut because the password goes into a quoted command argument.
  FPassword = kx::ReadFileText(FDir + "/SYSDBA.password");
  while (!FPassword.empty() && (FPassword.back() == '\n' || FPassword.back() == '\r'))
    FPassword.pop_back();
}

TDatabaseServer::~TDatabaseServer() {
  // A process held by SIGSTOP handles no ordinary signal until it is continued, so it is woken
  // before being asked to stop.
  Resume();
  Stop();
  std::error_code Ec;
  if (!std::getenv("KX_KEEP_TEST_TMP")) fs::remove_all(FDir, Ec);
}

static std::string ServerScript() {
  return std::string(KX_SOURCE_DIR) + "/scripts/firebird-server";
}

void TDatabaseServer::Start() {
  std::string Out;
  ASSERT_EQ(RunCommandLine(FInside + ServerScript() + " start " + FDir, &Out), 0) << Out;
  // The script's output must begin with the port: "3050" and a newline gives 3050, while other
  // text gives 0 and fails the next check. The port is read anew at each start.
  FPort = std::atoi(Out.c_str());
  ASSERT_GT(FPort, 0) << Out;
}

void TDatabaseServer::Stop() {
  RunCommandLine(ServerScript() + " stop " + FDir);
}

// Read from the file on each call, so a restarted server's new id is seen. Callers must check for
// a positive value: kill with 0 would signal the test's own process group.
pid_t TDatabaseServer::Pid() const {
  return pid_t(std::atoi(kx::ReadFileText(FDir + "/firebird.pid").c_str()));
}

void TDatabaseServer::Kill() {
  const pid_t P = Pid();
  ASSERT_GT(P, 0);
  ASSERT_EQ(::kill(P, SIGKILL), 0);
  // The signal is only a request; waiting for the /proc entry to vanish makes sure the process has
  // ended before anything restarts it.
  ASSERT_TRUE(WaitFor([&] { return !fs::exists("/proc/" + std::to_string(P)); }, 10000));
  Stop(); // forgets its pid
}

// The kernel still acknowledges data and accepts connections for a stopped process, so clients
// connect and then wait for an answer that doesn't come.
void TDatabaseServer::Pause() {
  const pid_t P = Pid();
  ASSERT_GT(P, 0);
  ASSERT_EQ(::kill(P, SIGSTOP), 0);
}

// Does nothing without a pid file, as after Kill, and is harmless on a running server; the
// destructor relies on both.
void TDatabaseServer::Resume() {
  std::error_code Ec;
  if (!fs::exists(FDir + "/firebird.pid", Ec)) return;
  if (const pid_t P = Pid(); P > 0) ::kill(P, SIGCONT);
}

// The SQL goes through a file, so it needs no shell quoting. With -bail, isql ends at the first
// error. Calls on one server share script.sql and must not overlap.
int TDatabaseServer::Isql(const std::string& Path, const std::string& Sql, std::string* Out) const {
  const std::string File = FDir + "/script.sql";
  {
    std::FILE* F = std::fopen(File.c_str(), "w");
    if (!F) return -1;
    std::fputs(Sql.c_str(), F);
    std::fclose(F);
  }
  return RunCommandLine("isql-fb -q -bail -user SYSDBA -password '" + FPassword + "' -i " + File +
                            " '" + Database(Path) + "' 2>&1",
                        Out);
}

TFaultyDatabaseServer::TFaultyDatabaseServer(const std::string& Name, TFault Fault)
    : FFault(Fault) {
  if (Fault == TFault::Unreachable) {
    FSkipped = TIsolatedNetwork::Unavailable();
    // Leaves FServer null, so FSkipped has to be checked before the server is used.
    if (!FSkipped.empty()) return;
    FNetwork = std::make_unique<TIsolatedNetwork>();
    if (!FNetwork->Made()) {
      ADD_FAILURE() << FNetwork->Error();
      FSkipped = "the network namespace was not made";
      return;
    }
  }
  FServer = std::make_unique<TDatabaseServer>(Name, FNetwork.get());
}

TFaultyDatabaseServer::~TFaultyDatabaseServer() {
  if (FServer) EndFault();
  // The server goes first, since it runs inside the namespace that the network's destructor
  // deletes.
  FServer.reset();
  FNetwork.reset();
}

void TFaultyDatabaseServer::BeginFault() {
  if (FFault == TFault::Stopped)
    FServer->Pause();
  else
    FNetwork->DropPackets(true);
}

void TFaultyDatabaseServer::EndFault() {
  if (FFault == TFault::Stopped)
    FServer->Resume();
  else
    FNetwork->DropPackets(false);
}

// Counts this process's threads that wait on the server, each at most once, or gives -1 if the
// task folder can't be opened.
int TFaultyDatabaseServer::ThreadsWaiting() const {
  int Count = 0;
  DIR* D = ::opendir("/proc/self/task");
  if (!D) return -1;
  while (dirent* E = ::readdir(D)) {
    const pid_t Tid = pid_t(std::atoi(E->d_name));
    // Skips "." and "..", which atoi turns into 0.
    if (Tid <= 0) continue;
    for (int Fd : kx::WaitedSockets(Tid)) {
      sockaddr_in Peer{};
      socklen_t Len = sizeof Peer;
      if (::getpeername(Fd, reinterpret_cast<sockaddr*>(&Peer), &Len) == 0) {
        char Text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &Peer.sin_addr, Text, sizeof Text);
        if (ntohs(Peer.sin_port) == FServer->Port() && FServer->Address() == Text) {
          ++Count;
          break;
        }
        continue;
      }
      // getpeername fails while a connection is still being made, so no address can be compared
      // here. A socket in SYN_SENT is counted whatever its target.
      tcp_info Info{};
      Len = sizeof Info;
      if (::getsockopt(Fd, IPPROTO_TCP, TCP_INFO, &Info, &Len) == 0 &&
          Info.tcpi_state == TCP_SYN_SENT) {
        ++Count;
        break;
      }
    }
  }
  ::closedir(D);
  return Count;
}

TWebProcess::TWebProcess(const std::string& Name, const std::string& Section,
                         const std::string& ServerKeys)
    : Port(FreePort()) {
  // ServerKeys are placed before Section so that they still fall under [Server]. The folder must
  // be complete before the process is started from it.
  Folder = std::make_unique<TAppFolder>(Name, "[Server]\nPort=" + std::to_string(Port) +
                                                  "\nLanguage=en\nDebugMode=1\n" + ServerKeys +
                                                  "\n" + Section);
  Process = std::make_unique<TServerProcess>(*Folder);
}

TDesigner::TDesigner(const TCaseDatabase& Db)
    : FConnection(kx::DBClient()), FTransaction(FConnection) {
  FConnection.DatabaseName = Db.Database;
  FConnection.Password = Db.Password;
  FConnection.Open();
  // "wait" makes a conflicting change block until the other transaction ends, rather than fail at
  // once.
  FTransaction.Params = {"write", "read_committed", "rec_version", "wait"};
}

// Statements gather in one transaction, opened on demand, and stay invisible to other transactions
// until Commit.
void TDesigner::Run(const std::string& Sql) {
  FTransaction.EnsureActive();
  FConnection.ExecuteDirect(Sql, &FTransaction);
}

void TDesigner::Commit() {
  FTransaction.Commit();
}

// Reads in a transaction of its own, so it sees committed data only, not what Run has changed
// since the last Commit.
std::string TDesigner::Value(const std::string& Sql) {
  kx::TFbTransaction Read(FConnection);
  Read.Params = {"read", "read_committed", "rec_version", "nowait"};
  kx::TSqlQuery Q;
  Q.Database = &FConnection;
  Q.SetTransaction(&Read);
  Q.SQL = Sql;
  Q.Open();
  // No row gives an empty string and a null field gives "<null>", so a test can tell them apart.
  const std::string V = Q.IsEmpty() ? "" : Q.Fields(0).IsNull() ? "<null>" : Q.Fields(0).AsString();
  Q.Close();
  Read.Commit();
  return V;
}

} // namespace kxtest
