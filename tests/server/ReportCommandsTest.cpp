// The report page and the report, print and sort commands over real HTTP on
// a demo database: parameters run and shown again, totals, row fetches and
// their checks, report and form-list sorting (shared by every session of the
// design, also while other threads list it), a record page's query grid
// sorting, and printing a record and a report.
#include "SessionFixture.h"

#include "OdfTemplates.h"
#include "TextChecks.h"
#include "base/CompilerQuirks.h"
#include "data/DBEngine.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "model/FormManager.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "model/KxReports.h"
#include "server/MainServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zip.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kxtest {
namespace {

// The page's token: a report page's data-freshvalue, a record page's data-fresh.
std::string Fresh(const std::string& Page, const std::string& Mark = "data-freshvalue=") {
  return FreshOf(Page, Mark);
}

// Two reports of the tests' own: 3 lists the cities (simple mode, a form
// the clerk may not view); 4 the customers with a hidden first column, a
// number parameter and totals of each kind.
void AddReports(const std::string& Design) {
  // A template entry in a folder, written the designer's way.
  const std::string Lfm = Design + "/forms/2-customers.lfm";
  std::stringstream Text;
  Text << std::ifstream(Lfm).rdbuf();
  std::string S = Text.str();
  const std::string Entry = "    'letter.docx'\n";
  S.insert(S.find(Entry) + Entry.size(), "    'Docs\\Invoice.docx'\n");
  std::ofstream(Lfm) << S;
  // The order lines print templates of their own.
  const std::string Orders = Design + "/forms/3-orders.lfm";
  std::stringstream OrdersText;
  OrdersText << std::ifstream(Orders).rdbuf();
  std::string O = OrdersText.str();
  const std::string Caption = "  RecordCaption = 'Order line'\n";
  O.insert(O.find(Caption) + Caption.size(), "  Templates.Strings = (\n    'line.html'\n  )\n");
  std::ofstream(Orders) << O;

  std::ofstream(Design + "/reports/3-cities.xml") << R"(<?xml version="1.0" encoding="UTF-8"?>
<reportdata id="3" name="Cities" sortorder="" kind="0" datefield="-1" datedetail="0" first="0" filter="" helptext="" sql="" sqlmode="0" version="1">
  <sources><source kind="0" id="1" tid="0" filter=""><fields>
    <field name="City" type="1" tid="1" fid="101" param="0" visible="1" not="0" null="0" zero="0" value="" func="0" id="1"/>
  </fields></source></sources>
  <calcfields/><coloring/>
  <grid allowchangesort="1"><columns>
    <column caption="City" width="200" fieldname="f1" index="0" visible="1"/>
  </columns></grid>
</reportdata>
)";
  std::ofstream(Design + "/reports/4-limits.xml") << R"(<?xml version="1.0" encoding="UTF-8"?>
<reportdata id="4" name="Limits" sortorder="" kind="0" datefield="-1" datedetail="0" first="0" filter="" helptext="" sql="" sqlmode="0" version="1">
  <sources><source kind="0" id="2" tid="0" filter=""><fields>
    <field name="Name" type="1" tid="2" fid="201" param="0" visible="1" not="0" null="0" zero="0" value="" func="0" id="1"/>
    <field name="Limit" type="2" tid="2" fid="205" param="1" visible="1" not="0" null="0" zero="0" value="" func="0" id="2"/>
  </fields></source></sources>
  <calcfields/>
  <totals>
    <total caption="Customers" field="f2" func="5"/>
    <total caption="Average" field="f2" func="2"/>
    <total caption="Last name" field="f1" func="3"/>
    <total caption="Nothing" field="f9" func="1"/>
    <total caption="Distinct" field="f1" func="7"/>
  </totals>
  <coloring/>
  <grid allowchangesort="1"><columns>
    <column caption="Name" width="200" fieldname="f1" index="0" visible="0"/>
    <column caption="Limit" width="100" fieldname="f2" index="1" visible="1"/>
    <column caption="Key" width="-1" fieldname="id" index="2" visible="1"/>
  </columns></grid>
  <templates><template filename="limits.html"/><template filename="gone.html"/></templates>
</reportdata>
)";
  // 8: the greatest credit limit of a range as a total, and print templates
  // of one file name in two folders, of two extensions in one, and one
  // whose name leads out of the templates folder.
  std::ofstream(Design + "/reports/8-top-limit.xml") << R"(<?xml version="1.0" encoding="UTF-8"?>
<reportdata id="8" name="Top limit" sortorder="" kind="0" datefield="-1" datedetail="0" first="0" filter="" helptext="" sql="" sqlmode="0" version="1">
  <sources><source kind="0" id="2" tid="0" filter=""><fields>
    <field name="Name" type="1" tid="2" fid="201" param="0" visible="1" not="0" null="0" zero="0" value="" func="0" id="1"/>
    <field name="Limit" type="2" tid="2" fid="205" param="1" visible="1" not="0" null="0" zero="0" value="" func="0" id="2"/>
  </fields></source></sources>
  <calcfields/>
  <totals><total caption="Top" field="f2" func="3"/></totals>
  <coloring/>
  <grid allowchangesort="1"><columns>
    <column caption="Name" width="200" fieldname="f1" index="0" visible="1"/>
    <column caption="Limit" width="100" fieldname="f2" index="1" visible="1"/>
  </columns></grid>
  <templates><template filename="a/sum.odt"/><template filename="b\sum.odt"/><template filename="a/sum.html"/><template filename="../html/logout.html"/></templates>
</reportdata>
)";
  // 5: dates grouped by month, two print templates.
  std::ofstream(Design + "/reports/5-since.xml") << R"(<?xml version="1.0" encoding="UTF-8"?>
<reportdata id="5" name="Since" sortorder="" kind="0" datefield="0" datedetail="2" first="0" filter="" helptext="" sql="" sqlmode="0" version="1">
  <sources><source kind="0" id="2" tid="0" filter=""><fields>
    <field name="Since" type="3" tid="2" fid="202" param="1" visible="1" not="0" null="0" zero="0" value="" func="0" id="1"/>
    <field name="Count" type="1" tid="2" fid="201" param="0" visible="1" not="0" null="0" zero="0" value="" func="5" id="2"/>
  </fields></source></sources>
  <calcfields/><coloring/>
  <grid allowchangesort="0"><columns>
    <column caption="Since" width="100" fieldname="f1" index="0" visible="1"/>
    <column caption="Count" width="100" fieldname="f2" index="1" visible="1"/>
  </columns></grid>
  <templates><template filename="Docs/sheet.v1.ods"/><template filename="plain"/></templates>
</reportdata>
)";
}

class ReportCommands : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Db = BuildDemoDatabase("reports", true, AddReports);
    {
      kx::TDBEngine E;
      E.SetDatabase(Db);
      E.Connect();
      E.Execute("update t2 set f201 = 'Zz <b>' where id = 3");
      E.Disconnect();
    }
    Server = new TInProcessServer("reports", "[demo]\nDatabase=" + Db + "\n");
  }
  static void TearDownTestSuite() {
    delete Server;
    Server = nullptr;
  }
  void SetUp() override {
    B = std::make_unique<TBrowser>(Server->Port());
    LogIn(*B);
  }
  void TearDown() override {
    B->Get("/demo/?logout");
    B.reset();
  }
  static void LogIn(TBrowser& Br, const std::string& User = "admin") {
    Br.Get("/demo/");
    ASSERT_EQ(Br.Login("demo", User, User).Status, 222);
  }
  std::shared_ptr<kx::TSession> SessionOf(const TBrowser& Br) {
    std::lock_guard L(Server->Server().Sessions());
    return Server->Server().Sessions().FindSession(Br.Cookie("demo_browserid"), "demo");
  }
  THttpReply Post(const std::string& Target, const std::string& Body) {
    return B->Post(Target, Body);
  }
  // The record set the record page of customer 1 would have opened, with a
  // known token.
  static kx::TSsRecordSet* OpenFirstCustomer(kx::TSession& S, int64_t Fresh) {
    std::lock_guard L(S);
    kx::TSsRecordSet* RS = &S.AddRecordSet(*S.GetFormMan().FindForm(2));
    RS->OpenRecord(1);
    RS->Fresh = Fresh;
    return RS;
  }
  THttpReply Exec(const std::string& Json) {
    return B->Post("/demo/?rp=1&exec", Json, "application/json");
  }

  static TInProcessServer* Server;
  static std::string Db;
  std::unique_ptr<TBrowser> B;
};
TInProcessServer* ReportCommands::Server = nullptr;
std::string ReportCommands::Db;

TEST_F(ReportCommands, TheReportPageShowsParametersTotalsAndRows) {
  THttpReply R = B->Get("/demo/?rp=1");
  ASSERT_EQ(R.Status, 200) << R.Body;
  EXPECT_TRUE(Has(R.Body, "<span id=rptitle role=heading aria-level=1>Sales per customer</span>"));
  EXPECT_TRUE(
      Has(R.Body, "<div class=filter-item data-id=1><div class=field><span>Customer</span>"))
      << R.Body;
  EXPECT_TRUE(Has(R.Body, "<td>Total sales:</td><td>"));
  EXPECT_TRUE(
      Has(R.Body, ".data table td:nth-child(2), .data table th:nth-child(2) { text-align: left;"));
  // Customer, the first column of text, stays in view when the rows scroll sideways.
  EXPECT_TRUE(Has(R.Body, ".data table td:nth-child(2), .data table th:nth-child(2) { position: "
                          "sticky; left: 0; max-width: 50vw; max-width: 50cqi; overflow-wrap: "
                          "break-word; }"));
  EXPECT_TRUE(Has(R.Body, "Corner Café"));
  // No templates and no date grouping: neither the print button nor the selector.
  EXPECT_FALSE(Has(R.Body, "printbn"));
  EXPECT_FALSE(Has(R.Body, "id=templates"));
  EXPECT_FALSE(Has(R.Body, "<select id=prd aria-label=\"Dates by\">"));
  // Not simple mode (a total): read-only rows.
  EXPECT_TRUE(Has(R.Body, " class=gridro onclick=\"tableClick()\""));
  EXPECT_FALSE(Fresh(R.Body).empty());

  THttpReply Missing = B->Get("/demo/?rp=77");
  EXPECT_EQ(Missing.Status, 404);
  EXPECT_TRUE(Has(Missing.Body, "this report no longer exists"));
}

TEST_F(ReportCommands, TheClerkMayNotSeeTheReport) {
  TBrowser Clerk(Server->Port());
  LogIn(Clerk, "clerk");
  EXPECT_TRUE(Has(Clerk.Get("/demo/?rp=1").Body, "restricted"));
  // A simple report over a form the clerk may not view: read-only rows.
  const std::string Cities = Clerk.Get("/demo/?rp=3").Body;
  EXPECT_TRUE(Has(Cities, " class=gridro onclick")) << Cities;
  EXPECT_FALSE(Has(Cities, "id=addbn"));
  Clerk.Get("/demo/?logout");
  // The administrator's rows are records, with the add button.
  const std::string Admin = B->Get("/demo/?rp=3").Body;
  EXPECT_TRUE(Has(Admin, "<table data-freshvalue=" + Fresh(Admin) + " onclick")) << Admin;
  EXPECT_TRUE(
      Has(Admin, "<button type=button id=addbn aria-label=\"Add\" onclick=\"formAdd(1)\">"));
}

// The cities' page's query names the city shown (RECID('Cities')): on a
// page of its own no city is shown, and it lists the customers of none; on
// a city's page it lists that city's.
TEST_F(ReportCommands, AFormsQueryOnAPageOfItsOwnRunsForNoRecord) {
  const THttpReply Alone = B->Get("/demo/?rp=6");
  ASSERT_EQ(Alone.Status, 200);
  EXPECT_TRUE(Has(Alone.Body, "<span id=rptitle role=heading aria-level=1>Customers here</span>"))
      << Alone.Body;
  const size_t Rows = Alone.Body.find("<tbody>");
  ASSERT_NE(Rows, std::string::npos) << Alone.Body;
  EXPECT_EQ(Alone.Body.substr(Rows, 15), "<tbody></tbody>") << Alone.Body;
  EXPECT_FALSE(Has(Alone.Body, "not found")) << Alone.Body;
  // Riverton (city 3) has customers; its page's query grid lists them.
  const std::string City = B->Get("/demo/?fm=1&rec=3").Body;
  EXPECT_TRUE(Has(City, "Corner Café")) << City;
  B->Post("/demo/?fm=1&rec=3&cancel", "");
}

TEST_F(ReportCommands, DateGroupingAndTemplatesShowTheirControls) {
  const std::string P = B->Get("/demo/?rp=5").Body;
  EXPECT_TRUE(Has(P, "<select id=prd aria-label=\"Dates by\">")) << P;
  EXPECT_TRUE(Has(P, "<button type=button id=printbn aria-label=\"Print\" aria-haspopup=menu "
                     "aria-expanded=false aria-controls=templates onclick=\"printClick()\">"));
  EXPECT_TRUE(Has(P, "<div id=templates role=menu aria-labelledby=printbn style=\"display: none;\">"
                     "<a data-index=0 role=menuitem tabindex=-1 onclick=\"templateClick(this)\">Doc"
                     "s/sheet.v1</a><a data-index=1 role=menuitem tabindex=-1 onclick=\"templateCl"
                     "ick(this)\">plain</a></div>"));
  // Sorting is not offered here, and refused.
  EXPECT_FALSE(Has(P, "headerClick"));
  EXPECT_EQ(Post("/demo/?rp=5&sort", "fid=f1&order=&add=0").Status, 223);
  // A date-detail outside 0-5 is refused, one inside is kept.
  EXPECT_EQ(B->Post("/demo/?rp=5&exec", "[{\"period\":6}]", "application/json").Status, 223);
  ASSERT_EQ(B->Post("/demo/?rp=5&exec", "[{\"period\":5}]", "application/json").Status, 222);
  EXPECT_TRUE(Has(B->Get("/demo/?rp=5").Body, "<option value=5 selected"));
}

TEST_F(ReportCommands, TotalsAndHiddenColumns) {
  std::string P = B->Get("/demo/?rp=4").Body;
  // The hidden column and the one without a width have no header; the shown
  // one is the row's second cell, and neither hidden one can be sorted by.
  EXPECT_FALSE(Has(P, "data-fid=\"f1\""));
  EXPECT_FALSE(Has(P, "data-fid=\"id\"")) << P;
  for (const char* Fid : {"f1", "id"}) {
    THttpReply Sort = Post("/demo/?rp=4&sort", std::string("fid=") + Fid + "&order=&add=0");
    EXPECT_EQ(Sort.Status, 223) << Fid;
    EXPECT_TRUE(Has(Sort.Body, "Col=nil")) << Fid << ": " << Sort.Body;
  }
  EXPECT_TRUE(
      Has(P, ".data table td:nth-child(2), .data table th:nth-child(2) { text-align: right;"))
      << P;
  EXPECT_FALSE(Has(P, "nth-child(3)"));
  // No column of text: the first shown one stays in view.
  EXPECT_TRUE(
      Has(P, ".data table td:nth-child(2), .data table th:nth-child(2) { position: sticky"));
  EXPECT_TRUE(Has(P, "<tr><td>Customers:</td><td>")) << P;
  EXPECT_FALSE(Has(P, "Nothing:")) << "a total over a column the report lacks";
  EXPECT_TRUE(Has(P, "<tr><td>Last name:</td><td>Zz &lt;b&gt;</td></tr>")) << P;
  EXPECT_TRUE(Has(P, "<tr><td>Distinct:</td><td></td></tr>"));
  EXPECT_FALSE(Has(P, "nan"));
  // No rows: the average shows its error, the count 0.
  ASSERT_EQ(
      B->Post(
           "/demo/?rp=4&exec",
           R"([{"period":0},{"field":2,"not":false,"nul":false,"vals":[{"value":"-5","valueEnd":"-1"}]}])",
           "application/json")
          .Status,
      222);
  P = B->Get("/demo/?rp=4").Body;
  EXPECT_TRUE(Has(P, "<tr><td>Customers:</td><td>0</td></tr>")) << P;
  EXPECT_TRUE(Has(P, "<tr><td>Average:</td><td>Division by zero</td></tr>")) << P;
  EXPECT_TRUE(Has(P, "<input class=one aria-label=\"Limit: From\" type=text value=\"-5\"><input "
                     "class=two aria-label=\"Limit: To\" type=text value=\"-1\">"));
  B->Post("/demo/?rp=4&exec", "[{\"period\":0}]", "application/json");
}

TEST_F(ReportCommands, ParametersRunAndShowAgain) {
  B->Get("/demo/?rp=1");
  ASSERT_EQ(
      Exec(R"([{"period":0},{"field":1,"not":false,"nul":false,"vals":[{"value":"Corner"}]}])")
          .Status,
      222);
  const std::string Page = B->Get("/demo/?rp=1").Body;
  EXPECT_TRUE(Has(Page, "Corner Café")) << Page;
  EXPECT_FALSE(Has(Page, "Harbour Bakery"));
  // Named as the parameter's label says, not by the field behind it.
  EXPECT_TRUE(Has(Page, "<input class=single aria-label=\"Customer\" type=text value=\"Corner\">"))
      << Page;

  // A ";" inside a value stays one value; two values are two rows.
  ASSERT_EQ(
      Exec(
          R"([{"period":0},{"field":1,"not":false,"nul":false,"vals":[{"value":"a;b"},{"value":"c"}]}])")
          .Status,
      222);
  auto S = SessionOf(*B);
  EXPECT_EQ(S->FindReportRecordSet(1)->Report()->Sources.GetSource(0)->Fields.GetField(0)->Value,
            "a#59b;c");
  S.reset();
  const std::string Again = B->Get("/demo/?rp=1").Body;
  EXPECT_TRUE(Has(Again, "value=\"a;b\"")) << Again;
  EXPECT_TRUE(Has(Again, "value=\"c\""));

  // Checked whole first: nothing changes on a bad body.
  for (const char* Bad : {"[]", "[{\"period\":9}]", "{\"period\":0}",
                          R"([{"period":0},{"field":1,"not":false,"vals":[]}])"}) {
    THttpReply R = Exec(Bad);
    EXPECT_EQ(R.Status, 223) << Bad;
    EXPECT_EQ(ErrorCode(R), 99) << Bad;
  }
  S = SessionOf(*B);
  EXPECT_EQ(S->FindReportRecordSet(1)->Report()->Sources.GetSource(0)->Fields.GetField(0)->Value,
            "a#59b;c");
  // A report not opened in this session.
  THttpReply None = B->Post("/demo/?rp=2&exec", "[{\"period\":0}]", "application/json");
  EXPECT_TRUE(Has(None.Body, "RS=nil")) << None.Body;
  Exec(R"([{"period":0}])");
}

TEST_F(ReportCommands, RowFetchChecksInOrder) {
  const std::string Page = B->Get("/demo/?rp=1").Body;
  const std::string F = Fresh(Page);
  struct TCase {
    const char* Name;
    std::string Target, Body;
    int Status, Code;
    std::string Text;
  };
  const std::vector<TCase> Cases = {
      {"skip no integer", "/demo/?rp=1&rpfetch", "skip=x&fresh=x", 223, 99, "Invalid skip value"},
      {"skip negative", "/demo/?rp=1&rpfetch", "skip=-1&fresh=" + F, 223, 99, "Invalid skip value"},
      {"fresh no integer", "/demo/?rp=1&rpfetch", "skip=0&fresh=x", 223, 99,
       "Invalid fresh value."},
      {"no record set", "/demo/?rp=2&rpfetch", "skip=0&fresh=" + F, 223, 99, "Report not found"},
      {"stale", "/demo/?rp=1&rpfetch", "skip=0&fresh=1", 223, 9, ""},
      // The page showed every row: its data set is closed, nothing more comes.
      {"rows", "/demo/?rp=1&rpfetch", "skip=0&fresh=" + F, 222, 0, ""},
  };
  for (const TCase& C : Cases) {
    THttpReply R = Post(C.Target, C.Body);
    EXPECT_EQ(R.Status, C.Status) << C.Name << ": " << R.Body;
    if (C.Code) {
      EXPECT_EQ(ErrorCode(R), C.Code) << C.Name;
    }
    EXPECT_TRUE(Has(R.Body, C.Text)) << C.Name << ": " << R.Body;
  }
}

TEST_F(ReportCommands, AReportHeaderCyclesAscendingDescendingUnsorted) {
  B->Get("/demo/?rp=1");
  auto Sort = [&](const std::string& Fid, const std::string& Order, const std::string& Add) {
    return Post("/demo/?rp=1&sort", "fid=" + Fid + "&order=" + Order + "&add=" + Add);
  };
  ASSERT_EQ(Sort("f1", "", "0").Status, 222);
  std::string P = B->Get("/demo/?rp=1").Body;
  EXPECT_TRUE(Has(P, "<span data-fid=\"f1\" role=button tabindex=0 onclick=\"headerClick()\" "
                     "class=sort data-order=0><img src"
                     "=\"/img/up-sort.svg\" alt=\"\">Customer"))
      << P;
  // Added: the second column is numbered.
  ASSERT_EQ(Sort("f2", "", "1").Status, 222);
  P = B->Get("/demo/?rp=1").Body;
  EXPECT_TRUE(Has(P, "data-fid=\"f2\" role=button tabindex=0 onclick=\"headerClick()\" class=sort "
                     "data-order=0>2<img"));
  ASSERT_EQ(Sort("f1", "0", "0").Status, 222);
  P = B->Get("/demo/?rp=1").Body;
  EXPECT_TRUE(Has(P, "data-fid=\"f1\" role=button tabindex=0 onclick=\"headerClick()\" class=sort "
                     "data-order=1><img src=\"/im"
                     "g/down-sort.svg\" alt=\"\">"));
  EXPECT_FALSE(
      Has(P, "data-fid=\"f2\" role=button tabindex=0 onclick=\"headerClick()\" class=sort"));
  ASSERT_EQ(Sort("f1", "1", "0").Status, 222);
  P = B->Get("/demo/?rp=1").Body;
  EXPECT_FALSE(Has(P, "class=sort"));
  THttpReply Bad = Sort("f9", "", "0");
  EXPECT_EQ(Bad.Status, 223);
  EXPECT_TRUE(Has(Bad.Body, "Col=nil"));
}

// The list grid's sort list as "position:desc" items.
std::string SortText(const kx::TkxGrid& G) {
  kx::TkxSortColList L;
  G.ReadSortCols(L);
  std::string T;
  KX_GCC12_NO_FALSE_RESTRICT_BEGIN
  for (int I = 0; I < L.Count(); ++I)
    T += (I ? " " : "") + std::to_string(L.Items(I)->ColIndex) + ":" +
         (L.Items(I)->Desc ? "1" : "0");
  KX_GCC12_NO_FALSE_RESTRICT_END
  return T;
}

TEST_F(ReportCommands, AListSortIsSharedAndSafeWhileOthersList) {
  auto S = SessionOf(*B);
  kx::TkxGrid& Grid = *S->GetFormMan().FindForm(2)->Grid;
  S.reset();
  kx::TkxSortColList Saved;
  Grid.ReadSortCols(Saved);

  struct TCase {
    const char* Name;
    std::string Id, Order, Add, Want;
  };
  const std::vector<TCase> Cases = {
      {"a new column ascending alone", "201", "", "0", "0:0"},
      {"then descending", "201", "0", "0", "0:1"},
      {"another added", "205", "", "1", "0:1 2:0"},
      {"removed by order 1", "201", "1", "1", "2:0"},
      {"order 1 without add leaves none", "205", "1", "0", ""},
  };
  for (const TCase& C : Cases) {
    THttpReply R = Post("/demo/?fm=2&sort", "id=" + C.Id + "&order=" + C.Order + "&add=" + C.Add);
    EXPECT_EQ(R.Status, 222) << C.Name << ": " << R.Body;
    EXPECT_EQ(SortText(Grid), C.Want) << C.Name;
  }
  THttpReply Bad = Post("/demo/?fm=2&sort", "id=x&order=&add=0");
  EXPECT_TRUE(Has(Bad.Body, "Invalid id")) << Bad.Body;
  Bad = Post("/demo/?fm=2&sort", "id=999&order=&add=0");
  EXPECT_TRUE(Has(Bad.Body, "Col=nil")) << Bad.Body;

  // Another session's list follows.
  TBrowser Other(Server->Port());
  LogIn(Other);
  ASSERT_EQ(Post("/demo/?fm=2&sort", "id=201&order=&add=0").Status, 222);
  EXPECT_TRUE(Has(Other.Get("/demo/?fm=2").Body,
                  "data-fid=201 role=button tabindex=0 onclick=\"headerClick()\" class=sort"));

  // Sorting and listing at once on their own threads.
  std::atomic<bool> Stop{false};
  std::thread Lister([&] {
    while (!Stop)
      EXPECT_EQ(Other.Get("/demo/?fm=2").Status, 200);
  });
  for (int I = 0; I < 30; ++I)
    Post("/demo/?fm=2&sort", std::string("id=201&order=") + (I % 2 ? "0" : "") + "&add=0");
  Stop = true;
  Lister.join();
  Other.Get("/demo/?logout");
  Grid.ChangeSortCols([&](kx::TkxSortColList& L) { L.Assign(Saved); });
}

TEST_F(ReportCommands, PrintingARecordChecksInOrderAndOffersTheDocument) {
  auto S = SessionOf(*B);
  kx::TSsRecordSet* RS = OpenFirstCustomer(*S, 4242);
  struct TCase {
    const char* Name;
    std::string Target, Body;
    int Code;
    std::string Text;
  };
  const std::vector<TCase> Cases = {
      {"fresh no integer", "/demo/?fm=2&rec=1&print=0", "fresh=x", 99, "Invalid fresh value."},
      {"no record set", "/demo/?fm=2&rec=2&print=0", "fresh=4242", 1, ""},
      {"stale", "/demo/?fm=2&rec=1&print=0", "fresh=1", 9, ""},
      {"index = count", "/demo/?fm=2&rec=1&print=3", "fresh=4242", 99, "TemplateId > Count"},
      {"index -1", "/demo/?fm=2&rec=1&print=-1", "fresh=4242", 99, "TemplateId > Count"},
      {"missing template", "/demo/?fm=2&rec=1&print=1", "fresh=4242", 5,
       "Template [letter.docx] not found."},
  };
  for (const TCase& C : Cases) {
    THttpReply R = Post(C.Target, C.Body);
    EXPECT_EQ(R.Status, 223) << C.Name << ": " << R.Body;
    EXPECT_EQ(ErrorCode(R), C.Code) << C.Name << ": " << R.Body;
    EXPECT_TRUE(
        Has(R.Body, C.Text) ||
        Has(nlohmann::json::parse(R.Body, nullptr, false).value("error", std::string()), C.Text))
        << C.Name << ": " << R.Body;
  }
  const std::string Templates = Server->Folder().Dir() + "templates/";
  std::filesystem::create_directories(Templates);
  {
    std::ofstream T(Templates + "customer.html");
    T << "<html><body><p>A customer card</p></body></html>";
  }
  // Docs\Invoice.docx is sought as Docs/Invoice.docx; one the engine cannot
  // read writes no document, and no URL is offered.
  std::filesystem::create_directories(Templates + "Docs");
  std::ofstream(Templates + "Docs/Invoice.docx") << "not a package";
  THttpReply Broken = Post("/demo/?fm=2&rec=1&print=2", "fresh=4242");
  EXPECT_EQ(Broken.Status, 223) << Broken.Body;
  EXPECT_EQ(ErrorCode(Broken), 6) << Broken.Body;
  EXPECT_TRUE(Has(Broken.Body, "An error occurred during printing: ")) << Broken.Body;
  EXPECT_FALSE(Has(Broken.Body, "\"file\""));
  EXPECT_FALSE(std::filesystem::exists(S->GetCachePath(false) + "Invoice.docx"));

  THttpReply R = Post("/demo/?fm=2&rec=1&print=0", "fresh=4242");
  ASSERT_EQ(R.Status, 222) << R.Body;
  auto J = nlohmann::json::parse(R.Body);
  const std::string Url = J["file"];
  EXPECT_EQ(Url, S->GetCachePath(true) + "customer.html");
  EXPECT_TRUE(std::filesystem::is_regular_file(S->GetCachePath(false) + "customer.html"));
  EXPECT_TRUE(Has(B->Get(Url).Body, "A customer card"));
  {
    std::lock_guard L(*S);
    S->FormRecordSets().Delete(RS);
  }
}

// A print that a file stops tells the user which template and why, and
// the log where: no path of the server reaches the browser.
TEST_F(ReportCommands, APrintStoppedByAFileNamesTheTemplateAndLogsThePaths) {
  auto S = SessionOf(*B);
  kx::TSsRecordSet* RS = OpenFirstCustomer(*S, 4343);
  const std::string Templates = Server->Folder().Dir() + "templates/";
  const std::string Cache = S->GetCachePath(false);
  std::filesystem::create_directories(Templates + "Docs");
  std::ofstream(Templates + "customer.html") << "<html><body><p>A card</p></body></html>";
  const struct {
    const char* Name;
    int Template; // the index in the customers' list: 0 customer.html, 2 Docs\Invoice.docx
    std::function<void()> Make;
    std::string Told, Logged;
  } Cases[] = {
      {"TemplateNoPackage", 2,
       [&] { std::ofstream(Templates + "Docs/Invoice.docx") << "not a package"; },
       "Could not open the template Invoice.docx: Not a zip archive",
       "Print of the template " + Templates + "Docs/Invoice.docx: Could not open the document " +
           Templates + "Docs/Invoice.docx: Not a zip archive"},
      {"PackageWithoutItsDocumentPart", 2,
       [&] { WriteOdfPackage(Templates + "Docs/Invoice.docx", "x", "<x/>"); },
       "Could not open the template Invoice.docx: it has no part word/document.xml",
       "Print of the template " + Templates + "Docs/Invoice.docx: The document " + Templates +
           "Docs/Invoice.docx has no part word/document.xml"},
      {"DocumentInThePlaceOfAFolder", 0,
       [&] { std::filesystem::create_directories(Cache + "customer.html/kept"); },
       "Could not write the document of the template customer.html: Is a directory",
       "Print of the template " + Templates + "customer.html: Could not replace the document " +
           Cache + "customer.html: Is a directory"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    C.Make();
    const size_t LogBefore = Server->Folder().Log().size();
    THttpReply R = Post("/demo/?fm=2&rec=1&print=" + std::to_string(C.Template), "fresh=4343");
    EXPECT_EQ(R.Status, 223) << R.Body;
    EXPECT_EQ(ErrorCode(R), 6) << R.Body;
    EXPECT_TRUE(Has(ErrorText(R), "An error occurred during printing: " + C.Told)) << R.Body;
    EXPECT_FALSE(Has(R.Body, Server->Folder().Dir())) << R.Body;
    EXPECT_TRUE(Has(Server->Folder().Log().substr(LogBefore), C.Logged))
        << Server->Folder().Log().substr(LogBefore);
  }
  std::filesystem::remove_all(Cache + "customer.html");
  std::filesystem::remove(Templates + "Docs/Invoice.docx");
  std::lock_guard L(*S);
  S->FormRecordSets().Delete(RS);
}

// A sub-form row's page prints that row with the sub-form's templates, and
// its token is the row page's own.
TEST_F(ReportCommands, PrintingASubFormRowPrintsThatRow) {
  const std::string Templates = Server->Folder().Dir() + "templates/";
  std::filesystem::create_directories(Templates);
  std::ofstream(Templates + "line.html") << "<p>[Quantity] x [Price]</p>";
  ASSERT_EQ(B->Get("/demo/?fm=2&rec=1").Status, 200);
  const THttpReply Row = B->Get("/demo/?fm=2&rec=1&tbl=3&row=1");
  ASSERT_EQ(Row.Status, 200);
  ASSERT_TRUE(Has(Row.Body, "templateClick")) << Row.Body;
  const std::string Token = Fresh(Row.Body, "data-fresh=");
  ASSERT_FALSE(Token.empty()) << Row.Body;
  THttpReply R = Post("/demo/?fm=2&rec=1&tbl=3&row=1&print=0", "fresh=" + Token);
  ASSERT_EQ(R.Status, 222) << R.Body;
  const std::string Url = nlohmann::json::parse(R.Body)["file"];
  EXPECT_TRUE(Has(Url, "/line.html")) << Url;
  EXPECT_TRUE(Has(B->Get(Url).Body, "<p>4 x 18,50</p>")) << B->Get(Url).Body;
  B->Post("/demo/?fm=2&rec=1&tbl=3&row=1&cancel", "");
  B->Post("/demo/?fm=2&rec=1&cancel", "");
}

// A report prints through its report window: a grid tag naming the report
// walks its rows, the field tags read its parameters.
TEST_F(ReportCommands, PrintingAReportWalksItsRowsAndReadsItsParameters) {
  const struct {
    const char* Name;
    std::string Target;
    int Code;
    std::string Text;
  } Refused[] = {
      {"no report open", "/demo/?rp=4&print=0", 99, "RpRS=nil"},
  };
  for (const auto& C : Refused) {
    THttpReply R = Post(C.Target, "");
    EXPECT_EQ(R.Status, 223) << C.Name << ": " << R.Body;
    EXPECT_EQ(ErrorCode(R), C.Code) << C.Name << ": " << R.Body;
    EXPECT_TRUE(Has(R.Body, C.Text)) << C.Name << ": " << R.Body;
  }
  ASSERT_EQ(B->Get("/demo/?rp=4").Status, 200);
  ASSERT_EQ(B->Post("/demo/?rp=4&exec",
                    R"([{"period":0},{"field":2,"not":false,"nul":false,)"
                    R"("vals":[{"value":"1000","valueEnd":"3000"}]}])",
                    "application/json")
                .Status,
            222);
  const std::string Templates = Server->Folder().Dir() + "templates/";
  std::filesystem::create_directories(Templates);
  std::ofstream(Templates + "limits.html")
      << "<html><body><p>From [Limit_begin] to [Limit_end]</p>"
         "<table><tr><td>{grid|Limits}[Limit]{end}</td></tr></table></body></html>";
  const struct {
    const char* Name;
    std::string Target;
    int Code;
    std::string Text;
  } Cases[] = {
      {"index = count", "/demo/?rp=4&print=2", 99, "RpRS=nil"},
      {"index -1", "/demo/?rp=4&print=-1", 99, "RpRS=nil"},
      {"missing template", "/demo/?rp=4&print=1", 5, "Template [gone.html] not found."},
  };
  for (const auto& C : Cases) {
    THttpReply R = Post(C.Target, "");
    EXPECT_EQ(R.Status, 223) << C.Name << ": " << R.Body;
    EXPECT_EQ(ErrorCode(R), C.Code) << C.Name << ": " << R.Body;
    EXPECT_TRUE(Has(R.Body, C.Text)) << C.Name << ": " << R.Body;
  }
  THttpReply R = Post("/demo/?rp=4&print=0", "");
  ASSERT_EQ(R.Status, 222) << R.Body;
  const std::string Url = nlohmann::json::parse(R.Body)["file"];
  const std::string Doc = B->Get(Url).Body;
  EXPECT_TRUE(Has(Doc, "From 1 000 to 3 000")) << Doc;
  EXPECT_TRUE(Has(Doc, "<td>2 500,00</td>")) << Doc;
  EXPECT_TRUE(Has(Doc, "<td>1 200,00</td>")) << Doc;
}

// A text document whose one paragraph is Text.
void WriteTextTemplate(const std::string& Path, const std::string& Text) {
  const std::string Content =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content "
      "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text>"
      "<text:p>" +
      Text + "</text:p></office:text></office:body></office:document-content>";
  WriteOdfPackage(Path, "application/vnd.oasis.opendocument.text", Content);
}

// The entry Name of the ZIP archive Bytes, read back by libzip; "" when the
// bytes are no archive or lack the entry.
std::string ZipEntry(const std::string& Bytes, const std::string& Name) {
  zip_error_t Error;
  zip_error_init(&Error);
  zip_source_t* Src = zip_source_buffer_create(Bytes.data(), Bytes.size(), 0, &Error);
  if (!Src) return {};
  zip_t* Z = zip_open_from_source(Src, ZIP_RDONLY, &Error);
  if (!Z) {
    zip_source_free(Src);
    return {};
  }
  std::string Text;
  if (zip_file_t* F = zip_fopen(Z, Name.c_str(), 0)) {
    char Buf[4096];
    zip_int64_t N;
    while ((N = zip_fread(F, Buf, sizeof Buf)) > 0)
      Text.append(Buf, size_t(N));
    zip_fclose(F);
  }
  zip_discard(Z);
  return Text;
}

// A report's total prints as the page shows it (its field's precision,
// grouping and zeros); two templates of one file name print to two
// documents, each left as it was by the other's print; the menu tells
// entries apart that would read alike; a name that leads out of the
// templates folder prints nothing.
TEST_F(ReportCommands, PrintedDocumentsKeepTheirTotalsTheirPlacesAndTheirFolder) {
  const THttpReply Page = B->Get("/demo/?rp=8");
  ASSERT_EQ(Page.Status, 200) << Page.Body;
  auto Entry = [](int I, const std::string& Name) {
    return "<a data-index=" + std::to_string(I) +
           " role=menuitem tabindex=-1 onclick=\"templateClick(this)\">" + Name + "</a>";
  };
  EXPECT_TRUE(Has(Page.Body, Entry(0, "a/sum.odt") + Entry(1, "b\\sum") + Entry(2, "a/sum.html") +
                                 Entry(3, "../html/logout")))
      << Page.Body;
  ASSERT_EQ(B->Post("/demo/?rp=8&exec",
                    R"([{"period":0},{"field":2,"not":false,"nul":false,)"
                    R"("vals":[{"value":"1000","valueEnd":"1200"}]}])",
                    "application/json")
                .Status,
            222);
  // The page shown again, as the browser does after the parameters: its
  // totals are the ones printed.
  EXPECT_TRUE(Has(B->Get("/demo/?rp=8").Body, "<td>Top:</td><td>1 200,00</td>"));
  const std::string Templates = Server->Folder().Dir() + "templates/";
  WriteTextTemplate(Templates + "a/sum.odt", "A [Top]");
  WriteTextTemplate(Templates + "b/sum.odt", "B [Top]");
  auto PrintedUrl = [&](int Index) -> std::string {
    THttpReply R = Post("/demo/?rp=8&print=" + std::to_string(Index), "");
    EXPECT_EQ(R.Status, 222) << Index << ": " << R.Body;
    if (R.Status != 222) return {};
    return nlohmann::json::parse(R.Body)["file"];
  };
  const std::string UrlA = PrintedUrl(0);
  const std::string UrlB = PrintedUrl(1);
  ASSERT_FALSE(UrlA.empty());
  ASSERT_FALSE(UrlB.empty());
  EXPECT_NE(UrlA, UrlB);
  EXPECT_TRUE(UrlA.ends_with("/a/sum.odt")) << UrlA;
  EXPECT_TRUE(UrlB.ends_with("/b/sum.odt")) << UrlB;
  struct TCase {
    const char* Name;
    std::string Url;
    const char* Text;
  } Cases[] = {{"FirstFolder", UrlA, "<text:p>A 1 200,00</text:p>"},
               {"SecondFolder", UrlB, "<text:p>B 1 200,00</text:p>"}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const THttpReply Doc = B->Get(C.Url);
    ASSERT_EQ(Doc.Status, 200);
    EXPECT_EQ(ZipEntry(Doc.Body, "mimetype"), "application/vnd.oasis.opendocument.text");
    const std::string Content = ZipEntry(Doc.Body, "content.xml");
    EXPECT_TRUE(Has(Content, C.Text)) << Content;
  }
  // The page's own file lies outside the templates folder: not found.
  THttpReply Out = Post("/demo/?rp=8&print=3", "");
  EXPECT_EQ(Out.Status, 223) << Out.Body;
  EXPECT_EQ(ErrorCode(Out), 5) << Out.Body;
  EXPECT_TRUE(Has(Out.Body, "Template [../html/logout.html] not found.")) << Out.Body;
}

// A record page's query grid header cycles the query's own sort order and
// answers the page update with the grid drawn anew.
TEST_F(ReportCommands, AQueryGridHeaderSortsItsQueryAndRedrawsIt) {
  const THttpReply Page = B->Get("/demo/?fm=4&rec=1");
  ASSERT_EQ(Page.Status, 200);
  const std::string Token = Fresh(Page.Body, "data-fresh=");
  ASSERT_FALSE(Token.empty()) << Page.Body;
  const std::string Url = "/demo/?fm=4&rec=1&sort";
  const struct {
    const char* Name;
    std::string Body;
    std::string Text;
  } Refused[] = {
      {"fresh no integer", "fresh=x&qid=2&fid=f1&order=&add=0", "Invalid fresh value."},
      {"qid no integer", "fresh=" + Token + "&qid=x&fid=f1&order=&add=0", "Invalid qid"},
      {"no such query", "fresh=" + Token + "&qid=77&fid=f1&order=&add=0", "QRS=nil"},
      {"no such column", "fresh=" + Token + "&qid=2&fid=f9&order=&add=0", "Col=nil"},
  };
  for (const auto& C : Refused) {
    THttpReply R = Post(Url, C.Body);
    EXPECT_EQ(R.Status, 223) << C.Name << ": " << R.Body;
    EXPECT_EQ(ErrorCode(R), 99) << C.Name << ": " << R.Body;
    EXPECT_TRUE(Has(R.Body, C.Text)) << C.Name << ": " << R.Body;
  }
  EXPECT_EQ(ErrorCode(Post(Url, "fresh=1&qid=2&fid=f1&order=&add=0")), 9);

  auto Sorted = [&] {
    auto S = SessionOf(*B);
    std::lock_guard L(*S);
    const kx::TRpGridSortList& Cols =
        S->FindRecordSet(4, 1, 0)->Queries().FindQuery(2)->Report()->Grid.SortCols;
    std::string Text;
    for (int I = 0; I < Cols.Count(); ++I)
      Text += Cols.GetCol(I)->Col->FieldName + (Cols.GetCol(I)->Desc ? " desc" : "") + ";";
    return Text;
  };
  const struct {
    const char* Order;
    std::string Sorted, Mark;
  } Clicks[] = {{"", "f1;", "up-sort.svg"}, {"0", "f1 desc;", "down-sort.svg"}, {"1", "", ""}};
  for (const auto& C : Clicks) {
    THttpReply R = Post(Url, "fresh=" + Token + "&qid=2&fid=f1&order=" + C.Order + "&add=0");
    ASSERT_EQ(R.Status, 222) << C.Order << ": " << R.Body;
    EXPECT_EQ(Sorted(), C.Sorted) << C.Order;
    auto J = nlohmann::json::parse(R.Body);
    ASSERT_EQ(J["queries"].size(), 1u) << R.Body;
    EXPECT_EQ(J["queries"][0]["query"], "q2");
    const std::string Html = J["queries"][0]["html"];
    if (!C.Mark.empty()) {
      EXPECT_TRUE(Has(Html, C.Mark)) << Html;
    }
    EXPECT_FALSE(Has(Html, "<div id=q2")) << "the box stays the page's own";
  }
}

// A parameter value that would be SQL if written raw reaches the report
// window's one-row select as a literal: the select runs and the document
// prints the value as text.
TEST_F(ReportCommands, AHostileParameterPrintsAsText) {
  const std::string Hostile = "x' or 1=1 --";
  ASSERT_EQ(B->Get("/demo/?rp=4").Status, 200);
  auto S = SessionOf(*B);
  {
    std::lock_guard L(*S);
    kx::TReportData& D = *S->FindReportRecordSet(4)->Report();
    // The name column as a text parameter, set as a run of the page would.
    kx::TRpField& Name = *D.Sources.GetSource(0)->Fields.GetField(0);
    Name.Param = true;
    Name.Value = Hostile;
  }
  const std::string Templates = Server->Folder().Dir() + "templates/";
  std::filesystem::create_directories(Templates);
  std::ofstream(Templates + "limits.html") << "<html><body><p>[Name]|[Name_text]</p></body></html>";
  THttpReply R = Post("/demo/?rp=4&print=0", "");
  ASSERT_EQ(R.Status, 222) << R.Body;
  const std::string Doc = B->Get(nlohmann::json::parse(R.Body)["file"]).Body;
  // The quote as a character reference, so it cannot end an attribute.
  EXPECT_TRUE(Has(Doc, "<p>x&#39; or 1=1 --|")) << Doc;
  EXPECT_EQ(B->Get("/demo/?rp=4").Status, 200);
}

// The page fills its placeholders in order, each at its first occurrence:
// typed text written before a later placeholder must not hold its name, or
// that part of the page lands inside the text and the page loses it.
TEST_F(ReportCommands, TypedTextTakesNoPlaceholderOfThePage) {
  auto Execute = [](const std::string& Sql) {
    kx::TDBEngine E;
    E.SetDatabase(Db);
    E.Connect();
    E.Execute(Sql);
    E.Disconnect();
  };
  // A parameter value, written in the panel before the totals and the rows.
  B->Get("/demo/?rp=1");
  ASSERT_EQ(
      Exec(R"([{"period":0},{"field":1,"not":false,"nul":false,"vals":[{"value":"[content]"}]}])")
          .Status,
      222);
  std::string P = B->Get("/demo/?rp=1").Body;
  EXPECT_TRUE(
      Has(P, "<input class=single aria-label=\"Customer\" type=text value=\"&#91;content]\">"))
      << P;
  EXPECT_TRUE(Has(P, "aria-labelledby=\"rptitle\"><table data-freshvalue=")) << P;
  Exec(R"([{"period":0}])");

  // A record value that becomes a total (the largest name), written before the rows.
  Execute("update t2 set f201 = 'Zz [content]' where id = 3");
  P = B->Get("/demo/?rp=4").Body;
  Execute("update t2 set f201 = 'Zz <b>' where id = 3");
  EXPECT_TRUE(Has(P, "<tr><td>Last name:</td><td>Zz &#91;content]</td></tr>")) << P;
  EXPECT_TRUE(Has(P, "aria-labelledby=\"rptitle\"><table data-freshvalue=")) << P;
}

} // namespace
} // namespace kxtest
