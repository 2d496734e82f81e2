/*
 * Trims a folder tree to a byte budget in three passes. It lists the regular files with size and
 * time, deletes from the oldest until the total fits, then climbs from the folder of each deleted
 * file, removing those left empty. A file whose status or removal fails is passed over, and its
 * size stays out of the answer.
 */
#include "base/FolderTrim.h"

#include "base/RecentStats.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

namespace kx {

namespace fs = std::filesystem;

uintmax_t TrimFolderToSize(const std::string& Folder, uintmax_t MaxBytes, const std::string& Keep) {
  struct TEntry {
    fs::file_time_type Time;
    fs::path Path;
    uintmax_t Size;
  };
  std::vector<TEntry> Files;
  uintmax_t Total = 0;
  std::error_code Ec;
  for (fs::recursive_directory_iterator It(Folder, Ec), End; !Ec && It != End; It.increment(Ec)) {
    std::error_code E;
    if (!It->is_regular_file(E)) continue;
    const uintmax_t Size = It->file_size(E);
    if (E) continue;
    const fs::file_time_type Time = It->last_write_time(E);
    if (E) continue;
    Files.push_back({Time, It->path(), Size});
    Total += Size;
  }
  if (Total <= MaxBytes) return 0;
  std::sort(Files.begin(), Files.end(), [](const TEntry& A, const TEntry& B) {
    return A.Time != B.Time ? A.Time < B.Time : A.Path < B.Path;
  });
  // Matching is by normalized spelling only, so Keep must start from the same base as Folder.
  const fs::path Kept = Keep.empty() ? fs::path() : fs::path(Keep).lexically_normal();
  fs::path Root = fs::path(Folder).lexically_normal();
  if (!Root.has_filename()) Root = Root.parent_path(); // "a/b/" is "a/b"
  std::set<fs::path> Parents;
  uintmax_t Removed = 0;
  // With sizes 40, 30, 50 and a limit of 60, the total goes 120, 80, 50 and 70 is returned.
  for (const TEntry& F : Files) {
    if (Total <= MaxBytes) break;
    if (!Kept.empty() && F.Path.lexically_normal() == Kept) continue;
    std::error_code E;
    if (!fs::remove(F.Path, E) || E) continue;
    // A page that shows the file (a thumbnail) asks whether it exists.
    ForgetStat(F.Path.string());
    Total -= F.Size;
    Removed += F.Size;
    Parents.insert(F.Path.parent_path());
  }
  // Deepest first, so a folder whose only content was an emptied folder
  // goes too.
  for (auto It = Parents.rbegin(); It != Parents.rend(); ++It) {
    // The length test ends the climb even if Root is never met by name.
    for (fs::path P = It->lexically_normal(); P != Root && P.native().size() > Root.native().size();
         P = P.parent_path()) {
      std::error_code E;
      if (!fs::is_empty(P, E) || E || !fs::remove(P, E)) break;
    }
  }
  return Removed;
}

} // namespace kx
