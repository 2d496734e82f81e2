// The failure of a file a print reads or writes: the template, or the
// document it makes (with its scratch files and pictures). Its message
// (what()) names the paths and goes to the log only; the user is told the
// template's file name and the reason (the library's or the system's word),
// since the paths tell the server's folders and nothing the user can act on.
#pragma once

#include "base/Exceptions.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace kx {

class EPrintFileError : public Exception {
public:
  enum TPart { Template, Document };
  EPrintFileError(TPart Part, std::string Reason, std::string Detail)
      : Exception(std::move(Detail)), FPart(Part), FReason(std::move(Reason)) {}
  const char* ClassName() const noexcept override { return "EPrintFileError"; }
  TPart Part() const noexcept { return FPart; }
  const std::string& Reason() const noexcept { return FReason; }

private:
  TPart FPart;
  std::string FReason;
};

// Raises the failure of a file of the print right after the system call
// that failed (What: the call's work, with the path): errno is the reason.
[[noreturn]] inline void ThrowPrintFileError(EPrintFileError::TPart Part, const std::string& What) {
  const std::string Reason = std::strerror(errno);
  throw EPrintFileError(Part, Reason, What + ": " + Reason);
}

} // namespace kx
