/*
 * Decides by an exception's dynamic type whether its own text goes out. PublicErrorText asks
 * IsPrivateError; a private error passes through the exception overload of LogPrivateError, which
 * puts the class name before the text, to the overload that draws the number and writes the log.
 */
#include "base/PublicErrors.h"

#include "base/Exceptions.h"
#include "base/Logger.h"
#include "base/SysUtils.h"

#include <atomic>

namespace kx {

namespace {

// The number of the last error written to the log; shared by all threads.
std::atomic<int64_t> LastErrorNumber{0};

} // namespace

bool IsPrivateError(const std::exception& E) {
  // Tested first, since a database error derived from Exception would pass the test below as
  // public.
  if (dynamic_cast<const EDatabaseError*>(&E)) return true;
  return dynamic_cast<const Exception*>(&E) == nullptr;
}

std::string LogPrivateError(std::string_view Detail, bool Database) {
  // One atomic step, so threads failing together get different numbers; N serves both log and
  // reply.
  const int64_t N = ++LastErrorNumber;
  WriteLog("Error " + std::to_string(N) + ": " + std::string(Detail));
  return Format(Database ? rsdatabaseerror.Text() : rsservererror.Text(), {N});
}

std::string LogPrivateError(const std::exception& E) {
  const bool Database = dynamic_cast<const EDatabaseError*>(&E) != nullptr;
  return LogPrivateError(std::string(ExceptionClassName(E)) + ": " + E.what(), Database);
}

std::string PublicErrorText(const std::exception& E) {
  if (IsPrivateError(E)) return LogPrivateError(E);
  return E.what();
}

} // namespace kx
