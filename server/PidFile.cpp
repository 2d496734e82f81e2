/*
 * The lock on the open descriptor, not the file's existence, marks a running server, so a leftover
 * file alone stops no start. Write needs an Open that returned Locked; HeldByServer probes the
 * same lock without an object.
 */
#include "server/PidFile.h"

#include "base/OwnFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kx {

namespace {
const std::string PidFileWhat = "the pid file";
}

TPidFile::~TPidFile() {
  // Without the lock the file may be another server's, so it stays.
  if (!FFd) return;
  // FFd closes after this body, so the name goes while the lock is still held.
  if (FWritten || FCreated) ::unlink(FPath.c_str());
}

TPidFile::TOpen TPidFile::Open(const std::string& Path) {
  FPath = Path;
  TOwnFile F = OpenOwnFile(Path, O_RDWR, 0644, PidFileWhat);
  if (!F.Fd) {
    FReason = F.Problem;
    return TOpen::Failed;
  }
  if (::flock(F.Fd.Get(), LOCK_EX | LOCK_NB) != 0) {
    // Kept at once, since building the strings below may change errno.
    const int Err = errno;
    // What the file holds is not said: it is not this process's to vouch
    // for, and a planted text must not reach the terminal or a log.
    if (Err == EWOULDBLOCK) {
      FReason = PidFileWhat + " " + Path + " is held by a running server";
      return TOpen::Held;
    }
    FReason = "cannot lock " + PidFileWhat + " " + Path + ": " + std::strerror(Err);
    return TOpen::Failed;
  }
  FFd = std::move(F.Fd);
  FCreated = F.Created;
  return TOpen::Locked;
}

std::string TPidFile::Write(pid_t Pid) {
  const std::string Text = std::to_string(Pid) + "\n";
  // Emptied first: "123\n" written over "98765\n" would leave "5\n" behind it.
  if (::ftruncate(FFd.Get(), 0) != 0 ||
      ::pwrite(FFd.Get(), Text.data(), Text.size(), 0) != ssize_t(Text.size()))
    return "cannot write " + PidFileWhat + " " + FPath + ": " + std::strerror(errno);
  return {};
}

bool TPidFile::HeldByServer(const std::string& Path) {
  TUniqueFd Fd(::open(Path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!Fd) return false;
  // A shared lock that is granted ends when Fd closes on return.
  return ::flock(Fd.Get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

} // namespace kx
