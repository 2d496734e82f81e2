#include "server/PendingConnections.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/http/error.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace kx {

namespace http = boost::beast::http;

TPendingConnection::TPendingConnection(TUniqueFd Socket, std::string Address,
                                       TClock::time_point Accepted, size_t MaxHeaderBytes,
                                       size_t MaxBufferBytes, uint64_t MaxBodyBytes)
    : Fd(std::move(Socket)), Remote(std::move(Address)), At(Accepted), LastProgress(Accepted),
      Buf(MaxBufferBytes) {
  Parser.header_limit(static_cast<std::uint32_t>(std::min<size_t>(MaxHeaderBytes, UINT32_MAX)));
  Parser.body_limit(MaxBodyBytes);
}

THeaderStep TPendingConnection::TlsStep(int Result, boost::system::error_code& Ec) {
  const int Err = SSL_get_error(Tls.get(), Result);
  if (Err == SSL_ERROR_WANT_READ) return THeaderStep::WantRead;
  if (Err == SSL_ERROR_WANT_WRITE) return THeaderStep::WantWrite;
  if (Err == SSL_ERROR_ZERO_RETURN || (Err == SSL_ERROR_SYSCALL && errno == 0))
    Ec = boost::asio::error::eof;
  else if (Err == SSL_ERROR_SYSCALL)
    Ec = {errno, boost::system::system_category()};
  else
    Ec = boost::asio::error::connection_aborted;
  return THeaderStep::Failed;
}

THeaderStep TPendingConnection::Ended(boost::system::error_code& Ec) {
  // The end before a whole header: nothing at all is a client that changed
  // its mind, part of a header a malformed request.
  if (Parser.got_some())
    Parser.put_eof(Ec);
  else
    Ec = http::error::end_of_stream;
  return THeaderStep::Failed;
}

THeaderStep TPendingConnection::Parse(boost::system::error_code& Ec) {
  const size_t Used = Parser.put(Buf.data(), Ec);
  Buf.consume(Used);
  if (Ec == http::error::need_more) {
    Ec = {};
    return THeaderStep::WantRead;
  }
  if (Ec) return THeaderStep::Failed;
  return Parser.is_header_done() ? THeaderStep::Done : THeaderStep::WantRead;
}

THeaderStep TPendingConnection::ReadSome(char* Scratch, size_t ScratchSize,
                                         boost::system::error_code& Ec) {
  Ec = {};
  if (Tls && !FHandshaken) {
    ERR_clear_error();
    errno = 0;
    const int R = SSL_accept(Tls.get());
    if (R != 1) return TlsStep(R, Ec);
    FHandshaken = true;
  }
  for (;;) {
    const size_t Room = std::min(Buf.max_size() - Buf.size(), ScratchSize);
    if (Room == 0) {
      Ec = http::error::buffer_overflow;
      return THeaderStep::Failed;
    }
    size_t Got;
    if (Tls) {
      ERR_clear_error();
      errno = 0;
      const int R = SSL_read(Tls.get(), Scratch, static_cast<int>(std::min<size_t>(Room, INT_MAX)));
      if (R <= 0) {
        const THeaderStep S = TlsStep(R, Ec);
        if (S != THeaderStep::Failed || Ec != boost::asio::error::eof) return S;
        return Ended(Ec);
      }
      Got = static_cast<size_t>(R);
    } else {
      const ssize_t N = ::recv(Fd.Get(), Scratch, Room, 0);
      if (N < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return THeaderStep::WantRead;
        Ec = {errno, boost::system::system_category()};
        return THeaderStep::Failed;
      }
      if (N == 0) return Ended(Ec);
      Got = static_cast<size_t>(N);
    }
    Buf.commit(boost::asio::buffer_copy(Buf.prepare(Got), boost::asio::buffer(Scratch, Got)));
    const THeaderStep S = Parse(Ec);
    if (S != THeaderStep::WantRead) return S;
    // A plain read that did not fill the room took all there was; the next
    // event tells of more. TLS may hold whole records already decrypted, of
    // which the socket says nothing: read on until it asks for more.
    if (!Tls && Got < Room) return THeaderStep::WantRead;
  }
}

void TPendingSet::Clear() {
  FByProgress.clear();
  FByAccept.clear_and_dispose([](TPendingConnection* C) { delete C; });
  FCount.store(0, std::memory_order_relaxed);
}

TPendingConnection& TPendingSet::Add(std::unique_ptr<TPendingConnection> C) {
  FByAccept.push_back(*C);
  FByProgress.push_back(*C);
  FCount.store(FByAccept.size(), std::memory_order_relaxed);
  return *C.release();
}

std::unique_ptr<TPendingConnection> TPendingSet::Take(TPendingConnection& C) {
  FByAccept.erase(FByAccept.iterator_to(C));
  FByProgress.erase(FByProgress.iterator_to(C));
  FCount.store(FByAccept.size(), std::memory_order_relaxed);
  return std::unique_ptr<TPendingConnection>(&C);
}

void TPendingSet::Touch(TPendingConnection& C, TPendingConnection::TClock::time_point Now) {
  C.LastProgress = Now;
  FByProgress.erase(FByProgress.iterator_to(C));
  FByProgress.push_back(C);
}

} // namespace kx
