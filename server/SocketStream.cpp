#include "server/SocketStream.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace kx {

namespace {

using std::chrono::milliseconds;

boost::system::error_code ErrnoCode(int E) {
  return {E, boost::system::system_category()};
}

int PollMs(std::chrono::steady_clock::duration D) {
  auto Ms = std::chrono::ceil<milliseconds>(D).count();
  return static_cast<int>(std::clamp<long long>(Ms, 0, INT_MAX));
}

} // namespace

void TSocketStream::TSslFree::operator()(SSL* S) const {
  SSL_free(S);
}

TSocketStream::TSocketStream(TUniqueFd Fd, SSL_CTX* Tls, milliseconds IdleTimeout)
    : FFd(std::move(Fd)), FWantTls(Tls != nullptr), FIdle(IdleTimeout) {
  int Flags = ::fcntl(FFd.Get(), F_GETFL);
  if (Flags >= 0) ::fcntl(FFd.Get(), F_SETFL, Flags | O_NONBLOCK);
  if (!Tls) return;
  FSsl.reset(SSL_new(Tls));
  if (FSsl && SSL_set_fd(FSsl.get(), FFd.Get()) != 1) FSsl.reset();
}

TSocketStream::~TSocketStream() = default;

void TSocketStream::SetDeadline(TClock::time_point At) {
  FHasDeadline = true;
  FDeadline = At;
  FRate = 0;
}

void TSocketStream::RequireRate(milliseconds Grace, std::uint32_t BytesPerSecond) {
  FHasDeadline = false;
  FRate = BytesPerSecond;
  FRateFrom = TClock::now() + Grace;
  FRateBytes = 0;
}

void TSocketStream::ClearDeadline() {
  FHasDeadline = false;
  FRate = 0;
}

TSocketStream::TClock::time_point TSocketStream::Deadline() const {
  if (FRate == 0) return FDeadline;
  return FRateFrom + milliseconds(FRateBytes * 1000 / FRate);
}

bool TSocketStream::Wait(short Events, boost::system::error_code& Ec) {
  const auto IdleEnd = TClock::now() + FIdle;
  for (;;) {
    const auto Now = TClock::now();
    auto Limit = IdleEnd;
    bool ByDeadline = false;
    if (HasDeadline() && Deadline() <= Limit) {
      Limit = Deadline();
      ByDeadline = true;
    }
    if (Limit <= Now) {
      FDeadlinePassed = ByDeadline;
      Ec = boost::asio::error::timed_out;
      return false;
    }
    pollfd P{FFd.Get(), Events, 0};
    int N = ::poll(&P, 1, PollMs(Limit - Now));
    if (N > 0) return true; // ready, or an error the next call reports
    if (N < 0 && errno != EINTR) {
      Ec = ErrnoCode(errno);
      return false;
    }
    // A time-out: the loop finds the limit passed (or, early by a hair,
    // waits the rest).
  }
}

bool TSocketStream::WaitForTls(int Result, boost::system::error_code& Ec) {
  int Err = SSL_get_error(FSsl.get(), Result);
  if (Err == SSL_ERROR_WANT_READ) return Wait(POLLIN, Ec);
  if (Err == SSL_ERROR_WANT_WRITE) return Wait(POLLOUT, Ec);
  if (Err == SSL_ERROR_ZERO_RETURN)
    Ec = boost::asio::error::eof;
  else if (Err == SSL_ERROR_SYSCALL && errno != 0)
    Ec = ErrnoCode(errno);
  else if (Err == SSL_ERROR_SYSCALL)
    Ec = boost::asio::error::eof;
  else
    Ec = boost::asio::error::connection_aborted;
  return false;
}

bool TSocketStream::Handshake() {
  if (!FWantTls) return true;
  if (!FSsl) return false;
  boost::system::error_code Ec;
  for (;;) {
    ERR_clear_error();
    errno = 0;
    int R = SSL_accept(FSsl.get());
    if (R == 1) return true;
    if (!WaitForTls(R, Ec)) return false;
  }
}

void TSocketStream::Shutdown(std::size_t DrainBytes, milliseconds DrainTime) {
  if (FSsl) {
    // Best effort: the close-notify goes out when the socket takes it now.
    ERR_clear_error();
    SSL_shutdown(FSsl.get());
  }
  ::shutdown(FFd.Get(), SHUT_WR);
  const auto End = TClock::now() + DrainTime;
  char Buf[4096];
  std::size_t Drained = 0;
  while (Drained < DrainBytes) {
    const auto Now = TClock::now();
    if (Now >= End) break;
    pollfd P{FFd.Get(), POLLIN, 0};
    int N = ::poll(&P, 1, PollMs(End - Now));
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) break;
    ssize_t R = ::recv(FFd.Get(), Buf, sizeof Buf, 0);
    if (R < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (R <= 0) break;
    Drained += static_cast<std::size_t>(R);
  }
}

std::size_t TSocketStream::ReadRaw(void* Data, std::size_t Size, boost::system::error_code& Ec) {
  Ec = {};
  if (Size > INT_MAX) Size = INT_MAX;
  for (;;) {
    ssize_t N;
    if (FSsl) {
      ERR_clear_error();
      errno = 0;
      int R = SSL_read(FSsl.get(), Data, static_cast<int>(Size));
      if (R <= 0) {
        if (!WaitForTls(R, Ec)) return 0;
        continue;
      }
      N = R;
    } else {
      N = ::recv(FFd.Get(), Data, Size, 0);
      if (N == 0) {
        Ec = boost::asio::error::eof;
        return 0;
      }
      if (N < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
          Ec = ErrnoCode(errno);
          return 0;
        }
        if (!Wait(POLLIN, Ec)) return 0;
        continue;
      }
    }
    FRateBytes += static_cast<std::uint64_t>(N);
    return static_cast<std::size_t>(N);
  }
}

std::size_t TSocketStream::WriteRaw(const void* Data, std::size_t Size,
                                    boost::system::error_code& Ec) {
  Ec = {};
  if (Size > INT_MAX) Size = INT_MAX;
  for (;;) {
    if (FSsl) {
      ERR_clear_error();
      errno = 0;
      int R = SSL_write(FSsl.get(), Data, static_cast<int>(Size));
      if (R > 0) return static_cast<std::size_t>(R);
      if (!WaitForTls(R, Ec)) return 0;
      continue;
    }
    ssize_t N = ::send(FFd.Get(), Data, Size, MSG_NOSIGNAL);
    if (N >= 0) return static_cast<std::size_t>(N);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      Ec = ErrnoCode(errno);
      return 0;
    }
    if (!Wait(POLLOUT, Ec)) return 0;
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
    ssize_t R = ::sendmsg(FFd.Get(), &Msg, MSG_NOSIGNAL);
    if (R >= 0) return static_cast<std::size_t>(R);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      Ec = ErrnoCode(errno);
      return 0;
    }
    if (!Wait(POLLOUT, Ec)) return 0;
  }
}

} // namespace kx
