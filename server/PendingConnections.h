// The connections whose request header is still coming. The listener's
// event loops read them: each socket non-blocking with a buffer and a parser
// of its own, a TLS connection taken through its handshake with OpenSSL's
// non-blocking calls. A slow or silent client so holds a descriptor and a
// little memory, but no worker; only a connection whose header is whole
// goes on to one.
//
// The set keeps its connections in two orders: of their accepts (the header
// deadline runs from the accept, so the oldest is the first to pass it, and
// the one closed when the set is full) and of their last progress (for the
// idle time-out). Both are lists, so every step is O(1).
#pragma once

#include "base/UniqueFd.h"
#include "server/ConnectionLimits.h"
#include "server/TlsContext.h"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/intrusive/list.hpp>
#include <boost/system/error_code.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace kx {

using TRequestParser = boost::beast::http::request_parser<boost::beast::http::buffer_body>;

// What the last step of reading a header came to.
enum class THeaderStep {
  WantRead,  // wait until the socket is readable
  WantWrite, // wait until it is writable (a TLS handshake)
  Done,      // the header is whole and parsed
  Failed,    // the connection ends: Ec says why
};

struct TPendingConnection {
  using TClock = std::chrono::steady_clock;

  // Limits: the header at most MaxHeaderBytes, the read buffer (header and
  // what came after it) MaxBufferBytes, a body announced past MaxBodyBytes
  // refused at the header.
  TPendingConnection(TUniqueFd Socket, std::string Address, TClock::time_point Accepted,
                     size_t MaxHeaderBytes, size_t MaxBufferBytes, uint64_t MaxBodyBytes);
  TPendingConnection(const TPendingConnection&) = delete;
  TPendingConnection& operator=(const TPendingConnection&) = delete;

  // Reads what has come (Scratch is the caller's buffer for one read) and
  // parses it; for TLS first goes on with the handshake.
  THeaderStep ReadSome(char* Scratch, size_t ScratchSize, boost::system::error_code& Ec);
  bool HandshakeDone() const { return !Tls || FHandshaken; }

  // Declared first, closed last: the slot goes back before the close.
  TUniqueFd Fd;
  std::string Remote;
  TClock::time_point At;           // the accept, where the header deadline starts
  TClock::time_point LastProgress; // the last event, where the idle time-out starts
  TAddressSlots::TSlot Slot;
  TSslPtr Tls;             // null for plain HTTP
  bool Registered = false; // in the event set
  bool Armed = false;      // waiting there for an event that has not come yet
  boost::beast::flat_buffer Buf;
  TRequestParser Parser;

  boost::intrusive::list_member_hook<> ByAccept, ByProgress;

private:
  // What a TLS call that could not go on asks for; Failed with Ec set when
  // it failed for good.
  THeaderStep TlsStep(int Result, boost::system::error_code& Ec);
  // Parses what Buf holds; Done, or WantRead for more.
  THeaderStep Parse(boost::system::error_code& Ec);
  // The client closed its side: Failed with the reason in Ec.
  THeaderStep Ended(boost::system::error_code& Ec);

  bool FHandshaken = false;
};

// The pending connections of one event loop, owned; only that loop uses
// the set (but any thread may ask how many there are).
class TPendingSet {
public:
  TPendingSet() = default;
  ~TPendingSet() { Clear(); }
  TPendingSet(const TPendingSet&) = delete;
  TPendingSet& operator=(const TPendingSet&) = delete;

  TPendingConnection& Add(std::unique_ptr<TPendingConnection> C);
  // Takes C out of the set and gives it back.
  std::unique_ptr<TPendingConnection> Take(TPendingConnection& C);
  // C made progress now: it becomes the last in the idle order.
  void Touch(TPendingConnection& C, TPendingConnection::TClock::time_point Now);
  // Closes them all.
  void Clear();
  size_t Size() const { return FByAccept.size(); }
  bool Empty() const { return FByAccept.empty(); }
  size_t Count() const { return FCount.load(std::memory_order_relaxed); }
  // The oldest by accept and the longest without progress (the set must not
  // be empty).
  TPendingConnection& Oldest() { return FByAccept.front(); }
  TPendingConnection& LongestIdle() { return FByProgress.front(); }

private:
  template <boost::intrusive::list_member_hook<> TPendingConnection::*Hook>
  using TList = boost::intrusive::list<
      TPendingConnection,
      boost::intrusive::member_hook<TPendingConnection, boost::intrusive::list_member_hook<>, Hook>,
      boost::intrusive::constant_time_size<true>>;
  TList<&TPendingConnection::ByAccept> FByAccept;
  TList<&TPendingConnection::ByProgress> FByProgress;
  std::atomic<size_t> FCount{0}; // the size, for other threads
};

} // namespace kx
