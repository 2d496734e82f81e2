// Bounds the time a call into the database may take. A call arms a
// deadline; a thread of its own watches the deadlines of the calls running:
// - a statement's call (its preparation, execution, the fetch of a row)
//   past its connection's StatementTimeLimit has the engine told to cancel
//   it (fb_cancel_operation, fb_cancel_raise), and then fails with
//   isc_cancelled, which it raises as EStatementTimeLimit. Without it one
//   request (a filter of thousands of values, a runaway query) holds its
//   session's lock, a worker and a core for as long as the engine takes.
// - any call still running NoAnswerGrace seconds past that limit, or a call
//   of another kind past the limit and the grace (a commit, a blob's
//   segment, an attach), is given up: the database did not answer. A call
//   of the Firebird client that waits for a server which is stopped, or
//   whose packets are lost, waits in poll() without an end, and the cancel
//   is a packet the server does not answer either. Giving up shuts down
//   the socket the call waits on (db/BlockedSocket.h): the call fails at
//   once with a network error. (The client's own fb_cancel_abort closes
//   the socket's descriptor under the waiting thread, which may then wait
//   on, or write to, whichever socket gets the number next.)
//   The thread returns, the call raises EDatabaseNoAnswer, and the
//   attachment is lost: the server rolls back what it held when it hears of
//   the close, and the owner drops it and attaches again.
// Closing an attachment has a bound of its own, the grace, whatever the
// limit: a close gives up nothing the server would not roll back anyway.
// And a close of an attachment to a database that has left a call
// unanswered since its last attach does not wait at all: the server's stop
// closes every session, and each would otherwise wait out its own grace.
// The stop gives up what its requests still wait for once their time is
// over (GiveUpCalls).
//
// Why the socket: the client's own bounds do not cover this. Its connect
// timeout (isc_dpb_connect_timeout) bounds the wait for the server's first
// answer only, not a TCP connect whose packets are lost (the system's two
// minutes) nor any call after the attach; nothing bounds the wait for an
// answer after it, and the dummy packets (isc_dpb_dummy_packet_interval)
// and the system's keepalive find a lost link after minutes at best, a
// stopped server never (its system answers them). A call left running on
// a thread of its own, to be abandoned, keeps its attachment, its
// transaction and the thread, and the process does not even exit while
// one waits in connect().
#pragma once

#include "base/Exceptions.h"
#include "base/Messages.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace kx {

class TFbConnection;
enum class TCallFate : unsigned char; // what the watch did to a call

// Seconds a call past its limit may take before its attachment is given up.
constexpr int NoAnswerGrace = 5;

KX_RESOURCESTRING(rsstatementtimelimit, "The request was stopped: the database took longer "
                                        "than %d s. Narrow the filter or ask for less at once.");
KX_RESOURCESTRING(rsdatabasenoanswer, "The database did not answer within %d s. Check whether "
                                      "your changes were saved, and make them again if not.");

// A statement cancelled at its time limit. Not a database error: its text
// is the server's own and goes to the browser as it is.
KX_DECLARE_EXCEPTION(EStatementTimeLimit, Exception);
// A call the database did not answer within its bound: it was given up,
// and its attachment with it (TFbConnection::NoAnswer).
KX_DECLARE_EXCEPTION(EDatabaseNoAnswer, EDatabaseError);

// What a call is, for its bound.
enum class TCallKind {
  Statement, // cancelled at the limit, given up the grace later
  Other,     // given up at the limit plus the grace
  Attach,    // likewise, with no attachment yet
  Close,     // given up after the grace, whatever the limit
};

// One call (or a few calls in a row) on Connection under its bound,
// counted from its start. Without a StatementTimeLimit only a close is
// bounded; the call is armed all the same, so that GiveUpCalls finds it.
class TTimedCall {
public:
  using TClock = std::chrono::steady_clock;
  // A statement's call.
  TTimedCall(TFbConnection& Connection, TClock::time_point Start);
  TTimedCall(TFbConnection& Connection, TCallKind Kind);
  ~TTimedCall();
  TTimedCall(const TTimedCall&) = delete;
  TTimedCall& operator=(const TTimedCall&) = delete;

  // The call failed with Status: raises EDatabaseNoAnswer when it was
  // given up, EStatementTimeLimit when the limit cancelled it, else the
  // connection's database error.
  [[noreturn]] void Fail(const intptr_t* Status, const std::string& Context);
  // Ends the watch of a call that succeeded (else the destructor does).
  // One given up all the same, at its very end, has lost its attachment.
  void End();

private:
  void Arm(TClock::time_point Start);
  TCallFate Disarm();
  void NoteGivenUp();
  TFbConnection& FConnection;
  TCallKind FKind;
  uint64_t FId = 0;
  int FBound = 0; // seconds until it is given up; 0: never
  TClock::time_point FStart;
};

// Gives up every call running on Connection now (the server's stop, after
// its requests had their time): each fails as one the database did not
// answer, and each call after them has the grace as its bound (a request
// between two calls, the rollback and close after them). Any thread may
// call it.
void GiveUpCalls(TFbConnection& Connection);

// The database named so (a connection's DatabaseName) has left a call
// unanswered since an attachment to it was last made.
bool DatabaseNotAnswering(const std::string& DatabaseName);

} // namespace kx
