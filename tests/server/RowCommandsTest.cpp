// The record page's row commands over real HTTP on a demo database: the
// sub-form grid's add, open, delete, move and fetch; the query grid's
// (the cities' page lists the customers of the city); the records behind a
// lookup box; duplicates. Every refusal answers before anything changes,
// so a refused command leaves the rows and the session's record sets as
// they were. Every case logs in afresh: its record sets go with its logout.
#include "SessionFixture.h"

#include "TextChecks.h"
#include "data/DBEngine.h"
#include "data/KxDataSet.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "db/DataSet.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "model/KxUsers.h"
#include "server/MainServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace kxtest {
namespace {

// The rows of a grid's HTML, its header and footer rows aside.
int DataRows(const std::string& Html) {
  int N = 0;
  for (size_t P = Html.find("<tr"); P != std::string::npos; P = Html.find("<tr", P + 1))
    if (Html.compare(P, 17, "<tr class=gridbns") != 0 && Html.compare(P, 7, "<tr><th") != 0) ++N;
  return N;
}

// The position (from 1) of the first row of the table after Mark that
// holds Text; 0 when none.
int RowOf(const std::string& Html, const std::string& Mark, const std::string& Text) {
  size_t P = Html.find("<tbody>", Html.find(Mark));
  const size_t End = Html.find("</tbody>", P);
  int N = 0;
  for (P = Html.find("<tr", P); P < End; P = Html.find("<tr", P + 1)) {
    ++N;
    if (Html.substr(P, Html.find("</tr>", P) - P).find(Text) != std::string::npos) return N;
  }
  return 0;
}

std::string Token(const std::string& Page) {
  return FreshOf(Page);
}

// Inserts Text into the design file Name before the line Before.
void InsertInto(const std::string& Name, const std::string& Before, const std::string& Text) {
  std::stringstream In;
  In << std::ifstream(Name).rdbuf();
  std::string S = In.str();
  S.insert(S.find(Before), Text);
  std::ofstream(Name) << S;
}

// The products' page gets two more query grids: 7 over two sources, and 1,
// the sales per customer, whose totals make its rows no records. A
// customer's calculated "Total" sums its order rows.
void AddQueryGrids(const std::string& Design) {
  InsertInto(Design + "/forms/2-customers.lfm", "  object grdOrders: TkxGrid",
             R"(  object CalcTotal: TkxCalcEdit
    Left = 500
    Top = 12
    Width = 100
    Height = 25
    Id = 209
    FieldName = 'Total'
    Precission = 2
    Expression = 'SUM(''Orders'', ''Sum'')'
  end
)");
  InsertInto(Design + "/forms/4-products.lfm", "  object Grid: TkxGrid",
             R"(  object qgTwo: TkxQueryGrid
    Left = 16
    Top = 400
    Width = 424
    Height = 100
    Id = 7
  end
  object qgSales: TkxQueryGrid
    Left = 16
    Top = 520
    Width = 424
    Height = 100
    Id = 1
  end
  object qgAll: TkxQueryGrid
    Left = 16
    Top = 640
    Width = 424
    Height = 100
    Id = 8
  end
)");
  std::ofstream(Design + "/reports/7-two-sources.xml") << R"(<?xml version="1.0" encoding="UTF-8"?>
<reportdata id="7" name="Two sources" sortorder="" kind="1" datefield="-1" datedetail="0" first="0" filter="" helptext="" sql="" sqlmode="0" version="1">
  <sources>
    <source kind="0" id="2" tid="0" filter=""><fields>
      <field name="Name" type="1" tid="2" fid="201" param="0" visible="1" not="0" null="0" zero="0" value="" func="0" id="1"/>
    </fields></source>
    <source kind="0" id="4" tid="0" filter=""><fields>
      <field name="Name" type="1" tid="4" fid="401" param="0" visible="1" not="0" null="0" zero="0" value="" func="0" id="1"/>
    </fields></source>
  </sources>
  <calcfields/><coloring/>
  <grid allowchangesort="0"><columns>
    <column caption="Name" width="200" fieldname="f1" index="0" visible="1"/>
  </columns></grid>
</reportdata>
)";
  // Every product, the page's own among them.
  std::ofstream(Design + "/reports/8-all-products.xml") << R"(<?xml version="1.0" encoding="UTF-8"?>
<reportdata id="8" name="All products" sortorder="" kind="1" datefield="-1" datedetail="0" first="0" filter="" helptext="" sql="" sqlmode="0" version="1">
  <sources>
    <source kind="0" id="4" tid="0" filter=""><fields>
      <field name="Product" type="1" tid="4" fid="401" param="0" visible="1" not="0" null="0" zero="0" value="" func="0" id="1"/>
    </fields></source>
  </sources>
  <calcfields/><coloring/>
  <grid allowchangesort="0" rowdelbn="1"><columns>
    <column caption="Product" width="200" fieldname="f1" index="0" visible="1"/>
  </columns></grid>
</reportdata>
)";
}

// Customer 3 gets 105 more order lines: a grid's first batch and its "More".
constexpr int kManyRows = 105;
constexpr int kAllRows = kManyRows + 1; // and the one of the sample rows

class RowCommands : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Db = BuildDemoDatabase("rows", true, AddQueryGrids);
    std::string Lines;
    for (int I = 0; I < kManyRows; ++I)
      Lines += "insert into t3 (id, pid, f301, f302, f303, f304) values (" +
               std::to_string(1000 + I) + ", 3, 2, 1, 6.90, 6.90);\n";
    Exec(Lines);
    Exec("alter sequence gen_t3 restart with 5000");
    // The total as saving customer 1 stores it; a copy without rows must
    // not keep it.
    Exec("update t2 set f209 = 143 where id = 1");
    Server = new TInProcessServer("rows", "[demo]\nDatabase=" + Db + "\n");
  }
  static void TearDownTestSuite() {
    delete Server;
    Server = nullptr;
  }
  void SetUp() override { LogInAs("admin"); }
  void TearDown() override {
    B->Get("/demo/?logout");
    B.reset();
  }

  static void Exec(const std::string& Sql) {
    kx::TDBEngine E;
    E.SetDatabase(Db);
    E.Connect();
    E.Execute(Sql);
    E.Disconnect();
  }
  static std::string Query(const std::string& Sql) { return FirstValueOf(Db, Sql); }

  void LogInAs(const std::string& User) {
    if (B) B->Get("/demo/?logout");
    B = std::make_unique<TBrowser>(Server->Port());
    B->Get("/demo/");
    ASSERT_EQ(B->Login("demo", User, User).Status, 222);
  }
  // The record page at Url; its token.
  std::string Open(const std::string& Url) {
    THttpReply R = B->Get("/demo/" + Url);
    EXPECT_EQ(R.Status, 200) << Url << ": " << R.Body;
    Page = R.Body;
    std::string T = Token(R.Body);
    EXPECT_FALSE(T.empty()) << Url << ": " << R.Body;
    return T;
  }
  THttpReply Post(const std::string& Url, const std::string& Body) {
    return B->Post("/demo/" + Url, Body);
  }
  std::shared_ptr<kx::TSession> SessionOf() {
    std::lock_guard L(Server->Server().Sessions());
    return Server->Server().Sessions().FindSession(B->Cookie("demo_browserid"), "demo");
  }
  // The role's right on a form of the shared design, changed for one case.
  kx::TkxFormRight& RightOf(int32_t Role, int32_t FormId) {
    auto S = SessionOf();
    kx::TkxUserManager& Users = S->GetUserMan();
    for (int I = 0; I < Users.Roles.Count(); ++I)
      if (Users.Roles.Items(I)->Id == Role)
        if (kx::TkxFormRight* R = Users.Roles.Items(I)->FormRights.FindRight(FormId)) return *R;
    throw std::runtime_error("no right of role " + std::to_string(Role));
  }
  int FormRecordSets(int32_t FormId) {
    auto S = SessionOf();
    std::lock_guard L(*S);
    int N = 0;
    for (int I = 0; I < S->FormRecordSets().Count(); ++I)
      if (S->FormRecordSets().GetRecordSet(I)->OwnForm()->Id == FormId) ++N;
    return N;
  }

  static std::string Db;
  static TInProcessServer* Server;
  std::unique_ptr<TBrowser> B;
  std::string Page;
};
std::string RowCommands::Db;
TInProcessServer* RowCommands::Server = nullptr;

struct TRefusal {
  const char* Name;
  std::string Command;
  std::string Body; // "$" is replaced by the page's token
  int Code;
  std::string Text; // a part of the error text
};

std::string WithToken(std::string Body, const std::string& T) {
  for (size_t P = Body.find('$'); P != std::string::npos; P = Body.find('$'))
    Body.replace(P, 1, T);
  return Body;
}

// Customer 1 has two order rows; each refusal leaves both in place.
TEST_F(RowCommands, TableCommandsRefuseBadRequests) {
  const TRefusal Cases[] = {
      {"id not a number", "tableedit", "id=3x&row=1&fresh=$", 99, "Invalid table id"},
      {"id missing", "tableadd", "fresh=$", 99, "Invalid table id"},
      {"row not a number", "tableedit", "id=3&row=1x&fresh=$", 99, "Invalid table row"},
      {"row hexadecimal", "tablescroll", "id=3&row=$1&fresh=$", 99, "Invalid table row"},
      {"row zero", "tablescroll", "id=3&row=0&fresh=$", 99, "Invalid table row"},
      {"row past the last deletes no other row", "tabledel", "id=3&row=9&fresh=$", 99,
       "Invalid table row"},
      {"row checked before the token", "tabledel", "id=3&row=x&fresh=1", 99, "Invalid table row"},
      {"skip negative", "tablefetch", "id=3&skip=-1&fresh=$", 99, "Invalid skip value"},
      {"skip not a number", "tablefetch", "id=3&skip=&fresh=$", 99, "Invalid skip value"},
      {"fresh not a number", "tableadd", "id=3&fresh=12a", 99, "Invalid fresh value."},
      {"no such sub-form", "tableedit", "id=4&row=1&fresh=$", 1, ""},
      {"stale token", "tablescroll", "id=3&row=2&fresh=1", 9, ""},
      {"stale token of a fetch", "tablefetch", "id=3&skip=0&fresh=1", 9, ""},
  };
  const std::string T = Open("?fm=2&rec=1");
  for (const auto& C : Cases) {
    THttpReply R = Post("?fm=2&rec=1&" + C.Command, WithToken(C.Body, T));
    EXPECT_EQ(R.Status, 223) << C.Name << ": " << R.Body;
    EXPECT_EQ(ErrorCode(R), C.Code) << C.Name << ": " << R.Body;
    EXPECT_TRUE(Has(ErrorText(R), C.Text)) << C.Name << ": " << R.Body;
  }
  auto S = SessionOf();
  std::lock_guard L(*S);
  kx::TSsRecordSet* Orders = S->FindRecordSet(2, 1, 3);
  ASSERT_NE(Orders, nullptr);
  EXPECT_EQ(Orders->Data().RecordCount(), 2);
  EXPECT_EQ(Orders->Data().RecNo(), 1) << "nothing moved";
  EXPECT_FALSE(Orders->IsEditing()) << "nothing was added";
}

TEST_F(RowCommands, TableAddOpensANewRowAndThenTheRowBeingEdited) {
  const std::string T = Open("?fm=2&rec=1");
  THttpReply R = Post("?fm=2&rec=1&tableadd", "id=3&fresh=" + T);
  ASSERT_EQ(R.Status, 222) << R.Body;
  ASSERT_TRUE(Has(R.Body, "?fm=2&rec=1&tbl=3&row=")) << R.Body;
  const std::string RowUrl = R.Body;
  const std::string RowPage = B->Get("/demo/" + RowUrl).Body;
  EXPECT_TRUE(Has(RowPage, "data-state=insert")) << RowPage;

  // The main page again: a second add leads back to the new row, with the
  // notice on its page.
  const std::string T2 = Open("?fm=2&rec=1");
  R = Post("?fm=2&rec=1&tableadd", "id=3&fresh=" + T2);
  ASSERT_EQ(R.Status, 222) << R.Body;
  EXPECT_EQ(R.Body, RowUrl);
  EXPECT_TRUE(
      Has(B->Get("/demo/" + RowUrl).Body, "You have not finished editing this record yet."));
  // Nor does opening another row move away from it.
  R = Post("?fm=2&rec=1&tableedit", "id=3&row=1&fresh=" + Token(B->Get("/demo/?fm=2&rec=1").Body));
  EXPECT_EQ(R.Body, RowUrl);
  // The new row is the third: deleting it drops it.
  R = Post("?fm=2&rec=1&tabledel", "id=3&row=3&fresh=" + Token(B->Get("/demo/?fm=2&rec=1").Body));
  EXPECT_EQ(R.Status, 222) << R.Body;
  auto S = SessionOf();
  std::lock_guard L(*S);
  kx::TSsRecordSet* Orders = S->FindRecordSet(2, 1, 3);
  ASSERT_NE(Orders, nullptr);
  EXPECT_FALSE(Orders->IsEditing());
  EXPECT_EQ(Orders->Data().RecordCount(), 2);
}

TEST_F(RowCommands, TableEditScrollAndDelete) {
  std::string T = Open("?fm=2&rec=1");
  THttpReply R = Post("?fm=2&rec=1&tableedit", "id=3&row=2&fresh=" + T);
  ASSERT_EQ(R.Status, 222) << R.Body;
  EXPECT_EQ(R.Body, "?fm=2&rec=1&tbl=3&row=2");

  // Moving the grid answers the page update with the grid's new row.
  T = Open("?fm=2&rec=1");
  R = Post("?fm=2&rec=1&tablescroll", "id=3&row=1&fresh=" + T);
  ASSERT_EQ(R.Status, 222) << R.Body;
  EXPECT_TRUE(
      Has(R.Body, "{\"name\":\"t3\",\"type\":\"TkxForm\",\"prop\":\"recno\",\"value\":\"1\"}"))
      << R.Body;

  // The row goes from the grid (the database follows when the customer is
  // saved); the update carries the grid drawn anew with one row.
  R = Post("?fm=2&rec=1&tabledel", "id=3&row=2&fresh=" + T);
  ASSERT_EQ(R.Status, 222) << R.Body;
  auto J = JsonOf(R);
  ASSERT_EQ(J["tables"].size(), 1u) << R.Body;
  EXPECT_EQ(J["tables"][0]["table"], "t3");
  const std::string Html = J["tables"][0]["html"];
  EXPECT_EQ(DataRows(Html), 1) << Html;
  EXPECT_TRUE(Has(Html, "<tr class=sel")) << Html;
  EXPECT_EQ(Query("select count(*) from t3 where pid = 1"), "2");
}

TEST_F(RowCommands, TableDelOfAnotherRowWhileOneIsEdited) {
  std::string T = Open("?fm=2&rec=1");
  ASSERT_EQ(Post("?fm=2&rec=1&tableedit", "id=3&row=2&fresh=" + T).Status, 222);
  ASSERT_EQ(B->Get("/demo/?fm=2&rec=1&tbl=3&row=2").Status, 200); // puts row 2 into editing
  T = Open("?fm=2&rec=1");
  THttpReply R = Post("?fm=2&rec=1&tabledel", "id=3&row=1&fresh=" + T);
  EXPECT_EQ(R.Status, 223) << R.Body;
  EXPECT_EQ(ErrorText(R), "Another record is editing");
  // A move is no deletion: it answers the update and moves nothing.
  R = Post("?fm=2&rec=1&tablescroll", "id=3&row=1&fresh=" + T);
  EXPECT_EQ(R.Status, 222) << R.Body;
  auto S = SessionOf();
  std::lock_guard L(*S);
  EXPECT_EQ(S->FindRecordSet(2, 1, 3)->Data().RecNo(), 2);
}

// 106 rows: the page shows 100 and "More"; a fetch brings the next batch
// of at most 100, with "More" only while rows remain.
TEST_F(RowCommands, TableFetchBringsTheNextBatch) {
  const std::string T = Open("?fm=2&rec=3");
  EXPECT_TRUE(Has(Page, "onclick=\"tableFetch(3,false)\"")) << "More";
  const struct {
    const char* Name;
    int Skip;
    int Rows;
  } Cases[] = {{"the first batch", 0, 100},
               {"the rest", 100, kAllRows - 100},
               {"the last", kAllRows - 1, 1},
               {"none after the last", kAllRows, 0},
               {"past the end", 200, 0}};
  for (const auto& C : Cases) {
    THttpReply R =
        Post("?fm=2&rec=3&tablefetch", "id=3&skip=" + std::to_string(C.Skip) + "&fresh=" + T);
    ASSERT_EQ(R.Status, 222) << C.Name << ": " << R.Body;
    EXPECT_EQ(DataRows(R.Body), C.Rows) << C.Name << ": " << R.Body;
    EXPECT_EQ(Has(R.Body, "tableFetch("), C.Skip + 100 < kAllRows) << C.Name;
  }
}

TEST_F(RowCommands, RightsTheMarkupAppliesAreTheCommandsToo) {
  // The clerk may add and edit orders but not delete them, may not view
  // the cities, and may not edit products.
  LogInAs("clerk");
  std::string T = Open("?fm=2&rec=1");
  const TRefusal Clerk[] = {
      {"an order row the clerk may not delete", "tabledel", "id=3&row=1&fresh=$", 99,
       "have been restricted"},
      {"a city added through the lookup", "objadd", "id=206", 99, "have been restricted"},
      {"a city opened through the lookup", "objedit", "id=206&rec=3", 99, "have been restricted"},
  };
  for (const auto& C : Clerk) {
    THttpReply R = Post("?fm=2&rec=1&" + C.Command, WithToken(C.Body, T));
    EXPECT_EQ(ErrorCode(R), C.Code) << C.Name << ": " << R.Body;
    EXPECT_TRUE(Has(ErrorText(R), C.Text)) << C.Name << ": " << R.Body;
  }
  EXPECT_EQ(FormRecordSets(1), 0);
  T = Open("?fm=4&rec=1");
  THttpReply R = Post("?fm=4&rec=1&dup", "fresh=" + T);
  EXPECT_EQ(ErrorCode(R), 99) << "a product the clerk may not edit: " << R.Body;
  EXPECT_EQ(Query("select count(*) from t4"), "4");

  // The administrator without one right at a time.
  LogInAs("admin");
  const struct {
    const char* Name;
    int32_t Form;
    bool kx::TkxFormRight::*Right;
    std::string Url, Command, Body;
  } Admin[] = {
      {"orders without adding", 3, &kx::TkxFormRight::Adding, "?fm=2&rec=1", "tableadd",
       "id=3&fresh=$"},
      {"orders without editing", 3, &kx::TkxFormRight::Editing, "?fm=2&rec=1", "tableadd",
       "id=3&fresh=$"},
      {"customers without adding, through the query", 2, &kx::TkxFormRight::Adding, "?fm=1&rec=3",
       "queryadd", "fresh=$&id=6"},
      {"customers without deleting, through the query", 2, &kx::TkxFormRight::Deleting,
       "?fm=1&rec=3", "querydel", "id=6&row=1&fresh=$"},
      {"customers without adding, duplicated", 2, &kx::TkxFormRight::Adding, "?fm=2&rec=1", "dup",
       "fresh=$"},
      {"cities without adding, through the lookup", 1, &kx::TkxFormRight::Adding, "?fm=2&rec=1",
       "objadd", "id=206"},
      {"orders not viewable, fetched", 3, &kx::TkxFormRight::Visible, "?fm=2&rec=1", "tablefetch",
       "id=3&skip=0&fresh=$"},
  };
  for (const auto& C : Admin) {
    kx::TkxFormRight& Right = RightOf(1, C.Form);
    Right.*C.Right = false;
    const std::string Tok = Open(C.Url);
    THttpReply A = Post(C.Url + "&" + C.Command, WithToken(C.Body, Tok));
    Right.*C.Right = true;
    EXPECT_EQ(A.Status, 223) << C.Name << ": " << A.Body;
    EXPECT_EQ(ErrorCode(A), 99) << C.Name << ": " << A.Body;
    EXPECT_TRUE(Has(ErrorText(A), "have been restricted")) << C.Name << ": " << A.Body;
    // The page's own record set is the only one of its form.
    EXPECT_EQ(FormRecordSets(2), C.Url == "?fm=2&rec=1" ? 1 : 0) << C.Name;
    Post(C.Url + "&cancel", "");
  }
  EXPECT_EQ(Query("select count(*) from t2 where id = 1"), "1");
}

// A grid hidden from the role by its control right is a placeholder on
// the page, a disabled one shows its rows only: their rows take no
// command, whatever the form rights allow.
TEST_F(RowCommands, AGridHiddenFromTheRoleOrDisabledTakesNoCommands) {
  const struct {
    const char* Name;
    int32_t Form;
    const char* Grid;
    std::string Url, Command, Body;
  } Cases[] = {
      {"order rows added", 2, "grdOrders", "?fm=2&rec=1", "tableadd", "id=3&fresh=$"},
      {"an order row opened", 2, "grdOrders", "?fm=2&rec=1", "tableedit", "id=3&row=2&fresh=$"},
      {"an order row deleted", 2, "grdOrders", "?fm=2&rec=1", "tabledel", "id=3&row=2&fresh=$"},
      {"order rows moved", 2, "grdOrders", "?fm=2&rec=1", "tablescroll", "id=3&row=2&fresh=$"},
      {"order rows fetched", 2, "grdOrders", "?fm=2&rec=1", "tablefetch", "id=3&skip=0&fresh=$"},
      {"a city's customers moved", 1, "qgCustomers", "?fm=1&rec=3", "queryscroll",
       "id=6&row=2&fresh=$"},
      {"a city's customer opened", 1, "qgCustomers", "?fm=1&rec=3", "queryedit",
       "id=6&row=2&fresh=$"},
      {"a city's customer deleted", 1, "qgCustomers", "?fm=1&rec=3", "querydel",
       "id=6&row=2&fresh=$"},
      {"a city's customer added", 1, "qgCustomers", "?fm=1&rec=3", "queryadd", "fresh=$&id=6"},
      {"a city's customers fetched", 1, "qgCustomers", "?fm=1&rec=3", "queryfetch",
       "id=6&skip=0&fresh=$"},
  };
  for (bool Disabled : {false, true})
    for (const auto& C : Cases) {
      SCOPED_TRACE(Disabled ? "disabled" : "hidden");
      LogInAs("admin");
      kx::TkxControlRightList& Controls = RightOf(1, C.Form).ControlRights;
      kx::TkxControlRight* Hidden = Controls.FindRight(C.Grid);
      if (!Hidden) {
        Hidden = Controls.AddRight();
        Hidden->Name = C.Grid;
        Hidden->Editing = true;
      }
      Hidden->Visible = Disabled;
      const std::string Tok = Open(C.Url);
      if (Disabled) {
        // As a script of the page disables it; the page's own copy of the form.
        auto S = SessionOf();
        std::lock_guard L(*S);
        S->FindRecordSet(C.Form, C.Form == 2 ? 1 : 3, 0)
            ->OwnForm()
            ->FindControlByName(C.Grid)
            ->SetEnabled(false);
      }
      THttpReply R = Post(C.Url + "&" + C.Command, WithToken(C.Body, Tok));
      Hidden->Visible = true;
      EXPECT_EQ(R.Status, 223) << C.Name << ": " << R.Body;
      EXPECT_TRUE(Has(ErrorText(R), "have been restricted")) << C.Name << ": " << R.Body;
      EXPECT_EQ(FormRecordSets(2), C.Form == 2 ? 1 : 0) << C.Name;
      auto S = SessionOf();
      std::lock_guard L(*S);
      if (kx::TSsRecordSet* Orders = S->FindRecordSet(2, 1, 3)) {
        EXPECT_EQ(Orders->Data().RecordCount(), 2) << C.Name;
        EXPECT_EQ(Orders->Data().RecNo(), 1) << C.Name << ": nothing moved";
        EXPECT_FALSE(Orders->IsEditing()) << C.Name;
      }
    }
  EXPECT_EQ(Query("select count(*) from t2 where f206 = 3"), "12");
}

// Nor does a row page of such a grid open by its address: it would edit
// the row the grid keeps from the role.
TEST_F(RowCommands, ARowPageOfAGridHiddenFromTheRoleOrDisabledIsDenied) {
  const std::string Row = Query("select min(id) from t3 where pid = 1");
  const std::string RowUrl = "/demo/?fm=2&rec=1&tbl=3&row=" + Row;
  for (bool Disabled : {false, true}) {
    SCOPED_TRACE(Disabled ? "disabled" : "hidden");
    LogInAs("admin");
    kx::TkxControlRightList& Controls = RightOf(1, 2).ControlRights;
    kx::TkxControlRight* Hidden = Controls.FindRight("grdOrders");
    if (!Hidden) {
      Hidden = Controls.AddRight();
      Hidden->Name = "grdOrders";
      Hidden->Editing = true;
    }
    Hidden->Visible = Disabled;
    Open("?fm=2&rec=1");
    if (Disabled) {
      auto S = SessionOf();
      std::lock_guard L(*S);
      S->FindRecordSet(2, 1, 0)->OwnForm()->FindGrid(3)->SetEnabled(false);
    }
    THttpReply R = B->Get(RowUrl);
    Hidden->Visible = true;
    EXPECT_TRUE(Has(R.Body, "have been restricted")) << R.Body;
    EXPECT_EQ(Token(R.Body), "") << "no form of the row is shown";
    auto S = SessionOf();
    std::lock_guard L(*S);
    kx::TSsRecordSet* Orders = S->FindRecordSet(2, 1, 3);
    ASSERT_NE(Orders, nullptr);
    EXPECT_FALSE(Orders->IsEditing());
  }
  // Shown and enabled, the same address opens the row.
  LogInAs("admin");
  Open("?fm=2&rec=1");
  Open(RowUrl.substr(6));
}

// A disabled grid's Append and More are disabled on the page too.
TEST_F(RowCommands, ADisabledGridOffersNoButtons) {
  Open("?fm=2&rec=3");
  {
    auto S = SessionOf();
    std::lock_guard L(*S);
    S->FindRecordSet(2, 3, 0)->OwnForm()->FindGrid(3)->SetEnabled(false);
  }
  Open("?fm=2&rec=3");
  const size_t Footer = Page.find("<tr class=gridbns>", Page.find("<div id=t3"));
  ASSERT_NE(Footer, std::string::npos) << Page;
  const std::string Buttons = Page.substr(Footer, Page.find("</tbody>", Footer) - Footer);
  EXPECT_TRUE(Has(Buttons, "onclick=\"tableAdd(3)\" disabled ")) << Buttons;
  EXPECT_TRUE(Has(Buttons, "onclick=\"tableFetch(3,false)\" disabled ")) << Buttons;
}

TEST_F(RowCommands, QueryCommandsRefuseBadRequests) {
  const TRefusal Cases[] = {
      {"id not a number", "queryscroll", "id=x&row=1&fresh=$", 99, "Invalid query id"},
      {"row not a number", "queryedit", "id=6&row=one&fresh=$", 99, "Invalid query row"},
      {"row zero", "querydel", "id=6&row=0&fresh=$", 99, "Invalid query row"},
      {"row past the last deletes no other record", "querydel", "id=6&row=99&fresh=$", 99,
       "Invalid query row"},
      {"skip negative", "queryfetch", "id=6&skip=-5&fresh=$", 99, "Invalid skip value"},
      {"fresh not a number", "queryscroll", "id=6&row=1&fresh=", 99, "Invalid fresh value."},
      {"stale token", "queryedit", "id=6&row=1&fresh=1", 9, ""},
      {"no such query", "queryedit", "id=77&row=1&fresh=$", 99, "QRS=nil or empty query"},
      {"queryadd: no such query", "queryadd", "fresh=$&id=77", 99, "QRS=nil or empty query"},
      {"queryadd: id not a number", "queryadd", "fresh=$&id=", 99, "Invalid query id"},
      {"queryadd: stale token first", "queryadd", "fresh=1&id=x", 9, ""},
  };
  const std::string T = Open("?fm=1&rec=3");
  for (const auto& C : Cases) {
    THttpReply R = Post("?fm=1&rec=3&" + C.Command, WithToken(C.Body, T));
    EXPECT_EQ(R.Status, 223) << C.Name << ": " << R.Body;
    EXPECT_EQ(ErrorCode(R), C.Code) << C.Name << ": " << R.Body;
    EXPECT_TRUE(Has(ErrorText(R), C.Text)) << C.Name << ": " << R.Body;
  }
  EXPECT_EQ(FormRecordSets(2), 0);
  EXPECT_EQ(Query("select count(*) from t2 where f206 = 3"), "12");

  // The order lines' source is a sub-form: its rows are opened and added
  // under their customer, never on their own.
  const std::string P = Open("?fm=4&rec=1");
  for (const char* Cmd : {"queryedit", "querydel"}) {
    THttpReply R = Post(std::string("?fm=4&rec=1&") + Cmd, "id=2&row=1&fresh=" + P);
    EXPECT_EQ(ErrorText(R), "Fm=nil") << Cmd << ": " << R.Body;
  }
  EXPECT_EQ(ErrorText(Post("?fm=4&rec=1&queryadd", "fresh=" + P + "&id=2")), "Fm=nil");
  EXPECT_EQ(FormRecordSets(3), 0);

  // Rows of two forms are no form's records; rows with totals are shown
  // read-only and are refused as such.
  const TRefusal Products[] = {
      {"two sources: edit", "queryedit", "id=7&row=1&fresh=$", 99, "Fm=nil"},
      {"two sources: add", "queryadd", "fresh=$&id=7", 99, "Fm=nil"},
      {"totals: edit", "queryedit", "id=1&row=1&fresh=$", 99, "have been restricted"},
      {"totals: delete", "querydel", "id=1&row=1&fresh=$", 99, "have been restricted"},
      {"totals: add", "queryadd", "fresh=$&id=1", 99, "have been restricted"},
  };
  for (const auto& C : Products) {
    THttpReply R = Post("?fm=4&rec=1&" + C.Command, WithToken(C.Body, P));
    EXPECT_EQ(ErrorCode(R), C.Code) << C.Name << ": " << R.Body;
    EXPECT_TRUE(Has(ErrorText(R), C.Text)) << C.Name << ": " << R.Body;
  }
  EXPECT_EQ(FormRecordSets(2), 0);
  EXPECT_EQ(Query("select count(*) from t2"), "45");
}

// Selecting the first row runs the query's row handling once, also when it
// is the current row already; any other move runs it once too.
TEST_F(RowCommands, QueryScrollRunsTheRowHandlingOnce) {
  const std::string T = Open("?fm=1&rec=3");
  int Runs = 0;
  {
    auto S = SessionOf();
    std::lock_guard L(*S);
    S->FindRecordSet(1, 3, 0)->Queries().FindQuery(6)->QueryGrid()->OnAfterScroll =
        [&Runs](kx::TkxComponent*) { ++Runs; };
  }
  const struct {
    const char* Name;
    int Row;
    int Runs;
  } Steps[] = {{"the current first row", 1, 1}, {"the second", 2, 2}, {"back to the first", 1, 3}};
  for (const auto& C : Steps) {
    THttpReply R =
        Post("?fm=1&rec=3&queryscroll", "id=6&row=" + std::to_string(C.Row) + "&fresh=" + T);
    ASSERT_EQ(R.Status, 222) << C.Name << ": " << R.Body;
    EXPECT_EQ(Runs, C.Runs) << C.Name;
  }
  auto S = SessionOf();
  std::lock_guard L(*S);
  S->FindRecordSet(1, 3, 0)->Queries().FindQuery(6)->QueryGrid()->OnAfterScroll = nullptr;
}

TEST_F(RowCommands, QueryRowsAreMovedFetchedAndOpened) {
  const std::string T = Open("?fm=1&rec=3");
  ASSERT_TRUE(Has(Page, "<div id=q6")) << Page;
  EXPECT_TRUE(Has(Page, "onclick=\"queryAdd(6)\"")) << Page;
  THttpReply R = Post("?fm=1&rec=3&queryscroll", "id=6&row=2&fresh=" + T);
  ASSERT_EQ(R.Status, 222) << R.Body;
  EXPECT_TRUE(Has(R.Body, "\"prop\":\"recno\",\"value\":\"2\"")) << R.Body;

  R = Post("?fm=1&rec=3&queryfetch", "id=6&skip=10&fresh=" + T);
  ASSERT_EQ(R.Status, 222) << R.Body;
  EXPECT_TRUE(Has(R.Body, "<tr")) << "12 customers live in Riverton: " << R.Body;

  R = Post("?fm=1&rec=3&queryedit", "id=6&row=2&fresh=" + T);
  ASSERT_EQ(R.Status, 222) << R.Body;
  ASSERT_EQ(R.Body.rfind("?fm=2&rec=", 0), 0u) << R.Body;
  EXPECT_EQ(FormRecordSets(2), 1);
  const std::string Customer = B->Get("/demo/" + R.Body).Body;
  EXPECT_TRUE(Has(Customer, "data-state=edit")) << Customer;
}

// The new record already holds what the query's filter asks of it: the
// city shown on the page.
TEST_F(RowCommands, QueryAddFillsTheNewRecordFromTheFilter) {
  const std::string T = Open("?fm=1&rec=3");
  THttpReply R = Post("?fm=1&rec=3&queryadd", "fresh=" + T + "&id=6");
  ASSERT_EQ(R.Status, 222) << R.Body;
  ASSERT_EQ(R.Body.rfind("?fm=2&rec=", 0), 0u) << R.Body;
  const int64_t NewId = std::stoll(R.Body.substr(10));
  {
    auto S = SessionOf();
    std::lock_guard L(*S);
    kx::TSsRecordSet* New = S->FindRecordSet(2, NewId, 0);
    ASSERT_NE(New, nullptr);
    EXPECT_EQ(New->Data().State(), kx::dsInsert);
    EXPECT_EQ(New->Data().FieldByName("f206").AsInteger(), 3);
    EXPECT_EQ(New->Data().FieldByName("f206l").AsString(), "North\\Riverton");
  }
  const std::string NewPage = B->Get("/demo/" + R.Body).Body;
  EXPECT_TRUE(Has(NewPage, "data-state=insert")) << NewPage;
}

TEST_F(RowCommands, QueryDelDeletesTheRowsRecord) {
  Exec("insert into t2 (id, f201, f204, f206) values (900, 'Aardvark Stores', 1, 6)");
  const std::string T = Open("?fm=1&rec=6");
  ASSERT_TRUE(Has(Page, "Aardvark Stores")) << Page;
  const int Row = RowOf(Page, "<div id=q6", "Aardvark Stores");
  ASSERT_GT(Row, 0) << Page;
  THttpReply R = Post("?fm=1&rec=6&querydel", "id=6&row=" + std::to_string(Row) + "&fresh=" + T);
  if (Query("select count(*) from t2 where id = 900") != "0") {
    Exec("delete from t2 where id = 900");
    FAIL() << R.Status << ": " << R.Body;
  }
  ASSERT_EQ(R.Status, 222) << R.Body;
  auto J = JsonOf(R);
  ASSERT_EQ(J["queries"].size(), 1u) << R.Body;
  EXPECT_FALSE(Has(J["queries"][0]["html"].get<std::string>(), "Aardvark"));
  EXPECT_EQ(FormRecordSets(2), 0);
}

// The page's own record among the query's rows: deleting it takes the
// page's record set, and the query with it, so the page goes back.
TEST_F(RowCommands, QueryDelOfThePagesOwnRecord) {
  Exec("insert into t4 (id, f401, f402, f403) values (900, 'Spare part', 1.00, 'pcs')");
  const std::string T = Open("?fm=4&rec=900");
  const int Row = RowOf(Page, "<div id=q8", "Spare part");
  THttpReply R = Post("?fm=4&rec=900&querydel", "id=8&row=" + std::to_string(Row) + "&fresh=" + T);
  const std::string Left = Query("select count(*) from t4 where id = 900");
  if (Left != "0") Exec("delete from t4 where id = 900");
  ASSERT_GT(Row, 0) << Page;
  EXPECT_EQ(R.Status, 222) << R.Body;
  EXPECT_EQ(Left, "0");
  EXPECT_EQ(JsonOf(R).value("gotoUrl", ""), "back") << R.Body;
  EXPECT_EQ(FormRecordSets(4), 0);
}

TEST_F(RowCommands, LookupRecordsAreOpenedAndAdded) {
  const TRefusal Cases[] = {
      {"id not a number", "objadd", "id=", 99, "Invalid object id"},
      {"no lookup box", "objadd", "id=201", 99, "Lookup box not found."},
      {"no component", "objedit", "id=999&rec=1", 99, "Lookup box not found."},
      {"record id not a number", "objedit", "id=206&rec=3x", 99, "Invalid record id"},
      {"no such record", "objedit", "id=206&rec=99999", 99, "Record not found"},
      {"a negative record id", "objedit", "id=206&rec=-1", 99, "Record not found"},
  };
  Open("?fm=2&rec=1");
  for (const auto& C : Cases) {
    THttpReply R = Post("?fm=2&rec=1&" + C.Command, C.Body);
    EXPECT_EQ(ErrorCode(R), C.Code) << C.Name << ": " << R.Body;
    EXPECT_TRUE(Has(ErrorText(R), C.Text)) << C.Name << ": " << R.Body;
  }
  EXPECT_EQ(FormRecordSets(1), 0);
  THttpReply R = Post("?fm=2&rec=1&objedit", "id=206&rec=3");
  ASSERT_EQ(R.Status, 222) << R.Body;
  EXPECT_EQ(R.Body, "?fm=1&rec=3");

  // A city's region is a city too: the page's own record opened through
  // its lookup does not become its own caller.
  Open("?fm=1&rec=3");
  R = Post("?fm=1&rec=3&objedit", "id=102&rec=3");
  ASSERT_EQ(R.Status, 222) << R.Body;
  EXPECT_EQ(R.Body, "?fm=1&rec=3");
  auto S = SessionOf();
  std::lock_guard L(*S);
  kx::TSsRecordSet* City = S->FindRecordSet(1, 3, 0);
  EXPECT_NE(City->CallerRecordSet.lock().get(), City);
}

// A record id that names no record opens none: a negative one selected
// every record and showed the first.
TEST_F(RowCommands, ARecordPageOfNoRecordIsNotFound) {
  const struct {
    const char* Name;
    const char* Url;
  } Cases[] = {
      {"minus one", "?fm=2&rec=-1"},
      {"the smallest integer", "?fm=2&rec=-2147483648"},
      {"zero", "?fm=2&rec=0"},
      {"no such record", "?fm=2&rec=99999"},
      {"a tree's minus one", "?fm=1&rec=-1"},
  };
  for (const auto& C : Cases) {
    THttpReply R = B->Get(std::string("/demo/") + C.Url);
    EXPECT_EQ(R.Status, 404) << C.Name << ": " << R.Body;
    EXPECT_TRUE(Has(R.Body, "Record not found")) << C.Name << ": " << R.Body;
    EXPECT_FALSE(Has(R.Body, "Corner")) << C.Name << ": no customer is shown";
  }
  EXPECT_EQ(FormRecordSets(2), 0);
  EXPECT_EQ(FormRecordSets(1), 0);
}

// A city added from the customer's lookup: saving it sets the lookup of
// the customer to it, with its text.
TEST_F(RowCommands, ObjAddWritesTheNewRecordBackIntoTheLookup) {
  const std::string T = Open("?fm=2&rec=2");
  THttpReply R = Post("?fm=2&rec=2&objadd", "id=206");
  ASSERT_EQ(R.Status, 222) << R.Body;
  ASSERT_EQ(R.Body.rfind("?fm=1&rec=", 0), 0u) << R.Body;
  const std::string CityUrl = R.Body;
  const std::string CityToken = Open(CityUrl);
  ASSERT_EQ(Post(CityUrl + "&fieldchange", "f101=Harbourside&fresh=" + CityToken).Status, 222);
  R = Post(CityUrl + "&post", "fresh=" + CityToken);
  ASSERT_EQ(R.Status, 222) << R.Body;
  const std::string CityId = CityUrl.substr(10);
  {
    auto S = SessionOf();
    std::lock_guard L(*S);
    kx::TSsRecordSet* Customer = S->FindRecordSet(2, 2, 0);
    ASSERT_NE(Customer, nullptr);
    EXPECT_EQ(Customer->Data().FieldByName("f206").AsString(), CityId);
    EXPECT_EQ(Customer->Data().FieldByName("f206l").AsString(), "Harbourside");
  }
  Exec("delete from t1 where id = " + CityId);
}

TEST_F(RowCommands, DupCopiesTheRecordAndDupAllItsRows) {
  const struct {
    const char* Name;
    const char* Command;
    int Rows;
    double Total; // the sum over the copy's own rows
  } Cases[] = {{"the record", "dup", 0, 0.0}, {"with its rows", "dupall", 2, 143.0}};
  for (const auto& C : Cases) {
    const std::string T = Open("?fm=2&rec=1");
    EXPECT_TRUE(Has(Page, "<button type=button id=dupbn aria-label=\"Copy\" data-haschilds "))
        << C.Name;
    {
      auto S = SessionOf();
      std::lock_guard L(*S);
      EXPECT_EQ(S->FindRecordSet(2, 1, 0)->Data().FieldByName("f209").AsFloat(), 143.0);
    }
    THttpReply R = Post(std::string("?fm=2&rec=1&") + C.Command, "fresh=" + T);
    ASSERT_EQ(R.Status, 222) << C.Name << ": " << R.Body;
    ASSERT_EQ(R.Body.rfind("?fm=2&rec=", 0), 0u) << R.Body;
    const int64_t NewId = std::stoll(R.Body.substr(10));
    EXPECT_GT(NewId, 4) << C.Name;
    {
      auto S = SessionOf();
      std::lock_guard L(*S);
      kx::TSsRecordSet* New = S->FindRecordSet(2, NewId, 0);
      ASSERT_NE(New, nullptr) << C.Name;
      kx::TkxDataSet& D = New->Data();
      EXPECT_EQ(D.State(), kx::dsInsert) << C.Name;
      EXPECT_EQ(D.FieldByName("f201").AsString(), "Corner Café") << C.Name;
      EXPECT_EQ(D.FieldByName("f206l").AsString(), "North\\Riverton") << C.Name;
      // The picture and the file refer to what the original stores.
      EXPECT_EQ(D.FieldByName("f207src").AsString(), "cafe.png") << C.Name;
      EXPECT_EQ(D.FieldByName("f208d").AsString(), "Supply contract 2024") << C.Name;
      EXPECT_FALSE(New->Silenced()) << C.Name << ": the duplication ended";
      EXPECT_EQ(D.FieldByName("f209").AsFloat(), C.Total) << C.Name;
      kx::TSsRecordSet* Orders = New->Forms().FindForm(3);
      ASSERT_NE(Orders, nullptr);
      EXPECT_EQ(Orders->Data().RecordCount(), C.Rows) << C.Name;
      if (C.Rows > 0) {
        Orders->Data().First();
        EXPECT_EQ(Orders->Data().FieldByName("pid").AsInteger(), NewId) << C.Name;
        EXPECT_EQ(Orders->Data().FieldByName("f302").AsFloat(), 4.0) << C.Name;
      }
    }
    const std::string NewPage = B->Get("/demo/" + R.Body).Body;
    EXPECT_TRUE(Has(NewPage, "A duplicate record was created.")) << C.Name;
    Post(R.Body + "&cancel", "");
  }
  EXPECT_EQ(Query("select count(*) from t2 where id > 45"), "0");
}

TEST_F(RowCommands, DupOfARecordThatFailsItsSaveCopiesNothing) {
  const std::string T = Open("?fm=2&rec=1");
  ASSERT_EQ(Post("?fm=2&rec=1&fieldchange", "f201=&fresh=" + T).Status, 222);
  THttpReply R = Post("?fm=2&rec=1&dup", "fresh=" + T);
  EXPECT_EQ(R.Status, 224) << R.Body;
  EXPECT_TRUE(Has(R.Body, "\"errors\":[{")) << R.Body;
  EXPECT_EQ(FormRecordSets(2), 1);
  EXPECT_EQ(Query("select f201 from t2 where id = 1"), "Corner Café");
}

// A record gone from the database since the page listed it: the record
// set made for it goes again.
TEST_F(RowCommands, QueryEditOfARecordGoneMeanwhile) {
  Exec("insert into t2 (id, f201, f204, f206) values (901, 'Gone Soon', 1, 6)");
  const std::string T = Open("?fm=1&rec=6");
  const int Row = RowOf(Page, "<div id=q6", "Gone Soon");
  Exec("delete from t2 where id = 901");
  ASSERT_GT(Row, 0) << Page;
  THttpReply R = Post("?fm=1&rec=6&queryedit", "id=6&row=" + std::to_string(Row) + "&fresh=" + T);
  EXPECT_EQ(R.Status, 223) << R.Body;
  EXPECT_EQ(ErrorText(R), "Record not found");
  EXPECT_EQ(FormRecordSets(2), 0);
}

// A duplication that fails ends on every path: the form's events come
// back, no new row stays, and a top-level record set closes.
TEST_F(RowCommands, AFailingDuplicationEndsAndLeavesNoCopy) {
  const struct {
    const char* Name;
    std::string Url;
    bool Closed;
  } Cases[] = {{"a customer", "?fm=2&rec=1", true},
               {"an order row", "?fm=2&rec=1&tbl=3&row=2", false}};
  for (const auto& C : Cases) {
    Open("?fm=2&rec=1");
    const std::string T = Open(C.Url);
    kx::TSsRecordSet* RS = nullptr;
    {
      auto S = SessionOf();
      std::lock_guard L(*S);
      RS = C.Closed ? S->FindRecordSet(2, 1, 0) : S->FindRecordSet(2, 1, 3);
      ASSERT_NE(RS, nullptr) << C.Name;
      // The server's own failure, whose text the reply carries (a library's
      // text would reach the browser only as a numbered server error).
      RS->OwnForm()->OnBeforeDuplicate = [](kx::TkxComponent*) {
        throw kx::Exception("no copies today");
      };
    }
    THttpReply R = Post(C.Url + "&dupall", "fresh=" + T);
    EXPECT_EQ(R.Status, 223) << C.Name << ": " << R.Body;
    EXPECT_TRUE(Has(ErrorText(R), "no copies today")) << C.Name << ": " << R.Body;
    auto S = SessionOf();
    std::lock_guard L(*S);
    kx::TSsRecordSet* Left = C.Closed ? S->FindRecordSet(2, 1, 0) : S->FindRecordSet(2, 1, 3);
    EXPECT_EQ(Left == nullptr, C.Closed) << C.Name;
    if (Left) {
      EXPECT_FALSE(Left->Silenced()) << C.Name;
      EXPECT_NE(Left->Data().State(), kx::dsInsert) << C.Name;
      EXPECT_EQ(Left->GetRecId(), 2) << C.Name;
      Left->OwnForm()->OnBeforeDuplicate = nullptr;
    }
  }
  EXPECT_EQ(Query("select count(*) from t3 where pid = 1"), "2");
}

} // namespace
} // namespace kxtest
