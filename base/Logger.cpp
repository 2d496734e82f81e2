// The log file: one line per call, opened and closed each time so that a
// deleted or rotated file is simply created again.
#include "base/Logger.h"

#include "base/AppSettings.h"
#include "base/DateUtils.h"
#include "base/Exceptions.h"
#include "base/OwnFiles.h"
#include "base/SysUtils.h"
#include "base/Utf8.h"
#include "base/Variant.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kx {

namespace {

// Opens for appending, creating the file with mode 0640 when missing.
int OpenForAppend(const std::string& FileName) {
  return ::open(FileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
}

const std::string LogFileWhat = "the log file";

bool WriteAll(int Fd, std::string_view Data) {
  while (!Data.empty()) {
    ssize_t N = ::write(Fd, Data.data(), Data.size());
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) return false;
    Data.remove_prefix(size_t(N));
  }
  return true;
}

} // namespace

std::string LogLineText(double D, std::string_view Msg) {
  std::string Line = DateTimeToStr(D);
  Line += ' ';
  Line += EscapedText(Msg);
  Line += '\n';
  return Line;
}

std::string LogClientText(std::string_view Text) {
  constexpr size_t Max = 256;
  if (Text.size() <= Max) return std::string(Text);
  size_t Cut = Max;
  // Not inside a UTF-8 character: back over its continuation bytes.
  while (Cut > 0 && (static_cast<unsigned char>(Text[Cut]) & 0xC0) == 0x80)
    --Cut;
  return std::string(Text.substr(0, Cut)) + "...";
}

void TMyLogger::Log(std::string_view Msg) noexcept {
  try {
    // The line is built before the lock: formatting reads the process-wide
    // settings, and the logger's lock must stay the innermost one.
    std::string Line = LogLineText(Now(), Msg);
    std::lock_guard<std::mutex> G(FLock);
    if (FFileName.empty()) return;
    // A link or another's file put in its place while the server runs is
    // not written into (the start refused it the same way).
    TOwnFile F = OpenOwnFile(FFileName, O_WRONLY | O_APPEND, 0640, LogFileWhat);
    if (F.Fd) WriteAll(F.Fd.Get(), Line);
  } catch (...) {
    // Logging never fails its caller: the line is lost.
  }
}

void TMyLogger::SetFileName(std::string FileName) {
  std::lock_guard<std::mutex> G(FLock);
  FFileName = std::move(FileName);
}

std::string TMyLogger::Check() const {
  std::lock_guard<std::mutex> G(FLock);
  if (FFileName.empty()) return {};
  return OpenOwnFile(FFileName, O_WRONLY | O_APPEND, 0640, LogFileWhat).Problem;
}

std::string TMyLogger::FileName() const {
  std::lock_guard<std::mutex> G(FLock);
  return FFileName;
}

TMyLogger& Logger() {
  static TMyLogger L;
  return L;
}

void WriteLog(std::string_view Msg) {
  Logger().Log(Msg);
}

void DebugLog(std::string_view Msg) {
  if (!AppSettings().DebugMode) return;
  WriteLog(Msg);
}

void DebugLog(std::string_view Msg, std::string_view BrowserId) {
  if (!AppSettings().DebugMode) return;
  std::string Line = "[";
  Line += BrowserId.substr(0, Utf8CharToByte(BrowserId, 8));
  Line += "] ";
  Line += Msg;
  WriteLog(Line);
}

void DebugFile(const std::string& FileName, const Variant& Value) {
  std::string Text = Value.AsString();
  Text += '\n';
  int Fd = OpenForAppend(FileName);
  if (Fd < 0)
    throw EFOpenError("Unable to open file \"" + FileName + "\": " + std::strerror(errno));
  bool Ok = WriteAll(Fd, Text);
  int Err = errno;
  ::close(Fd);
  if (!Ok) throw EInOutError("Cannot write to file \"" + FileName + "\": " + std::strerror(Err));
}

} // namespace kx
