// Connections kept open between requests, over real loopback HTTP and
// HTTPS against a listener in this process: several requests on one
// connection, the cases where HTTP says the connection ends, the
// keep-alive time-out and request cap, pipelining, and the limits a kept
// connection still counts against.
#include "ServerHarness.h"
#include "TestListener.h"
#include "TestWaits.h"

#include "base/FileText.h"
#include "base/Logger.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kxtest {
namespace {

using namespace std::chrono;

std::string GetText(const std::string& Path, const std::string& Extra = {}) {
  return "GET " + Path + " HTTP/1.1\r\nHost: x\r\n" + Extra + "\r\n";
}

// A connection that has had one request answered, kept open.
std::unique_ptr<TRawConnection> KeptAfterOneRequest(int Port,
                                                    const std::string& From = "127.0.0.1") {
  auto C = std::make_unique<TRawConnection>(Port, From);
  EXPECT_TRUE(C->Send(GetText("/")));
  EXPECT_EQ(StatusOf(C->ReadReply(10000)), 200);
  return C;
}

// A TLS connection of the test's own (no certificate check), read reply by
// reply as TRawConnection is.
class TTlsConnection {
public:
  // ReceiveBuffer: the socket's receive buffer in bytes (0: the system's).
  explicit TTlsConnection(int Port, int ReceiveBuffer = 0) {
    FCtx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(FCtx, SSL_VERIFY_NONE, nullptr);
    FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (ReceiveBuffer > 0)
      ::setsockopt(FFd, SOL_SOCKET, SO_RCVBUF, &ReceiveBuffer, sizeof ReceiveBuffer);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_port = htons(static_cast<uint16_t>(Port));
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval Tv{kx::test::ScaledMs(15000) / 1000, 0};
    ::setsockopt(FFd, SOL_SOCKET, SO_RCVTIMEO, &Tv, sizeof Tv);
    Connected = ::connect(FFd, reinterpret_cast<sockaddr*>(&A), sizeof A) == 0;
    FSsl = SSL_new(FCtx);
    SSL_set_fd(FSsl, FFd);
    Connected = Connected && SSL_connect(FSsl) == 1;
  }
  ~TTlsConnection() {
    SSL_free(FSsl);
    ::close(FFd);
    SSL_CTX_free(FCtx);
  }
  bool Send(const std::string& Text) {
    return SSL_write(FSsl, Text.data(), static_cast<int>(Text.size())) ==
           static_cast<int>(Text.size());
  }
  // Bytes on the socket beside TLS (a record cut short).
  bool SendRaw(const std::string& Bytes) {
    return ::send(FFd, Bytes.data(), Bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(Bytes.size());
  }
  // One whole reply; empty when the server closed first.
  std::string ReadReply() {
    char Buf[8192];
    while (!WholeReplySize(FAhead)) {
      const int N = SSL_read(FSsl, Buf, sizeof Buf);
      if (N <= 0) {
        Closed = true;
        return {};
      }
      FAhead.append(Buf, static_cast<size_t>(N));
    }
    const size_t N = WholeReplySize(FAhead);
    std::string Reply = FAhead.substr(0, N);
    FAhead.erase(0, N);
    return Reply;
  }
  bool Connected = false;
  bool Closed = false;

private:
  SSL_CTX* FCtx = nullptr;
  SSL* FSsl = nullptr;
  int FFd = -1;
  std::string FAhead;
};

// Answers the size of the body and the request's number on its connection
// as the handler counts them: "got N #K".
class TCountingHandler {
public:
  void operator()(kx::TRequest& Req, kx::TResponse& Res) {
    const int Now = ++FBusy;
    int Seen = FMostBusy.load();
    while (Now > Seen && !FMostBusy.compare_exchange_weak(Seen, Now)) {
    }
    // A moment inside, so that two requests of one connection served at
    // once would overlap.
    std::this_thread::sleep_for(milliseconds(5));
    CountBody(Req, Res);
    Res.Body += " " + Req.PathPart;
    --FBusy;
  }
  int MostBusy() const { return FMostBusy.load(); }

private:
  std::atomic<int> FBusy{0}, FMostBusy{0};
};

TEST(KeptConnections, ManyRequestsOnOneConnection) {
  TTestListener L(FastLimits());
  TRawConnection C(L.Port());
  for (int I = 0; I < 50; ++I) {
    SCOPED_TRACE(I);
    ASSERT_TRUE(C.Send(I % 2 ? GetText("/a")
                             : "POST /memory HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc"));
    THttpReply R = ParseRawReply(C.ReadReply(10000));
    ASSERT_EQ(R.Status, 200);
    EXPECT_EQ(R.Header("Connection"), "keep-alive");
    EXPECT_EQ(R.Body, I % 2 ? "got 0" : "got 3");
  }
  EXPECT_FALSE(C.Closed());
  EXPECT_TRUE(WaitFor([&] { return L.KeptConnections() == 1; }, 5000));
}

TEST(KeptConnections, ManyRequestsOnOneTlsConnection) {
  TTestTls Tls;
  ASSERT_TRUE(Tls.Ready());
  TTestListener L(FastLimits(), CountBody, Tls.Context.get());
  TTlsConnection C(L.Port());
  ASSERT_TRUE(C.Connected);
  for (int I = 0; I < 30; ++I) {
    SCOPED_TRACE(I);
    ASSERT_TRUE(C.Send(GetText("/a")));
    THttpReply R = ParseRawReply(C.ReadReply());
    ASSERT_EQ(R.Status, 200);
    EXPECT_EQ(R.Header("Connection"), "keep-alive");
  }
  // Two requests in one record: the second is read after the first's reply.
  ASSERT_TRUE(C.Send(GetText("/one") + GetText("/two", "Connection: close\r\n")));
  EXPECT_EQ(ParseRawReply(C.ReadReply()).Status, 200);
  THttpReply Last = ParseRawReply(C.ReadReply());
  EXPECT_EQ(Last.Status, 200);
  EXPECT_EQ(Last.Header("Connection"), "close");
  EXPECT_EQ(C.ReadReply(), "");
  EXPECT_TRUE(C.Closed);
}

// Answers /at-once on the event loop ("at once" and the path); the rest
// goes to the handler.
bool AtOnce(const kx::TRequest& Req, kx::TResponse& Res) {
  if (Req.PathPart.rfind("/at-once", 0) != 0) return false;
  Res.Body = "at once " + Req.PathPart;
  return true;
}

// Requests the event loop answers (static files) need no worker over TLS
// either: with every worker held they are served, and on one connection
// they go on between requests a worker serves, in order.
TEST(KeptConnections, TlsRequestsAnsweredAtOnceNeedNoWorker) {
  TTestTls Tls;
  ASSERT_TRUE(Tls.Ready());
  kx::TListenerOptions O = FastLimits();
  O.MaxConnections = 2;
  THandlerGate Gate;
  auto Handler = [&](kx::TRequest& Req, kx::TResponse& Res) {
    if (Req.PathPart == "/wait") Gate.Enter();
    CountBody(Req, Res);
    Res.Body += " " + Req.PathPart;
  };
  {
    TTestListener L(O, Handler, Tls.Context.get(), AtOnce);
    std::vector<std::unique_ptr<TTlsConnection>> Held;
    for (int I = 0; I < 2; ++I) {
      Held.push_back(std::make_unique<TTlsConnection>(L.Port()));
      ASSERT_TRUE(Held.back()->Connected);
      ASSERT_TRUE(Held.back()->Send(GetText("/wait")));
    }
    ASSERT_TRUE(Gate.WaitEntered(2));
    for (int I = 0; I < 3; ++I) {
      SCOPED_TRACE(I);
      TTlsConnection C(L.Port());
      ASSERT_TRUE(C.Connected);
      ASSERT_TRUE(C.Send(GetText("/at-once/" + std::to_string(I))));
      THttpReply R = ParseRawReply(C.ReadReply());
      EXPECT_EQ(R.Status, 200);
      EXPECT_EQ(R.Body, "at once /at-once/" + std::to_string(I));
      // Past the busy mark the reply closes its connection, with TLS's
      // close-notify after the whole reply.
      EXPECT_EQ(R.Header("Connection"), "close");
      EXPECT_EQ(C.ReadReply(), "");
      EXPECT_TRUE(C.Closed);
    }
    Gate.Release();
    for (auto& C : Held)
      EXPECT_EQ(ParseRawReply(C->ReadReply()).Body, "got 0 /wait");
  }
  // Workers to spare, so that no reply meets the busy mark while the
  // worker of the request before is still on its way back.
  TTestListener L(FastLimits(), Handler, Tls.Context.get(), AtOnce);
  TTlsConnection C(L.Port());
  ASSERT_TRUE(C.Connected);
  for (int I = 0; I < 40; ++I) {
    SCOPED_TRACE(I);
    const std::string Path = (I % 3 ? "/at-once/" : "/w/") + std::to_string(I);
    ASSERT_TRUE(C.Send(GetText(Path)));
    THttpReply R = ParseRawReply(C.ReadReply());
    ASSERT_EQ(R.Status, 200);
    EXPECT_EQ(R.Header("Connection"), "keep-alive");
    EXPECT_EQ(R.Body, (I % 3 ? "at once " : "got 0 ") + Path);
  }
  // Pipelined in one record: each read after the reply to the one before.
  ASSERT_TRUE(C.Send(GetText("/at-once/a") + GetText("/w/b") + GetText("/at-once/c")));
  for (const char* Want : {"at once /at-once/a", "got 0 /w/b", "at once /at-once/c"})
    EXPECT_EQ(ParseRawReply(C.ReadReply()).Body, Want);
  EXPECT_FALSE(C.Closed);
  EXPECT_TRUE(WaitFor([&] { return L.KeptConnections() == 1; }, 5000));
}

// A reply answered on the event loop that a TLS client does not take as
// fast (far larger than the socket's buffers) is finished by a worker
// from where TLS stopped: the client gets every byte, and the connection
// carries the next requests.
TEST(KeptConnections, ALargeTlsReplyTheClientReadsSlowlyArrivesWhole) {
  TTestTls Tls;
  ASSERT_TRUE(Tls.Ready());
  std::string Big(8 * 1024 * 1024, 'b');
  for (size_t I = 0; I < Big.size(); I += 1000)
    Big[I] = static_cast<char>('a' + I / 1000 % 26);
  TTestListener L(FastLimits(), CountBody, Tls.Context.get(),
                  [&](const kx::TRequest& Req, kx::TResponse& Res) {
                    if (Req.PathPart == "/big") {
                      Res.Body = Big;
                      return true;
                    }
                    return AtOnce(Req, Res);
                  });
  TTlsConnection C(L.Port(), 4096);
  ASSERT_TRUE(C.Connected);
  for (int Round = 0; Round < 2; ++Round) {
    SCOPED_TRACE(Round);
    ASSERT_TRUE(C.Send(GetText("/big")));
    // The server's writes fill the socket before the client reads.
    std::this_thread::sleep_for(milliseconds(200));
    const THttpReply R = ParseRawReply(C.ReadReply());
    EXPECT_EQ(R.Status, 200);
    EXPECT_EQ(R.Header("Connection"), "keep-alive");
    EXPECT_TRUE(R.Body == Big) << R.Body.size() << " bytes";
    ASSERT_TRUE(C.Send(GetText("/other")));
    EXPECT_EQ(ParseRawReply(C.ReadReply()).Body, "got 0");
    ASSERT_TRUE(C.Send(GetText("/at-once")));
    EXPECT_EQ(ParseRawReply(C.ReadReply()).Body, "at once /at-once");
  }
}

// A browser closing its kept HTTPS connection seldom sends close_notify:
// the end of such a connection is a plain close, not a line in the log
// (a busy site wrote thousands of "Software caused connection abort").
TEST(KeptConnections, ATlsClientGoneWithoutCloseNotifyIsNoError) {
  TTestTls Tls;
  ASSERT_TRUE(Tls.Ready());
  const std::string LogFile = std::filesystem::temp_directory_path().string() + "/kx-tlsclose-" +
                              std::to_string(::getpid()) + ".log";
  std::filesystem::remove(LogFile);
  kx::Logger().SetFileName(LogFile);
  {
    TTestListener L(FastLimits(), CountBody, Tls.Context.get(), AtOnce);
    const struct {
      const char* Name;
      const char* Path; // the request before the close; none: right after the handshake
    } Cases[] = {{"AfterAReplyOfTheLoop", "/at-once"},
                 {"AfterAWorkersReply", "/w"},
                 {"AfterTwoReplies", "/w"},
                 {"BeforeAnyRequest", nullptr}};
    for (const auto& C : Cases) {
      SCOPED_TRACE(C.Name);
      {
        TTlsConnection T(L.Port());
        ASSERT_TRUE(T.Connected);
        if (C.Path) {
          ASSERT_TRUE(T.Send(GetText(C.Path)));
          ASSERT_EQ(StatusOf(T.ReadReply()), 200);
        }
        if (std::string(C.Name) == "AfterTwoReplies") {
          ASSERT_TRUE(T.Send(GetText("/at-once")));
          ASSERT_EQ(StatusOf(T.ReadReply()), 200);
        }
      } // freed without SSL_shutdown: the socket closes, no close_notify
      // The server has seen the close once the connection's slot is free.
      ASSERT_TRUE(WaitFor([&] { return L.ConnectionsFrom("127.0.0.1") == 0; }, 10000));
    }
  }
  kx::Logger().SetFileName("");
  const std::string Log = kx::TFileText::Read(LogFile).Text();
  std::filesystem::remove(LogFile);
  EXPECT_EQ(Log, "");
}

// Kept TLS connections whose clients stop in the middle of their next
// record hold no worker (a server with two serves another client), and
// the header deadline still ends them.
TEST(KeptConnections, TlsClientsStoppedMidRecordHoldNoWorker) {
  TTestTls Tls;
  ASSERT_TRUE(Tls.Ready());
  kx::TListenerOptions O = FastLimits();
  O.MaxConnections = 2;
  O.KeepAliveTimeoutMs = kx::test::ScaledMs(20000);
  TTestListener L(O, CountBody, Tls.Context.get(), AtOnce);
  std::vector<std::unique_ptr<TTlsConnection>> Stopped;
  for (const char* Path : {"/at-once", "/w"}) {
    Stopped.push_back(std::make_unique<TTlsConnection>(L.Port()));
    TTlsConnection& C = *Stopped.back();
    ASSERT_TRUE(C.Connected);
    ASSERT_TRUE(C.Send(GetText(Path)));
    ASSERT_EQ(ParseRawReply(C.ReadReply()).Status, 200);
    // An application-data record that announces 256 bytes and brings 20.
    ASSERT_TRUE(C.SendRaw(std::string("\x17\x03\x03\x01\x00", 5) + std::string(20, 'x')));
  }
  ASSERT_TRUE(WaitFor([&] { return L.PendingConnections() == 2; }, 5000));
  for (int I = 0; I < 3; ++I) {
    SCOPED_TRACE(I);
    // The last client's connection is kept until the server sees it close:
    // the address's slots (four) are the two stopped ones and this one.
    ASSERT_TRUE(WaitFor([&] { return L.ConnectionsFrom("127.0.0.1") == 2; }, 5000));
    EXPECT_EQ(Get(L.Port(), "/", {}, true).Body, "got 0");
  }
  // The header deadline runs from the record's first byte.
  EXPECT_TRUE(WaitFor([&] { return L.PendingConnections() == 0; }, 10000));
  for (auto& C : Stopped) {
    EXPECT_EQ(StatusOf(C->ReadReply()), 408);
    EXPECT_EQ(C->ReadReply(), "");
    EXPECT_TRUE(C->Closed);
  }
}

// What the request says about the connection, and what becomes of it.
TEST(KeptConnections, TheClientSaysWhetherItStays) {
  TTestListener L(FastLimits());
  const struct {
    const char* Name;
    std::string Request;
    bool Kept;
  } Cases[] = {
      {"Http11", GetText("/"), true},
      {"Http11Close", GetText("/", "Connection: close\r\n"), false},
      {"Http11CloseAmongOthers", GetText("/", "Connection: TE, Close\r\n"), false},
      {"Http10", "GET / HTTP/1.0\r\n\r\n", false},
      {"Http10KeepAlive", "GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", true},
      {"Http10KeepAliveInCapitals", "GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TRawConnection R(L.Port());
    ASSERT_TRUE(R.Send(C.Request));
    THttpReply Reply = ParseRawReply(R.ReadReply(10000));
    EXPECT_EQ(Reply.Status, 200);
    EXPECT_EQ(Reply.Header("Connection"), C.Kept ? "keep-alive" : "close");
    if (C.Kept) {
      ASSERT_TRUE(R.Send(C.Request));
      EXPECT_EQ(StatusOf(R.ReadReply(10000)), 200) << "a second request on it";
    } else {
      EXPECT_TRUE(R.WaitClosed(5000));
    }
  }
}

// The reply decides too: a script's reply sent early, without a length,
// and one that asks for the close itself end the connection.
TEST(KeptConnections, AReplyOfUnknownLengthCloses) {
  TTestListener L(FastLimits(), [](kx::TRequest& Req, kx::TResponse& Res) {
    Res.Code = 200;
    if (Req.PathPart == "/early") {
      Res.Sender(Res, false); // the header alone, no length
      Res.Body = "early";
      Res.Sender(Res, true);
      return;
    }
    if (Req.PathPart == "/close") Res.SetHeader("Connection", "close");
    Res.Body = "whole";
  });
  for (const char* Path : {"/early", "/close"}) {
    SCOPED_TRACE(Path);
    TRawConnection C(L.Port());
    ASSERT_TRUE(C.Send(GetText(Path)));
    const std::string Got = C.ReadUntilClosed(10000);
    EXPECT_TRUE(C.Closed());
    EXPECT_EQ(ParseRawReply(Got).Header("Connection"), "close") << Got;
  }
}

TEST(KeptConnections, AnIdleConnectionIsClosedAfterTheTimeOut) {
  kx::TListenerOptions O = FastLimits();
  O.KeepAliveTimeoutMs = kx::test::ScaledMs(300);
  TTestListener L(O);
  // Before the request: the time-out runs from after its reply.
  const auto Start = steady_clock::now();
  auto Kept = KeptAfterOneRequest(L.Port());
  TRawConnection& C = *Kept;
  EXPECT_EQ(C.ReadUntilClosed(10000), "") << "closed without a word";
  EXPECT_TRUE(C.Closed());
  EXPECT_GE(steady_clock::now() - Start, milliseconds(O.KeepAliveTimeoutMs));
  EXPECT_EQ(L.KeptConnections(), 0u);
  // With no time-out, nothing is kept.
  O.KeepAliveTimeoutMs = 0;
  TTestListener None(O);
  TRawConnection N(None.Port());
  ASSERT_TRUE(N.Send(GetText("/")));
  EXPECT_EQ(ParseRawReply(N.ReadReply(10000)).Header("Connection"), "close");
  EXPECT_TRUE(N.WaitClosed(5000));
}

// The request cap: the last request's reply says close.
TEST(KeptConnections, AConnectionCarriesAtMostTheRequestCap) {
  kx::TListenerOptions O = FastLimits();
  O.MaxKeepAliveRequests = 3;
  TTestListener L(O);
  TRawConnection C(L.Port());
  for (int I = 1; I <= 3; ++I) {
    SCOPED_TRACE(I);
    ASSERT_TRUE(C.Send(GetText("/")));
    THttpReply R = ParseRawReply(C.ReadReply(10000));
    EXPECT_EQ(R.Status, 200);
    EXPECT_EQ(R.Header("Connection"), I < 3 ? "keep-alive" : "close");
  }
  EXPECT_TRUE(C.WaitClosed(5000));
}

// Requests sent at once are answered in order, one at a time, each after
// the reply to the one before it: those answered by a worker and those
// answered on the event loop alike; the last one's close ends the rest.
TEST(KeptConnections, PipelinedRequestsAreAnsweredInOrder) {
  TCountingHandler Handler;
  TTestListener L(
      FastLimits(), [&](kx::TRequest& Req, kx::TResponse& Res) { Handler(Req, Res); }, nullptr,
      [](const kx::TRequest& Req, kx::TResponse& Res) {
        if (Req.PathPart != "/at-once") return false;
        Res.Body = "at once";
        return true;
      });
  TRawConnection C(L.Port());
  std::string All;
  std::vector<std::string> Want;
  for (int I = 0; I < 20; ++I) {
    if (I % 3 == 0) {
      All += GetText("/at-once");
      Want.push_back("at once");
    } else if (I % 3 == 1) {
      All +=
          "POST /p" + std::to_string(I) + " HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n\r\nbody";
      Want.push_back("got 4 /p" + std::to_string(I));
    } else {
      All += GetText("/g" + std::to_string(I));
      Want.push_back("got 0 /g" + std::to_string(I));
    }
  }
  All += GetText("/last", "Connection: close\r\n") + GetText("/never");
  Want.push_back("got 0 /last");
  ASSERT_TRUE(C.Send(All));
  for (size_t I = 0; I < Want.size(); ++I) {
    SCOPED_TRACE(I);
    THttpReply R = ParseRawReply(C.ReadReply(10000));
    EXPECT_EQ(R.Status, 200);
    EXPECT_EQ(R.Body, Want[I]);
  }
  EXPECT_EQ(C.ReadUntilClosed(5000), "") << "nothing after the close";
  EXPECT_TRUE(C.Closed());
  EXPECT_EQ(Handler.MostBusy(), 1) << "one request at a time";
}

// The worker that answered a request waits a moment for the connection's
// next one and serves it itself. Whatever comes in that moment is answered as
// the loop answers it: a header in two parts goes back to the loop with its
// first part, a file is answered at once, a header broken is refused. After
// the wait the connection is the loop's again.
TEST(KeptConnections, TheNextRequestDuringTheWorkersWaitIsServedAsAnyOther) {
  kx::TListenerOptions O = FastLimits();
  O.KeepAliveTimeoutMs = kx::test::ScaledMs(20000);
  O.NextRequestWaitMs = kx::test::ScaledMs(10000);
  TCountingHandler Handler;
  TTestListener L(
      O, [&](kx::TRequest& Req, kx::TResponse& Res) { Handler(Req, Res); }, nullptr,
      [](const kx::TRequest& Req, kx::TResponse& Res) {
        if (Req.PathPart != "/at-once") return false;
        Res.Body = "at once";
        return true;
      });
  struct {
    const char* Name;
    std::vector<std::string> Parts; // sent a moment apart
    int Status;
    const char* Body; // nullptr: the connection ends after the reply
  } Cases[] = {
      {"WholeHeader", {GetText("/g")}, 200, "got 0 /g"},
      {"AnsweredAtOnce", {GetText("/at-once")}, 200, "at once"},
      {"WithABody",
       {"POST /p HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n\r\nbody"},
       200,
       "got 4 /p"},
      {"HeaderInTwoParts", {"GET /two HTTP/1.1\r\n", "Host: x\r\n\r\n"}, 200, "got 0 /two"},
      {"TwoHostFields", {"GET / HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n"}, 400, nullptr},
  };
  auto Kept = KeptAfterOneRequest(L.Port());
  TRawConnection& C = *Kept;
  for (auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    for (size_t I = 0; I < Case.Parts.size(); ++I) {
      if (I > 0) std::this_thread::sleep_for(milliseconds(100));
      ASSERT_TRUE(C.Send(Case.Parts[I]));
    }
    if (!Case.Body) {
      const std::string Got = C.ReadUntilClosed(10000);
      EXPECT_EQ(StatusOf(Got), Case.Status) << Got;
      EXPECT_TRUE(C.Closed());
      continue;
    }
    const THttpReply R = ParseRawReply(C.ReadReply(10000));
    EXPECT_EQ(R.Status, Case.Status);
    EXPECT_EQ(R.Body, Case.Body);
  }
  // A wait of a moment: the kept connection then waits on the loop, and its
  // next request is served from there.
  O.NextRequestWaitMs = 50;
  TTestListener Short(O);
  auto Back = KeptAfterOneRequest(Short.Port());
  EXPECT_TRUE(WaitFor([&] { return Short.KeptConnections() == 1; }, 10000));
  ASSERT_TRUE(Back->Send(GetText("/")));
  EXPECT_EQ(ParseRawReply(Back->ReadReply(10000)).Body, "got 0");
}

// A framing error on a kept connection is answered 400 and ends it; a
// client gone in the middle of a body leaves nothing held.
TEST(KeptConnections, BrokenRequestsEndTheConnection) {
  TTestListener L(FastLimits());
  {
    TRawConnection C(L.Port(), "127.0.0.3");
    ASSERT_TRUE(C.Send(GetText("/")));
    ASSERT_EQ(StatusOf(C.ReadReply(10000)), 200);
    ASSERT_TRUE(C.Send("POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"));
    const std::string Got = C.ReadUntilClosed(10000);
    EXPECT_EQ(StatusOf(Got), 400) << Got;
    EXPECT_TRUE(C.Closed());
  }
  {
    TRawConnection C(L.Port(), "127.0.0.3");
    ASSERT_TRUE(C.Send(GetText("/")));
    ASSERT_EQ(StatusOf(C.ReadReply(10000)), 200);
    ASSERT_TRUE(C.Send("POST /memory HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\nabc"));
    std::this_thread::sleep_for(milliseconds(50));
  }
  // Both slots of the address come back: it may open its most again.
  EXPECT_TRUE(WaitFor([&] { return L.ConnectionsFrom("127.0.0.3") == 0; }, 5000));
  std::vector<std::unique_ptr<TRawConnection>> Full;
  for (size_t I = 0; I < FastLimits().MaxConnectionsPerAddress; ++I) {
    Full.push_back(std::make_unique<TRawConnection>(L.Port(), "127.0.0.3"));
    ASSERT_TRUE(Full.back()->Send(GetText("/")));
  }
  for (auto& C : Full)
    EXPECT_EQ(StatusOf(C->ReadReply(10000)), 200);
}

// A kept connection's next request has the header deadline of a new one.
TEST(KeptConnections, TheNextHeaderMustComeInTime) {
  kx::TListenerOptions O = FastLimits();
  O.KeepAliveTimeoutMs = kx::test::ScaledMs(20000);
  TTestListener L(O);
  auto Kept = KeptAfterOneRequest(L.Port());
  TRawConnection& C = *Kept;
  // Before the first byte: the deadline runs from when the server reads it.
  const auto Start = steady_clock::now();
  ASSERT_TRUE(C.Send("GET / HTTP/1.1\r\n"));
  std::string Got;
  // A byte now and then, never the header's end; stops by itself.
  while (!C.Closed() && steady_clock::now() - Start < kx::test::Scaled(seconds(10))) {
    Got += C.ReadAvailable();
    if (!C.Send("a")) break;
    std::this_thread::sleep_for(milliseconds(50));
  }
  Got += C.ReadUntilClosed(2000);
  EXPECT_EQ(StatusOf(Got), 408) << Got;
  EXPECT_GE(steady_clock::now() - Start, milliseconds(O.HeaderDeadlineMs));
}

// An address with its most connections, all kept idle: a new one of it is
// served, and an idle one goes instead. One that is busy is not given up.
TEST(KeptConnections, AFullAddressGivesUpAnIdleConnection) {
  kx::TListenerOptions O = FastLimits();
  O.KeepAliveTimeoutMs = kx::test::ScaledMs(60000);
  TTestListener L(O);
  std::vector<std::unique_ptr<TRawConnection>> Kept;
  for (size_t I = 0; I < O.MaxConnectionsPerAddress; ++I)
    Kept.push_back(KeptAfterOneRequest(L.Port(), "127.0.0.5"));
  ASSERT_TRUE(WaitFor([&] { return L.KeptConnections() == O.MaxConnectionsPerAddress; }, 5000));
  auto New = std::make_unique<TRawConnection>(L.Port(), "127.0.0.5");
  ASSERT_TRUE(New->Send(GetText("/new")));
  EXPECT_EQ(StatusOf(New->ReadReply(10000)), 200);
  // One of the address's idle connections goes: one of the older ones, or
  // the new one itself when its own reply came first.
  Kept.push_back(std::move(New));
  size_t Closed = 0;
  auto CountClosed = [&] {
    Closed = 0;
    for (auto& C : Kept) {
      C->ReadAvailable();
      Closed += C->Closed();
    }
    return Closed;
  };
  EXPECT_TRUE(WaitFor([&] { return CountClosed() == 1; }, 5000)) << Closed << " closed";
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(CountClosed(), 1u) << "one goes, not more";
  // The others still carry requests.
  for (auto& C : Kept) {
    if (C->Closed()) continue;
    ASSERT_TRUE(C->Send(GetText("/")));
    EXPECT_EQ(StatusOf(C->ReadReply(10000)), 200);
  }
}

// Workers and kept connections together count against the most served at
// once: when requests need the workers, the idle kept ones go, idle longest
// first, and the requests are served.
TEST(KeptConnections, IdleConnectionsMakeRoomForWork) {
  kx::TListenerOptions O = FastLimits();
  O.MaxConnections = 4;
  O.KeepAliveTimeoutMs = kx::test::ScaledMs(60000);
  O.MaxConnectionsPerAddress = 16;
  O.EventLoops = 1; // the kept connections in one order
  THandlerGate Gate;
  TTestListener L(O, [&](kx::TRequest& Req, kx::TResponse& Res) {
    if (Req.PathPart == "/wait") Gate.Enter();
    CountBody(Req, Res);
  });
  std::vector<std::unique_ptr<TRawConnection>> Kept;
  for (int I = 0; I < 3; ++I) {
    Kept.push_back(KeptAfterOneRequest(L.Port()));
    ASSERT_TRUE(WaitFor([&] { return L.KeptConnections() == size_t(I + 1); }, 5000));
  }
  std::vector<std::unique_ptr<TRawConnection>> Busy;
  for (int I = 0; I < 3; ++I) {
    Busy.push_back(std::make_unique<TRawConnection>(L.Port()));
    ASSERT_TRUE(Busy.back()->Send(GetText("/wait")));
  }
  const bool AllIn = Gate.WaitEntered(3);
  // 3 workers and at most 1 kept connection: the two idle longest went.
  const bool Trimmed = WaitFor([&] { return L.KeptConnections() <= 1; }, 5000);
  Gate.Release();
  ASSERT_TRUE(AllIn);
  EXPECT_TRUE(Trimmed) << L.KeptConnections() << " kept";
  for (auto& C : Busy)
    EXPECT_EQ(StatusOf(C->ReadReply(10000)), 200);
  Kept[0]->ReadAvailable();
  EXPECT_TRUE(Kept[0]->Closed()) << "the one idle longest went first";
}

} // namespace
} // namespace kxtest
