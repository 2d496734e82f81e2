// The files the server itself writes into (its log and its pid file). A
// server started by root writes where a less trusted user may have planted
// a file first: such a file is opened without following a symbolic link,
// and used only when it is a regular file of one link that belongs to the
// server's own user. Anything else would let the planter have another file
// truncated or written over in the server's name.
#pragma once

#include "base/UniqueFd.h"

#include <string>

namespace kx {

struct TOwnFile {
  TUniqueFd Fd;         // closed when the file may not be used
  bool Created = false; // this call created it
  std::string Problem;  // empty when Fd is the file; else why not, naming it
};

// Opens Path with Flags (O_RDONLY, O_WRONLY or O_RDWR, with O_APPEND as
// wanted), creating it with Mode when missing, never through a link. What
// names the file is the caller's (What: "the log file", "the pid file").
TOwnFile OpenOwnFile(const std::string& Path, int Flags, unsigned Mode, const std::string& What);

// Why the file open at Fd may not be written by the server (not a regular
// file, more than one link, another user's); empty when it may.
std::string OwnFileProblem(int Fd, const std::string& Path, const std::string& What);

} // namespace kx
