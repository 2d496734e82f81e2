// The two table controls of a record page: the grid of a sub-form (its
// rows of the current record, read from the sub-form's saved-rows copy)
// and the query grid (the rows of a query design). Each is a positioned
// box with an optional command bar, a header with sort marks and batches
// of at most 100 rows; the browser fetches the next batch by the number of
// rows it already shows.
//
// Neither moves what the page works on: a sub-form's dataset stays on its
// row (only the copy is walked), and a query is walked with its scroll
// events off and put back on its row on every way out.
#include "render/HtmlShow.h"
#include "render/JsonReplies.h"

#include "base/StringList.h"
#include "base/TextHelpers.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "db/DisplayText.h"
#include "db/Fields.h"
#include "model/FormLayout.h"
#include "model/FormManager.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "model/KxReports.h"
#include "model/KxUsers.h"
#include "render/ControlStyle.h"
#include "render/GridCells.h"
#include "render/GridMessages.h"
#include "render/RenderMessages.h"
#include "render/RowColoring.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace kx {

namespace {

constexpr int kBatchRows = 100;

std::string Num(int64_t N) {
  return std::to_string(N);
}

void AddRule(TStringList& Styles, const std::string& Rule) {
  Styles.AddObject(Rule, reinterpret_cast<void*>(intptr_t(1)));
}

bool ShowsAppendButton(const TkxCustomGrid& Grid) {
  return Grid.ShowButtons && (Grid.VisibleButtons & GridButtonBit(gbnAppend)) != 0;
}

// The command bar above a grid with its append button calling Call.
std::string CommandBar(THtmlShow& Show, const TkxCustomGrid& Grid, const std::string& Call) {
  return "<div class=\"gridcmd " + Show.GetGridButtonsClass(Grid) + "\" style=\"" +
         THtmlShow::GetGridButtonsBoundsCss(Grid) + THtmlShow::GetHiddenCss(Grid) +
         "\"><div style=\"float: " + (Grid.AlignmentButtons == taLeftJustify ? "left" : "right") +
         "\"><button type=button onclick=\"" + Call +
         "\" style=\"height: " + Num(int64_t(Grid.ButtonSize) - 2) + "px\"" +
         THtmlShow::GetDisabledAttr(Grid) + ">" + rsappend.Text() + "</button></div></div>";
}

TRowColoring ColoringOf(const TSsRecordSet& RS) {
  static const TColoringList NoRules;
  const TColoringList* Rules = RS.ColoringRules();
  return {Rules ? *Rules : NoRules, RS.ColoringTrees(), ColoringPrefix(RS.OwnForm(), RS.Report())};
}

// The start of a row: the current row is marked selected and keeps its
// colouring class aside for when the selection moves on.
std::string RowStart(const std::string& Class, bool Current) {
  if (Current) return "<tr class=sel" + (Class.empty() ? "" : " data-old-class=" + Class);
  return "<tr" + (Class.empty() ? "" : " class=" + Class);
}

// A row's icons: the edit (or view) icon is the row's stop, the delete icon
// after it is reached by the arrow keys (grids.js); Enter opens or deletes
// the row. Both are named with the row.
std::string RowIcons(const std::string& Icon, bool CanEdit, bool DeleteIcon,
                     const std::string& RowName, int64_t RowNumber) {
  std::string H = "<img class=edit tabindex=0 role=button src=\"/img/" + Icon + "\"" +
                  THtmlShow::AltAttr(EditIconName(RowName, CanEdit, RowNumber)) + ">";
  if (DeleteIcon)
    H += "<img class=del tabindex=-1 role=button src=\"/img/delrow.svg\"" +
         THtmlShow::AltAttr(DeleteIconName(RowName, RowNumber)) + ">";
  return H;
}

// What a sub-form grid allows: the parent record may be edited and the
// role may edit the sub-form.
bool SubFormCanEdit(TSsRecordSet& Sub, const TkxUserManager& Users, int32_t RoleId) {
  TSsRecordSet* Parent = Sub.Parent();
  const TkxForm* F = Sub.OwnForm();
  return Parent && F && Parent->EditStatus() == asOk && Users.CheckFormEditing(RoleId, F->Id);
}

// The record set whose edit status decides a query grid's add button.
TSsRecordSet* QueryOwner(TSsRecordSet& Query, TSsRecordSet* Current) {
  return Query.Parent() ? Query.Parent() : Current;
}

} // namespace

bool THtmlShow::IsQueryEditable(const TSsRecordSet& Query) const {
  const TReportData* R = Query.Report();
  if (!R || !R->IsSimpleMode() || !Session) return false;
  const TkxForm* Source = Session->GetFormMan().FindForm(R->GetSingleSourceId());
  return Source && Source->PId == 0 &&
         Session->GetUserMan().CheckFormVisible(Session->RoleId, Source->Id);
}

namespace {

// A query's row and scroll events, as they were, on every way out of a
// walk over its rows: a colouring rule that raises midway must leave
// neither the grid moved nor its events off.
class TQueryWalk {
public:
  explicit TQueryWalk(TSsRecordSet& RS) : FRS(RS), FData(RS.Data()) {
    FRecNo = FData.RecNo();
    FRS.DisableScrollEvents();
  }
  ~TQueryWalk() {
    try {
      FData.First();
      if (FRecNo > 1) FData.MoveBy(FRecNo - 1);
    } catch (...) {
      // The rows are fetched already; putting the cursor back cannot fail
      // in a way the page could still report.
    }
    FRS.EnableScrollEvents();
  }
  TQueryWalk(const TQueryWalk&) = delete;
  TQueryWalk& operator=(const TQueryWalk&) = delete;
  int RecNo() const { return FRecNo; }

private:
  TSsRecordSet& FRS;
  TDataSet& FData;
  int FRecNo = 0;
};

} // namespace

std::string THtmlShow::RenderGrid(const TkxGrid& Grid, bool InnerOnly) {
  if (!RecordSet || !Session) return {};
  TSsRecordSet* Sub = RecordSet->Forms().FindForm(Grid.Id);
  if (!Sub || !Sub->OwnForm()) return {};
  Sub->TryOpen();
  const TkxUserManager& Users = Session->GetUserMan();
  const int32_t Role = Session->RoleId;
  const TkxForm& SubForm = *Sub->OwnForm();
  const bool Visible = Users.CheckFormVisible(Role, SubForm.Id);
  if (InnerOnly && !Visible) return {};
  const bool CanEdit = SubFormCanEdit(*Sub, Users, Role);
  const std::string Id = Num(Grid.Id);

  std::string H;
  if (!InnerOnly) {
    if (ShowsAppendButton(Grid) && CanEdit && Users.CheckFormAdding(Role, SubForm.Id))
      H += CommandBar(*this, Grid, "tableAdd(" + Id + ")");
    // The box scrolls its rows: a region the keyboard can reach and scroll.
    H += "<div id=t" + Id + " class=\"grid " + GetControlClass(Grid) + "\" style=\"" +
         GetBoundsCss(Grid) + GetHiddenCss(Grid) + "\"" + GetDisabledAttr(Grid) +
         " tabindex=0 role=region" + AriaLabelAttr(SubForm.GetRecordsCaption()) + ">";
    if (!Visible) return H + "</div>";
  }
  H += "<table class=grid" + Num(SubForm.Id) + " onclick=\"tableClick(event, false)\">" +
       "<thead><tr>" + IconColumnHeader();
  if (const TkxGrid* List = SubForm.Grid.get()) {
    TkxSortColList Sort;
    List->ReadSortCols(Sort);
    std::vector<TShownColumn> Shown = ShownColumns(*List, SubForm, Users, Role);
    for (size_t K = 0; K < Shown.size(); ++K) {
      const TShownColumn& C = Shown[K];
      int Entry = -1;
      for (int I = 0; I < Sort.Count(); ++I)
        if (Sort.Items(I)->ColIndex == C.Position) {
          Entry = I;
          break;
        }
      H += "<th" + SortStateAttr(Entry >= 0, Entry >= 0 && Sort.Items(Entry)->Desc) + "><span";
      if (Entry >= 0) {
        H += " class=sort>";
        if (Entry > 0) H += Num(Entry + 1);
        H += std::string("<img src=\"/img/") +
             (Sort.Items(Entry)->Desc ? "down-sort.svg" : "up-sort.svg") + "\" alt=\"\">";
      } else {
        H += ">";
      }
      H += ColumnCaption(C) + "</span></th>";
      AddRule(Styles,
              "div.grid table.grid" + Num(SubForm.Id) + " td:nth-child(" + Num(int64_t(K) + 2) +
                  "), div.grid table.grid" + Num(SubForm.Id) + " th:nth-child(" +
                  Num(int64_t(K) + 2) + ") { text-align: " +
                  AlignmentWord(GetColumnAlignment(Session->GetFormMan(), SubForm, *C.Column)) +
                  "; vertical-align: " + LayoutWord(GetColumnLayout(*C.Column)) + "; }");
    }
  }
  H += "</tr></thead><tbody>";
  AddColoringCss(ColoringOf(*Sub), Styles);
  H += RenderGridRows(*Sub, 0);
  H += "</tbody></table>";
  if (!InnerOnly) H += "</div>";
  return H;
}

std::string THtmlShow::RenderGridRows(TSsRecordSet& Sub, int64_t Skip) {
  const TkxForm* SubForm = Sub.OwnForm();
  TkxMemDataSet* Rows = Sub.RowsCopyData();
  if (!Session || !SubForm) return {};
  const TkxUserManager& Users = Session->GetUserMan();
  const int32_t Role = Session->RoleId;
  const bool CanEdit = SubFormCanEdit(Sub, Users, Role);
  const bool CanDelete = CanEdit && Users.CheckFormDeleting(Role, SubForm->Id);
  const std::string Icon = CanEdit ? "edit.svg" : "view.svg";
  const TkxGrid* List = SubForm->Grid.get();
  std::vector<TShownColumn> Shown;
  if (List) Shown = ShownColumns(*List, *SubForm, Users, Role);
  const bool DeleteIcon = List && List->ShowRowDeleteButton && CanDelete;
  const TFormManager& Forms = Session->GetFormMan();

  std::string H;
  bool Remain = false;
  if (Rows && Rows->Active()) {
    const TRowColoring Colors = ColoringOf(Sub);
    const int Current = Sub.Data().Active() ? Sub.Data().RecNo() : 0;
    Rows->First();
    if (Skip > 0) Rows->MoveBy(int(std::min<int64_t>(Skip, INT32_MAX)));
    int Written = 0;
    // Each column's cell resolved once for the page, at its first row.
    std::vector<TGridCell> Cells;
    const int Naming = NamingColumn(Shown);
    while (!Rows->Eof()) {
      if (Cells.empty())
        for (const TShownColumn& C : Shown)
          Cells.push_back(GridCell(Forms, *C.Field, *Rows, true));
      H += RowStart(GetColoringClass(Colors, ""), Rows->RecNo() == Current) + "><td>";
      H += RowIcons(Icon, CanEdit, DeleteIcon,
                    Naming < 0 ? std::string() : RowNameText(Cells[size_t(Naming)]),
                    Skip + Written + 1);
      for (const TGridCell& C : Cells)
        H += "<td>" + GridCellHtml(*this, C, *Rows) + "</td>";
      H += "</tr>";
      if (++Written == kBatchRows) break;
      Rows->Next();
    }
    Remain = !Rows->Eof();
  }

  const TkxForm* ParentForm = Sub.Parent() ? Sub.Parent()->GetForm() : nullptr;
  const TkxGrid* Control = ParentForm ? ParentForm->FindGrid(SubForm->Id) : nullptr;
  const bool ShowAdd = !(Control && ShowsAppendButton(*Control)) && CanEdit &&
                       Users.CheckFormAdding(Role, SubForm->Id);
  if (Remain || ShowAdd) {
    // The page's grid is what a design or script disables, not the
    // sub-form's own list.
    const std::string Disabled = Control ? GetDisabledAttr(*Control) : "";
    const std::string Id = Num(SubForm->Id);
    H += "<tr class=gridbns><td colspan=" + Num(int64_t(Shown.size()) + 1) + ">";
    if (ShowAdd)
      H += "<button type=button onclick=\"tableAdd(" + Id + ")\"" + Disabled + ">" +
           rsappend.Text() + "</button>";
    if (Remain)
      H += "<button type=button onclick=\"tableFetch(" + Id + ",false)\"" + Disabled + ">" +
           rsmore.Text() + "</button>";
  }
  return H;
}

std::string THtmlShow::RenderQueryGrid(const TkxQueryGrid& Grid, bool InnerOnly) {
  if (!RecordSet || !Session) return {};
  TSsRecordSet* Query = RecordSet->Queries().FindQuery(Grid.Id);
  // Every query grid of a form gets its record set when the form's is built.
  if (!Query || !Query->Report()) return {};
  const TReportData& Design = *Query->Report();
  if (Design.IsEmpty()) return RenderDummy(Grid);
  const TkxUserManager& Users = Session->GetUserMan();
  const int32_t Role = Session->RoleId;
  const bool Editable = IsQueryEditable(*Query);
  Query->TryOpen();
  const std::string Id = Num(Design.Id);

  std::string H;
  if (!InnerOnly && ShowsAppendButton(Grid) && Editable) {
    TSsRecordSet* Owner = QueryOwner(*Query, RecordSet);
    if (Owner && Owner->EditStatus() == asOk &&
        Users.CheckFormAdding(Role, Design.GetSingleSourceId()))
      H += CommandBar(*this, Grid, "queryAdd(" + Num(Grid.Id) + ")");
  }
  const size_t StylesBefore = size_t(Styles.Count());
  try {
    const std::string Disabled = GetDisabledAttr(Grid);
    if (!InnerOnly) {
      H += "<div id=q" + Id + Disabled + " class=\"grid " + GetControlClass(Grid) +
           (Editable ? "" : " gridro") + "\" style=\"" + GetBoundsCss(Grid) + GetHiddenCss(Grid) +
           "\"" + Disabled + " tabindex=0 role=region" + AriaLabelAttr(XmlToStr(Design.Name)) + ">";
      if (Design.Grid.ColumnCount() == 0) return H + "</div>";
    }
    // Only an editable query's rows carry icons.
    H += "<table class=qgrid" + Id + " onclick=\"tableClick(event, true)\"><thead><tr>" +
         (Editable ? IconColumnHeader() : std::string("<th></th>"));
    const TRpGrid& G = Design.Grid;
    int K = 0;
    for (const TRpGridColumn* Shown : ShownReportColumns(G)) {
      const TRpGridColumn& C = *Shown;
      int Entry = -1;
      for (int S = 0; S < G.SortCols.Count(); ++S)
        if (G.SortCols.GetCol(S)->Col == &C) {
          Entry = S;
          break;
        }
      // A column name of the author's SQL may hold any character.
      H += "<th" + SortStateAttr(Entry >= 0, Entry >= 0 && G.SortCols.GetCol(Entry)->Desc) +
           "><span data-fid=\"" + StrToPageText(C.FieldName) + "\"";
      if (G.AllowChangeSort) H += SortButtonAttrs();
      if (Entry >= 0) {
        bool Desc = G.SortCols.GetCol(Entry)->Desc;
        H += std::string(" class=sort data-order=") + (Desc ? "1" : "0") + ">";
        if (Entry > 0) H += Num(Entry + 1);
        H += std::string("<img src=\"/img/") + (Desc ? "down-sort.svg" : "up-sort.svg") +
             "\" alt=\"\">";
      } else {
        H += ">";
      }
      H += RawXmlToPageText(C.Caption) + "</span></th>";
      AddRule(Styles, ".grid table.qgrid" + Id + " td:nth-child(" + Num(K + 2) +
                          "), .grid table.qgrid" + Id + " th:nth-child(" + Num(K + 2) +
                          ") { text-align: " + AlignmentWord(GetRpColumnAlignment(Design, C)) +
                          "; vertical-align: " + LayoutWord(GetRpColumnLayout(C)) + "; }");
      ++K;
    }
    H += "</tr></thead><tbody>";
    AddColoringCss(ColoringOf(*Query), Styles);
    H += RenderQueryGridRows(*Query, 0);
    H += "</tbody></table>";
    if (!InnerOnly) H += "</div>";
    return H;
  } catch (const std::exception& E) {
    // The rules of a grid that is not shown would style nothing.
    while (size_t(Styles.Count()) > StylesBefore)
      Styles.Delete(Styles.Count() - 1);
    if (InnerOnly) return {};
    return "<div style=\"border: 1px solid; overflow: auto; " + GetBoundsCss(Grid) + "\">" +
           StrToPageText(BrowserErrorText(E, Session)) + "</div>";
  }
}

std::string THtmlShow::RenderQueryGridRows(TSsRecordSet& Query, int64_t Skip) {
  if (!Session || !Query.Report()) return {};
  const TReportData& Design = *Query.Report();
  const TkxUserManager& Users = Session->GetUserMan();
  const int32_t Role = Session->RoleId;
  const bool Editable = IsQueryEditable(Query);
  const int32_t Source = Design.GetSingleSourceId();
  std::string Icon;
  bool CanDelete = false;
  if (Editable) {
    Icon = Users.CheckFormEditing(Role, Source) ? "edit.svg" : "view.svg";
    CanDelete = Users.CheckFormDeleting(Role, Source);
  }
  const TRpGrid& G = Design.Grid;
  const std::vector<const TRpGridColumn*> Shown = ShownReportColumns(G);
  const TRpGridColumn* Naming = ReportNamingColumn(Design, Shown);

  std::string H;
  bool Remain = false;
  TkxDataSet& D = Query.Data();
  if (D.Active()) {
    TQueryWalk Walk(Query);
    const TRowColoring Colors = ColoringOf(Query);
    D.First();
    if (Skip > 0) D.MoveBy(int(std::min<int64_t>(Skip, INT32_MAX)));
    int Written = 0;
    while (!D.Eof()) {
      H += RowStart(GetColoringClass(Colors, ""), D.RecNo() == Walk.RecNo()) + ">";
      if (Editable) {
        H += "<td>" +
             RowIcons(Icon, Icon == "edit.svg", G.ShowRowDeleteButton && CanDelete,
                      Naming ? GetFieldDisplayText(D.FieldByName(Naming->FieldName), false)
                             : std::string(),
                      Skip + Written + 1) +
             "</td>";
      } else {
        H += "<td></td>";
      }
      for (const TRpGridColumn* C : Shown) {
        std::string Class = GetColoringClass(Colors, C->FieldName);
        H += "<td" + (Class.empty() ? "" : " class=" + Class) + ">" +
             StrToPageText(GetFieldDisplayText(D.FieldByName(C->FieldName), false), true) + "</td>";
      }
      H += "</tr>";
      if (++Written == kBatchRows) break;
      D.Next();
    }
    Remain = !D.Eof();
  }

  TSsRecordSet* Owner = QueryOwner(Query, RecordSet);
  const TkxQueryGrid* Control = Query.QueryGrid();
  const bool ShowAdd = !(Control && ShowsAppendButton(*Control)) && Editable &&
                       Users.CheckFormAdding(Role, Source) && Owner && Owner->EditStatus() == asOk;
  if (Remain || ShowAdd) {
    const std::string Disabled = Control ? GetDisabledAttr(*Control) : "";
    const std::string Id = Num(Control ? Control->Id : Design.Id);
    H += "<tr class=gridbns><td colspan=" + Num(int64_t(Shown.size()) + (Editable ? 1 : 0)) + ">";
    if (ShowAdd)
      H += "<button type=button onclick=\"queryAdd(" + Id + ")\"" + Disabled + ">" +
           rsappend.Text() + "</button>";
    if (Remain)
      H += "<button type=button onclick=\"tableFetch(" + Id + ",true)\"" + Disabled + ">" +
           rsmore.Text() + "</button>";
  }
  return H;
}

} // namespace kx
