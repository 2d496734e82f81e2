#include "render/PageTemplates.h"

#include "base/AppPaths.h"
#include "base/RecentStats.h"
#include "render/PageScriptMessages.h"

#include <sys/stat.h>

#include <ctime>

#include <mutex>
#include <unordered_map>

namespace kx {

namespace {

// Templates as read last, by path, with what their file was then: every page
// asks for one, and a stat costs less than opening and reading it again. A
// template edited on disk (another time, size or file) is read anew, once the
// stat taken of it is a second old (RecentStat): a page asks the disk about
// its template at most once a second.
struct TTemplateCache {
  struct TEntry {
    timespec Modified{}, Changed{};
    off_t Size = 0;
    ino_t Inode = 0;
    // Whether the file's times were older than the clock's grain when it was
    // read: a file written again within the same tick in place, at the same
    // size, would show the same stat, so a fresh one is never trusted.
    bool Settled = false;
    std::string Text;
  };
  std::mutex Lock;
  std::unordered_map<std::string, TEntry> Entries;
};

TTemplateCache& Templates() {
  static TTemplateCache* Cache = new TTemplateCache; // used until the process ends
  return *Cache;
}

bool Same(const timespec& A, const timespec& B) {
  return A.tv_sec == B.tv_sec && A.tv_nsec == B.tv_nsec;
}

std::string TemplateText(const std::string& Path) {
  struct stat St {};
  // A file that cannot be stat'ed is read as before, for its error.
  if (!RecentStat(Path, St)) return LoadTextFile(Path);
  TTemplateCache& C = Templates();
  {
    std::lock_guard G(C.Lock);
    auto It = C.Entries.find(Path);
    if (It != C.Entries.end() && It->second.Settled && Same(It->second.Modified, St.st_mtim) &&
        Same(It->second.Changed, St.st_ctim) && It->second.Size == St.st_size &&
        It->second.Inode == St.st_ino)
      return It->second.Text;
  }
  std::string Text = LoadTextFile(Path);
  const time_t Now = ::time(nullptr);
  const bool Settled = St.st_mtim.tv_sec + 2 < Now && St.st_ctim.tv_sec + 2 < Now;
  std::lock_guard G(C.Lock);
  C.Entries[Path] = {St.st_mtim, St.st_ctim, St.st_size, St.st_ino, Settled, Text};
  return Text;
}

} // namespace

void FillPlaceholders(std::string& Text, std::initializer_list<TPlaceholderValue> Values) {
  for (auto& [Key, Value] : Values) {
    size_t P = Text.find(Key);
    if (P == std::string::npos) continue;
    Text.replace(P, Key.size(), Value);
  }
}

std::string FillTemplate(std::string_view Name, std::initializer_list<TPlaceholderValue> Values) {
  std::string Text = TemplateText(GetHtmlPath() + std::string(Name));
  // The scripts' texts go in before any value: nothing a user typed can
  // stand in for the placeholder.
  if (Text.find("[messages]") != std::string::npos)
    FillPlaceholders(Text, {{"[messages]", PageScriptMessages()}});
  FillPlaceholders(Text, Values);
  return Text;
}

} // namespace kx
