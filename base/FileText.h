// Reading a whole file into memory, done one way everywhere: the result is
// either the file's bytes or the error that stopped the read (its errno and a
// message naming the file), never a text cut short without notice. Callers
// that keep texts of their own for a failure (log lines, exit messages) take
// Reason() from it; the rest raise EFOpenError through ReadFileText.
#pragma once

#include <string>

namespace kx {

class TFileText {
public:
  // Reads Path whole. Does not raise (but for running out of memory).
  static TFileText Read(const std::string& Path);

  explicit operator bool() const { return FError == 0; }
  const std::string& Text() const& { return FText; } // empty after a failure
  std::string Text() && { return std::move(FText); }
  const std::string& Path() const { return FPath; }
  int Error() const { return FError; }    // the errno of the failure; 0 when read
  bool Opened() const { return FOpened; } // false when the failure was opening it
  std::string Reason() const;             // the system's text for Error()
  // "Cannot open file "path": reason", or "Cannot read file ..." when the file
  // opened but reading it failed (a folder, an I/O error).
  std::string Message() const;

private:
  std::string FPath;
  std::string FText;
  int FError = 0;
  bool FOpened = false;
};

// The bytes of Path; EFOpenError with TFileText::Message() when it cannot be read.
std::string ReadFileText(const std::string& Path);

} // namespace kx
