// The listener's limits against clients that try to hold the server, over
// real loopback HTTP: the listener runs in this process with its limits set
// small, so a deadline of seconds becomes one of a fraction of a second and
// each attack ends quickly. The handler answers the size of the body it got.
#include "ServerHarness.h"
#include "TestListener.h"
#include "TestWaits.h"

#include "base/Logger.h"
#include "server/ConnectionThreads.h"
#include "server/HttpListener.h"
#include "server/TlsContext.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kxtest {
namespace {

using namespace std::chrono;
using kx::TBodyRoute;

double SecondsSince(steady_clock::time_point T) {
  return duration<double>(steady_clock::now() - T).count();
}

// Clients of one address that send a request line and then one byte now
// and then: past the connections an address may hold they are refused at
// once, the others are cut at the header deadline. A client of another
// address is served all the while.
TEST(Listener, SlowHeadersCannotHoldTheServer) {
  kx::TListenerOptions O = FastLimits();
  TTestListener L(O);
  const auto Start = steady_clock::now();
  const size_t Clients = O.MaxConnectionsPerAddress + 2;
  std::vector<std::unique_ptr<TRawConnection>> Drips;
  for (size_t I = 0; I < Clients; ++I) {
    Drips.push_back(std::make_unique<TRawConnection>(L.Port(), "127.0.0.2"));
    Drips.back()->Send("GET / HTTP/1.1\r\n");
  }
  std::vector<int> Ended(Clients, -1); // the status read at the end; 0: closed without
  std::vector<double> EndedAt(Clients, 0);
  std::vector<std::string> Got(Clients);
  int Served = 0, NotServed = 0;
  // Stops by itself: once every drip has ended, or after 10 s (scaled) at most.
  for (size_t Open = Clients; Open > 0 && SecondsSince(Start) < 10 * kx::test::Slowness();) {
    Open = 0;
    for (size_t I = 0; I < Clients; ++I) {
      if (Ended[I] >= 0) continue;
      Got[I] += Drips[I]->ReadAvailable();
      if (Drips[I]->Closed() || !Drips[I]->Send("a")) {
        Got[I] += Drips[I]->ReadAvailable();
        Ended[I] = StatusOf(Got[I]);
        EndedAt[I] = SecondsSince(Start);
        continue;
      }
      ++Open;
    }
    (Get(L.Port(), "/").Status == 200 ? Served : NotServed)++;
    std::this_thread::sleep_for(milliseconds(50));
  }
  EXPECT_GT(Served, 0);
  EXPECT_EQ(NotServed, 0) << "a client of another address is always served";
  int Refused = 0, Cut = 0;
  for (size_t I = 0; I < Clients; ++I) {
    SCOPED_TRACE(I);
    if (Ended[I] == 503) {
      ++Refused;
      continue;
    }
    EXPECT_EQ(Ended[I], 408) << Got[I];
    EXPECT_GE(EndedAt[I], O.HeaderDeadlineMs / 1000.0) << "not before the deadline";
    ++Cut;
  }
  EXPECT_EQ(Refused, 2);
  EXPECT_EQ(Cut, static_cast<int>(O.MaxConnectionsPerAddress));
  // The slots are given back: the address is served again.
  EXPECT_EQ(SendRaw(L.Port(), "GET / HTTP/1.1\r\nHost: x\r\n\r\n").Status, 200);
}

// After its grace a body must keep the minimum rate; one at a fifth of it
// is cut, one sent at once is read whole.
TEST(Listener, ASlowBodyIsCut) {
  kx::TListenerOptions O = FastLimits();
  TTestListener L(O);
  const std::string Head = "POST /memory HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\n"
                           "Content-Length: 100000\r\n\r\n";
  TRawConnection C(L.Port());
  ASSERT_TRUE(C.Send(Head));
  const auto Start = steady_clock::now();
  std::string Got;
  // 20 bytes every 50 ms: 400 bytes a second. Stops by itself after 10 s (scaled).
  while (!C.Closed() && SecondsSince(Start) < 10 * kx::test::Slowness()) {
    Got += C.ReadAvailable();
    if (!C.Send(std::string(20, 'b'))) break;
    std::this_thread::sleep_for(milliseconds(50));
  }
  Got += C.ReadUntilClosed(2000);
  EXPECT_EQ(StatusOf(Got), 408) << Got;
  EXPECT_GE(SecondsSince(Start), O.BodyGraceMs / 1000.0) << "not inside the grace";

  THttpReply Fast = SendRaw(L.Port(), Head + std::string(100000, 'b'));
  EXPECT_EQ(Fast.Status, 200);
  EXPECT_EQ(Fast.Body, "got 100000");
}

// A chunked body's lines (a chunk's size line with its extensions, the
// trailer after the last chunk) must end like a header: one that goes on
// without end is refused with 413, not gathered in memory while it comes.
TEST(Listener, EndlessChunkLinesAreRefused) {
  kx::TListenerOptions O = FastLimits();
  TTestListener L(O);
  const struct {
    const char* Name;
    const char* Route;
    std::string Start; // after the header; then 'e' bytes without end
  } Cases[] = {
      {"ChunkExtension", "/small", "1;"},
      {"ChunkExtensionOfAnUpload", "/upload", "1;"},
      {"Trailer", "/memory", "1\r\na\r\n0\r\nX-Trailer: "},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TRawConnection R(L.Port());
    ASSERT_TRUE(R.Send(std::string("POST ") + C.Route +
                       " HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\n"
                       "Transfer-Encoding: chunked\r\n\r\n" +
                       C.Start));
    std::string Reply;
    // 4 MiB at most, far past any header the server takes; stops at the answer.
    const std::string Piece(16 * 1024, 'e');
    for (int I = 0; I < 256 && StatusOf(Reply) == 0; ++I) {
      if (!R.Send(Piece)) break;
      Reply += R.ReadAvailable();
    }
    Reply += R.ReadUntilClosed(O.SocketTimeoutMs + 2000);
    EXPECT_EQ(StatusOf(Reply), 413) << Reply.substr(0, 200);
  }
  // A chunked body with a short extension and a trailer still comes in.
  THttpReply Fine =
      SendRaw(L.Port(), "POST /small HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\n"
                        "Transfer-Encoding: chunked\r\n\r\n"
                        "3;name=value\r\nabc\r\n0\r\nX-Trailer: t\r\n\r\n");
  EXPECT_EQ(Fine.Status, 200);
  EXPECT_EQ(Fine.Body, "got 3");
}

// The framing of a body by RFC 9112 6.1 and 6.3: a Transfer-Encoding whose
// last coding is not chunked, one beside a Content-Length, a chunk size
// that is no hexadecimal number of 64 bits, chunk data longer than its size
// are answered 400 (a coding this server does not undo 501), each before
// the connection closes; sound framings are read.
TEST(Listener, BodyFramingFollowsRfc9112) {
  kx::TListenerOptions O = FastLimits();
  TTestListener L(O);
  const std::string Head = "POST /memory HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\n";
  const struct {
    const char* Name;
    std::string Request; // after Head
    int Status;
    const char* Body; // of a 200
  } Cases[] = {
      {"XChunked", "Transfer-Encoding: xchunked\r\n\r\n5\r\nabcde\r\n0\r\n\r\n", 400, ""},
      {"XChunkedWithLength", "Transfer-Encoding: xchunked\r\nContent-Length: 5\r\n\r\nabcde", 400,
       ""},
      {"ChunkedThenIdentity", "Transfer-Encoding: chunked, identity\r\n\r\n5\r\nabcde\r\n0\r\n\r\n",
       400, ""},
      {"ChunkedThenIdentityInTwoFields",
       "Transfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n\r\n5\r\nabcde\r\n0\r\n\r\n",
       400, ""},
      {"ChunkedWithLength",
       "Transfer-Encoding: chunked\r\nContent-Length: 10\r\n\r\n"
       "5\r\nabcde\r\n0\r\n\r\n",
       400, ""},
      {"LengthWithChunked",
       "Content-Length: 10\r\nTransfer-Encoding: chunked\r\n\r\n"
       "5\r\nabcde\r\n0\r\n\r\n",
       400, ""},
      {"ChunkedTwice", "Transfer-Encoding: chunked, chunked\r\n\r\n5\r\nabcde\r\n0\r\n\r\n", 400,
       ""},
      {"GzipThenChunked", "Transfer-Encoding: gzip, chunked\r\n\r\n5\r\nabcde\r\n0\r\n\r\n", 501,
       ""},
      {"NegativeSize", "Transfer-Encoding: chunked\r\n\r\n-1\r\nabcde\r\n0\r\n\r\n", 400, ""},
      {"SizeNotHex", "Transfer-Encoding: chunked\r\n\r\nzz\r\nabcde\r\n0\r\n\r\n", 400, ""},
      {"SizeOf2Pow64", "Transfer-Encoding: chunked\r\n\r\n10000000000000000\r\nab\r\n0\r\n\r\n",
       400, ""},
      {"OverlongSize", "Transfer-Encoding: chunked\r\n\r\n" + std::string(40, 'f') + "\r\nab\r\n",
       400, ""},
      {"DataLongerThanItsSize", "Transfer-Encoding: chunked\r\n\r\n5\r\nabcdefgh\r\n0\r\n\r\n", 400,
       ""},
      {"Chunked", "Transfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n3\r\nfgh\r\n0\r\n\r\n", 200,
       "got 8"},
      {"ChunkedInCapitals", "Transfer-Encoding: Chunked\r\n\r\n5\r\nabcde\r\n0\r\n\r\n", 200,
       "got 5"},
      {"SizeWithLeadingZeros",
       "Transfer-Encoding: chunked\r\n\r\n0000000000000000000005\r\nabcde\r\n0\r\n\r\n", 200,
       "got 5"},
      {"Length", "Content-Length: 5\r\n\r\nabcde", 200, "got 5"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TRawConnection R(L.Port());
    ASSERT_TRUE(R.Send(Head + C.Request));
    // A refusal ends the connection; a sound request leaves it open.
    const std::string Got = C.Status == 200 ? R.ReadReply(O.SocketTimeoutMs + 2000)
                                            : R.ReadUntilClosed(O.SocketTimeoutMs + 2000);
    if (C.Status != 200) {
      EXPECT_TRUE(R.Closed()) << "the connection ends after the refusal";
    }
    EXPECT_EQ(StatusOf(Got), C.Status) << Got;
    if (C.Status == 200) {
      EXPECT_EQ(ParseRawReply(Got).Body, C.Body);
    }
  }
  // HTTP/1.0 knows no transfer coding.
  THttpReply Old = SendRaw(L.Port(), "POST /memory HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n"
                                     "5\r\nabcde\r\n0\r\n\r\n");
  EXPECT_EQ(Old.Status, 400);
}

double ProcessCpuSeconds() {
  rusage U{};
  ::getrusage(RUSAGE_SELF, &U);
  return double(U.ru_utime.tv_sec + U.ru_stime.tv_sec) +
         double(U.ru_utime.tv_usec + U.ru_stime.tv_usec) / 1e6;
}

// With every descriptor of the process taken, a waiting connection cannot
// be accepted: the accept loop waits for descriptors to come back instead of
// spinning on accepts that fail, and takes the connection once they do.
TEST(Listener, OutOfDescriptorsTheAcceptLoopWaits) {
  kx::TListenerOptions O = FastLimits();
  O.HeaderDeadlineMs = kx::test::ScaledMs(10000);
  TTestListener L(O);
  rlimit Old{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &Old), 0);
  rlimit Low = Old;
  Low.rlim_cur = std::min<rlim_t>(Old.rlim_cur, 4096);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &Low), 0);
  // The listener logs the failed accept. The sanitizers check the objects a
  // first log line builds with descriptors of their own, which are out then:
  // one line before.
  kx::WriteLog("Listener test: the descriptors run out now");
  // Every descriptor taken but one, which the client's socket takes.
  std::vector<int> Fillers;
  for (int Fd; (Fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
    Fillers.push_back(Fd);
  ASSERT_FALSE(Fillers.empty());
  ::close(Fillers.back());
  Fillers.pop_back();
  int Client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_port = htons(static_cast<uint16_t>(L.Port()));
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool Connected =
      Client >= 0 && ::connect(Client, reinterpret_cast<sockaddr*>(&A), sizeof A) == 0;
  const std::string Request = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
  if (Connected) ::send(Client, Request.data(), Request.size(), MSG_NOSIGNAL);
  // The connection waits in the backlog; the server has no descriptor for it.
  const double Cpu0 = ProcessCpuSeconds();
  std::this_thread::sleep_for(seconds(1));
  const double Spent = ProcessCpuSeconds() - Cpu0;
  // The limit first: the sanitizers' own checks need descriptors the moment
  // the listener takes the connection.
  ::setrlimit(RLIMIT_NOFILE, &Old);
  for (int Fd : Fillers)
    ::close(Fd);
  ASSERT_TRUE(Connected);
  EXPECT_LT(Spent, 0.3) << "seconds of CPU in one second without descriptors";
  // Descriptors are back: the waiting connection is served.
  std::string Got;
  char Buf[4096];
  for (auto End = steady_clock::now() + kx::test::Scaled(seconds(5)); steady_clock::now() < End;) {
    pollfd P{Client, POLLIN, 0};
    if (::poll(&P, 1, 100) <= 0) continue;
    ssize_t N = ::recv(Client, Buf, sizeof Buf, 0);
    if (N <= 0) break;
    Got.append(Buf, static_cast<size_t>(N));
  }
  ::close(Client);
  EXPECT_EQ(StatusOf(Got), 200) << Got;
}

// Room for both ends of many connections in this one process.
void RaiseDescriptorLimit(rlim_t Want) {
  rlimit L{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &L), 0);
  if (L.rlim_cur >= Want) return;
  L.rlim_cur = std::min(Want, L.rlim_max);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &L), 0);
}

std::string UploadPart(size_t Size) {
  return "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.bin\"\r\n\r\n" +
         std::string(Size, 'x') + "\r\n--b--\r\n";
}

std::string UploadHead(uint64_t Length) {
  return "POST /upload HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=b\r\n" +
         (Length ? "Content-Length: " + std::to_string(Length) + "\r\n\r\n"
                 : std::string("Transfer-Encoding: chunked\r\n\r\n"));
}

// All uploads in flight share one budget of temporary bytes, taken as the
// bytes arrive: an upload announced past what is free is answered 503 at
// once, one without a length is cut with 503 where it passes the budget,
// and the bytes come back when an upload ends.
TEST(Listener, UploadsInFlightShareOneBudget) {
  kx::TListenerOptions O = FastLimits();
  // Rates and deadlines are not what this case is about: the holder waits
  // between its pieces, however long a busy machine takes to answer.
  O.MinBodyBytesPerSecond = 0;
  O.SocketTimeoutMs = kx::test::ScaledMs(20000);
  TTestListener L(O);
  const uint64_t Budget = O.MaxUploadBytesInFlight;

  THttpReply Whole = SendRaw(L.Port(), UploadHead(Budget + 1) + "x");
  EXPECT_EQ(Whole.Status, 503) << "announced past the budget, refused at the header";

  // One upload holds three quarters of the budget: it has sent them, all
  // but its last bytes.
  const std::string Big = UploadPart(Budget * 3 / 4);
  TRawConnection Holder(L.Port());
  const size_t Sent = Big.size() - 1000;
  ASSERT_TRUE(Holder.Send(UploadHead(Big.size()) + Big.substr(0, Sent)));
  ASSERT_TRUE(WaitFor([&] { return L.UploadBytesInFlight() >= Sent - 64 * 1024; }, 10000))
      << L.UploadBytesInFlight();
  const std::string Small = UploadPart(Budget / 2);
  TRawConnection Other(L.Port(), "127.0.0.2");
  Other.Send(UploadHead(Small.size()));
  EXPECT_EQ(StatusOf(Other.ReadUntilClosed(10000)), 503) << "a second upload past what is left";
  ASSERT_TRUE(Holder.Send(Big.substr(Sent)));
  std::string Held = Holder.ReadReply(3000);
  EXPECT_EQ(StatusOf(Held), 200) << Held.substr(0, 200);
  EXPECT_NE(Held.find("got " + std::to_string(Budget * 3 / 4)), std::string::npos);
  // The holder's bytes come back once its request has ended.
  EXPECT_TRUE(WaitFor(
      [&] { return SendRaw(L.Port(), UploadHead(Small.size()) + Small).Status == 200; }, 3000))
      << "the bytes came back";
  EXPECT_TRUE(WaitFor([&] { return L.UploadBytesInFlight() == 0; }, 3000));

  // An upload without a length takes from the budget as it comes.
  TRawConnection Chunked(L.Port());
  ASSERT_TRUE(Chunked.Send(UploadHead(0)));
  std::string Reply;
  std::string Part =
      "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.bin\"\r\n\r\n" +
      std::string(64 * 1024, 'x');
  for (uint64_t Sent = 0; Sent <= 2 * Budget && StatusOf(Reply) == 0; Sent += Part.size()) {
    std::ostringstream Chunk;
    Chunk << std::hex << Part.size() << "\r\n" << Part << "\r\n";
    if (!Chunked.Send(Chunk.str())) break;
    Part = std::string(64 * 1024, 'x');
    Reply += Chunked.ReadAvailable();
  }
  Reply += Chunked.ReadUntilClosed(3000);
  EXPECT_EQ(StatusOf(Reply), 503) << Reply.substr(0, 200);
}

// Uploads that trickle in, as an attacker's would, hold only the bytes
// they have sent, and those of one address at most its share: four
// uploads of one address, each announcing the most an upload may send and
// sending a piece now and then, leave the budget to the others; another
// address's small upload is answered 200 all the while. One that stalls is
// ended at the socket time-out and its bytes come back.
TEST(Listener, SlowUploadsCannotHoldTheBudget) {
  kx::TListenerOptions O = FastLimits();
  O.MinBodyBytesPerSecond = 0;
  O.MaxBodyBytes = O.MaxUploadBytesInFlight / 4;
  O.MaxUploadBytesPerAddress = O.MaxUploadBytesInFlight / 4;
  O.SocketTimeoutMs = kx::test::ScaledMs(1500);
  TTestListener L(O);
  const std::string Head = UploadHead(O.MaxBodyBytes);
  std::vector<std::unique_ptr<TRawConnection>> Slow;
  for (int I = 0; I < 4; ++I) {
    Slow.push_back(std::make_unique<TRawConnection>(L.Port(), "127.0.0.2"));
    ASSERT_TRUE(Slow.back()->Send(Head + std::string(1000, 'x')));
  }
  int Served = 0, Refused = 0;
  const std::string Five = UploadPart(5);
  const auto Start = steady_clock::now();
  // Two seconds (scaled) of the attack: a piece from each every 100 ms.
  while (SecondsSince(Start) < 2 * kx::test::Slowness()) {
    for (auto& C : Slow)
      C->Send(std::string(150, 'x'));
    TRawConnection Admin(L.Port(), "127.0.0.3");
    Admin.Send(UploadHead(Five.size()) + Five);
    (StatusOf(Admin.ReadReply(10000)) == 200 ? Served : Refused)++;
    std::this_thread::sleep_for(milliseconds(100));
  }
  EXPECT_GT(Served, 0);
  EXPECT_EQ(Refused, 0) << "another address's upload is always served";
  EXPECT_LE(L.UploadBytesInFlight(), O.MaxUploadBytesPerAddress);
  // A fifth upload of the address past its share is refused at once.
  TRawConnection Fifth(L.Port(), "127.0.0.2");
  Fifth.Send(UploadHead(O.MaxUploadBytesPerAddress));
  EXPECT_EQ(StatusOf(Fifth.ReadUntilClosed(10000)), 503);
  // They stall: each is ended once nothing has come for the time-out, and
  // every byte they held comes back.
  EXPECT_TRUE(WaitFor([&] { return L.UploadBytesInFlight() == 0; }, 10000))
      << L.UploadBytesInFlight() << " bytes still held";
  for (auto& C : Slow)
    EXPECT_TRUE(C->WaitClosed(5000));
}

// Slow bodies without a session, 16 connections from each of two
// addresses posting a login of 65,000 bytes at a trickle, on a server of 32
// workers: each address holds at most its share of the workers while its
// bodies arrive (the others are answered 503 at once), and another user's
// page and small post are served throughout.
TEST(Listener, SlowBodiesFromTwoAddressesLeaveWorkers) {
  RaiseDescriptorLimit(4096);
  kx::TListenerOptions O = FastLimits();
  O.MaxConnections = 32;
  O.MaxConnectionsPerAddress = 16;
  O.MaxBodiesPerAddress = 4;
  O.MinBodyBytesPerSecond = 0;
  O.SocketTimeoutMs = kx::test::ScaledMs(20000);
  TTestListener L(O);
  std::vector<std::unique_ptr<TRawConnection>> Slow;
  for (int I = 0; I < 32; ++I) {
    Slow.push_back(std::make_unique<TRawConnection>(L.Port(), I % 2 ? "127.0.0.2" : "127.0.0.3"));
    ASSERT_TRUE(Slow.back()->Send("POST /demo/?login HTTP/1.1\r\nHost: x\r\n"
                                  "Content-Type: application/x-www-form-urlencoded\r\n"
                                  "Content-Length: 65000\r\n\r\nuser=a"));
  }
  int Pages = 0, Posts = 0, NotServed = 0;
  std::vector<std::string> Got(Slow.size());
  const auto Start = steady_clock::now();
  while (SecondsSince(Start) < 2 * kx::test::Slowness()) {
    for (size_t I = 0; I < Slow.size(); ++I) {
      Got[I] += Slow[I]->ReadAvailable();
      if (!Slow[I]->Closed()) Slow[I]->Send("x");
    }
    (Get(L.Port(), "/list").Status == 200 ? Pages : NotServed)++;
    (Post(L.Port(), "/save", "text/plain", "name=b").Status == 200 ? Posts : NotServed)++;
    std::this_thread::sleep_for(milliseconds(100));
  }
  EXPECT_GT(Pages, 0);
  EXPECT_GT(Posts, 0);
  EXPECT_EQ(NotServed, 0) << "another user is served throughout";
  size_t Refused = 0, Waiting = 0;
  for (size_t I = 0; I < Slow.size(); ++I) {
    Got[I] += Slow[I]->ReadAvailable();
    if (StatusOf(Got[I]) == 503) ++Refused;
    if (Got[I].empty() && !Slow[I]->Closed()) ++Waiting;
  }
  EXPECT_EQ(Waiting, 2 * O.MaxBodiesPerAddress) << "each address holds its share, no more";
  EXPECT_EQ(Refused, Slow.size() - 2 * O.MaxBodiesPerAddress);
}

// Limits for clients that wait on purpose: the deadlines out of the way,
// so they stay pending through the test.
kx::TListenerOptions PatientLimits() {
  kx::TListenerOptions O = FastLimits();
  O.MaxConnectionsPerAddress = 64;
  O.HeaderDeadlineMs = 600000;
  O.SocketTimeoutMs = 600000;
  return O;
}

// The loopback address of client Index when PerAddress clients share one,
// from 127.0.0.2 upward (the per-address cap counts the source address).
std::string ClientAddress(size_t Index, size_t PerAddress) {
  return "127.0.0." + std::to_string(2 + Index / PerAddress);
}

// 600 clients, 25 from each of 24 addresses, send a request line and then a
// byte now and then: more than the server has workers, each address under
// its cap. Waiting for their headers costs no worker, so a client of another
// address is answered every time, within a second (scaled to the machine),
// while every slow one is still pending.
TEST(Listener, SlowHeadersFromManyAddressesHoldNoWorker) {
  RaiseDescriptorLimit(8192);
  kx::TListenerOptions O = PatientLimits();
  ASSERT_LT(O.MaxConnections, 600u);
  TTestListener L(O);
  constexpr size_t Clients = 600, PerAddress = 25;
  std::vector<std::unique_ptr<TRawConnection>> Slow;
  for (size_t I = 0; I < Clients; ++I) {
    Slow.push_back(std::make_unique<TRawConnection>(L.Port(), ClientAddress(I, PerAddress)));
    ASSERT_TRUE(Slow.back()->Send("GET / HTTP/1.1\r\n"));
  }
  ASSERT_TRUE(WaitFor([&] { return L.PendingConnections() == Clients; }, 30000))
      << L.PendingConnections() << " pending";
  const auto Limit = kx::test::Scaled(seconds(1));
  for (int Round = 0; Round < 10; ++Round) {
    SCOPED_TRACE(Round);
    for (auto& C : Slow)
      ASSERT_TRUE(C->Send("x"));
    const auto Asked = steady_clock::now();
    EXPECT_EQ(Get(L.Port(), "/").Status, 200);
    EXPECT_LT(steady_clock::now() - Asked, Limit) << "answered within a second";
    // The answered client's connection may wait for its close to be seen
    // a moment longer; no slow client may have gone meanwhile.
    EXPECT_TRUE(WaitFor([&] { return L.PendingConnections() == Clients; }, 5000))
        << L.PendingConnections() << " pending: every slow client still pending";
    // The slow clients' pace: a byte each every fifth of a second.
    std::this_thread::sleep_for(milliseconds(200));
  }
  for (auto& C : Slow) {
    EXPECT_EQ(C->ReadAvailable(), "");
    EXPECT_FALSE(C->Closed());
  }
}

// 650 clients send whole requests at once to a server whose 512 workers all
// wait in the handler: 512 are answered 200 once the handler goes on, the
// others 503 at once; no client is reset or left without an answer.
TEST(Listener, ManyConnectionsAtOnceGetOnly200Or503) {
  RaiseDescriptorLimit(8192);
  kx::TListenerOptions O = PatientLimits();
  O.MaxConnections = 512;
  std::mutex Lock;
  std::condition_variable Changed;
  size_t Waiting = 0;
  bool Go = false;
  TTestListener L(O, [&](kx::TRequest&, kx::TResponse& Res) {
    std::unique_lock G(Lock);
    ++Waiting;
    Changed.notify_all();
    Changed.wait(G, [&] { return Go; });
    Res.Code = 200;
  });
  auto Release = [&] {
    std::lock_guard G(Lock);
    Go = true;
    Changed.notify_all();
  };
  constexpr size_t Clients = 650, PerAddress = 25;
  std::vector<std::unique_ptr<TRawConnection>> All;
  for (size_t I = 0; I < Clients; ++I) {
    All.push_back(std::make_unique<TRawConnection>(L.Port(), ClientAddress(I, PerAddress)));
    All.back()->Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  }
  std::vector<std::string> Got(Clients);
  // The refused ones are answered while the others wait in the handler.
  auto Answered = [&] {
    size_t N = 0;
    for (size_t I = 0; I < Clients; ++I) {
      if (!All[I]->Closed()) Got[I] += All[I]->ReadAvailable();
      N += All[I]->Closed();
    }
    return N;
  };
  const bool AllHeld = WaitFor(
      [&] {
        std::lock_guard G(Lock);
        return Waiting == O.MaxConnections;
      },
      60000);
  const bool RestRefused =
      AllHeld && WaitFor([&] { return Answered() == Clients - O.MaxConnections; }, 60000);
  Release();
  ASSERT_TRUE(AllHeld) << Waiting << " in the handler";
  ASSERT_TRUE(RestRefused) << Answered() << " answered";
  for (size_t I = 0; I < Clients; ++I)
    Got[I] += All[I]->ReadReply(30000);
  std::map<int, size_t> ByStatus;
  for (auto& G : Got)
    ++ByStatus[StatusOf(G)];
  EXPECT_EQ(ByStatus,
            (std::map<int, size_t>{{200, O.MaxConnections}, {503, Clients - O.MaxConnections}}));
}

// TLS clients that connect and stop inside the handshake (silent, or in the
// middle of their first record) hold no worker: a server with two serves
// a whole TLS request every time while all of them are still pending.
TEST(Listener, StalledTlsHandshakesHoldNoWorker) {
  TTestTls Tls;
  ASSERT_TRUE(Tls.Ready());
  kx::TListenerOptions O = PatientLimits();
  O.MaxConnections = 2;
  TTestListener L(O, CountBody, Tls.Context.get());
  std::vector<std::unique_ptr<TRawConnection>> Stalled;
  for (int I = 0; I < 8; ++I) {
    Stalled.push_back(std::make_unique<TRawConnection>(L.Port(), "127.0.0.2"));
    // A handshake record that announces 512 bytes and stops after its header.
    if (I % 2) {
      ASSERT_TRUE(Stalled.back()->Send(std::string("\x16\x03\x01\x02\x00", 5)));
    }
  }
  ASSERT_TRUE(WaitFor([&] { return L.PendingConnections() == Stalled.size(); }, 10000));
  for (int Round = 0; Round < 3; ++Round) {
    SCOPED_TRACE(Round);
    EXPECT_EQ(Get(L.Port(), "/", {}, true).Status, 200);
  }
  // The requests' own connections, kept after their replies, end as their
  // clients close them (counted among the pending for that moment).
  EXPECT_TRUE(WaitFor([&] { return L.PendingConnections() == Stalled.size(); }, 5000))
      << L.PendingConnections();
  for (auto& C : Stalled) {
    C->ReadAvailable();
    EXPECT_FALSE(C->Closed());
  }
}

// Past the most pending connections, an accept closes the oldest pending
// one without an answer; the others stay, and a whole request is served.
// (With several event loops each holds its share of the most, in the order
// of its own accepts.)
TEST(Listener, PastThePendingCapTheOldestIsClosed) {
  kx::TListenerOptions O = PatientLimits();
  O.MaxPendingConnections = 4;
  O.EventLoops = 1; // one set of pending connections, in one order
  TTestListener L(O);
  std::vector<std::unique_ptr<TRawConnection>> Slow;
  for (size_t I = 0; I < 5; ++I) {
    Slow.push_back(std::make_unique<TRawConnection>(L.Port()));
    ASSERT_TRUE(Slow.back()->Send("GET / HTTP/1.1\r\n"));
    // One by one, so the accepts keep this order.
    ASSERT_TRUE(
        WaitFor([&] { return L.PendingConnections() == std::min<size_t>(I + 1, 4); }, 10000));
  }
  EXPECT_EQ(Slow[0]->ReadUntilClosed(10000), "");
  EXPECT_TRUE(Slow[0]->Closed()) << "the oldest";
  for (size_t I = 1; I < Slow.size(); ++I) {
    EXPECT_EQ(Slow[I]->ReadAvailable(), "");
    EXPECT_FALSE(Slow[I]->Closed()) << I;
  }
  // A whole request takes the place of the next oldest for a moment.
  EXPECT_EQ(Get(L.Port(), "/").Status, 200);
  EXPECT_EQ(Slow[1]->ReadUntilClosed(10000), "");
  EXPECT_TRUE(Slow[1]->Closed());
  // The answered client's kept connection counts until its close is seen.
  EXPECT_TRUE(WaitFor([&] { return L.PendingConnections() == 3u; }, 5000))
      << L.PendingConnections() << " pending";
}

// A reply answered on the event loop that the socket cannot take in one
// write (far larger than its send buffer) is finished by a worker: the
// client gets all of it, and the requests after it are served as before.
TEST(Listener, AnAnswerAtOnceTooLargeForOneWriteArrivesWhole) {
  std::string Big(8 * 1024 * 1024, 'b');
  for (size_t I = 0; I < Big.size(); I += 1000)
    Big[I] = static_cast<char>('a' + I / 1000 % 26);
  TTestListener L(FastLimits(), CountBody, nullptr,
                  [&](const kx::TRequest& Req, kx::TResponse& Res) {
                    if (Req.PathPart != "/at-once") return false;
                    Res.Body = Big;
                    return true;
                  });
  TRawConnection C(L.Port(), "127.0.0.1", 4096);
  ASSERT_TRUE(C.Send("GET /at-once HTTP/1.1\r\nHost: x\r\n\r\n"));
  const std::string Got = C.ReadReply(30000);
  EXPECT_EQ(StatusOf(Got), 200);
  EXPECT_TRUE(Got.size() > Big.size() && Got.compare(Got.size() - Big.size(), Big.size(), Big) == 0)
      << Got.size() << " bytes";
  EXPECT_EQ(Get(L.Port(), "/other").Body, "got 0");
}

// With one event loop, a request whose handler waits must hold neither the
// loop (other requests are served meanwhile) nor the idle tick, which runs
// however fast requests keep coming.
TEST(Listener, AWaitingRequestHoldsNeitherTheLoopNorTheTick) {
  kx::TListenerOptions O = FastLimits();
  O.EventLoops = 1;
  // Each request below comes on a connection of its own, counted for its
  // address until the loop sees its close: on a busy machine a few closes
  // wait behind the next connects, and the cap of four would refuse one.
  O.MaxConnectionsPerAddress = SIZE_MAX;
  std::mutex Lock;
  std::condition_variable Changed;
  bool Waiting = false, Released = false;
  std::atomic<int> Ticks{0};
  TTestListener L(
      O,
      [&](kx::TRequest& Req, kx::TResponse& Res) {
        if (Req.PathPart == "/wait") {
          std::unique_lock G(Lock);
          Waiting = true;
          Changed.notify_all();
          Changed.wait(G, [&] { return Released; });
        }
        CountBody(Req, Res);
      },
      nullptr, nullptr, [&] { ++Ticks; });
  std::thread Held([&] { EXPECT_EQ(Get(L.Port(), "/wait").Status, 200); });
  bool Arrived;
  {
    std::unique_lock G(Lock);
    Arrived = Changed.wait_for(G, milliseconds(kx::test::ScaledMs(10000)), [&] { return Waiting; });
  }
  EXPECT_TRUE(Arrived) << "the waiting request never reached its handler";
  // Requests back to back, each far shorter than the tick, while the first
  // one waits: each is served, and the tick runs meanwhile.
  const int Before = Ticks.load();
  const auto Start = steady_clock::now();
  int Served = 0;
  while (Arrived && Ticks.load() < Before + 3 &&
         SecondsSince(Start) < kx::test::ScaledMs(10000) / 1000.0) {
    EXPECT_EQ(Get(L.Port(), "/other").Body, "got 0");
    ++Served;
  }
  EXPECT_GE(Ticks.load(), Before + 3) << Served << " requests served";
  {
    std::lock_guard G(Lock);
    Released = true;
  }
  Changed.notify_all();
  Held.join();
}

// --- the connection threads ---

// The connection threads end whole before their owner goes: a thread's
// thread-local data (OpenSSL keeps some in every thread that hashed or drew
// random bytes) is destroyed as the thread ends, and an end still under way
// when the process exits met OpenSSL's own clean-up there (a crash at exit).

std::atomic<int> GEnded{0};

// Slow to destroy, so that an owner that did not wait for it is caught.
struct TSlowThreadData {
  bool Used = false;
  ~TSlowThreadData() {
    if (!Used) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    GEnded.fetch_add(1);
  }
};
thread_local TSlowThreadData GThreadData;

void UseThreadData() {
  GThreadData.Used = true;
}

TEST(ConnectionThreads, EveryThreadHasEndedWholeWhenTheOwnerGoes) {
  const struct {
    const char* Name;
    std::chrono::milliseconds IdleLife;
    std::chrono::milliseconds Pause; // before the owner goes
  } Cases[] = {
      {"StillIdle", std::chrono::seconds(30), std::chrono::milliseconds(0)},
      {"LeftAfterTheirIdleLife", std::chrono::milliseconds(1), std::chrono::milliseconds(200)},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    GEnded = 0;
    {
      kx::TConnectionThreads Threads(C.IdleLife);
      std::atomic<int> Started{0};
      std::atomic<bool> Go{false};
      // Three at once, so that three threads are made.
      for (int I = 0; I < 3; ++I)
        ASSERT_TRUE(Threads.Run([&] {
          UseThreadData();
          Started.fetch_add(1);
          while (!Go.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }));
      while (Started.load() < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Go = true;
      ASSERT_TRUE(Threads.WaitIdle(std::chrono::seconds(10)));
      std::this_thread::sleep_for(C.Pause);
    }
    EXPECT_EQ(GEnded.load(), 3);
  }
}

// A thread that left after its idle life is joined by the next job's start,
// and the job runs.
TEST(ConnectionThreads, AJobAfterThreadsLeftRuns) {
  kx::TConnectionThreads Threads(std::chrono::milliseconds(1));
  std::atomic<int> Ran{0};
  ASSERT_TRUE(Threads.Run([&] { Ran.fetch_add(1); }));
  ASSERT_TRUE(Threads.WaitIdle(std::chrono::seconds(10)));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(Threads.Run([&] { Ran.fetch_add(1); }));
  ASSERT_TRUE(Threads.WaitIdle(std::chrono::seconds(10)));
  EXPECT_EQ(Ran.load(), 2);
}

} // namespace
} // namespace kxtest
