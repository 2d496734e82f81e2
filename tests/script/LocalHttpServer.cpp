/*
 * Runs a blocking HTTP or HTTPS server inside the test process. The constructor binds the port and
 * starts one accept thread, which gives each connection a thread of its own; that thread reads
 * requests in a loop, records each one, passes it to the handler and writes back what the handler
 * returns. FLock guards the records, the counters, the open descriptors and the stop and release
 * flags, and FWake wakes threads that are pausing or holding a reply. Shutdown must set the stop
 * flag before it wakes anything, because every blocked thread decides whether to end by looking at
 * that flag.
 */
#include "LocalHttpServer.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace kxtest {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

bool SameAscii(const std::string& A, const std::string& B) {
  if (A.size() != B.size()) return false;
  // The cast matters: tolower is undefined for a negative char, which a header byte above 127 can
  // be.
  for (size_t I = 0; I < A.size(); ++I)
    if (std::tolower((unsigned char)A[I]) != std::tolower((unsigned char)B[I])) return false;
  return true;
}

// The command goes through the shell, which handles the redirection, so openssl's own messages are
// dropped and a failure shows only as the exception with the command text.
void Run(const std::string& Cmd) {
  if (std::system((Cmd + " >/dev/null 2>&1").c_str()) != 0)
    throw std::runtime_error("command failed: " + Cmd);
}

} // namespace

std::string TSeenRequest::Header(const std::string& Name) const {
  for (const auto& [N, V] : Headers)
    if (SameAscii(N, Name)) return V;
  return {};
}

// Tells a header that is absent from one sent with an empty value; Header() returns an empty
// string for both.
bool TSeenRequest::HasHeader(const std::string& Name) const {
  for (const auto& H : Headers)
    if (SameAscii(H.first, Name)) return true;
  return false;
}

// RawParts stays empty, so Serve builds a proper HTTP response from these fields.
TLocalReply Answer(int Status, std::string Body,
                   std::vector<std::pair<std::string, std::string>> Headers) {
  TLocalReply R;
  R.Status = Status;
  R.Body = std::move(Body);
  R.Headers = std::move(Headers);
  return R;
}

const TTestCertificates& TTestCertificates::Get() {
  // A function-local static runs this once even when several servers start together. If a command
  // throws, nothing is stored and the next call tries again.
  static const TTestCertificates Made = [] {
    const char* Tmp = std::getenv("KX_TEST_TMP");
    const std::string Dir =
        std::string(Tmp ? Tmp : "/tmp") + "/httpclient-certs-" + std::to_string(::getpid()) + "/";
    // The process id keeps parallel test processes apart; a folder left by an earlier process with
    // the same id is removed first.
    std::filesystem::remove_all(Dir);
    std::filesystem::create_directories(Dir);
    TTestCertificates C{Dir + "ca.pem", Dir + "server.pem", Dir + "server.key"};
    const std::string Ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    // The order is fixed: the CA's key and certificate must exist before they can sign the
    // server's request below.
    Run("openssl req -x509" + Ec + " -days 2 -subj /CN=KexoraTestCA -keyout " + Dir +
        "ca.key -out " + C.CaFile);
    Run("openssl req" + Ec + " -subj /CN=localhost -keyout " + C.KeyFile + " -out " + Dir +
        "server.csr");
    {
      std::FILE* F = std::fopen((Dir + "ext.cnf").c_str(), "w");
      std::fputs("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n", F);
      std::fclose(F);
    }
    Run("openssl x509 -req -days 2 -in " + Dir + "server.csr -CA " + C.CaFile + " -CAkey " + Dir +
        "ca.key -CAcreateserial -extfile " + Dir + "ext.cnf -out " + C.CertFile);
    return C;
  }();
  return Made;
}

class TLocalHttpServer::TImpl {
public:
  TImpl(THandler H, bool Tls) : FHandler(std::move(H)), FAcceptor(FIo) {
    if (Tls) {
      const TTestCertificates& C = TTestCertificates::Get();
      FSsl = std::make_unique<net::ssl::context>(net::ssl::context::tls_server);
      FSsl->use_certificate_chain_file(C.CertFile);
      FSsl->use_private_key_file(C.KeyFile, net::ssl::context::pem);
    }
    // Port 0 lets the system pick a free port, so the real number can be read only after bind.
    tcp::endpoint At(net::ip::make_address("127.0.0.1"), 0);
    FAcceptor.open(At.protocol());
    FAcceptor.set_option(tcp::acceptor::reuse_address(true));
    FAcceptor.bind(At);
    FAcceptor.listen();
    FPort = FAcceptor.local_endpoint().port();
    // Started last, since the loop uses the acceptor, the TLS context and the handler from its
    // first connection on.
    FAcceptThread = std::thread([this] { AcceptLoop(); });
  }

  ~TImpl() {
    {
      // Setting the flag under the lock means no connection can slip in between: one accepted
      // later sees FStopping and gets no thread. Shutting the sockets down makes blocked reads
      // return, so their threads can be joined.
      std::lock_guard L(FLock);
      FStopping = true;
      for (int Fd : FOpen)
        ::shutdown(Fd, SHUT_RDWR);
    }
    FWake.notify_all();
    // A connection of our own ends the blocking accept.
    try {
      net::io_context Io;
      tcp::socket S(Io);
      S.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), FPort));
    } catch (...) {
    }
    // The accept thread is joined first because it alone adds to FConnections; after that the list
    // can no longer grow while it is walked.
    FAcceptThread.join();
    for (std::thread& T : FConnections)
      T.join();
  }

  int FPort = 0;
  bool FTls() const { return FSsl != nullptr; }
  mutable std::mutex FLock;
  std::condition_variable FWake;
  std::vector<TSeenRequest> FSeen;
  int FAccepted = 0;
  bool FReleased = false;

private:
  void AcceptLoop() {
    for (;;) {
      tcp::socket S(FIo);
      beast::error_code Ec;
      FAcceptor.accept(S, Ec);
      // Taken only after accept returns, so waiting for a client does not block the other threads.
      // The destructor's own connection is turned away here before it is counted.
      std::lock_guard L(FLock);
      if (FStopping) return;
      if (Ec) continue;
      const int Number = ++FAccepted;
      FOpen.insert(S.native_handle());
      FConnections.emplace_back([this, Number, Sock = std::move(S)]() mutable {
        // Read before the socket is moved into the TLS stream, since a moved-from socket no longer
        // holds the descriptor.
        const int Fd = Sock.native_handle();
        try {
          if (FSsl) {
            beast::ssl_stream<tcp::socket> Tls(std::move(Sock), *FSsl);
            Tls.handshake(net::ssl::stream_base::server);
            Serve(Tls, Number);
          } else {
            Serve(Sock, Number);
          }
        } catch (...) {
          // a client that went away, or refused our certificate
        }
        std::lock_guard G(FLock);
        FOpen.erase(Fd);
      });
    }
  }

  // Waits Ms, or until the server stops; false when it stops.
  bool Pause(int Ms) {
    std::unique_lock L(FLock);
    // The predicate looks at FStopping alone, so a Release() during a pause wakes the thread but
    // does not shorten the pause.
    return !FWake.wait_for(L, std::chrono::milliseconds(Ms), [this] { return FStopping; });
  }

  template <class Stream>
  void Serve(Stream& S, int Number) {
    // Lives outside the loop because a read may take in the start of the next request; those bytes
    // must be there for the next round.
    beast::flat_buffer Buf;
    for (;;) {
      http::request<http::string_body> Req;
      beast::error_code Ec;
      http::read(S, Buf, Req, Ec);
      if (Ec) return;
      TSeenRequest Seen;
      Seen.Method = std::string(Req.method_string());
      Seen.Target = std::string(Req.target());
      Seen.Body = Req.body();
      Seen.Connection = Number;
      for (const auto& F : Req)
        Seen.Headers.emplace_back(std::string(F.name_string()), std::string(F.value()));
      {
        // Recorded before the handler runs, so the handler itself can find the request in Seen().
        // The lock is dropped again before the call, and handlers of different connections may run
        // at the same time.
        std::lock_guard L(FLock);
        FSeen.push_back(Seen);
      }
      TLocalReply R = FHandler(Seen);
      if (!R.RawParts.empty()) {
        for (size_t I = 0; I < R.RawParts.size(); ++I) {
          if (I && R.PauseMs && !Pause(R.PauseMs)) return;
          net::write(S, net::buffer(R.RawParts[I]));
        }
        if (!R.Hold) continue;
        std::unique_lock L(FLock);
        // FReleased is not reset, so after one Release() later held replies end at once as well.
        FWake.wait(L, [this] { return FStopping || FReleased; });
        return;
      }
      http::response<http::string_body> Res{static_cast<http::status>(R.Status), Req.version()};
      for (const auto& [N, V] : R.Headers)
        Res.insert(N, V);
      Res.body() = R.Body;
      Res.keep_alive(Req.keep_alive());
      // Computes Content-Length from the body, so it has to come after the body is set.
      Res.prepare_payload();
      http::write(S, Res, Ec);
      if (Ec || !Res.keep_alive()) return;
    }
  }

  THandler FHandler;
  // Must be declared before FAcceptor, which is constructed from it; members are built in
  // declaration order.
  net::io_context FIo;
  tcp::acceptor FAcceptor;
  std::unique_ptr<net::ssl::context> FSsl;
  std::thread FAcceptThread;
  std::vector<std::thread> FConnections;
  std::set<int> FOpen;
  bool FStopping = false;
};

TLocalHttpServer::TLocalHttpServer(THandler Handler, bool Tls)
    : FImpl(std::make_unique<TImpl>(std::move(Handler), Tls)) {}

// Defaulted here and not in the header, because unique_ptr needs the complete TImpl to delete it.
TLocalHttpServer::~TLocalHttpServer() = default;

int TLocalHttpServer::Port() const {
  return FImpl->FPort;
}

std::string TLocalHttpServer::Url(const std::string& Path) const {
  return std::string(FImpl->FTls() ? "https" : "http") +
         "://127.0.0.1:" + std::to_string(FImpl->FPort) + Path;
}

std::vector<TSeenRequest> TLocalHttpServer::Seen() const {
  std::lock_guard L(FImpl->FLock);
  return FImpl->FSeen;
}

// Drops the requests but not the connection count, so numbering carries on from where it was.
void TLocalHttpServer::ClearSeen() {
  std::lock_guard L(FImpl->FLock);
  FImpl->FSeen.clear();
}

int TLocalHttpServer::Connections() const {
  std::lock_guard L(FImpl->FLock);
  return FImpl->FAccepted;
}

void TLocalHttpServer::Release() {
  {
    std::lock_guard L(FImpl->FLock);
    FImpl->FReleased = true;
  }
  FImpl->FWake.notify_all();
}

} // namespace kxtest
