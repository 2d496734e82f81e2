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
#include "db/Transaction.h"

#include <algorithm>
#include <mutex>
#include <thread>

namespace kx {

namespace {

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
  // No prepared select is kept from one request to the next: a kept one
  // would go on reading a table another attachment has changed since (a
  // renamed column stays readable), where a new prepare fails.
  FConnection->KeptStatementLimit = 0;
  FReadTrans = std::make_unique<TFbTransaction>(*FConnection);
  FReadTrans->Params = {"isc_tpb_read", "isc_tpb_read_committed", "isc_tpb_rec_version",
                        "isc_tpb_nowait"};
  FWriteTrans = std::make_unique<TFbTransaction>(*FConnection);
  FWriteTrans->Params = {"isc_tpb_write", "isc_tpb_read_committed", "isc_tpb_nowait",
                         "isc_tpb_rec_version"};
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

TDateTime TDBEngine::GetLastModified() noexcept {
  try {
    std::unique_ptr<TkxDataSet> D = OpenDataSet("select lastmodified from kx_main");
    if (D->IsEmpty() || D->FieldCount() == 0) return 0;
    const Variant& V = D->Fields(0).Value();
    if (V.IsEmptyOrNull()) return 0;
    return V.IsDate() ? V.GetDate() : V.AsDouble();
  } catch (...) {
    return 0;
  }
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
