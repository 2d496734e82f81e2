#include "data/DBEngine.h"

#include "base/AppPaths.h"
#include "base/AppSettings.h"
#include "base/Exceptions.h"
#include "base/Logger.h"
#include "data/KxConnection.h"
#include "data/KxDataSet.h"
#include "db/ApplyRetry.h"
#include "db/SqlQuery.h"
#include "db/SqlScript.h"
#include "db/Statement.h"
#include "db/Transaction.h"

#include <algorithm>
#include <mutex>
#include <thread>

namespace kx {

namespace {

// Statements a session keeps at most: a record page with its sub-forms,
// query grids and lookups, the list page's count and rows, the stamp.
constexpr size_t KeptStatementsPerSession = 24;

// Rows a cursor with rows left is read on at most when the session lets go
// of its read transaction (a query grid or a report shows 100 at a time):
// the transaction holds every table it read until it ends, and ending it
// would cut the cursor short. A longer cursor keeps it.
constexpr size_t RowsReadOnAtRelease = 1000;

struct TProcessDB {
  std::mutex Lock;
  std::shared_ptr<TFbClient> Client;
  std::string User = "sysdba";
};

TProcessDB& ProcessDB() {
  static TProcessDB P;
  return P;
}

} // namespace

void SetDBClient(std::shared_ptr<TFbClient> Client) {
  std::lock_guard<std::mutex> G(ProcessDB().Lock);
  ProcessDB().Client = std::move(Client);
}

std::shared_ptr<TFbClient> DBClient() {
  std::lock_guard<std::mutex> G(ProcessDB().Lock);
  if (!ProcessDB().Client) throw EDatabaseError("The Firebird client library is not loaded");
  return ProcessDB().Client;
}

void SetDBUserName(std::string User) {
  std::lock_guard<std::mutex> G(ProcessDB().Lock);
  ProcessDB().User = User.empty() ? "sysdba" : std::move(User);
}

const std::string& DBUserName() {
  // Set once at start-up, before any engine exists; read without the lock.
  return ProcessDB().User;
}

// Its first row is read in one call.
const char* const DesignStampSql = "select first 1 lastmodified from kx_main";

bool IsRelative(std::string_view Path) {
  size_t Colon = Path.find(':');
  bool NoServerPart = Colon == std::string_view::npos || Colon <= 1;
  return NoServerPart && !(!Path.empty() && Path.front() == '/');
}

TDBEngine::TDBEngine() : TDBEngine(DBClient()) {}

TDBEngine::TDBEngine(std::shared_ptr<TFbClient> Client)
    : FConnection(std::make_unique<TkxConnection>(std::move(Client))) {
  Init();
}

void TDBEngine::Init() {
  FConnection->UserName = DBUserName();
  FConnection->CharSet = "UTF8";
  FConnection->Password = AppSettings().DefaultDBPassword;
  FConnection->StatementTimeLimit = AppSettings().QueryTimeLimit;
  FKeepTime = std::chrono::seconds(std::max(0, int(AppSettings().KeptStatementTime)));
  FConnection->KeptStatementLimit = FKeepTime.count() > 0 ? KeptStatementsPerSession : 0;
  FReadTrans = std::make_unique<TFbTransaction>(*FConnection);
  FReadTrans->Params = {"isc_tpb_read", "isc_tpb_read_committed", "isc_tpb_rec_version",
                        "isc_tpb_nowait"};
  FWriteTrans = std::make_unique<TFbTransaction>(*FConnection);
  FWriteTrans->Params = {"isc_tpb_write", "isc_tpb_read_committed", "isc_tpb_nowait",
                         "isc_tpb_rec_version"};
  FWriteTrans->AddClient(&FWriteCommits);
}

TDBEngine::~TDBEngine() {
  FWriteTrans.reset();
  FReadTrans.reset();
  FConnection.reset();
}

void TDBEngine::SetDatabase(const std::string& Path) {
  DatabasePath = IsRelative(Path) ? GetAppDir() + Path : Path;
  FConnection->DatabaseName = DatabasePath;
}

void TDBEngine::Connect() {
  FConnection->Password = Password.empty() ? AppSettings().DefaultDBPassword : Password;
  // A stamp that could not be read on the last attachment may be readable
  // on this one.
  FConnection->KeptStatementLimit = FKeepTime.count() > 0 ? KeptStatementsPerSession : 0;
  FStampReadable = true;
  FStampKnown = false;
  FHeldSince.reset();
  FConnection->Open();
}

void TDBEngine::Disconnect() noexcept {
  try {
    FConnection->Close();
  } catch (const std::exception& E) {
    WriteLog(std::string("Disconnect: ") + E.what());
  } catch (...) {
    WriteLog("Disconnect: unknown error");
  }
}

bool TDBEngine::Connected() const {
  return FConnection->Connected();
}

bool TDBEngine::ConnectionLost() const {
  return FConnection->Connected() && FConnection->Lost();
}

bool TDBEngine::NoAnswer() const {
  return FConnection->Connected() && FConnection->NoAnswer();
}

int TDBEngine::NoAnswerSeconds() const {
  return FConnection->NoAnswerSeconds();
}

void TDBEngine::AttachDataSet(TSqlQuery& DataSet) {
  DataSet.Database = FConnection.get();
  DataSet.SetTransaction(FReadTrans.get());
  // Rows with blobs are read in a snapshot, so a save committed meanwhile
  // cannot take the version (and the blobs) being read.
  DataSet.BlobSnapshotParams = {"isc_tpb_read", "isc_tpb_concurrency", "isc_tpb_nowait"};
  DataSet.SetUpdateTransaction(FWriteTrans.get());
}

std::unique_ptr<TkxDataSet> TDBEngine::OpenDataSet(const std::string& Sql) {
  auto D = std::make_unique<TkxDataSet>();
  AttachDataSet(*D);
  D->SQL = Sql;
  D->Open(); // on failure D is freed on the way out
  if (D->FindField("id")) D->KeyFields = "id";
  return D;
}

bool TDBEngine::ReadStamp(TDateTime& Stamp) noexcept {
  try {
    // Run bare, not through a dataset: it runs at the start of requests.
    std::unique_ptr<TFbStatement> S = FConnection->TakeKeptStatement(DesignStampSql);
    if (!S) {
      S = std::make_unique<TFbStatement>(*FConnection);
      S->Prepare(*FReadTrans, DesignStampSql);
    }
    const Variant V = S->ExecuteForRow(*FReadTrans) ? S->GetValue(0) : Variant::Null();
    FConnection->KeepStatement(std::move(S));
    Stamp = V.IsEmptyOrNull() ? 0 : V.IsDate() ? V.GetDate() : V.AsDouble();
    return true;
  } catch (...) {
    return false;
  }
}

TDateTime TDBEngine::GetLastModified() noexcept {
  TDateTime Stamp = 0;
  FStampKnown = ReadStamp(Stamp);
  FStamp = Stamp;
  return FStampKnown ? Stamp : 0;
}

void TDBEngine::BeginRequest() noexcept {
  if (!FConnection->Connected() || FConnection->Lost()) return;
  const auto Now = std::chrono::steady_clock::now();
  // Held long enough: a DROP TABLE of another attachment may be waiting.
  // Without kept statements only the read transaction is held, and
  // renewed no more than once a second (each time a commit and a start,
  // round trips to a server).
  if (FHeldSince && Now - *FHeldSince >= std::max<std::chrono::steady_clock::duration>(
                                             FKeepTime, std::chrono::seconds(1)))
    ReleaseHold();
  if (FStampReadable) {
    TDateTime Stamp = 0;
    if (!ReadStamp(Stamp)) {
      // Without the stamp a changed table cannot be told: keep nothing,
      // and ask no more on this attachment.
      ReleaseHold();
      FConnection->KeptStatementLimit = 0;
      FStampReadable = false;
      FStampKnown = false;
    } else if (!FStampKnown) {
      // Whatever is kept was kept under a stamp not known.
      if (FConnection->KeptStatementCount() > 0) ReleaseHold();
      FStamp = Stamp;
      FStampKnown = true;
    } else if (Stamp != FStamp && ReleaseHold() && AttachAfresh()) {
      FStamp = Stamp;
    }
  }
  if (!FHeldSince) FHeldSince = Now;
}

bool TDBEngine::AttachAfresh() noexcept {
  // The engine keeps each table's definition per attachment, and refreshes
  // it from the committed one when it hears of another attachment's DDL,
  // which it hears as the DDL runs, not when it commits: a statement this
  // attachment prepared in between left it with the old definition (a
  // renamed column under its old name, a dropped one still read), with no
  // statement kept and however often the read transaction ends, until the
  // table's next DDL. A new attachment reads the committed definition. Only
  // when nothing is lost: no write uncommitted, no cursor or blob to read
  // on (ReleaseHold let go of everything); else the next request tries.
  if (FWriteTrans->Active()) return false;
  try {
    FConnection->Close();
  } catch (const std::exception& E) {
    WriteLog(std::string("Disconnect: ") + E.what());
  }
  try {
    FConnection->Open();
  } catch (const std::exception& E) {
    // The request meets the closed connection; the next one connects
    // again as after any failed connect.
    WriteLog(std::string("Connect after the design changed: ") + E.what());
  }
  return true;
}

bool TDBEngine::ReleaseHold() noexcept {
  // The cursors first: one read to its end gives its statement back to the
  // kept ones, which go next.
  const bool Read = !FConnection->Connected() || !FReadTrans->Active() ||
                    FReadTrans->ReadCursorsToEnd(RowsReadOnAtRelease);
  FConnection->DropKeptStatements();
  if (Read && FConnection->Connected() && FReadTrans->Active()) {
    try {
      // Read only: a commit ends it as a rollback would, and is cheaper for
      // the engine to record.
      FReadTrans->Commit();
    } catch (...) {
      try {
        FReadTrans->Rollback();
      } catch (...) {
      }
    }
  }
  const bool Free = !FReadTrans->Active();
  // A cursor longer than the rows read on keeps the hold: it is tried
  // again, and read on again, no sooner than a kept time later.
  if (Free)
    FHeldSince.reset();
  else
    FHeldSince = std::chrono::steady_clock::now();
  return Free;
}

bool TDBEngine::Holds() const {
  return FConnection->Connected() &&
         (FConnection->KeptStatementCount() > 0 || FReadTrans->Active());
}

void TDBEngine::Execute(const std::string& Sql) {
  if (Sql.empty()) return;
  // Rolls WriteTrans back on any failure, so half a script is never
  // committed by a later save.
  ExecuteSqlScript(*FConnection, *FWriteTrans, Sql);
}

void TDBEngine::ApplyDataSet(TSqlQuery& DataSet) {
  if (!DataSet.Active()) return;
  if (DataSet.UpdateTransaction() != FWriteTrans.get())
    DataSet.SetUpdateTransaction(FWriteTrans.get());
  ApplyUpdatesWithRetry(DataSet, ApplyAttempts, RetryWait, OnRetry);
}

void TDBEngine::ApplyUnit(const std::string& Sql, const std::vector<TSqlQuery*>& DataSets) {
  TFbTransaction& T = *FWriteTrans;
  auto InUnit = [&](const TDataSet* D) {
    return std::find(DataSets.begin(), DataSets.end(), D) != DataSets.end();
  };
  auto RollBack = [&] {
    try {
      T.Rollback();
    } catch (...) {
    }
  };
  for (int Attempt = 1;; ++Attempt) {
    try {
      for (TDataSet* D : std::vector<TDataSet*>(T.AppliedDataSets())) {
        auto* Q = dynamic_cast<TSqlQuery*>(D);
        if (Q && !InUnit(Q) && Q->UpdatesPending()) Q->ApplyUpdates();
      }
      if (!Sql.empty()) RunSqlScript(*FConnection, T, Sql);
      for (TSqlQuery* Q : DataSets) {
        if (!Q->Active()) continue;
        if (Q->UpdateTransaction() != &T) Q->SetUpdateTransaction(&T);
        Q->ApplyUpdates();
      }
      T.Commit();
      return;
    } catch (const std::exception& E) {
      RollBack();
      if (IsLockConflictError(E) && Attempt < ApplyAttempts) {
        if (OnRetry) OnRetry(Attempt, E);
        std::this_thread::sleep_for(RetryPause(RetryWait, Attempt));
        continue;
      }
      for (TSqlQuery* Q : DataSets)
        Q->LeaveApplyTransaction();
      throw;
    } catch (...) {
      RollBack();
      for (TSqlQuery* Q : DataSets)
        Q->LeaveApplyTransaction();
      throw;
    }
  }
}

void TDBEngine::Commit() {
  try {
    FWriteTrans->Commit();
  } catch (...) {
    try {
      FWriteTrans->Rollback();
    } catch (...) {
    }
    throw;
  }
}

void TDBEngine::GenId(Variant& Value, const std::string& Generator, int Step) {
  std::unique_ptr<TkxDataSet> D = OpenDataSet("select gen_id(" + Generator + "," +
                                              std::to_string(Step) + ") from rdb$database");
  Value = Variant(D->Fields(0).AsInteger());
}

} // namespace kx
