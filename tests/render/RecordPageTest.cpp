// The record page on real sessions: the demo database as its administrator
// and its clerk, and the store design for a simple form. Each suite shares
// one database; every case frees the record sets it opened.
#include "data/StoreSession.h"

#include "TextChecks.h"
#include "base/AppPaths.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "model/KxForm.h"
#include "model/RecordSetPort.h"
#include "render/HtmlShow.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>

namespace kx::test {
namespace {

using kxtest::Has;

std::string Attr(const std::string& Html, const std::string& Name) {
  std::smatch M;
  if (std::regex_search(Html, M, std::regex(" " + Name + "=([^ >]*)"))) return M[1];
  return "";
}

// Serves the page templates of the source tree from the scratch program
// folder the session's fixture set.
void CopyTemplates() {
  namespace fs = std::filesystem;
  fs::create_directories(GetHtmlPath());
  fs::copy(std::string(KX_SOURCE_DIR) + "/html", GetHtmlPath(),
           fs::copy_options::overwrite_existing | fs::copy_options::recursive);
}

class RecordPage : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Demo = new TStoreSession(1, "demo");
    CopyTemplates();
  }
  static void TearDownTestSuite() {
    delete Demo;
    Demo = nullptr;
  }
  void TearDown() override {
    S().FormRecordSets().Clear();
    S().PageNotice.clear();
    S().RoleId = 1;
  }
  static TSession& S() { return Demo->Session(); }
  // The page of the address given, as the role given sees it.
  std::string Show(int32_t Role, int32_t FormId, int32_t RecId, int32_t TableId = 0,
                   int32_t Row = 0) {
    S().RoleId = Role;
    S().FormId = FormId;
    S().RecId = RecId;
    S().TableId = TableId;
    S().Row = Row;
    THtmlShow H;
    H.Session = &S();
    std::string Html;
    H.ShowEditForm(Html);
    LastCode = H.Code;
    return Html;
  }
  static TStoreSession* Demo;
  int32_t LastCode = 0;
};
TStoreSession* RecordPage::Demo = nullptr;

TEST_F(RecordPage, ButtonsStateAndFieldsFollowTheRole) {
  const struct {
    const char* Name;
    int32_t Role, FormId;
    bool Ok, Delete, Duplicate, CreditLimit;
    const char* Cancel;
    const char* StateImage;
    const char* State;
  } Cases[] = {
      {"admin's customer", 1, 2, true, true, true, true, "cancel.svg", "editrec", "edit"},
      {"clerk's customer", 2, 2, true, false, true, false, "cancel.svg", "editrec", "edit"},
      {"clerk's product (read-only)", 2, 4, false, false, false, true, "back.svg", "viewrec",
       "view"},
  };
  for (const auto& C : Cases) {
    std::string Html = Show(C.Role, C.FormId, 1);
    EXPECT_EQ(LastCode, 200) << C.Name;
    EXPECT_EQ(Has(Html, "id=okbn aria-label=\"Save\" onclick=\"okClick()\""), C.Ok) << C.Name;
    EXPECT_EQ(Has(Html, "id=delbn"), C.Delete) << C.Name;
    EXPECT_EQ(Has(Html, "id=dupbn"), C.Duplicate) << C.Name;
    EXPECT_TRUE(Has(Html, "onclick=\"cancelClick()\"><img src=\"/img/" + std::string(C.Cancel)))
        << C.Name;
    EXPECT_TRUE(Has(Html, "<span id=pagetitle role=heading aria-level=1><img src=\"/img/" +
                              std::string(C.StateImage) + ".svg\" alt=\"\">"))
        << C.Name;
    EXPECT_EQ(Attr(Html, "data-state"), C.State) << C.Name;
    EXPECT_EQ(Attr(Html, "data-parent-state"), "none") << C.Name;
    // The menu (reports, Exit) is on every record page.
    EXPECT_TRUE(Has(Html, "id=menubn")) << C.Name;
    if (C.FormId == 2) {
      EXPECT_TRUE(Has(Html, "Corner Café")) << C.Name;
      EXPECT_EQ(Has(Html, "id=f205"), C.CreditLimit) << C.Name;
      // The customer's print templates.
      EXPECT_TRUE(Has(Html, "id=printbn")) << C.Name;
      EXPECT_TRUE(Has(Html, "onclick=\"templateClick(this)\">customer</a>")) << C.Name;
      EXPECT_TRUE(Has(Html, "<span id=pagetitle role=heading aria-level=1><img src=\"/img/editrec"
                            ".svg\" alt=\"\">Customer</span>"))
          << C.Name;
    }
    TSsRecordSet* RS = S().FindRecordSet(C.FormId, 1, 0);
    ASSERT_NE(RS, nullptr) << C.Name;
    EXPECT_EQ(RS->ShownState, C.Ok ? int32_t(dsEdit) : int32_t(dsBrowse)) << C.Name;
    EXPECT_EQ(RS->ShownRecId, 1) << C.Name;
    S().FormRecordSets().Clear();
  }
}

TEST_F(RecordPage, MissingFormsAndRecordsLeaveNoRecordSet) {
  const struct {
    const char* Name;
    int32_t FormId, RecId, TableId, Row;
    int32_t Code;
    const char* Text;
  } Cases[] = {
      {"no such form", 99, 1, 0, 0, 404, "Form not found"},
      {"a sub-form by its own id", 3, 1, 0, 0, 404, "Form not found"},
      {"a sub-form of another form", 4, 1, 3, 1, 404, "Form not found"},
      {"no such record", 2, 99999, 0, 0, 404, "Record not found"},
  };
  for (const auto& C : Cases) {
    std::string Html = Show(1, C.FormId, C.RecId, C.TableId, C.Row);
    EXPECT_EQ(LastCode, C.Code) << C.Name;
    EXPECT_TRUE(Has(Html, C.Text)) << C.Name;
    EXPECT_EQ(S().FormRecordSets().Count(), 0) << C.Name;
  }
  // The clerk may not view the cities.
  std::string Html = Show(2, 1, 1);
  EXPECT_EQ(LastCode, 200);
  EXPECT_TRUE(Has(Html, "have been restricted")) << Html;
  EXPECT_EQ(S().FormRecordSets().Count(), 0);
}

TEST_F(RecordPage, SubFormRowsRedirectWithTheirNotices) {
  // No main record open: back to the main record, no notice.
  std::string Html = Show(1, 2, 1, 3, 1);
  EXPECT_EQ(Html, RefreshPageText("?fm=2&rec=1"));
  EXPECT_EQ(S().TableId, 0);
  EXPECT_EQ(S().PageNotice, "");

  Show(1, 2, 1);
  Html = Show(1, 2, 1, 3, 777);
  EXPECT_EQ(Html, RefreshPageText("?fm=2&rec=1"));
  EXPECT_EQ(S().TableId, 0);
  EXPECT_EQ(S().Row, 0);
  EXPECT_TRUE(Has(S().PageNotice, "No subform record was found"));
  // The next page shows the notice once, in a visible errors block.
  Html = Show(1, 2, 1);
  EXPECT_TRUE(Has(Html, "<div id=errs class=errs role=alert>No subform record was found")) << Html;
  Html = Show(1, 2, 1);
  EXPECT_TRUE(Has(Html, "<div id=errs class=errs role=alert style=\"display:none;\"></div>"))
      << Html;

  // A row being edited keeps the page on it.
  Show(1, 2, 1);
  Html = Show(1, 2, 1, 3, 1);
  EXPECT_EQ(LastCode, 200);
  EXPECT_EQ(Attr(Html, "data-state"), "edit");
  EXPECT_EQ(Attr(Html, "data-parent-state"), "edit");
  Html = Show(1, 2, 1, 3, 2);
  EXPECT_EQ(Html, RefreshPageText("?fm=2&rec=1&tbl=3&row=1"));
  EXPECT_EQ(S().Row, 1);
  EXPECT_TRUE(Has(S().PageNotice, "You have not finished editing this record yet."));
}

// A row's page says whose row it is: its main record's name by the main
// form's list column that names its rows. The tree form's list shows where
// each town stands.
TEST_F(RecordPage, ARowNamesItsMainRecordAndATreeListItsPaths) {
  Show(1, 2, 1);
  std::string Html = Show(1, 2, 1, 3, 1);
  EXPECT_EQ(LastCode, 200);
  EXPECT_TRUE(Has(Html, "<title>Order line of Corner Café</title>")) << Html;
  EXPECT_TRUE(Has(Html, "alt=\"\">Order line of Corner Café</span>")) << Html;
  // The main record's own page keeps its caption.
  Html = Show(1, 2, 1);
  EXPECT_TRUE(Has(Html, "<title>Customer</title>"));
  S().FormRecordSets().Clear();

  S().FormId = 1;
  THtmlShow H;
  H.Session = &S();
  std::string List;
  H.ShowForm(List);
  EXPECT_TRUE(Has(List, "<td><span class=treepath>North / Riverton / </span>Old Town</td>"))
      << List;
  EXPECT_TRUE(Has(List, "<td><span class=treepath>South / </span>Lakeside</td>"));
  EXPECT_TRUE(Has(List, "<td>North</td>"));
  EXPECT_TRUE(Has(List, "alt=\"Edit Old Town, row "));
}

TEST_F(RecordPage, EachRenderingGivesANewToken) {
  std::string First = Show(1, 2, 1);
  std::string Second = Show(1, 2, 1);
  const std::string A = Attr(First, "data-fresh"), B = Attr(Second, "data-fresh");
  ASSERT_FALSE(A.empty());
  EXPECT_NE(A, B);
  EXPECT_EQ(S().FindRecordSet(2, 1, 0)->Fresh, std::stoll(B));
  EXPECT_EQ(S().FormRecordSets().Count(), 1) << "the second page reuses the record set";
}

TEST_F(RecordPage, ShowFormEventMayRedirect) {
  TSsRecordSet& RS = S().AddRecordSet(Demo->Design(2));
  RS.OpenRecord(2);
  TkxForm& Form = *RS.OwnForm();
  Form.OnShowForm = [&](TkxComponent*) { Form.GotoUrl("?fm=4&rec=1", gtoDefault); };
  EXPECT_EQ(Show(1, 2, 2), RefreshPageText("?fm=4&amp;rec=1"));
  Form.OnShowForm = nullptr;
  EXPECT_EQ(Attr(Show(1, 2, 2), "data-fresh").empty(), false);
}

// An action list that stopped for the browser resumes when the page opens
// again: a redirect it sets makes the page a redirect page, and a run that
// ends frees the runner.
class TStoppedList : public IActionRunner {
public:
  TStoppedList(TSsRecordSet& RS, std::string Url, bool StopsAgain)
      : FRS(RS), FUrl(std::move(Url)), FStopsAgain(StopsAgain) {}
  void Load(std::string_view) override {}
  void Run(Variant&) override {
    ++Runs;
    if (!FUrl.empty()) FRS.OwnForm()->GotoUrl(FUrl, gtoDefault);
  }
  bool Resuming() const override { return FStopsAgain && Runs == 0; }
  int Runs = 0;

private:
  TSsRecordSet& FRS;
  std::string FUrl;
  bool FStopsAgain;
};

TEST_F(RecordPage, AStoppedActionListResumes) {
  const struct {
    const char* Name;
    std::string Url;
    bool Redirect;
  } Cases[] = {
      {"the list goes on to a URL", "?fm=4&rec=2", true},
      {"the list ends", "", false},
  };
  for (const auto& C : Cases) {
    TSsRecordSet& RS = S().AddRecordSet(Demo->Design(2));
    RS.OpenRecord(1);
    auto Runner = std::make_shared<TStoppedList>(RS, C.Url, false);
    RS.ActionRunner = Runner;
    RS.GotoUrl = "?stale";
    std::string Html = Show(1, 2, 1);
    EXPECT_EQ(Runner->Runs, 1) << C.Name;
    EXPECT_EQ(Html == RefreshPageText("?fm=4&amp;rec=2"), C.Redirect) << C.Name << ": " << Html;
    EXPECT_EQ(RS.ActionRunner, nullptr) << C.Name << ": a finished run is freed";
    S().FormRecordSets().Clear();
  }
}

// A message box of the list still waits for its answer: the page shows it
// again and the list stays stopped until the answer comes.
TEST_F(RecordPage, APendingMessageBoxKeepsTheListStopped) {
  TSsRecordSet& RS = S().AddRecordSet(Demo->Design(2));
  RS.OpenRecord(1);
  auto Runner = std::make_shared<TStoppedList>(RS, "?fm=4&rec=2", true);
  RS.ActionRunner = Runner;
  RS.ShowMessage("Wait", "Answer me", mtConfirmation, TMsgDlgButtons{mbYes, mbNo});
  RS.MsgInfo.FromAction = true;
  std::string Html = Show(1, 2, 1);
  EXPECT_EQ(Runner->Runs, 0);
  EXPECT_EQ(RS.ActionRunner, Runner);
  std::smatch M;
  ASSERT_TRUE(std::regex_search(
      Html, M, std::regex("<script id=\"\\$msginfo\" type=\"application/json\">([^<]*)</script>")))
      << Html;
  const nlohmann::json Box = nlohmann::json::parse(M[1].str());
  EXPECT_EQ(Box, nlohmann::json::parse(
                     R"({"type":3,"msg":"Answer me","title":"Wait","buttons":["yes","no"]})"));
}

TEST_F(RecordPage, FailuresGiveTheErrorPageEscaped) {
  TSsRecordSet& RS = S().AddRecordSet(Demo->Design(2));
  RS.OpenRecord(3);
  TkxForm& Form = *RS.OwnForm();
  // The server's own failure, whose text the page shows (a library's text
  // reaches the page only as a numbered server error).
  Form.OnShowForm = [](TkxComponent*) { throw Exception("bad <b>value</b>"); };
  std::string Html = Show(1, 2, 3);
  EXPECT_EQ(LastCode, 99);
  EXPECT_TRUE(Has(Html, "bad &lt;b&gt;value&lt;/b&gt;")) << Html;
}

TEST(SimpleRecordPage, ShowsOnlyTheMenuButton) {
  TStoreSession Store;
  CopyTemplates();
  TSession& S = Store.Session();
  auto Show = [&](int32_t RecId, int32_t& Code) {
    S.FormId = 5;
    S.RecId = RecId;
    S.TableId = 0;
    S.Row = 0;
    THtmlShow H;
    H.Session = &S;
    std::string Html;
    H.ShowEditForm(Html);
    Code = H.Code;
    return Html;
  };
  int32_t Code = 0;
  EXPECT_EQ(Show(2, Code), RefreshPageText("?fm=5&rec=1"));
  std::string Html = Show(1, Code);
  EXPECT_EQ(Code, 200);
  EXPECT_TRUE(Has(Html, "id=menubn")) << Html;
  for (const char* Absent : {"id=okbn", "id=cancelbn", "id=delbn", "id=dupbn", "rec.svg"})
    EXPECT_FALSE(Has(Html, Absent)) << Absent;
  EXPECT_EQ(Attr(Html, "data-state"), "simple");
  EXPECT_EQ(Attr(Html, "data-parent-state"), "none");
}

} // namespace
} // namespace kx::test
