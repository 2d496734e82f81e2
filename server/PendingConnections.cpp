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
#include <string_view>

namespace kx {

namespace http = boost::beast::http;

TPendingConnection::TPendingConnection(TUniqueFd Socket, std::string Address,
                                       TClock::time_point Accepted, size_t MaxHeaderBytes,
                                       size_t MaxBufferBytes, uint64_t MaxBodyBytes)
    : Fd(std::move(Socket)), Remote(std::move(Address)), At(Accepted), LastProgress(Accepted),
      Buf(MaxBufferBytes), FMaxHeaderBytes(MaxHeaderBytes), FMaxBodyBytes(MaxBodyBytes) {
  NextRequest();
}

void TPendingConnection::NextRequest() {
  FoldedHeader = false;
  Parser.emplace();
  Parser->header_limit(static_cast<std::uint32_t>(std::min<size_t>(FMaxHeaderBytes, UINT32_MAX)));
  Parser->body_limit(FMaxBodyBytes);
}

bool TPendingConnection::HasBuffered() const {
  return Buf.size() > 0 || (Tls && SSL_has_pending(Tls.get()) == 1);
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
  if (Parser->got_some())
    Parser->put_eof(Ec);
  else
    Ec = http::error::end_of_stream;
  return THeaderStep::Failed;
}

bool TPendingConnection::ResetBetweenRequests(const boost::system::error_code& Ec) const {
  // A client that resets a connection it keeps (closing it with bytes of
  // ours unread, such as TLS's session tickets) before a byte of its next
  // request has ended it as a close does: no error of anybody's.
  return Ec == boost::asio::error::connection_reset && !Parser->got_some();
}

THeaderStep TPendingConnection::Parse(boost::system::error_code& Ec) {
  const size_t Used = Parser->put(Buf.data(), Ec);
  // The parser takes the fields in one step once they are whole, and joins
  // a folded line to the one before: whether one was folded only the bytes
  // it took tell.
  if (!Ec && Parser->is_header_done()) {
    const std::string_view Fields(static_cast<const char*>(Buf.data().data()), Used);
    FoldedHeader = FoldedHeader || Fields.find("\n ") != std::string_view::npos ||
                   Fields.find("\n\t") != std::string_view::npos;
  }
  Buf.consume(Used);
  if (Ec == http::error::need_more) {
    Ec = {};
    return THeaderStep::WantRead;
  }
  if (Ec) return THeaderStep::Failed;
  return Parser->is_header_done() ? THeaderStep::Done : THeaderStep::WantRead;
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
        if (S != THeaderStep::Failed) return S;
        if (Ec != boost::asio::error::eof && !ResetBetweenRequests(Ec)) return S;
        return Ended(Ec);
      }
      Got = static_cast<size_t>(R);
    } else {
      const ssize_t N = ::recv(Fd.Get(), Scratch, Room, 0);
      if (N < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return THeaderStep::WantRead;
        Ec = {errno, boost::system::system_category()};
        if (ResetBetweenRequests(Ec)) return Ended(Ec);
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

THeaderStep TPendingConnection::TlsWrite(std::string_view Text, boost::system::error_code& Ec) {
  Ec = {};
  ERR_clear_error();
  errno = 0;
  // Without partial writes the call returns only once every record of Text
  // has gone, or tells what it waits for with part of them written.
  const int R =
      SSL_write(Tls.get(), Text.data(), static_cast<int>(std::min<size_t>(Text.size(), INT_MAX)));
  if (R > 0 && static_cast<size_t>(R) == Text.size()) return THeaderStep::Done;
  if (R > 0) {
    Ec = boost::asio::error::message_size;
    return THeaderStep::Failed;
  }
  return TlsStep(R, Ec);
}

void TPendingSet::Counted() {
  FCount.store(FByAccept.size(), std::memory_order_relaxed);
  FKept.store(FByIdle.size(), std::memory_order_relaxed);
}

void TPendingSet::Clear() {
  FByProgress.clear();
  FByAccept.clear_and_dispose([](TPendingConnection* C) { delete C; });
  FByIdle.clear_and_dispose([](TPendingConnection* C) { delete C; });
  Counted();
}

TPendingConnection& TPendingSet::Add(std::unique_ptr<TPendingConnection> C) {
  C->Kept = false;
  FByAccept.push_back(*C);
  FByProgress.push_back(*C);
  Counted();
  return *C.release();
}

TPendingConnection& TPendingSet::AddKept(std::unique_ptr<TPendingConnection> C,
                                         TPendingConnection::TClock::time_point Now) {
  C->Kept = true;
  C->IdleSince = C->LastProgress = Now;
  FByIdle.push_back(*C);
  Counted();
  return *C.release();
}

std::unique_ptr<TPendingConnection> TPendingSet::Take(TPendingConnection& C) {
  if (C.Kept) {
    FByIdle.erase(FByIdle.iterator_to(C));
    C.Kept = false;
  } else {
    FByAccept.erase(FByAccept.iterator_to(C));
    FByProgress.erase(FByProgress.iterator_to(C));
  }
  Counted();
  return std::unique_ptr<TPendingConnection>(&C);
}

void TPendingSet::Touch(TPendingConnection& C, TPendingConnection::TClock::time_point Now) {
  C.LastProgress = Now;
  if (C.Kept) {
    FByIdle.erase(FByIdle.iterator_to(C));
    C.Kept = false;
    C.At = Now;
    FByAccept.push_back(C);
    FByProgress.push_back(C);
    Counted();
    return;
  }
  FByProgress.erase(FByProgress.iterator_to(C));
  FByProgress.push_back(C);
}

} // namespace kx
