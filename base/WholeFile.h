// Writing a file whose new content replaces the old one whole (a table, a
// document, a settings file saved again). The bytes go into a temporary file
// beside it, which is renamed over the old one once it is complete: a write
// that fails (a full disk, a size limit) raises and leaves the old file as
// it was, never cut short. A link is followed, so its target gets the new
// content; the file keeps its owner and permission bits, a new one is made
// like a created file stream (0644 under the umask). Where no temporary file
// can be made beside it (a folder the server may not write to), and for a
// file that is not a plain one (a device) or that may not be written (read
// only), the file is written in place as a file stream would, with the same
// errors.
#pragma once

#include <string>
#include <string_view>
#include <sys/stat.h>

namespace kx {

// A name for a temporary file beside Path (in its folder, so that a rename
// replaces Path in one step), unique in this process. It does not repeat
// Path's own name: that may already be as long as the file system allows.
std::string TempNameBeside(const std::string& Path);

enum class TReplaceResult { Replaced, NoTempFile, WriteFailed, RenameFailed };
// Bytes into a new temporary file beside Target, renamed over Target once
// complete. When a step fails the temporary file is removed and errno
// tells why. Keep: the file replaced, whose permission bits and owner
// (where this process may give it) the new one takes; null: 0644 under the
// umask.
TReplaceResult ReplaceFileWith(const std::string& Target, std::string_view Bytes,
                               const struct stat* Keep = nullptr);

// EFOpenError when the file cannot be created or replaced, EStreamError
// when the bytes cannot be written.
void WriteWholeFile(const std::string& Path, std::string_view Bytes);

} // namespace kx
