// Client addresses as the server compares and counts them.
//
// One host shows under several texts: a socket that takes IPv4 clients on
// IPv6 (and many proxies) writes an IPv4 client as ::ffff:a.b.c.d, and an
// IPv6 address may be written in upper case, with its zeros or with "::".
// Every address is brought to one text before it is compared, logged or
// shown. Counting goes one step further: a network hands an IPv6 host a
// whole /64, and the host may take any address in it (privacy addresses
// change daily; a guesser may take a new one per request), so whatever
// counts clients (the login throttle, the per-address caps) counts an IPv6
// client by its /64.
#pragma once

#include <string>
#include <string_view>

struct sockaddr_storage;

namespace kx {

// The address as inet_ntop writes it (lower case, zeros left out, the
// longest run of zero groups as "::"), an IPv4-mapped IPv6 address as its
// IPv4 address; empty when Text, blanks around it aside, is no IPv4 or
// IPv6 address (brackets, ports and zone ids are not taken).
std::string CanonicalIpAddress(std::string_view Text);
// The same of a socket's address; empty when it is neither IPv4 nor IPv6.
std::string CanonicalIpAddress(const sockaddr_storage& Address);

// The key a client is counted under: an IPv4 address (mapped or not) is
// its own key, an IPv6 address its /64 ("2001:db8:1:2::/64"). A text that
// is no address is its own key, so a key is its own key too.
std::string AddressCountKey(std::string_view Address);

} // namespace kx
