// What a logged-in user may send, over real HTTP on a demo database, as the
// demo's clerk trying for more than the role gives: lists over their caps,
// skips beyond 32 bits, sorts by hidden columns, lookup ids the box's list
// does not offer, a report that would name a hidden form, and prints of
// fields the role may not see. Every attack is refused (or answered without
// what is hidden), and the session keeps its filter, the design its sort
// list, the record its values, and the user the session.
#include "SessionFixture.h"

#include "TextChecks.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "data/SqlSelect.h"
#include "db/Fields.h"
#include "model/FilterObject.h"
#include "model/FormManager.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "model/KxReports.h"
#include "server/MainServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>

namespace kxtest {
namespace {

// The demo with five additions: the clerk's lookups of cities leave out
// the towns of the North (Riverton 3, Oakham 4) by the selection condition
// of the cities; report 12 reads a value of the cities in its filter, which
// fails on a page of its own; the clerk may not
// see the price of an order line; the order lines' Sum column is hidden
// (the products' query grid and report 2); and the customers print a
// template of the tests' own (index 2).
const char* const PrintTemplate = "role-limits-card.html";
void LimitDesign(const std::string& Design) {
  ReplaceInFile(Design + "/users/roles.xml",
                R"(<fright form="1" visible="0" adding="0" editing="0" deleting="0"/>)",
                R"(<fright form="1" visible="0" adding="0" editing="0" deleting="0" )"
                R"(selcond="[Region] &lt;&gt; 1" applyselcondtoobj="1"/>)");
  ReplaceInFile(
      Design + "/users/roles.xml",
      R"(<fright form="3" visible="1" adding="1" editing="1" deleting="0" applyselcondtoobj="1"/>)",
      R"(<fright form="3" visible="1" adding="1" editing="1" deleting="0" applyselcondtoobj="1">)"
      R"(<cright name="CalcEdit2" visible="0" editing="0"/></fright>)");
  ReplaceInFile(Design + "/reports/2-order-lines.xml",
                R"(<column caption="Sum" width="120" fieldname="f3" index="2" visible="1"/>)",
                R"(<column caption="Sum" width="120" fieldname="f3" index="2" visible="0"/>)");
  ReplaceInFile(Design + "/forms/2-customers.lfm", "    'letter.docx'\n",
                "    'letter.docx'\n    '" + std::string(PrintTemplate) + "'\n");
  std::ofstream(Design + "/reports/12-city-names.xml")
      << R"xml(<?xml version="1.0" encoding="UTF-8"?>
<reportdata id="12" name="City names" sortorder="" kind="0" datefield="-1" datedetail="0" first="0" filter="" helptext="" sql="" sqlmode="0" version="1">
  <sources><source kind="0" id="2" tid="0" filter="[Name] = GET('Cities', 'City')"><fields>
    <field name="Name" type="1" tid="2" fid="201" param="0" visible="1" not="0" null="0" zero="0" value="" func="0" id="1"/>
  </fields></source></sources>
  <calcfields/>
  <grid><columns><column caption="Name" width="200" fieldname="f1" index="0" visible="1"/></columns></grid>
</reportdata>
)xml";
}

// The tests' print template, in the connection's templates folder.
void WritePrintTemplate(const std::string& AppDir) {
  std::filesystem::create_directories(AppDir + "templates");
  std::ofstream(AppDir + "templates/" + PrintTemplate)
      << "<p>Name=[Name];Limit=[Credit limit];City=[City|City]</p>"
         "<table><tr><td>{grid|Orders}[Quantity] at [Price]{end}</td></tr></table>";
}

// A JSON array of Count conditions on the customers' name, each with Values
// values.
std::string Conditions(size_t Count, size_t Values, const std::string& Prefix = "",
                       const std::string& Value = "x") {
  std::string Vals;
  for (size_t V = 0; V < Values; ++V)
    Vals += std::string(V ? "," : "") + R"({"value":")" + Value + R"("})";
  std::string J = "[" + Prefix;
  for (size_t I = 0; I < Count; ++I)
    J += std::string(I || !Prefix.empty() ? "," : "") +
         R"({"field":201,"not":false,"nul":false,"vals":[)" + Vals + "]}";
  return J + "]";
}

std::string LookupCondition(const std::string& Id) {
  return R"([{"field":206,"not":false,"nul":false,"vals":[{"value":")" + Id + R"("}]}])";
}

class RoleLimits : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Server = new TInProcessServer(
        "role-limits",
        "[demo]\nDatabase=" + BuildDemoDatabase("role-limits", true, LimitDesign) + "\n");
    WritePrintTemplate(Server->Folder().Dir());
  }
  static void TearDownTestSuite() {
    delete Server;
    Server = nullptr;
  }
  static std::shared_ptr<kx::TSession> SessionOf(const TBrowser& Br) {
    std::lock_guard L(Server->Server().Sessions());
    return Server->Server().Sessions().FindSession(Br.Cookie("demo_browserid"), "demo");
  }
  static void LogIn(TBrowser& Br, const std::string& User) {
    Br.Get("/demo/");
    ASSERT_EQ(Br.Login("demo", User, User).Status, 222);
  }
  static std::string FilterText(kx::TSession& S) {
    const kx::TkxForm* F = S.GetFormMan().FindForm(2);
    kx::TFilterObject& Flt = S.GetFormData(*F).Filter();
    std::string T;
    for (int I = 0; I < Flt.Count(); ++I) {
      const kx::TFilterField& C = *Flt.Fields(I);
      T += std::to_string(C.FieldId) + (C.IsNot ? "|1|" : "|0|") + (C.IsNull ? "1|" : "0|");
      for (int V = 0; V < C.Values.Count(); ++V)
        T += (V ? ";" : "") + C.Values[V];
      T += "\n";
    }
    return T;
  }
  static TInProcessServer* Server;
};
TInProcessServer* RoleLimits::Server = nullptr;

// The list grid's shared sort list of the customers as "position:desc" items.
std::string SortText(kx::TSession& S) {
  const kx::TkxForm* F = S.GetFormMan().FindForm(2);
  kx::TkxSortColList Copy;
  F->Grid->ReadSortCols(Copy);
  std::string T;
  for (int I = 0; I < Copy.Count(); ++I)
    T += std::to_string(Copy.Items(I)->ColIndex) + (Copy.Items(I)->Desc ? ":1 " : ":0 ");
  return T;
}

// One attack: the request, sent by the clerk's browser with the tokens of
// the customer's and the product's record pages, and what the answer must
// and must not hold.
struct TAttack {
  const char* Name;
  std::string Target;
  std::function<std::string(const std::string& Customer, const std::string& Product)> Body;
  std::string ContentType;
  int Status;
  int ErrorCode; // of a 223 answer
  std::string Holds;
  std::string HoldsNot;
};
void PrintTo(const TAttack& A, std::ostream* Os) {
  *Os << A.Name;
}

std::function<std::string(const std::string&, const std::string&)> Fixed(std::string Body) {
  return [Body](const std::string&, const std::string&) { return Body; };
}

const std::string Form = "application/x-www-form-urlencoded";
const std::string Json = "application/json";

class RoleAttacks : public RoleLimits, public ::testing::WithParamInterface<TAttack> {};

TEST_P(RoleAttacks, AreRefusedAndLoseNothing) {
  const TAttack& A = GetParam();
  TBrowser Clerk(Server->Port());
  LogIn(Clerk, "clerk");
  // What the attack must leave as it is: a filter of the session, the
  // customer being edited, the report's and the design's sort lists.
  ASSERT_EQ(Clerk
                .Post("/demo/?fm=2&flt=2&fltok",
                      R"([{"field":201,"not":false,"nul":false,"vals":[{"value":"Café"}]}])", Json)
                .Status,
            222);
  const THttpReply Customer = Clerk.Get("/demo/?fm=2&rec=1");
  ASSERT_EQ(Customer.Status, 200);
  const THttpReply Product = Clerk.Get("/demo/?fm=4&rec=1");
  ASSERT_EQ(Product.Status, 200);
  ASSERT_EQ(Clerk.Get("/demo/?rp=2").Status, 200);
  auto S = SessionOf(Clerk);
  ASSERT_TRUE(S);
  const std::string FilterBefore = FilterText(*S), SortBefore = SortText(*S);

  const THttpReply R =
      Clerk.Post(A.Target, A.Body(FreshOf(Customer.Body), FreshOf(Product.Body)), A.ContentType);
  EXPECT_EQ(R.Status, A.Status) << R.Body;
  if (A.Status == 223) {
    EXPECT_EQ(ErrorCode(R), A.ErrorCode) << R.Body;
  }
  EXPECT_TRUE(Has(R.Body, A.Holds)) << R.Body.substr(0, 2000);
  if (!A.HoldsNot.empty()) {
    EXPECT_FALSE(Has(R.Body, A.HoldsNot)) << R.Body.substr(0, 2000);
  }

  EXPECT_EQ(SessionOf(Clerk), S) << "the session is gone";
  EXPECT_EQ(FilterText(*S), FilterBefore);
  EXPECT_EQ(SortText(*S), SortBefore);
  {
    std::lock_guard L(*S);
    kx::TSsRecordSet* RS = S->FindRecordSet(2, 1, 0);
    ASSERT_NE(RS, nullptr) << "the customer's record set is gone";
    EXPECT_EQ(RS->Data().FieldByName("f206").AsInteger(), 3);
    EXPECT_EQ(RS->Data().FieldByName("f206l").AsString(), "North\\Riverton");
    kx::TSsRecordSet* Report = S->FindReportRecordSet(2);
    ASSERT_NE(Report, nullptr);
    EXPECT_EQ(Report->Report()->Grid.SortCols.Count(), 0);
  }
  const THttpReply List = Clerk.Get("/demo/?fm=2");
  EXPECT_EQ(List.Status, 200);
  EXPECT_TRUE(Has(List.Body, "Corner Café")) << "the list is no longer filtered as it was";
  Clerk.Post("/demo/?fm=2&rec=1&cancel", "");
  Clerk.Get("/demo/?logout");
}

INSTANTIATE_TEST_SUITE_P(
    Table, RoleAttacks,
    ::testing::Values(
        // A filter of a hundred conditions and more grew a count statement
        // Firebird took minutes to prepare, and then ended the server.
        TAttack{"FilterOf101Conditions", "/demo/?fm=2&flt=2&fltok", Fixed(Conditions(101, 1)), Json,
                223, 99, "A filter holds at most 100 conditions.", ""},
        TAttack{"ConditionOf1001Values", "/demo/?fm=2&flt=2&fltok", Fixed(Conditions(1, 1001)),
                Json, 223, 99, "A condition holds at most 1000 values.", ""},
        // 100 conditions of 1,000 values on Name, inside both caps above:
        // the list page took 113 s of a core, with the session locked, and
        // again on every list page of the session.
        TAttack{"FilterOf100ConditionsOf1000Values", "/demo/?fm=2&flt=2&fltok",
                Fixed(Conditions(100, 1000)), Json, 223, 99,
                "A filter holds at most 1000 values in all.", ""},
        TAttack{"FilterOf1001ValuesInAll", "/demo/?fm=2&flt=2&fltok", Fixed(Conditions(77, 13)),
                Json, 223, 99, "A filter holds at most 1000 values in all.", ""},
        TAttack{"ReportRunOf1001ValuesInAll", "/demo/?rp=2&exec",
                Fixed(Conditions(11, 91, R"({"period":0})")), Json, 223, 99,
                "A filter holds at most 1000 values in all.", ""},
        // Values within the caps, each long: 1,000 of 400 characters make more
        // than 400 KB of SQL.
        TAttack{"FilterOfLongValues", "/demo/?fm=2&flt=2&fltok",
                Fixed(Conditions(1, 1000, "", std::string(400, 'n'))), Json, 223, 99,
                "A filter makes at most 256 KB of SQL.", ""},
        TAttack{"ReportRunWith101Parameters", "/demo/?rp=2&exec",
                Fixed(Conditions(101, 1, R"({"period":0})")), Json, 223, 99,
                "A filter holds at most 100 conditions.", ""},
        TAttack{"ReportParameterOf1001Values", "/demo/?rp=2&exec",
                Fixed(Conditions(1, 1001, R"({"period":0})")), Json, 223, 99,
                "A condition holds at most 1000 values.", ""},
        // Firebird's "String literal ... exceeds" came back for this.
        TAttack{"LookupSearchOf20000Characters", "/demo/?fm=2&rec=1&getlist",
                Fixed("skip=0&id=206&frags=" + std::string(20000, 'a')), Form, 223, 99,
                "A search text holds at most 255 characters.", "String literal"},
        TAttack{"LookupSearchOf256Characters", "/demo/?fm=2&rec=1&getlist",
                Fixed("skip=0&id=206&frags=" + std::string(256, 'a')), Form, 223, 99,
                "A search text holds at most 255 characters.", ""},
        TAttack{"FilterPickerSearchOf256Characters", "/demo/?fm=2&flt=2&getlist",
                Fixed("skip=0&id=206&frags=" + std::string(256, 'a')), Form, 223, 99,
                "A search text holds at most 255 characters.", ""},
        // "Dynamic SQL Error ... Token unknown ... 99999999999" came back.
        TAttack{"LookupSkipBeyond32Bits", "/demo/?fm=2&rec=1&getlist",
                Fixed("skip=99999999999&id=206&frags="), Form, 223, 99, "Invalid skip value",
                "Dynamic SQL"},
        TAttack{"LookupSkipJustBeyond32Bits", "/demo/?fm=2&rec=1&getlist",
                Fixed("skip=2147483648&id=206&frags="), Form, 223, 99, "Invalid skip value", ""},
        TAttack{"FilterPickerSkipBeyond32Bits", "/demo/?fm=2&flt=2&getlist",
                Fixed("skip=99999999999&id=206&frags="), Form, 223, 99, "Invalid skip value",
                "Dynamic SQL"},
        // The list came out in credit-limit order, for the admin too.
        TAttack{"ListSortByHiddenCreditLimit", "/demo/?fm=2&sort", Fixed("id=205&order=&add=0"),
                Form, 223, 99, "Col=nil", ""},
        TAttack{"ListSortByHiddenCreditLimitAdded", "/demo/?fm=2&sort",
                Fixed("id=205&order=0&add=1"), Form, 223, 99, "Col=nil", ""},
        TAttack{"ReportSortByHiddenColumn", "/demo/?rp=2&sort", Fixed("fid=f3&order=&add=0"), Form,
                223, 99, "Col=nil", ""},
        TAttack{"QueryGridSortByHiddenColumn", "/demo/?fm=4&rec=1&sort",
                [](const std::string&, const std::string& P) {
                  return "fresh=" + P + "&qid=2&fid=f3&order=&add=0";
                },
                Form, 223, 99, "Col=nil", ""},
        // The id was stored, and the record's display text came back.
        TAttack{"LookupIdTheSelectionConditionHides", "/demo/?fm=2&rec=1&fieldchange",
                [](const std::string& C, const std::string&) { return "f206=4&fresh=" + C; }, Form,
                223, 99, "Record not found", "Oakham"},
        TAttack{"LookupIdOfNoRecord", "/demo/?fm=2&rec=1&fieldchange",
                [](const std::string& C, const std::string&) { return "f206=999999&fresh=" + C; },
                Form, 223, 99, "Record not found", ""},
        TAttack{"LookupIdThatIsNoNumber", "/demo/?fm=2&rec=1&fieldchange",
                [](const std::string& C, const std::string&) { return "f206=3x&fresh=" + C; }, Form,
                223, 99, "Record not found", ""},
        TAttack{"FilterByLookupIdTheSelectionConditionHides", "/demo/?fm=2&flt=2&fltok",
                Fixed(LookupCondition("4")), Json, 223, 99, "Record not found", ""},
        TAttack{"FilterByLookupIdOfNoRecord", "/demo/?fm=2&flt=2&fltok",
                Fixed(LookupCondition("999999")), Json, 223, 99, "Record not found", ""}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// What the limits still let through: at the caps, a listed lookup id, a
// shown column.
TEST_F(RoleLimits, TheCapsAndChecksLetTheOrdinaryThrough) {
  TBrowser Clerk(Server->Port());
  LogIn(Clerk, "clerk");
  EXPECT_EQ(Clerk.Post("/demo/?fm=2&flt=2&fltok", Conditions(100, 10), Json).Status, 222);
  EXPECT_EQ(Clerk.Post("/demo/?fm=2&flt=2&fltok", Conditions(1, 1000), Json).Status, 222);
  const THttpReply Lookup = Clerk.Post("/demo/?fm=2&flt=2&fltok", LookupCondition("5"), Json);
  EXPECT_EQ(Lookup.Status, 222) << Lookup.Body;
  auto S = SessionOf(Clerk);
  EXPECT_EQ(FilterText(*S), "206|0|0|5\n");
  EXPECT_EQ(Clerk.Post("/demo/?fm=2&flt=2&fltok", "[]", Json).Status, 222);

  const std::string Page = Clerk.Get("/demo/?fm=2&rec=1").Body;
  const THttpReply List = Clerk.Post("/demo/?fm=2&rec=1&getlist",
                                     "skip=2147483647&id=206&frags=" + std::string(255, 'a'));
  EXPECT_EQ(List.Status, 222) << List.Body;
  // The clerk's city list leaves Oakham out, as the field change does.
  const THttpReply Cities = Clerk.Post("/demo/?fm=2&rec=1&getlist", "skip=0&id=206&frags=");
  EXPECT_TRUE(Has(Cities.Body, "Lakeside"));
  EXPECT_FALSE(Has(Cities.Body, "Oakham"));
  const THttpReply Changed =
      Clerk.Post("/demo/?fm=2&rec=1&fieldchange", "f206=5&fresh=" + FreshOf(Page));
  EXPECT_EQ(Changed.Status, 222) << Changed.Body;
  EXPECT_TRUE(Has(Changed.Body, "Lakeside")) << Changed.Body;
  const THttpReply Cleared =
      Clerk.Post("/demo/?fm=2&rec=1&fieldchange", "f206=&fresh=" + FreshOf(Page));
  EXPECT_EQ(Cleared.Status, 222) << Cleared.Body;
  Clerk.Post("/demo/?fm=2&rec=1&cancel", "");

  // The administrator's list offers Oakham: the condition is the clerk's.
  TBrowser Admin(Server->Port());
  LogIn(Admin, "admin");
  const std::string AdminPage = Admin.Get("/demo/?fm=2&rec=1").Body;
  const THttpReply AdminChange =
      Admin.Post("/demo/?fm=2&rec=1&fieldchange", "f206=4&fresh=" + FreshOf(AdminPage));
  EXPECT_EQ(AdminChange.Status, 222) << AdminChange.Body;
  EXPECT_TRUE(Has(AdminChange.Body, "Oakham"));
  Admin.Post("/demo/?fm=2&rec=1&cancel", "");
  Admin.Get("/demo/?logout");
  Clerk.Get("/demo/?logout");
}

// The list's sort list is every session's: the administrator may sort by
// the credit limit, and the clerk's list select then leaves that entry out
// while the administrator's orders by it.
TEST_F(RoleLimits, TheOrderLeavesOutWhatTheRoleMayNotSee) {
  TBrowser Admin(Server->Port()), Clerk(Server->Port());
  LogIn(Admin, "admin");
  LogIn(Clerk, "clerk");
  ASSERT_EQ(Admin.Post("/demo/?fm=2&sort", "id=205&order=0&add=0").Status, 222);
  ASSERT_EQ(Admin.Post("/demo/?fm=2&sort", "id=201&order=&add=1").Status, 222);
  auto Select = [](TBrowser& Br) {
    auto S = SessionOf(Br);
    std::lock_guard L(*S);
    kx::TSsRecordSet List(*S, nullptr);
    List.InitTemporary(*S->GetFormMan().FindForm(2));
    return kx::SqlSelectStatement(List, nullptr, true, true, "", -1, false, 0, 20, false);
  };
  auto OrderOf = [](const std::string& Sql) { return Sql.substr(Sql.find(" order by ")); };
  const std::string ForAdmin = OrderOf(Select(Admin)), ForClerk = OrderOf(Select(Clerk));
  EXPECT_EQ(ForAdmin, " order by f205 desc,f201");
  EXPECT_EQ(ForClerk, " order by f201");
  // The clerk's header marks number the entries the clerk's order has.
  const std::string Page = Clerk.Get("/demo/?fm=2").Body;
  EXPECT_TRUE(Has(Page, "data-fid=201 role=button tabindex=0 onclick=\"headerClick()\" class=sort "
                        "data-order=0><img"))
      << Page;
  EXPECT_FALSE(Has(Page, "Credit limit"));
  ASSERT_EQ(Admin.Post("/demo/?fm=2&sort", "id=201&order=1&add=0").Status, 222);
  Admin.Get("/demo/?logout");
  Clerk.Get("/demo/?logout");
}

// A report whose filter names the cities, which the clerk may not view: the
// clerk's page does not name them, the log holds the failure under the
// number the page gives, and the administrator still reads the message.
TEST_F(RoleLimits, AReportFailureNamesNoHiddenForm) {
  TBrowser Clerk(Server->Port()), Admin(Server->Port());
  LogIn(Clerk, "clerk");
  LogIn(Admin, "admin");
  const THttpReply ClerkPage = Clerk.Get("/demo/?rp=12");
  EXPECT_EQ(ClerkPage.Status, 200);
  EXPECT_FALSE(Has(ClerkPage.Body, "Cities")) << ClerkPage.Body;
  std::smatch M;
  ASSERT_TRUE(std::regex_search(ClerkPage.Body, M,
                                std::regex("Server error ([0-9]+)\\. The server log holds")))
      << ClerkPage.Body;
  const std::string Log = Server->Folder().Log();
  EXPECT_TRUE(std::regex_search(
      Log, std::regex("Error " + M[1].str() + ": [^\n]*Form or query not found: Cities")))
      << Log;
  EXPECT_TRUE(Has(Admin.Get("/demo/?rp=12").Body, "Form or query not found: Cities"));
  Clerk.Get("/demo/?logout");
  Admin.Get("/demo/?logout");
}

// A print fills the template from what the role may see: the clerk's
// document has the customer's name and city and the order lines'
// quantities, but neither the credit limit nor the prices; the
// administrator's has them all.
TEST_F(RoleLimits, APrintShowsNoFieldTheRoleMayNotSee) {
  const struct {
    const char* User;
    std::string Card;
  } Cases[] = {
      {"admin", "<p>Name=Corner Café;Limit=2 500,00;City=North\\Riverton</p>"
                "<table><tr><td>4 at 18,50</td></tr><tr><td>10 at 6,90</td></tr></table>"},
      {"clerk", "<p>Name=Corner Café;Limit=;City=North\\Riverton</p>"
                "<table><tr><td>4 at </td></tr><tr><td>10 at </td></tr></table>"},
  };
  for (const auto& C : Cases) {
    TBrowser Br(Server->Port());
    LogIn(Br, C.User);
    const std::string Page = Br.Get("/demo/?fm=2&rec=1").Body;
    const THttpReply R = Br.Post("/demo/?fm=2&rec=1&print=2", "fresh=" + FreshOf(Page));
    ASSERT_EQ(R.Status, 222) << C.User << ": " << R.Body;
    const std::string Url = nlohmann::json::parse(R.Body)["file"];
    const std::string Card = Br.Get(Url).Body;
    EXPECT_TRUE(Has(Card, C.Card)) << C.User << ": " << Card;
    Br.Post("/demo/?fm=2&rec=1&cancel", "");
    Br.Get("/demo/?logout");
  }
}

} // namespace
} // namespace kxtest
