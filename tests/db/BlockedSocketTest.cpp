// The sockets a thread waits on, found from outside it, and their shutdown:
// a thread blocked in recv() or poll() on a loopback TCP connection is
// found and woken; a thread that waits on anything else, or runs, is left
// alone.
#include "TestWaits.h"

#include "db/BlockedSocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace kx::test {
namespace {

using namespace std::chrono_literals;

// Both ends of a TCP connection over loopback; closed with the object.
struct TLoopbackPair {
  int Client = -1, Server = -1;
  TLoopbackPair() {
    const int Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Len = sizeof A;
    if (::bind(Listener, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0 ||
        ::listen(Listener, 1) != 0 ||
        ::getsockname(Listener, reinterpret_cast<sockaddr*>(&A), &Len) != 0) {
      ::close(Listener);
      return;
    }
    Client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(Client, reinterpret_cast<sockaddr*>(&A), sizeof A) == 0)
      Server = ::accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(Listener);
  }
  ~TLoopbackPair() {
    if (Client >= 0) ::close(Client);
    if (Server >= 0) ::close(Server);
  }
};

// Runs Wait on a thread of its own; its id once it is known, and whether
// it has returned.
struct TWaiter {
  std::atomic<pid_t> Tid{0};
  std::atomic<bool> Returned{false};
  std::thread Thread;
  explicit TWaiter(std::function<void()> Wait) {
    Thread = std::thread([this, Wait] {
      Tid = ThisThreadId();
      Wait();
      Returned = true;
    });
    while (Tid == 0)
      std::this_thread::yield();
  }
  ~TWaiter() {
    if (Thread.joinable()) Thread.join();
  }
};

bool WaitUntil(const std::function<bool()>& Pred) {
  const auto End = std::chrono::steady_clock::now() + Scaled(5s);
  while (!Pred()) {
    if (std::chrono::steady_clock::now() > End) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(BlockedSocket, AThreadInRecvIsFoundAndWoken) {
  TLoopbackPair P;
  ASSERT_GE(P.Server, 0);
  ssize_t Got = 1;
  TWaiter W([&] {
    char C;
    Got = ::recv(P.Client, &C, 1, 0);
  });
  ASSERT_TRUE(WaitUntil([&] { return WaitedSockets(W.Tid) == std::vector<int>{P.Client}; }));
  EXPECT_EQ(ShutDownWaitedSockets(W.Tid), 1);
  EXPECT_TRUE(WaitUntil([&] { return W.Returned.load(); }));
  W.Thread.join();
  EXPECT_EQ(Got, 0) << "the shutdown reads as the end of the stream";
}

TEST(BlockedSocket, AThreadInPollIsFoundAndWoken) {
  TLoopbackPair P;
  ASSERT_GE(P.Server, 0);
  short Events = 0;
  TWaiter W([&] {
    pollfd F{P.Client, POLLIN, 0};
    if (::poll(&F, 1, -1) == 1) Events = F.revents;
  });
  ASSERT_TRUE(WaitUntil([&] { return WaitedSockets(W.Tid) == std::vector<int>{P.Client}; }));
  EXPECT_EQ(ShutDownWaitedSockets(W.Tid), 1);
  EXPECT_TRUE(WaitUntil([&] { return W.Returned.load(); }));
  W.Thread.join();
  EXPECT_TRUE(Events & (POLLIN | POLLHUP)) << Events;
  // The descriptor is still the waiter's: shut, not closed.
  EXPECT_EQ(::send(P.Client, "x", 1, MSG_NOSIGNAL), -1);
  EXPECT_EQ(errno, EPIPE);
}

TEST(BlockedSocket, OtherWaitsAndRunningThreadsAreLeftAlone) {
  // A pipe is no socket of a database server.
  int Pipe[2];
  ASSERT_EQ(::pipe2(Pipe, O_CLOEXEC), 0);
  {
    TWaiter W([&] {
      char C;
      (void)!::read(Pipe[0], &C, 1);
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(WaitedSockets(W.Tid).empty());
    EXPECT_EQ(ShutDownWaitedSockets(W.Tid), 0);
    EXPECT_FALSE(W.Returned.load());
    ASSERT_EQ(::write(Pipe[1], "x", 1), 1);
  }
  ::close(Pipe[0]);
  ::close(Pipe[1]);
  // A thread that sleeps, and one that spins.
  TWaiter Sleeper([] { std::this_thread::sleep_for(200ms); });
  EXPECT_TRUE(WaitedSockets(Sleeper.Tid).empty());
  std::atomic<bool> Stop{false};
  TWaiter Spinner([&] {
    while (!Stop)
      ;
  });
  EXPECT_TRUE(WaitedSockets(Spinner.Tid).empty());
  EXPECT_EQ(ShutDownWaitedSockets(Spinner.Tid), 0);
  Stop = true;
  // A thread that is gone.
  EXPECT_TRUE(WaitedSockets(0x7ffffff0).empty());
}

} // namespace
} // namespace kx::test
