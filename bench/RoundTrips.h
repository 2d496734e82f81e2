// Round trips to a Firebird server, counted where the client library sends
// them: the data segments this process's TCP sockets to the server's port
// have sent (the kernel's account of each socket). Every request of the
// remote protocol is at least one segment and a small one is one, so over
// a page this is the round trips it made (a request larger than a segment
// counts more than once).
#pragma once

#include <cstdint>
#include <string>

namespace kxbench {

// The server's port in a Database= value ("127.0.0.1/3051:path"); 0 for a
// file opened in-process.
int ServerPortOf(const std::string& Database);
// The data segments sent so far by this process's sockets connected to Port
// on the loopback; only the sockets open now count.
uint64_t SegmentsSentTo(int Port);

} // namespace kxbench
