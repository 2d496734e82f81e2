/*
 * Works out which TCP port a database string names and adds up the data segments sent over this
 * process's sockets to a port. The sum is a running total, so the traffic of one piece of work is
 * the difference between two readings.
 */
#include "bench/RoundTrips.h"

// The kernel's tcp_info (with the data segment counters), alone in this file:
// it clashes with the C library's <netinet/tcp.h>.
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <dirent.h>

namespace kxbench {

int ServerPortOf(const std::string& Database) {
  const size_t Colon = Database.find(':');
  if (Colon == std::string::npos || Colon <= 1 || Database.front() == '/') return 0;
  const size_t Slash = Database.find('/');
  if (Slash == std::string::npos || Slash > Colon) return 3050;
  return std::atoi(Database.substr(Slash + 1, Colon - Slash - 1).c_str());
}

uint64_t SegmentsSentTo(int Port) {
  uint64_t Sum = 0;
  if (Port <= 0) return 0;
  DIR* D = ::opendir("/proc/self/fd");
  if (!D) return 0;
  while (const dirent* E = ::readdir(D)) {
    if (E->d_name[0] == '.') continue;
    const int Fd = std::atoi(E->d_name);
    sockaddr_in Peer{};
    socklen_t Len = sizeof Peer;
    // Fails for files, pipes and unconnected sockets, which drops them from the sum.
    if (::getpeername(Fd, reinterpret_cast<sockaddr*>(&Peer), &Len) != 0) continue;
    if (Peer.sin_family != AF_INET || ntohs(Peer.sin_port) != Port) continue;
    tcp_info Info{};
    socklen_t InfoLen = sizeof Info;
    if (::getsockopt(Fd, IPPROTO_TCP, TCP_INFO, &Info, &InfoLen) == 0)
      Sum += Info.tcpi_data_segs_out;
  }
  ::closedir(D);
  return Sum;
}

} // namespace kxbench
