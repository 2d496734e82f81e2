/*
 * Starts, commits and rolls back one Firebird transaction and tells dependent objects how it went.
 * A nonzero FHandle means active: StartTransaction sets it, and commit, rollback or the
 * connection's closing clears it. Calls from the start, commit, rollback and destructor paths run
 * under a TTimedCall, whose Fail turns an error status into an exception. Ended then passes the
 * outcome to the registered clients first and the datasets with applied changes second.
 * CommitRetaining keeps the handle and informs the datasets alone.
 */
#include "db/Transaction.h"

#include "base/Exceptions.h"
#include "db/Connection.h"
#include "db/DataSet.h"
#include "db/FbClient.h"
#include "db/FbError.h"
#include "db/StatementTimer.h"

#include <algorithm>
#include <cstring>

namespace kx {

namespace {

// Name is in lower case without the "isc_tpb_" prefix, the form BuildTpb reduces a parameter to
// before it compares; an entry spelled otherwise would never match.
struct TTpbItem {
  const char* Name;
  char Code;
};

// The transaction parameter block items that take no value.
const TTpbItem TpbItems[] = {
    {"consistency", isc_tpb_consistency},
    {"concurrency", isc_tpb_concurrency},
    {"shared", isc_tpb_shared},
    {"protected", isc_tpb_protected},
    {"exclusive", isc_tpb_exclusive},
    {"wait", isc_tpb_wait},
    {"nowait", isc_tpb_nowait},
    {"read", isc_tpb_read},
    {"write", isc_tpb_write},
    {"ignore_limbo", isc_tpb_ignore_limbo},
    {"read_committed", isc_tpb_read_committed},
    {"autocommit", isc_tpb_autocommit},
    {"rec_version", isc_tpb_rec_version},
    {"no_rec_version", isc_tpb_no_rec_version},
    {"restart_requests", isc_tpb_restart_requests},
    {"no_auto_undo", isc_tpb_no_auto_undo},
};

} // namespace

TFbTransaction::TFbTransaction(TFbConnection& Connection) : FConnection(&Connection) {
  FConnection->Register(this);
}

TFbTransaction::~TFbTransaction() {
  // The status is ignored because a destructor must not throw. Clients still hear of the rollback
  // through Ended before they are told that the object goes away.
  if (FHandle && FConnection) {
    ISC_STATUS_ARRAY Status;
    TTimedCall Timed(*FConnection, TCallKind::Other);
    FConnection->Client().isc_rollback_transaction(Status, &FHandle);
    FHandle = 0;
    Ended(false);
  }
  // The loop runs over a copy, since a callback may call RemoveClient and so change FClients under
  // the iteration.
  for (TTransactionClient* C : std::vector<TTransactionClient*>(FClients))
    C->TransactionDestroyed(this);
  for (TDataSet* D : std::vector<TDataSet*>(FApplied))
    D->ApplyTransactionDestroyed(this);
  if (FConnection) FConnection->Unregister(this);
}

TFbConnection& TFbTransaction::Connection() const {
  if (!FConnection) throw EDatabaseError("Transaction: its connection was freed");
  return *FConnection;
}

// {"ISC_TPB_READ_COMMITTED", "nowait"} gives three bytes: the version, then the two item codes in
// the order given. Lowering the case first lets the prefix match in either case. Spaces are not
// trimmed, so " wait" throws as unknown.
std::string TFbTransaction::BuildTpb(const std::vector<std::string>& Params) {
  std::string Tpb(1, char(isc_tpb_version3));
  for (const std::string& P : Params) {
    std::string Name = P;
    for (char& C : Name)
      C = char(C >= 'A' && C <= 'Z' ? C + 32 : C);
    if (Name.rfind("isc_tpb_", 0) == 0) Name.erase(0, 8);
    if (Name.empty()) continue;
    if (Name == "version3") continue;
    auto It = std::find_if(std::begin(TpbItems), std::end(TpbItems),
                           [&](const TTpbItem& I) { return Name == I.Name; });
    if (It == std::end(TpbItems))
      throw EDatabaseError("Transaction: unknown parameter \"" + P + "\"");
    Tpb += It->Code;
  }
  return Tpb;
}

void TFbTransaction::StartTransaction() {
  if (FHandle) throw EDatabaseError("Transaction: already active");
  TFbConnection& Conn = Connection();
  std::string Tpb = BuildTpb(Params);
  ISC_STATUS_ARRAY Status;
  // The new handle goes into a local, so FHandle stays 0 when Fail throws.
  isc_tr_handle H = 0;
  TFbTeb Teb{Conn.Handle(), int(Tpb.size()), Tpb.data()};
  TTimedCall Timed(Conn, TCallKind::Other);
  if (Conn.Client().isc_start_multiple(Status, &H, 1, &Teb))
    Timed.Fail(Status, "Start transaction: ");
  FHandle = H;
}

void TFbTransaction::Commit() {
  if (!FHandle) return;
  const TFbClient& Client = Connection().Client();
  ISC_STATUS_ARRAY Status;
  TTimedCall Timed(Connection(), TCallKind::Other);
  // Fail throws, so after a failed commit FHandle is not cleared here, no one is told of an end,
  // and the caller can still call Rollback.
  if (Client.isc_commit_transaction(Status, &FHandle)) Timed.Fail(Status, "Commit: ");
  FHandle = 0;
  Ended(true);
}

void TFbTransaction::CommitRetaining() {
  if (!FHandle) return;
  const TFbClient& Client = Connection().Client();
  ISC_STATUS_ARRAY Status;
  TTimedCall Timed(Connection(), TCallKind::Other);
  if (Client.isc_commit_retaining(Status, &FHandle)) Timed.Fail(Status, "Commit: ");
  // The transaction goes on, but what was applied is now committed.
  std::vector<TDataSet*> Applied;
  // Emptied before the callbacks, so that a dataset noted again during one is kept for the next
  // commit.
  Applied.swap(FApplied);
  for (TDataSet* D : Applied)
    D->ApplyTransactionEnded(this, true);
}

void TFbTransaction::Rollback() {
  if (!FHandle) return;
  const TFbClient& Client = Connection().Client();
  ISC_STATUS_ARRAY Status;
  TTimedCall Timed(Connection(), TCallKind::Other);
  ISC_STATUS Failed = Client.isc_rollback_transaction(Status, &FHandle);
  // A failed rollback still ends the transaction for us: the handle is no
  // longer usable and the changes did not reach the database.
  FHandle = 0;
  // Clients are told before Fail throws, or an error would leave them believing the transaction is
  // active.
  Ended(false);
  if (Failed) Timed.Fail(Status, "Rollback: ");
}

void TFbTransaction::Ended(bool Committed) {
  for (TTransactionClient* C : std::vector<TTransactionClient*>(FClients))
    C->TransactionEnded(this, Committed);
  if (Committed) {
    std::vector<TDataSet*> Applied;
    Applied.swap(FApplied);
    for (TDataSet* D : Applied)
      D->ApplyTransactionEnded(this, true);
  } else {
    // Unlike a commit, a rollback leaves FApplied filled: a dataset stays listed until
    // ForgetApplied or a later commit.
    for (TDataSet* D : std::vector<TDataSet*>(FApplied))
      D->ApplyTransactionEnded(this, false);
  }
}

unsigned* TFbTransaction::Handle() {
  EnsureActive();
  return &FHandle;
}

bool TFbTransaction::CursorsOpen() const {
  return std::any_of(FClients.begin(), FClients.end(),
                     [this](const TTransactionClient* C) { return C->ReadsThrough(this); });
}

bool TFbTransaction::ReadCursorsToEnd(size_t MaxRows) {
  bool Done = true;
  // FinishReading stands before "&& Done" so that each client is asked even after one returned
  // false.
  for (TTransactionClient* C : std::vector<TTransactionClient*>(FClients))
    Done = C->FinishReading(this, MaxRows) && Done;
  return Done;
}

void TFbTransaction::AddClient(TTransactionClient* C) {
  if (std::find(FClients.begin(), FClients.end(), C) == FClients.end()) FClients.push_back(C);
}

void TFbTransaction::RemoveClient(TTransactionClient* C) {
  FClients.erase(std::remove(FClients.begin(), FClients.end(), C), FClients.end());
}

void TFbTransaction::NoteApplied(TDataSet* D) {
  if (std::find(FApplied.begin(), FApplied.end(), D) == FApplied.end()) FApplied.push_back(D);
}

void TFbTransaction::ForgetApplied(TDataSet* D) {
  FApplied.erase(std::remove(FApplied.begin(), FApplied.end(), D), FApplied.end());
}

// The handle is cleared whatever the rollback returns, and Ended runs while FConnection is still
// set.
void TFbTransaction::ConnectionClosing() {
  if (!FHandle) return;
  ISC_STATUS_ARRAY Status;
  FConnection->Client().isc_rollback_transaction(Status, &FHandle);
  FHandle = 0;
  Ended(false);
}

// With both fields cleared the destructor skips the rollback and Unregister, and Connection()
// throws from here on.
void TFbTransaction::ConnectionDestroyed() {
  FHandle = 0;
  FConnection = nullptr;
}

} // namespace kx
