// A blocking stream over one accepted socket, plain or TLS, in the shape
// Beast's synchronous HTTP reader and writer expect. Blocking reads and
// writes honour the socket's SO_RCVTIMEO/SO_SNDTIMEO, which Asio's
// synchronous socket calls would ignore: an idle client is cut after the
// time-out as a read error.
#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/system/error_code.hpp>
#include <boost/system/system_error.hpp>

#include <cstddef>

typedef struct ssl_st SSL;

namespace kx {

class TSocketStream {
public:
  // Takes ownership of Fd; Ssl (owned too) is null for plain HTTP.
  TSocketStream(int Fd, SSL* Ssl);
  ~TSocketStream();
  TSocketStream(const TSocketStream&) = delete;
  TSocketStream& operator=(const TSocketStream&) = delete;

  // The TLS handshake of a TLS stream (nothing for plain); false on failure.
  bool Handshake();
  // Ends the stream politely: TLS close-notify, then a half close.
  void Shutdown();
  int Fd() const { return FFd; }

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

  int FFd;
  SSL* FSsl;
};

// Sets the receive and send time-outs of a socket.
void SetSocketTimeouts(int Fd, int Milliseconds);

} // namespace kx
