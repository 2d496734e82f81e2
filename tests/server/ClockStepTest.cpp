// A step of the system clock under a running server: the server process
// runs under libfaketime (Debian's), whose wall clock the test moves a day
// forward and then two hours back while the monotonic clock runs on, as
// an administrator's date or a corrected clock moves a real one. No session
// ends and no edit in progress is lost; the log's times follow the wall
// clock.
#include "SessionFixture.h"
#include "TextChecks.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kxtest {
namespace {

namespace fs = std::filesystem;

// Debian's libfaketime, in the machine's multiarch folder; empty when it is
// not installed.
std::string FakeTimeLibrary() {
  std::error_code Ec;
  for (const fs::directory_entry& E : fs::directory_iterator("/usr/lib", Ec)) {
    const fs::path Lib = E.path() / "faketime" / "libfaketime.so.1";
    if (fs::exists(Lib, Ec)) return Lib.string();
  }
  return {};
}

TEST(ClockStep, ADayForwardOrTwoHoursBackEndsNoSessionAndLosesNoEdit) {
  const std::string FakeTime = FakeTimeLibrary();
  if (FakeTime.empty()) GTEST_SKIP() << "needs Debian's libfaketime (scripts/packages.txt)";
  const std::string Db = BuildDemoDatabase("clockstep");
  const int Port = FreePort();
  TAppFolder Folder("clockstep", "[Server]\nPort=" + std::to_string(Port) +
                                     "\nLanguage=en\nDebugMode=1\n\n[demo]\nDatabase=" + Db +
                                     "\nSessionTime=5\n");
  // The faked wall clock: the time a line names, running on from when the
  // server read it; read again at most once a second.
  const std::string Clock = Folder.Dir() + "faketime.txt";
  auto SetClock = [&](const std::string& At) { std::ofstream(Clock) << "@" << At << "\n"; };
  SetClock("2031-03-04 05:00:00");
  const char* Asan = std::getenv("ASAN_OPTIONS");
  TServerProcess Server(Folder, {},
                        {"/usr/bin/env", "LD_PRELOAD=" + FakeTime,
                         "FAKETIME_TIMESTAMP_FILE=" + Clock, "FAKETIME_CACHE_DURATION=1",
                         "FAKETIME_DONT_FAKE_MONOTONIC=1",
                         // The library comes before the sanitizer's runtime, which would
                         // otherwise refuse to start.
                         std::string("ASAN_OPTIONS=") + (Asan ? Asan : "detect_leaks=0") +
                             ":detect_leaks=0:verify_asan_link_order=0"});
  ASSERT_TRUE(Server.WaitListening(Port)) << Server.Output();

  TBrowser B(Port);
  ASSERT_EQ(LogInToDemo(B, "clerk", "clerk"), "?fm=2");
  // An edit in progress: customer 3's name changed on its page, not saved.
  const std::string Url = "/demo/?fm=2&rec=3";
  const std::string Fresh = FreshOf(B.Get(Url).Body);
  ASSERT_FALSE(Fresh.empty());
  ASSERT_EQ(B.Post(Url + "&fieldchange", "f201=Kept+across+the+step&fresh=" + Fresh).Status, 222);

  const struct {
    const char* Name;
    const char* At;
    const char* Logged; // the start of a log line at that time
  } Steps[] = {
      {"ADayForward", "2031-03-05 05:00:00", "05.03.2031 05:"},
      {"TwoHoursBack", "2031-03-05 03:00:00", "05.03.2031 03:"},
  };
  ASSERT_TRUE(WaitFor([&] { return Has(Folder.Log(), "04.03.2031 05:"); }, 5000)) << Folder.Log();
  for (const auto& S : Steps) {
    SCOPED_TRACE(S.Name);
    SetClock(S.At);
    // Requests without a session until the server's log shows the new time.
    EXPECT_TRUE(WaitFor(
        [&] {
          Get(Port, "/");
          return Has(Folder.Log(), std::string("\n") + S.Logged);
        },
        10000))
        << Folder.Log().substr(Folder.Log().size() > 2000 ? Folder.Log().size() - 2000 : 0);
    const THttpReply Page = B.Get(Url);
    EXPECT_FALSE(Has(Page.Body, "<input type=password name=pwd")) << "the session lives on";
    EXPECT_TRUE(Has(Page.Body, "value=\"Kept across the step\"")) << "with its edit";
  }
  const THttpReply Saved = B.Post(Url + "&post", "fresh=" + FreshOf(B.Get(Url).Body));
  EXPECT_EQ(Saved.Status, 222) << Saved.Body;
  // The embedded engine holds the file for the server's process.
  EXPECT_EQ(Server.StopWith(SIGTERM), 0) << Server.Output();
  EXPECT_EQ(FirstValueOf(Db, "select f201 from t2 where id = 3"), "Kept across the step");
}

} // namespace
} // namespace kxtest
