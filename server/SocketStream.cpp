#include "server/SocketStream.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace kx {

namespace {

boost::system::error_code ErrnoCode(int E) {
  if (E == EAGAIN || E == EWOULDBLOCK) return boost::asio::error::timed_out;
  return {E, boost::system::system_category()};
}

} // namespace

TSocketStream::TSocketStream(int Fd, SSL* Ssl) : FFd(Fd), FSsl(Ssl) {}

TSocketStream::~TSocketStream() {
  if (FSsl) SSL_free(FSsl);
  if (FFd >= 0) ::close(FFd);
}

bool TSocketStream::Handshake() {
  if (!FSsl) return true;
  ERR_clear_error();
  return SSL_accept(FSsl) == 1;
}

void TSocketStream::Shutdown() {
  if (FSsl) {
    ERR_clear_error();
    SSL_shutdown(FSsl);
  }
  ::shutdown(FFd, SHUT_WR);
  // Drain what the client still sends (briefly) so that the close does not
  // reset the connection before the client has read the reply.
  char Buf[512];
  SetSocketTimeouts(FFd, 200);
  for (int I = 0; I < 16; ++I)
    if (::recv(FFd, Buf, sizeof Buf, 0) <= 0) break;
}

std::size_t TSocketStream::ReadRaw(void* Data, std::size_t Size, boost::system::error_code& Ec) {
  Ec = {};
  if (Size > INT_MAX) Size = INT_MAX;
  if (FSsl) {
    ERR_clear_error();
    int N = SSL_read(FSsl, Data, static_cast<int>(Size));
    if (N > 0) return static_cast<std::size_t>(N);
    int Err = SSL_get_error(FSsl, N);
    if (Err == SSL_ERROR_ZERO_RETURN)
      Ec = boost::asio::error::eof;
    else if (Err == SSL_ERROR_WANT_READ || Err == SSL_ERROR_WANT_WRITE)
      Ec = boost::asio::error::timed_out;
    else if (Err == SSL_ERROR_SYSCALL && errno != 0)
      Ec = ErrnoCode(errno);
    else if (Err == SSL_ERROR_SYSCALL)
      Ec = boost::asio::error::eof;
    else
      Ec = boost::asio::error::connection_aborted;
    return 0;
  }
  for (;;) {
    ssize_t N = ::recv(FFd, Data, Size, 0);
    if (N > 0) return static_cast<std::size_t>(N);
    if (N == 0) {
      Ec = boost::asio::error::eof;
      return 0;
    }
    if (errno == EINTR) continue;
    Ec = ErrnoCode(errno);
    return 0;
  }
}

std::size_t TSocketStream::WriteRaw(const void* Data, std::size_t Size,
                                    boost::system::error_code& Ec) {
  Ec = {};
  if (Size > INT_MAX) Size = INT_MAX;
  if (FSsl) {
    ERR_clear_error();
    int N = SSL_write(FSsl, Data, static_cast<int>(Size));
    if (N > 0) return static_cast<std::size_t>(N);
    int Err = SSL_get_error(FSsl, N);
    if (Err == SSL_ERROR_WANT_READ || Err == SSL_ERROR_WANT_WRITE)
      Ec = boost::asio::error::timed_out;
    else if (Err == SSL_ERROR_SYSCALL && errno != 0)
      Ec = ErrnoCode(errno);
    else
      Ec = boost::asio::error::connection_aborted;
    return 0;
  }
  for (;;) {
    ssize_t N = ::send(FFd, Data, Size, MSG_NOSIGNAL);
    if (N >= 0) return static_cast<std::size_t>(N);
    if (errno == EINTR) continue;
    Ec = ErrnoCode(errno);
    return 0;
  }
}

std::size_t TSocketStream::WritePieces(const TIoPiece* Pieces, std::size_t N,
                                       boost::system::error_code& Ec) {
  Ec = {};
  if (N == 1) return WriteRaw(Pieces[0].Data, Pieces[0].Size, Ec);
  if (FSsl) {
    // One TLS record for the small pieces (the header); a large piece goes
    // on its own.
    char Buf[16 * 1024];
    std::size_t Used = 0;
    for (std::size_t I = 0; I < N; ++I) {
      if (Used + Pieces[I].Size > sizeof Buf) break;
      std::memcpy(Buf + Used, Pieces[I].Data, Pieces[I].Size);
      Used += Pieces[I].Size;
    }
    if (Used == 0) return WriteRaw(Pieces[0].Data, Pieces[0].Size, Ec);
    return WriteRaw(Buf, Used, Ec);
  }
  iovec Iov[MaxPieces];
  for (std::size_t I = 0; I < N; ++I)
    Iov[I] = {const_cast<void*>(Pieces[I].Data), Pieces[I].Size};
  msghdr Msg{};
  Msg.msg_iov = Iov;
  Msg.msg_iovlen = N;
  for (;;) {
    ssize_t R = ::sendmsg(FFd, &Msg, MSG_NOSIGNAL);
    if (R >= 0) return static_cast<std::size_t>(R);
    if (errno == EINTR) continue;
    Ec = ErrnoCode(errno);
    return 0;
  }
}

void SetSocketTimeouts(int Fd, int Milliseconds) {
  timeval Tv{};
  Tv.tv_sec = Milliseconds / 1000;
  Tv.tv_usec = (Milliseconds % 1000) * 1000;
  ::setsockopt(Fd, SOL_SOCKET, SO_RCVTIMEO, &Tv, sizeof Tv);
  ::setsockopt(Fd, SOL_SOCKET, SO_SNDTIMEO, &Tv, sizeof Tv);
}

} // namespace kx
