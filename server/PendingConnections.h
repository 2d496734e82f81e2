// The connections whose request header is still coming. The listener's
// event loops read them: each socket non-blocking with a buffer and a parser
// of its own, a TLS connection taken through its handshake with OpenSSL's
// non-blocking calls. A slow or silent client so holds a descriptor and a
// little memory, but no worker; only a connection whose header is whole
// goes on to one.
//
// A kept connection (its last reply sent, the next request not yet begun)
// waits here too, for the next request's first byte.
//
// The set keeps its connections in three orders: of their accepts (the
// header deadline runs from the accept, or from the first byte of a kept
// connection's next request, so the oldest is the first to pass it, and the
// one closed when the set is full), of their last progress (for the idle
// time-out), and the kept ones of the moment they went idle (for the
// keep-alive time-out; the oldest of them go first when room is needed).
// All are lists, so every step is O(1).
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
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
  // After a reply on a kept connection: a new parser for the next request,
  // whose first bytes may be in Buf already (a pipelined request).
  void NextRequest();
  // Bytes of the next request read already (in Buf, or decrypted by TLS).
  bool HasBuffered() const;
  // Parses what Buf holds (a pipelined request); Done, or WantRead for more.
  THeaderStep ParseBuffered(boost::system::error_code& Ec) { return Parse(Ec); }
  // Writes Text through TLS as far as the socket takes it now: Done when
  // all of it went; WantWrite or WantRead when the TLS library holds the
  // rest, which must be written again with the same bytes from their start;
  // Failed with Ec set.
  THeaderStep TlsWrite(std::string_view Text, boost::system::error_code& Ec);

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
  std::optional<TRequestParser> Parser;
  size_t Served = 0;         // requests answered on this connection so far
  bool FoldedHeader = false; // a header field went on in a line of its own (obs-fold)
  size_t Loop = 0;           // the event loop that reads its headers
  bool Kept = false;         // waiting for its next request, in the set's kept order
  TClock::time_point IdleSince;
  TClock::time_point ReadLateAt; // the expiry round that last read its waiting bytes

  boost::intrusive::list_member_hook<> ByAccept, ByProgress, ByIdle;

private:
  // What a TLS call that could not go on asks for; Failed with Ec set when
  // it failed for good.
  THeaderStep TlsStep(int Result, boost::system::error_code& Ec);
  // Parses what Buf holds; Done, or WantRead for more.
  THeaderStep Parse(boost::system::error_code& Ec);
  // The client closed its side: Failed with the reason in Ec.
  THeaderStep Ended(boost::system::error_code& Ec);
  // Whether Ec is a reset that ends the connection as a close would.
  bool ResetBetweenRequests(const boost::system::error_code& Ec) const;

  bool FHandshaken = false;
  size_t FMaxHeaderBytes;
  uint64_t FMaxBodyBytes;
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
  // A kept connection, idle since Now.
  TPendingConnection& AddKept(std::unique_ptr<TPendingConnection> C,
                              TPendingConnection::TClock::time_point Now);
  // Takes C out of the set and gives it back.
  std::unique_ptr<TPendingConnection> Take(TPendingConnection& C);
  // C made progress now: it becomes the last in the idle order. A kept
  // connection's next request has begun: its header deadline starts now.
  void Touch(TPendingConnection& C, TPendingConnection::TClock::time_point Now);
  // Closes them all.
  void Clear();
  size_t Size() const { return FByAccept.size() + FByIdle.size(); }
  bool Empty() const { return FByAccept.empty(); } // no header is being read
  // For any thread: the headers being read, and the kept connections.
  size_t Count() const { return FCount.load(std::memory_order_relaxed); }
  size_t KeptCount() const { return FKept.load(std::memory_order_relaxed); }
  bool HasKept() const { return !FByIdle.empty(); }
  // The oldest by accept and the longest without progress (no header may
  // be empty), and the kept one idle longest (HasKept).
  TPendingConnection& Oldest() { return FByAccept.front(); }
  TPendingConnection& LongestIdle() { return FByProgress.front(); }
  TPendingConnection& OldestKept() { return FByIdle.front(); }
  // The one to close when room is needed: the kept one idle longest, else
  // the oldest (the set must not be empty).
  TPendingConnection& FirstToGo() { return HasKept() ? OldestKept() : Oldest(); }
  // Calls F for each kept connection, idle longest first; F may not change
  // the set, and returns false to stop.
  template <class F>
  void ForEachKept(F&& Visit) {
    for (auto& C : FByIdle)
      if (!Visit(C)) return;
  }

private:
  template <boost::intrusive::list_member_hook<> TPendingConnection::*Hook>
  using TList = boost::intrusive::list<
      TPendingConnection,
      boost::intrusive::member_hook<TPendingConnection, boost::intrusive::list_member_hook<>, Hook>,
      boost::intrusive::constant_time_size<true>>;
  TList<&TPendingConnection::ByAccept> FByAccept;
  TList<&TPendingConnection::ByProgress> FByProgress;
  TList<&TPendingConnection::ByIdle> FByIdle;
  void Counted();
  std::atomic<size_t> FCount{0}; // the headers being read, for other threads
  std::atomic<size_t> FKept{0};  // the kept ones, for other threads
};

} // namespace kx
