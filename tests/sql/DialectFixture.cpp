/*
 * Connects a session to a freshly built database, loads its design and gives the translation tests
 * a chain of record sets to read form values from. The constructor configures the connection
 * before the session connects, then binds the design and fills it through the session's own
 * engine. Each suite allocates one database and four linked record sets; Translate picks one by
 * context and hands it with the session to a new parser. Execution goes another way: Exec and Rows
 * each open a connection of their own to the same database path.
 */
#include "DialectFixture.h"

#include "data/TestDatabase.h"

#include "base/AppSettings.h"
#include "base/FormatSettings.h"
#include "data/DBEngine.h"
#include "data/KxDataSet.h"
#include "data/MetaData.h"
#include "model/FormLookups.h"
#include "model/KxForm.h"
#include "sql/SqlDialect.h"

#include <vector>

namespace kx::test {

TStandInRecordSet::TStandInRecordSet(TExprMemSession& Exprs, std::unique_ptr<TkxForm> Form,
                                     TStandInRecordSet* Parent)
    : Rows(Exprs), FForm(std::move(Form)), FParent(Parent) {
  // FormCopy and ParentRS repeat the links of FForm and FParent as plain pointers, so an
  // expression in braces can climb the same forms as a [:Field] value. A query passes no form,
  // which leaves FormCopy null.
  Rows.FormCopy = FForm.get();
  Rows.ParentRS = Parent ? &Parent->Rows : nullptr;
}

TStandInRecordSet::~TStandInRecordSet() = default;

Variant TStandInRecordSet::GetComponentFieldValue(const TkxComponent& Component) {
  return Rows.Data.FieldValue(GetComponentColumnName(Component));
}

TDialectDatabase::TDialectDatabase()
    : FAppDir(std::make_unique<TScratchAppDir>("dialect-")), FPath(BuildTestDatabase("dialect")),
      FDesigns(std::make_unique<TMetaManager>()) {
  AppSettings().LoadFromText("[Dialect]\nDatabase=" + FPath + "\n");
  FSession = std::make_shared<TDialectSession>();
  FSession->ConnectDB("Dialect");
  TDBEngine& E = FSession->DBase();
  // The four loads below go through MetaData(), so the design has to be bound to the session
  // before them.
  FSession->SetMetaData(FDesigns->Acquire(FPath, E.GetLastModified(), "Dialect"));
  TMetaData& MD = *FSession->MetaData();
  MD.LoadUsers(E);
  MD.LoadMain(E);
  MD.LoadForms(E);
  MD.LoadReports(E);
}

TDialectDatabase::~TDialectDatabase() {
  FSession.reset(); // before the design cache it holds a reference of
  FDesigns.reset();
  AppSettings().LoadFromText("");
}

std::unique_ptr<TkxForm> TDialectDatabase::CopyOfForm(int FormId) {
  return FSession->MetaData()->CreateForm(FormId);
}

std::unique_ptr<TStandInRecordSet> TDialectDatabase::RecordSet(int FormId,
                                                               TStandInRecordSet* Parent) {
  return std::make_unique<TStandInRecordSet>(FSession->Exprs, CopyOfForm(FormId), Parent);
}

std::unique_ptr<TStandInRecordSet> TDialectDatabase::QueryIn(TStandInRecordSet& Parent) {
  return std::make_unique<TStandInRecordSet>(FSession->Exprs, nullptr, &Parent);
}

void TDialectDatabase::Exec(const std::string& Sql) {
  Connect()->Execute(Sql);
}

std::unique_ptr<TDBEngine> TDialectDatabase::Connect() {
  auto E = std::make_unique<TDBEngine>(Client());
  E->SetDatabase(FPath);
  E->Connect();
  return E;
}

// Returns an empty string when the select finds no row, which the run tests use to reject a case
// that proves nothing. A null is written as "<null>" to keep it apart from an empty text.
std::string TDialectDatabase::Rows(const std::string& Sql) {
  std::unique_ptr<TDBEngine> E = Connect();
  std::unique_ptr<TkxDataSet> D = E->OpenDataSet(Sql);
  std::string Out;
  for (D->First(); !D->Eof(); D->Next()) {
    for (int I = 0; I < D->FieldCount(); ++I) {
      if (I) Out += "|";
      Out += D->Fields(I).IsNull() ? std::string("<null>") : D->Fields(I).AsString();
    }
    Out += "\n";
  }
  return Out;
}

// --- TDialectSuite ---

TDialectDatabase* TDialectSuite::Db = nullptr;
TStandInRecordSet* TDialectSuite::Clients = nullptr;
TStandInRecordSet* TDialectSuite::Orders = nullptr;
TStandInRecordSet* TDialectSuite::ClientsQuery = nullptr;
TStandInRecordSet* TDialectSuite::OrdersQuery = nullptr;

void TDialectSuite::SetUpTestSuite() {
  Db = new TDialectDatabase();
  Clients = Db->RecordSet(2).release();
  Orders = Db->RecordSet(3, Clients).release();
  ClientsQuery = Db->QueryIn(*Clients).release();
  OrdersQuery = Db->QueryIn(*Orders).release();
}

// Queries go before the forms they point to, a sub-form before its parent, and the database last,
// because the links between them are plain pointers that own nothing.
void TDialectSuite::TearDownTestSuite() {
  delete OrdersQuery;
  delete ClientsQuery;
  delete Orders;
  delete Clients;
  delete Db;
  Db = nullptr;
}

void TDialectSuite::SetUp() {
  SetDefaultFormatSettings(ServerFormatSettings());
}

// The formats are process-wide, so a default-constructed set is put back after each case to keep
// the server's formats out of other suites.
void TDialectSuite::TearDown() {
  SetDefaultFormatSettings(TFormatSettings());
}

TSsRecordSet* TDialectSuite::Context(TContext C) {
  switch (C) {
  case TContext::Script:
    return nullptr;
  case TContext::TopLevel:
    return Clients;
  case TContext::InClients:
    return ClientsQuery;
  case TContext::InOrders:
    return OrdersQuery;
  }
  return nullptr;
}

std::string TDialectSuite::Translate(const std::string& Sql, TContext C) {
  return Translate(Sql, Context(C));
}

std::string TDialectSuite::Translate(const std::string& Sql, TSsRecordSet* Context) {
  TkxSQLParser P(Db->Session(), Context);
  return P.Parse(Sql);
}

} // namespace kx::test
