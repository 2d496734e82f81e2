/*
 * Moves bytes between one non-blocking socket, plain or TLS, and its caller. A transfer tries its
 * system or TLS call first, and only when that cannot go on does it poll in Wait and try again.
 * ReadRaw counts the bytes that move the rate deadline on, and Wait enforces that deadline beside
 * the idle time-out. WriteAll repeats WritePieces until both texts are gone; SendFile goes through
 * WriteAll under TLS and uses sendfile on a plain socket.
 */
#include "server/SocketStream.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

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

// Rounds up: 0.4 ms cut to 0 would make poll return at once and Wait spin until the limit. The
// lower clamp matters too, since poll takes a negative time as no limit.
int PollMs(std::chrono::steady_clock::duration D) {
  auto Ms = std::chrono::ceil<milliseconds>(D).count();
  return static_cast<int>(std::clamp<long long>(Ms, 0, INT_MAX));
}

} // namespace

TSocketStream::TSocketStream(TUniqueFd Fd, TSslPtr Tls, milliseconds IdleTimeout)
    : FFd(std::move(Fd)), FSsl(std::move(Tls)), FIdle(IdleTimeout) {}

TSocketStream::~TSocketStream() = default;

// Grace is folded into the starting point, so Deadline only adds the time earned by bytes. A rate
// of 0 sets no deadline.
void TSocketStream::RequireRate(milliseconds Grace, std::uint32_t BytesPerSecond) {
  FRate = BytesPerSecond;
  FRateFrom = TClock::now() + Grace;
  FRateBytes = 0;
}

void TSocketStream::ClearDeadline() {
  FRate = 0;
}

// Call only while HasDeadline holds, since it divides by FRate. With a Grace of 5 s, a rate of
// 1000 and 2500 bytes read, the deadline lies 7.5 s after RequireRate.
TSocketStream::TClock::time_point TSocketStream::Deadline() const {
  return FRateFrom + milliseconds(FRateBytes * 1000 / FRate);
}

bool TSocketStream::Wait(short Events, boost::system::error_code& Ec) {
  // Fixed once per call, so a poll cut short by a signal does not lengthen the idle time. The next
  // call starts a new idle period, which is why a slow trickle needs the deadline as well.
  const auto IdleEnd = TClock::now() + FIdle;
  for (;;) {
    const auto Now = TClock::now();
    auto Limit = IdleEnd;
    bool ByDeadline = false;
    if (HasDeadline() && Deadline() <= Limit) {
      Limit = Deadline();
      ByDeadline = true;
    }
    // Tested before poll, so a limit already passed fails the wait even if the socket has just
    // become ready.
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

// The TLS layer, not the caller, names the direction: a read may have to wait until the socket can
// be written, and the reverse. Needs errno and the OpenSSL error queue as the failed call left
// them.
bool TSocketStream::WaitForTls(int Result, boost::system::error_code& Ec) {
  int Err = SSL_get_error(FSsl.get(), Result);
  if (Err == SSL_ERROR_WANT_READ) return Wait(POLLIN, Ec);
  if (Err == SSL_ERROR_WANT_WRITE) return Wait(POLLOUT, Ec);
  // A close-notify ends the stream as eof; so does a system-call failure with errno still 0, where
  // the connection ended without one.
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
  // Tested before each recv, so up to 4095 bytes more than DrainBytes may be dropped. Under TLS
  // the bytes are dropped still encrypted.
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
      // SSL_get_error also looks at this thread's error queue, so an old entry could make a mere
      // wait look like a failure. The zeroed errno lets WaitForTls tell a real system error from a
      // plain end.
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
      // Zero means the client closed its side, but recv also gives it for a Size of 0; read_some
      // therefore passes on non-empty buffers only.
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
    // Under TLS this counts decrypted bytes, so an unfinished record earns no time.
    FRateBytes += static_cast<std::uint64_t>(N);
    return static_cast<std::size_t>(N);
  }
}

// May write less than Size. After a wait it repeats the call with the same Data and Size, as
// OpenSSL demands of an SSL_write that could not finish.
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

// N must be from 1 to MaxPieces: the first piece is read unconditionally and Iov has no more room.
// The count returned may end inside a piece.
std::size_t TSocketStream::WritePieces(const TIoPiece* Pieces, std::size_t N,
                                       boost::system::error_code& Ec) {
  Ec = {};
  if (N == 1) return WriteRaw(Pieces[0].Data, Pieces[0].Size, Ec);
  if (FSsl) {
    // One full TLS record of the pieces (the header and the start of the
    // body), rather than a small record for the header alone; the rest of
    // a large body goes in the next call. A first piece that fills a record
    // by itself goes as it is.
    char Buf[16 * 1024];
    if (Pieces[0].Size >= sizeof Buf) return WriteRaw(Pieces[0].Data, Pieces[0].Size, Ec);
    std::size_t Used = 0;
    // A header of 300 bytes and a body of 100000 fill Buf with 300 + 16084 bytes. Once those are
    // written, WriteAll comes back with the remaining 83916 as a single piece, which skips this
    // copy.
    for (std::size_t I = 0; I < N && Used < sizeof Buf; ++I) {
      const std::size_t Take = std::min(Pieces[I].Size, sizeof Buf - Used);
      std::memcpy(Buf + Used, Pieces[I].Data, Take);
      Used += Take;
    }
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

bool TSocketStream::WriteAll(std::string_view A, std::string_view B,
                             boost::system::error_code& Ec) {
  Ec = {};
  while (!A.empty() || !B.empty()) {
    TIoPiece Pieces[2];
    std::size_t N = 0;
    if (!A.empty()) Pieces[N++] = {A.data(), A.size()};
    if (!B.empty()) Pieces[N++] = {B.data(), B.size()};
    std::size_t Done = WritePieces(Pieces, N, Ec);
    if (Ec) return false;
    // What was written comes off A first and B gets the rest: with A of 300, B of 1000 and 500
    // written, A is empty and B loses 200.
    const std::size_t FromA = std::min(Done, A.size());
    A.remove_prefix(FromA);
    B.remove_prefix(Done - FromA);
  }
  return true;
}

bool TSocketStream::SendFile(int File, std::uint64_t Offset, std::uint64_t Count,
                             boost::system::error_code& Ec) {
  Ec = {};
  if (FSsl) {
    // TLS encrypts in user space: the file goes through a buffer.
    constexpr std::size_t Piece = 64 * 1024;
    std::unique_ptr<char[]> Buf(new char[Piece]);
    while (Count > 0) {
      ssize_t N = ::pread(File, Buf.get(), std::min<std::uint64_t>(Count, Piece),
                          static_cast<off_t>(Offset));
      if (N < 0 && errno == EINTR) continue;
      // Nothing read while Count is above zero means the file ended early, so the promised length
      // cannot be met.
      if (N <= 0) {
        Ec = N == 0 ? boost::asio::error::eof : ErrnoCode(errno);
        return false;
      }
      // The piece must be out whole before the next pread overwrites Buf.
      if (!WriteAll(std::string_view(Buf.get(), static_cast<std::size_t>(N)), {}, Ec)) return false;
      Offset += static_cast<std::uint64_t>(N);
      Count -= static_cast<std::uint64_t>(N);
    }
    return true;
  }
  off_t At = static_cast<off_t>(Offset);
  while (Count > 0) {
    constexpr std::uint64_t Most = 1 << 30;
    // The kernel moves At on by what it sent, so only Count is kept here, and a retry after a wait
    // resumes at the right byte.
    ssize_t N = ::sendfile(FFd.Get(), File, &At, std::min(Count, Most));
    if (N > 0) {
      Count -= static_cast<std::uint64_t>(N);
      continue;
    }
    if (N == 0) {
      Ec = boost::asio::error::eof; // the file is shorter than it was
      return false;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      Ec = ErrnoCode(errno);
      return false;
    }
    if (!Wait(POLLOUT, Ec)) return false;
  }
  return true;
}

} // namespace kx
