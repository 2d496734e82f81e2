// A form list's pages read ids first and from the keys of the page beside
// them, against the statement a page was read with before: one select with
// first/skip over every join, its ties broken by the id. Every page of every
// case is walked three ways (forwards page by page, backwards from the last
// page, and each page on its own) and its rows, every column of them, and
// the count are compared. Over the "catalog" database with duplicate names,
// Null names, many Null file descriptions and regions of twenty rows (ties
// across every page's edge), indexed both ways on the name (its ids only
// ascending, by the primary key: the id's order is read backwards by its
// skip); and over the demo with an ascending index on the customers' names
// only and a descending one on their ids (read backwards from the page's
// first id). Then what the
// session remembers of a list: the count reused while paging and dropped by
// the session's own write, a new filter or the kept time, and a page a
// reused count promised that another attachment emptied.
#include "data/TestDatabase.h"

#include "TestWaits.h"

#include "base/AppSettings.h"
#include "base/Utf8.h"
#include "data/DBEngine.h"
#include "data/KxConnection.h"
#include "data/KxDataSet.h"
#include "data/ListPages.h"
#include "data/MetaData.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "data/SqlListPage.h"
#include "data/SqlSelect.h"
#include "model/FilterObject.h"
#include "model/FormManager.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace kx::test {
namespace {

constexpr int64_t kRows = 20;

// A database of a design folder with some rows changed and indexes made,
// and a session of a role logged in to it.
class TPagedDatabase {
public:
  TPagedDatabase(const std::string& Path, const std::string& Name, const std::string& Setup)
      : FPath(Path) {
    {
      TDBEngine Setter(Client());
      Setter.SetDatabase(FPath);
      Setter.Connect();
      Setter.Execute(Setup);
      Setter.Disconnect();
    }
    Design = Cache.Acquire(FPath, 1, Name);
    TDBEngine Loader(Client());
    Loader.SetDatabase(FPath);
    Loader.Connect();
    Design->LoadUsers(Loader);
    Design->LoadForms(Loader);
  }
  const std::string& Path() const { return FPath; }

  // A new session of Role, connected.
  std::unique_ptr<TSession> NewSession(int32_t Role) {
    auto S = std::make_unique<TSession>();
    S->DBase().SetDatabase(FPath);
    S->DBase().Connect();
    S->SetMetaData(Cache.Acquire(FPath, 1, "unused"));
    S->RoleId = Role;
    return S;
  }

  TScratchAppDir App{"pages-"};

private:
  std::string FPath;

public:
  TMetaManager Cache;
  TMetaDataRef Design;
};

// The catalog's products: names P01..P66 but for 25 that are "Tie" and 8
// that are Null; the descriptions of the manuals are Null but for 13.
const char* const kCatalogSetup = "update t3 set f301='Tie' where id between 10 and 34;"
                                  "update t3 set f301=null where id between 40 and 47;"
                                  "create index t3_name on t3 (f301);"
                                  "create descending index t3_name_desc on t3 (f301);";
const char* const kDemoSetup = "create index t2_name on t2 (f201);"
                               "create descending index t2_id_desc on t2 (id);";

TPagedDatabase& Catalog() {
  static TPagedDatabase* Db =
      new TPagedDatabase(BuildTestDatabase("catalog"), "Catalog", kCatalogSetup);
  return *Db;
}
TPagedDatabase& Demo() {
  static TPagedDatabase* Db =
      new TPagedDatabase(BuildDatabaseFrom(std::string(KX_SOURCE_DIR) + "/demo/app", "pages-demo"),
                         "Demo", kDemoSetup);
  return *Db;
}

using TRow = std::vector<std::string>;
using TPage = std::vector<TRow>;

// Every column of every row, by the names the old statement's columns have.
TPage RowsOf(TDataSet& D, const TDataSet& Names) {
  TPage Rows;
  if (!D.Active()) return Rows;
  for (D.First(); !D.Eof(); D.Next()) {
    TRow Row;
    for (int I = 0; I < Names.FieldCount(); ++I)
      Row.push_back(Names.Fields(I).FieldName() + "=" +
                    D.FieldByName(Names.Fields(I).FieldName()).AsString());
    Rows.push_back(std::move(Row));
  }
  return Rows;
}

struct TSortEntry {
  int ColIndex;
  bool Desc;
};

struct TListCase {
  const char* Name;
  TPagedDatabase& (*Db)();
  int32_t FormId;
  int32_t Role;
  std::vector<TSortEntry> Sort;
  // Sets the session's filters of the form.
  std::function<void(TSession&, const TkxForm&)> Filter = nullptr;
};

// A failing case names itself.
void PrintTo(const TListCase& C, std::ostream* Os) {
  *Os << C.Name;
}

void FilterByName(TSession& S, const TkxForm& Form, std::vector<std::string> Values) {
  TFilterField* F = S.GetFormData(Form).Filter().AddField("Name");
  for (const std::string& V : Values)
    F->Values.Add(V);
}

// clang-format off
const TListCase kListCases[] = {
    // The catalog's products (form 3, 65 in the list: the orphan has no
    // region, which its required lookup into the tree needs).
    {"ProductsByTheGridsOrder", Catalog, 3, 1, {{0, false}, {1, true}, {2, false}}},
    {"ProductsUnsorted", Catalog, 3, 1, {}},
    {"ProductsByNameIndexed", Catalog, 3, 1, {{1, false}}},
    {"ProductsByNameDescIndexed", Catalog, 3, 1, {{1, true}}},
    {"ProductsByManualNulls", Catalog, 3, 1, {{2, false}}},
    {"ProductsByManualDescNulls", Catalog, 3, 1, {{2, true}}},
    {"ProductsByRegionLookup", Catalog, 3, 1, {{0, true}}},
    {"ProductsByNameTwice", Catalog, 3, 1, {{1, false}, {1, true}}},
    {"ProductsOfEuropesBranchByName", Catalog, 3, 1, {{1, false}},
     [](TSession& S, const TkxForm& F) {
       S.GetFormData(F).Filter().AddField("Region")->Values.Add("2");
     }},
    {"ProductsOfTheCheapRoleByName", Catalog, 3, 2, {{1, false}}},
    {"ProductsNamedLikeTieOrP6ByNameDesc", Catalog, 3, 1, {{1, true}},
     [](TSession& S, const TkxForm& F) { FilterByName(S, F, {"Tie", "P6"}); }},
    {"ProductsUnsortedFilteredToNone", Catalog, 3, 1, {},
     [](TSession& S, const TkxForm& F) { FilterByName(S, F, {"nothing like it"}); }},
    // The demo's customers (form 2: name, city, credit limit, photo) and
    // cities (form 1, a tree).
    {"CustomersUnsorted", Demo, 2, 1, {}},
    {"CustomersByNameAscendingIndex", Demo, 2, 1, {{0, false}}},
    {"CustomersByNameDescNoDescendingIndex", Demo, 2, 1, {{0, true}}},
    {"CustomersByCityPath", Demo, 2, 1, {{1, false}}},
    {"CustomersByCreditTies", Demo, 2, 1, {{2, true}}},
    {"CustomersByPhoto", Demo, 2, 1, {{3, false}}},
    {"CustomersByCreditThenName", Demo, 2, 1, {{2, false}, {0, false}}},
    {"ActiveCustomersByCredit", Demo, 2, 1, {{2, false}},
     [](TSession& S, const TkxForm& F) {
       S.GetFormData(F).Filter().Load(F.Filters.ValueFromIndex(1));
     }},
    {"CitiesTreeByName", Demo, 1, 1, {{0, false}}},
};
// clang-format on

class ListPages : public ::testing::TestWithParam<TListCase> {
protected:
  void SetUp() override {
    const TListCase& C = GetParam();
    Db = &C.Db();
    Session = Db->NewSession(C.Role);
    Form = Db->Design->FormMan().FindForm(C.FormId);
    ASSERT_NE(Form, nullptr);
    for (const TSortEntry& E : C.Sort) {
      TkxSortCol* Col = Sort.AddCol();
      Col->ColIndex = E.ColIndex;
      Col->Desc = E.Desc;
    }
    if (C.Filter) C.Filter(*Session, *Form);
  }

  // The page as it was read before: one select over every join with
  // first/skip, its ties broken by the id.
  std::unique_ptr<TkxDataSet> OldPage(int64_t Page) {
    TSsRecordSet List(*Session, nullptr);
    List.InitTemporary(*Form);
    std::string Sql = SqlSelectStatement(List, nullptr, true, true, "", -1, false,
                                         (Page - 1) * kRows, kRows, false, false, &Sort, true);
    const std::string Id = "t" + std::to_string(Form->Id) + ".id";
    Sql += Sql.find(" order by ") == std::string::npos ? " order by " + Id : "," + Id;
    return Session->DBase().OpenDataSet(Sql);
  }
  int64_t OldCount() {
    TSsRecordSet List(*Session, nullptr);
    List.InitTemporary(*Form);
    return List.GetRecordCount();
  }

  // Shows Page the new way and compares it with the old.
  void Check(int64_t Page, const std::string& Walk) {
    SCOPED_TRACE(Walk + ": page " + std::to_string(Page));
    TSsRecordSet List(*Session, nullptr);
    List.InitTemporary(*Form);
    const TListPageShown Shown = OpenListPage(List, Page, kRows, &Sort);
    EXPECT_EQ(Shown.Page, Page);
    EXPECT_EQ(Shown.Count, OldCount());
    if (Page > PageCount()) {
      EXPECT_FALSE(List.Data().Active() && !List.Data().IsEmpty());
      return;
    }
    auto Old = OldPage(Page);
    const TPage Expected = RowsOf(*Old, *Old);
    EXPECT_EQ(RowsOf(List.Data(), *Old), Expected) << List.Data().SQL;
  }
  int64_t PageCount() {
    const int64_t N = OldCount();
    return N / kRows + (N % kRows ? 1 : 0);
  }
  void Forget() { Session->GetFormData(*Form).List().Forget(); }

  TPagedDatabase* Db = nullptr;
  std::unique_ptr<TSession> Session;
  const TkxForm* Form = nullptr;
  TkxSortColList Sort;
};

TEST_P(ListPages, EveryPageHoldsTheRowsItHeldBefore) {
  const int64_t Last = PageCount();
  for (int64_t P = 1; P <= Last + 1; ++P)
    Check(P, "forwards");
  Forget();
  for (int64_t P = Last; P >= 1; --P)
    Check(P, "backwards");
  for (int64_t P = Last + 1; P >= 1; --P) {
    Forget();
    Check(P, "alone");
  }
}

INSTANTIATE_TEST_SUITE_P(Lists, ListPages, ::testing::ValuesIn(kListCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// --- the statements' shape ---

// The ids statement of a page, inside its columns' select.
std::string IdsOf(const std::string& Sql) {
  const size_t From = Sql.find(" from (") + 7;
  return Sql.substr(From, Sql.find(") kx_page inner join ") - From);
}

// The page's ids first (over the joins that drop rows), then its columns; a
// page after a key bounds the rows sorted by a window along the index, and
// the last page reads the reversed order. Each statement runs.
TEST(ListPageStatements, IdsFirstAfterAKeyAndReversed) {
  auto S = Catalog().NewSession(1);
  const TkxForm& Form = *Catalog().Design->FormMan().FindForm(3);
  TSsRecordSet List(*S, nullptr);
  List.InitTemporary(Form);
  TkxSortColList ByName;
  ByName.AddCol()->ColIndex = 1;
  const TListQuery Q(List, &ByName, false);
  ASSERT_TRUE(Q.Keyed());
  EXPECT_EQ(Q.KeyColumn(), "f301");
  const std::string Rows = "t3 inner join (" + SqlObjectPath(*S, 1, true) + ") a0 on t3.f303=a0.id";
  EXPECT_EQ(Q.CountSql(), "select count(t3.id) from " + Rows);
  auto Run = [&](const TListWindow& W) {
    TkxDataSet D;
    S->DBase().AttachDataSet(D);
    D.SQL = Q.PageSql(W);
    if (W.After) {
      D.Params().Set(kListKeyParam, W.AfterKey);
      D.Params().Set(kListIdParam, Variant(W.AfterId));
    }
    D.Open();
    return D.RecordCount();
  };

  TListWindow Skip;
  Skip.Skip = 40;
  const std::string Page3 = Q.PageSql(Skip);
  EXPECT_EQ(IdsOf(Page3),
            "select first 20 skip 40 t3.id,t3.f301 from " + Rows + " order by t3.f301,t3.id");
  EXPECT_NE(Page3.find(") kx_page inner join t3 on t3.id=kx_page.id inner join ("),
            std::string::npos);
  EXPECT_TRUE(Page3.ends_with(" order by kx_page.f301,kx_page.id")) << Page3;
  EXPECT_EQ(Run(Skip), 20);

  TListWindow After;
  After.After = After.Indexed = true;
  After.AfterKey = Variant("Tie");
  After.AfterId = 30;
  EXPECT_EQ(IdsOf(Q.PageSql(After)),
            "select first 20 skip 0 t3.id,t3.f301 from " + Rows +
                " where (t3.f301>=:kx_key and t3.f301<=coalesce((select max(kx_b.kx_k) from "
                "(select first 20 t3.f301 as kx_k from " +
                Rows +
                " where (t3.f301>:kx_key) order by t3.f301) kx_b),:kx_key) and (t3.f301>:kx_key "
                "or (t3.f301=:kx_key and t3.id>:kx_id))) order by t3.f301,t3.id");
  EXPECT_EQ(Run(After), 4); // the ties of ids 31 to 34: no name comes later

  TListWindow Last;
  Last.Reverse = true;
  Last.Rows = 3;
  EXPECT_EQ(IdsOf(Q.PageSql(Last)), "select first 3 skip 0 t3.id,t3.f301 from " + Rows +
                                        " order by t3.f301 desc,t3.id desc");
  EXPECT_EQ(Run(Last), 3);

  // In the order of the id, the first rows are one select: the engine
  // reads the rows shown along the primary key and stops.
  const TkxSortColList ById;
  const TListQuery Ids(List, &ById, false);
  ASSERT_TRUE(Ids.Keyed());
  EXPECT_EQ(Ids.KeyColumn(), "");
  TListWindow Next;
  Next.After = true;
  Next.AfterId = 60;
  const std::string NextSql = Ids.PageSql(Next);
  EXPECT_TRUE(NextSql.starts_with("select first 20 skip 0 t3.id,")) << NextSql;
  EXPECT_EQ(NextSql.find("kx_page"), std::string::npos) << NextSql;
  EXPECT_TRUE(NextSql.ends_with(" where (t3.id>:kx_id) order by t3.id")) << NextSql;
  TkxDataSet D;
  S->DBase().AttachDataSet(D);
  D.SQL = NextSql;
  D.Params().Set(kListIdParam, Variant(int64_t(60)));
  D.Open();
  EXPECT_EQ(D.RecordCount(), 5); // 61 to 65; the orphan has no region
  D.Close();
  TListWindow Third;
  Third.Skip = 40;
  EXPECT_EQ(IdsOf(Ids.PageSql(Third)),
            "select first 20 skip 40 t3.id from " + Rows + " order by t3.id");

  // The text of a lookup is no column of the table: no key.
  TkxSortColList ByRegion;
  ByRegion.AddCol()->ColIndex = 0;
  const TListQuery Regions(List, &ByRegion, false);
  EXPECT_FALSE(Regions.Keyed());
  EXPECT_EQ(IdsOf(Regions.PageSql(TListWindow{})),
            "select first 20 skip 0 t3.id,a0.f101 as f303l from " + Rows + " order by f303l,t3.id");
}

// --- what the session remembers ---

class ListMemory : public ::testing::Test {
protected:
  void SetUp() override {
    Session = NewSession(ScaledMs(20000) / 1000);
    Form = Catalog().Design->FormMan().FindForm(3);
    Other.SetDatabase(Catalog().Path());
    Other.Connect();
  }
  void TearDown() override {
    Other.Execute("delete from t3 where id>1000");
    Other.Disconnect();
  }
  // A session that keeps what it holds Seconds.
  static std::unique_ptr<TSession> NewSession(int Seconds) {
    const int Saved = AppSettings().KeptStatementTime;
    AppSettings().KeptStatementTime = Seconds;
    auto S = Catalog().NewSession(1);
    AppSettings().KeptStatementTime = Saved;
    return S;
  }
  TListPageShown Show(int64_t Page, TSession* On = nullptr) {
    TSsRecordSet List(On ? *On : *Session, nullptr);
    List.InitTemporary(*Form);
    // In the order of the ids: the design's sort list left empty.
    const TkxSortColList ById;
    TListPageShown Shown = OpenListPage(List, Page, kRows, &ById);
    Ids.clear();
    if (List.Data().Active())
      for (List.Data().First(); !List.Data().Eof(); List.Data().Next())
        Ids.push_back(List.Data().Fields(0).AsInteger());
    return Shown;
  }
  // Count products more (ids from 1001), from another attachment.
  void AddProducts(int Count) {
    Other.Connection().ExecuteDirect(
        "execute block as declare i integer = 1001; begin while (i < " +
        std::to_string(1001 + Count) +
        ") do begin insert into t3 (id, f301, f303) values (:i, 'New', 1); i = i + 1; "
        "end end");
  }
  static std::vector<int64_t> Range(int64_t From, int64_t To) {
    std::vector<int64_t> R;
    for (int64_t I = From; I <= To; ++I)
      R.push_back(I);
    return R;
  }

  std::unique_ptr<TSession> Session;
  const TkxForm* Form = nullptr;
  TDBEngine Other{Client()};
  std::vector<int64_t> Ids;
};

TEST_F(ListMemory, TheCountIsReusedWhilePagingUntilTheSessionWrites) {
  EXPECT_EQ(Show(1).Count, 65);
  AddProducts(30);
  EXPECT_EQ(Show(2).Count, 65);
  EXPECT_EQ(Show(3).Count, 65);
  // The session's own write, however it was made, drops what it remembers.
  Session->DBase().Execute("update t3 set f302=f302 where id=1");
  EXPECT_EQ(Show(3).Count, 95);
  // Another session counts for itself.
  auto Second = NewSession(5);
  EXPECT_EQ(Show(2, Second.get()).Count, 95);
}

TEST_F(ListMemory, ANewFilterCountsAgain) {
  EXPECT_EQ(Show(1).Count, 65);
  AddProducts(25);
  TFilterObject& Filter = Session->GetFormData(*Form).Filter();
  Filter.AddField("Name")->Values.Add("New");
  EXPECT_EQ(Show(1).Count, 25);
  Filter.Clear();
  EXPECT_EQ(Show(1).Count, 90);
}

TEST_F(ListMemory, TheCountLastsTheKeptTime) {
  auto None = NewSession(0);
  auto Short = NewSession(1);
  EXPECT_EQ(Show(2, None.get()).Count, 65);
  EXPECT_EQ(Show(2, Short.get()).Count, 65);
  AddProducts(10);
  // Nothing kept: counted on every page.
  EXPECT_EQ(Show(3, None.get()).Count, 75);
  // At least the kept time, however busy the machine: no state to wait for.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(Show(3, Short.get()).Count, 75);
}

TEST_F(ListMemory, APageAReusedCountPromisedShowsTheLastRowsThereAre) {
  AddProducts(45); // 110 in the list: six pages
  EXPECT_EQ(Show(1).Count, 110);
  Other.Execute("delete from t3 where id>1000"); // 65 left: four pages
  // The last page by the reused count, by its skip (the ids have no
  // descending index): no rows, so counted again, and the last page there
  // is.
  TListPageShown Shown = Show(6);
  EXPECT_EQ(Shown.Count, 65);
  EXPECT_EQ(Shown.Page, 4);
  EXPECT_EQ(Ids, Range(61, 65));
}

TEST_F(ListMemory, ALastPageAReusedCountPromisedReadFromTheEndShowsTheLastRows) {
  // As though the ids had a descending index: the last page is the first
  // of the reversed order.
  TListMemory& M = Session->GetFormData(*Form).List();
  M.IndexesRead = true;
  M.Indexes = {{"ID", false}, {"ID", true}};
  AddProducts(45); // 110 in the list: six pages
  EXPECT_EQ(Show(1).Count, 110);
  Other.Execute("delete from t3 where id>1000"); // 65 left: four pages
  // The last page by the reused count, read from the end: the last rows
  // there are.
  TListPageShown Shown = Show(6);
  EXPECT_EQ(Shown.Page, 6);
  EXPECT_EQ(Shown.Count, 110);
  EXPECT_EQ(Ids, Range(56, 65));
  // And the page before it, read backwards from its first row.
  Shown = Show(5);
  EXPECT_EQ(Shown.Page, 5);
  EXPECT_EQ(Ids, Range(36, 55));
  // A page it promised past them, by its skip: counted again, and the last
  // page there is.
  M.Page = 0;
  Shown = Show(5);
  EXPECT_EQ(Shown.Count, 65);
  EXPECT_EQ(Shown.Page, 4);
  EXPECT_EQ(Ids, Range(61, 65));
}

} // namespace
} // namespace kx::test
