// The database engine on real database files built from the "shop" fixture:
// paths, connecting, reading and writing form tables with the statements
// built from the form, the lock-conflict retry with two attachments, the
// design timestamp, scripts and generators.
#include "data/FormFixture.h"
#include "data/TestDatabase.h"

#include "base/AppPaths.h"
#include "base/AppSettings.h"
#include "base/CompilerQuirks.h"
#include "base/DateUtils.h"
#include "base/Exceptions.h"
#include "data/DBEngine.h"
#include "data/KxConnection.h"
#include "data/KxDataSet.h"
#include "db/Connection.h"
#include "db/FbError.h"
#include "db/SqlQuery.h"
#include "db/Transaction.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>

namespace kx::test {
namespace {

// The record set side of a dataset: a form copy or a query design.
struct TOwner : IDataSetRecordSet {
  explicit TOwner(const TkxForm* F = nullptr) : Form(F) {}
  const TkxForm* Form = nullptr;
  const TReportData* Report = nullptr;
  const TkxForm* DataSetForm() const override { return Form; }
  const TReportData* DataSetReport() const override { return Report; }
};

TEST(DBEngineNames, RelativePaths) {
  struct {
    const char* Path;
    bool Relative;
  } Cases[] = {
      {"data/app.fdb", true}, {"app.fdb", true},       {"c:app.fdb", true},
      {":app.fdb", true},     {"/srv/app.fdb", false}, {"dbserver:/srv/app.fdb", false},
      {"db:app.fdb", false},  {"/a:b", false},         {"", true},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(IsRelative(C.Path), C.Relative) << C.Path;
}

TEST(DBEngineNames, SetDatabase) {
  TDBEngine E(Client());
  struct {
    std::string Path, Expected;
  } Cases[] = {
      {"data/app.fdb", GetAppDir() + "data/app.fdb"},
      {"c:app.fdb", GetAppDir() + "c:app.fdb"},
      {"/srv/app.fdb", "/srv/app.fdb"},
      {"dbserver:/srv/app.fdb", "dbserver:/srv/app.fdb"},
  };
  for (const auto& C : Cases) {
    E.SetDatabase(C.Path);
    EXPECT_EQ(E.DatabasePath, C.Expected);
    EXPECT_EQ(E.Connection().DatabaseName, C.Expected);
  }
}

TEST(FormStatements, InsertStatements) {
  struct {
    std::shared_ptr<TkxForm> Form;
    const char* Sql;
  } Cases[] = {
      {EditImageFileForm(12, 3),
       "insert into t12 (id,pid,f101,f102,f102src,f102dest,f102thumb,f103,f103src,f103dest,"
       "f103d) values (:id,:pid,:f101,:f102,:f102src,:f102dest,:f102thumb,:f103,:f103src,"
       ":f103dest,:f103d)"},
      {NoColumnsForm(7, 0), "insert into t7 (id) values (:id)"},
      {NoColumnsForm(8, 7), "insert into t8 (id,pid) values (:id,:pid)"},
      // Fields inside a group box come in the container's place.
      {ShopItemsForm(),
       "insert into t1 (id,f101,f102,f103,f103src,f103dest,f103thumb,f104,f104src,f104dest,"
       "f104d,f105) values (:id,:f101,:f102,:f103,:f103src,:f103dest,:f103thumb,:f104,:f104src,"
       ":f104dest,:f104d,:f105)"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(TkxConnection::BuildInsertSQL(GetFormTable(*C.Form)), C.Sql);
}

TEST(FormStatements, UpdateNamesOnlyChangedColumns) {
  TFormTable T = GetFormTable(*EditImageFileForm(12, 3));
  TkxMemDataSet D;
  for (const char* N : {"id", "pid", "f101", "f102", "f102src", "f102dest", "f102thumb", "f103",
                        "f103src", "f103dest", "f103d"})
    D.FieldDefs().Add(N, TFieldType::ftString, 20);
  D.FieldDefs().Add("f102c", TFieldType::ftInteger);
  D.FieldDefs().Add("f103c", TFieldType::ftInteger);
  D.CreateTable();
  D.Open();
  D.Append();
  D.FieldByName("id").SetValue(1);
  D.FieldByName("f101").SetValue("a");
  D.FieldByName("f102c").SetValue(0);
  D.FieldByName("f103c").SetValue(0);
  D.Post();
  D.MergeChangeLog();
  struct {
    const char* Column; // set to a new value ("" for none)
    Variant Value;
    const char* Sql;
  } Cases[] = {
      {"", Variant(), "update t12 set id=:id where id=:id"},
      {"f101", Variant("b"), "update t12 set id=:id,f101=:f101 where id=:id"},
      {"f101", Variant("a"), "update t12 set id=:id where id=:id"},
      {"f102c", Variant(1),
       "update t12 set id=:id,f102=:f102,f102src=:f102src,f102dest=:f102dest,"
       "f102thumb=:f102thumb where id=:id"},
      // The picture's bytes alone do not count: its counter decides.
      {"f102", Variant("new bytes"), "update t12 set id=:id where id=:id"},
      {"f103c", Variant(2),
       "update t12 set id=:id,f103=:f103,f103src=:f103src,f103dest=:f103dest,f103d=:f103d "
       "where id=:id"},
  };
  for (const auto& C : Cases) {
    D.Edit();
    if (*C.Column) D.FieldByName(C.Column).SetValue(C.Value);
    EXPECT_EQ(TkxConnection::BuildUpdateSQL(T, D), C.Sql) << C.Column;
    D.Cancel();
  }
}

TEST(KxDataSetTypes, RpFieldTypeToFieldType) {
  EXPECT_EQ(RpFieldTypeToFieldType(flText), TFieldType::ftString);
  EXPECT_EQ(RpFieldTypeToFieldType(flNumber), TFieldType::ftFloat);
  EXPECT_EQ(RpFieldTypeToFieldType(flDate), TFieldType::ftDate);
  EXPECT_EQ(RpFieldTypeToFieldType(flTime), TFieldType::ftTime);
  for (TRpFieldType T : {flNone, flBool, flObject, flCounter, flFile, flRecId})
    EXPECT_THROW(RpFieldTypeToFieldType(T), EDatabaseError);
}

class Engine : public ::testing::Test {
protected:
  void SetUp() override {
    Path = BuildTestDatabase("shop");
    E = NewEngine();
  }
  std::unique_ptr<TDBEngine> NewEngine() {
    auto N = std::make_unique<TDBEngine>(Client());
    N->SetDatabase(Path);
    N->Connect();
    return N;
  }
  // The rows of Sql as "a:b c:d", read by a fresh engine.
  std::string Rows(const std::string& Sql) {
    auto Other = NewEngine();
    auto D = Other->OpenDataSet(Sql);
    std::string R;
    for (; !D->Eof(); D->Next()) {
      if (!R.empty()) R += " ";
      KX_GCC12_NO_FALSE_RESTRICT_BEGIN
      for (int I = 0; I < D->FieldCount(); ++I)
        R += (I ? ":" : "") + (D->Fields(I).IsNull() ? std::string("-") : D->Fields(I).AsString());
      KX_GCC12_NO_FALSE_RESTRICT_END
    }
    return R;
  }
  // A dataset of a form record set over Sql.
  std::unique_ptr<TkxDataSet> FormDataSet(TOwner& Owner, const std::string& Sql) {
    auto D = std::make_unique<TkxDataSet>();
    D->RecordSet = &Owner;
    E->AttachDataSet(*D);
    D->SQL = Sql;
    D->DeleteSQL = "delete from t" + std::string(Sql.find("t2") != std::string::npos ? "2" : "1") +
                   " where id=:id";
    D->Open();
    // As the record set does: required fields are its validation's business.
    for (int I = 0; I < D->FieldCount(); ++I)
      D->Fields(I).Required = false;
    return D;
  }

  std::string Path;
  std::unique_ptr<TDBEngine> E;
};

TEST_F(Engine, ConnectsWithTheDefaultPasswordWhenNoneIsGiven) {
  AppSettings().DefaultDBPassword = "default-secret";
  TDBEngine N(Client());
  EXPECT_EQ(N.Connection().Password, "default-secret");
  EXPECT_EQ(N.Connection().CharSet, "UTF8");
  N.SetDatabase(Path);
  N.Connect();
  EXPECT_TRUE(N.Connected());
  EXPECT_EQ(N.Connection().Password, "default-secret");
  N.Disconnect();
  EXPECT_FALSE(N.Connected());
  N.Password = "own-secret";
  N.Connect();
  EXPECT_EQ(N.Connection().Password, "own-secret");
  AppSettings().DefaultDBPassword.clear();
}

TEST_F(Engine, ConnectFailurePropagatesAndDisconnectNeverRaises) {
  TDBEngine N(Client());
  N.SetDatabase(ScratchDir() + "/no-such.fdb");
  EXPECT_THROW(N.Connect(), EDatabaseError);
  EXPECT_FALSE(N.Connected());
  EXPECT_NO_THROW(N.Disconnect());
}

TEST_F(Engine, ReadsTheBuiltDatabase) {
  auto D = E->OpenDataSet("select id, f101, f102, f105, f103src from t1 order by id");
  EXPECT_EQ(D->KeyFields, "id");
  EXPECT_EQ(Rows("select id, f101, f102, f105, f103src from t1 order by id"),
            "1:Pen:1.5:2024-03-01:dot.png 2:Ink, blue:2.25:-:-");
  EXPECT_EQ(Rows("select id, pid, f201 from t2 order by id"),
            "10:1:first note 11:1:second note 12:2:a \"quoted\" note");
  EXPECT_EQ(E->OpenDataSet("select count(*) from kx_forms")->Fields(0).AsInteger(), 2);
  EXPECT_EQ(E->OpenDataSet("select name from kx_scripts")->Fields(0).AsString(), "WebMain");
  auto Img = E->OpenDataSet("select name, img_100 from kx_images");
  EXPECT_EQ(Img->Fields(0).AsString(), "dot");
  EXPECT_EQ(Img->Fields(1).AsString().substr(1, 3), "PNG");
  EXPECT_EQ(E->OpenDataSet("select count(*) from kx_users")->Fields(0).AsInteger(), 1);
  EXPECT_TRUE(E->OpenDataSet("select 1 as x from rdb$database")->KeyFields.empty());
}

TEST_F(Engine, OpenFailureLeavesNoDataSet) {
  std::unique_ptr<TkxDataSet> D;
  EXPECT_THROW(D = E->OpenDataSet("select nothing from nowhere"), EDatabaseError);
  EXPECT_EQ(D, nullptr);
  EXPECT_TRUE(E->Connected());
}

TEST_F(Engine, GeneratorsContinueAfterTheSampleRows) {
  Variant V;
  E->GenId(V, "gen_t1", 1);
  ASSERT_TRUE(V.IsInteger());
  EXPECT_EQ(V.GetInt(), 3);
  E->GenId(V, "gen_t2", 0);
  EXPECT_EQ(V.GetInt(), 12);
  EXPECT_THROW(E->GenId(V, "gen_nothing", 1), EDatabaseError);
}

TEST_F(Engine, SavesARecordWithItsSubFormRowsThroughTheFormStatements) {
  auto Items = ShopItemsForm();
  auto Notes = ShopNotesForm();
  TOwner ItemsOwner(Items.get()), NotesOwner{Notes.get()};
  auto Main = FormDataSet(ItemsOwner, "select t1.*, 0 as f103c, 0 as f104c from t1 where id=1");
  auto Sub = FormDataSet(NotesOwner, "select * from t2 where pid=1 order by id");
  Main->Edit();
  Main->FieldByName("f101").SetValue("Pencil");
  Main->Post();
  Main->Append();
  Main->FieldByName("id").SetValue(5);
  Main->FieldByName("f101").SetValue("Rubber");
  Main->FieldByName("f104").SetValue(std::string("file\0bytes", 10));
  Main->FieldByName("f104d").SetValue("the manual");
  Main->Post();
  Sub->Edit();
  Sub->FieldByName("f201").SetValue("changed note");
  Sub->Post();
  Sub->Append();
  Sub->FieldByName("id").SetValue(13);
  Sub->FieldByName("pid").SetValue(5);
  Sub->FieldByName("f201").SetValue("new note");
  Sub->Post();
  E->ApplyDataSet(*Main);
  E->ApplyDataSet(*Sub);
  // Nothing is visible to others before the commit.
  EXPECT_EQ(Rows("select f101 from t1 where id=1"), "Pen");
  E->Commit();
  EXPECT_FALSE(Main->UpdatesPending());
  EXPECT_EQ(Rows("select id, f101, f102, f104d, octet_length(f104) from t1 order by id"),
            "1:Pencil:1.5:-:- 2:Ink, blue:2.25:-:- 5:Rubber:-:the manual:10");
  EXPECT_EQ(Rows("select id, pid, f201 from t2 where id in (10, 13) order by id"),
            "10:1:changed note 13:5:new note");
  // The picture of row 1 was not changed, so it was not written again.
  EXPECT_EQ(Rows("select octet_length(f103), f103src from t1 where id=1"), "69:dot.png");
}

TEST_F(Engine, DeletingTheLastRowLeavesEveryFieldNull) {
  auto Notes = ShopNotesForm();
  TOwner Owner(Notes.get());
  auto D = FormDataSet(Owner, "select * from t2 where id=12");
  ASSERT_EQ(D->FieldByName("f201").AsString(), "a \"quoted\" note");
  D->Delete();
  EXPECT_TRUE(D->IsEmpty());
  for (int I = 0; I < D->FieldCount(); ++I)
    EXPECT_TRUE(D->Fields(I).IsNull()) << D->Fields(I).FieldName();
  E->ApplyDataSet(*D);
  E->Commit();
  EXPECT_EQ(Rows("select count(*) from t2 where id=12"), "0");
}

TEST_F(Engine, ApplyingAClosedDataSetDoesNothing) {
  TkxDataSet D;
  E->AttachDataSet(D);
  EXPECT_NO_THROW(E->ApplyDataSet(D));
  EXPECT_FALSE(E->WriteTrans().Active());
}

TEST_F(Engine, ApplyFailureRollsBackAndKeepsTheChangesPending) {
  auto D = E->OpenDataSet("select id, f101 from t1 order by id");
  D->InsertSQL = "insert into t1 (id, f101) values (:id, :f101)";
  D->Append();
  D->FieldByName("id").SetValue(1); // the key exists already
  D->FieldByName("f101").SetValue("duplicate");
  D->Post();
  EXPECT_THROW(E->ApplyDataSet(*D), EDatabaseError);
  EXPECT_FALSE(E->WriteTrans().Active());
  EXPECT_TRUE(D->UpdatesPending());
}

// Another attachment holds row Id of Table locked by an update it has not
// committed.
struct TLockHolder {
  std::unique_ptr<TDBEngine> Engine;
  TLockHolder(std::unique_ptr<TDBEngine> E, const std::string& Sql) : Engine(std::move(E)) {
    auto D = Engine->OpenDataSet("select 1 as x from rdb$database");
    D->SQL = Sql;
    D->SetTransaction(&Engine->WriteTrans());
    D->ExecSQL();
  }
  void Release() { Engine->WriteTrans().Rollback(); }
};

TEST_F(Engine, ThreeLockConflictsRaiseTheLastOne) {
  TLockHolder Holder(NewEngine(), "update t1 set f101='held' where id=2");
  auto Items = ShopItemsForm();
  TOwner Owner(Items.get());
  auto D = FormDataSet(Owner, "select * from t1 where id=2");
  D->Edit();
  D->FieldByName("f101").SetValue("mine");
  D->Post();
  int Retries = 0;
  E->OnRetry = [&](int, const std::exception&) { ++Retries; };
  try {
    E->ApplyDataSet(*D);
    FAIL() << "no lock conflict";
  } catch (const EIBDatabaseError& Err) {
    EXPECT_TRUE(Err.IsLockConflict()) << Err.what();
  }
  EXPECT_EQ(Retries, 2);
  EXPECT_TRUE(D->UpdatesPending());
  // Once the other side lets go the same changes go through.
  Holder.Release();
  E->ApplyDataSet(*D);
  E->Commit();
  EXPECT_EQ(Rows("select f101 from t1 where id=2"), "mine");
}

TEST_F(Engine, ARetryReplaysEveryDataSetOfTheSaveOnce) {
  TLockHolder Holder(NewEngine(), "update t2 set f201='held' where id=11");
  auto Items = ShopItemsForm();
  auto Notes = ShopNotesForm();
  TOwner ItemsOwner(Items.get()), NotesOwner{Notes.get()};
  auto Main = FormDataSet(ItemsOwner, "select * from t1 where id=1");
  auto Sub = FormDataSet(NotesOwner, "select * from t2 where pid=1 order by id");
  Main->Append();
  Main->FieldByName("id").SetValue(6);
  Main->FieldByName("f101").SetValue("Stapler");
  Main->Post();
  ASSERT_TRUE(Sub->Locate("id", 11));
  Sub->Edit();
  Sub->FieldByName("f201").SetValue("mine");
  Sub->Post();
  std::vector<int> Attempts;
  E->OnRetry = [&](int Attempt, const std::exception&) {
    Attempts.push_back(Attempt);
    if (Attempt == 2) Holder.Release(); // the third attempt goes through
  };
  E->ApplyDataSet(*Main);
  E->ApplyDataSet(*Sub);
  E->Commit();
  EXPECT_EQ(Attempts, (std::vector<int>{1, 2}));
  // The insert of the main record was replayed after each rollback and is
  // there once.
  EXPECT_EQ(Rows("select id, f101 from t1 where id=6"), "6:Stapler");
  EXPECT_EQ(Rows("select f201 from t2 where id=11"), "mine");
  EXPECT_FALSE(Main->UpdatesPending());
  EXPECT_FALSE(Sub->UpdatesPending());
}

TEST_F(Engine, DesignTimestamp) {
  TDateTime T = E->GetLastModified();
  EXPECT_GT(T, 45000.0); // a date of this century
  struct {
    const char* Script;
  } Unreadable[] = {
      {"update kx_main set lastmodified=null"},
      {"delete from kx_main"},
  };
  for (const auto& C : Unreadable) {
    E->Execute(C.Script);
    EXPECT_EQ(E->GetLastModified(), 0.0) << C.Script;
  }
  E->Disconnect();
  EXPECT_EQ(E->GetLastModified(), 0.0);
  // A database without the table (the read transaction of the first engine
  // would keep the table in use, so it is gone first).
  E.reset();
  auto N = NewEngine();
  N->Execute("drop table kx_main");
  EXPECT_EQ(N->GetLastModified(), 0.0);
}

// What an engine keeps from one request to the next and when it lets go of
// it: the start of a request drops the kept statements when the design's
// stamp is not the one they were kept under (another attachment, the
// designer, changed it); a release frees them and ends the read
// transaction, but not under a cursor with rows left, whose rows it would
// cut short; a stamp that cannot be read keeps nothing from then on, until
// the engine connects again.
TEST_F(Engine, KeptStatementsGoWhenTheDesignStampChanges) {
  ASSERT_GT(E->KeepTime().count(), 0);
  ASSERT_GT(E->GetLastModified(), 0.0);
  auto Browse = [&] { E->OpenDataSet("select id, f101 from t1 order by id").reset(); };
  Browse();
  ASSERT_GT(E->Connection().KeptStatementCount(), 0u);
  ASSERT_TRUE(E->Holds());

  struct TCase {
    const char* Name;
    const char* Designer; // run by another attachment before the request
    bool Kept;            // statements kept after the request's start
  } Cases[] = {
      {"the same stamp", "", true},
      {"a record changed, not the design", "update t1 set f101 = 'Pencil' where id = 1", true},
      {"a new stamp", "update kx_main set lastmodified = lastmodified + 1", false},
      // No row is a stamp of 0, still one that can be read.
      {"the stamp's row gone", "delete from kx_main", false},
      {"still no row", "", true},
  };
  for (const TCase& C : Cases) {
    Browse();
    if (*C.Designer) NewEngine()->Execute(C.Designer);
    E->BeginRequest();
    EXPECT_EQ(E->Connection().KeptStatementCount() > 0, C.Kept) << C.Name;
  }

  // A release reads on a cursor with rows left (100 are read at a time)
  // before it ends the transaction; one with more than 1,000 rows left keeps
  // the transaction, and its rows.
  auto Numbers = [&](int N) {
    // N rows, 1 to N; a recursion goes 1024 deep at most.
    return E->OpenDataSet("with recursive n (i) as (select 0 from rdb$database union all "
                          "select i + 1 from n where i < 49) select a.i * 50 + b.i + 1 from n a, "
                          "n b where a.i * 50 + b.i < " +
                          std::to_string(N) + " order by 1");
  };
  auto Many = Numbers(250);
  EXPECT_TRUE(E->ReleaseHold());
  EXPECT_FALSE(E->ReadTrans().Active());
  EXPECT_FALSE(E->Holds());
  EXPECT_EQ(Many->RecordCount(), 250) << "the rows were not cut short";
  Many = Numbers(1500);
  EXPECT_FALSE(E->ReleaseHold());
  EXPECT_EQ(E->Connection().KeptStatementCount(), 0u);
  EXPECT_TRUE(E->ReadTrans().Active());
  Many->Last();
  EXPECT_EQ(Many->Fields(0).AsInteger(), 1500) << "the rows were not cut short";
  EXPECT_TRUE(E->ReleaseHold());
  EXPECT_FALSE(E->ReadTrans().Active());
  // A row that fails as it is read on: the transaction stays, and the
  // dataset's next fetch is told of the failure.
  Many = E->OpenDataSet("with recursive n (i) as (select 1 from rdb$database union all "
                        "select i + 1 from n where i < 300) select 1 / (i - 150) from n");
  EXPECT_FALSE(E->ReleaseHold());
  EXPECT_TRUE(E->ReadTrans().Active());
  EXPECT_THROW(Many->Last(), EDatabaseError);
  Many.reset();

  // With nothing held another attachment may drop the stamp's table: the
  // engine can no longer tell a changed design and keeps nothing.
  {
    // In a transaction that waits: one that does not fails at once while
    // any attachment has read the table since it was made, held or not (the
    // engine lets go of an unused table's lock only when asked).
    TFbConnection Designer(Client());
    Designer.DatabaseName = Path;
    Designer.Open();
    TFbTransaction T(Designer);
    T.Params = {"write", "read_committed", "rec_version", "wait"};
    Designer.ExecuteDirect("drop table kx_main", &T);
    T.Commit();
  }
  Browse();
  E->BeginRequest();
  EXPECT_EQ(E->Connection().KeptStatementCount(), 0u);
  Browse();
  EXPECT_EQ(E->Connection().KeptStatementCount(), 0u);
  E->Disconnect();
  E->Connect();
  Browse();
  EXPECT_GT(E->Connection().KeptStatementCount(), 0u);
}

// A new design stamp makes the engine attach afresh at the start of the
// next request: the old attachment may hold a table's old definition. Not
// while a write is uncommitted, which closing the attachment would lose:
// the write stays, and the new attachment follows its commit.
TEST_F(Engine, ANewStampAttachesAfreshOnceNoWriteIsPending) {
  auto Attachment = [&] {
    return E->OpenDataSet("select current_connection from rdb$database")->Fields(0).AsString();
  };
  auto NewStamp = [&] {
    NewEngine()->Execute("update kx_main set lastmodified = lastmodified + 1");
  };
  ASSERT_GT(E->GetLastModified(), 0.0);
  const std::string First = Attachment();
  E->BeginRequest();
  EXPECT_EQ(Attachment(), First) << "the same stamp";
  NewStamp();
  E->BeginRequest();
  const std::string Second = Attachment();
  EXPECT_NE(Second, First);

  TSqlQuery Write;
  E->AttachDataSet(Write);
  Write.SQL = "update t1 set f101 = 'Written before the stamp' where id = 1";
  Write.ExecSQL();
  ASSERT_TRUE(E->WriteTrans().Active());
  NewStamp();
  E->BeginRequest();
  EXPECT_EQ(Attachment(), Second) << "not while a write is uncommitted";
  EXPECT_TRUE(E->WriteTrans().Active());
  E->Commit();
  EXPECT_EQ(Rows("select f101 from t1 where id = 1"), "Written before the stamp");
  E->BeginRequest();
  EXPECT_NE(Attachment(), Second);
}

// The builder stamps the design with the server's clock (local time, as
// Now() gives it) to the whole second. In a zone seven hours east of UTC a
// stamp taken from the UTC clock is far outside the build's interval.
// A counter's generator starts after the largest value the sample rows
// hold (the store's customers are numbered 1 to 65), as the record ids'
// does, or new records would repeat their numbers.
TEST(DesignBuilder, CounterGeneratorsContinueAfterTheSampleValues) {
  TDBEngine E(Client());
  E.SetDatabase(BuildTestDatabase("store"));
  E.Connect();
  struct {
    const char* Generator;
    int64_t Value;
  } Cases[] = {{"gen_f212", 65}, {"gen_t2", 65}};
  for (const auto& C : Cases) {
    Variant V;
    E.GenId(V, C.Generator, 0);
    EXPECT_EQ(V.GetInt(), C.Value) << C.Generator;
  }
}

TEST(DesignBuilder, StampsTheDesignWithTheLocalClock) {
  const char* OldTz = std::getenv("TZ");
  const std::string Saved = OldTz ? OldTz : "";
  setenv("TZ", "KXT-7", 1);
  tzset();
  const TDateTime Before = Now();
  const std::string Path = BuildTestDatabaseAfresh("shop");
  const TDateTime After = Now();
  TDBEngine E(Client());
  E.SetDatabase(Path);
  E.Connect();
  const int64_t Stamp = DateTimeToMSecs(E.GetLastModified());
  if (OldTz)
    setenv("TZ", Saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  EXPECT_GE(Stamp, DateTimeToMSecs(Before) - 1000);
  EXPECT_LE(Stamp, DateTimeToMSecs(After));
  EXPECT_EQ(Stamp % 1000, 0);
}

TEST_F(Engine, ExecuteRunsAScriptAndCommits) {
  E->Execute("");
  EXPECT_FALSE(E->WriteTrans().Active());
  E->Execute("insert into t2 (id, pid, f201) values (20, 1, 'a; b');\n"
             "update t2 set f202 = 7 where id = 20;");
  EXPECT_FALSE(E->WriteTrans().Active());
  EXPECT_EQ(Rows("select f201, f202 from t2 where id=20"), "a; b:7");
  // A failing statement rolls back the ones before it.
  EXPECT_THROW(E->Execute("insert into t2 (id, pid) values (21, 1);\n"
                          "insert into nowhere values (1);"),
               EDatabaseError);
  EXPECT_FALSE(E->WriteTrans().Active());
  EXPECT_EQ(Rows("select count(*) from t2 where id=21"), "0");
}

TEST_F(Engine, CommitWithNothingAppliedIsHarmless) {
  EXPECT_NO_THROW(E->Commit());
}

TEST_F(Engine, QueryDesignColumns) {
  TReportData R;
  TRpSource* S = R.Sources.AddSource();
  S->Id = 1;
  S->Fields.AddField()->Id = 1; // one data column: the select's second one
  TRpCalcField* C1 = R.CalcFields.AddCalcField();
  C1->Id = 5;
  C1->Tp = flNumber;
  TRpCalcField* C2 = R.CalcFields.AddCalcField();
  C2->Id = 6;
  C2->Tp = flText;
  C2->Size = 30;
  TOwner Owner;
  Owner.Report = &R;
  TkxDataSet D;
  D.RecordSet = &Owner;
  E->AttachDataSet(D);
  D.SQL = "select id, f101 as f1, 'not fetched' as extra from t1 order by id";
  D.Open();
  ASSERT_EQ(D.FieldCount(), 5);
  EXPECT_EQ(D.Fields(3).FieldName(), "cf5");
  EXPECT_EQ(D.Fields(3).DataType(), TFieldType::ftFloat);
  EXPECT_EQ(D.Fields(4).FieldName(), "cf6");
  EXPECT_EQ(D.Fields(4).DataType(), TFieldType::ftString);
  EXPECT_EQ(D.Fields(4).Size(), 30);
  EXPECT_EQ(D.Fields(1).AsString(), "Pen");
  EXPECT_TRUE(D.Fields(2).IsNull());
  EXPECT_TRUE(D.Fields(3).IsNull());
  D.Close();
  C2->Tp = flBool;
  try {
    D.Open();
    FAIL() << "opened with a Boolean calculated field";
  } catch (const EDatabaseError& Err) {
    EXPECT_STREQ(Err.what(), "RpFieldTypeToFieldType: unsupported field type.");
  }
}

// The demo application's database: tables from its form designs, its design
// rows and sample data, new ids after the sample ones.
TEST(DemoDatabase, BuildsFromTheDemoFolder) {
  std::string Path = BuildDatabaseFrom(std::string(KX_SOURCE_DIR) + "/demo/app", "demo");
  TDBEngine E(Client());
  E.SetDatabase(Path);
  E.Connect();
  struct {
    const char* Sql;
    const char* Value;
  } Cases[] = {
      {"select count(*) from kx_forms", "5"},
      {"select count(*) from kx_reports", "5"},
      {"select count(*) from kx_scripts", "4"},
      {"select count(*) from kx_images", "1"},
      {"select f201 from t2 where id=1", "Corner Café"},
      {"select sum(f304) from t3 where pid=2", "53.25"},
      {"select count(*) from t1 where f102 is null", "2"},
      {"select f208d from t2 where id=1", "Supply contract 2024"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(E.OpenDataSet(C.Sql)->Fields(0).AsString(), C.Value) << C.Sql;
  Variant V;
  E.GenId(V, "gen_t3", 1);
  EXPECT_EQ(V.GetInt(), 159);
  EXPECT_GT(E.GetLastModified(), 45000.0);
}

} // namespace
} // namespace kx::test
