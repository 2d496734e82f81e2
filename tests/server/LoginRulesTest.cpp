// The login's own rules without a server: the password digest comparison,
// the user check against a design's users, the brake on guessing per pair of
// address and user.
#include "SessionFixture.h"
#include "TestWaits.h"

#include "base/FileText.h"
#include "base/Logger.h"
#include "data/Session.h"
#include "model/KxUsers.h"
#include "server/Login.h"
#include "server/LoginThrottle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <vector>

namespace kx {
namespace {

const std::string AdminDigest = "21232f297a57a5a743894a0e4a801fc3"; // md5("admin")

TEST(LoginDigest, OnlyTheExactLowerCaseDigestMatches) {
  struct TCase {
    std::string Stored;
    std::string Typed;
    bool Ok;
  } Cases[] = {
      {AdminDigest, "admin", true},
      {"21232F297A57A5A743894A0E4A801FC3", "admin", false}, // upper-case never matches
      {"21232f297a57a5a743894a0e4a801fC3", "admin", false},
      {AdminDigest, "Admin", false},
      {AdminDigest, "admin ", false},
      {AdminDigest.substr(0, 31), "admin", false},
      {AdminDigest + "0", "admin", false},
      {"", "", false},
      {"d41d8cd98f00b204e9800998ecf8427e", "", true}, // md5 of the empty text
      {Md5Hex("пароль"), "пароль", true},             // the UTF-8 bytes
  };
  for (auto& C : Cases)
    EXPECT_EQ(LoginDigestMatches(C.Stored, C.Typed), C.Ok) << C.Stored << " / " << C.Typed;
}

TEST(CheckUser, NamesIgnoreCaseAndDigestsDoNot) {
  TkxUserManager M;
  M.Users.LoadFromString("<users><user id=\"1\" name=\"admin\" password=\"" + AdminDigest +
                         "\" roleid=\"1\"/><user id=\"2\" name=\"Ölga\" password=\"" + Md5Hex("x") +
                         "\" roleid=\"2\"/><user id=\"3\" name=\"upper\" "
                         "password=\"21232F297A57A5A743894A0E4A801FC3\" roleid=\"2\"/></users>");
  struct TCase {
    const char* Name;
    const char* Pwd;
    int32_t Id;
  } Cases[] = {
      {"admin", "admin", 1},
      {"ADMIN", "admin", 1},
      {"admin", "ADMIN", LoginFailedId},
      {"ölga", "x", 2},
      {"ÖLGA", "x", 2},
      {"nobody", "admin", LoginFailedId},
      {"", "", LoginFailedId},
      {"upper", "admin", LoginFailedId},
  };
  for (auto& C : Cases)
    EXPECT_EQ(CheckUser(M, C.Name, C.Pwd), C.Id) << C.Name << " / " << C.Pwd;
}

TEST(CheckUser, ADesignWithoutUsersAdmitsAnyone) {
  TkxUserManager M;
  EXPECT_EQ(CheckUser(M, "", ""), AnonymousUserId);
  EXPECT_EQ(CheckUser(M, "whoever", "whatever"), AnonymousUserId);
}

using namespace std::chrono_literals;

// One login of a pair at a time, as the server asks the throttle: Begin,
// then the outcome. Ok: admitted; then 'f' (wrong password, Delay is the
// answer's wait), 's' (right) or 'n' (no outcome: the database failed).
struct TThrottleStep {
  std::chrono::milliseconds At;
  const char* Address;
  const char* User;
  bool Ok;
  char Outcome;
  std::chrono::milliseconds Delay;
};

void RunSteps(TLoginThrottle& T, const std::vector<TThrottleStep>& Steps) {
  const auto T0 = TLoginThrottle::TClock::now();
  for (size_t I = 0; I < Steps.size(); ++I) {
    const TThrottleStep& S = Steps[I];
    SCOPED_TRACE("step " + std::to_string(I + 1) + ": " + S.Address + "/" + S.User);
    TLoginThrottle::TAttempt A = T.Begin(S.Address, S.User, T0 + S.At);
    ASSERT_EQ(bool(A), S.Ok);
    if (!A) continue;
    if (S.Outcome == 'f') {
      EXPECT_EQ(A.Failed(T0 + S.At), S.Delay);
    } else if (S.Outcome == 's') {
      A.Succeeded();
    }
  }
}

TEST(LoginThrottle, OnePairOneCheckAtATimeAndAGrowingDelay) {
  TLoginThrottle T({200ms, 1000ms, 300s, 16});
  RunSteps(T, {
                  {0ms, "10.0.0.1", "admin", true, 'f', 200ms},
                  {100ms, "10.0.0.1", "admin", false, 0, {}},     // inside the delay
                  {100ms, "10.0.0.1", "ADMIN", false, 0, {}},     // the same user
                  {100ms, "10.0.0.1", "clerk", true, 'f', 200ms}, // another user
                  {100ms, "10.0.0.2", "admin", true, 'f', 200ms}, // another address
                  {200ms, "10.0.0.1", "admin", true, 'f', 400ms},
                  {600ms, "10.0.0.1", "admin", true, 'f', 800ms},
                  {1400ms, "10.0.0.1", "admin", true, 'f', 1000ms}, // the cap
                  {2400ms, "10.0.0.1", "admin", true, 'f', 1000ms},
              });
  EXPECT_EQ(T.Failures("10.0.0.1", "Admin"), 5);
}

TEST(LoginThrottle, ARunningAttemptHoldsItsPairOnly) {
  TLoginThrottle T({200ms, 1000ms, 300s, 16});
  const auto Now = TLoginThrottle::TClock::now();
  {
    TLoginThrottle::TAttempt Running = T.Begin("a", "admin", Now);
    ASSERT_TRUE(Running);
    EXPECT_FALSE(T.Begin("a", "Admin", Now));
    EXPECT_TRUE(T.Begin("a", "clerk", Now));
    EXPECT_TRUE(T.Begin("b", "admin", Now));
  }
  // Ended without an outcome: nothing counted, nothing kept.
  EXPECT_EQ(T.Count(), 0u);
  EXPECT_TRUE(T.Begin("a", "admin", Now));
}

// Logins of a pair that arrive while its attempt runs wait for its outcome:
// after a success each takes its turn, after a failure all are refused (the
// delay runs); past the waiters allowed or the wait they are refused.
TEST(LoginThrottle, LoginsWaitForTheRunningAttempt) {
  struct TCase {
    const char* Name;
    char Outcome; // of the running attempt: 's' success, 'f' failure, '-' none yet
    int MaxWaiters;
    std::chrono::milliseconds MaxWait;
    int Waiters;  // logins that wait
    int Admitted; // of those
  } Cases[] = {
      {"SuccessLetsEachTakeItsTurn", 's', 8, 600s, 3, 3},
      {"FailureRefusesThemAll", 'f', 8, 600s, 3, 0},
      {"NoOutcomeLetsEachTakeItsTurn", '-', 8, 600s, 3, 3},
      {"TheWaitIsBounded", 'x', 8, 50ms, 2, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // A delay no waiter outlives, however slow the machine.
    TLoginThrottleOptions O{600s, 600s, 3600s, 16};
    O.MaxWaiters = C.MaxWaiters;
    O.MaxWait = C.MaxWait;
    TLoginThrottle T(O);
    TLoginThrottle::TAttempt Running = T.Begin("a", "admin");
    ASSERT_TRUE(Running);
    std::vector<std::future<bool>> Waiting;
    for (int I = 0; I < C.Waiters; ++I)
      Waiting.push_back(std::async(std::launch::async, [&] {
        TLoginThrottle::TAttempt A = T.BeginWaiting("a", "Admin");
        const bool Admitted = bool(A);
        if (Admitted) A.Succeeded();
        return Admitted;
      }));
    if (C.Outcome != 'x') {
      ASSERT_TRUE(kxtest::WaitFor([&] { return T.Waiting("a", "admin") == C.Waiters; }, 60000));
      // Another pair does not wait.
      EXPECT_TRUE(T.BeginWaiting("a", "clerk"));
    }
    if (C.Outcome == 's') Running.Succeeded();
    if (C.Outcome == 'f') Running.Failed();
    if (C.Outcome == '-') Running = {};
    int Admitted = 0;
    for (auto& W : Waiting)
      Admitted += W.get();
    EXPECT_EQ(Admitted, C.Admitted);
    EXPECT_EQ(T.Waiting("a", "admin"), 0);
  }
}

TEST(LoginThrottle, PastTheWaitersAllowedALoginIsRefusedAtOnce) {
  TLoginThrottleOptions O{200ms, 1000ms, 300s, 16};
  O.MaxWaiters = 2;
  O.MaxWait = 600s; // a waiting login would outlast the test
  TLoginThrottle T(O);
  TLoginThrottle::TAttempt Running = T.Begin("a", "admin");
  std::vector<std::future<bool>> Waiting;
  for (int I = 0; I < 2; ++I)
    Waiting.push_back(std::async(std::launch::async, [&] {
      TLoginThrottle::TAttempt A = T.BeginWaiting("a", "admin");
      return bool(A);
    }));
  ASSERT_TRUE(kxtest::WaitFor([&] { return T.Waiting("a", "admin") == 2; }, 60000));
  EXPECT_FALSE(T.BeginWaiting("a", "admin"));
  Running = {};
  for (auto& W : Waiting)
    EXPECT_TRUE(W.get());
}

TEST(LoginThrottle, ASuccessClearsOnlyItsOwnPair) {
  TLoginThrottle T({200ms, 3200ms, 300s, 16});
  RunSteps(T, {
                  {0ms, "a", "admin", true, 'f', 200ms},
                  {200ms, "a", "admin", true, 'f', 400ms},
                  {300ms, "a", "clerk", true, 's', {}},
                  {600ms, "a", "admin", true, 'f', 800ms}, // still counted
                  {1400ms, "a", "admin", true, 's', {}},
                  {1400ms, "a", "admin", true, 'f', 200ms}, // afresh
              });
}

TEST(LoginThrottle, ForgetsQuietPairs) {
  TLoginThrottle T({200ms, 3200ms, 300s, 16});
  RunSteps(T, {
                  {0ms, "a", "u", true, 'f', 200ms},
                  {1s, "a", "u", true, 'f', 400ms},
                  {300s, "a", "u", true, 'f', 800ms},
                  {600s, "a", "u", true, 'f', 200ms},
              });
}

TEST(LoginThrottle, TheTableStaysBounded) {
  TLoginThrottle T({200ms, 3200ms, 300s, 8});
  const auto Now = TLoginThrottle::TClock::now();
  for (int I = 0; I < 100; ++I)
    T.Begin("addr" + std::to_string(I), "u", Now).Failed(Now + std::chrono::seconds(I));
  EXPECT_LE(T.Count(), 8u);
  // The newest pairs are the ones kept.
  EXPECT_EQ(T.Failures("addr99", "u"), 1);
  EXPECT_EQ(T.Failures("addr0", "u"), 0);
  // Names beyond any real length share their pair.
  const std::string Long(300, 'x');
  TLoginThrottle::TAttempt First = T.Begin("a", Long + "1", Now);
  ASSERT_TRUE(First);
  EXPECT_FALSE(T.Begin("a", Long + "2", Now)) << "the first one runs";
  TLoginThrottle None({200ms, 3200ms, 300s, 0});
  EXPECT_EQ(None.Begin("x", "u", Now).Failed(Now), 200ms);
  EXPECT_EQ(None.Count(), 0u);
}

} // namespace
} // namespace kx
