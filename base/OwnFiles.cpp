#include "base/OwnFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kx {

std::string OwnFileProblem(int Fd, const std::string& Path, const std::string& What) {
  struct stat St {};
  if (::fstat(Fd, &St) != 0)
    return "cannot look at " + What + " " + Path + ": " + std::strerror(errno);
  if (!S_ISREG(St.st_mode)) return What + " " + Path + " is not a regular file";
  if (St.st_nlink != 1)
    return What + " " + Path + " has " + std::to_string(St.st_nlink) +
           " links (a hard link to another file?); it must have one";
  if (St.st_uid != ::geteuid())
    return What + " " + Path + " belongs to the user with id " + std::to_string(St.st_uid) +
           ", not to the server's user (id " + std::to_string(::geteuid()) + ")";
  return {};
}

TOwnFile OpenOwnFile(const std::string& Path, int Flags, unsigned Mode, const std::string& What) {
  TOwnFile F;
  // O_NONBLOCK: a planted FIFO must not hold the open (or a write) up; it
  // is refused below as no regular file.
  const int Base = Flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  // Created afresh when missing (so the caller knows it made it), else
  // opened as it is; a file removed in between is tried once more.
  for (int Try = 0; Try < 2 && !F.Fd; ++Try) {
    F.Fd.Reset(::open(Path.c_str(), Base | O_CREAT | O_EXCL, Mode));
    if (F.Fd) {
      F.Created = true;
      break;
    }
    if (errno != EEXIST) break;
    F.Fd.Reset(::open(Path.c_str(), Base));
    if (!F.Fd && errno != ENOENT) break;
  }
  if (!F.Fd) {
    const int Err = errno;
    F.Problem = Err == ELOOP ? What + " " + Path + " is a symbolic link; it must be a file"
                             : "cannot open " + What + " " + Path + ": " + std::strerror(Err);
    return F;
  }
  F.Problem = OwnFileProblem(F.Fd.Get(), Path, What);
  if (!F.Problem.empty()) {
    F.Fd.Reset();
    return F;
  }
  // Writes to a regular file do not care, but the descriptor is the
  // caller's to use as an ordinary one.
  ::fcntl(F.Fd.Get(), F_SETFL, ::fcntl(F.Fd.Get(), F_GETFL) & ~O_NONBLOCK);
  return F;
}

} // namespace kx
