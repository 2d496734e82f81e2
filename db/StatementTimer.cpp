#include "db/StatementTimer.h"

#include "base/SysUtils.h"
#include "db/BlockedSocket.h"
#include "db/Connection.h"
#include "db/FbClient.h"
#include "db/FbError.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace kx {

enum class TCallFate : unsigned char { Running, Cancelled, GivenUp };

namespace {

using TClock = TTimedCall::TClock;
constexpr auto Never = TClock::time_point::max();

// How often a call given up that has not returned yet has the socket it
// waits on shut down: at the give-up the thread may be between two waits,
// or about to start its first.
constexpr auto SocketRetry = std::chrono::milliseconds(200);

// The deadlines of the calls running now, and the thread that acts on
// those that pass theirs. It acts with the lock held, so a call that ends
// meanwhile waits in Disarm, and its attachment (and its thread) are still
// there while the client is told to cancel, or its socket is shut down.
class TDeadlines {
public:
  ~TDeadlines() {
    {
      std::lock_guard L(FLock);
      FStop = true;
    }
    FWake.notify_all();
    if (FThread.joinable()) FThread.join();
  }

  struct TCall {
    const TFbConnection* Owner;
    std::shared_ptr<TFbClient> Client;
    unsigned Handle; // 0 for an attach
    pid_t Thread;
    TClock::time_point CancelAt, GiveUpAt;
    TCallFate Fate = TCallFate::Running;
    TClock::time_point NextSocketTry = Never;
  };

  // Bound: the call's, in seconds (0: none); the grace at most for a
  // connection whose calls were abandoned, which is read under the lock
  // that GiveUpCallsOf holds, so that a call is either found by it or
  // bounded here.
  uint64_t Arm(TCall C, TClock::time_point Start, int& Bound) {
    std::lock_guard L(FLock);
    if (C.Owner->CallsAbandoned() && (Bound == 0 || Bound > NoAnswerGrace)) {
      Bound = NoAnswerGrace;
      C.GiveUpAt = Start + std::chrono::seconds(Bound);
    }
    const auto First = NextEvent(C);
    // The thread first: a call it could not watch is not kept either.
    if (First != Never && !FThread.joinable()) FThread = std::thread([this] { Run(); });
    const uint64_t Id = ++FLastId;
    FCalls.emplace(Id, std::move(C));
    if (First == Never) return Id;
    FArmedSinceLook = true;
    FShortestWait = std::min(FShortestWait, First - Start);
    // Calls have a few bounds only, so a new deadline is nearly always
    // later than the one the thread waits for: it is woken only when it
    // would otherwise sleep past this one (calls run by the thousand a
    // second, each fetch of a row among them).
    if (First < FNextWake) FWake.notify_all();
    return Id;
  }

  TCallFate Disarm(uint64_t Id) {
    std::lock_guard L(FLock);
    auto It = FCalls.find(Id);
    if (It == FCalls.end()) return TCallFate::Running;
    const TCallFate Fate = It->second.Fate;
    FCalls.erase(It);
    return Fate;
  }

  void GiveUpCallsOf(TFbConnection* Owner) {
    Owner->AbandonCalls();
    {
      std::lock_guard L(FLock);
      const auto Now = TClock::now();
      for (auto& [Id, C] : FCalls)
        if (C.Owner == Owner && C.Fate != TCallFate::GivenUp) GiveUp(C, Now);
      if (!FThread.joinable()) FThread = std::thread([this] { Run(); });
    }
    // The thread looks again at those that do not return.
    FWake.notify_all();
  }

  void NoteAttached(const std::string& Database) {
    std::lock_guard L(FLock);
    FNotAnswering.erase(Database);
  }

  bool NotAnswering(const std::string& Database) {
    std::lock_guard L(FLock);
    return FNotAnswering.count(Database) > 0;
  }

private:
  static TClock::time_point NextEvent(const TCall& C) {
    switch (C.Fate) {
    case TCallFate::Running:
      return std::min(C.CancelAt, C.GiveUpAt);
    case TCallFate::Cancelled:
      return C.GiveUpAt;
    case TCallFate::GivenUp:
      return C.NextSocketTry;
    }
    return Never;
  }

  // Shuts down the socket the call waits on: the call fails at once with a
  // network error, and the connection is given up after it. The client's
  // own abort is not used on a call another thread is inside: it closes the
  // descriptor the call waits on or is about to use, and the number may go
  // to another attachment's socket meanwhile, which the call would then
  // wait on or write to. The database is not waited for again on a close
  // until an attachment to it is made anew. The owner's name may be read
  // here: its thread is inside the call, which cannot end meanwhile.
  void GiveUp(TCall& C, TClock::time_point Now) {
    C.Fate = TCallFate::GivenUp;
    FNotAnswering.insert(C.Owner->DatabaseName);
    ShutDownWaitedSockets(C.Thread);
    C.NextSocketTry = Now + SocketRetry;
  }

  void Run() {
    std::unique_lock L(FLock);
    while (!FStop) {
      auto Next = Never;
      const auto Now = TClock::now();
      for (auto& [Id, C] : FCalls) {
        if (C.Fate == TCallFate::Running && C.CancelAt <= Now) {
          C.Fate = TCallFate::Cancelled;
          ISC_STATUS_ARRAY Status;
          isc_db_handle H = C.Handle;
          // An error means the call ended meanwhile; nothing to cancel.
          C.Client->fb_cancel_operation(Status, &H, fb_cancel_raise);
        }
        if (C.Fate != TCallFate::GivenUp && C.GiveUpAt <= Now) {
          GiveUp(C, Now);
        } else if (C.Fate == TCallFate::GivenUp && C.NextSocketTry <= Now) {
          ShutDownWaitedSockets(C.Thread);
          C.NextSocketTry = Now + SocketRetry;
        }
        Next = std::min(Next, NextEvent(C));
      }
      // Calls end long before the thread could look at each: when some came
      // and went since the last look, it looks again when the next one could
      // at the earliest be overdue, instead of sleeping until a call wakes
      // it (that would be nearly every call). Only a thread that saw no call
      // for a whole bound sleeps until the next one.
      if (Next == Never && FArmedSinceLook) Next = Now + FShortestWait;
      FArmedSinceLook = false;
      FNextWake = Next;
      if (Next == Never)
        FWake.wait(L);
      else
        FWake.wait_until(L, Next);
      FNextWake = TClock::time_point::min();
    }
  }

  std::mutex FLock;
  std::condition_variable FWake;
  std::map<uint64_t, TCall> FCalls;
  uint64_t FLastId = 0;
  // Databases that left a call unanswered since they were last attached.
  std::set<std::string> FNotAnswering;
  // A call with a bound was armed since the thread last looked.
  bool FArmedSinceLook = false;
  // The shortest time from a call's start to its first deadline so far.
  TClock::duration FShortestWait = TClock::duration::max();
  // What the thread sleeps until; min() while it is awake (it looks at
  // every deadline before it sleeps again).
  TClock::time_point FNextWake = TClock::time_point::min();
  bool FStop = false;
  std::thread FThread;
};

TDeadlines& Deadlines() {
  static TDeadlines D;
  return D;
}

} // namespace

TTimedCall::TTimedCall(TFbConnection& Connection, TClock::time_point Start)
    : FConnection(Connection), FKind(TCallKind::Statement) {
  Arm(Start);
}

TTimedCall::TTimedCall(TFbConnection& Connection, TCallKind Kind)
    : FConnection(Connection), FKind(Kind) {
  Arm(TClock::now());
}

void TTimedCall::Arm(TClock::time_point Start) {
  FStart = Start;
  if (FKind == TCallKind::Attach ? FConnection.Connected() : !FConnection.Connected()) return;
  const int Limit = std::max(0, FConnection.StatementTimeLimit);
  TDeadlines::TCall C{&FConnection,
                      FConnection.ClientPtr(),
                      FKind == TCallKind::Attach ? 0u : *FConnection.Handle(),
                      ThisThreadId(),
                      Never,
                      Never};
  if (FKind == TCallKind::Close)
    FBound = NoAnswerGrace;
  else if (Limit > 0)
    FBound = Limit + NoAnswerGrace;
  if (FKind == TCallKind::Statement && Limit > 0) C.CancelAt = Start + std::chrono::seconds(Limit);
  if (FBound > 0) C.GiveUpAt = Start + std::chrono::seconds(FBound);
  // The watch guards the call; a call it cannot watch (no memory, no
  // thread left) still runs, unbounded, and a destructor's rollback or
  // close does not throw for it.
  try {
    FId = Deadlines().Arm(std::move(C), Start, FBound);
  } catch (const std::exception&) {
    FId = 0;
  }
}

TTimedCall::~TTimedCall() {
  if (!FId) return;
  const TCallFate Fate = Disarm();
  if (Fate == TCallFate::GivenUp) {
    NoteGivenUp();
    return;
  }
  if (Fate != TCallFate::Cancelled || !FConnection.Connected()) return;
  // The deadline fired as the call was ending and the call succeeded: the
  // engine may still hold the cancel for the attachment's next call. A call
  // of no consequence takes it, so that the next statement is not the one
  // refused.
  TTimedCall Timed(FConnection, TCallKind::Other);
  ISC_STATUS_ARRAY Status;
  const char Items[] = {isc_info_ods_version, isc_info_end};
  char Buffer[32];
  FConnection.Client().isc_database_info(Status, FConnection.Handle(), short(sizeof Items), Items,
                                         short(sizeof Buffer), Buffer);
}

void TTimedCall::NoteGivenUp() {
  // Given up by the server's stop rather than at a bound: as long as it
  // waited, in whole seconds.
  int Seconds = FBound;
  if (Seconds == 0)
    Seconds = int(std::chrono::ceil<std::chrono::seconds>(TClock::now() - FStart).count());
  FConnection.MarkNoAnswer(Seconds);
}

TCallFate TTimedCall::Disarm() {
  if (!FId) return TCallFate::Running;
  const TCallFate Fate = Deadlines().Disarm(FId);
  FId = 0;
  return Fate;
}

void TTimedCall::End() {
  const TCallFate Fate = Disarm();
  if (Fate == TCallFate::GivenUp) return NoteGivenUp();
  // The database answered an attach: closes need not give up on it.
  if (FKind == TCallKind::Attach) Deadlines().NoteAttached(FConnection.DatabaseName);
}

void TTimedCall::Fail(const intptr_t* Status, const std::string& Context) {
  const TCallFate Fate = Disarm();
  if (Fate == TCallFate::GivenUp) {
    NoteGivenUp();
    throw EDatabaseNoAnswer(
        Format(rsdatabasenoanswer.Text(), {int64_t(FConnection.NoAnswerSeconds())}));
  }
  try {
    FConnection.RaiseError(Status, Context);
  } catch (const EIBDatabaseError& E) {
    if (Fate == TCallFate::Cancelled && E.HasErrorCode(isc_cancelled))
      throw EStatementTimeLimit(
          Format(rsstatementtimelimit.Text(), {int64_t(FConnection.StatementTimeLimit)}));
    throw;
  }
}

void GiveUpCalls(TFbConnection& Connection) {
  Deadlines().GiveUpCallsOf(&Connection);
}

bool DatabaseNotAnswering(const std::string& DatabaseName) {
  return Deadlines().NotAnswering(DatabaseName);
}

} // namespace kx
