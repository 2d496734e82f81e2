// A database server that stops answering while sessions save and read:
// its process stopped (SIGSTOP) for longer than a statement may take, or
// every packet of its link dropped (a network namespace of the test's own,
// which needs root). Every request is answered within the statement limit
// plus the grace, the log names the connection, no thread is left waiting
// in the Firebird client once the fault has passed, the service is back
// within seconds of its end, and no save that was acknowledged is lost.
// And the web server's stop (SIGTERM) while its database server is
// stopped ends the process within the stop's bound.
#include "DatabaseServers.h"
#include "SessionFixture.h"
#include "TestWaits.h"

#include "base/SysUtils.h"
#include "db/StatementTimer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace kxtest {
namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// The statement limit of the web server under test, in seconds: every call
// into the database is cancelled past it and given up the grace later.
constexpr int Limit = 2;
constexpr int Bound = Limit + kx::NoAnswerGrace;

constexpr int Savers = 8, Readers = 2;

struct TFaultCase {
  const char* Name;
  TFault Fault;
};

void PrintTo(const TFaultCase& C, std::ostream* Os) {
  *Os << C.Name;
}

// One request's times and status.
struct TRequestTime {
  TClock::time_point Start, End;
  int Status = 0;
  bool Answered() const { return Status != 0; }
};

// What the clients saw, kept under its lock.
struct TLoadRecord {
  std::mutex Lock;
  std::vector<TRequestTime> Requests;
  std::vector<std::string> Unexpected;
  int NoAnswerReplies = 0;
  // Per saver: the number of its last save answered 222, and when the
  // first one began after the fault's end (for the service's return).
  int Acked[Savers] = {};
  TClock::time_point FirstSaveAfter[Savers] = {};
  TClock::time_point FirstReadAfter[Readers] = {};
};

class DatabaseServerUnanswered : public ::testing::TestWithParam<TFaultCase> {
protected:
  void SetUp() override {
    LoadEngine();
    const std::string Name = std::string("unanswered-") + GetParam().Name;
    Faulty = std::make_unique<TFaultyDatabaseServer>(Name, GetParam().Fault);
    if (!Faulty->Skipped().empty()) GTEST_SKIP() << Faulty->Skipped();
    Server = Faulty->Server();
    Path = BuildDemoDatabase(Name);
    Web = std::make_unique<TInProcessServer>("unanswered", Server->Section("demo", Path),
                                             "QueryTimeLimit=" + std::to_string(Limit) +
                                                 "\nDebugMode=0\n");
  }
  void TearDown() override {
    if (Faulty && Server) Faulty->EndFault();
    Web.reset();
    Faulty.reset();
  }

  std::unique_ptr<TFaultyDatabaseServer> Faulty;
  TDatabaseServer* Server = nullptr;
  std::string Path;
  std::unique_ptr<TInProcessServer> Web;
};

TEST_P(DatabaseServerUnanswered, EveryRequestIsAnsweredInTimeAndNothingAcknowledgedIsLost) {
  // Sized once, before the load: the longest a request may take on this
  // machine, and a fault that lasts well past it.
  const auto Longest = kx::test::Scaled(std::chrono::seconds(Bound + 3));
  const auto FaultTime = Longest + 4s;
  const auto ServiceBack = kx::test::Scaled(15s);
  // A request that outlasts twice its bound counts as unanswered, and the
  // clients go on (each its next request).
  constexpr int ReplyTimeoutMs = (Bound + 3) * 2000;
  const std::string NoAnswer = kx::Format(kx::rsdatabasenoanswer.Text(), {int64_t(Bound)});

  TLoadRecord Record;
  std::atomic<bool> Stop{false};
  std::atomic<bool> FaultOver{false};
  TClock::time_point FaultEnd{};
  auto Timed = [&](auto&& Request) {
    TRequestTime T;
    T.Start = TClock::now();
    THttpReply R;
    try {
      R = Request();
    } catch (const std::exception&) {
      R.Status = 0; // no connection to the web server at all
    }
    T.End = TClock::now();
    T.Status = R.Status;
    std::lock_guard L(Record.Lock);
    Record.Requests.push_back(T);
    if (R.Body.find(NoAnswer) != std::string::npos) ++Record.NoAnswerReplies;
    return std::make_pair(R, T);
  };
  auto Unexpected = [&](const std::string& What) {
    std::lock_guard L(Record.Lock);
    if (Record.Unexpected.size() < 8) Record.Unexpected.push_back(What);
  };
  auto LogIn = [&](TBrowser& B) {
    const auto [Login, T] = Timed([&] {
      B.Get("/demo/");
      return B.Login("demo", "admin", "admin");
    });
    return Login.Status == 222;
  };
  std::vector<std::thread> Clients;
  for (int W = 0; W < Savers; ++W)
    Clients.emplace_back([&, W] {
      // Each from an address of its own: one address holds few sessions.
      TBrowser B(Web->Port(), "127.0.0." + std::to_string(40 + W));
      B.SetReplyTimeout(ReplyTimeoutMs);
      TCustomerEdit E{B, W + 2, ""};
      bool LoggedIn = false;
      for (int N = 1; !Stop; ++N) {
        if (!LoggedIn && !(LoggedIn = LogIn(B))) continue;
        const auto [Page, OpenTime] = Timed([&] { return E.Open(); });
        // The login page: the session is gone.
        if (Page.Body.find("loginform") != std::string::npos) LoggedIn = false;
        if (Page.Status != 200 || E.Token.empty()) continue;
        const auto [Changed, ChangeTime] = Timed(
            [&] { return E.Change("f201=Saved-" + std::to_string(W) + "-" + std::to_string(N)); });
        if (Changed.Status != 222) continue;
        const auto [Saved, SaveTime] = Timed([&] { return E.Save(); });
        if (Saved.Status == 222) {
          std::lock_guard L(Record.Lock);
          Record.Acked[W] = N;
          if (FaultOver && SaveTime.Start >= FaultEnd &&
              Record.FirstSaveAfter[W] == TClock::time_point{})
            Record.FirstSaveAfter[W] = SaveTime.End;
        } else if (Saved.Status == 0) {
          Unexpected("saver " + std::to_string(W) + ": a save was not answered");
        }
      }
    });
  for (int R = 0; R < Readers; ++R)
    Clients.emplace_back([&, R] {
      TBrowser B(Web->Port(), "127.0.0." + std::to_string(60 + R));
      B.SetReplyTimeout(ReplyTimeoutMs);
      bool LoggedIn = false;
      while (!Stop) {
        if (!LoggedIn && !(LoggedIn = LogIn(B))) continue;
        const auto [List, T] = Timed([&] { return B.Get("/demo/?fm=2"); });
        if (List.Body.find("loginform") != std::string::npos) LoggedIn = false;
        std::lock_guard L(Record.Lock);
        if (List.Status == 200 && FaultOver && T.Start >= FaultEnd &&
            Record.FirstReadAfter[R] == TClock::time_point{})
          Record.FirstReadAfter[R] = T.End;
      }
    });
  auto EverySaverAcked = [&] {
    std::lock_guard L(Record.Lock);
    return std::all_of(std::begin(Record.Acked), std::end(Record.Acked),
                       [](int N) { return N > 0; });
  };
  const bool Warm = WaitFor(EverySaverAcked, 60000);
  EXPECT_TRUE(Warm) << "not every saver saved before the fault";

  const auto FaultStart = TClock::now();
  Faulty->BeginFault();
  std::this_thread::sleep_for(FaultTime);
  // Requests still waiting when the fault ends are counted with the fault.
  const int WaitingAtEnd = Faulty->ThreadsWaiting();
  FaultEnd = TClock::now();
  FaultOver = true;
  Faulty->EndFault();
  auto BackEverywhere = [&] {
    std::lock_guard L(Record.Lock);
    return std::none_of(std::begin(Record.FirstSaveAfter), std::end(Record.FirstSaveAfter),
                        [](TClock::time_point T) { return T == TClock::time_point{}; }) &&
           std::none_of(std::begin(Record.FirstReadAfter), std::end(Record.FirstReadAfter),
                        [](TClock::time_point T) { return T == TClock::time_point{}; });
  };
  const bool Back = WaitFor(BackEverywhere, 60000);
  Stop = true;
  for (std::thread& T : Clients)
    T.join();

  std::lock_guard L(Record.Lock);
  for (const std::string& U : Record.Unexpected)
    ADD_FAILURE() << U;
  // The longest request that overlapped the fault, and those unanswered.
  TClock::duration LongestSeen{};
  int Unanswered = 0;
  for (const TRequestTime& T : Record.Requests) {
    if (T.End < FaultStart || T.Start > FaultEnd) continue;
    LongestSeen = std::max(LongestSeen, T.End - T.Start);
    if (!T.Answered()) ++Unanswered;
  }
  const auto LongestMs = std::chrono::duration_cast<std::chrono::milliseconds>(LongestSeen);
  TClock::duration Return{};
  for (TClock::time_point T : Record.FirstSaveAfter)
    Return = std::max(Return, T - FaultEnd);
  for (TClock::time_point T : Record.FirstReadAfter)
    Return = std::max(Return, T - FaultEnd);
  std::printf("[ figures  ] %s: longest request %lld ms (limit %d s + grace %d s), %d "
              "unanswered, %d said the database did not answer; %d threads waiting for the "
              "database at the fault's end; every client served again %lld ms after it\n",
              GetParam().Name, static_cast<long long>(LongestMs.count()), Limit, kx::NoAnswerGrace,
              Unanswered, Record.NoAnswerReplies, WaitingAtEnd,
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(Return).count()));
  std::fflush(stdout);
  EXPECT_LE(LongestMs, Longest) << "a request waited longer than the limit plus the grace";
  EXPECT_EQ(Unanswered, 0);
  EXPECT_GT(Record.NoAnswerReplies, 0) << "no request said that the database did not answer";

  // Service back: every client is served again soon after the fault.
  EXPECT_TRUE(Back) << "not every client was served again after the fault";
  for (int W = 0; W < Savers; ++W) {
    if (Record.FirstSaveAfter[W] != TClock::time_point{}) {
      EXPECT_LE(Record.FirstSaveAfter[W] - FaultEnd, ServiceBack) << "saver " << W;
    }
  }
  for (int R = 0; R < Readers; ++R) {
    if (Record.FirstReadAfter[R] != TClock::time_point{}) {
      EXPECT_LE(Record.FirstReadAfter[R] - FaultEnd, ServiceBack) << "reader " << R;
    }
  }

  // No thread is left waiting for the database.
  int Left = -1;
  EXPECT_TRUE(WaitFor([&] { return (Left = Faulty->ThreadsWaiting()) == 0; }, 10000))
      << Left << " threads still wait for the database";

  // Nothing acknowledged is lost: each record holds its saver's last
  // acknowledged save or a later one.
  for (int W = 0; W < Savers; ++W) {
    std::string Out;
    ASSERT_EQ(Server->Isql(Path,
                           "set heading off;\nselect f201 from t2 where id = " +
                               std::to_string(W + 2) + ";\n",
                           &Out),
              0)
        << Out;
    const std::string Prefix = "Saved-" + std::to_string(W) + "-";
    const size_t At = Out.find(Prefix);
    ASSERT_NE(At, std::string::npos) << Out;
    EXPECT_GE(std::atoi(Out.c_str() + At + Prefix.size()), Record.Acked[W]) << "saver " << W;
  }
  const std::string Log = Web->Folder().Log();
  EXPECT_NE(Log.find("Connection demo: the database did not answer"), std::string::npos) << Log;
}

INSTANTIATE_TEST_SUITE_P(, DatabaseServerUnanswered,
                         ::testing::Values(TFaultCase{"ServerStopped", TFault::Stopped},
                                           TFaultCase{"PacketsDropped", TFault::Unreachable}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// --- the web server's stop while its database does not answer ---

struct TStopCase {
  const char* Name;
  int QueryTimeLimit;
  bool SaveRunning; // a save waits for the database at the stop
};

void PrintTo(const TStopCase& C, std::ostream* Os) {
  *Os << C.Name;
}

// kxwebsrv stopped (SIGTERM) while its database server is stopped: the
// closes of its idle sessions do not each wait out the grace, and a save
// that nothing bounds (QueryTimeLimit=0) is given up once the stop's 60 s
// for the running requests have passed, and answered so. The process ends.
class DatabaseServerUnansweredStop : public ::testing::TestWithParam<TStopCase> {};

TEST_P(DatabaseServerUnansweredStop, EndsWithinItsBound) {
  const TStopCase& Case = GetParam();
  LoadEngine();
  const std::string Name = std::string("unanswered-stop-") + Case.Name;
  TFaultyDatabaseServer Faulty(Name, TFault::Stopped);
  const std::string Path = BuildDemoDatabase(Name);
  TWebProcess Web(Name, Faulty.Server()->Section("demo", Path),
                  "QueryTimeLimit=" + std::to_string(Case.QueryTimeLimit) + "\n");
  ASSERT_TRUE(Web.Process->WaitListening(Web.Port)) << Web.Process->Output();
  std::vector<std::unique_ptr<TBrowser>> Sessions;
  for (int I = 0; I < 4; ++I) {
    Sessions.push_back(std::make_unique<TBrowser>(Web.Port, "127.0.0." + std::to_string(70 + I)));
    ASSERT_EQ(LogInToDemo(*Sessions.back()), "?fm=2");
  }
  TCustomerEdit Edit{*Sessions[0], 3, ""};
  ASSERT_EQ(Edit.Open().Status, 200);
  ASSERT_EQ(Edit.Change("f201=Saved at the stop").Status, 222);

  Faulty.BeginFault();
  std::future<THttpReply> Saving;
  if (Case.SaveRunning) {
    Saving = std::async(std::launch::async, [&] { return Edit.Save(); });
    std::this_thread::sleep_for(kx::test::Scaled(1s));
  }
  const auto Start = TClock::now();
  const int Status = Web.Process->StopWith(SIGTERM, 120000);
  const auto Took = std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - Start);
  std::printf("[ figures  ] %s: the stop took %lld ms\n", Case.Name,
              static_cast<long long>(Took.count()));
  std::fflush(stdout);
  EXPECT_EQ(Status, 0) << "the server did not end by itself\n" << Web.Process->Output();
  // The requests' time, then the give-up and the closes.
  const auto Bound = Case.SaveRunning
                         ? 60s + kx::test::Scaled(5s)
                         : kx::test::Scaled(std::chrono::seconds(kx::NoAnswerGrace + 3));
  EXPECT_LE(Took, Bound);
  if (Case.SaveRunning) {
    EXPECT_GE(Took, 59s) << "the save was given up before the stop's 60 s";
    const THttpReply R = Saving.get();
    EXPECT_EQ(ErrorText(R).rfind("The database did not answer within ", 0), 0u)
        << R.Status << " " << R.Body;
    EXPECT_NE(Web.Folder->Log().find("Connection demo: the database did not answer within"),
              std::string::npos)
        << Web.Folder->Log();
  }
}

INSTANTIATE_TEST_SUITE_P(, DatabaseServerUnansweredStop,
                         ::testing::Values(TStopCase{"IdleSessions", Limit, false},
                                           TStopCase{"ASaveWithoutALimit", 0, true}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
} // namespace kxtest
