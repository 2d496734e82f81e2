// The server's one log file, "kxwebsrv.log" beside the executable. Every line
// is the local date and time, a blank, the message and LF, appended under the
// logger's lock, which is the innermost lock of the server: logging takes no
// other lock and never fails its caller.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace kx {

class Variant;

class TMyLogger {
public:
  // Appends one line; every open or write error is swallowed. A new file is
  // created with mode 0640 (it may hold user names and queries). The file
  // is opened without following a link, and written only when it is a
  // regular file of one link that is the server's user's (OwnFiles.h).
  void Log(std::string_view Msg) noexcept;
  // Opens the file as Log does (creating it when missing); why it cannot be
  // written, or empty. The start-up stops on a reason.
  std::string Check() const;
  // Set once by the start-up code (tests point it at a scratch folder).
  void SetFileName(std::string FileName);
  std::string FileName() const;

private:
  mutable std::mutex FLock;
  std::string FFileName;
};

// The process-wide logger; it exists before the start-up code runs.
TMyLogger& Logger();

// The line the logger writes for Msg at time D: the default date-time text
// (the time left out at exactly midnight), a blank, Msg and LF. Control
// characters in Msg are written escaped (CR as \r, LF as \n, any other as
// \xNN), so that one entry is one line and no text from outside can make a
// line of its own that looks like the server's; bytes that are no UTF-8
// are written as \xNN too, so that every line is whole UTF-8 text
// (EscapedText).
std::string LogLineText(double D, std::string_view Msg);

// A part of a log line that comes from a client (a path, a name, a
// header): cut to 256 bytes (at a character boundary) with "..." after it,
// so requests cannot fill the disk through the log.
std::string LogClientText(std::string_view Text);

// Lines that are always written.
void WriteLog(std::string_view Msg);
// Lines written only with DebugMode on. With a browser id the line is
// prefixed with "[", its first 8 characters and "] ".
void DebugLog(std::string_view Msg);
void DebugLog(std::string_view Msg, std::string_view BrowserId);

// The script procedure DebugFile: appends the value's text and LF to the
// file (created when missing). Errors raise EInOutError; no lock is taken.
void DebugFile(const std::string& FileName, const Variant& Value);

} // namespace kx
