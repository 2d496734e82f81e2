// Bounds the time one database statement may run. A call that prepares,
// runs or fetches a statement arms a deadline; a thread of its own cancels
// the attachment's running call through the client's fb_cancel_operation
// once a deadline passes, and the call then fails with isc_cancelled, which
// the statement raises as EStatementTimeLimit. Without it one request (a
// filter of thousands of values, a runaway query) holds its session's lock,
// a worker and a core for as long as the engine takes.
#pragma once

#include "base/Exceptions.h"
#include "base/Messages.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace kx {

class TFbConnection;

KX_RESOURCESTRING(rsstatementtimelimit, "The request was stopped: the database took longer "
                                        "than %d s. Narrow the filter or ask for less at once.");

// A statement cancelled at its time limit. Not a database error: its text
// is the server's own and goes to the browser as it is.
KX_DECLARE_EXCEPTION(EStatementTimeLimit, Exception);

// One call on Connection under its StatementTimeLimit, counted from Start.
// Does nothing when the connection has no limit.
class TTimedCall {
public:
  using TClock = std::chrono::steady_clock;
  TTimedCall(TFbConnection& Connection, TClock::time_point Start);
  ~TTimedCall();
  TTimedCall(const TTimedCall&) = delete;
  TTimedCall& operator=(const TTimedCall&) = delete;

  // The call failed with Status: raises EStatementTimeLimit when the
  // deadline cancelled it, else the connection's database error.
  [[noreturn]] void Fail(const intptr_t* Status, const std::string& Context);

private:
  bool Disarm(); // true when the deadline fired
  TFbConnection& FConnection;
  uint64_t FId = 0;
};

} // namespace kx
