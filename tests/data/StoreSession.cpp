/*
 * Sets up a session on a fixture database for tests and lets them read and change it. The
 * constructor builds the file, then puts the application folder, settings and SQL dialect in place
 * before the session opens its design; the destructor takes these down again. Exec writes through
 * a separate engine, while Query reads through the session's own database object, so a test can
 * change data behind the session's back.
 */
#include "data/StoreSession.h"

#include "data/TestDatabase.h"

#include "base/AppSettings.h"
#include "base/Exceptions.h"
#include "base/StringList.h"
#include "base/Utf8.h"
#include "data/DBEngine.h"
#include "data/KxDataSet.h"
#include "data/MetaData.h"
#include "data/ScriptPorts.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "model/FormManager.h"

#include <filesystem>

namespace kx::test {

std::string TPassThroughSql::TranslateSQL(const std::string& Sql, TSession&,
                                          TSsRecordSet* RecordSet) {
  std::string Parent = "0";
  // A parent whose data is closed has no current record to ask for, so it counts as no parent:
  // "pid = :parent" becomes "pid = 0".
  if (RecordSet && RecordSet->Parent() && RecordSet->Parent()->Data().Active())
    Parent = std::to_string(RecordSet->Parent()->GetRecId());
  std::string Out = StringReplaceAll(Sql, ":parent", Parent);
  Translated.push_back(Out);
  return Out;
}

std::unique_ptr<TkxSQLQuery> TPassThroughSql::NewSQLQuery(TSession&, TSsRecordSet*,
                                                          const std::string&) {
  throw Exception("The test dialect makes no query objects");
}

TStoreSession::TStoreSession(int32_t RoleId, const std::string& Fixture) {
  Client();
  DatabasePath = BuildTestDatabase(Fixture);

  FAppDir = std::make_unique<TScratchAppDir>("store-");
  // The section name matches the "Store" passed to the session and to OpenDesign below.
  AppSettings().LoadFromText("[Store]\nDatabase=" + DatabasePath + "\nSessionTime=5\n");
  SetSqlServices(&Sql);
  FDesigns = std::make_unique<TMetaManager>();
  FSession = std::make_shared<TSession>("browser-1", "Store");
  TSession& S = *FSession;
  S.OpenDesign(*FDesigns, "Store");
  S.UserId = 1;
  S.RoleId = RoleId;
  std::filesystem::create_directories(S.GetCacheDir());
}

TStoreSession::~TStoreSession() {
  // The session goes before the designs it was opened from, and the dialect is unregistered while
  // the Sql member still exists.
  FSession.reset();
  FDesigns.reset();
  SetSqlServices(nullptr);
  AppSettings().LoadFromText("");
}

const TkxForm& TStoreSession::Design(int32_t FormId) {
  const TkxForm* F = FSession->GetFormMan().FindForm(FormId);
  if (!F) throw Exception("The store design has no form " + std::to_string(FormId));
  return *F;
}

TSsRecordSet& TStoreSession::Record(int32_t FormId, int64_t RecId) {
  TSsRecordSet& RS = FSession->AddRecordSet(Design(FormId));
  RS.OpenRecord(RecId);
  return RS;
}

void TStoreSession::Exec(const std::string& Sql) {
  auto E = std::make_unique<TDBEngine>(Client());
  E->SetDatabase(DatabasePath);
  E->Connect();
  E->Execute(Sql);
}

void TStoreSession::Redesign(const std::string& Sql) {
  // The separator is added here, so Sql comes without a closing semicolon.
  Exec(Sql + ";\nupdate kx_main set lastmodified = lastmodified + 1");
  FSession->DBase().BeginRequest();
}

std::string TStoreSession::Query(const std::string& Sql) {
  std::unique_ptr<TkxDataSet> Q = FSession->DBase().OpenDataSet(Sql);
  return Q->IsEmpty() ? std::string() : Q->Fields(0).AsString();
}

} // namespace kx::test
