// The form list page on a real database: the pager's window and disabled
// buttons, header sort marks and alignment rules, every cell kind with
// its escaping, colouring, thumbnails in the session's cache folder, the
// buttons and icons each role's rights allow, the pages answered instead
// of a list, and lists rendered while another session changes the shared
// sort list.
#include "render/ListsFixture.h"

#include "base/CompilerQuirks.h"
#include "data/Session.h"
#include "model/FormManager.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "render/HtmlShow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace kx {
namespace {

// The pager in short: "[|<]" a button, "-" after it when disabled, "(N)"
// the current page; each button's target page after "=".
std::string PagerSummary(const std::string& Html) {
  static const std::regex Item(
      R"(<button type=button aria-label="[^"]*" onclick="location.href='\?fm=1&pg=(-?\d+)'"( disabled )?>([^<]*)</button>|<span aria-current=page><span class=sr-only>Page </span>(\d+)</span>)");
  std::string S;
  for (auto It = std::sregex_iterator(Html.begin(), Html.end(), Item); It != std::sregex_iterator();
       ++It) {
    const std::smatch& M = *It;
    if (!S.empty()) S += ' ';
    if (M[4].matched) {
      KX_GCC12_NO_FALSE_RESTRICT_BEGIN
      S += "(" + M[4].str() + ")";
      KX_GCC12_NO_FALSE_RESTRICT_END
      continue;
    }
    std::string Text = M[3].str();
    if (Text == "|&lt;" || Text == "&lt;" || Text == "&gt;" || Text == "&gt;|")
      S += "[" + Text + "=" + M[1].str() + "]";
    else
      S += Text;
    if (M[2].matched) S += "-";
  }
  return S;
}

// The cells of each row of the page's table body, in order.
std::vector<std::vector<std::string>> BodyRows(const std::string& Html) {
  std::vector<std::vector<std::string>> Rows;
  size_t Body = Html.find("<tbody>");
  size_t End = Html.find("</tbody>");
  if (Body == std::string::npos || End == std::string::npos) return Rows;
  std::string T = Html.substr(Body + 7, End - Body - 7);
  static const std::regex Row("<tr[^>]*>(.*?)</tr>");
  static const std::regex Cell("<td>(.*?)</td>");
  for (auto R = std::sregex_iterator(T.begin(), T.end(), Row); R != std::sregex_iterator(); ++R) {
    std::string Inner = (*R)[1].str();
    std::vector<std::string> Cells;
    for (auto C = std::sregex_iterator(Inner.begin(), Inner.end(), Cell);
         C != std::sregex_iterator(); ++C)
      Cells.push_back((*C)[1].str());
    Rows.push_back(Cells);
  }
  return Rows;
}

size_t Count(const std::string& Text, const std::string& Part) {
  size_t N = 0;
  for (size_t P = Text.find(Part); P != std::string::npos; P = Text.find(Part, P + 1))
    ++N;
  return N;
}

class FormList : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Db = new test::TListsDatabase(); }
  static void TearDownTestSuite() {
    delete Db;
    Db = nullptr;
  }

  // The list page of FormId on Page for a session of the role.
  static std::string Show(int32_t Role, int32_t FormId, int32_t Page = 1, int* Code = nullptr,
                          TSession** Kept = nullptr) {
    static int N = 0;
    auto S = Db->NewSession(Role, "list" + std::to_string(++N));
    S->FormId = FormId;
    S->Page = Page;
    THtmlShow H;
    H.Session = S.get();
    std::string Html;
    H.ShowForm(Html);
    if (Code) *Code = H.Code;
    if (Kept) *Kept = S.release();
    return Html;
  }

  static test::TListsDatabase* Db;
};

test::TListsDatabase* FormList::Db = nullptr;

struct TPagerCase {
  const char* Name;
  int64_t Records;
  int64_t Page;
  const char* Expected;
};

TEST_F(FormList, PagerWindowsAndDisabledButtons) {
  const TPagerCase Cases[] = {
      {"TenPagesOnTheFirst", 200, 1, "[|&lt;=1]- [&lt;=0]- (1) 2 3 4 5 [&gt;=2] [&gt;|=10]"},
      {"TenPagesOnTheFifth", 200, 5, "[|&lt;=1] [&lt;=4] 3 4 (5) 6 7 [&gt;=6] [&gt;|=10]"},
      {"TenPagesOnTheNinth", 200, 9, "[|&lt;=1] [&lt;=8] 5 6 7 8 (9) 10 [&gt;=10] [&gt;|=10]"},
      {"TenPagesOnTheLast", 200, 10, "[|&lt;=1] [&lt;=9] 5 6 7 8 9 (10) [&gt;=11]- [&gt;|=10]-"},
      {"TwentyRecordsNoPager", 20, 1, ""},
      {"TwentyOneRecordsTwoPages", 21, 1, "[|&lt;=1]- [&lt;=0]- (1) 2 [&gt;=2] [&gt;|=2]"},
      {"APageBeyondTheLast", 21, 7, "[|&lt;=1] [&lt;=6] 1 2 [&gt;=8] [&gt;|=2]"},
  };
  auto S = Db->NewSession(1, "pager");
  S->FormId = 1;
  THtmlShow H;
  H.Session = S.get();
  for (const TPagerCase& C : Cases)
    EXPECT_EQ(PagerSummary(H.GetPager(C.Records, C.Page, 20)), C.Expected) << C.Name;
  EXPECT_EQ(H.GetPager(40, 1, 20).substr(0, 96),
            "<button type=button aria-label=\"First page\" onclick=\"location.href='?fm=1&pg=1'\" "
            "disabled >|&lt;");
  // Every button is named for a screen reader, the arrows by what they do.
  const std::string Fifth = H.GetPager(200, 5, 20);
  for (const char* Name : {"aria-label=\"First page\" onclick=\"location.href='?fm=1&pg=1'",
                           "aria-label=\"Previous page\" onclick=\"location.href='?fm=1&pg=4'",
                           "aria-label=\"Page 3\" onclick=\"location.href='?fm=1&pg=3'",
                           "aria-label=\"Next page\" onclick=\"location.href='?fm=1&pg=6'",
                           "aria-label=\"Last page\" onclick=\"location.href='?fm=1&pg=10'"})
    EXPECT_NE(Fifth.find(Name), std::string::npos) << Name;
}

TEST_F(FormList, HeadersShowSortMarksCaptionsAndAlignmentRules) {
  std::string Html = Show(1, 1);
  // Amount is the first sort column, Name the second, Done the third;
  // Done's title is one blank, so its field name stands in.
  EXPECT_NE(Html.find("<th aria-sort=descending><span data-fid=103 role=button tabindex=0 "
                      "onclick=\"headerClick()\" class=sort data-order=1><img sr"
                      "c=\"/img/down-sort.svg\" alt=\"\">Amount</span></th>"),
            std::string::npos);
  EXPECT_NE(Html.find("<th aria-sort=ascending><span data-fid=101 role=button tabindex=0 "
                      "onclick=\"headerClick()\" class=sort data-order=0>2<img s"
                      "rc=\"/img/up-sort.svg\" alt=\"\">Name &lt;n&gt;</span></th>"),
            std::string::npos);
  EXPECT_NE(Html.find("<th aria-sort=ascending><span data-fid=102 role=button tabindex=0 "
                      "onclick=\"headerClick()\" class=sort data-order=0>3<img s"
                      "rc=\"/img/up-sort.svg\" alt=\"\">Done</span></th>"),
            std::string::npos);
  EXPECT_NE(Html.find("<th><span data-fid=104 role=button tabindex=0 onclick=\"headerClick()\">At</"
                      "span></th>"),
            std::string::npos);
  // Hidden, zero-width and stale columns take no header.
  for (const char* Gone : {"Hidden notes", "Zero width", "Gone"})
    EXPECT_EQ(Html.find(Gone), std::string::npos) << Gone;
  // The icon column and ten shown columns, three of them sorted.
  EXPECT_EQ(Count(Html, "<th>"), 8u);
  EXPECT_EQ(Count(Html, "<th aria-sort="), 3u);
  // Name, the first column of text, stays in view when the list scrolls
  // sideways: one rule for its cells, at most half the box wide, its header
  // above the other headers.
  EXPECT_NE(Html.find("div.data td:nth-child(2), div.data th:nth-child(2) { position: sticky; "
                      "left: 0; max-width: 50vw; max-width: 50cqi; overflow-wrap: break-word; "
                      "}\ndiv.data th:nth-child(2) { z-index: 2; }"),
            std::string::npos);
  EXPECT_EQ(Count(Html, "position: sticky"), 1u);
  // The hidden column before Amount does not shift the rules.
  EXPECT_NE(
      Html.find("div.data td:nth-child(4), div.data th:nth-child(4) { text-align: right; vertical"
                "-align: middle; }"),
      std::string::npos);
  EXPECT_NE(
      Html.find("div.data td:nth-child(6), div.data th:nth-child(6) { text-align: center; vertica"
                "l-align: bottom; }"),
      std::string::npos);
  EXPECT_NE(Html.find("<title>All items</title>"), std::string::npos);
}

TEST_F(FormList, EveryCellKindIsWrittenAndEscaped) {
  TSession* Kept = nullptr;
  std::string Html = Show(1, 1, 1, nullptr, &Kept);
  std::unique_ptr<TSession> S(Kept);
  auto Rows = BodyRows(Html);
  ASSERT_EQ(Rows.size(), 20u);
  // Sorted by Amount descending: item 1 first.
  const std::string Thumb = S->GetCachePath(true) + "1-1-108t.png";
  const std::vector<std::string> First = {
      // The row's icons named with the row's name, the first column of text,
      // and its number in the list.
      "<a href=\"?fm=1&rec=1\"><img src=\"/img/edit.svg\" alt=\"Edit &lt;b&gt;Tom &amp; &quot;Jer"
      "ry&quot;&lt;/b&gt; &#91;title], row 1\"></a><img src=\"/img/delrow.svg\" class=del tabindex"
      "=-1 role=button alt=\"Delete &lt;b&gt;Tom &amp; &quot;Jerry&quot;&lt;/b&gt; &#91;title], ro"
      "w 1\">",
      "&lt;b&gt;Tom &amp; &quot;Jerry&quot;&lt;/b&gt; &#91;title]",
      "hush",
      "1 234,50",
      "&lt;b&gt;yes&lt;/b&gt;", // a check box's text is text too
      "13:45",
      "&lt;i&gt;Fancy&lt;/i&gt; &#91;content]",
      "Doc &lt;1&gt;",
      "<img class=\"thumb\" src=\"" + Thumb + "\" width=16px height=16 alt=\"\">",
      "line one<br>line &lt;two&gt;",
      "7,0",
  };
  EXPECT_EQ(Rows[0], First);
  // Item 21 (amount 210): no picture, no file, no time, unchecked.
  const std::vector<std::string> Plain = {
      "<a href=\"?fm=1&rec=21\"><img src=\"/img/edit.svg\" alt=\"Edit Item 21, row 2\"></a><img "
      "src="
      "\"/img/delrow.svg\" class=del tabindex=-1 role=button alt=\"Delete Item 21, row 2\">",
      "Item 21",
      "",
      "210,00",
      "no",
      "",
      "Plain",
      "",
      "",
      "",
      "1,5"};
  EXPECT_EQ(Rows[1], Plain);
  EXPECT_TRUE(std::filesystem::exists(S->GetCachePath(false) + "1-1-108t.png"));
  // The placeholders the escaped texts name are filled only where the
  // template has them.
  EXPECT_EQ(Count(Html, "<title>"), 1u);
}

TEST_F(FormList, RowsTakeTheirColouringClassAndRules) {
  std::string Html = Show(1, 1);
  EXPECT_NE(Html.find(".fm1tr0 td {background-color:#FF0000;}"), std::string::npos);
  EXPECT_NE(Html.find("<tr class=fm1tr0><td>"), std::string::npos);
  EXPECT_EQ(Count(Html, "class=fm1tr0>"), 1u); // only item 1 is above 1000
}

TEST_F(FormList, PagesBeyondTheFirstAndBeyondTheLast) {
  std::string Second = Show(1, 1, 2);
  auto Rows = BodyRows(Second);
  ASSERT_EQ(Rows.size(), 1u);
  EXPECT_EQ(Rows[0][1], "Item 02");
  EXPECT_NE(Second.find("<span aria-current=page><span class=sr-only>Page </span>2</span>"),
            std::string::npos);
  // A page number at the top of its range neither wraps the skip nor the
  // next page's number.
  std::string Far = Show(1, 1, 2147483647);
  EXPECT_TRUE(BodyRows(Far).empty());
  EXPECT_NE(Far.find("&pg=2147483648'"), std::string::npos);
  size_t Pager = Far.find("<nav class=\"pages\" data-label=\"pages\">");
  ASSERT_NE(Pager, std::string::npos);
  std::string Buttons = Far.substr(Pager, Far.find("</nav>", Pager) - Pager);
  EXPECT_EQ(Buttons.find("aria-current"), std::string::npos) << Buttons; // no current page
}

TEST_F(FormList, ButtonsBlockAndFilterMenu) {
  std::string Html = Show(1, 1);
  EXPECT_NE(
      Html.find("<button id=addbn type=button aria-label=\"Add\" onclick=\"formAdd(1)\"><img src="
                "/img/add.svg alt=\"\"></button><button id=fltbn type=button aria-label=\"Filter"
                "\" aria-haspopup=menu aria-expanded=false aria-controls=filters onclick=\"filterC"
                "lick(this)\"><img src=\"/img/filter.svg\" alt=\"\"></button><button id=menubn ty"
                "pe=button aria-label=\"Menu\" onclick=\"menuClick(this)\"><img src=\"/img/menu.sv"
                "g\" alt=\"\"></button><span id=pagetitle role=heading aria-level=1>All items</spa"
                "n>"),
      std::string::npos);
  // The form, then its sub-forms by caption (Attachments before Lines),
  // then the saved filters, all as text.
  EXPECT_NE(
      Html.find("<div id=filters class=filters role=menu aria-labelledby=fltbn><a role=menuitem "
                "tabindex=-1 href=\"?fm=1&flt=1\">All items</a><a role=menuitem tabindex=-1 href=\""
                "?fm=1&flt=5\">Parts &amp; pieces</a><a role=menuitem tabindex=-1 href=\"?fm=1&flt"
                "=2\">Lines</a><hr><a role=menuitem tabindex=-1 href=\"?fm=1&fltpr=0\">Open items<"
                "/a><a role=menuitem tabindex=-1 href=\"?fm=1&fltpr=1\">A &lt; B</a><hr><a role=me"
                "nuitem tabindex=-1 href=\"?fm=1&fltclr\">Clear all filters</a></div>"),
      std::string::npos);
  // Kinds has no saved filters and no sub-forms.
  std::string Kinds = Show(1, 3);
  EXPECT_NE(
      Kinds.find("<div id=filters class=filters role=menu aria-labelledby=fltbn><a "
                 "role=menuitem tabindex=-1 href=\"?fm=3&flt=3\">Kinds</a><hr><a "
                 "role=menuitem tabindex=-1 href=\"?fm=3&fltclr\">Clear all filters</a></div>"),
      std::string::npos);
}

struct TRightsCase {
  const char* Name;
  int32_t Role;
  int32_t FormId;
  bool AddButton;
  bool DeleteIcons;
  const char* Icon;
  bool SecretColumn;
};

TEST_F(FormList, ButtonsIconsAndColumnsFollowTheRolesRights) {
  const TRightsCase Cases[] = {
      {"AdminItems", 1, 1, true, true, "edit.svg", true},
      {"ClerkItems", 2, 1, false, false, "edit.svg", false},
      {"AdminKinds", 1, 3, true, false, "edit.svg", false}, // Kinds shows no delete button
      {"ClerkKinds", 2, 3, false, false, "view.svg", false},
  };
  for (const TRightsCase& C : Cases) {
    std::string Html = Show(C.Role, C.FormId);
    EXPECT_EQ(Html.find("id=addbn") != std::string::npos, C.AddButton) << C.Name;
    EXPECT_EQ(Html.find("delrow.svg") != std::string::npos, C.DeleteIcons) << C.Name;
    EXPECT_NE(Html.find(std::string("<img src=\"/img/") + C.Icon + "\" alt=\""), std::string::npos)
        << C.Name;
    EXPECT_EQ(Html.find("data-fid=109") != std::string::npos, C.SecretColumn) << C.Name;
    EXPECT_EQ(Html.find("hush") != std::string::npos, C.SecretColumn) << C.Name;
  }
  // Without the secret column the At rule moves one column left.
  std::string Clerk = Show(2, 1);
  EXPECT_NE(
      Clerk.find("div.data td:nth-child(5), div.data th:nth-child(5) { text-align: center; vertica"
                 "l-align: bottom; }"),
      std::string::npos);
  EXPECT_EQ(BodyRows(Clerk)[0].size(), 10u);
}

struct TOtherPageCase {
  const char* Name;
  int32_t Role;
  int32_t FormId;
  int Code;
  const char* Text;
};

TEST_F(FormList, PagesAnsweredInsteadOfAList) {
  const TOtherPageCase Cases[] = {
      {"NoForm", 1, 0, 200, "Select any form."},
      {"UnknownForm", 1, 77, 404, "Form not found"},
      {"SubForm", 1, 2, 404, "Form not found"},
      {"AccessDenied", 3, 1, 200, "Your rights to view this form/report have been restricted"},
      {"SimpleForm", 1, 4, 200,
       "<html><head><meta http-equiv=refresh content=\"1;url=?fm=4&rec=1\"></head><body></body>"
       "</html>"},
  };
  for (const TOtherPageCase& C : Cases) {
    int Code = 0;
    std::string Html = Show(C.Role, C.FormId, 1, &Code);
    EXPECT_EQ(Code, C.Code) << C.Name;
    EXPECT_NE(Html.find(C.Text), std::string::npos) << C.Name << "\n" << Html;
    EXPECT_EQ(Html.find("<tbody>"), std::string::npos) << C.Name;
  }
}

// Two sessions render the list while a third changes the shared sort list
// between Amount ascending and descending: every page's header mark and
// its rows' order agree.
TEST_F(FormList, HeaderMarksAndRowOrderAgreeWhileTheSortListChanges) {
  auto Changer = Db->NewSession(1, "sorter");
  const TkxForm* Design = Changer->GetFormMan().FindForm(1);
  ASSERT_TRUE(Design && Design->Grid);
  TkxGrid& Grid = *Design->Grid;
  TkxSortColList Saved;
  Grid.ReadSortCols(Saved);

  std::atomic<bool> Stop{false};
  std::atomic<int> Pages{0}, Mismatches{0};
  auto Reader = [&](int Role, const std::string& Id) {
    auto S = Db->NewSession(Role, Id);
    S->FormId = 1;
    while (!Stop) {
      THtmlShow H;
      H.Session = S.get();
      std::string Html;
      H.ShowForm(Html);
      bool Desc =
          Html.find("data-fid=103 role=button tabindex=0 onclick=\"headerClick()\" class=sort "
                    "data-order=1") != std::string::npos;
      auto Rows = BodyRows(Html);
      // Descending starts with item 1 (1234,50), ascending with item 2 (20,00).
      size_t AmountCell = Role == 1 ? 3 : 2;
      if (Rows.empty() || Rows[0].size() <= AmountCell ||
          Rows[0][AmountCell] != (Desc ? "1 234,50" : "20,00"))
        ++Mismatches;
      ++Pages;
    }
  };
  std::thread A(Reader, 1, "reader-a"), B(Reader, 2, "reader-b");
  for (int I = 0; I < 60; ++I) {
    Grid.ChangeSortCols([I](TkxSortColList& L) {
      L.Clear();
      TkxSortCol* C = L.AddCol();
      C->ColIndex = 3;
      C->Desc = I % 2 == 0;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  while (Pages < 20)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Stop = true;
  A.join();
  B.join();
  Grid.ChangeSortCols([&](TkxSortColList& L) { L.Assign(Saved); });
  EXPECT_EQ(Mismatches, 0) << "of " << Pages << " pages";
}

} // namespace
} // namespace kx
