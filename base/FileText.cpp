/*
 * Reads a file through a POSIX descriptor in chunks, keeping a failure's errno in the result;
 * ReadFileText turns that failure into an exception.
 */
#include "base/FileText.h"

#include "base/Exceptions.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace kx {

namespace {

// Closes the descriptor on every way out of Read.
class TFd {
public:
  explicit TFd(int Fd) : FFd(Fd) {}
  // A copy would close the same descriptor number twice.
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  ~TFd() {
    if (FFd >= 0) ::close(FFd);
  }
  int Get() const { return FFd; }

private:
  int FFd;
};

} // namespace

TFileText TFileText::Read(const std::string& Path) {
  TFileText R;
  R.FPath = Path;
  TFd Fd(::open(Path.c_str(), O_RDONLY | O_CLOEXEC));
  if (Fd.Get() < 0) {
    R.FError = errno;
    return R;
  }
  R.FOpened = true;
  struct stat St {};
  // The size only spares regrowth: the loop below runs to end of file, so a pipe or a file that
  // grows meanwhile still works.
  if (::fstat(Fd.Get(), &St) == 0 && S_ISREG(St.st_mode) && St.st_size > 0)
    R.FText.reserve(size_t(St.st_size));
  char Buf[16384];
  for (;;) {
    ssize_t N = ::read(Fd.Get(), Buf, sizeof Buf);
    if (N > 0) {
      R.FText.append(Buf, size_t(N));
      continue;
    }
    if (N == 0) break;
    if (errno == EINTR) continue;
    R.FError = errno;
    // Drops chunks already appended before the failure.
    R.FText.clear();
    break;
  }
  return R;
}

std::string TFileText::Reason() const {
  return FError == 0 ? std::string() : std::generic_category().message(FError);
}

std::string TFileText::Message() const {
  if (FError == 0) return {};
  return std::string(FOpened ? "Cannot read file \"" : "Cannot open file \"") + FPath +
         "\": " + Reason();
}

std::string ReadFileText(const std::string& Path) {
  TFileText R = TFileText::Read(Path);
  if (!R) throw EFOpenError(R.Message());
  // The move picks the && overload of Text, which hands over the buffer instead of copying it.
  return std::move(R).Text();
}

} // namespace kx
