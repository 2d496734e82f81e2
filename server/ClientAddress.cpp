#include "server/ClientAddress.h"

#include "base/Utf8.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace kx {

namespace {

// An IPv4 address as the IPv6 address that maps it (::ffff:a.b.c.d).
in6_addr Mapped(const in_addr& A4) {
  in6_addr A{};
  A.s6_addr[10] = A.s6_addr[11] = 0xff;
  std::memcpy(A.s6_addr + 12, &A4, 4);
  return A;
}

// Text (blanks around it aside) as an IPv6 address, an IPv4 one mapped;
// false when it is neither.
bool ParseAddress(std::string_view Text, in6_addr& A) {
  const std::string T(Trim(Text));
  in_addr A4{};
  if (inet_pton(AF_INET, T.c_str(), &A4) == 1) {
    A = Mapped(A4);
    return true;
  }
  return inet_pton(AF_INET6, T.c_str(), &A) == 1;
}

// A mapped address is its IPv4 client's: the four bytes at its end.
std::string AddressText(const in6_addr& A) {
  char Buf[INET6_ADDRSTRLEN] = {};
  const bool V4 = IN6_IS_ADDR_V4MAPPED(&A);
  if (!inet_ntop(V4 ? AF_INET : AF_INET6, V4 ? A.s6_addr + 12 : A.s6_addr, Buf, sizeof Buf))
    return {};
  return Buf;
}

} // namespace

std::string CanonicalIpAddress(std::string_view Text) {
  in6_addr A{};
  return ParseAddress(Text, A) ? AddressText(A) : std::string();
}

std::string CanonicalIpAddress(const sockaddr_storage& Address) {
  if (Address.ss_family == AF_INET)
    return AddressText(Mapped(reinterpret_cast<const sockaddr_in&>(Address).sin_addr));
  if (Address.ss_family == AF_INET6)
    return AddressText(reinterpret_cast<const sockaddr_in6&>(Address).sin6_addr);
  return {};
}

std::string AddressCountKey(std::string_view Address) {
  in6_addr A{};
  if (!ParseAddress(Address, A)) return std::string(Address);
  if (IN6_IS_ADDR_V4MAPPED(&A)) return AddressText(A);
  std::memset(A.s6_addr + 8, 0, 8); // the host's half
  return AddressText(A) + "/64";
}

} // namespace kx
