// Threads racing the first call: one load, and every thread sees the whole
// set of entry points and gets its own answer.
#include "PadegProbe.h"

#include "base/AppPaths.h"
#include "expr/PadegBinding.h"

#include <gtest/gtest.h>

#include <barrier>
#include <string>
#include <thread>
#include <vector>

namespace kx::test {
namespace {

TEST(PadegRace, ConcurrentFirstCallsLoadOnce) {
  SetAppDir(KX_PADEG_FULL_DIR);
  constexpr int Threads = 8;
  // Holds each thread until all eight have arrived, so their first calls into the binding overlap.
  std::barrier Start(Threads);
  std::vector<std::string> Results(Threads), Logs(Threads);
  std::vector<std::thread> Pool;
  for (int I = 0; I < Threads; ++I)
    Pool.emplace_back([&, I] {
      const std::string Name = "Name" + std::to_string(I);
      Start.arrive_and_wait();
      // An exception leaving a thread function would end the whole process, so its text becomes
      // the result and fails the checks below.
      try {
        Results[size_t(I)] = PadegNumeral(Name, 1, 1, false, false) + "|";
        Results[size_t(I)] += PadegFIO(Name, 0, 2);
      } catch (const std::exception& E) {
        Results[size_t(I)] = E.what();
      }
      Logs[size_t(I)] = TPadegProbe::LastCall();
    });
  for (auto& T : Pool)
    T.join();
  for (int I = 0; I < Threads; ++I) {
    const std::string Name = "Name" + std::to_string(I);
    // For thread 3 the part after the bar is "Name3". An error text without a bar makes find
    // return npos, npos + 1 wraps to 0, and the whole text is compared and shown.
    EXPECT_EQ(Results[size_t(I)].substr(Results[size_t(I)].find('|') + 1), Name);
    EXPECT_TRUE(Results[size_t(I)].starts_with("DeclNumeral noun=")) << Results[size_t(I)];
    // One digit is appended to "003", so "Name3" ends in 0033; this holds for at most ten threads.
    EXPECT_EQ(Logs[size_t(I)], "GetFIOPadegFSAS fio=[004E 0061 006D 0065 003" + std::to_string(I) +
                                   "] case=2 cap=15");
  }
  EXPECT_EQ(TPadegProbe::Calls(), 2 * Threads);
  SetAppDir("");
}

} // namespace
} // namespace kx::test
