// The form selects on a real "catalog" database: a three-level region tree,
// suppliers, products with every kind of column (lookups required into the
// tree, two into one source, one without a source, object fields showing a
// plain field, a record id and a lookup, a picture, a file, a record id),
// two sub-forms (with and without sort columns), a form without fields and
// a tree whose LevelCount is 0. Every statement of the table is compared
// with its text and then prepared and run on Firebird; the tests after it
// check what the rows mean.
#include "data/TestDatabase.h"

#include "base/Exceptions.h"
#include "base/Utf8.h"
#include "data/DBEngine.h"
#include "data/KxDataSet.h"
#include "data/MetaData.h"
#include "data/Session.h"
#include "data/SqlFilters.h"
#include "data/SqlSelect.h"
#include "model/FilterObject.h"
#include "model/FormManager.h"
#include "model/KxFields.h"
#include "model/KxForm.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kx::test {
namespace {

// A session logged in to a fresh catalog database, its design loaded.
class TCatalog {
public:
  TCatalog() {
    Session.DBase().SetDatabase(Path);
    Session.DBase().Connect();
    TMetaDataRef Design = Cache.Acquire(Path, 1, "Catalog");
    Design->LoadUsers(Session.DBase());
    Design->LoadForms(Session.DBase());
    Session.SetMetaData(std::move(Design));
  }

  TScratchAppDir App{"selects-"};
  std::string Path = BuildTestDatabase("catalog"); // loads the client the session's engine uses
  TMetaManager Cache;                              // outlives the session's design reference
  TSession Session;
};

// The record set side of a select: a private copy of the form.
struct TSelectRecordSet : ISqlRecordSet {
  TSelectRecordSet(TSession& S, int32_t FormId)
      : Session(S), Form(S.MetaData()->CreateForm(FormId)) {}
  TkxForm& SqlForm() override { return *Form; }
  TSession& SqlSession() override { return Session; }
  IExprRecordSet* CustomFilterRecordSet() override { return nullptr; }

  TSession& Session;
  std::unique_ptr<TkxForm> Form;
};

// The path selects, written out once here and named in the table below.
const char* const kRegionsPath =
    "with recursive pathes as (select id, CAST(LEFT(f101,62) as VARCHAR(62)) as f101 from t1 "
    "where f102 is null union all select t.id,LEFT(p.f101 || '\\' || t.f101,62) from t1 t join "
    "pathes p on t.f102=p.id) select p.id,p.f101,t1.f102 from pathes p inner join t1 on "
    "p.id=t1.id";
const char* const kSectionsPath =
    "with recursive pathes as (select id, CAST(LEFT(f701,1) as VARCHAR(1)) as f701 from t7 "
    "where f702 is null union all select t.id,LEFT(p.f701 || '\\' || t.f701,1) from t7 t join "
    "pathes p on t.f702=p.id) select p.id,p.f701,t7.f702 from pathes p inner join t7 on "
    "p.id=t7.id";

// {regions-left}: as {regions} in a record's select, where every inner join
// of the joins text has become a left join.
std::string Expand(std::string Text) {
  Text = StringReplaceAll(Text, "{regions-left}",
                          StringReplaceAll(kRegionsPath, "inner join", "left join"));
  Text = StringReplaceAll(Text, "{regions}", kRegionsPath);
  return StringReplaceAll(Text, "{sections}", kSectionsPath);
}

// The uses of the record sets, with what each passes.
enum class TUse {
  Count,       // the list's record count
  Open,        // a form, or a sub-form's rows of parent Arg
  OpenRecords, // a script's reopen with the form's UseSelectCondition
  Page,        // list page Arg
  Record,      // one record Arg
  Fields,      // chosen fields of record Arg
  Distinct,    // distinct with a skip and a first (no caller uses it)
  SkipOnly,    // a skip of 40 without a first (no caller uses it)
};

struct TSelectCase {
  const char* Name;
  int32_t FormId;
  TUse Use;
  int64_t Arg;
  std::vector<int32_t> FieldIds; // TUse::Fields
  const char* Expected;          // {regions}, {sections}: the path selects above
};

std::string BuildSelect(TSession& Session, const TSelectCase& C) {
  TSelectRecordSet RS(Session, C.FormId);
  switch (C.Use) {
  case TUse::Count:
    return SqlSelectStatement(RS, nullptr, true, true, "", -1, false, 0, 0, true);
  case TUse::Open:
    return SqlSelectStatement(RS, nullptr, true, true,
                              C.Arg > 0 ? SubFormRowsCondition(*RS.Form, C.Arg) : "", -1, false, 0,
                              0, false);
  case TUse::OpenRecords:
    return SqlSelectStatement(RS, nullptr, RS.Form->UseSelectCondition, false, "", -1, false, 0, 0,
                              false);
  case TUse::Page:
    return SqlSelectStatement(RS, nullptr, true, true, "", -1, false, (C.Arg - 1) * 20, 20, false);
  case TUse::Record:
    return SqlSelectStatement(RS, nullptr, false, false, "", C.Arg, false, 0, 0, false);
  case TUse::Fields: {
    std::vector<const TkxField*> Fields;
    for (int32_t Id : C.FieldIds)
      Fields.push_back(RS.Form->FindById(Id));
    return SqlSelectStatement(RS, &Fields, false, false, "", C.Arg, false, 0, 0, false);
  }
  case TUse::Distinct:
    return SqlSelectStatement(RS, nullptr, true, true, "", -1, true, 40, 20, false);
  case TUse::SkipOnly:
    return SqlSelectStatement(RS, nullptr, true, true, "", -1, false, 40, 0, false);
  }
  return "";
}

// Every column of the products form, in field order.
#define PRODUCT_COLUMNS                                                                            \
  "t3.id,t3.f301,t3.f302,t3.f303,a0.f101 as f303l,t3.f304,a1.f201 as f304l,t3.f305,a2.f201 as "    \
  "f305l,t3.f306,null as f306l,a1.f201 as f307,a1.id as f308,a3.f101 as f309,a3.id as "            \
  "f309id,t3.f310,t3.f310src,t3.f310dest,t3.f310thumb,0 as f310c,t3.f311,t3.f311src,t3."           \
  "f311dest,t3.f311d,0 as f311c,t3.id as f312,null as f313,null as f314"
#define PRODUCT_JOINS(Region, Path)                                                                \
  "t3 " Region " (" Path ") a0 on t3.f303=a0.id left join t2 a1 on t3.f304=a1.id left join t2 "    \
  "a2 on t3.f305=a2.id left join (" Path ") a3 on a1.f202=a3.id"
#define PRODUCT_LIST_JOINS PRODUCT_JOINS("inner join", "{regions}")
// The grid sorts by region, name descending, the file's description, then a
// column whose field is gone and a column index past the grid: both skipped.
#define PRODUCT_ORDER " order by f303l,f301 desc,f311d"

// clang-format off
const TSelectCase kSelectCases[] = {
    // A required lookup into a tree drops records from the list, so the
    // count has its join too (a left join changes no count).
    {"ProductsCountHasTheJoinThatDropsRecords", 3, TUse::Count, 0, {},
     "select count(t3.id) from t3 inner join ({regions}) a0 on t3.f303=a0.id"},
    {"SuppliersCountWithoutJoins", 2, TUse::Count, 0, {},
     "select count(t2.id) from t2"},
    {"ProductsOpen", 3, TUse::Open, 0, {},
     "select " PRODUCT_COLUMNS " from " PRODUCT_LIST_JOINS PRODUCT_ORDER},
    {"ProductsOpenRecords", 3, TUse::OpenRecords, 0, {},
     "select " PRODUCT_COLUMNS " from " PRODUCT_LIST_JOINS PRODUCT_ORDER},
    {"ProductsPage3", 3, TUse::Page, 3, {},
     "select first 20 skip 40 " PRODUCT_COLUMNS " from " PRODUCT_LIST_JOINS PRODUCT_ORDER},
    {"ProductsPage1", 3, TUse::Page, 1, {},
     "select first 20 skip 0 " PRODUCT_COLUMNS " from " PRODUCT_LIST_JOINS PRODUCT_ORDER},
    {"ProductsRecordLeftJoinsTheRequiredTree", 3, TUse::Record, 66, {},
     "select " PRODUCT_COLUMNS " from " PRODUCT_JOINS("left join", "{regions-left}")
     " where (t3.id=66)"},
    {"ProductsChosenFields", 3, TUse::Fields, 1, {301, 307, 309, 312},
     "select t3.id,t3.f301,a0.f201 as f307,a1.f101 as f309,a1.id as f309id,t3.id as f312 from t3 "
     "left join t2 a0 on t3.f304=a0.id left join ({regions-left}) a1 on a0.f202=a1.id "
     "where (t3.id=1)"},
    {"ProductsNoChosenFields", 3, TUse::Fields, 1, {},
     "select t3.id from t3 where (t3.id=1)"},
    {"ProductsDistinctWinsOverFirstAndSkip", 3, TUse::Distinct, 0, {},
     "select distinct " PRODUCT_COLUMNS " from " PRODUCT_LIST_JOINS PRODUCT_ORDER},
    {"ProductsSkipWithoutFirst", 3, TUse::SkipOnly, 0, {},
     "select first 0 skip 40 " PRODUCT_COLUMNS " from " PRODUCT_LIST_JOINS PRODUCT_ORDER},
    {"RegionsTreeJoinsItsOwnPath", 1, TUse::Open, 0, {},
     "select t1.id,t1.f101,t1.f102,a0.f101 as f102l from t1 left join ({regions}) a0 on "
     "t1.f102=a0.id"},
    {"SuppliersRecordIdAndTreeLookup", 2, TUse::Page, 1, {},
     "select first 20 skip 0 t2.id,t2.f201,t2.f202,a0.f101 as f202l,t2.id as f203 from t2 left "
     "join ({regions}) a0 on t2.f202=a0.id"},
    {"NotesRowsOrderById", 4, TUse::Open, 1, {},
     "select t4.id,t4.pid,t4.id as oldid,t4.f401,t4.f402,a0.f201 as f402l from t4 left join t2 a0 "
     "on t4.f402=a0.id where (t4.pid=1) order by id"},
    {"NotesRecordHasNoOrder", 4, TUse::Record, 2, {},
     "select t4.id,t4.pid,t4.id as oldid,t4.f401,t4.f402,a0.f201 as f402l from t4 left join t2 a0 "
     "on t4.f402=a0.id where (t4.id=2)"},
    {"PricesRowsBySortColumn", 5, TUse::Open, 1, {},
     "select t5.id,t5.pid,t5.id as oldid,t5.f501,t5.f502,t5.f503,a0.f401 as f503l from t5 left "
     "join t4 a0 on t5.f503=a0.id where (t5.pid=1) order by f502 desc"},
    {"EmptyOpen", 6, TUse::Open, 0, {},
     "select t6.id from t6"},
    {"EmptyCount", 6, TUse::Count, 0, {},
     "select count(t6.id) from t6"},
    {"EmptyRecord", 6, TUse::Record, 1, {},
     "select t6.id from t6 where (t6.id=1)"},
    {"SectionsLevelCountZero", 7, TUse::Open, 0, {},
     "select t7.id,t7.f701,t7.f702,a0.f701 as f702l from t7 left join ({sections}) a0 on "
     "t7.f702=a0.id"},
};
// clang-format on

class FormSelect : public ::testing::TestWithParam<TSelectCase> {
public:
  static void SetUpTestSuite() { Db = std::make_unique<TCatalog>(); }
  static void TearDownTestSuite() { Db.reset(); }
  static std::unique_ptr<TCatalog> Db;
};
std::unique_ptr<TCatalog> FormSelect::Db;

TEST_P(FormSelect, TextAndRun) {
  const TSelectCase& C = GetParam();
  std::string Sql = BuildSelect(Db->Session, C);
  EXPECT_EQ(Sql, Expand(C.Expected));
  EXPECT_NO_THROW(Db->Session.DBase().OpenDataSet(Sql)) << Sql;
}

INSTANTIATE_TEST_SUITE_P(Uses, FormSelect, ::testing::ValuesIn(kSelectCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// --- what the rows mean ---

class FormSelectRows : public ::testing::Test {
public:
  static void SetUpTestSuite() { Db = std::make_unique<TCatalog>(); }
  static void TearDownTestSuite() { Db.reset(); }
  static std::unique_ptr<TCatalog> Db;

protected:
  void TearDown() override { Db->Session.RoleId = -1; }

  TSession& Session() { return Db->Session; }
  std::unique_ptr<TkxDataSet> Run(const std::string& Sql) {
    return Session().DBase().OpenDataSet(Sql);
  }
  std::vector<int64_t> Ids(const std::string& Sql) {
    std::vector<int64_t> R;
    auto D = Run(Sql);
    for (D->First(); !D->Eof(); D->Next())
      R.push_back(D->FieldByName("id").AsInteger());
    return R;
  }
  std::string List(int32_t FormId, int64_t Skip = 0, int64_t First = 0) {
    TSelectRecordSet RS(Session(), FormId);
    return SqlSelectStatement(RS, nullptr, true, true, "", -1, false, Skip, First, false);
  }
  std::string Record(int32_t FormId, int64_t Id, bool RecordSelCond = false) {
    TSelectRecordSet RS(Session(), FormId);
    return SqlSelectStatement(RS, nullptr, false, false, "", Id, false, 0, 0, false, RecordSelCond);
  }
};
std::unique_ptr<TCatalog> FormSelectRows::Db;

// The grid order of the fixture's products: region World (ids 46-65), then
// World\Asia\Japan (21-45), then World\Europe\France (1-20), names descending.
std::vector<int64_t> ProductsInGridOrder() {
  std::vector<int64_t> R;
  for (int64_t I = 65; I >= 46; --I)
    R.push_back(I);
  for (int64_t I = 45; I >= 21; --I)
    R.push_back(I);
  for (int64_t I = 20; I >= 1; --I)
    R.push_back(I);
  return R;
}

TEST_F(FormSelectRows, NullRequiredTreeLookupIsMissingFromTheListButFoundById) {
  std::vector<int64_t> All = Ids(List(3));
  EXPECT_EQ(All, ProductsInGridOrder()); // 66 has no region
  TSelectRecordSet RS(Session(), 3);
  auto Count = Run(SqlSelectStatement(RS, nullptr, true, true, "", -1, false, 0, 0, true));
  EXPECT_EQ(Count->Fields(0).AsInteger(), 65); // as many as the list shows

  auto One = Run(Record(3, 66));
  ASSERT_EQ(One->RecordCount(), 1);
  EXPECT_EQ(One->FieldByName("f301").AsString(), "Orphan product");
  EXPECT_TRUE(One->FieldByName("f303l").IsNull());
}

TEST_F(FormSelectRows, Page3IsRows41To60InGridOrder) {
  std::vector<int64_t> Order = ProductsInGridOrder();
  std::vector<int64_t> Expected(Order.begin() + 40, Order.begin() + 60);
  EXPECT_EQ(Ids(List(3, 40, 20)), Expected);
}

TEST_F(FormSelectRows, DistinctGivesEachRecordOnce) {
  // Every form select leads with the record id, so the rows are distinct
  // already: distinct keeps all of them, each once.
  TSelectRecordSet RS(Session(), 3);
  EXPECT_EQ(Ids(SqlSelectStatement(RS, nullptr, true, true, "", -1, true, 0, 0, false)).size(),
            65u);
}

TEST_F(FormSelectRows, LookupsAndObjectFieldsShowTheirSourceTexts) {
  // Product 1: region France, supplier Birch (id 2, in Japan), maker Cobalt.
  auto D = Run(Record(3, 1));
  EXPECT_EQ(D->FieldByName("f303l").AsString(), "World\\Europe\\France");
  EXPECT_EQ(D->FieldByName("f304l").AsString(), "Birch");
  EXPECT_EQ(D->FieldByName("f305l").AsString(), "Cobalt"); // the second join of one source
  EXPECT_TRUE(D->FieldByName("f306l").IsNull());           // a box without a source
  EXPECT_EQ(D->FieldByName("f307").AsString(), "Birch");
  EXPECT_EQ(D->FieldByName("f308").AsInteger(), 2);
  EXPECT_EQ(D->FieldByName("f309").AsString(), "World\\Asia\\Japan");
  EXPECT_EQ(D->FieldByName("f309id").AsInteger(), 5);
  EXPECT_EQ(D->FieldByName("f312").AsInteger(), 1);
  EXPECT_TRUE(D->FieldByName("f313").IsNull());
  EXPECT_TRUE(D->FieldByName("f314").IsNull());
}

TEST_F(FormSelectRows, TreePathTexts) {
  auto D = Run(SqlObjectPath(Session(), 1, false));
  std::map<int64_t, std::string> Paths;
  for (D->First(); !D->Eof(); D->Next())
    Paths[D->FieldByName("id").AsInteger()] = D->FieldByName("f101").AsString();
  EXPECT_EQ(Paths, (std::map<int64_t, std::string>{{1, "World"},
                                                   {2, "World\\Europe"},
                                                   {3, "World\\Europe\\France"},
                                                   {4, "World\\Asia"},
                                                   {5, "World\\Asia\\Japan"}}));
  // A tree's own list shows each record's parent by its path.
  auto L = Run(Record(1, 3));
  EXPECT_EQ(L->FieldByName("f102l").AsString(), "World\\Europe");
}

TEST_F(FormSelectRows, ObjectPathOfNoTreeIsEmpty) {
  EXPECT_EQ(SqlObjectPath(Session(), 2, true), "");  // no parent field
  EXPECT_EQ(SqlObjectPath(Session(), 99, true), ""); // no such form
  EXPECT_EQ(SqlObjectPath(Session(), 1, false),
            "with recursive pathes as (select id, CAST(LEFT(f101,62) as VARCHAR(62)) as f101 from "
            "t1 where f102 is null union all select t.id,LEFT(p.f101 || '\\' || t.f101,62) from "
            "t1 t join pathes p on t.f102=p.id) select id,f101 from pathes");
}

TEST_F(FormSelectRows, LevelCountZeroOpensWithPathsCutToOneCharacter) {
  // The room of 0 levels is clamped to one character: every path is "T".
  auto D = Run(List(7));
  std::map<int64_t, std::string> Parents;
  for (D->First(); !D->Eof(); D->Next())
    Parents[D->FieldByName("id").AsInteger()] = D->FieldByName("f702l").AsString();
  EXPECT_EQ(Parents, (std::map<int64_t, std::string>{{1, ""}, {2, "T"}, {3, "T"}}));
}

TEST_F(FormSelectRows, SubFormRowsOfTheirParentInSortOrder) {
  TSelectRecordSet Prices(Session(), 5);
  EXPECT_EQ(Ids(SqlSelectStatement(Prices, nullptr, true, true,
                                   SubFormRowsCondition(*Prices.Form, 1), -1, false, 0, 0, false)),
            (std::vector<int64_t>{2, 3, 1}));
  TSelectRecordSet Notes(Session(), 4);
  EXPECT_EQ(Ids(SqlSelectStatement(Notes, nullptr, true, true, SubFormRowsCondition(*Notes.Form, 1),
                                   -1, false, 0, 0, false)),
            (std::vector<int64_t>{1, 2}));
}

TEST_F(FormSelectRows, UnqualifiedParentConditionIsAmbiguousOverASubFormSource) {
  // Prices look up notes, whose table has a pid too: "pid=1" alone names
  // two columns, which is why the rows condition carries the table name.
  TSelectRecordSet Prices(Session(), 5);
  std::string Sql =
      SqlSelectStatement(Prices, nullptr, true, true, "pid=1", -1, false, 0, 0, false);
  EXPECT_ANY_THROW(Run(Sql));
}

TEST_F(FormSelectRows, RecordByBrowserIdWithoutConditionIsTheRecord) {
  EXPECT_EQ(Record(3, 66, true), Record(3, 66));
}

TEST_F(FormSelectRows, SubFormUserFilterIsAnExistsTest) {
  const TFormManager& Forms = Session().GetFormMan();
  TFilterObject& Notes = Session().GetFormData(*Forms.FindForm(4)).Filter();
  TFilterField* F = Notes.AddField("Text");
  EXPECT_EQ(Ids(List(3)).size(), 65u); // a filter field without values adds nothing
  F->Values.Add("Heavy");
  EXPECT_EQ(Ids(List(3)), (std::vector<int64_t>{1}));      // the product with a heavy note
  EXPECT_EQ(Ids(Record(3, 2)), (std::vector<int64_t>{2})); // one record reads no filters
  Notes.Clear();
}

TEST(SqlJoins, AliasOfAKeyNeverJoinedIsAnError) {
  TAliasList Aliases;
  Aliases.Add("t3_f303_t1");
  EXPECT_EQ(AliasStr(Aliases, "t3_f303_t1"), "a0");
  try {
    AliasStr(Aliases, "T3_F303_T1");
    FAIL() << "no error";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "AliasStr: T3_F303_T1 is -1");
  }
}

} // namespace
} // namespace kx::test
