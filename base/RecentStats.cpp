#include "base/RecentStats.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace kx {

namespace {

using TClock = std::chrono::steady_clock;

constexpr auto Freshness = std::chrono::seconds(1);
// Paths remembered at once before the stale ones are swept: a session's
// thumbnails are of its own folder, and sessions come and go.
constexpr size_t SweepAt = 4096;

struct TStats {
  struct TEntry {
    TClock::time_point Taken;
    struct stat St;
  };
  std::mutex Lock;
  std::unordered_map<std::string, TEntry> Entries;
  // Counts the forgets. A stat taken outside the lock while a forget ran
  // may be of the file as it was before (a thumbnail just removed): it is
  // not remembered, or it would undo the forget for a second.
  uint64_t Forgets = 0;
};

TStats& Stats() {
  static TStats* S = new TStats; // used until the process ends
  return *S;
}

} // namespace

bool RecentStat(const std::string& Path, struct stat& St) {
  TStats& S = Stats();
  const auto Now = TClock::now();
  uint64_t ForgetsBefore;
  {
    std::lock_guard G(S.Lock);
    auto It = S.Entries.find(Path);
    if (It != S.Entries.end() && Now - It->second.Taken < Freshness) {
      St = It->second.St;
      return true;
    }
    ForgetsBefore = S.Forgets;
  }
  // Outside the lock: a slow disk holds up only the caller.
  const bool Taken = ::stat(Path.c_str(), &St) == 0;
  std::lock_guard G(S.Lock);
  if (!Taken) {
    // Nothing to remember, and no forget of the process's own: the stats
    // of other paths taken meanwhile stay good.
    S.Entries.erase(Path);
    return false;
  }
  // A forget meanwhile: the stat answers this call but is not remembered.
  if (S.Forgets != ForgetsBefore) return true;
  if (S.Entries.size() >= SweepAt)
    std::erase_if(S.Entries, [&](const auto& E) { return Now - E.second.Taken >= Freshness; });
  S.Entries[Path] = {Now, St};
  return true;
}

void ForgetStat(const std::string& Path) {
  TStats& S = Stats();
  std::lock_guard G(S.Lock);
  S.Entries.erase(Path);
  ++S.Forgets;
}

} // namespace kx
