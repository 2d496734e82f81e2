// Requests served on the thread of the event loop that read them, over
// loopback against a listener in this process with one loop: a request
// that finds the loop with nothing else to do is served on that thread,
// one that comes while the thread serves goes to a worker, and a page that
// runs long keeps neither the loop's other connections nor its deadlines
// waiting, nor the stop from answering it.
#include "ServerHarness.h"
#include "TestListener.h"
#include "TestWaits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kxtest {
namespace {

using namespace std::chrono;

// A listener of one loop, and the threads each request met there, by its
// path: the one that read its header (the loop's, which asks the at-once
// handler first) and the one its handler ran on. Paths that begin with
// "/held" wait in their gate; every gate opens before the listener stops.
class TOneLoop {
public:
  explicit TOneLoop(kx::TListenerOptions O, kx::THttpListener::TIdleHandler Idle = nullptr) {
    O.EventLoops = 1;
    FListener = std::make_unique<TTestListener>(
        O,
        [this](kx::TRequest& Req, kx::TResponse& Res) {
          Note(FServedOn, Req.PathPart);
          if (Req.PathPart.rfind("/held", 0) == 0) Gate(Req.PathPart).Enter();
          CountBody(Req, Res);
        },
        nullptr,
        [this](const kx::TRequest& Req, kx::TResponse& Res) {
          Note(FReadOn, Req.PathPart);
          return AtOnce(Req, Res);
        },
        std::move(Idle));
  }
  ~TOneLoop() {
    {
      std::lock_guard G(FLock);
      for (auto& [Path, Gate] : FGates)
        Gate->Release();
      FStopping = true;
    }
    FListener.reset();
  }
  // Stops the listener; returns once it has stopped.
  void Stop() { FListener.reset(); }
  int Port() const { return FListener->Port(); }
  size_t PendingConnections() const { return FListener->PendingConnections(); }
  size_t KeptConnections() const { return FListener->KeptConnections(); }
  size_t ConnectionsFrom(const std::string& Address) const {
    return FListener->ConnectionsFrom(Address);
  }
  THandlerGate& Gate(const std::string& Path) {
    std::lock_guard G(FLock);
    auto& Gate = FGates[Path];
    if (!Gate) Gate = std::make_unique<THandlerGate>();
    if (FStopping) Gate->Release();
    return *Gate;
  }
  std::thread::id ReadOn(const std::string& Path) { return Of(FReadOn, Path); }
  std::thread::id ServedOn(const std::string& Path) { return Of(FServedOn, Path); }
  bool OnItsReader(const std::string& Path) {
    return ServedOn(Path) != std::thread::id() && ServedOn(Path) == ReadOn(Path);
  }

private:
  void Note(std::map<std::string, std::thread::id>& Map, const std::string& Path) {
    std::lock_guard G(FLock);
    Map[Path] = std::this_thread::get_id();
  }
  std::thread::id Of(std::map<std::string, std::thread::id>& Map, const std::string& Path) {
    std::lock_guard G(FLock);
    auto It = Map.find(Path);
    return It == Map.end() ? std::thread::id() : It->second;
  }
  std::mutex FLock;
  std::map<std::string, std::thread::id> FReadOn, FServedOn;
  std::map<std::string, std::unique_ptr<THandlerGate>> FGates;
  bool FStopping = false;
  std::unique_ptr<TTestListener> FListener;
};

// Limits whose deadlines (the tick's too) are far off: nothing but the
// test's own requests makes the loop's spare take over.
kx::TListenerOptions NothingDue() {
  kx::TListenerOptions O = FastLimits();
  O.IdleTickMs = 600000;
  O.KeepAliveTimeoutMs = kx::test::ScaledMs(60000);
  return O;
}

std::string Answer(TRawConnection& C, const std::string& Path) {
  if (!C.Send(GetText(Path))) return "not sent";
  return ParseRawReply(C.ReadReply(10000)).Body;
}

// Sends Path-1, Path-2, ... on C until one waits in its handler on the
// thread that read it: the thread of a page before may still be on its
// way back to be the loop's spare, and until then a page goes to a worker
// (answered, then the next is tried). The name of the held one; empty
// when none is within the wait.
std::string HeldOnItsReader(TOneLoop& T, TRawConnection& C, const std::string& Path) {
  std::string Held;
  int N = 0;
  WaitFor(
      [&] {
        const std::string P = Path + "-" + std::to_string(++N);
        if (!C.Send(GetText(P)) || !T.Gate(P).WaitEntered(1)) return true;
        if (T.OnItsReader(P)) return Held = P, true;
        T.Gate(P).Release();
        C.ReadReply(10000);
        return false;
      },
      10000);
  return Held;
}

// Who serves what: alone on its loop, a request (on a new connection or a
// kept one) runs on the thread that read it; while that thread serves, the
// loop's other thread reads the next requests and hands them to workers;
// once the first is done, its thread is the spare again and requests are
// served where they are read once more. Whichever thread served them, the
// connections wait kept on the loop afterwards, counted once, and give
// their address's slots back when they close.
TEST(ServedOnItsLoop, ARequestRunsOnItsReadersThreadWhileTheLoopHasNothingElse) {
  TOneLoop T(NothingDue());
  auto Counted = [&](size_t Kept, size_t Open) {
    return WaitFor(
        [&] { return T.KeptConnections() == Kept && T.ConnectionsFrom("127.0.0.1") == Open; },
        5000);
  };
  {
    // Each connection made when the loop has nothing else to do: an accept
    // is an event of the loop too.
    TRawConnection Kept(T.Port());
    EXPECT_EQ(Answer(Kept, "/kept-1"), "got 0");
    TRawConnection New(T.Port());
    EXPECT_EQ(Answer(New, "/new"), "got 0");
    EXPECT_EQ(Answer(Kept, "/kept-2"), "got 0");
    for (const char* Path : {"/kept-1", "/new", "/kept-2"})
      EXPECT_TRUE(T.OnItsReader(Path)) << Path;

    TRawConnection Held(T.Port());
    ASSERT_TRUE(Held.Send(GetText("/held")));
    ASSERT_TRUE(T.Gate("/held").WaitEntered(1));
    EXPECT_TRUE(T.OnItsReader("/held"));
    TRawConnection Beside(T.Port());
    EXPECT_EQ(Answer(Beside, "/beside"), "got 0");
    EXPECT_EQ(Answer(Kept, "/kept-beside"), "got 0");
    for (const char* Path : {"/beside", "/kept-beside"}) {
      SCOPED_TRACE(Path);
      EXPECT_NE(T.ReadOn(Path), T.ServedOn("/held")) << "read by the loop's other thread";
      EXPECT_NE(T.ServedOn(Path), T.ReadOn(Path)) << "served by a worker";
    }
    EXPECT_EQ(Held.ReadAvailable(), "");
    T.Gate("/held").Release();
    EXPECT_EQ(ParseRawReply(Held.ReadReply(10000)).Body, "got 0");
    // The connection served on the thread the loop left goes on as any
    // other, and the loop serves on its own thread again.
    EXPECT_EQ(Answer(Held, "/again"), "got 0");
    EXPECT_TRUE(Counted(4, 4)) << T.KeptConnections() << " kept, " << T.ConnectionsFrom("127.0.0.1")
                               << " open";
    const std::string After = HeldOnItsReader(T, Kept, "/held-after");
    ASSERT_FALSE(After.empty());
    T.Gate(After).Release();
    EXPECT_EQ(ParseRawReply(Kept.ReadReply(10000)).Body, "got 0");
    EXPECT_TRUE(Counted(4, 4)) << T.KeptConnections() << " kept, " << T.ConnectionsFrom("127.0.0.1")
                               << " open";
  }
  EXPECT_TRUE(Counted(0, 0)) << T.KeptConnections() << " kept, " << T.ConnectionsFrom("127.0.0.1")
                             << " open";
}

// A slow page served on the loop's thread, and another connection of that
// loop asking for a file (a new one, then one kept idle on the loop): the
// loop's other thread takes the loop over at once and answers the file in
// a few milliseconds, far sooner than any deadline of the loop would have
// made it, while the slow page still runs. Ten slow pages, one after the
// other, each beside one file.
TEST(ServedOnItsLoop, ASlowPageLeavesAnotherConnectionsFileUnderAFewMs) {
  const kx::TListenerOptions O = NothingDue();
  TOneLoop T(O);
  TRawConnection Page(T.Port()), Kept(T.Port());
  ASSERT_EQ(Answer(Kept, "/at-once/first"), "at once /at-once/first");
  // Every connection stays open to the end: a close is an event of the
  // loop too.
  std::vector<std::unique_ptr<TRawConnection>> New;
  std::vector<double> Ms;
  for (int Round = 0; Round < 10; ++Round) {
    SCOPED_TRACE(Round);
    const std::string Slow = HeldOnItsReader(T, Page, "/held-" + std::to_string(Round));
    ASSERT_FALSE(Slow.empty()) << "no slow page ran on the loop's thread";
    const std::string File = "/at-once/" + std::to_string(Round);
    const auto Asked = steady_clock::now();
    std::string Got;
    if (Round % 2 == 0) {
      New.push_back(std::make_unique<TRawConnection>(T.Port()));
      Got = Answer(*New.back(), File);
    } else {
      Got = Answer(Kept, File);
    }
    Ms.push_back(duration<double, std::milli>(steady_clock::now() - Asked).count());
    EXPECT_EQ(Got, "at once " + File);
    EXPECT_EQ(Page.ReadAvailable(), "") << "the slow page still runs";
    T.Gate(Slow).Release();
    EXPECT_EQ(ParseRawReply(Page.ReadReply(10000)).Body, "got 0");
  }
  std::sort(Ms.begin(), Ms.end());
  std::printf("a file beside a slow page on the loop's thread: %.2f ms median, %.2f ms most\n",
              Ms[Ms.size() / 2], Ms.back());
  EXPECT_LT(Ms[Ms.size() / 2], kx::test::ScaledMs(20));
  // Not the header deadline of its connection, nor the kept connection's.
  EXPECT_LT(Ms.back(), std::min(O.HeaderDeadlineMs, O.KeepAliveTimeoutMs));
}

// Nothing else comes while the loop's thread serves a slow page: the
// loop's deadlines still come, the tick's and a pending header's, when
// the spare takes the loop over at the first of them.
TEST(ServedOnItsLoop, TheLoopsDeadlinesComeWhileItsThreadServes) {
  std::atomic<int> Ticks{0};
  {
    // The test listener's tick, 50 ms.
    TOneLoop T(FastLimits(), [&] { ++Ticks; });
    TRawConnection Page(T.Port());
    ASSERT_TRUE(Page.Send(GetText("/held-tick")));
    ASSERT_TRUE(T.Gate("/held-tick").WaitEntered(1));
    ASSERT_TRUE(T.OnItsReader("/held-tick"));
    const int Before = Ticks.load();
    EXPECT_TRUE(WaitFor([&] { return Ticks.load() >= Before + 3; }, 5000)) << Ticks.load();
    T.Gate("/held-tick").Release();
    EXPECT_EQ(ParseRawReply(Page.ReadReply(10000)).Body, "got 0");
  }
  // The loop's spare asleep until the far tick first (the thread of a page
  // it took the loop from, back as the spare, which the probe's service on
  // its reader shows), then a header begun: its deadline is nearer than the
  // spare knows when the next page runs on the loop's thread.
  const kx::TListenerOptions O = NothingDue();
  TOneLoop T(O);
  TRawConnection Page(T.Port()), Other(T.Port());
  const std::string First = HeldOnItsReader(T, Page, "/held-first");
  ASSERT_FALSE(First.empty());
  ASSERT_EQ(Answer(Other, "/other"), "got 0");
  T.Gate(First).Release();
  ASSERT_EQ(ParseRawReply(Page.ReadReply(10000)).Body, "got 0");
  int Probes = 0;
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::string Probe = "/probe-" + std::to_string(++Probes);
        return Answer(Other, Probe) == "got 0" && T.OnItsReader(Probe);
      },
      10000));
  TRawConnection Late(T.Port());
  const auto Start = steady_clock::now();
  ASSERT_TRUE(Late.Send("GET / HTTP/1.1\r\n"));
  ASSERT_TRUE(WaitFor([&] { return T.PendingConnections() == 1; }, 5000));
  ASSERT_TRUE(Page.Send(GetText("/held-deadline")));
  ASSERT_TRUE(T.Gate("/held-deadline").WaitEntered(1));
  ASSERT_TRUE(T.OnItsReader("/held-deadline"));
  const std::string Got = Late.ReadUntilClosed(10000);
  EXPECT_EQ(StatusOf(Got), 408) << Got;
  EXPECT_GE(steady_clock::now() - Start, milliseconds(O.HeaderDeadlineMs));
  EXPECT_EQ(Page.ReadAvailable(), "") << "the slow page still runs";
  T.Gate("/held-deadline").Release();
  EXPECT_EQ(ParseRawReply(Page.ReadReply(10000)).Body, "got 0");
}

// The listener stops while its loop's thread serves a page: the stop
// waits for the page, whose client gets its answer, and then returns; the
// connection ends with it.
TEST(ServedOnItsLoop, TheStopLetsThePageOnTheLoopsThreadFinish) {
  TOneLoop T(NothingDue());
  TRawConnection Page(T.Port());
  ASSERT_TRUE(Page.Send(GetText("/held-stop")));
  THandlerGate& Gate = T.Gate("/held-stop");
  ASSERT_TRUE(Gate.WaitEntered(1));
  ASSERT_TRUE(T.OnItsReader("/held-stop"));
  std::atomic<bool> Stopped{false};
  std::thread Stopping([&] {
    T.Stop();
    Stopped = true;
  });
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_FALSE(Stopped.load()) << "the stop waits for the page";
  Gate.Release();
  EXPECT_EQ(ParseRawReply(Page.ReadReply(10000)).Body, "got 0");
  EXPECT_TRUE(Page.WaitClosed(10000));
  Stopping.join();
}

} // namespace
} // namespace kxtest
