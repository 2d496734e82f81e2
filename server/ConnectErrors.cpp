/*
 * Turns a failed connect into log lines. LogConnectError writes the reason, then passes it with
 * the lock folder in force to LockFolderAdvice, which answers text only when the reason shows that
 * folder refusing access.
 */
#include "server/ConnectErrors.h"

#include "base/Exceptions.h"
#include "base/Logger.h"

#include <cstdlib>

namespace kx {

namespace {

std::string_view WithoutTrailingSlashes(std::string_view Path) {
  // The size test keeps a lone "/" from being cut to nothing.
  while (Path.size() > 1 && Path.back() == '/')
    Path.remove_suffix(1);
  return Path;
}

// Whether Text names Folder itself or a file in it (Firebird writes the
// folder with a trailing slash, a lock file by its full path).
bool NamesFolder(std::string_view Text, std::string_view Folder) {
  for (size_t At = Text.find(Folder); At != std::string_view::npos;
       At = Text.find(Folder, At + 1)) {
    // The character after the match decides: for /tmp/firebird, "/tmp/firebird2" is passed over
    // and the search goes on one character further, while "/tmp/firebird/x" counts.
    const size_t End = At + Folder.size();
    if (End == Text.size() || Text[End] == '/' || Text[End] == '\n') return true;
  }
  return false;
}

} // namespace

std::string EmbeddedLockFolder() {
  const char* Env = std::getenv("FIREBIRD_LOCK");
  // A variable that is set but empty counts as unset.
  return Env && *Env ? std::string(Env) : std::string("/tmp/firebird");
}

std::string LockFolderAdvice(std::string_view Reason, std::string_view LockFolder) {
  const std::string_view Folder = WithoutTrailingSlashes(LockFolder);
  // An empty folder must stop here, since an empty text is found in every reason.
  if (Folder.empty() || Reason.find("Permission denied") == std::string_view::npos ||
      !NamesFolder(Reason, Folder))
    return {};
  return "The embedded Firebird engine may not use its lock folder " + std::string(Folder) +
         " (Permission denied): that folder belongs to the group firebird, so the server's user "
         "must be in the group firebird (SupplementaryGroups=firebird in its systemd unit, or "
         "usermod -aG firebird <user>), or FIREBIRD_LOCK must name a folder the user may write.";
}

void LogConnectError(const std::string& Conn, const std::exception& E) {
  WriteLog("Connect error. Connection " + Conn + ": " + ExceptionClassName(E) + ": " + E.what());
  const std::string Advice = LockFolderAdvice(E.what(), EmbeddedLockFolder());
  if (!Advice.empty()) WriteLog("Connect error. Connection " + Conn + ": " + Advice);
}

} // namespace kx
