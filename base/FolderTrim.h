// Keeps a folder of generated files within a size: a session's cache folder
// fills with every download, picture and printed document the session asks
// for, on the disk the databases share, and nothing else bounds it while the
// session lives.
#pragma once

#include <cstdint>
#include <string>

namespace kx {

// Removes the files under Folder (all levels), oldest modification first
// (ties by path), until the rest hold at most MaxBytes; Keep, a file just
// written for the caller's reply, stays even when it alone is larger.
// Folders that trimming emptied go too (not Folder itself). A file that
// cannot be removed counts as kept. Answers the bytes removed.
uintmax_t TrimFolderToSize(const std::string& Folder, uintmax_t MaxBytes,
                           const std::string& Keep = "");

} // namespace kx
