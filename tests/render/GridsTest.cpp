// Sub-form grids, query grids and report grid rows on the lists database:
// batches of 100 with "More" and the fetch after them, the command bar
// against the footer's add button, icons by the parent record's state and
// the role's rights, read-only queries, the placeholder of an empty query,
// the error box of a query whose colour rule raises (its row and scroll
// events as before), and report rows with their links and closing.
#include "render/ControlsFixture.h"
#include "render/ListsFixture.h"

#include "TextChecks.h"
#include "data/Session.h"
#include "model/FormManager.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "model/ReportManager.h"
#include "render/HtmlShow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace kx {
namespace {

using kxtest::Has;

size_t Count(const std::string& Text, const std::string& Part) {
  size_t N = 0;
  for (size_t P = Text.find(Part); P != std::string::npos; P = Text.find(Part, P + 1))
    ++N;
  return N;
}

// Body rows: every "<tr" but the footer's.
size_t DataRows(const std::string& Html) {
  // Each text subtracted holds one row tag itself, so the difference cannot drop below zero. A
  // grid of 100 rows with a header and a More footer gives 102 - 1 - 1 = 100; bare rows from a
  // fetch have no header to take off.
  return Count(Html, "<tr") - Count(Html, "<tr class=gridbns>") - Count(Html, "<thead><tr>");
}

// A renderer over a record of Items seen by a role, its parent record
// state chosen by the test.
struct TRecordPage {
  // Declared before H, so it is destroyed after it; H points to the session and to the record set
  // the session owns.
  std::unique_ptr<TSession> S;
  test::TStatusRecordSet* RS = nullptr;
  THtmlShow H;

  TRecordPage(test::TListsDatabase& Db, int32_t Role, int64_t RecId, TAccessStatus Status) {
    // Gives each page its own session name, grid1, grid2 and so on, as all tests share one
    // database.
    static int N = 0;
    S = Db.NewSession(Role, "grid" + std::to_string(++N));
    const TkxForm* Design = S->GetFormMan().FindForm(1);
    auto Made = std::make_unique<test::TStatusRecordSet>(*S, nullptr);
    Made->Status = Status;
    Made->InitForm(*Design);
    Made->OpenRecord(RecId);
    // Ownership moves to the session's list; RS stays a plain pointer into it. The cast back is
    // right because the object was made as a TStatusRecordSet above.
    RS = static_cast<test::TStatusRecordSet*>(S->FormRecordSets().Add(std::move(Made)));
    S->FormId = 1;
    S->RecId = int32_t(RecId);
    H.Session = S.get();
    H.RecordSet = RS;
  }
  template <class T>
  T& Control(const std::string& Name) {
    // Null here means either no such name or a control of another type. The exception fails the
    // test with the name, where using a null pointer could end the whole run.
    auto* C = dynamic_cast<T*>(RS->OwnForm()->FindComponent(Name));
    if (!C) throw std::runtime_error("no control " + Name);
    return *C;
  }
  std::string Grid(const std::string& Name, bool Inner = false) {
    return H.RenderGrid(Control<TkxGrid>(Name), Inner);
  }
  std::string Query(const std::string& Name, bool Inner = false) {
    return H.RenderQueryGrid(Control<TkxQueryGrid>(Name), Inner);
  }
  TSsRecordSet& Sub(int32_t Id) { return *RS->Forms().FindForm(Id); }
  TSsRecordSet& Q(int32_t Id) { return *RS->Queries().FindQuery(Id); }
  // To be called after the grid is rendered: the sheet gets a grid's rules only when that grid was
  // shown.
  std::string Css() const { return H.GetStyleSheet(); }
};

// The lists database is made once for the suite and shared by its tests. The row counts below are
// fixed numbers, so a test that changed the stored lines could break the ones run after it.
class Grids : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Db = new test::TListsDatabase(); }
  static void TearDownTestSuite() {
    delete Db;
    Db = nullptr;
  }
  static test::TListsDatabase* Db;
};

test::TListsDatabase* Grids::Db = nullptr;

struct TBatchCase {
  const char* Name;
  int64_t RecId; // item 1 has 100 lines, item 2 101
  size_t FirstBatch;
  size_t AfterHundred;
};

TEST_F(Grids, SubFormRowsComeInBatchesOfAHundred) {
  const TBatchCase Cases[] = {{"ExactlyAHundred", 1, 100, 0}, {"AHundredAndOne", 2, 100, 1}};
  for (const TBatchCase& C : Cases) {
    TRecordPage P(*Db, 1, C.RecId, asOk);
    std::string Html = P.Grid("grdLines");
    EXPECT_EQ(DataRows(Html), C.FirstBatch) << C.Name;
    // Exactly 100 rows still offer "More"; the fetch then brings nothing.
    EXPECT_TRUE(Has(Html, "<tr class=gridbns><td colspan=5><button type=button "
                          "onclick=\"tableFetch(2,false)\">More</button></tbody>"))
        << C.Name << Html.substr(Html.size() - 300);
    // The argument counts the rows already sent. Starting at 100 leaves nothing of 100 lines and
    // one row of 101, and neither answer carries a footer.
    std::string Next = P.H.RenderGridRows(P.Sub(2), 100);
    EXPECT_EQ(DataRows(Next), C.AfterHundred) << C.Name;
    EXPECT_FALSE(Has(Next, "gridbns")) << C.Name;
  }
}

TEST_F(Grids, SubFormGridMarkupHeaderAndRules) {
  TRecordPage P(*Db, 1, 1, asOk);
  std::string Html = P.Grid("grdLines");
  // The command bar shows the append button, so the footer has none.
  EXPECT_EQ(Html.find("<div class=\"gridcmd "), 0u);
  EXPECT_TRUE(Has(Html, "<button type=button onclick=\"tableAdd(2)\" style=\"height: 24px\">"
                        "Append</button></div></div><div id=t2 class=\"grid "));
  EXPECT_EQ(Count(Html, "tableAdd(2)"), 1u);
  EXPECT_TRUE(Has(
      Html, "<table class=grid2 onclick=\"tableClick(event, false)\"><thead><tr><th><span class=sr"
            "-only>Actions</span></th><th "
            "aria-sort=descending><span class=sort><img src=\"/img/down-sort.svg\" alt=\"\">Qt"
            "y</span></th><th><sp"
            "an>Flag</span></th><th><span>Shot</span></th><th><span>Note</span></th></tr></th"
            "ead><tbody>"));
  // The headers carry no field id, so unlike those of a query grid they offer no sorting by click;
  // the hidden column leaves no trace.
  EXPECT_FALSE(Has(Html, "data-fid"));
  EXPECT_FALSE(Has(Html, "Hidden note"));
  // The current row is selected and keeps its colour class aside; rows
  // are sorted by Qty descending.
  EXPECT_TRUE(Has(
      Html,
      // The edit icon first, the row's stop; both named with the row.
      "<tbody><tr class=sel data-old-class=fm2tr0><td><img class=edit tabindex=0 role=button "
      "src=\"/"
      "img/edit.svg\" alt=\"Edit line 100, row 1\"><img class=del tabindex=-1 role=button src=\"/i"
      "mg/delrow.svg\" alt=\"Delete line 100, row 1\"><td>100,0</td><td>off</td><td></td><td>line "
      "100</td></tr><t"
      "r><td>"));
  // The icons take the first cell, so the alignment of Qty, the first field, is a rule for child
  // 2. The row colour class fm2tr0 has its rule here too, even though the selected row only keeps
  // the name aside.
  std::string Css = P.Css();
  EXPECT_TRUE(Has(Css,
                  "div.grid table.grid2 td:nth-child(2), div.grid table.grid2 th:nth-child(2) { tex"
                  "t-align: right; vertical-align: middle; }"));
  EXPECT_TRUE(Has(Css, ".fm2tr0 td {background-color:#00FF00;}"));
  // The inner part alone, for a page update.
  std::string Inner = P.Grid("grdLines", true);
  EXPECT_EQ(Inner.find("<table class=grid2"), 0u);
  EXPECT_FALSE(Has(Inner, "gridcmd"));
}

TEST_F(Grids, SubFormCellsPicturesAndTheEmptyNumber) {
  TRecordPage P(*Db, 1, 3, asOk);
  std::string Html = P.Grid("grdLines");
  // The cache path has two forms: true gives the one used in the picture's address, false the one
  // on disk. The file name is the same in both, so the last check proves that the thumbnail is
  // there to be loaded.
  const std::string Thumb = P.S->GetCachePath(true) + "2-1000-203t.png";
  EXPECT_TRUE(Has(Html, "<td>2,5</td><td>off</td><td></td><td>plain</td></tr>"));
  // The picture is shown by its thumbnail. An opening bracket in a note becomes a character
  // reference, so cell text cannot match a template placeholder such as [content].
  EXPECT_TRUE(
      Has(Html, "<td>0,0</td><td>on</td><td><img class=\"thumb\" src=\"" + Thumb +
                    "\" width=16px height=16 alt=\"\"></td><td>&lt;note&gt; &amp; &#91;x]</td>"));
  EXPECT_TRUE(std::filesystem::exists(P.S->GetCachePath(false) + "2-1000-203t.png"));
}

struct TGridRightsCase {
  const char* Name;
  int32_t Role;
  TAccessStatus Parent;
  bool CommandBar;
  bool DeleteIcons;
  const char* Icon;
  bool FooterAdd; // on the Parts grid, which has no command bar
};

// The parent's state outranks the role: role 1 under a parent that cannot be edited loses the
// command bar, the delete icons and the add button, and gets the view icon. Role 2 under an
// editable parent lacks just the delete icons.
TEST_F(Grids, SubFormIconsAndAddButtonsFollowTheParentAndTheRights) {
  const TGridRightsCase Cases[] = {
      {"AdminEditable", 1, asOk, true, true, "edit.svg", true},
      {"AdminParentNotEditable", 1, asCantEdit, false, false, "view.svg", false},
      {"ClerkMayNotDelete", 2, asOk, true, false, "edit.svg", true},
  };
  for (const TGridRightsCase& C : Cases) {
    TRecordPage P(*Db, C.Role, 1, C.Parent);
    std::string Lines = P.Grid("grdLines");
    EXPECT_EQ(Has(Lines, "gridcmd"), C.CommandBar) << C.Name;
    EXPECT_EQ(Has(Lines, "delrow.svg"), C.DeleteIcons) << C.Name;
    EXPECT_TRUE(Has(Lines, std::string("<img class=edit tabindex=0 role=button src=\"/img/") +
                               C.Icon + "\" alt=\""))
        << C.Name;
    std::string Parts = P.Grid("grdParts");
    EXPECT_EQ(Has(Parts, "<tr class=gridbns><td colspan=2><button type=button "
                         "onclick=\"tableAdd(5)\">Append</button></tbody>"),
              C.FooterAdd)
        << C.Name << Parts;
    EXPECT_EQ(Has(Parts, "gridbns"), C.FooterAdd) << C.Name;
  }
}

TEST_F(Grids, QueryGridMarkupOfAnEditableQuery) {
  TRecordPage P(*Db, 1, 1, asOk);
  std::string Html = P.Query("qgKinds");
  EXPECT_EQ(Html.find("<div id=q1 class=\"grid "), 0u) << Html;
  EXPECT_FALSE(Has(Html, "gridro"));
  // data-order follows the direction: 0 on the ascending column, 1 on the descending one. The
  // field id and headerClick let the user sort by these headers, and the markup characters in
  // Kind's title are escaped.
  EXPECT_TRUE(Has(
      Html,
      "<table class=qgrid1 onclick=\"tableClick(event, true)\"><thead><tr><th><span class=sr-on"
      "ly>Actions</span></th><th aria-sort"
      "=ascending><span data-fid=\"f1\" role=button tabindex=0 onclick=\"headerClick()\" class=s"
      "ort data-order=0>2<img src=\"/img/up-sort.svg\" alt=\"\">Kind &lt;k&gt;</span></th><th ari"
      "a-sort=descending><span data-fid=\"f2\" role=button tabindex=0 onclick=\"headerClick()\" c"
      "lass=sort data-order=1><img src=\"/img/down-sort.svg\" alt=\"\">Rate</span></th></tr></the"
      "ad><tbody>"))
      << Html;
  // Sorted by Rate descending: Fancy (7, its cell coloured), Plain (1.5,
  // its row coloured), Unrated. The first row is the current one.
  EXPECT_TRUE(Has(
      Html,
      "<tbody><tr class=sel><td><img class=edit tabindex=0 role=button src=\"/img/edit.svg\" alt=\""
      "Edit &lt;i&gt;Fancy&lt;/i&gt; &#91;content], row 1\"><img class=del tabindex=-1 role=button "
      "src=\"/img/delrow.svg\" alt=\"Delete &lt;i&gt;Fancy&lt;/i&gt; &#91;content], row "
      "1\"></td><td>&lt;i&gt;Fan"
      "cy&lt;/i&gt; &#91;content]</td><td class=q1td0>7,0</td></tr><tr class=q1tr1>"))
      << Html;
  EXPECT_TRUE(Has(Html, "<tr class=gridbns><td colspan=3><button type=button "
                        "onclick=\"queryAdd(1)\">Append</button></tbody></table></div>"));
  std::string Css = P.Css();
  // Rate is the second field, but the third cell after the icons. The query's id is part of the
  // table and cell class names, which keeps the rules of several query grids on one page apart.
  EXPECT_TRUE(Has(Css,
                  ".grid table.qgrid1 td:nth-child(3), .grid table.qgrid1 th:nth-child(3) { text-al"
                  "ign: center;"))
      << Css;
  EXPECT_TRUE(Has(Css, "tr td.q1td0 {background-color:#FF0000;}"));
}

struct TQueryRightsCase {
  const char* Name;
  int32_t Role;
  const char* Grid;
  bool ReadOnly;
  // Expected start of the first row. Where there are no icons an empty cell still takes their
  // place, so the columns stay under their headers.
  const char* FirstCell;
  bool FooterAdd;
};

// Read-only here means that no row can be opened at all. The clerk's grid is therefore not marked
// so: its rows open for viewing, though nothing can be added or deleted.
TEST_F(Grids, QueryGridsByDesignAndRights) {
  const TQueryRightsCase Cases[] = {
      {"ClerkSeesOnly", 2, "qgKinds", false,
       "<td><img class=edit tabindex=0 role=button src=\"/img/view.svg\" alt=\"View &lt;i&gt;Fancy&"
       "lt;/i&gt; &#91;content], row 1\"></td>",
       false},
      {"OutsiderMayNotSeeTheSource", 3, "qgKinds", true, "<td></td>", false},
      {"TotalsAreNotPlainRecords", 1, "qgTotals", true, "<td></td>", false},
      // Rows of a sub-form belong under their main record: no record page
      // of their own, so nothing to open or add.
      {"SubFormRowsStayUnderTheirRecord", 1, "qgLines", true, "<td></td>", false},
  };
  for (const TQueryRightsCase& C : Cases) {
    TRecordPage P(*Db, C.Role, 1, asOk);
    std::string Html = P.Query(C.Grid);
    EXPECT_EQ(Has(Html, " gridro\""), C.ReadOnly) << C.Name << Html;
    EXPECT_TRUE(Has(Html, std::string("<tbody><tr class=sel>") + C.FirstCell)) << C.Name << Html;
    EXPECT_EQ(Has(Html, "queryAdd("), C.FooterAdd) << C.Name;
    EXPECT_FALSE(Has(Html, "delrow.svg")) << C.Name;
  }
}

TEST_F(Grids, QueryRowsInBatches) {
  TRecordPage P(*Db, 1, 1, asOk);
  std::string Html = P.Query("qgLines");
  EXPECT_EQ(DataRows(Html), 100u);
  // The zero-width column is not counted.
  EXPECT_TRUE(Has(Html, "<tr class=gridbns><td colspan=1><button type=button "
                        "onclick=\"tableFetch(5,true)\">More</button></tbody>"));
  TSsRecordSet& Q = P.Q(5);
  // Moves from row 1 to row 5, so that a renderer which walks the rows and fails to return would
  // be noticed.
  Q.Data().MoveBy(4);
  std::string Last = P.H.RenderQueryGridRows(Q, 200);
  EXPECT_EQ(DataRows(Last), 3u); // 203 lines in all
  EXPECT_FALSE(Has(Last, "gridbns"));
  EXPECT_EQ(Q.Data().RecNo(), 5);
  EXPECT_TRUE(Q.ScrollEventsEnabled());
  // Row 5 is the current one in the first batch.
  std::string First = P.H.RenderQueryGridRows(Q, 0);
  EXPECT_EQ(Count(First, "<tr class=sel>"), 1u);
}

// The expected text comes from RenderDummy itself, so this checks that the placeholder is used,
// not what it looks like.
TEST_F(Grids, AnEmptyQueryDesignShowsThePlaceholder) {
  TRecordPage P(*Db, 1, 1, asOk);
  EXPECT_EQ(P.Query("qgEmpty"), THtmlShow::RenderDummy(P.Control<TkxQueryGrid>("qgEmpty")));
}

TEST_F(Grids, AColourRuleThatRaisesShowsInTheBoxAndMovesNothing) {
  TRecordPage P(*Db, 1, 1, asOk);
  TSsRecordSet& Q = P.Q(4);
  // Opened by hand so that the current row can be moved to 2 before rendering. The count of
  // switch-offs is noted as well, to show that the exception leaves it balanced.
  Q.TryOpen();
  Q.Data().MoveBy(1);
  const int Off = Q.ScrollOffCount();
  std::string Html = P.Query("qgRaising");
  // Position 0: the box takes the place of the whole grid, and no table begun before the exception
  // is left over.
  EXPECT_EQ(Html.find("<div style=\"border: 1px solid; overflow: auto; position:absolute;"), 0u)
      << Html;
  EXPECT_TRUE(Has(Html, "A null is detected.")) << Html;
  EXPECT_FALSE(Has(Html, "<table"));
  EXPECT_EQ(Q.Data().RecNo(), 2);
  EXPECT_EQ(Q.ScrollOffCount(), Off);
  EXPECT_TRUE(Q.ScrollEventsEnabled());
  EXPECT_FALSE(Has(P.Css(), "qgrid4")); // no rules for a grid that is not shown
  // The inner part alone comes back empty when the rule raises, without the error box.
  EXPECT_EQ(P.Query("qgRaising", true), "");
}

// --- report rows ---

struct TReportCase {
  const char* Name;
  int32_t ReportId;
  size_t Rows;
  // True when the rows fill the batch of 100; it also tells whether the record set is still open
  // afterwards.
  bool More;
};

// Fewer than 100 rows prove the end, so 99 close the record set at once. Exactly 100 do not: More
// is offered, and the fetch from 100 finds nothing, closes the set and returns an empty text. A
// further call on the closed set also gives an empty text.
TEST_F(Grids, ReportRowsCloseAfterTheLastBatch) {
  const TReportCase Cases[] = {{"NinetyNine", 6, 99, false}, {"AHundred", 7, 100, true}};
  for (const TReportCase& C : Cases) {
    auto S = Db->NewSession(1, std::string("report-") + C.Name);
    THtmlShow H;
    H.Session = S.get();
    TSsRecordSet& R = S->AddReportRecordSet(*S->GetReportMan().FindReport(C.ReportId));
    R.OpenReport();
    std::string Html;
    H.ReportRowsHtml(Html, R, 0);
    EXPECT_EQ(DataRows(Html), C.Rows) << C.Name;
    EXPECT_EQ(Html.find("<tr><td><a href=\"?fm=2&rec="), 0u) << C.Name << "\n"
                                                             << Html.substr(0, 100);
    EXPECT_EQ(Has(Html, "<tr class=gridbns><td colspan=2><button type=button "
                        "onclick=\"reportFetch()\">More</button></td></tr>"),
              C.More)
        << C.Name;
    EXPECT_EQ(R.Data().Active(), C.More) << C.Name;
    if (!C.More) continue;
    H.ReportRowsHtml(Html, R, 100);
    EXPECT_EQ(Html, "") << C.Name;
    EXPECT_FALSE(R.Data().Active()) << C.Name;
    H.ReportRowsHtml(Html, R, 0); // closed: nothing
    EXPECT_EQ(Html, "") << C.Name;
  }
}

struct TReportLinkCase {
  const char* Name;
  int32_t Role;
  const char* FirstCell;
};

// Three levels of rights on form 3, which the links lead to: an edit link with a delete icon, a
// view link alone, or an empty cell. The rows themselves are there in each case.
TEST_F(Grids, ReportRowLinksFollowTheSourceFormsRights) {
  const TReportLinkCase Cases[] = {
      {"Admin", 1,
       "<td><a href=\"?fm=3&rec=2\"><img src=\"/img/edit.svg\" alt=\"Edit &lt;i&gt;Fancy&lt;/i&gt; "
       "&"
       "#91;content], row 1\"></a><img src=\"/img/delrow.svg\" class=del tabindex=-1 role=button al"
       "t=\"Delete &lt;i&gt;Fancy&lt;/i&gt; &#91;content], row 1\"></td>"},
      {"ClerkSeesOnly", 2,
       "<td><a href=\"?fm=3&rec=2\"><img src=\"/img/view.svg\" alt=\"View &lt;i&gt;Fancy&lt;/i&gt;"
       " &#91;content], row 1\"></a></td>"},
      {"Outsider", 3, "<td></td>"},
  };
  for (const TReportLinkCase& C : Cases) {
    auto S = Db->NewSession(C.Role, std::string("links-") + C.Name);
    THtmlShow H;
    H.Session = S.get();
    TSsRecordSet& R = S->AddReportRecordSet(*S->GetReportMan().FindReport(1));
    R.OpenReport();
    std::string Html;
    H.ReportRowsHtml(Html, R, 0);
    EXPECT_EQ(Html.find(std::string("<tr>") + C.FirstCell), 0u) << C.Name << Html;
    // Counted without DataRows: ReportRowsHtml gives bare rows, and a report this short has no
    // More row, so each hit is a row of data.
    EXPECT_EQ(Count(Html, "<tr"), 3u) << C.Name;
  }
  // A simple report of more than 100 rows: the More row spans the link
  // cell and the shown columns (not the zero-width one).
  auto S = Db->NewSession(1, "links-more");
  THtmlShow H;
  H.Session = S.get();
  TSsRecordSet& R = S->AddReportRecordSet(*S->GetReportMan().FindReport(5));
  R.OpenReport();
  std::string Html;
  H.ReportRowsHtml(Html, R, 0);
  EXPECT_TRUE(Has(Html, "<tr class=gridbns><td colspan=2><button"))
      << Html.substr(Html.size() - 200);
}

} // namespace
} // namespace kx
