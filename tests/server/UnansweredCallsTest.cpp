// One call into a database server that does not answer (its process
// stopped, or its link's packets dropped in a network namespace of the
// test's, which needs root), at the connection: a statement, a commit and
// an attach are each given up at the statement limit plus the grace, with
// EDatabaseNoAnswer; a close after the grace, and a second close of the
// same database at once. No thread stays in the client, and the server
// serves a new attachment as soon as the fault has passed.
#include "DatabaseServers.h"
#include "SessionFixture.h"
#include "TestWaits.h"

#include "base/SysUtils.h"
#include "data/DBEngine.h"
#include "db/Connection.h"
#include "db/Statement.h"
#include "db/StatementTimer.h"
#include "db/Transaction.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

namespace kxtest {
namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

constexpr int CallLimit = 1;

enum class TCall { Statement, Commit, Attach, Close };

struct TCallCase {
  const char* Name;
  TFault Fault;
  TCall Call;
  int Bound; // seconds until the call is given up
};

void PrintTo(const TCallCase& C, std::ostream* Os) {
  *Os << C.Name;
}

// One server for each fault, made by the first case that needs it; its
// faults are turned on and off by each case.
class DatabaseServerUnansweredCall : public ::testing::TestWithParam<TCallCase> {
protected:
  struct TShared {
    std::unique_ptr<TFaultyDatabaseServer> Server;
    std::string Path;
  };
  static void TearDownTestSuite() {
    for (TShared& S : Shared)
      S = {};
  }
  void SetUp() override {
    LoadEngine();
    TShared& S = Shared[GetParam().Fault == TFault::Stopped ? 0 : 1];
    if (!S.Server) {
      const std::string Name = std::string("unanswered-call-") +
                               (GetParam().Fault == TFault::Stopped ? "stopped" : "net");
      S.Server = std::make_unique<TFaultyDatabaseServer>(Name, GetParam().Fault);
      if (S.Server->Skipped().empty()) S.Path = BuildDemoDatabase(Name);
    }
    if (!S.Server->Skipped().empty()) GTEST_SKIP() << S.Server->Skipped();
    Faulty = S.Server.get();
    Path = S.Path;
  }
  void TearDown() override {
    if (Faulty) Faulty->EndFault();
  }

  std::unique_ptr<kx::TFbConnection> Attached() {
    auto C = std::make_unique<kx::TFbConnection>(kx::DBClient());
    C->DatabaseName = Faulty->Server()->Database(Path);
    C->Password = Faulty->Server()->Password();
    C->StatementTimeLimit = CallLimit;
    C->Open();
    return C;
  }

  static TShared Shared[2];
  TFaultyDatabaseServer* Faulty = nullptr;
  std::string Path;
};

DatabaseServerUnansweredCall::TShared DatabaseServerUnansweredCall::Shared[2];

TEST_P(DatabaseServerUnansweredCall, IsGivenUpAtItsBound) {
  const TCallCase& Case = GetParam();
  std::unique_ptr<kx::TFbConnection> C = Attached(), Other = Attached();
  kx::TFbTransaction Write(*C);
  Write.Params = {"isc_tpb_write", "isc_tpb_read_committed", "isc_tpb_rec_version",
                  "isc_tpb_nowait"};
  if (Case.Call == TCall::Commit)
    C->ExecuteDirect("update kx_main set lastmodified = lastmodified", &Write);
  if (Case.Call == TCall::Statement) Write.StartTransaction();
  std::unique_ptr<kx::TFbConnection> Fresh; // for the attach
  std::function<void()> Call;
  switch (Case.Call) {
  case TCall::Statement:
    Call = [&] {
      kx::TFbStatement S(*C);
      S.Prepare(Write, "select count(*) from rdb$relations");
    };
    break;
  case TCall::Commit:
    Call = [&] { Write.Commit(); };
    break;
  case TCall::Attach:
    Call = [&] {
      Fresh = std::make_unique<kx::TFbConnection>(kx::DBClient());
      Fresh->DatabaseName = C->DatabaseName;
      Fresh->Password = C->Password;
      Fresh->StatementTimeLimit = CallLimit;
      Fresh->Open();
    };
    break;
  case TCall::Close:
    Call = [&] { C->Close(); };
    break;
  }

  Faulty->BeginFault();
  const auto Start = TClock::now();
  bool NoAnswer = false;
  try {
    Call();
  } catch (const kx::EDatabaseNoAnswer& E) {
    NoAnswer = true;
    EXPECT_EQ(std::string(E.what()),
              kx::Format(kx::rsdatabasenoanswer.Text(), {int64_t(Case.Bound)}));
  } catch (const std::exception& E) {
    // A close raises what the detach of an attachment given up says.
    if (Case.Call != TCall::Close) ADD_FAILURE() << E.what();
  }
  const auto Took = TClock::now() - Start;
  EXPECT_GE(Took, std::chrono::seconds(Case.Bound) - 100ms) << "it did not wait for its bound";
  EXPECT_LE(Took, kx::test::Scaled(std::chrono::seconds(Case.Bound + 2)));
  if (Case.Call == TCall::Close) {
    EXPECT_FALSE(C->Connected());
    // The database did not answer the first close: the next one of it
    // does not wait.
    const auto Second = TClock::now();
    try {
      Other->Close();
    } catch (const std::exception&) {
    }
    EXPECT_LE(TClock::now() - Second, kx::test::Scaled(1s));
    EXPECT_TRUE(kx::DatabaseNotAnswering(C->DatabaseName));
  } else {
    EXPECT_TRUE(NoAnswer);
    EXPECT_TRUE(Case.Call == TCall::Attach ? !Fresh->Connected() : C->NoAnswer());
  }
  int Left = -1;
  EXPECT_TRUE(WaitFor([&] { return (Left = Faulty->ThreadsWaiting()) == 0; }, 5000))
      << Left << " threads still wait for the server";

  Faulty->EndFault();
  // The server is back: an attachment made now works, and clears the
  // database's mark.
  std::unique_ptr<kx::TFbConnection> After;
  ASSERT_TRUE(WaitFor(
      [&] {
        try {
          After = Attached();
          return true;
        } catch (const std::exception&) {
          return false;
        }
      },
      15000));
  // Unbounded: just after the fault a loaded machine's server may take
  // longer than the one second the faulty calls were held to.
  After->StatementTimeLimit = 0;
  kx::TFbTransaction Read(*After);
  kx::TFbStatement S(*After);
  S.Prepare(Read, "select count(*) from rdb$relations");
  S.Execute(Read);
  EXPECT_TRUE(S.Fetch());
  EXPECT_FALSE(kx::DatabaseNotAnswering(C->DatabaseName));
  // A connection given up closes at once, whatever its server does.
  const auto Closing = TClock::now();
  C.reset();
  EXPECT_LE(TClock::now() - Closing, kx::test::Scaled(1s));
}

constexpr int Grace = kx::NoAnswerGrace;

INSTANTIATE_TEST_SUITE_P(
    , DatabaseServerUnansweredCall,
    ::testing::Values(
        TCallCase{"StatementOfAStoppedServer", TFault::Stopped, TCall::Statement,
                  CallLimit + Grace},
        TCallCase{"CommitOfAStoppedServer", TFault::Stopped, TCall::Commit, CallLimit + Grace},
        TCallCase{"AttachToAStoppedServer", TFault::Stopped, TCall::Attach, CallLimit + Grace},
        TCallCase{"CloseOfAStoppedServer", TFault::Stopped, TCall::Close, Grace},
        TCallCase{"StatementOverALostLink", TFault::Unreachable, TCall::Statement,
                  CallLimit + Grace},
        TCallCase{"CommitOverALostLink", TFault::Unreachable, TCall::Commit, CallLimit + Grace},
        TCallCase{"AttachOverALostLink", TFault::Unreachable, TCall::Attach, CallLimit + Grace},
        TCallCase{"CloseOverALostLink", TFault::Unreachable, TCall::Close, Grace}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The server's stop gives up the calls its requests still make after
// their time (GiveUpCalls): a commit without a limit that the stopped
// server does not answer fails at once, as one it did not answer, and a
// call begun on the connection afterwards has the grace as its bound.
TEST(DatabaseServerUnansweredStopCall, IsGivenUpAtOnceAndLaterOnesAfterTheGrace) {
  LoadEngine();
  TFaultyDatabaseServer Faulty("unanswered-stop-call", TFault::Stopped);
  const std::string Path = BuildDemoDatabase("unanswered-stop-call");
  auto Attached = [&] {
    auto C = std::make_unique<kx::TFbConnection>(kx::DBClient());
    C->DatabaseName = Faulty.Server()->Database(Path);
    C->Password = Faulty.Server()->Password();
    C->Open(); // no StatementTimeLimit: nothing but a close is bounded
    return C;
  };
  std::unique_ptr<kx::TFbConnection> C = Attached(), Idle = Attached();
  kx::TFbTransaction Write(*C);
  Write.Params = {"isc_tpb_write", "isc_tpb_read_committed", "isc_tpb_rec_version",
                  "isc_tpb_nowait"};
  C->ExecuteDirect("update kx_main set lastmodified = lastmodified", &Write);

  Faulty.BeginFault();
  std::string Error;
  TClock::time_point Failed;
  std::thread Committing([&] {
    try {
      Write.Commit();
    } catch (const std::exception& E) {
      Error = E.what();
    }
    Failed = TClock::now();
  });
  // The commit waits for the server: nothing bounds it.
  ASSERT_TRUE(WaitFor([&] { return Faulty.ThreadsWaiting() > 0; }, 5000));
  std::this_thread::sleep_for(1s);
  EXPECT_GT(Faulty.ThreadsWaiting(), 0) << "the commit did not wait";
  const auto GivenUp = TClock::now();
  kx::GiveUpCalls(*C);
  kx::GiveUpCalls(*Idle);
  Committing.join();
  EXPECT_LE(Failed - GivenUp, kx::test::Scaled(1s));
  EXPECT_TRUE(C->NoAnswer());
  EXPECT_EQ(Error.rfind("The database did not answer within ", 0), 0u) << Error;

  // A call on a connection whose calls were given up, begun afterwards.
  const auto Start = TClock::now();
  bool NoAnswer = false;
  try {
    Idle->ExecuteDirect("update kx_main set lastmodified = lastmodified");
  } catch (const kx::EDatabaseNoAnswer& E) {
    NoAnswer = true;
    EXPECT_EQ(std::string(E.what()),
              kx::Format(kx::rsdatabasenoanswer.Text(), {int64_t(kx::NoAnswerGrace)}));
  }
  const auto Took = TClock::now() - Start;
  EXPECT_TRUE(NoAnswer);
  EXPECT_GE(Took, std::chrono::seconds(kx::NoAnswerGrace) - 100ms);
  EXPECT_LE(Took, kx::test::Scaled(std::chrono::seconds(kx::NoAnswerGrace + 2)));
  int Left = -1;
  EXPECT_TRUE(WaitFor([&] { return (Left = Faulty.ThreadsWaiting()) == 0; }, 5000))
      << Left << " threads still wait for the server";
  // Both close at once.
  const auto Closing = TClock::now();
  C.reset();
  Idle.reset();
  EXPECT_LE(TClock::now() - Closing, kx::test::Scaled(1s));
}

} // namespace
} // namespace kxtest
