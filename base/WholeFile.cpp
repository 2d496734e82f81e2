#include "base/WholeFile.h"

#include "base/Exceptions.h"
#include "base/Streams.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace {

namespace fs = std::filesystem;

void WriteInPlace(const std::string& Path, std::string_view Bytes) {
  TFileStream F(Path, fmCreate);
  F.WriteText(Bytes);
}

bool WriteAll(int Fd, std::string_view Bytes) {
  size_t Done = 0;
  while (Done < Bytes.size()) {
    const ssize_t N = ::write(Fd, Bytes.data() + Done, Bytes.size() - Done);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) return false;
    Done += size_t(N);
  }
  return true;
}

} // namespace

std::string TempNameBeside(const std::string& Path) {
  static std::atomic<uint64_t> Counter{0};
  const size_t Slash = Path.rfind('/');
  const std::string Folder = Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
  return Folder + ".kx-" + std::to_string(::getpid()) + "-" + std::to_string(Counter.fetch_add(1)) +
         ".tmp";
}

TReplaceResult ReplaceFileWith(const std::string& Target, std::string_view Bytes,
                               const struct stat* Keep) {
  std::string Temp;
  int Fd = -1;
  // A name left by a crashed process of the same pid is passed over.
  for (int Try = 0; Try < 5 && Fd < 0; ++Try) {
    Temp = TempNameBeside(Target);
    Fd = ::open(Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (Fd < 0 && errno != EEXIST) break;
  }
  if (Fd < 0) return TReplaceResult::NoTempFile;
  if (Keep) {
    // The replacement keeps the old file's permissions, and its owner when
    // this process may give it one (else it is this process's own).
    const bool Chowned = ::fchown(Fd, Keep->st_uid, Keep->st_gid) == 0;
    (void)Chowned;
    (void)::fchmod(Fd, Keep->st_mode & 07777);
  }
  const bool Written = WriteAll(Fd, Bytes);
  const bool Closed = ::close(Fd) == 0;
  const bool Renamed = Written && Closed && std::rename(Temp.c_str(), Target.c_str()) == 0;
  if (Renamed) return TReplaceResult::Replaced;
  const int Err = errno;
  ::unlink(Temp.c_str());
  errno = Err;
  return Written && Closed ? TReplaceResult::RenameFailed : TReplaceResult::WriteFailed;
}

void WriteWholeFile(const std::string& Path, std::string_view Bytes) {
  std::error_code Ec;
  fs::path Target(Path);
  if (fs::is_symlink(fs::symlink_status(Target, Ec))) {
    fs::path Resolved = fs::weakly_canonical(Target, Ec);
    if (Ec) return WriteInPlace(Path, Bytes);
    Target = Resolved;
  }
  struct stat St {};
  const bool Exists = ::stat(Target.c_str(), &St) == 0;
  // Not a plain file, or one this process may not write: as a file stream
  // would (a read-only file refuses the write, it is not replaced).
  if (Exists && (!S_ISREG(St.st_mode) || ::access(Target.c_str(), W_OK) != 0))
    return WriteInPlace(Path, Bytes);
  switch (ReplaceFileWith(Target.string(), Bytes, Exists ? &St : nullptr)) {
  case TReplaceResult::Replaced:
    return;
  case TReplaceResult::NoTempFile:
    return WriteInPlace(Path, Bytes);
  case TReplaceResult::WriteFailed:
    throw EStreamError("Stream write error");
  case TReplaceResult::RenameFailed:
    throw EFOpenError("Unable to create file \"" + Path + "\": " + std::strerror(errno));
  }
}

} // namespace kx
