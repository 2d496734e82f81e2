// The drop-down list commands of the record, filter and report pages and
// the tab switch of a record page, over real HTTP on a demo database with
// 200 products (two full list pages), a third tree level of cities, and a
// lookup box with list columns and a combo box over the products on the
// customers' form.
#include "SessionFixture.h"

#include "TextChecks.h"
#include "base/UrlCoding.h"
#include "data/DBEngine.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "model/KxControls.h"
#include "model/KxForm.h"
#include "server/MainServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace kxtest {
namespace {

// Counts matches that overlap too, since the search goes on one character past the start of the
// last match. The tests count opening tags by a prefix: "<tr key=" finds the keyed rows alone,
// while "<tr" also finds the header and the row with the More button.
size_t CountOf(const std::string& Text, const std::string& Part) {
  size_t N = 0;
  for (size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1))
    ++N;
  return N;
}

// Puts Insert before the first place where Anchor stands and leaves the anchor itself in the file.
// A missing anchor throws, and so does a file that can't be read, as its text is then empty; a
// changed demo design thus stops the set-up instead of leaving the tests without their controls.
std::string Edit(const std::string& File, const std::string& Anchor, const std::string& Insert) {
  std::stringstream Text;
  // The temporary stream closes the file at the end of this statement, before the same path is
  // opened below for writing, which truncates it.
  Text << std::ifstream(File).rdbuf();
  std::string S = Text.str();
  const size_t At = S.find(Anchor);
  if (At == std::string::npos) throw std::runtime_error(File + ": no " + Anchor);
  S.insert(At, Insert);
  // The temporary is destroyed at the end of the statement, which flushes the text to disk before
  // the next reader opens the file.
  std::ofstream(File) << S;
  return S;
}

// The customers get a lookup of products with two list columns (the price
// searched, the unit not), a combo box over the product names and a page
// control the clerk may not see; the clerk may not see the lookup either
// and may not change the combo box. Report 3 asks for a city.
void AddDesign(const std::string& Design) {
  // The new controls go in as siblings just before the orders grid. The list requests name a box
  // by its Id (294 the lookup, 295 the combo box); a page control is addressed by its name, so
  // pcHidden needs no Id.
  Edit(Design + "/forms/2-customers.lfm", "  object grdOrders: TkxGrid\n",
       R"(  object lcbxFavourite: TkxLookupComboBox
    Left = 740
    Top = 12
    Width = 300
    Height = 25
    Id = 294
    FieldName = 'Favourite'
    SourceTId = 4
    SourceFId = 401
    ListWidthExtra = 100
    ListFields = <
      item
        FieldId = 402
        Width = 80
        Searchable = True
      end
      item
        FieldId = 403
        Width = 50
      end>
  end
  object cbxProduct: TkxComboBox
    Left = 740
    Top = 48
    Width = 200
    Height = 25
    Id = 295
    FieldName = 'Product name'
    FieldSize = 80
    SourceTId = 4
    SourceFId = 401
  end
  object pcHidden: TkxPageControl
    Left = 740
    Top = 90
    Width = 200
    Height = 100
    object tsOnly: TkxTabSheet
      Caption = 'Only'
    end
  end
)");
  // Goes in before the first entry for CalcEdit1, so only the role holding that entry gets these
  // rights. The three rights differ on purpose: the lookup is hidden, the combo box is seen but
  // can't be changed, the page control is hidden.
  Edit(Design + "/users/roles.xml", "<cright name=\"CalcEdit1\"",
       "<cright name=\"lcbxFavourite\" visible=\"0\" editing=\"0\"/>"
       "<cright name=\"cbxProduct\" visible=\"1\" editing=\"0\"/>"
       "<cright name=\"pcHidden\" visible=\"0\" editing=\"0\"/>");
  // List requests on the report page use the field's id inside the report, not the form's field
  // id: 1 is the city, which has a list, and 2 is the name, a plain field without one.
  std::ofstream(Design + "/reports/3-by-city.xml") << R"(<?xml version="1.0" encoding="UTF-8"?>
<reportdata id="3" name="By city" sortorder="" kind="0" datefield="-1" datedetail="0" first="0" filter="" helptext="" sql="" sqlmode="0" version="1">
  <sources><source kind="0" id="2" tid="0" filter=""><fields>
    <field name="City" type="5" tid="2" fid="206" param="1" visible="1" not="0" null="0" zero="0" value="" func="0" id="1"/>
    <field name="Name" type="1" tid="2" fid="201" param="1" visible="1" not="0" null="0" zero="0" value="" func="0" id="2"/>
  </fields></source></sources>
  <calcfields/><coloring/>
  <grid allowchangesort="0"><columns>
    <column caption="City" width="200" fieldname="f1" index="0" visible="1"/>
  </columns></grid>
</reportdata>
)";
}

// One server and one database serve the whole suite, while each test gets a browser of its own,
// logged in anew. Rows in the database are therefore shared by all the tests, and a test that
// added or removed products would upset the page counts of the others.
class ListCommands : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    const std::string Db = BuildDemoDatabase("lists", true, AddDesign);
    {
      // The engine lives in this block only, so its connection is closed before the server opens
      // the same database.
      kx::TDBEngine E;
      E.SetDatabase(Db);
      E.Connect();
      // 4 sample products, these 3 and 193 more: two full pages of 100.
      std::string Sql =
          "insert into t4 (id, f401, f402, f403) values (5, 'O''Brien tea', 4, 'box');"
          "insert into t4 (id, f401, f402, f403) values (6, 'Mix 50%_off', 5, 'kg');"
          "insert into t4 (id, f401, f402, f403) values (7, 'Mix 50% off', 5, 'kg');";
      // Makes the ids 100 to 292, clear of the products 1 to 7. With 4 + 3 + 193 = 200 rows,
      // skip=100 still yields a full page and skip=200 yields nothing; another product would break
      // both expectations.
      for (int I = 0; I < 193; ++I) {
        char Name[32];
        std::snprintf(Name, sizeof Name, "Bulk item %03d", I);
        // The generated name holds no quote, so it can go into the statement as it is; the quote
        // in O'Brien above had to be doubled.
        Sql += "insert into t4 (id, f401, f402, f403) values (" + std::to_string(100 + I) + ", '" +
               Name + "', 1, 'pcs');";
      }
      // The parent is city 3, Riverton, itself under North, so the new row's path is
      // North\Riverton\Old Quarter, three levels deep.
      Sql += "insert into t1 (id, f101, f102) values (50, 'Old Quarter', 3);";
      E.Execute(Sql);
      E.Disconnect();
    }
    // The section name is the database's name in the addresses, /demo/, and in the login.
    Server = new TInProcessServer("lists", "[demo]\nDatabase=" + Db + "\n");
  }
  static void TearDownTestSuite() {
    delete Server;
    Server = nullptr;
  }
  void SetUp() override { B = LogIn("admin"); }
  // The server outlives the test, so the session is ended here; changes made to its open forms,
  // such as a switched tab or a hidden sheet, are not met by the next test.
  void TearDown() override {
    B->Get("/demo/?logout");
    B.reset();
  }
  // The demo users have their own name as password. The start page is fetched before the login is
  // posted. The check is an EXPECT because the fatal ASSERT forms can't be used in a function that
  // returns a value.
  static std::unique_ptr<TBrowser> LogIn(const std::string& User) {
    auto Br = std::make_unique<TBrowser>(Server->Port());
    Br->Get("/demo/");
    EXPECT_EQ(Br->Login("demo", User, User).Status, 222);
    return Br;
  }
  // The lock covers only the search in the server's session list; the shared pointer returned
  // keeps the session alive after it is released. The browser must have logged in, since the
  // session is found by its cookie.
  static std::shared_ptr<kx::TSession> SessionOf(const TBrowser& Br) {
    std::lock_guard L(Server->Server().Sessions());
    return Server->Server().Sessions().FindSession(Br.Cookie("demo_browserid"), "demo");
  }
  // Page must already carry a query, as the command is appended with an ampersand. Without Br the
  // request goes out as the test's own admin browser.
  THttpReply List(const std::string& Page, const std::string& Body, TBrowser* Br = nullptr) {
    return (Br ? Br : B.get())->Post(Page + "&getlist", Body);
  }

  static TInProcessServer* Server;
  std::unique_ptr<TBrowser> B;
};
TInProcessServer* ListCommands::Server = nullptr;

TEST_F(ListCommands, ALookupListComesInPagesOfAHundred) {
  // The list of a record page works on the record set this session has opened, so the page must be
  // fetched first; without it the answer is error 1, as the refusals below show.
  B->Get("/demo/?fm=2&rec=1");
  // An empty skip counts as 0 and brings the first page, with its column widths and header.
  THttpReply R = List("/demo/?fm=2&rec=1", "skip=&id=294&frags=");
  ASSERT_EQ(R.Status, 222) << R.Body;
  // Width 300 and 100 extra, less the two list columns.
  EXPECT_EQ(R.Body.substr(0, 200),
            std::string("<colgroup><col width=270><col width=80><col width=50></colgroup>"
                        "<tr><th>Product</th><th>Price</th><th>Unit</th></tr>"
                        "<tr key=\"\"><td empty>&nbsp;</td><td empty>&nbsp;</td><td "
                        "empty>&nbsp;</td></tr><tr key=")
                .substr(0, 200));
  // 100 products and the empty choice, whose key is "". The header row and the More row have no
  // key and are not counted.
  EXPECT_EQ(CountOf(R.Body, "<tr key="), 101u);
  EXPECT_TRUE(R.Body.ends_with("<tr><td colspan=3><input type=button value=\"More\"></td></tr>"))
      << R.Body.substr(R.Body.size() - 200);

  // A later page is only rows to append: no widths, no header and no empty choice, hence 100 keys
  // and not 101. It is full, so it still ends with More although no product follows.
  R = List("/demo/?fm=2&rec=1", "skip=100&id=294&frags=");
  EXPECT_TRUE(R.Body.starts_with("<tr key=")) << R.Body.substr(0, 100);
  EXPECT_EQ(CountOf(R.Body, "<tr key="), 100u);
  EXPECT_TRUE(R.Body.ends_with("value=\"More\"></td></tr>"));

  // Going past the end is no error: an empty answer tells the page that the list is complete.
  R = List("/demo/?fm=2&rec=1", "skip=200&id=294&frags=");
  EXPECT_EQ(R.Status, 222);
  EXPECT_EQ(R.Body, "");

  // One-column lists: the combo box's and the filter page's picker.
  for (const std::string& Page :
       {std::string("/demo/?fm=2&rec=1"), std::string("/demo/?fm=2&flt=2")}) {
    R = List(Page, "skip=100&id=295&frags=");
    // 100 product rows and the More row; a later page has no header to count.
    EXPECT_EQ(CountOf(R.Body, "<tr"), 101u) << Page;
    EXPECT_TRUE(R.Body.ends_with("</td></tr><tr><td><input type=button value=\"More\"></td></tr>"))
        << Page << ": " << R.Body.substr(R.Body.size() - 200);
    EXPECT_EQ(List(Page, "skip=200&id=295&frags=").Body, "") << Page;
  }
}

TEST_F(ListCommands, TypedWordsAreFoundAndMarked) {
  B->Get("/demo/?fm=2&rec=1");
  // The percent case tells letters from SQL wildcards: as a pattern, %_ would match nearly every
  // product, but only "Mix 50%_off" holds these two characters. In the box case the unit cell
  // comes back unmarked though it reads "box". The lookup wants all the words in a row, while the
  // combo box takes a row with either, so "tea frother" finds two products.
  const struct {
    const char* Name;
    int Id;
    std::string Frags;
    std::string Row;  // a part of the answer
    std::string Also; // and another
    size_t Rows;      // rows found
  } Cases[] = {
      {"a quote", 294, "O'Brien", "<tr key=5><td><b>O'Brien</b> tea</td>", "", 1},
      {"percent and underscore are letters", 294, "%_", "<td>Mix 50<b>%_</b>off</td>", "", 1},
      {"every word, the unit not searched", 294, "box cups",
       "<td>Paper <b>cups</b> (<b>box</b> of 100)</td>", "<td>box</td></tr>", 1},
      {"blanks make no words", 294, "  BEANS  ", "<td>Espresso <b>beans</b> 1 kg</td>", "", 1},
      {"the combo box: any word", 295, "tea frother", "<tr><td>Milk <b>frother</b></td></tr>",
       "<tr><td>O'Brien <b>tea</b></td></tr>", 2},
      {"a tree's path", 206, "riv", "<tr key=3><td>North\\<b>Riv</b>erton</td></tr>",
       "<tr key=50><td>North\\<b>Riv</b>erton\\Old Quarter</td></tr>", 3},
  };
  for (const auto& C : Cases) {
    // The typed text has to be encoded, as it holds percent signs, quotes and blanks that would
    // otherwise be read as part of the form body.
    THttpReply R = List("/demo/?fm=2&rec=1", "skip=0&id=" + std::to_string(C.Id) +
                                                 "&frags=" + kx::PercentEncode(C.Frags));
    ASSERT_EQ(R.Status, 222) << C.Name << ": " << R.Body;
    EXPECT_TRUE(Has(R.Body, C.Row)) << C.Name << ": " << R.Body;
    EXPECT_TRUE(Has(R.Body, C.Also)) << C.Name << ": " << R.Body;
    // The header is always there, the empty choice only in the lookups. The lookup on O'Brien has
    // 3 rows, less 2 is 1; the combo box on "tea frother" has 3, less 1 is 2. An empty answer
    // would wrap round to a huge number and fail the comparison as well.
    const size_t Rows = CountOf(R.Body, "<tr") - 1 /* header */ - (C.Id == 295 ? 0 : 1) /* empty */;
    EXPECT_EQ(Rows, C.Rows) << C.Name << ": " << R.Body;
  }
}

TEST_F(ListCommands, ALookupWithoutListColumnsHasAHiddenHeaderAndOneEmptyCell) {
  B->Get("/demo/?fm=2&rec=1");
  THttpReply R = List("/demo/?fm=2&rec=1", "skip=0&id=206&frags=");
  // The header row is sent even when there is nothing to show in it, so the first row of a first
  // page is never a choice. The single column takes the whole width of 330.
  EXPECT_TRUE(R.Body.starts_with("<colgroup><col width=330></colgroup><tr style=\"display: "
                                 "none;\"><th></th></tr><tr key=\"\"><td empty>&nbsp;</td></tr>"
                                 "<tr key=1><td>North</td></tr>"))
      << R.Body;
}

TEST_F(ListCommands, TheComboListHasNoKeysAndNoEmptyChoice) {
  B->Get("/demo/?fm=2&rec=1");
  THttpReply R = List("/demo/?fm=2&rec=1", "skip=0&id=295&frags=espresso");
  // The whole answer is compared, which also rules out a More row after a page that isn't full.
  // The typed word is in small letters, yet the match is marked in the stored spelling.
  EXPECT_EQ(R.Body,
            "<colgroup><col width=100%></colgroup><tr style=\"display: none;\"><th></th></tr>"
            "<tr><td><b>Espresso</b> beans 1 kg</td></tr>");
}

TEST_F(ListCommands, TheRecordPageListRefuses) {
  std::unique_ptr<TBrowser> Clerk = LogIn("clerk");
  // The clerk opens the record as well, so that the empty answers below come from the rights of
  // the role and not from a missing record set.
  Clerk->Get("/demo/?fm=2&rec=1");
  B->Get("/demo/?fm=2&rec=1");
  // There are two kinds of refusal. A malformed request or a record that isn't open gets status
  // 223 with an error code; a component that has no list for this user gets 222 with an empty
  // body, the same whether it is absent, hidden, read-only or of another kind.
  const struct {
    const char* Name;
    TBrowser* Br;
    std::string Page;
    std::string Body;
    int Status;
    int Code;
    std::string Text; // the error, or the whole answer of a 222
  } Cases[] = {
      {"no record set", B.get(), "/demo/?fm=2&rec=2", "skip=0&id=294&frags=", 223, 1, ""},
      {"skip not a number", B.get(), "/demo/?fm=2&rec=1", "skip=x&id=294&frags=", 223, 99,
       "Invalid skip value"},
      {"negative skip", B.get(), "/demo/?fm=2&rec=1", "skip=-100&id=294&frags=", 223, 99,
       "Invalid skip value"},
      {"no id", B.get(), "/demo/?fm=2&rec=1", "skip=0&frags=", 223, 99, "Invalid id"},
      {"id not a number", B.get(), "/demo/?fm=2&rec=1", "skip=0&id=2x&frags=", 223, 99,
       "Invalid id"},
      {"no list on an edit", B.get(), "/demo/?fm=2&rec=1", "skip=0&id=201&frags=", 222, 0, ""},
      {"no such component", B.get(), "/demo/?fm=2&rec=1", "skip=0&id=9999&frags=", 222, 0, ""},
      {"a role-hidden box", Clerk.get(), "/demo/?fm=2&rec=1", "skip=0&id=294&frags=", 222, 0, ""},
      {"a read-only box", Clerk.get(), "/demo/?fm=2&rec=1", "skip=0&id=295&frags=", 222, 0, ""},
  };
  for (const auto& C : Cases) {
    THttpReply R = List(C.Page, C.Body, C.Br);
    EXPECT_EQ(R.Status, C.Status) << C.Name << ": " << R.Body;
    // A 222 carries no error to take apart, so its body is compared and the error checks are
    // skipped.
    if (C.Status == 222) {
      EXPECT_EQ(R.Body, C.Text) << C.Name;
      continue;
    }
    EXPECT_EQ(ErrorCode(R), C.Code) << C.Name << ": " << R.Body;
    // The case of the missing record set has no text to look for and is told by its code 1 alone.
    EXPECT_TRUE(Has(ErrorText(R), C.Text)) << C.Name << ": " << R.Body;
  }
  // TearDown logs out only the admin's browser, so a test that logs in the clerk ends that session
  // itself.
  Clerk->Get("/demo/?logout");
}

TEST_F(ListCommands, FilterAndReportPickersShowTreesIndented) {
  const std::string Start = "<colgroup><col width=100%></colgroup><tr style=\"display: none;\">"
                            "<th></th></tr><tr key=\"\"><td empty>&nbsp;</td></tr>";
  // Neither page is fetched first: these pickers work from the form or report named in the address
  // and need no open record.
  for (const std::string& Page : {std::string("/demo/?fm=2&flt=2"), std::string("/demo/?rp=3")}) {
    // The same city list is known by the form's field id 206 on the filter page and by the
    // report's own field id 1 on the report page.
    const std::string Id = Page == "/demo/?rp=3" ? "1" : "206";
    THttpReply R = List(Page, "skip=0&id=" + Id + "&frags=");
    ASSERT_EQ(R.Status, 222) << Page << ": " << R.Body;
    EXPECT_TRUE(R.Body.starts_with(Start)) << Page << ": " << R.Body;
    EXPECT_TRUE(Has(R.Body, "<tr key=1><td>North</td></tr>")) << Page << ": " << R.Body;
    // Each level indents by 10 pixels and shows only its own name: Riverton at 10, Old Quarter at
    // 20. The record page's lookup writes the whole path instead.
    EXPECT_TRUE(Has(R.Body, "<tr key=3><td style=\"padding-left: 10px;\">Riverton</td></tr>"))
        << Page;
    EXPECT_TRUE(Has(R.Body, "<tr key=50><td style=\"padding-left: 20px;\">Old Quarter</td></tr>"))
        << Page;
    // Every word must match; the marking is of the last part only.
    R = List(Page, "skip=0&id=" + Id + "&frags=quarter+north");
    // The plus sign is a blank in a form body, so two words are asked for, in the reverse of their
    // order in the path. "north" is matched by the ancestor, which this row doesn't show, so
    // "Quarter" alone is marked.
    EXPECT_EQ(R.Body, Start + "<tr key=50><td style=\"padding-left: 20px;\">Old "
                              "<b>Quarter</b></td></tr>");
  }
  // The filter page's combo box: keyed rows, one column.
  THttpReply R = List("/demo/?fm=2&flt=2", "skip=0&id=295&frags=frother");
  // The same combo box that has neither keys nor an empty choice on the record page has both here.
  EXPECT_EQ(R.Body, Start + "<tr key=3><td>Milk <b>frother</b></td></tr>");
  // A field that is no list: nothing.
  EXPECT_EQ(List("/demo/?rp=3", "skip=0&id=2&frags=").Body, "");
}

TEST_F(ListCommands, FilterAndReportPickersRefuse) {
  std::unique_ptr<TBrowser> Clerk = LogIn("clerk");
  // A form or report the role may not view gets the same text as one that doesn't exist, so the
  // answer doesn't reveal which it was.
  const struct {
    const char* Name;
    TBrowser* Br;
    std::string Page;
    std::string Body;
    std::string Text;
  } Cases[] = {
      {"a form the role may not view", Clerk.get(), "/demo/?fm=1&flt=1", "skip=0&id=102",
       "Form not found."},
      {"no such filter form", B.get(), "/demo/?fm=2&flt=99", "skip=0&id=206", "Form not found."},
      {"filter: bad skip", B.get(), "/demo/?fm=2&flt=2", "skip=1.5&id=206", "Invalid skip value"},
      {"filter: bad id", B.get(), "/demo/?fm=2&flt=2", "skip=0&id=", "Invalid id"},
      {"a report the role may not view", Clerk.get(), "/demo/?rp=1", "skip=0&id=1",
       "Report not found."},
      {"no such report", B.get(), "/demo/?rp=77", "skip=0&id=1", "Report not found."},
      {"report: bad skip", B.get(), "/demo/?rp=3", "skip=-1&id=1", "Invalid skip value"},
  };
  for (const auto& C : Cases) {
    THttpReply R = List(C.Page, C.Body, C.Br);
    EXPECT_EQ(R.Status, 223) << C.Name << ": " << R.Body;
    EXPECT_EQ(ErrorCode(R), 99) << C.Name << ": " << R.Body;
    EXPECT_EQ(ErrorText(R), C.Text) << C.Name << ": " << R.Body;
  }
  Clerk->Get("/demo/?logout");
}

TEST_F(ListCommands, ATabSwitchIsKeptAndRefusalsAnswer) {
  std::unique_ptr<TBrowser> Clerk = LogIn("clerk");
  // The token is read from the page just fetched and belongs to that browser's view, so each of
  // the two sends its own.
  const std::string ClerkToken = FreshOf(Clerk->Get("/demo/?fm=2&rec=1").Body);
  const std::string Token = FreshOf(B->Get("/demo/?fm=2&rec=1").Body);
  const std::string Url = "/demo/?fm=2&rec=1&setpage";
  // The first two cases show the order of the checks: with both values malformed, the index is
  // reported first. The number 1 is a well-formed token but not the current one, hence code 9 and
  // not 99. The name sent as %3Cx%3E must come back with its angle brackets escaped, since the
  // error text quotes what the client sent.
  const struct {
    const char* Name;
    TBrowser* Br;
    std::string Body;
    int Code;
    std::string Text;
  } Cases[] = {
      {"index not a number", B.get(), "index=one&fresh=x&pgid=pcMore", 99, "Invalid index value."},
      {"fresh not a number", B.get(), "index=1&fresh=x&pgid=pcMore", 99, "Invalid fresh value."},
      {"stale token", B.get(), "index=1&fresh=1&pgid=pcMore", 9, ""},
      {"not a page control", B.get(), "index=0&fresh=" + Token + "&pgid=Edit1", 99,
       "Component Edit1 not found."},
      {"no such control", B.get(), "index=0&fresh=" + Token + "&pgid=%3Cx%3E", 99,
       "Component &lt;x&gt; not found."},
      {"the name is exact", B.get(), "index=0&fresh=" + Token + "&pgid=PCMORE", 99,
       "Component PCMORE not found."},
      {"index past the sheets", B.get(), "index=2&fresh=" + Token + "&pgid=pcMore", 99,
       "Invalid index value."},
      {"negative index", B.get(), "index=-1&fresh=" + Token + "&pgid=pcMore", 99,
       "Invalid index value."},
      {"a role-hidden sheet", Clerk.get(), "index=1&fresh=" + ClerkToken + "&pgid=pcMore", 99,
       "Invalid index value."},
      {"a role-hidden page control", Clerk.get(), "index=0&fresh=" + ClerkToken + "&pgid=pcHidden",
       99, "Component pcHidden not found."},
  };
  for (const auto& C : Cases) {
    THttpReply R = C.Br->Post(Url, C.Body);
    EXPECT_EQ(R.Status, 223) << C.Name << ": " << R.Body;
    EXPECT_EQ(ErrorCode(R), C.Code) << C.Name << ": " << R.Body;
    // The stale token is told by its code only.
    if (!C.Text.empty()) {
      EXPECT_EQ(ErrorText(R), C.Text) << C.Name << ": " << R.Body;
    }
  }
  // The refused switch to sheet 1 must have left no trace, so a new view still opens on tab 0.
  EXPECT_TRUE(Has(Clerk->Get("/demo/?fm=2&rec=1").Body, "data-tabindex=0"))
      << "the clerk's tab stays";
  Clerk->Get("/demo/?logout");

  // The switch is kept: the page shows the tab again.
  THttpReply R = B->Post(Url, "index=1&fresh=" + Token + "&pgid=pcMore");
  // Index 1 is the last valid one for the admin, as index 2 was refused above; the clerk was
  // refused this same sheet.
  ASSERT_EQ(R.Status, 222) << R.Body;
  EXPECT_EQ(R.Body, "");
  const std::string Page = B->Get("/demo/?fm=2&rec=1").Body;
  EXPECT_TRUE(Has(Page, "id=pcMore data-tabindex=1")) << Page;
  // tsDelivery is the sheet at index 0, so with tab 1 in front its content must be there but not
  // displayed.
  EXPECT_TRUE(Has(Page, "<div id=tsDelivery style=\"display: none;\"")) << Page;

  // A sheet hidden since (by a script) has no tab to switch to.
  const std::string Again = FreshOf(Page);
  {
    auto S = SessionOf(*B);
    // Reaches into the running server for this session's own copy of the form, at form 2 and
    // record 1. The cast gives null if the component is absent or no tab sheet, which the check
    // below turns into a plain failure.
    auto* Sheet = dynamic_cast<kx::TkxTabSheet*>(
        S->FindRecordSet(2, 1, 0)->OwnForm()->FindComponent("tsDelivery"));
    ASSERT_NE(Sheet, nullptr);
    Sheet->SetTabVisible(false);
  }
  // Index 0 is within the range of sheets and the token is current, so the hidden tab is the only
  // ground left for the refusal.
  R = B->Post(Url, "index=0&fresh=" + Again + "&pgid=pcMore");
  EXPECT_EQ(ErrorText(R), "Invalid index value.") << R.Body;
}

} // namespace
} // namespace kxtest
