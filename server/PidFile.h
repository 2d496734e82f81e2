// The pid file of a server forked into the background, the one handle there
// is on it. Opened and locked before the listener is opened and the process
// forks, so that a second start fails on its own terminal instead of
// overwriting the file of the server that runs (or writing into its log);
// the lock (flock, which the child's copy of the descriptor keeps after the
// parent has gone) lives as long as the server, which removes the file when
// it stops. The file is opened as the server's own files are (OwnFiles.h):
// never through a link, only a regular file of one link of the server's
// user; and what it holds is never repeated in a message.
#pragma once

#include "base/UniqueFd.h"

#include <sys/types.h>

#include <string>

namespace kx {

class TPidFile {
public:
  enum class TOpen {
    Locked, // open and locked: this start may go on
    Held,   // a running server holds it: a second start
    Failed, // cannot be used (Reason says why)
  };

  TPidFile() = default;
  TPidFile(const TPidFile&) = delete;
  TPidFile& operator=(const TPidFile&) = delete;
  // Removes the file when the server's pid was written into it (by the
  // parent, for this process) or when this start made it and never wrote
  // it; closes it (and so gives up the lock).
  ~TPidFile();

  TOpen Open(const std::string& Path);
  // Why Open failed, or what holds the file; names the file.
  const std::string& Reason() const { return FReason; }
  // Writes the server's pid (the parent, for its child); empty, or the reason.
  std::string Write(pid_t Pid);
  // The server's own copy removes the file when it stops.
  void MarkWritten() { FWritten = true; }

  // Whether a running server holds the pid file at Path (a second start of
  // a server, in any mode, says so and stops).
  static bool HeldByServer(const std::string& Path);

private:
  std::string FPath;
  std::string FReason;
  TUniqueFd FFd;
  bool FCreated = false;
  bool FWritten = false;
};

} // namespace kx
