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

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

namespace kx::test {

namespace fs = std::filesystem;

namespace {

// The fixture's files and this program's build, as one number: a cached
// database of another fixture or builder is never reused.
std::string FixtureKey(const fs::path& Folder) {
  std::vector<fs::path> Files;
  for (const auto& E : fs::recursive_directory_iterator(Folder))
    if (E.is_regular_file()) Files.push_back(E.path());
  std::sort(Files.begin(), Files.end());
  std::string All;
  for (const fs::path& F : Files) {
    std::ifstream In(F, std::ios::binary);
    std::ostringstream S;
    S << In.rdbuf();
    All += F.string() + '\0' + S.str() + '\0';
  }
  All += std::to_string(fs::last_write_time("/proc/self/exe").time_since_epoch().count());
  return std::to_string(std::hash<std::string>{}(All));
}

// Creating a database costs seconds of disk waits, and every test case runs
// in a process of its own: the first process builds the fixture once into
// the run's scratch folder (under a lock), every process copies that file.
std::string CachedFixtureDatabase(const std::string& Fixture) {
  Client(); // the engine's folders are set before anything else runs
  const char* Env = std::getenv("KX_TEST_TMP");
  fs::path Dir = fs::path(Env && *Env ? Env : "/tmp/kx-test-data") / "built";
  fs::create_directories(Dir);
  const fs::path Folder = fs::path(KX_TEST_DATA_DIR) / Fixture;
  const fs::path Cached = Dir / (Fixture + "-" + FixtureKey(Folder) + ".fdb");
  {
    const std::string LockName = Cached.string() + ".lock";
    int Fd = ::open(LockName.c_str(), O_CREAT | O_RDWR, 0644);
    if (Fd < 0) throw std::runtime_error("cannot open " + LockName);
    ::flock(Fd, LOCK_EX);
    try {
      if (!fs::exists(Cached)) {
        std::string Built = BuildTestDatabase(Fixture);
        fs::copy_file(Built, Cached.string() + ".tmp", fs::copy_options::overwrite_existing);
        fs::rename(Cached.string() + ".tmp", Cached);
        fs::remove(Built);
        // Copies made for an earlier build of the fixture or the program.
        std::error_code Ec;
        for (const auto& E : fs::directory_iterator(Dir, Ec)) {
          const std::string N = E.path().filename().string();
          if (N.starts_with(Fixture + "-") && !N.starts_with(Cached.filename().string()))
            fs::remove(E.path(), Ec);
        }
      }
    } catch (...) {
      ::close(Fd);
      throw;
    }
    ::close(Fd); // releases the lock
  }
  static int Counter = 0;
  std::string Path = ScratchDir() + "/" + Fixture + "-copy-" + std::to_string(++Counter) + ".fdb";
  fs::copy_file(Cached, Path, fs::copy_options::overwrite_existing);
  return Path;
}

} // namespace

TStandInRecordSet::TStandInRecordSet(TExprMemSession& Exprs, std::unique_ptr<TkxForm> Form,
                                     TStandInRecordSet* Parent)
    : Rows(Exprs), FForm(std::move(Form)), FParent(Parent) {
  Rows.FormCopy = FForm.get();
  Rows.ParentRS = Parent ? &Parent->Rows : nullptr;
}

TStandInRecordSet::~TStandInRecordSet() = default;

Variant TStandInRecordSet::GetComponentFieldValue(const TkxComponent& Component) {
  return Rows.Data.FieldValue(GetComponentColumnName(Component));
}

TDialectDatabase::TDialectDatabase()
    : FAppDir(std::make_unique<TScratchAppDir>("dialect-")),
      FPath(CachedFixtureDatabase("dialect")), FDesigns(std::make_unique<TMetaManager>()) {
  AppSettings().LoadFromText("[Dialect]\nDatabase=" + FPath + "\n");
  FSession = std::make_shared<TDialectSession>();
  FSession->ConnectDB("Dialect");
  TDBEngine& E = FSession->DBase();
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
