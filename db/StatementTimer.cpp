#include "db/StatementTimer.h"

#include "base/SysUtils.h"
#include "db/Connection.h"
#include "db/FbClient.h"
#include "db/FbError.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace kx {

namespace {

// The deadlines of the calls running now, and the thread that cancels
// those that pass theirs. The cancel is made with the lock held, so a call
// that ends meanwhile waits in Disarm and its attachment is still open
// while the client is told to cancel on it.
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

  uint64_t Arm(std::shared_ptr<TFbClient> Client, unsigned Handle,
               TTimedCall::TClock::time_point Start, TTimedCall::TClock::duration Limit) {
    const auto Deadline = Start + Limit;
    std::lock_guard L(FLock);
    if (!FThread.joinable()) FThread = std::thread([this] { Run(); });
    const uint64_t Id = ++FLastId;
    FCalls.emplace(Id, TCall{std::move(Client), Handle, Deadline, false});
    FArmedSinceLook = true;
    FShortestLimit = std::min(FShortestLimit, Limit);
    // Every call has the same limit, so a new deadline is nearly always
    // later than the one the thread waits for: it is woken only when it
    // would otherwise sleep past this one (calls run by the thousand a
    // second, each fetch of a row among them).
    if (Deadline < FNextWake) FWake.notify_all();
    return Id;
  }

  bool Disarm(uint64_t Id) {
    std::lock_guard L(FLock);
    auto It = FCalls.find(Id);
    if (It == FCalls.end()) return false;
    const bool Fired = It->second.Fired;
    FCalls.erase(It);
    return Fired;
  }

private:
  struct TCall {
    std::shared_ptr<TFbClient> Client;
    unsigned Handle;
    TTimedCall::TClock::time_point Deadline;
    bool Fired;
  };

  void Run() {
    std::unique_lock L(FLock);
    while (!FStop) {
      auto Next = TTimedCall::TClock::time_point::max();
      const auto Now = TTimedCall::TClock::now();
      for (auto& [Id, C] : FCalls) {
        if (C.Fired) continue;
        if (C.Deadline <= Now) {
          C.Fired = true;
          ISC_STATUS_ARRAY Status;
          isc_db_handle H = C.Handle;
          // An error means the call ended meanwhile; nothing to cancel.
          C.Client->fb_cancel_operation(Status, &H, fb_cancel_raise);
          continue;
        }
        Next = std::min(Next, C.Deadline);
      }
      // Calls end long before the thread could look at each: when some came
      // and went since the last look, it looks again when the next one could
      // at the earliest be overdue, instead of sleeping until a call wakes
      // it (that would be nearly every call). Only a thread that saw no call
      // for a whole limit sleeps until the next one.
      if (Next == TTimedCall::TClock::time_point::max() && FArmedSinceLook)
        Next = Now + FShortestLimit;
      FArmedSinceLook = false;
      FNextWake = Next;
      if (Next == TTimedCall::TClock::time_point::max())
        FWake.wait(L);
      else
        FWake.wait_until(L, Next);
      FNextWake = TTimedCall::TClock::time_point::min();
    }
  }

  std::mutex FLock;
  std::condition_variable FWake;
  std::map<uint64_t, TCall> FCalls;
  uint64_t FLastId = 0;
  // A call was armed since the thread last looked at the deadlines.
  bool FArmedSinceLook = false;
  // The shortest limit of any call so far.
  TTimedCall::TClock::duration FShortestLimit = TTimedCall::TClock::duration::max();
  // What the thread sleeps until; min() while it is awake (it looks at
  // every deadline before it sleeps again).
  TTimedCall::TClock::time_point FNextWake = TTimedCall::TClock::time_point::min();
  bool FStop = false;
  std::thread FThread;
};

TDeadlines& Deadlines() {
  static TDeadlines D;
  return D;
}

} // namespace

TTimedCall::TTimedCall(TFbConnection& Connection, TClock::time_point Start)
    : FConnection(Connection) {
  if (Connection.StatementTimeLimit <= 0 || !Connection.Connected()) return;
  FId = Deadlines().Arm(Connection.ClientPtr(), *Connection.Handle(), Start,
                        std::chrono::seconds(Connection.StatementTimeLimit));
}

TTimedCall::~TTimedCall() {
  if (!Disarm() || !FConnection.Connected()) return;
  // The deadline fired as the call was ending and the call succeeded: the
  // engine may still hold the cancel for the attachment's next call. A call
  // of no consequence takes it, so that the next statement is not the one
  // refused.
  ISC_STATUS_ARRAY Status;
  const char Items[] = {isc_info_ods_version, isc_info_end};
  char Buffer[32];
  FConnection.Client().isc_database_info(Status, FConnection.Handle(), short(sizeof Items), Items,
                                         short(sizeof Buffer), Buffer);
}

bool TTimedCall::Disarm() {
  if (!FId) return false;
  const bool Fired = Deadlines().Disarm(FId);
  FId = 0;
  return Fired;
}

void TTimedCall::Fail(const intptr_t* Status, const std::string& Context) {
  const bool Fired = Disarm();
  try {
    FConnection.RaiseError(Status, Context);
  } catch (const EIBDatabaseError& E) {
    if (Fired && E.HasErrorCode(isc_cancelled))
      throw EStatementTimeLimit(
          Format(rsstatementtimelimit.Text(), {int64_t(FConnection.StatementTimeLimit)}));
    throw;
  }
}

} // namespace kx
