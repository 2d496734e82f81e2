// The report page (rp): toolbar, parameter panel, totals and the first
// rows of the report grid with its sortable headers.
#include "render/ReportPage.h"
#include "base/AppSettings.h"
#include "base/Exceptions.h"
#include "base/FormatSettings.h"
#include "base/Formats.h"
#include "base/StringList.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "base/Utf8.h"
#include "base/Variant.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "db/Fields.h"
#include "model/FormLayout.h"
#include "model/FormLookups.h"
#include "model/FormManager.h"
#include "model/KxReports.h"
#include "model/KxUsers.h"
#include "model/ReportManager.h"
#include "render/ControlStyle.h"
#include "render/FieldInput.h"
#include "render/FilterMessages.h"
#include "render/FilterValues.h"
#include "render/GridCells.h"
#include "render/HtmlShow.h"
#include "render/JsonReplies.h"
#include "render/PageTemplates.h"
#include "render/RenderMessages.h"
#include "render/RowColoring.h"

#include <algorithm>
#include <string>

namespace kx {

namespace {

std::string Num(int64_t N) {
  return std::to_string(N);
}

// The entry without its extension: from the last "." after the last "/".
std::string WithoutExtension(const std::string& Entry) {
  const size_t Slash = Entry.find_last_of('/');
  const size_t Dot = Entry.find_last_of('.');
  // A dot that belongs to a folder name is no extension: "v1.2/act" has its last dot at 2 and its
  // last slash at 4, so it comes back whole, while "acts/act.odt" becomes "acts/act".
  if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash)) return Entry;
  return Entry.substr(0, Dot);
}

// Returns a negative, zero or positive number, as the maximum and minimum of AggregateColumn need.
// Only a pair of the same kind compares by value; a mixed pair, or any other type, compares as
// text. Numbers go through double, so integers beyond 2^53 that differ slightly may count as
// equal.
int CompareValues(const Variant& A, const Variant& B) {
  if (A.IsNumeric() && B.IsNumeric()) {
    const double X = A.AsDouble(), Y = B.AsDouble();
    return X < Y ? -1 : X > Y ? 1 : 0;
  }
  if (A.VarType() == TVarType::vtDate && B.VarType() == TVarType::vtDate) {
    const double X = A.AsDateTime(), Y = B.AsDateTime();
    return X < Y ? -1 : X > Y ? 1 : 0;
  }
  return Utf8CompareStr(A.AsString(), B.AsString());
}

} // namespace

// Both results come from one index, which is passed on unchecked; TotalsTable drops names the
// report does not know before it calls this.
void GetColumnTypeAndFormat(const TReportData& Report, std::string_view FieldName,
                            TRpFieldType& Type, std::string& Format) {
  const int I = Report.IndexOfFieldNameDS(FieldName);
  Type = Report.GetFieldType(I);
  Format = Report.GetDisplayFormat(I);
}

// Computes one total in a single pass over the whole data set, which must be open. The cursor is
// moved, so the pass runs with scroll events off and ends with the data set back on its first row,
// on failure too.
Variant AggregateColumn(TSsRecordSet& RS, std::string_view FieldName, TRpTotalFunc Func) {
  // Only the default branch at the end returns this, so a function outside the five cases gives
  // the empty text.
  Variant Result = (Func == tfSum || Func == tfAvg || Func == tfCount) ? Variant(0) : Variant("");
  TkxDataSet& D = RS.Data();
  double Sum = 0;
  int64_t Count = 0;
  Variant Max, Min;
  RS.DisableScrollEvents();
  try {
    D.First();
    // Without a field name each row stands for the value 1, so a count gives the number of rows.
    TField* F = FieldName.empty() ? nullptr : &D.FieldByName(FieldName);
    while (!D.Eof()) {
      // Nulls take no part, not even in the divisor: 10, null and 20 give a count of 2 and an
      // average of 15.
      if (!F || !F->IsNull()) {
        const Variant V = F ? F->Value() : Variant(1);
        // The first value seeds both extremes, so no artificial start value competes: the maximum
        // of -5 and -3 is -3, not 0.
        if (Count == 0) Max = Min = V;
        ++Count;
        // The conversion to a number is limited to sum and average; a text column can still be
        // counted or searched for its extremes.
        if (Func == tfSum || Func == tfAvg) Sum += V.AsDouble();
        if (Func == tfMax && CompareValues(V, Max) > 0) Max = V;
        if (Func == tfMin && CompareValues(V, Min) < 0) Min = V;
      }
      D.Next();
    }
  } catch (...) {
    // The record set outlives this call, so the cursor and the scroll events are restored before
    // the error goes on to the caller.
    D.First();
    RS.EnableScrollEvents();
    throw;
  }
  D.First();
  RS.EnableScrollEvents();
  switch (Func) {
  case tfSum:
    return Variant(Sum);
  case tfAvg:
    // An average over no values has no result. TotalsTable catches this and shows the error in
    // that total's cell, whereas a sum over no values is simply 0.
    if (Count == 0) throw EZeroDivide("Division by zero");
    return Variant(Sum / double(Count));
  case tfMax:
    return Max;
  case tfMin:
    return Min;
  case tfCount:
    return Variant(Count);
  default:
    return Result;
  }
}

std::string TotalsTable(TSsRecordSet& RS) {
  TReportData& D = *RS.Report();
  std::string H = "<table>";
  const TFormatSettingsPtr FS = DefaultFormatSettings();
  for (auto& T : D.Totals) {
    // A total whose column is not in the report's data set gets no row, and its TotalValue stays
    // as it was.
    if (D.IndexOfFieldNameDS(T->FieldName) < 0) continue;
    H += "<tr><td>" + RawXmlToPageText(T->Caption) + ":</td>";
    std::string Text;
    // Caught per total, so one that fails shows its error text in its own cell and the others are
    // still computed.
    try {
      TRpFieldType Type = flNumber;
      std::string Fmt = ",0";
      // A count is a number whatever the column holds, so it keeps the defaults above: counting
      // 1234 dates gives a grouped number, not a date.
      if (T->Func != tfCount) GetColumnTypeAndFormat(D, T->FieldName, Type, Fmt);
      const Variant V = AggregateColumn(RS, T->FieldName, T->Func);
      // The profit, distinct-count and merge functions are not computed
      // by the page: they show an empty value.
      if (T->Func > tfCount || V.IsEmptyOrNull())
        Text = V.AsString();
      else if (Type == flNumber)
        Text = FormatFloat(Fmt, V.AsDouble(), *FS);
      else if (Type == flTime)
        Text = FormatDateTime(Fmt, V.AsDateTime(), *FS);
      else
        Text = V.AsString();
    } catch (const std::exception& E) {
      Text = BrowserErrorText(E, &RS.Session());
    }
    // Kept unescaped; only the copy written into the cell is escaped for the page.
    T->TotalValue = Text;
    // A text maximum is what users typed, written before the rows are
    // filled in: escaped so that it can take no placeholder of the page.
    H += "<td>" + StrToPageText(Text) + "</td></tr>";
  }
  return H + "</table>";
}

// Finds or creates the session's record set for the report, builds the toolbar, parameter panel
// and table head from its report data, then opens the data for totals and rows, and fills the page
// template last. A reload finds the same record set, with the parameters and sort order that
// ExecReport and SortReportGrid left in it.
void THtmlShow::ShowReport(std::string& Html) {
  TSession& S = *Session;
  const TkxUserManager& Users = S.GetUserMan();
  TSsRecordSet* RS = S.FindReportRecordSet(S.ReportId);
  if (!RS) {
    const TReportData* Design = S.GetReportMan().FindReport(S.ReportId);
    if (!Design) {
      // A true result ends the request here, without the 404 code and the not-found page.
      if (ShowDamagedDesign(Html, true, S.ReportId)) return;
      Code = 404;
      ShowErrorPage(Html, rsanyrpnotfound.Text(), rsanyrpnotfoundmsg.Text());
      return;
    }
    if (Design->IsEmpty()) {
      Code = 99;
      ShowErrorPage(Html, rserror.Text(), rsrpunderdevelopment.Text());
      return;
    }
    if (!Users.CheckReportVisible(S.RoleId, Design->Id)) {
      ShowAccessDenied(Html);
      return;
    }
    RS = &S.AddReportRecordSet(*Design);
  }
  TReportData& D = *RS->Report();
  const int32_t SourceId = D.GetSingleSourceId();
  // Decides three things below: whether an add button is possible, whether the table is marked
  // read-only, and whether the first column gets the icon header.
  const bool Editable = D.IsSimpleMode() && Users.CheckFormVisible(S.RoleId, SourceId);

  std::string Buttons;
  if (Editable && Users.CheckFormAdding(S.RoleId, SourceId))
    Buttons += "<button type=button id=addbn" + AriaLabelAttr(rsadd.Text()) +
               " onclick=\"formAdd(" + Num(SourceId) +
               ")\"><img src=\"/img/add.svg\" alt=\"\"></button>";
  Buttons += "<button type=submit id=refreshbn" + AriaLabelAttr(rsrefresh.Text()) +
             "><img src=\"/img/refresh.svg\" alt=\"\"></button>";
  const bool HasTemplates = D.Templates.Count() > 0;
  if (HasTemplates) Buttons += PrintButton();
  Buttons += "<button type=button id=menubn" + AriaLabelAttr(rsmenu.Text()) +
             " onclick=\"menuClick(this)\"><img src=\"/img/menu.svg\" alt=\"\"></button>";
  // A negative DateField means the report has no date column to group by, so no period is offered.
  if (D.DateField >= 0) Buttons += PeriodSelect(D.DateDetail);
  // The caption names the scrolling box of the rows too (report.html).
  Buttons += TitleStart("rptitle") + RawXmlToPageText(D.Name) + "</span>";
  if (HasTemplates) {
    Buttons += TemplateMenu(TemplateNames(D.Templates, WithoutExtension));
  }

  std::string Filter;
  if (D.HasParams() && D.Sources.Count() > 0) {
    const TFormManager& Forms = S.GetFormMan();
    // The first source stands for all of them: ExecReport writes a posted parameter to the same
    // field position in every source.
    for (auto& F : D.Sources.GetSource(0)->Fields) {
      if (!F->Param) continue;
      const TkxComponent* C = GetRpFieldComponent(Forms, D, F->Id);
      Filter += "<div class=filter-item data-id=" + Num(F->Id) + "><div class=field><span>" +
                RawXmlToPageText(F->Name) + "</span><input type=checkbox" +
                AriaLabelAttr(rsnot.Text()) + (F->IsNot ? " checked" : "") + "><span>" +
                rsnot.Text() + "</span><input type=checkbox" + AriaLabelAttr(rsempty.Text()) +
                (F->Null ? " checked" : "") + "><span>" + rsempty.Text() + "</span></div>";
      TStringList Values;
      // Split first, unescape after: ExecReport stores the values "a;b" and "c" as "a#59b;c",
      // which must give two values, not three.
      SplitString(F->Value, ";", Values);
      // A parameter without a value still gets one blank input to type into.
      if (Values.Count() == 0) Values.Add("");
      for (int I = 0; I < Values.Count(); ++I)
        Filter += "<div class=value><div>" +
                  (C ? FilterValueWidget(*C, UnescapeSemicolon(Values[I]), XmlToStr(F->Name))
                     : std::string()) +
                  "</div>" + FilterValueButtons() + "</div>";
      Filter += "</div>";
    }
  }

  // Strictly increasing per session, so two renderings in one second differ.
  RS->Fresh = std::max<int64_t>(SecondsSince1990(), S.LastFresh + 1);
  // The row fetch compares its posted number with this one and answers a mismatch as a stale page.
  // Two renderings in second 1000 get 1000 and 1001.
  S.LastFresh = RS->Fresh;
  std::string Table = "<table data-freshvalue=" + Num(RS->Fresh) +
                      (Editable ? "" : " class=gridro") + " onclick=\"tableClick()\"><thead><tr>" +
                      // Only a report of plain records has icons on its rows.
                      (Editable ? IconColumnHeader() : std::string("<th></th>"));
  std::string Css;
  const TRpGrid& G = D.Grid;
  const std::vector<const TRpGridColumn*> Shown = ShownReportColumns(G);
  // The column that names a row stays in view while a narrow screen scrolls
  // the rows sideways.
  const TRpGridColumn* NamingColumn = ReportNamingColumn(D, Shown);
  int Naming = -1;
  int K = 0;
  for (const TRpGridColumn* C : Shown) {
    if (C == NamingColumn) Naming = K;
    // The column's place in the sort order, from 0; -1 means unsorted.
    int P = -1;
    for (int J = 0; J < G.SortCols.Count(); ++J)
      if (G.SortCols.GetCol(J)->Col == C) {
        P = J;
        break;
      }
    // Quoted: a column name of the author's SQL may hold any character. The
    // sort command posts it back as the design holds it (raw).
    Table += "<th" + SortStateAttr(P >= 0, P >= 0 && G.SortCols.GetCol(P)->Desc) +
             "><span data-fid=\"" + StrToPageText(C->FieldName) + "\"";
    if (G.AllowChangeSort) Table += SortButtonAttrs();
    if (P >= 0) {
      const bool Desc = G.SortCols.GetCol(P)->Desc;
      // The order is the state now shown, which ApplySortClick reads on the next click: "0" turns
      // to descending, "1" removes the column. The rank is printed from the second sort column on,
      // so P = 1 shows "2" and the first shows no number.
      Table += std::string(" class=sort data-order=") + (Desc ? "1" : "0") + ">" +
               (P > 0 ? Num(P + 1) : std::string()) + "<img src=\"/img/" +
               (Desc ? "down-sort.svg" : "up-sort.svg") + "\" alt=\"\">";
    } else {
      Table += ">";
    }
    Table += RawXmlToPageText(C->Caption) + "</span></th>";
    // CSS counts children from 1 and the icon column, present even when empty, takes the first
    // place, so shown column K = 0 is child 2.
    Css += ".data table td:nth-child(" + Num(K + 2) + "), .data table th:nth-child(" + Num(K + 2) +
           ") { text-align: " + AlignmentWord(GetRpColumnAlignment(D, *C)) +
           "; vertical-align: " + LayoutWord(GetRpColumnLayout(*C)) + "; }\n";
    ++K;
  }
  if (Naming >= 0) Css += NamingColumnCss(".data table", int64_t(Naming) + 2);
  Table += "</tr></thead><tbody>";
  {
    // Static because TRowColoring needs a list even when the record set has no rules.
    static const TColoringList NoRules;
    const TColoringList* Rules = RS->ColoringRules();
    ColoringCss(TRowColoring{Rules ? *Rules : NoRules, RS->ColoringTrees(),
                             ColoringPrefix(RS->OwnForm(), RS->Report())},
                Css);
  }

  std::string Totals, Content;
  // A failure to open or read the data replaces only the table: toolbar and parameters are already
  // built, so the user still gets a page on which to change them.
  try {
    RS->OpenReport();
    // Needs the opened data and runs before the rows, since it walks the whole data set and
    // rewinds it.
    Totals = TotalsTable(*RS);
    std::string Rows;
    ReportRowsHtml(Rows, *RS, 0);
    Content = Table + Rows + "</tbody></table>";
  } catch (const std::exception& E) {
    Content = StrToHtml(BrowserErrorText(E, Session));
  }

  std::string User;
  GetUserBlock(User);
  const std::string Tabs = ShowTabs(false), Sidebar = ShowSidebar();
  const std::string Title = RawXmlToPageText(D.Name);
  // The values go in as finished markup, so whatever comes from the design or the data has to be
  // escaped where each piece is built above.
  Html = FillTemplate("report.html", {{"[lng]", AppSettings().Language},
                                      {"[css]", Css},
                                      {"[tabs]", Tabs},
                                      {"[title]", Title},
                                      {"[javascript]", FormatSettingsScript()},
                                      {"[user]", User},
                                      {"[sidebar]", Sidebar},
                                      {"[buttons]", Buttons},
                                      {"[filter]", Filter},
                                      {"[totals]", Totals},
                                      {"[content]", Content}});
}

} // namespace kx
