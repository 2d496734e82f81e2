// A file's stat as taken at most a second ago. Every page asks the disk
// about the same few files (its template, the thumbnails it shows), and a
// stat each time was a system call apiece for an answer that almost never
// changes. A file edited or removed by someone else is therefore seen up to
// a second late; one this process removes is forgotten at once.
#pragma once

#include <sys/stat.h>

#include <string>

namespace kx {

// Fills St with Path's stat taken within the last second, or takes one now;
// false (nothing remembered) when the file cannot be stat'ed. Any thread.
bool RecentStat(const std::string& Path, struct stat& St);

// Drops what is remembered of Path: the process removed or replaced it.
void ForgetStat(const std::string& Path);

} // namespace kx
