// Rows with blob columns read in a snapshot: while another attachment saves
// the rows, a query goes on reading the versions it fetched, blobs whole,
// whether it reads its blobs at fetch or when a field asks for them; the
// next open reads the saved ones. Blobs left to read come in through every
// way a dataset hands out values.
#include "FbTestEnv.h"

#include "db/DataSet.h"
#include "db/Fields.h"
#include "db/SqlQuery.h"
#include "db/SqlScript.h"
#include "db/Statement.h"

#include <gtest/gtest.h>

#include <string>

namespace kx::test {
namespace {

std::string Picture(int Id, const std::string& Mark) {
  std::string P = Mark + std::to_string(Id) + ":";
  for (int I = 0; I < 70000; ++I)
    P += char((I * 7 + Id) % 256);
  return P;
}

class BlobSnapshot : public TDbTest {
protected:
  void SetUp() override {
    TDbTest::SetUp();
    ExecuteSqlScript(*Conn, *WriteTrans,
                     "create table b (id integer not null primary key, memo blob sub_type text, "
                     "  pic blob);"
                     "commit;");
    Save("old");
  }
  // Writes every row's memo and picture with Mark through an attachment of
  // its own, as another client does, and commits.
  void Save(const std::string& Mark) {
    auto Other = Attach();
    TFbTransaction T(*Other);
    T.Params = {"write", "read_committed", "rec_version", "nowait"};
    TFbStatement S(*Other);
    S.Prepare(T, "update or insert into b (id, memo, pic) values (:id, :memo, :pic) matching (id)");
    for (int Id = 1; Id <= 3; ++Id) {
      S.Params()[0].Value = Variant(int64_t(Id));
      S.Params()[1].Value = Variant(Mark + " memo " + std::to_string(Id));
      S.Params()[2].Value = Variant(Picture(Id, Mark));
      S.Execute(T);
    }
    T.Commit();
  }
  void Bind(TSqlQuery& Q, bool Lazy) {
    Q.Name = "b";
    Q.Database = Conn.get();
    Q.SetTransaction(ReadTrans.get());
    Q.BlobSnapshotParams = {"read", "concurrency", "nowait"};
    Q.LazyBlobs = Lazy;
    Q.SQL = "select id, memo, pic from b order by id";
    Q.SetPacketRecords(1);
  }
};

struct TMode {
  const char* Name;
  bool Lazy;
};

TEST_F(BlobSnapshot, AQueryReadsTheVersionsItFetchedWhileAnotherAttachmentSaves) {
  for (const TMode M : {TMode{"AtFetch", false}, TMode{"WhenAsked", true}}) {
    Save("old");
    TSqlQuery Q;
    Bind(Q, M.Lazy);
    Q.Open(); // one row fetched, the others after the save
    Save("new");
    int Rows = 0;
    for (Q.First(); !Q.Eof(); Q.Next()) {
      const int Id = int(Q.FieldByName("id").AsInteger());
      EXPECT_EQ(Q.FieldByName("memo").AsString(), "old memo " + std::to_string(Id)) << M.Name;
      EXPECT_EQ(Q.FieldByName("pic").AsString(), Picture(Id, "old")) << M.Name;
      ++Rows;
    }
    EXPECT_EQ(Rows, 3) << M.Name;
    Q.Close();
    Q.Open();
    EXPECT_EQ(Q.FieldByName("memo").AsString(), "new memo 1") << M.Name << ": opened again";
    EXPECT_EQ(Q.FieldByName("pic").AsString(), Picture(1, "new")) << M.Name;
  }
}

TEST_F(BlobSnapshot, BlobsLeftToReadComeInThroughEveryWayToTheValues) {
  TSqlQuery Q;
  Bind(Q, true);
  Q.Open();
  Save("new"); // the open query's snapshot keeps the old versions
  // Located by a blob column's value.
  ASSERT_TRUE(Q.Locate("memo", Variant(std::string("old memo 3"))));
  EXPECT_EQ(Q.FieldByName("id").AsInteger(), 3);
  // Edited and cancelled: every value as it was read.
  Q.First();
  Q.Edit();
  Q.FieldByName("memo").SetValue(Variant(std::string("typed")));
  EXPECT_EQ(Q.FieldByName("pic").OldValue().AsString(), Picture(1, "old"));
  Q.Cancel();
  EXPECT_EQ(Q.FieldByName("memo").AsString(), "old memo 1");
  EXPECT_EQ(Q.FieldByName("pic").AsString(), Picture(1, "old"));
  // Each row's values, also as one span once they are read.
  Q.Next();
  EXPECT_TRUE(Q.CurrentValues().empty()) << "a row with blobs left to read hands out no span";
  EXPECT_EQ(Q.FieldByName("memo").AsString(), "old memo 2");
  EXPECT_EQ(Q.FieldByName("pic").AsString(), Picture(2, "old"));
  ASSERT_EQ(Q.CurrentValues().size(), 3u);
  EXPECT_EQ(Q.CurrentValues()[1].AsString(), "old memo 2");
}

} // namespace
} // namespace kx::test
