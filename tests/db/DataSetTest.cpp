// Dataset semantics the record sets rely on: event order, states, navigation,
// bookmarks, Locate, the sort index, paging, and copies into memory.
#include "FbTestEnv.h"

#include "base/CompilerQuirks.h"
#include "base/Exceptions.h"
#include "db/MemDataSet.h"
#include "db/SqlQuery.h"
#include "db/Statement.h"

#include <functional>

namespace kx::test {
namespace {

void MakeNumbers(TMemDataSet& M, int Rows) {
  M.Clear();
  M.FieldDefs().Add("id", TFieldType::ftInteger, 0, true);
  M.FieldDefs().Add("name", TFieldType::ftString, 20);
  M.CreateTable();
  M.Open();
  for (int I = 1; I <= Rows; ++I) {
    M.Append();
    M.FieldByName("id").SetValue(I);
    KX_GCC12_NO_FALSE_RESTRICT_BEGIN
    M.FieldByName("name").SetValue("n" + std::to_string(I));
    KX_GCC12_NO_FALSE_RESTRICT_END
    M.Post();
  }
  M.MergeChangeLog();
  M.First();
}

// Records every event of a dataset by name.
struct TEventLog {
  std::vector<std::string> Names;
  void Attach(TDataSet& D) {
    auto Rec = [this](const char* N) { return [this, N](TDataSet&) { Names.push_back(N); }; };
    D.BeforeOpen = Rec("BeforeOpen");
    D.AfterOpen = Rec("AfterOpen");
    D.BeforeClose = Rec("BeforeClose");
    D.AfterClose = Rec("AfterClose");
    D.BeforeInsert = Rec("BeforeInsert");
    D.AfterInsert = Rec("AfterInsert");
    D.BeforeEdit = Rec("BeforeEdit");
    D.AfterEdit = Rec("AfterEdit");
    D.BeforePost = Rec("BeforePost");
    D.AfterPost = Rec("AfterPost");
    D.BeforeCancel = Rec("BeforeCancel");
    D.AfterCancel = Rec("AfterCancel");
    D.BeforeDelete = Rec("BeforeDelete");
    D.AfterDelete = Rec("AfterDelete");
    D.BeforeScroll = Rec("BeforeScroll");
    D.AfterScroll = Rec("AfterScroll");
    D.OnNewRecord = Rec("OnNewRecord");
  }
};

TEST(DataSetEvents, OrderOfTheClassLibrary) {
  using TStep = std::function<void(TMemDataSet&)>;
  struct TCase {
    const char* What;
    TStep Setup, Step;
    std::vector<std::string> Events;
  };
  auto None = [](TMemDataSet&) {};
  const TCase Cases[] = {
      // Closing an in-memory dataset drops its rows, so it opens empty: no scroll.
      {"open",
       [](TMemDataSet& D) { D.Close(); },
       [](TMemDataSet& D) { D.Open(); },
       {"BeforeOpen", "AfterOpen"}},
      {"close", None, [](TMemDataSet& D) { D.Close(); }, {"BeforeClose", "AfterClose"}},
      {"append",
       None,
       [](TMemDataSet& D) { D.Append(); },
       {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"}},
      {"insert",
       None,
       [](TMemDataSet& D) { D.Insert(); },
       {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"}},
      {"edit", None, [](TMemDataSet& D) { D.Edit(); }, {"BeforeEdit", "AfterEdit"}},
      {"post",
       [](TMemDataSet& D) { D.Edit(); },
       [](TMemDataSet& D) { D.Post(); },
       {"BeforePost", "AfterPost"}},
      {"cancel",
       [](TMemDataSet& D) { D.Edit(); },
       [](TMemDataSet& D) { D.Cancel(); },
       {"BeforeCancel", "AfterCancel"}},
      {"delete",
       None,
       [](TMemDataSet& D) { D.Delete(); },
       {"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}},
      {"next", None, [](TMemDataSet& D) { D.Next(); }, {"BeforeScroll", "AfterScroll"}},
      {"next at the end",
       [](TMemDataSet& D) { D.Last(); },
       [](TMemDataSet& D) { D.Next(); },
       {"BeforeScroll"}},
      {"first", None, [](TMemDataSet& D) { D.First(); }, {"BeforeScroll", "AfterScroll"}},
      {"move with a modified row posts it",
       [](TMemDataSet& D) {
         D.Edit();
         D.FieldByName("name").SetValue("x");
       },
       [](TMemDataSet& D) { D.Next(); },
       {"BeforePost", "AfterPost", "BeforeScroll", "AfterScroll"}},
      {"move with an unmodified row cancels it",
       [](TMemDataSet& D) { D.Edit(); },
       [](TMemDataSet& D) { D.Next(); },
       {"BeforeCancel", "AfterCancel", "BeforeScroll", "AfterScroll"}},
      {"locate elsewhere",
       None,
       [](TMemDataSet& D) { D.Locate("id", 3); },
       {"BeforeScroll", "AfterScroll"}},
      {"locate nothing", None, [](TMemDataSet& D) { D.Locate("id", 99); }, {}},
      {"edit of an empty dataset appends",
       [](TMemDataSet& D) {
         while (!D.IsEmpty())
           D.Delete();
       },
       [](TMemDataSet& D) { D.Edit(); },
       {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"}},
  };
  for (const TCase& C : Cases) {
    TMemDataSet D;
    MakeNumbers(D, 3);
    C.Setup(D);
    TEventLog Log;
    Log.Attach(D);
    C.Step(D);
    EXPECT_EQ(Log.Names, C.Events) << C.What;
  }
}

TEST(DataSetStates, EditPostCancelAndOldValues) {
  TMemDataSet D;
  MakeNumbers(D, 3);
  EXPECT_EQ(D.State(), TDataSetState::dsBrowse);
  TField& Name = D.FieldByName("NAME"); // found ASCII case-insensitively
  D.Edit();
  EXPECT_EQ(D.State(), TDataSetState::dsEdit);
  EXPECT_FALSE(D.Modified());
  int Changes = 0;
  Name.OnChange = [&](TField&) { ++Changes; };
  Name.SetValue("changed");
  EXPECT_TRUE(D.Modified());
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(Name.OldValue().GetString(), "n1");
  D.Cancel();
  EXPECT_EQ(Name.AsString(), "n1");
  D.Edit();
  Name.SetValue("posted");
  D.Post();
  EXPECT_EQ(D.UpdateStatus(), TUpdateStatus::usModified);
  EXPECT_EQ(Name.OldValue().GetString(), "n1");
  EXPECT_EQ(Name.AsString(), "posted");
  // Writing outside edit mode, a required field left empty, unknown names.
  EXPECT_THROW(Name.SetValue("x"), EDatabaseError);
  D.Append();
  EXPECT_TRUE(Name.OldValue().IsNull());
  try {
    D.Post();
    FAIL();
  } catch (const EDatabaseError& E) {
    EXPECT_STREQ(E.what(), "Field id is required, but not supplied.");
  }
  D.Cancel();
  EXPECT_EQ(D.RecordCount(), 3);
  EXPECT_THROW(D.FieldByName("missing"), EDatabaseError);
  EXPECT_EQ(D.FindField("missing"), nullptr);
}

TEST(DataSetStates, UnloggedEditsAndDeletesKeepEarlierEntries) {
  TMemDataSet D;
  MakeNumbers(D, 4);
  D.Edit();
  D.FieldByName("name").SetValue("logged");
  D.Post(); // row 1: one entry
  D.LogChanges = false;
  D.Next();
  D.Edit();
  D.FieldByName("name").SetValue("unlogged");
  D.Post();
  D.Prior();
  D.Delete(); // row 1 goes; its entry stays valid
  D.Delete(); // row 2 goes
  EXPECT_EQ(D.ChangeCount(), 1u);
  EXPECT_EQ(D.RecordCount(), 2);
  EXPECT_EQ(D.FieldByName("id").AsInteger(), 3);
  D.LogChanges = true;
  D.CancelUpdates(); // undoes the one logged edit: nothing to restore now
  EXPECT_EQ(D.ChangeCount(), 0u);
  EXPECT_EQ(D.RecordCount(), 2);
}

TEST(DataSetStates, DeleteRowsInOnePass) {
  TMemDataSet D;
  MakeNumbers(D, 6);
  TEventLog Events;
  Events.Attach(D);
  D.DeleteRows([&] { return D.FieldByName("id").AsInteger() % 2 == 0; });
  EXPECT_TRUE(Events.Names.empty());
  EXPECT_EQ(D.RecordCount(), 3);
  EXPECT_EQ(D.RecNo(), 1);
  EXPECT_EQ(D.FieldByName("id").AsInteger(), 1);
  EXPECT_EQ(D.ChangeCount(), 3u); // logged as Delete logs them
  D.CancelUpdates();
  EXPECT_EQ(D.RecordCount(), 6);

  // An error keeps what was decided before it: row 1 goes, the rest stays.
  MakeNumbers(D, 4);
  EXPECT_THROW(D.DeleteRows([&] {
    if (D.FieldByName("id").AsInteger() == 3) throw EConvertError("row 3");
    return D.FieldByName("id").AsInteger() == 1;
  }),
               EConvertError);
  EXPECT_EQ(D.RecordCount(), 3);
  EXPECT_EQ(D.FieldByName("id").AsInteger(), 2);
  D.DeleteRows([] { return true; });
  EXPECT_TRUE(D.IsEmpty());
  EXPECT_TRUE(D.Eof());
}

TEST(DataSetNavigation, BofEofRecNoBookmarksLocate) {
  TMemDataSet D;
  MakeNumbers(D, 5);
  EXPECT_TRUE(D.Bof());
  EXPECT_FALSE(D.Eof());
  EXPECT_EQ(D.RecNo(), 1);
  EXPECT_EQ(D.MoveBy(3), 3);
  EXPECT_EQ(D.RecNo(), 4);
  EXPECT_EQ(D.MoveBy(10), 1);
  EXPECT_TRUE(D.Eof());
  EXPECT_EQ(D.FieldByName("id").AsInteger(), 5);
  EXPECT_EQ(D.MoveBy(-10), -4);
  EXPECT_TRUE(D.Bof());
  D.SetRecNo(3);
  TBookmark Mark = D.GetBookmark();
  D.Last();
  D.GotoBookmark(Mark);
  EXPECT_EQ(D.FieldByName("id").AsInteger(), 3);
  EXPECT_TRUE(D.Locate("name", "N4", LocateOptionBit(loCaseInsensitive)));
  EXPECT_EQ(D.RecNo(), 4);
  EXPECT_FALSE(D.Locate("name", "N4"));
  EXPECT_TRUE(D.Locate("name", "n", LocateOptionBit(loPartialKey)));
  EXPECT_EQ(D.RecNo(), 1);
  EXPECT_TRUE(D.Locate("id;name", Variant(TVariantArray{5, "n5"})));
  EXPECT_FALSE(D.Locate("id", "not a number"));
  D.Delete();
  EXPECT_FALSE(D.BookmarkValid(TBookmark{999}));
  EXPECT_THROW(D.GotoBookmark(TBookmark{999}), EDatabaseError);
  // Deleting the last row leaves every field null.
  while (!D.IsEmpty())
    D.Delete();
  EXPECT_TRUE(D.Bof() && D.Eof());
  EXPECT_TRUE(D.FieldByName("id").IsNull());
  EXPECT_EQ(D.RecNo(), 0);
  EXPECT_THROW(D.Delete(), EDatabaseError);
}

TEST(DataSetIndex, SortsInMemoryAndBack) {
  TMemDataSet D;
  D.FieldDefs().Add("a", TFieldType::ftInteger);
  D.FieldDefs().Add("b", TFieldType::ftString, 10);
  D.CreateTable();
  D.Open();
  const std::pair<int, const char*> Rows[] = {{2, "x"}, {1, "y"}, {2, "a"}, {3, nullptr}, {1, "b"}};
  for (auto [A, B] : Rows) {
    D.Append();
    D.FieldByName("a").SetValue(A);
    if (B) D.FieldByName("b").SetValue(B);
    D.Post();
  }
  auto Order = [&] {
    std::string S;
    for (D.First(); !D.Eof(); D.Next())
      S += D.FieldByName("a").AsString() + D.FieldByName("b").AsString() + " ";
    return S;
  };
  D.AddIndex("MY_INDEX", "a;b", "a");
  D.SetIndexName("MY_INDEX");
  EXPECT_EQ(Order(), "3 2a 2x 1b 1y ");
  D.AddIndex("BY_B", "b");
  D.SetIndexName("BY_B");
  EXPECT_EQ(Order(), "3 2a 1b 2x 1y "); // Null first
  D.SetIndexName("");
  EXPECT_EQ(Order(), "2x 1y 2a 3 1b ");
  EXPECT_THROW(D.SetIndexName("nope"), EDatabaseError);
  D.MaxIndexesCount = 2;
  EXPECT_THROW(D.AddIndex("third", "a"), EDatabaseError);
}

class DataSetDb : public TDbTest {
protected:
  void SetUp() override {
    TDbTest::SetUp();
    Exec("create table t (id integer not null primary key, name varchar(20))");
    Exec("execute block as declare i integer = 1; begin while (i <= 250) do begin "
         "insert into t values (:i, 'row ' || :i); i = i + 1; end end");
  }
  void Bind(TSqlQuery& Q, const std::string& Sql) {
    Q.Database = Conn.get();
    Q.SetTransaction(ReadTrans.get());
    Q.SetUpdateTransaction(WriteTrans.get());
    Q.SQL = Sql;
  }
};

TEST_F(DataSetDb, FetchesInPagesAndCountsAllRows) {
  TSqlQuery Q;
  Bind(Q, "select id, name from t order by id");
  TEventLog Log;
  Log.Attach(Q);
  Q.Open();
  EXPECT_EQ(Log.Names, (std::vector<std::string>{"BeforeOpen", "AfterOpen", "AfterScroll"}));
  int Seen = 0;
  for (; !Q.Eof(); Q.Next())
    ++Seen;
  EXPECT_EQ(Seen, 250);
  Q.Close();
  Q.Open();
  Q.Next();
  // The count is of every row, not of the first page only.
  EXPECT_EQ(Q.RecordCount(), 250);
  EXPECT_EQ(Q.RecNo(), 2);
  EXPECT_TRUE(Q.Locate("id", 201));
  Q.Last();
  EXPECT_EQ(Q.FieldByName("ID").AsInteger(), 250);
}

TEST_F(DataSetDb, OpenFailuresLeaveItClosed) {
  TSqlQuery Q;
  Bind(Q, "select nope from t");
  EXPECT_THROW(Q.Open(), EDatabaseError);
  EXPECT_FALSE(Q.Active());
  Q.SQL = "delete from t where id = 0";
  EXPECT_THROW(Q.Open(), EDatabaseError);
  Q.ExecSQL();
  EXPECT_EQ(Q.RowsAffected(), 0);
  TSqlQuery NoConn;
  NoConn.SQL = "select 1 from rdb$database";
  EXPECT_THROW(NoConn.Open(), EDatabaseError);
}

TEST_F(DataSetDb, ReadTransactionEndKeepsFetchedRows) {
  TSqlQuery Q;
  Bind(Q, "select id from t order by id");
  Q.Open();
  ReadTrans->Commit();
  int Seen = 0;
  for (Q.First(); !Q.Eof(); Q.Next())
    ++Seen;
  EXPECT_EQ(Seen, 100); // the first page; the cursor ended with its transaction
}

// The selects a connection keeps prepared: a select goes back to the
// connection once its rows are all read (an open dataset holds none), is
// reused for the same text with fresh rows and the current parameters,
// bounded, and dropped by DDL and by closing the connection. A cursor with
// rows left keeps its statement and reads through its transaction.
TEST_F(DataSetDb, KeptStatementsRunAgainWithoutStandingInTheWay) {
  Conn->KeptStatementLimit = 2;
  const std::string ById = "select name from t where id = :id";
  TSqlQuery Q;
  Bind(Q, ById);
  Q.Params().ParamByName("id").Value = 7;
  Q.Open();
  EXPECT_EQ(Q.Fields(0).AsString(), "row 7");
  // Its one row read, the statement is kept while the dataset stays open.
  EXPECT_EQ(Conn->KeptStatementCount(), 1u);
  EXPECT_FALSE(ReadTrans->CursorsOpen());
  Q.Close();
  std::unique_ptr<TFbStatement> Kept = Conn->TakeKeptStatement(ById);
  ASSERT_TRUE(Kept);
  EXPECT_EQ(Conn->KeptStatementCount(), 0u);
  Conn->KeepStatement(std::move(Kept));
  Q.Params().ParamByName("id").Value = 8;
  Q.Open();
  EXPECT_EQ(Q.Fields(0).AsString(), "row 8");
  EXPECT_EQ(Q.SourceColumnCount(), 1);

  // 250 rows, fetched 100 at a time: the cursor holds its statement until
  // the last row.
  const std::string Ordered = "select id from t order by id";
  TSqlQuery All;
  Bind(All, Ordered);
  All.Open();
  EXPECT_TRUE(ReadTrans->CursorsOpen());
  EXPECT_FALSE(Conn->TakeKeptStatement(Ordered));
  All.Last();
  EXPECT_EQ(All.Fields(0).AsInteger(), 250);
  EXPECT_FALSE(ReadTrans->CursorsOpen());
  EXPECT_EQ(Conn->KeptStatementCount(), 2u);

  // Two datasets of one text: the second runs the statement the first gave
  // back, and the first keeps its rows.
  TSqlQuery Twin;
  Bind(Twin, ById);
  Twin.Params().ParamByName("id").Value = 9;
  Twin.Open();
  EXPECT_EQ(Twin.Fields(0).AsString(), "row 9");
  EXPECT_EQ(Q.Fields(0).AsString(), "row 8");
  Twin.Close();
  Q.Close();
  All.Close();

  // A row committed since (by another attachment) is seen by the statement
  // run again.
  TSqlQuery Count;
  Bind(Count, "select count(*) from t");
  Count.Open();
  EXPECT_EQ(Count.Fields(0).AsInteger(), 250);
  Count.Close();
  Attach()->ExecuteDirect("insert into t values (251, 'row 251')");
  Count.Open();
  EXPECT_EQ(Count.Fields(0).AsInteger(), 251);
  Count.Close();
  // At most two: a third text pushes out the one kept longest ago.
  TSqlQuery Third;
  Bind(Third, "select id from t where id = 1");
  Third.Open();
  Third.Close();
  EXPECT_FALSE(Conn->TakeKeptStatement(ById));

  // DDL through the connection drops them: the next open prepares against
  // the changed table.
  TSqlQuery Alter;
  Bind(Alter, "alter table t drop name");
  Alter.ExecSQL();
  WriteTrans->Commit();
  EXPECT_EQ(Conn->KeptStatementCount(), 0u);
  EXPECT_THROW(Q.Open(), EDatabaseError);
  Count.Open();
  EXPECT_EQ(Count.Fields(0).AsInteger(), 251);
  Count.Close();

  // Closing the connection frees them; after a new attach they prepare anew.
  Conn->Close();
  Conn->Open();
  EXPECT_FALSE(Conn->TakeKeptStatement("select count(*) from t"));
  Count.Open();
  EXPECT_EQ(Count.Fields(0).AsInteger(), 251);
}

// Another attachment changes the type of a column under kept statements
// (the change needs no lock they hold): a kept select fails on a value
// longer than the column it was prepared with ("string right truncation"),
// is prepared afresh, once, and reads; its column has its new size. An
// error that the fresh statement gives too still counts. A statement that
// writes is never kept: the insert is prepared against the table as it is
// at each apply, and stores the longer value.
TEST_F(DataSetDb, AKeptStatementThatFailsIsPreparedAfreshOnce) {
  Conn->KeptStatementLimit = 8;
  TSqlQuery Q;
  Bind(Q, "select id, name from t where id <= 3 order by id");
  Q.Open();
  EXPECT_EQ(Q.FieldByName("name").Size(), 20);
  Q.Close();
  TSqlQuery Add;
  Bind(Add, "select id, name from t where id = -1");
  Add.InsertSQL = "insert into t (id, name) values (:id, :name)";
  auto Insert = [&](int Id, const std::string& Name) {
    Add.Open();
    Add.Append();
    Add.FieldByName("id").SetValue(Id);
    Add.FieldByName("name").SetValue(Name);
    Add.Post();
    Add.ApplyUpdates();
    WriteTrans->Commit();
    Add.Close();
  };
  Insert(300, "short");
  EXPECT_EQ(Conn->KeptStatementCount(), 2u) << "the two selects, not the insert";
  EXPECT_FALSE(Conn->TakeKeptStatement(Add.InsertSQL));

  const std::string Long = "a name of more than twenty characters";
  {
    std::unique_ptr<TFbConnection> Designer = Attach();
    Designer->ExecuteDirect("alter table t alter name type varchar(60)");
    Designer->ExecuteDirect("update t set name = '" + Long + "' where id = 2");
  }
  Q.Open();
  std::vector<std::string> Names;
  for (Q.First(); !Q.Eof(); Q.Next())
    Names.push_back(Q.FieldByName("name").AsString());
  EXPECT_EQ(Names, (std::vector<std::string>{"row 1", Long, "row 3"}));
  EXPECT_EQ(Q.FieldByName("name").Size(), 60);
  Q.Close();
  Insert(301, Long);
  TSqlQuery Check;
  Bind(Check, "select name from t where id = 301");
  Check.Open();
  EXPECT_EQ(Check.Fields(0).AsString(), Long);
  Check.Close();

  // A kept select whose cast a value written since no longer fits: prepared
  // afresh, it fails too, and that is the error.
  TSqlQuery Short;
  Bind(Short, "select id, cast(name as varchar(20)) from t where id = 300");
  Short.Open();
  EXPECT_EQ(Short.Fields(1).AsString(), "short");
  Short.Close();
  ASSERT_TRUE(Conn->KeptStatementCount() > 0);
  Attach()->ExecuteDirect("update t set name = '" + Long + "' where id = 300");
  EXPECT_THROW(Short.Open(), EDatabaseError);
  EXPECT_FALSE(Short.Active());
}

// A query dataset that adds a computed column after the statement's own and
// does not load the second source column, as query designs do.
class TCalcQuery : public TSqlQuery {
protected:
  void InitFieldDefs() override {
    TSqlQuery::InitFieldDefs();
    FieldDefs().Add("cf1", TFieldType::ftFloat);
  }
  bool LoadsColumn(int Index) const override { return Index != 1; }
};

TEST_F(DataSetDb, CalculatedColumnsFollowTheSourceColumns) {
  TCalcQuery Q;
  Bind(Q, "select id, name from t where id <= 2 order by id");
  Q.Open();
  ASSERT_EQ(Q.FieldCount(), 3);
  EXPECT_EQ(Q.SourceColumnCount(), 2);
  EXPECT_EQ(Q.Fields(2).FieldName(), "cf1");
  EXPECT_EQ(Q.Fields(2).FieldNo(), 3);
  EXPECT_TRUE(Q.FieldByName("name").IsNull()); // not loaded
  for (Q.First(); !Q.Eof(); Q.Next()) {
    Q.Edit();
    Q.FieldByName("cf1").SetValue(Q.FieldByName("id").AsInteger() * 1.5);
    Q.Post();
  }
  Q.Last();
  EXPECT_DOUBLE_EQ(Q.FieldByName("CF1").AsFloat(), 3.0);
}

TEST_F(DataSetDb, CopyIntoMemory) {
  TSqlQuery Q;
  Bind(Q, "select id, name from t where id <= 3 order by id");
  Q.Open();
  Q.Next();
  TMemDataSet M;
  CopyDataSet(M, Q, false);
  EXPECT_TRUE(M.TableCreated());
  EXPECT_FALSE(M.Active());
  ASSERT_EQ(M.FieldDefs().Count(), 2u);
  EXPECT_EQ(M.FieldDefs()[1].Name, "NAME");
  EXPECT_EQ(M.FieldDefs()[1].Size, 20);
  EXPECT_TRUE(M.FieldDefs()[0].Required);
  CopyDataSet(M, Q, true);
  EXPECT_EQ(M.RecordCount(), 3);
  EXPECT_EQ(Q.RecNo(), 2); // the source is back on its row
  M.Last();
  EXPECT_EQ(M.FieldByName("name").AsString(), "row 3");
  EXPECT_EQ(M.UpdateStatus(), TUpdateStatus::usUnmodified);
}

} // namespace
} // namespace kx::test
