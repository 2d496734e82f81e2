/*
 * Attaches to a Firebird database through the loaded client library and ends everything that hangs
 * on the attachment before letting it go. Open or CreateDatabase sets FHandle, and a zero handle
 * means not connected throughout. Transactions and statements register themselves here as plain
 * pointers, while prepared selects kept for reuse are owned in FKept. Close and DropDatabase both
 * go through EndDependents first, then clear FHandle, then call the client.
 */
#include "db/Connection.h"

#include "base/Exceptions.h"
#include "db/FbClient.h"
#include "db/FbError.h"
#include "db/Statement.h"
#include "db/StatementTimer.h"
#include "db/Transaction.h"

#include <algorithm>
#include <type_traits>

namespace kx {

// The header declares handles as plain unsigned so that it need not include the client's own
// header. Their addresses go straight to client functions, so the two types must be the same.
static_assert(std::is_same_v<isc_db_handle, unsigned>, "handles are 32-bit on this client");

TFbConnection::TFbConnection(std::shared_ptr<TFbClient> Client) : FClient(std::move(Client)) {
  if (!FClient) throw EDatabaseError("Firebird connection: no client library loaded");
}

TFbConnection::~TFbConnection() {
  try {
    Close();
  } catch (...) {
  }
  // Kept statements are freed while the connection is still whole, because each one unregisters
  // itself from FStatements. The loops below then meet only statements that others own.
  FKept.clear();
  // Objects that outlive the connection must not call back into it.
  for (TFbTransaction* T : std::vector<TFbTransaction*>(FTransactions))
    T->ConnectionDestroyed();
  // The loop runs over a copy, since a statement may unregister itself during the call and so
  // change FStatements.
  for (TFbStatement* S : std::vector<TFbStatement*>(FStatements))
    S->ConnectionDestroyed();
}

// Appends one item of the parameter block: a tag byte, a length byte, then the value. "UTF8"
// becomes six bytes: the tag, 4 and the four letters. An empty value adds nothing.
static void AddDpbItem(std::string& Dpb, char Item, const std::string& Value, const char* What) {
  if (Value.empty()) return;
  // The length has one byte to fit in; 256 would wrap to 0 and the client would misread the rest
  // of the block.
  if (Value.size() > 255)
    throw EDatabaseError(std::string("Firebird connection: the ") + What + " is too long");
  Dpb += Item;
  Dpb += char(Value.size());
  Dpb += Value;
}

void TFbConnection::Open() {
  if (Connected()) return;
  if (DatabaseName.empty()) throw EDatabaseError("Firebird connection: no database name given");
  // Four items at most follow the version byte, so the block has at most 1 + 4 * 257 = 1029 bytes
  // and fits the short length passed below.
  std::string Dpb(1, char(isc_dpb_version1));
  AddDpbItem(Dpb, isc_dpb_user_name, UserName, "user name");
  AddDpbItem(Dpb, isc_dpb_password, Password, "password");
  AddDpbItem(Dpb, isc_dpb_sql_role_name, Role, "role name");
  AddDpbItem(Dpb, isc_dpb_lc_ctype, CharSet, "character set");
  ISC_STATUS_ARRAY Status;
  // The client fills a local handle, and FHandle takes it over after success. A failed attach
  // therefore leaves the connection closed, with its earlier flags as they were.
  isc_db_handle H = 0;
  TTimedCall Timed(*this, TCallKind::Attach);
  if (FClient->isc_attach_database(Status, short(DatabaseName.size()), DatabaseName.c_str(), &H,
                                   short(Dpb.size()), Dpb.data()))
    Timed.Fail(Status, "Connect to \"" + DatabaseName + "\": ");
  Timed.End();
  FHandle = H;
  FLost = FNoAnswer = false;
  FOdsMajor = -1;
}

int TFbConnection::OdsMajor() {
  if (FOdsMajor >= 0) return FOdsMajor;
  if (!Connected()) return 0;
  static const char Items[] = {isc_info_ods_version, isc_info_end};
  char Buf[32];
  ISC_STATUS_ARRAY Status;
  isc_db_handle H = FHandle;
  // Set before asking, so a failed or unreadable answer is remembered as 0 and not asked for again
  // on this attachment.
  FOdsMajor = 0;
  TTimedCall Timed(*this, TCallKind::Other);
  if (FClient->isc_database_info(Status, &H, short(sizeof Items), Items, short(sizeof Buf), Buf) ==
          0 &&
      Buf[0] == isc_info_ods_version) {
    // The answer is the item byte, a two-byte length and the number, low byte first. A length of 4
    // followed by 12, 0, 0, 0 gives version 12.
    const short Len = short(FClient->isc_vax_integer(Buf + 1, 2));
    if (Len > 0 && Len <= 4) FOdsMajor = int(FClient->isc_vax_integer(Buf + 3, Len));
  }
  return FOdsMajor;
}

bool TFbConnection::InProcess() const {
  if (!DatabaseName.empty() && DatabaseName.front() == '/') return true;
  const size_t Colon = DatabaseName.find(':');
  // A colon at index 1 is a drive letter, as in "C:\a.fdb"; in "db:/srv/a.fdb" it stands at 2 and
  // ends a host name. A one-letter host is thus taken for a drive.
  return Colon == std::string::npos || Colon <= 1;
}

void TFbConnection::RaiseError(const intptr_t* Status, const std::string& Context) const {
  try {
    RaiseFbError(*FClient, Status, Context);
  } catch (const EIBDatabaseError& E) {
    if (E.IsConnectionLost()) FLost = true;
    // Rethrows the same exception object, so callers can still catch a more derived type.
    throw;
  }
}

// Statements are told before transactions, and both while FHandle is still set, because freeing
// and rolling back need the attachment. The copies guard against objects that unregister during
// the call.
void TFbConnection::EndDependents() {
  DropKeptStatements();
  for (TFbStatement* S : std::vector<TFbStatement*>(FStatements))
    S->ConnectionClosing();
  for (TFbTransaction* T : std::vector<TFbTransaction*>(FTransactions))
    T->ConnectionClosing();
}

void TFbConnection::Close() {
  if (!Connected()) return;
  ISC_STATUS_ARRAY Status;
  isc_db_handle H = FHandle;
  // Freeing the statements, ending the transactions and the detach each
  // wait for the server; one that left a call unanswered is not waited for
  // again. Its attachment is given up first, and they fail at once.
  if (FNoAnswer || DatabaseNotAnswering(DatabaseName))
    FClient->fb_cancel_operation(Status, &H, fb_cancel_abort);
  TTimedCall Timed(*this, TCallKind::Close);
  EndDependents();
  // Cleared before the detach, so that even a failed detach leaves the connection closed and a
  // second Close returns at once.
  FHandle = 0;
  if (FClient->isc_detach_database(Status, &H)) RaiseError(Status, "Disconnect: ");
}

// Makes an SQL string literal by doubling each quote inside it: O'Neil becomes 'O''Neil'.
static std::string QuoteLiteral(const std::string& S) {
  std::string R = "'";
  for (char C : S) {
    R += C;
    if (C == '\'') R += '\'';
  }
  return R + "'";
}

void TFbConnection::CreateDatabase(int PageSize) {
  if (Connected()) throw EDatabaseError("Firebird connection: already connected");
  std::string Sql = "CREATE DATABASE " + QuoteLiteral(DatabaseName);
  if (!UserName.empty()) Sql += " USER " + QuoteLiteral(UserName);
  if (!Password.empty()) Sql += " PASSWORD " + QuoteLiteral(Password);
  Sql += " PAGE_SIZE " + std::to_string(PageSize);
  if (!CharSet.empty()) Sql += " DEFAULT CHARACTER SET " + CharSet;
  ISC_STATUS_ARRAY Status;
  isc_db_handle H = 0;
  isc_tr_handle T = 0;
  {
    // The inner block ends this timed call before Open below starts one of its own.
    TTimedCall Timed(*this, TCallKind::Attach);
    if (FClient->isc_dsql_execute_immediate(Status, &H, &T, 0, Sql.c_str(), SQL_DIALECT_V6,
                                            nullptr))
      Timed.Fail(Status, "Create database \"" + DatabaseName + "\": ");
  }
  // The attachment made by CREATE DATABASE has no character set of ours:
  // attach again with the connection's parameters.
  FClient->isc_detach_database(Status, &H);
  Open();
}

void TFbConnection::DropDatabase() {
  if (!Connected()) throw EDatabaseError("Firebird connection: not connected");
  TTimedCall Timed(*this, TCallKind::Close);
  EndDependents();
  ISC_STATUS_ARRAY Status;
  isc_db_handle H = FHandle;
  // From here on the connection counts as closed, whatever the drop returns.
  FHandle = 0;
  if (FClient->isc_drop_database(Status, &H)) {
    FClient->isc_detach_database(Status, &H);
    RaiseFbError(*FClient, Status, "Drop database: ");
  }
}

void TFbConnection::ExecuteDirect(const std::string& Sql, TFbTransaction* Trans) {
  // Mostly DDL, which a kept statement on its table would make fail.
  DropKeptStatements();
  ISC_STATUS_ARRAY Status;
  isc_tr_handle Own = 0;
  isc_tr_handle* T = Trans ? Trans->Handle() : &Own;
  TTimedCall Timed(*this, TTimedCall::TClock::now());
  if (!Trans) {
    // With nowait a lock conflict fails at once instead of waiting for the other transaction.
    static const char Tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                               isc_tpb_rec_version, isc_tpb_nowait};
    TFbTeb Teb{Handle(), int(sizeof Tpb), Tpb};
    if (FClient->isc_start_multiple(Status, &Own, 1, &Teb))
      Timed.Fail(Status, "Start transaction: ");
  }
  if (FClient->isc_dsql_execute_immediate(Status, Handle(), T, 0, Sql.c_str(), SQL_DIALECT_V6,
                                          nullptr)) {
    // The rollback gets a status vector of its own, so that the error of the failed statement is
    // still there to report.
    ISC_STATUS_ARRAY Ignored;
    if (!Trans) FClient->isc_rollback_transaction(Ignored, &Own);
    Timed.Fail(Status, "");
  }
  if (!Trans && FClient->isc_commit_transaction(Status, &Own)) {
    ISC_STATUS_ARRAY Ignored;
    FClient->isc_rollback_transaction(Ignored, &Own);
    Timed.Fail(Status, "Commit: ");
  }
}

// Gives the address, since client calls take a pointer to the handle. It points into this object
// and must not outlive it.
unsigned* TFbConnection::Handle() {
  if (!FHandle) throw EDatabaseError("Firebird connection: not connected");
  return &FHandle;
}

// The lists hold plain pointers and own nothing; whoever registers must unregister before it is
// destroyed.
void TFbConnection::Register(TFbTransaction* T) {
  FTransactions.push_back(T);
}
void TFbConnection::Unregister(TFbTransaction* T) {
  FTransactions.erase(std::remove(FTransactions.begin(), FTransactions.end(), T),
                      FTransactions.end());
}
// Searches from the newest entry back. The statement now belongs to the caller, so
// DropKeptStatements no longer reaches it until KeepStatement brings it back.
std::unique_ptr<TFbStatement> TFbConnection::TakeKeptStatement(const std::string& Sql) {
  for (size_t I = FKept.size(); I-- > 0;)
    if (FKept[I]->Sql() == Sql) {
      std::unique_ptr<TFbStatement> S = std::move(FKept[I]);
      FKept.erase(FKept.begin() + std::ptrdiff_t(I));
      return S;
    }
  return nullptr;
}

void TFbConnection::KeepStatement(std::unique_ptr<TFbStatement> S) {
  // A statement refused here or on the next line is freed when S goes out of scope.
  if (!S || KeptStatementLimit == 0 || !Connected() || !S->Prepared()) return;
  if (S->StatementType() != TStatementType::Select) return;
  S->CloseCursor();
  // The front is the one kept longest: with a limit of 3 and three kept, the first goes and the
  // new one joins at the end.
  if (FKept.size() >= KeptStatementLimit) FKept.erase(FKept.begin());
  FKept.push_back(std::move(S));
}

void TFbConnection::DropKeptStatements() {
  // Freed one by one: a statement unregisters itself as it goes.
  while (!FKept.empty())
    FKept.pop_back();
}

void TFbConnection::Register(TFbStatement* S) {
  FStatements.push_back(S);
}
void TFbConnection::Unregister(TFbStatement* S) {
  FStatements.erase(std::remove(FStatements.begin(), FStatements.end(), S), FStatements.end());
}

} // namespace kx
