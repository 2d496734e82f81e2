// The navigation blocks on a design made in memory: the tab strip and the
// menus of roles with and without an interface, the divider rules, the URL
// builders, the period selector, the links to recently edited records, and
// one design's menu rendered for two roles at once.
#include "DesignFixture.h"

#include "data/Session.h"
#include "model/KxForm.h"
#include "render/HtmlShow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <ostream>
#include <string>
#include <thread>

namespace kx {
namespace {

using test::TFixtureDesign;

// Forms: 1 Cities, 2 Customers (records caption "All customers") with its
// sub-form 3 Orders, 4 products (does not open by itself), 5 Ämter, 6 archive
// (a simple form). Reports: 1 Sales, 2 Stock (a query), 3 budget.
// Role 1 sees everything through interface 1; role 5 shares interface 1 but
// may not view products and Sales; role 2 (interface 2, tabs 1 and 2) may
// not view Cities and Sales; role 3 has no interface and may not view
// products; role 4 (interface 3, tabs 1 and 4) may view neither tab.
constexpr std::string_view Roles =
    "<roles><role id=\"1\" intfid=\"1\"/>"
    "<role id=\"2\" intfid=\"2\"><fright form=\"1\" visible=\"0\"/><rright report=\"1\" "
    "visible=\"0\"/></role>"
    "<role id=\"3\" intfid=\"9\"><fright form=\"4\" visible=\"0\"/></role>"
    "<role id=\"4\" intfid=\"3\"><fright form=\"1\" visible=\"0\"/><fright form=\"4\" "
    "visible=\"0\"/><rright report=\"1\" visible=\"0\"/></role>"
    "<role id=\"5\" intfid=\"1\"><fright form=\"4\" visible=\"0\"/><rright report=\"1\" "
    "visible=\"0\"/></role></roles>";

// In a menu, kind 2 is a form, 3 a report, 1 a divider and 0 a submenu with its caption. Interface
// 1 lists its tabs as 2, 4, 1, in neither id nor name order, so the expected strips prove that the
// interface's own order is followed.
constexpr std::string_view Intfs =
    "<intfs><interface id=\"1\"><tab fmid=\"2\"/><tab fmid=\"4\"/><tab fmid=\"1\"/>"
    "<menuitem kind=\"2\" id=\"2\"/><menuitem kind=\"2\" id=\"4\"/><menuitem kind=\"1\"/>"
    "<menuitem kind=\"0\" caption=\"More\"><menuitem kind=\"2\" id=\"1\"/><menuitem kind=\"1\"/>"
    "<menuitem kind=\"3\" id=\"1\"/></menuitem><menuitem kind=\"1\"/><menuitem kind=\"3\" "
    "id=\"3\"/></interface>"
    "<interface id=\"2\"><tab fmid=\"1\"/><tab fmid=\"2\"/></interface>"
    "<interface id=\"3\"><tab fmid=\"1\"/><tab fmid=\"4\"/></interface></intfs>";

void FillDesign(TFixtureDesign& D, std::string_view IntfsXml = Intfs) {
  // The number after the name orders the tabs of a role without an interface: Customers 1, Cities
  // 3, Ämter 4, archive 5. The flag after it tells whether the form opens by itself.
  D.AddForm(1, "Cities", 3, true);
  // The records caption is the text of tabs and menu entries, while the menu without an interface
  // still sorts this form under "Customers".
  D.AddForm(2, "Customers", 1, true).RecordsCaption = "All customers";
  // Orders has the lowest number and opens by itself, yet gets no tab and no menu entry, because
  // its last argument makes it a sub-form of form 2.
  D.AddForm(3, "Orders", 0, true, 2);
  D.AddForm(4, "products", 2, false);
  D.AddForm(5, "Ämter", 4, true);
  // Links to a simple form name its record, so archive appears below as "?fm=6&rec=1".
  D.AddForm(6, "archive", 5, true).ViewType = vtSimpleForm;
  D.AddReport(1, "Sales");
  D.AddReport(2, "Stock", rkQuery);
  D.AddReport(3, "budget");
  D.SetUsers("<users/>", Roles, IntfsXml);
}

// The unselected tabs, joined in the rows below in the order a strip should have. A selected tab
// is written out there, since its span carries the class.
const std::string Tab2 = "<span><a href=\"?fm=2\">All customers</a></span>";
const std::string Tab1 = "<span><a href=\"?fm=1\">Cities</a></span>";
const std::string Tab4 = "<span><a href=\"?fm=4\">products</a></span>";

// A FormId or ReportId of 0 means that none is addressed. UserMonitor asks for the extra tab of
// that page.
struct TTabCase {
  const char* Name;
  int32_t Role, FormId, ReportId;
  bool UserMonitor;
  std::string Tabs;
};
// Rows print as their names (ctest lists them so).
void PrintTo(const TTabCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class Tabs : public ::testing::TestWithParam<TTabCase> {};

TEST_P(Tabs, ShowTheRolesTabsAndTheAddressedPage) {
  const TTabCase& C = GetParam();
  TFixtureDesign D;
  FillDesign(D);
  auto S = D.NewSession(C.Role);
  S->FormId = C.FormId;
  S->ReportId = C.ReportId;
  THtmlShow Show;
  Show.Session = S.get();
  EXPECT_EQ(Show.ShowTabs(C.UserMonitor), C.Tabs);
}

// An addressed page without a tab of its own gets one at the end, marked as selected, provided
// that it exists and the role may view it. Role 3 names interface 9, which the design does not
// have, and so gets the forms that open by themselves. A strip without tabs still holds one span
// with a blank.
INSTANTIATE_TEST_SUITE_P(
    Table, Tabs,
    ::testing::Values(
        TTabCase{"InterfaceTabsMarkTheCurrentForm", 1, 4, 0, false,
                 Tab2 + "<span class=sel><a href=\"?fm=4\">products</a></span>" + Tab1},
        TTabCase{"CurrentFormOutsideTheTabsGetsItsOwn", 1, 6, 0, false,
                 Tab2 + Tab4 + Tab1 + "<span class=sel><a href=\"?fm=6&rec=1\">archive</a></span>"},
        TTabCase{"ForbiddenTabsAreLeftOut", 2, 2, 0, false,
                 "<span class=sel><a href=\"?fm=2\">All customers</a></span>"},
        TTabCase{"ForbiddenCurrentFormGetsNoTab", 2, 1, 0, false, Tab2},
        TTabCase{"ReportTab", 1, 0, 1, false,
                 Tab2 + Tab4 + Tab1 + "<span class=sel><a href=\"?rp=1\">Sales</a></span>"},
        TTabCase{"ForbiddenReportGetsNoTab", 2, 0, 1, false, Tab2},
        TTabCase{"UserMonitorTab", 1, 0, 0, true,
                 Tab2 + Tab4 + Tab1 +
                     "<span class=sel><a href=\"?usermon\">User monitor</a></span>"},
        TTabCase{"WithoutAnInterfaceTheFormsThatOpenThemselves", 3, 0, 0, false,
                 Tab2 + Tab1 + "<span><a href=\"?fm=5\">Ämter</a></span>" +
                     "<span><a href=\"?fm=6&rec=1\">archive</a></span>"},
        TTabCase{"AllTabsForbiddenGiveAnEmptyStrip", 4, 0, 0, false, "<span>&nbsp;</span>"},
        TTabCase{"AFormThatDoesNotExistGetsNoTab", 4, 77, 0, false, "<span>&nbsp;</span>"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The page object gets no session here. The strip keeps its blank span, while the menu is an empty
// string and not an empty list.
TEST(NoDesign, TheTabStripIsEmptyAndThereIsNoMenu) {
  TFixtureDesign D;
  THtmlShow Show;
  EXPECT_EQ(Show.ShowTabs(false), "<span>&nbsp;</span>");
  EXPECT_EQ(Show.ShowSidebar(), "");
}

const std::string Menu1 = "<ul><li><a href=\"?fm=2\">All customers</a></li>"
                          "<li><a href=\"?fm=4\">products</a></li>"
                          "<li><b>More</b><ul><li><a href=\"?fm=1\">Cities</a></li><li><hr></li>"
                          "<li><a href=\"?rp=1\">Sales</a></li></ul></li>"
                          "<li><hr></li><li><a href=\"?rp=3\">budget</a></li></ul>";
// Role 5 uses the same interface as role 1 without products and Sales. With Sales gone, the
// divider before it would end the "More" submenu, so it goes too.
const std::string Menu5 = "<ul><li><a href=\"?fm=2\">All customers</a></li>"
                          "<li><b>More</b><ul><li><a href=\"?fm=1\">Cities</a></li></ul></li>"
                          "<li><hr></li><li><a href=\"?rp=3\">budget</a></li></ul>";

TEST(Menu, TheInterfaceMenuMarksTheAddressedFormAndReport) {
  TFixtureDesign D;
  FillDesign(D);
  auto S = D.NewSession(1);
  THtmlShow Show;
  Show.Session = S.get();
  EXPECT_EQ(Show.ShowSidebar(), Menu1);
  // Form and report are set together, and both entries are marked. The same page object renders
  // again, so the menu has to follow the session's present values and not those of the first call.
  S->FormId = 4;
  S->ReportId = 3;
  EXPECT_EQ(Show.ShowSidebar(),
            "<ul><li><a href=\"?fm=2\">All customers</a></li>"
            "<li class=sel><a class=sel href=\"?fm=4\">products</a></li>"
            "<li><b>More</b><ul><li><a href=\"?fm=1\">Cities</a></li><li><hr></li>"
            "<li><a href=\"?rp=1\">Sales</a></li></ul></li>"
            "<li><hr></li><li class=sel><a class=sel href=\"?rp=3\">budget</a></li></ul>");
}

TEST(Menu, WithoutAnInterfaceFormsAndReportsSortByName) {
  TFixtureDesign D;
  FillDesign(D);
  auto S = D.NewSession(3);
  // Customers is marked and stands third as "All customers", between Cities and Ämter: sorted by
  // the text shown, it would come before archive.
  S->FormId = 2;
  THtmlShow Show;
  Show.Session = S.get();
  // By FormCaption and report name, UTF-8 and ignoring case; products is
  // forbidden, the query and the sub-form are not listed.
  EXPECT_EQ(Show.ShowSidebar(),
            "<ul><li><b>Data</b><ul><li><a href=\"?fm=6&rec=1\">archive</a></li>"
            "<li><a href=\"?fm=1\">Cities</a></li>"
            "<li class=sel><a class=sel href=\"?fm=2\">All customers</a></li>"
            "<li><a href=\"?fm=5\">Ämter</a></li></ul></li>"
            "<li><b>Reports</b><ul><li><a href=\"?rp=3\">budget</a></li>"
            "<li><a href=\"?rp=1\">Sales</a></li></ul></li></ul>");
}

struct TDividerCase {
  const char* Name;
  const char* MenuXml; // the menu of interface 2, which role 2 uses
  const char* Html;
};
// Rows print as their names (ctest lists them so).
void PrintTo(const TDividerCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class MenuDividers : public ::testing::TestWithParam<TDividerCase> {};

TEST_P(MenuDividers, StandOnlyBetweenVisibleItems) {
  const TDividerCase& C = GetParam();
  TFixtureDesign D;
  // This replaces all interfaces of the design with interface 2 alone. Role 2 may view neither
  // form 1 nor report 1, so these two ids serve as the hidden items of the rows.
  FillDesign(D, std::string("<intfs><interface id=\"2\">") + C.MenuXml + "</interface></intfs>");
  auto S = D.NewSession(2);
  THtmlShow Show;
  Show.Session = S.get();
  EXPECT_EQ(Show.ShowSidebar(), C.Html);
}

// The macros expand to string literals, with the id turned into text by "#". Neighbouring literals
// join, so a row such as KX_F(2) KX_DIV is one constant string.
#define KX_F(Id) "<menuitem kind=\"2\" id=\"" #Id "\"/>"
#define KX_R(Id) "<menuitem kind=\"3\" id=\"" #Id "\"/>"
#define KX_DIV "<menuitem kind=\"1\"/>"
const char* const Li2 = "<li><a href=\"?fm=2\">All customers</a></li>";

// A divider shows when something visible stands before it and a plain visible item follows on the
// same level. In the hidden submenu row "Sub" vanishes with its heading, its two neighbouring
// dividers meet, and one line is left between forms 2 and 4. A menu whose items are all hidden
// still gives an empty list, while a menu without items gives no markup.
INSTANTIATE_TEST_SUITE_P(
    Table, MenuDividers,
    ::testing::Values(
        TDividerCase{"DividersAroundAHiddenFormVanish", KX_DIV KX_F(1) KX_DIV KX_F(2),
                     "<ul><li><a href=\"?fm=2\">All customers</a></li></ul>"},
        TDividerCase{"TwoDividersInARowShowOnce", KX_F(2) KX_DIV KX_DIV KX_F(4),
                     "<ul><li><a href=\"?fm=2\">All customers</a></li><li><hr></li>"
                     "<li><a href=\"?fm=4\">products</a></li></ul>"},
        TDividerCase{"NoDividerRightBeforeASubmenuHeading",
                     KX_F(2) KX_DIV "<menuitem kind=\"0\" caption=\"Sub\">" KX_R(3) "</menuitem>",
                     "<ul><li><a href=\"?fm=2\">All customers</a></li><li><b>Sub</b><ul>"
                     "<li><a href=\"?rp=3\">budget</a></li></ul></li></ul>"},
        TDividerCase{"ATrailingDividerVanishes", KX_F(2) KX_DIV,
                     "<ul><li><a href=\"?fm=2\">All customers</a></li></ul>"},
        TDividerCase{"AHiddenSubmenuLeavesOneDivider",
                     KX_F(2) KX_DIV "<menuitem kind=\"0\" caption=\"Sub\">" KX_F(1)
                         KX_R(1) "</menuitem>" KX_DIV KX_F(4),
                     "<ul><li><a href=\"?fm=2\">All customers</a></li><li><hr></li>"
                     "<li><a href=\"?fm=4\">products</a></li></ul>"},
        TDividerCase{"FormsAndReportsNotInTheDesignAreLeftOut", KX_F(77) KX_R(78) KX_F(2),
                     "<ul><li><a href=\"?fm=2\">All customers</a></li></ul>"},
        TDividerCase{"ALevelWithNothingVisible", KX_F(1) KX_DIV, "<ul></ul>"},
        TDividerCase{"AnEmptyMenu", "", ""}),
    [](const auto& Info) { return std::string(Info.param.Name); });

#undef KX_F
#undef KX_R
#undef KX_DIV

// The design's menu is shared by every session of the design; what a role
// sees of it must never leak into another role's rendering.
TEST(Menu, TwoRolesRenderOneDesignsMenuAtOnce) {
  TFixtureDesign D;
  FillDesign(D);
  auto S1 = D.NewSession(1);
  auto S5 = D.NewSession(5);
  // Both threads count into this, hence the atomic. They only count, and the check waits until
  // they have ended.
  std::atomic<int> Wrong{0};
  auto Render = [&](TSession* S, const std::string& Expected) {
    for (int I = 0; I < 2000; ++I) {
      // A new page object for each pass leaves the design's menu as the thing the two threads
      // share.
      THtmlShow Show;
      Show.Session = S;
      if (Show.ShowSidebar() != Expected) ++Wrong;
    }
  };
  // The two expected menus differ, so a leak shows whichever way it goes: products in role 5's
  // menu, or products missing from role 1's.
  std::thread A(Render, S1.get(), Menu1);
  std::thread B(Render, S5.get(), Menu5);
  // Both threads use the lambda's captured counter and the sessions, so they must be joined before
  // these go out of scope.
  A.join();
  B.join();
  EXPECT_EQ(Wrong.load(), 0);
}

TEST(Urls, FromTheSessionAndFromIds) {
  TFixtureDesign D;
  auto S = D.NewSession(1);
  S->FormId = 2;
  S->RecId = 15;
  S->TableId = 3;
  S->Row = 7;
  THtmlShow Show;
  Show.Session = S.get();
  // The level says how many parts the address has: 0 gives none, 2 gives form and record, 4 goes
  // down to the row.
  const char* const Levels[] = {"", "?fm=2", "?fm=2&rec=15", "?fm=2&rec=15&tbl=3",
                                "?fm=2&rec=15&tbl=3&row=7"};
  for (int L = 0; L < 5; ++L)
    EXPECT_EQ(Show.SessionUrl(L), Levels[L]) << "level " << L;
  // Without a session the address is empty at level 2 too.
  EXPECT_EQ(THtmlShow().SessionUrl(2), "") << "no session";

  // Table and row are left out when they are 0, but the record is always written, so record 0
  // gives "&rec=0".
  const struct {
    int32_t Form;
    int64_t Rec;
    int32_t Table;
    int64_t Row;
    const char* Url;
  } Cases[] = {
      {2, 15, 0, 0, "?fm=2&rec=15"},
      {2, 15, 3, 0, "?fm=2&rec=15&tbl=3"},
      {2, 15, 3, 7, "?fm=2&rec=15&tbl=3&row=7"},
      {2, 15, 0, 7, "?fm=2&rec=15"}, // a row only with its table
      {2, 0, 0, 0, "?fm=2&rec=0"},
  };
  for (auto& C : Cases)
    EXPECT_EQ(THtmlShow::RecordUrl(C.Form, C.Rec, C.Table, C.Row), C.Url) << C.Url;
}

TEST(PeriodSelect, MarksTheCurrentDetail) {
  // The argument is the value of the option to mark, counted from 0 for Day, so 2 marks Month.
  EXPECT_EQ(THtmlShow::PeriodSelect(2),
            "<select id=prd aria-label=\"Dates by\"><option value=0>Day</option><option value"
            "=1>Week</option><option value=2 selected>Month</option><option value=3>Quarter</"
            "option><option value=4>Half-Year</option><option value=5>Year</option></select>");
  // No option has the value 7, so the list comes without a mark and the browser picks what to
  // show.
  EXPECT_EQ(THtmlShow::PeriodSelect(7).find("selected"), std::string::npos);
}

TEST(LastEditedLinks, LatestFirstAndEscaped) {
  TFixtureDesign D;
  TkxForm& Form = D.AddForm(2, "Customers", 1, true);
  auto S = D.NewSession(1);
  S->FormId = 2;
  TStringList& Edits = S->GetFormData(Form).LastEdits;
  // The record's id travels in the list's object pointer. It is a number, not an address, and must
  // never be dereferenced.
  Edits.AddObject("Ann <b>", reinterpret_cast<void*>(intptr_t(11)));
  Edits.AddObject("Bob & Co", reinterpret_cast<void*>(intptr_t(12)));
  // A caption that reads like a placeholder. Its opening bracket comes out as &#91;, so filling
  // the page's "[content]" later cannot match it, while the browser still shows a bracket.
  Edits.AddObject("[content]", reinterpret_cast<void*>(intptr_t(13)));
  THtmlShow Show;
  Show.Session = S.get();
  // The list holds the edits oldest first and is rendered from its end: added as 11, 12, 13,
  // linked as 13, 12, 11.
  EXPECT_EQ(Show.LastEditedLinks(Form), "<a href=\"?fm=2&rec=13\">&#91;content]</a>"
                                        "<a href=\"?fm=2&rec=12\">Bob &amp; Co</a>"
                                        "<a href=\"?fm=2&rec=11\">Ann &lt;b&gt;</a>");
}

} // namespace
} // namespace kx
