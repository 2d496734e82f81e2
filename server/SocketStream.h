// A stream over one accepted socket, plain or TLS, in the shape Beast's
// synchronous HTTP reader and writer expect, for the worker that serves a
// request once its header has been read. The socket is non-blocking and
// every wait goes through poll(), so two limits hold whatever the client
// does: no read or write waits longer than the idle time-out for progress,
// and none goes on past a deadline (the one a body's minimum rate moves
// on). A client that trickles one byte at a time passes the first limit but
// not the second; inside a TLS record it would pass a per-call socket
// time-out too, which is why the waits are ours.
#pragma once

#include "base/UniqueFd.h"
#include "server/TlsContext.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/system/error_code.hpp>
#include <boost/system/system_error.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace kx {

class TSocketStream {
public:
  using TClock = std::chrono::steady_clock;

  // Takes Fd, a non-blocking socket. With Tls (a TLS connection of Fd whose
  // handshake is done) the stream reads and writes through it.
  TSocketStream(TUniqueFd Fd, TSslPtr Tls, std::chrono::milliseconds IdleTimeout);
  ~TSocketStream();
  TSocketStream(const TSocketStream&) = delete;
  TSocketStream& operator=(const TSocketStream&) = delete;

  // Ends the stream politely: TLS close-notify, a half close, then what the
  // client still sends is read and dropped (up to DrainBytes, for at most
  // DrainTime), so the close does not reset the connection before the
  // client has read the reply.
  void Shutdown(std::size_t DrainBytes = 64 * 1024,
                std::chrono::milliseconds DrainTime = std::chrono::milliseconds(200));
  int Fd() const { return FFd.Get(); }
  // Gives the socket and its TLS connection back (a kept connection going
  // back to an event loop); the stream is closed then.
  void Release(TUniqueFd& Fd, TSslPtr& Tls) {
    Fd = std::move(FFd);
    Tls = std::move(FSsl);
  }

  // Writes A and then B whole (one gathered write where the socket takes
  // them); false with Ec set when the stream failed or timed out.
  bool WriteAll(std::string_view A, std::string_view B, boost::system::error_code& Ec);
  // Writes Count bytes of the open file File from Offset: by sendfile() on a
  // plain socket, read and encrypted in pieces on a TLS one. A file that
  // ends early is an error.
  bool SendFile(int File, std::uint64_t Offset, std::uint64_t Count, boost::system::error_code& Ec);

  // From now on reads and writes fail with a time-out past a deadline that
  // moves with what arrives: Grace, plus one second for every
  // BytesPerSecond bytes read since this call.
  void RequireRate(std::chrono::milliseconds Grace, std::uint32_t BytesPerSecond);
  void ClearDeadline();
  // The last failure was a deadline's, not the idle time-out's.
  bool DeadlinePassed() const { return FDeadlinePassed; }

  // Beast's SyncReadStream / SyncWriteStream.
  template <class MutableBufferSequence>
  std::size_t read_some(const MutableBufferSequence& Buffers, boost::system::error_code& Ec) {
    for (auto It = boost::asio::buffer_sequence_begin(Buffers);
         It != boost::asio::buffer_sequence_end(Buffers); ++It) {
      boost::asio::mutable_buffer B = *It;
      if (B.size() > 0) return ReadRaw(B.data(), B.size(), Ec);
    }
    Ec = {};
    return 0;
  }
  template <class MutableBufferSequence>
  std::size_t read_some(const MutableBufferSequence& Buffers) {
    boost::system::error_code Ec;
    std::size_t N = read_some(Buffers, Ec);
    if (Ec) throw boost::system::system_error(Ec);
    return N;
  }
  template <class ConstBufferSequence>
  std::size_t write_some(const ConstBufferSequence& Buffers, boost::system::error_code& Ec) {
    // Beast hands a reply over as many small pieces (one per header part):
    // they go out in one gathered write instead of a system call each.
    TIoPiece Pieces[MaxPieces];
    std::size_t N = 0;
    for (auto It = boost::asio::buffer_sequence_begin(Buffers);
         It != boost::asio::buffer_sequence_end(Buffers) && N < MaxPieces; ++It) {
      boost::asio::const_buffer B = *It;
      if (B.size() > 0) Pieces[N++] = {B.data(), B.size()};
    }
    if (N == 0) {
      Ec = {};
      return 0;
    }
    return WritePieces(Pieces, N, Ec);
  }
  template <class ConstBufferSequence>
  std::size_t write_some(const ConstBufferSequence& Buffers) {
    boost::system::error_code Ec;
    std::size_t N = write_some(Buffers, Ec);
    if (Ec) throw boost::system::system_error(Ec);
    return N;
  }

private:
  struct TIoPiece {
    const void* Data;
    std::size_t Size;
  };
  static constexpr std::size_t MaxPieces = 64;
  std::size_t WritePieces(const TIoPiece* Pieces, std::size_t N, boost::system::error_code& Ec);
  std::size_t ReadRaw(void* Data, std::size_t Size, boost::system::error_code& Ec);
  std::size_t WriteRaw(const void* Data, std::size_t Size, boost::system::error_code& Ec);
  // Waits until the socket is ready for Events (POLLIN / POLLOUT); false
  // with Ec set after the idle time-out or past the deadline.
  bool Wait(short Events, boost::system::error_code& Ec);
  // Waits for what a TLS call that could not go on asked for; false with Ec
  // set when it failed for good.
  bool WaitForTls(int Result, boost::system::error_code& Ec);
  bool HasDeadline() const { return FRate > 0; }
  TClock::time_point Deadline() const;

  TUniqueFd FFd;
  TSslPtr FSsl;
  std::chrono::milliseconds FIdle;
  std::uint32_t FRate = 0; // bytes per second; 0: no rate rule
  TClock::time_point FRateFrom;
  std::uint64_t FRateBytes = 0;
  bool FDeadlinePassed = false;
};

} // namespace kx
