#include "base/WholeFile.h"

#include "base/Exceptions.h"
#include "base/Streams.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace {

namespace fs = std::filesystem;

void WriteInPlace(const std::string& Path, std::string_view Bytes) {
  TFileStream F(Path, fmCreate);
  F.WriteText(Bytes);
}

std::string RandomSuffix() {
  static thread_local std::mt19937_64 Gen{std::random_device{}()};
  char Buf[20];
  std::snprintf(Buf, sizeof Buf, "%016llx", static_cast<unsigned long long>(Gen()));
  return Buf;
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
  const fs::path Dir = Target.parent_path();
  std::string Temp;
  int Fd = -1;
  for (int Try = 0; Try < 5 && Fd < 0; ++Try) {
    Temp = (Dir / ("." + Target.filename().string() + "." + RandomSuffix() + ".tmp")).string();
    Fd = ::open(Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (Fd < 0 && errno != EEXIST) break;
  }
  if (Fd < 0) return WriteInPlace(Path, Bytes);
  if (Exists) {
    // The replacement keeps the old file's permissions, and its owner when
    // this process may give it one (else it is this process's own).
    const bool Chowned = ::fchown(Fd, St.st_uid, St.st_gid) == 0;
    (void)Chowned;
    (void)::fchmod(Fd, St.st_mode & 07777);
  }
  const bool Written = WriteAll(Fd, Bytes);
  const bool Closed = ::close(Fd) == 0;
  if (!Written || !Closed) {
    ::unlink(Temp.c_str());
    throw EStreamError("Stream write error");
  }
  if (std::rename(Temp.c_str(), Target.c_str()) != 0) {
    const int Err = errno;
    ::unlink(Temp.c_str());
    throw EFOpenError("Unable to create file \"" + Path + "\": " + std::strerror(Err));
  }
}

} // namespace kx
