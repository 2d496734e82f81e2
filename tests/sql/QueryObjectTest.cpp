// The scripts' query object on the fixture database: reading and moving,
// blob streams, and every change written back in one transaction, by the
// object's own statements and by the dataset row by row, then read back with
// plain SQL. A failed write changes nothing and keeps every change pending.
#include "DialectFixture.h"

#include "base/CompilerQuirks.h"
#include "base/DateUtils.h"
#include "base/Exceptions.h"
#include "base/Formats.h"
#include "data/DBEngine.h"
#include "data/KxConnection.h"
#include "data/KxDataSet.h"
#include "data/SqlPorts.h"
#include "db/DataSet.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "sql/SqlDialect.h"
#include "sql/SqlServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

namespace kx::test {
namespace {

// Each test gets its own Db with a table that has a column per value type. The generator gen_kinds
// starts at 0, so the first id drawn from it is 1. The check on s accepts a null and refuses only
// 'bad', which gives a test a write that fails on the server and not in the client.
class QueryObject : public ::testing::Test {
protected:
  void SetUp() override {
    SetSqlServices(&SqlDialectServices());
    Db.Exec("create table kinds (id bigint not null primary key, b blob sub_type 0, "
            "m blob sub_type text, ts timestamp, n numeric(15,2), d date, t time, "
            "s varchar(100), constraint kinds_s check (s is null or s <> 'bad'));"
            "create generator gen_kinds;");
  }
  void TearDown() override { SetSqlServices(nullptr); }

  std::unique_ptr<TkxSQLQuery> Select(const std::string& Sql) {
    return Db.Session().SQLSelect(Sql);
  }
  // Rows id 1..Count with s "r<id>", written by the query object itself.
  void Seed(int Count) {
    auto Q = Select("select id, s from kinds");
    // Without the generator Append leaves the id to the caller. Seeded ids are therefore exactly
    // 1..Count, and gen_kinds stays at 0: the next id drawn from it is 1 again, even though a
    // seeded row already has it.
    Q->UseGenerator = ugNotUse;
    for (int I = 1; I <= Count; ++I) {
      Q->Append();
      Q->SetFields("id", Variant(I));
      KX_GCC12_NO_FALSE_RESTRICT_BEGIN
      Q->SetAsS("s", "r" + std::to_string(I));
      KX_GCC12_NO_FALSE_RESTRICT_END
      Q->Post();
    }
    Q->ApplyUpdates();
  }
  // A step of 0 returns the generator's current value without advancing it, so a check does not
  // disturb the ids that follow.
  int64_t Generator() {
    return Db.Connect()
        ->OpenDataSet("select gen_id(gen_kinds, 0) from rdb$database")
        ->Fields(0)
        .AsInteger();
  }
  bool Pending(TkxSQLQuery& Q) { return Q.DataSet().UpdatesPending(); }

  TDialectDatabase Db;
};

TEST_F(QueryObject, ReadsAndMoves) {
  auto Q = Select("select id, [Name], [Credit limit], [Since], [Notes] from [Clients] order by id");
  EXPECT_EQ(Q->RecordCount(), 4);
  EXPECT_EQ(Q->FieldCount(), 5);
  EXPECT_EQ(Q->State(), dsBrowse);
  ASSERT_NE(Q->IdField(), nullptr);
  for (int I = 0; I < Q->FieldCount(); ++I) {
    EXPECT_FALSE(Q->Field(I).Required);
    EXPECT_FALSE(Q->Field(I).ReadOnly);
  }
  EXPECT_EQ(Q->RecNo(), 1);
  EXPECT_TRUE(Q->Bof());
  EXPECT_EQ(Q->AsI("id"), 1);
  // Fields go by the translated column names, not by the captions of the query: [Name] is f201
  // here, in either case of the letter.
  EXPECT_EQ(Q->AsS("f201"), "Corner Café");
  Q->MoveNext();
  EXPECT_EQ(Q->RecNo(), 2);
  EXPECT_DOUBLE_EQ(Q->AsF("F205"), 1200);
  EXPECT_DOUBLE_EQ(Q->AsDT("f202"), EncodeDate(2022, 9, 1));
  EXPECT_TRUE(Q->GetFields("f203").IsNull());
  Q->MoveLast();
  EXPECT_EQ(Q->RecNo(), 4);
  // Eof is already true on the last row, while RecNo still gives that row.
  EXPECT_TRUE(Q->Eof());
  // Both calls return the signed distance moved, not the new position: from 4 to 2 is -2, and
  // MoveTo(4) from 2 is 2.
  EXPECT_EQ(Q->MoveBy(-2), -2);
  EXPECT_EQ(Q->RecNo(), 2);
  EXPECT_EQ(Q->MoveTo(4), 2);
  EXPECT_EQ(Q->RecNo(), 4);
  Q->MovePrior();
  EXPECT_EQ(Q->RecNo(), 3);
  Q->MoveFirst();
  EXPECT_EQ(Q->RecNo(), 1);

  // Field names are separated by ";" and paired with Values in order. With options 0 the whole
  // text must match; "old town" finds "Old Town Books" only because case is ignored and a leading
  // part is enough.
  struct {
    const char* Fields;
    std::vector<Variant> Values;
    TLocateOptions Options;
    int RecNo; // 0: not found
  } Locates[] = {
      {"f201", {Variant("Old Town Books")}, 0, 3},
      {"F201",
       {Variant("old town")},
       TLocateOptions(LocateOptionBit(loCaseInsensitive) | LocateOptionBit(loPartialKey)),
       3},
      {"id;f201", {Variant(2), Variant("O'Brien & Sons")}, 0, 2},
      {"f201", {Variant("Nobody")}, 0, 0},
  };
  for (const auto& L : Locates) {
    bool Found = Q->Locate(L.Fields, L.Values, L.Options);
    EXPECT_EQ(Found, L.RecNo != 0) << L.Fields;
    if (Found) {
      EXPECT_EQ(Q->RecNo(), L.RecNo) << L.Fields;
    }
  }
  try {
    Q->AsS("nope");
    ADD_FAILURE() << "a missing field";
  } catch (const EDatabaseError& E) {
    EXPECT_NE(std::string(E.what()).find("Field not found: \"nope\""), std::string::npos)
        << E.what();
  }
}

TEST_F(QueryObject, ValuesBeyond32BitsAreNotCut) {
  Db.Exec("insert into kinds (id) values (5000000000)");
  auto Q = Select("select id from kinds");
  // 5000000000 is above 2147483647, the largest 32-bit integer. The short accessor must raise an
  // error here and not return a cut number; the variant carries the full value.
  EXPECT_THROW(Q->AsI("id"), EConvertError);
  EXPECT_EQ(Q->GetFields("id").AsInteger(), 5000000000);
}

TEST_F(QueryObject, BlobStreams) {
  auto Q = Select("select id, b, s from kinds");
  // The length is given because the bytes begin with NUL: built from the bare literal, the string
  // would be empty.
  const std::string Bytes("\x00\x01\xff\x00zz", 6);
  Q->Append();
  std::istringstream In(Bytes);
  Q->LoadFromStream("b", In);
  Q->Post();
  std::ostringstream Out;
  Q->SaveToStream("B", Out);
  EXPECT_EQ(Out.str(), Bytes);
  std::istringstream Other("x");
  try {
    // The row is put in edit state first, so that the error comes from the column's type and not
    // from the state.
    Q->Edit();
    Q->LoadFromStream("s", Other);
    ADD_FAILURE() << "a text column";
  } catch (const EDatabaseError& E) {
    EXPECT_STREQ(E.what(), "Field \"s\" is not a blob.");
  }
  std::ostringstream Sink;
  // Reading is refused for a column that is no blob just as loading is.
  EXPECT_THROW(Q->SaveToStream("id", Sink), EDatabaseError);
}

// The two ways to write: the object's own statements, the dataset's rows.
class QueryObjectWrites : public QueryObject, public ::testing::WithParamInterface<bool> {
protected:
  // Hides the fixture's Select, which is not virtual. Seed belongs to the base class and still
  // calls the base version, so seeding uses the default way of writing; only queries opened in the
  // tests below follow the parameter.
  std::unique_ptr<TkxSQLQuery> Select(const std::string& Sql) {
    auto Q = QueryObject::Select(Sql);
    Q->SetUseExecuteBlock(GetParam());
    return Q;
  }
};

// Ends the test's name with the way of writing in place of a bare number, so a failure shows which
// of the two broke.
std::string ModeName(const ::testing::TestParamInfo<bool>& Info) {
  return Info.param ? "OwnStatements" : "RowByRow";
}

// Writes one row with every column filled and one with nothing but an id, then reads both through
// another connection, so that the values come from the database and not from the query's own
// buffer. A second write then changes the first row and deletes the second.
TEST_P(QueryObjectWrites, EveryValueTypeReadsBackAsWritten) {
  std::string Binary;
  for (int I = 0; I < 70000; ++I)
    Binary += char(I % 256); // NUL bytes included, past 64 KB
  // 2000 copies of a 20-byte line make 40000 bytes, more than a Firebird varchar can hold. The
  // quotes and semicolons must survive whatever statement text carries them.
  std::string Memo;
  while (Memo.size() < 40000)
    Memo += "it's \"quoted\"; line\n";
  const TDateTime Stamp = EncodeDateTime(2024, 5, 6, 7, 8, 9, 123);
  const std::string Text = "it's 😀 — ok"; // a character beyond the BMP

  auto Q = Select("select id, b, m, ts, n, d, t, s from kinds");
  Q->Append();
  int64_t Id = Q->GetFields("id").AsInteger();
  EXPECT_EQ(Id, 1); // the generator's next value
  Q->SetFields("b", Variant(Binary));
  Q->SetFields("m", Variant(Memo));
  Q->SetAsDT("ts", Stamp);
  Q->SetFields("n", Variant(Currency::FromDouble(12345.67)));
  Q->SetAsDT("d", EncodeDate(2024, 2, 29));
  Q->SetAsDT("t", EncodeTime(23, 59, 58, 0));
  Q->SetAsS("s", Text);
  Q->Post();
  Q->Append(); // every column Null but the id
  Q->Post();
  Q->ApplyUpdates();
  EXPECT_FALSE(Pending(*Q));

  auto E = Db.Connect();
  auto R = E->OpenDataSet("select id, b, m, ts, n, d, t, s from kinds order by id");
  ASSERT_EQ(R->RecordCount(), 2);
  EXPECT_EQ(R->FieldByName("id").AsInteger(), Id);
  EXPECT_EQ(R->FieldByName("b").AsString(), Binary);
  EXPECT_EQ(R->FieldByName("m").AsString(), Memo);
  // Times are fractions of a day, so 1e-8 is a little under a millisecond: the 123 ms of the stamp
  // must survive, rounding in the last digits may not matter.
  EXPECT_NEAR(R->FieldByName("ts").AsDateTime(), Stamp, 1e-8);
  EXPECT_EQ(R->FieldByName("n").AsCurrency(), Currency::FromDouble(12345.67));
  EXPECT_DOUBLE_EQ(R->FieldByName("d").AsDateTime(), EncodeDate(2024, 2, 29));
  EXPECT_NEAR(R->FieldByName("t").AsDateTime(), EncodeTime(23, 59, 58, 0), 1e-8);
  EXPECT_EQ(R->FieldByName("s").AsString(), Text);
  R->Next();
  for (const char* C : {"b", "m", "ts", "n", "d", "t", "s"})
    EXPECT_TRUE(R->FieldByName(C).IsNull()) << C;

  // Changed and deleted in a second write.
  ASSERT_TRUE(Q->Locate("id", {Variant(Id)}, 0));
  Q->Edit();
  // The whole part of -0.01 is zero, so the sign is lost if whole part and cents are ever handled
  // apart.
  Q->SetFields("n", Variant(-0.01));
  Q->SetAsS("s", "O'Hara");
  Q->Post();
  // The last row is the one with nulls. Its delete and the edit of the first row go out in the
  // same write.
  Q->MoveLast();
  Q->Delete();
  Q->ApplyUpdates();
  EXPECT_EQ(Db.Rows("select id, n, s from kinds"), std::to_string(Id) + "|-0.01|O'Hara\n");
}

TEST_P(QueryObjectWrites, AnAliasedColumnWritesThroughItsAlias) {
  // The query's field is called label but the table has only s, so the generated statements must
  // lead the alias back to its column.
  auto Q = Select("select id, s as label from kinds");
  Q->Append();
  Q->SetAsS("label", "through the alias");
  Q->Post();
  Q->ApplyUpdates();
  EXPECT_EQ(Db.Rows("select id, s from kinds"), "1|through the alias\n");
}

TEST_P(QueryObjectWrites, ThreeHundredDeletesAndTwoHundredUpdatesInOneWrite) {
  Seed(500);
  auto Q = Select("select id, s from kinds order by id");
  // After a delete the next row becomes the current one, so 300 deletes from the first row take
  // ids 1 to 300 and leave 301 to 500.
  for (int I = 0; I < 300; ++I)
    Q->Delete();
  EXPECT_EQ(Q->DeletedIds().size(), 300u);
  EXPECT_EQ(Q->DeletedIds().front(), 1);
  for (Q->MoveFirst(); !Q->Eof(); Q->MoveNext()) {
    Q->Edit();
    KX_GCC12_NO_FALSE_RESTRICT_BEGIN
    Q->SetAsS("s", "u" + Q->AsS("id"));
    KX_GCC12_NO_FALSE_RESTRICT_END
    Q->Post();
  }
  Q->ApplyUpdates();
  EXPECT_TRUE(Q->DeletedIds().empty());
  EXPECT_FALSE(Pending(*Q));
  EXPECT_EQ(Db.Rows("select count(*), min(id), max(id) from kinds"), "200|301|500\n");
  // The server builds the expected text from each row's own id, such as 'u301'. A value written to
  // the wrong row would lower the count.
  EXPECT_EQ(Db.Rows("select count(*) from kinds where s = 'u' || id"), "200\n");
}

// Queues a delete, an insert and two updates, one of which the server refuses. Whatever ran before
// the refusal must be rolled back, and the query must still hold all four changes, so that mending
// the one bad row is enough for the next write.
TEST_P(QueryObjectWrites, AFailureMidwayChangesNothingAndKeepsEverythingPending) {
  Seed(5);
  const std::string Before = Db.Rows("select id, s from kinds order by id");
  auto Q = Select("select id, s from kinds order by id");
  Q->Delete(); // id 1
  // Set before Append, so that no id is drawn and 10 can be given by hand.
  Q->UseGenerator = ugNotUse;
  Q->Append();
  Q->SetFields("id", Variant(10));
  Q->SetAsS("s", "new");
  Q->Post();
  ASSERT_TRUE(Q->Locate("id", {Variant(3)}, 0));
  Q->Edit();
  Q->SetAsS("s", "bad"); // the check constraint refuses it
  Q->Post();
  ASSERT_TRUE(Q->Locate("id", {Variant(4)}, 0));
  Q->Edit();
  Q->SetAsS("s", "ok4");
  Q->Post();

  EXPECT_THROW(Q->ApplyUpdates(), EDatabaseError);
  EXPECT_EQ(Db.Rows("select id, s from kinds order by id"), Before);
  // The deleted id must outlive the failed write: the row is no longer in the dataset, and the
  // second write needs the id to delete it from the table.
  EXPECT_EQ(Q->DeletedIds(), std::vector<int64_t>{1});
  EXPECT_TRUE(Pending(*Q));

  // Only row 3 is touched again. That 1 is gone, 4 is "ok4" and 10 is present afterwards shows
  // that the other changes were kept from the first attempt.
  ASSERT_TRUE(Q->Locate("id", {Variant(3)}, 0));
  Q->Edit();
  Q->SetAsS("s", "good");
  Q->Post();
  Q->ApplyUpdates();
  EXPECT_EQ(Db.Rows("select id, s from kinds order by id"), "2|r2\n3|good\n4|ok4\n5|r5\n10|new\n");
  EXPECT_TRUE(Q->DeletedIds().empty());
  EXPECT_FALSE(Pending(*Q));
}

TEST_P(QueryObjectWrites, CancelUpdatesForgetsEveryChange) {
  Seed(3);
  auto Q = Select("select id, s from kinds order by id");
  Q->Delete();
  // With id 1 deleted, the current row is id 2, so the edit and the delete concern different rows.
  Q->Edit();
  Q->SetAsS("s", "changed");
  Q->Post();
  Q->Append();
  Q->Post();
  Q->CancelUpdates();
  EXPECT_TRUE(Q->DeletedIds().empty());
  EXPECT_FALSE(Pending(*Q));
  EXPECT_EQ(Q->RecordCount(), 3);
  // A write after the cancel must find nothing to do; a forgotten change would show in the rows
  // read back.
  Q->ApplyUpdates();
  EXPECT_EQ(Db.Rows("select id, s from kinds order by id"), "1|r1\n2|r2\n3|r3\n");
}

TEST_P(QueryObjectWrites, ARowAppendedAndDeletedBeforeAWriteIsJustDropped) {
  Seed(1);
  auto Q = Select("select id, s from kinds");
  Q->Append();
  Q->Post();
  // The appended row is current after Post, so this deletes it and not the seeded one. Its id was
  // drawn from the generator and is 1, the same as the seeded row's: were it noted as a deleted
  // id, the write would remove r1.
  Q->Delete();
  EXPECT_TRUE(Q->DeletedIds().empty());
  Q->ApplyUpdates();
  EXPECT_EQ(Db.Rows("select id, s from kinds"), "1|r1\n");
}

TEST_P(QueryObjectWrites, ABigIntIdDeletesItsOwnRow) {
  // 5000000000 cut to 32 bits is 705032704.
  Db.Exec("insert into kinds (id, s) values (5000000000, 'big');"
          "insert into kinds (id, s) values (705032704, 'small')");
  // Only the big row is selected. If its id were cut on the way to the delete, the small row would
  // vanish and the big one stay.
  auto Q = Select("select id, s from kinds where id = 5000000000");
  Q->Delete();
  EXPECT_EQ(Q->DeletedIds(), std::vector<int64_t>{5000000000});
  Q->ApplyUpdates();
  EXPECT_EQ(Db.Rows("select id, s from kinds"), "705032704|small\n");
}

TEST_P(QueryObjectWrites, ADeleteWithoutAnIdColumnIsRefused) {
  Seed(2);
  auto Q = Select("select s from kinds");
  // The delete itself succeeds in the dataset; the missing id is reported only when the change is
  // to be written, and the change then stays pending.
  Q->Delete();
  EXPECT_TRUE(Q->DeletedIds().empty());
  try {
    Q->ApplyUpdates();
    ADD_FAILURE() << "written without an id";
  } catch (const EDatabaseError& E) {
    EXPECT_NE(std::string(E.what()).find("Field not found: \"id\""), std::string::npos) << E.what();
  }
  EXPECT_TRUE(Pending(*Q));
  EXPECT_EQ(Db.Rows("select count(*) from kinds"), "2\n");
}

TEST_P(QueryObjectWrites, NoGeneratedStatementsNoWrite) {
  // A count has no table row behind it, so no insert or update can be generated. ApplyUpdates must
  // say so even though nothing was changed.
  auto Q = Select("select count(*) from [Clients]");
  try {
    Q->ApplyUpdates();
    ADD_FAILURE() << "written without statements";
  } catch (const std::exception& E) {
    EXPECT_STREQ(E.what(), "Can not applying updates. The SQL expressions for insertion and "
                           "update is undefined.");
  }
}

INSTANTIATE_TEST_SUITE_P(QueryObject, QueryObjectWrites, ::testing::Bool(), ModeName);

TEST_F(QueryObject, IdsFromTheGenerator) {
  // From 40 the first Append draws 41, the row with id 7 draws nothing, and the three rows of the
  // second query draw 42 to 44 while they are written. The final value 44 shows that no number was
  // drawn twice or skipped.
  Db.Exec("set generator gen_kinds to 40");
  {
    auto Q = Select("select id, s from kinds");
    Q->Append(); // ugAppend: drawn at once
    EXPECT_EQ(Q->GetFields("id").AsInteger(), 41);
    Q->Post();
    Q->UseGenerator = ugNotUse;
    Q->Append();
    EXPECT_TRUE(Q->GetFields("id").IsNull());
    Q->SetFields("id", Variant(7));
    Q->Post();
    Q->ApplyUpdates();
  }
  auto Q = Select("select id, s from kinds order by id");
  // The id stays null after Append and Post and is filled in by ApplyUpdates.
  Q->UseGenerator = ugApplyUpdates;
  for (const char* S : {"a", "b", "c"}) {
    Q->Append();
    EXPECT_TRUE(Q->GetFields("id").IsNull());
    Q->SetAsS("s", S);
    Q->Post();
  }
  Q->ApplyUpdates();
  EXPECT_EQ(Generator(), 44);
  EXPECT_EQ(Db.Rows("select id, s from kinds order by id"),
            "7|<null>\n41|<null>\n42|a\n43|b\n44|c\n");
}

// A second connection holds a row's lock until the first retry.
struct THeldLock {
  // The update is executed but not committed, so the other connection's write transaction keeps
  // row 1 locked. The row must exist and be committed by then, hence Seed before the lock.
  explicit THeldLock(TDialectDatabase& Db) : Other(Db.Connect()), S(Other->Connection()) {
    S.Prepare(Other->WriteTrans(), "update kinds set s = 'theirs' where id = 1");
    S.Execute(Other->WriteTrans());
  }
  // Declared before S, which is built on its connection and has to be destroyed before it.
  std::unique_ptr<TDBEngine> Other;
  TFbStatement S;
};

TEST_F(QueryObject, RowByRowRetriesALockConflict) {
  Seed(1);
  THeldLock Lock(Db);
  int Retries = 0;
  // Committing only here makes the first attempt meet the lock and the second find it released.
  // Exactly one retry is expected, and "ours" then replaces the committed "theirs".
  Db.Session().DBase().OnRetry = [&](int, const std::exception&) {
    ++Retries;
    Lock.Other->Commit();
  };
  auto Q = Select("select id, s from kinds");
  Q->SetUseExecuteBlock(false);
  Q->Edit();
  Q->SetAsS("s", "ours");
  Q->Post();
  Q->ApplyUpdates();
  EXPECT_EQ(Retries, 1);
  EXPECT_EQ(Db.Rows("select s from kinds"), "ours\n");
}

TEST_F(QueryObject, OwnStatementsRaiseALockConflictAndKeepTheChanges) {
  Seed(1);
  THeldLock Lock(Db);
  auto Q = Select("select id, s from kinds");
  Q->Edit();
  Q->SetAsS("s", "ours");
  Q->Post();
  // This way of writing does not wait or retry: the conflict reaches the caller at once. Once the
  // other side commits, the same pending change goes through without a new edit.
  EXPECT_THROW(Q->ApplyUpdates(), EDatabaseError);
  EXPECT_TRUE(Pending(*Q));
  Lock.Other->Commit();
  Q->ApplyUpdates();
  EXPECT_EQ(Db.Rows("select s from kinds"), "ours\n");
}

TEST_F(QueryObject, ATranslationErrorLeavesNoQuery) {
  // An unknown name and an empty one both fail in the translation, with the dialect's own error
  // type and not the database's.
  EXPECT_THROW(Select("select [Nope] from [Clients]"), ESQLDialectError);
  EXPECT_THROW(NewSQLQuery(Db.Session(), nullptr, "select [] from [Clients]"), ESQLDialectError);
  // SQL the server refuses: the query goes, the session's next query runs.
  EXPECT_THROW(Select("select no_such_column from kinds"), EDatabaseError);
  EXPECT_NO_THROW(Select("select id from kinds"));
}

TEST_F(QueryObject, ScriptQueriesEvaluateBracesWithoutAForm) {
  auto Q = Select("select [Name] from [Clients] where [Since] < {DATE} order by id");
  EXPECT_EQ(Q->RecordCount(), 4);
  // The braces are evaluated on the client, so the server gets today's date as a quoted literal.
  EXPECT_EQ(Q->TranslatedSQL(),
            "SELECT T2.F201 FROM T2 WHERE T2.F202 < '" + DateToSqlStr(Date()) + "' ORDER BY ID");
  // The generator is named after the translated table, T2, not after the caption [Clients].
  EXPECT_EQ(Q->GeneratorName(), "gen_t2");
}

} // namespace
} // namespace kx::test
