// A file's remembered stat: a file the process itself removes is seen gone
// at once (a trimmed thumbnail must not be linked as if it were there), also
// when another thread's stat of it was on its way; one removed by someone
// else within the freshness second.
#include "base/RecentStats.h"
#include "ScratchDir.h"
#include "TestWaits.h"
#include "base/FolderTrim.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace kx {
namespace {

TEST(RecentStats, ARemovedFileIsSeenGone) {
  struct {
    const char* Name;
    std::function<void(const test::TScratchDir&, const std::string&)> Remove;
    bool AtOnce; // seen gone on the next look, without waiting for the second
  } Cases[] = {
      {"TrimmedFromItsFolder",
       [](const test::TScratchDir& D, const std::string&) { TrimFolderToSize(D.Dir(), 0); }, true},
      {"RemovedAndForgotten",
       [](const test::TScratchDir&, const std::string& P) {
         std::filesystem::remove(P);
         ForgetStat(P);
       },
       true},
      {"RemovedBySomeoneElse",
       [](const test::TScratchDir&, const std::string& P) { std::filesystem::remove(P); }, false},
  };
  for (auto& C : Cases) {
    test::TScratchDir Dir(std::string("recent-stats-") + C.Name);
    const std::string Path = Dir.Write("2-1-207t.png", "png");
    struct stat St {};
    ASSERT_TRUE(RecentStat(Path, St)) << C.Name;
    EXPECT_EQ(St.st_size, 3) << C.Name;
    C.Remove(Dir, Path);
    if (C.AtOnce) {
      EXPECT_FALSE(RecentStat(Path, St)) << C.Name;
      continue;
    }
    const auto End = std::chrono::steady_clock::now() + test::Scaled(std::chrono::seconds(10));
    bool Gone = false;
    while (!(Gone = !RecentStat(Path, St)) && std::chrono::steady_clock::now() < End)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(Gone) << C.Name;
  }
}

// Threads that look at the file all the time take their stats outside the
// lock, and one of them may have taken its stat before the file changed and
// store it after the change was forgotten: the look right after the forget
// must see the file as changed, every time.
TEST(RecentStats, AForgetWinsOverAStatOnItsWay) {
  test::TScratchDir Dir("recent-stats-race");
  const std::string Path = Dir.Write("2-1-207t.png", "");
  std::atomic<bool> Stop{false};
  std::vector<std::thread> Lookers;
  for (int I = 0; I < 4; ++I)
    Lookers.emplace_back([&] {
      struct stat St {};
      while (!Stop)
        RecentStat(Path, St);
    });
  int Stale = 0, FirstStale = 0;
  for (int Size = 1; Size <= 20000; ++Size) {
    if (::truncate(Path.c_str(), Size) != 0) break;
    ForgetStat(Path);
    struct stat St {};
    const bool Seen = RecentStat(Path, St);
    if (!Seen || St.st_size != Size) {
      if (!Stale++) FirstStale = Size;
    }
  }
  Stop = true;
  for (std::thread& T : Lookers)
    T.join();
  EXPECT_EQ(std::filesystem::file_size(Path), 20000u);
  EXPECT_EQ(Stale, 0) << "the first at size " << FirstStale;
}

} // namespace
} // namespace kx
