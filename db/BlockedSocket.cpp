#include "db/BlockedSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kx {

namespace {

// One line of /proc/self/task/<tid>/syscall: "running", "-1 sp pc" for a
// thread blocked outside a system call, else the call's number, its six
// arguments, sp and pc, in hex.
struct TSyscallLine {
  std::string Text;
  long Number = -1;
  unsigned long long Args[6] = {};
};

bool ReadSyscallLine(pid_t Tid, TSyscallLine& Line) {
  const std::string Path = "/proc/self/task/" + std::to_string(Tid) + "/syscall";
  std::FILE* F = std::fopen(Path.c_str(), "re");
  if (!F) return false;
  char Buf[256];
  const size_t N = std::fread(Buf, 1, sizeof Buf - 1, F);
  std::fclose(F);
  Buf[N] = 0;
  Line.Text.assign(Buf, N);
  char* P = Buf;
  char* End = nullptr;
  Line.Number = std::strtol(P, &End, 10);
  if (End == P || Line.Number < 0) return false;
  P = End;
  for (unsigned long long& A : Line.Args) {
    A = std::strtoull(P, &End, 16);
    if (End == P) return false;
    P = End;
  }
  return true;
}

bool IsTcpSocket(int Fd) {
  struct stat St {};
  if (::fstat(Fd, &St) != 0 || !S_ISSOCK(St.st_mode)) return false;
  int Domain = 0, Type = 0;
  socklen_t Len = sizeof Domain;
  if (::getsockopt(Fd, SOL_SOCKET, SO_DOMAIN, &Domain, &Len) != 0) return false;
  Len = sizeof Type;
  if (::getsockopt(Fd, SOL_SOCKET, SO_TYPE, &Type, &Len) != 0) return false;
  return (Domain == AF_INET || Domain == AF_INET6) && Type == SOCK_STREAM;
}

// The descriptors the call of Line waits on, before they are checked.
std::vector<int> CallDescriptors(const TSyscallLine& Line) {
  std::vector<int> Fds;
  switch (Line.Number) {
#ifdef SYS_poll
  case SYS_poll:
#endif
  case SYS_ppoll: {
    // The watched descriptors lie in the waiting thread's memory; read
    // through the system, which fails cleanly where a plain read of a
    // stale address could not.
    pollfd Watched[16];
    const size_t Count = std::min<unsigned long long>(Line.Args[1], std::size(Watched));
    iovec Local{Watched, Count * sizeof(pollfd)};
    iovec Remote{reinterpret_cast<void*>(Line.Args[0]), Count * sizeof(pollfd)};
    if (Count == 0 ||
        ::process_vm_readv(::getpid(), &Local, 1, &Remote, 1, 0) != ssize_t(Count * sizeof(pollfd)))
      return Fds;
    for (size_t I = 0; I < Count; ++I)
      if (Watched[I].fd >= 0) Fds.push_back(Watched[I].fd);
    return Fds;
  }
  case SYS_connect:
  case SYS_recvfrom:
  case SYS_recvmsg:
  case SYS_sendto:
  case SYS_sendmsg:
  case SYS_read:
  case SYS_write:
    Fds.push_back(int(Line.Args[0]));
    return Fds;
  default:
    return Fds;
  }
}

} // namespace

pid_t ThisThreadId() {
  thread_local const pid_t Id = pid_t(::syscall(SYS_gettid));
  return Id;
}

std::vector<int> WaitedSockets(pid_t Tid) {
  TSyscallLine Line;
  std::vector<int> Sockets;
  if (!ReadSyscallLine(Tid, Line)) return Sockets;
  for (int Fd : CallDescriptors(Line)) {
    if (IsTcpSocket(Fd)) Sockets.push_back(Fd);
  }
  return Sockets;
}

int ShutDownWaitedSockets(pid_t Tid) {
  TSyscallLine Line;
  if (!ReadSyscallLine(Tid, Line)) return 0;
  // The sockets are held by copies of their descriptors: when the thread
  // still waits in the same call after they are taken, they are the ones
  // it waits on, and a thread that leaves the call meanwhile and closes its
  // descriptor cannot have the number's next file shut instead of its own.
  std::vector<int> Held;
  for (int Fd : CallDescriptors(Line)) {
    const int Copy = ::fcntl(Fd, F_DUPFD_CLOEXEC, 0);
    if (Copy < 0) continue;
    if (IsTcpSocket(Copy))
      Held.push_back(Copy);
    else
      ::close(Copy);
  }
  TSyscallLine Again;
  const bool Same = ReadSyscallLine(Tid, Again) && Again.Text == Line.Text;
  int Shut = 0;
  for (int Copy : Held) {
    if (Same && ::shutdown(Copy, SHUT_RDWR) == 0) ++Shut;
    ::close(Copy);
  }
  return Shut;
}

} // namespace kx
