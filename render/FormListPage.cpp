// The form list page: twenty records of one top-level form to a page, with
// the buttons block and filter menu, sortable headers, one link per row to
// its record page, delete icons by the role's rights, and the pager.
//
// The list is read through a short-lived record set over the shared design
// form, which other sessions read at the same time: nothing here writes
// into it. Which rows a page holds and how they are read is the data
// layer's (data/ListPages.h). Its sort list is the one part of it that changes (the sort
// command of any session): it is read once, and both the header marks and
// the select's order come from that copy.
#include "render/HtmlShow.h"

#include "base/AppSettings.h"
#include "base/ReplyStatus.h"
#include "base/StringList.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "base/Utf8.h"
#include "data/ListPages.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "db/DataSet.h"
#include "db/Fields.h"
#include "db/StatementTimer.h"
#include "model/ComponentCast.h"
#include "model/FormLayout.h"
#include "model/FormLookups.h"
#include "model/FormManager.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "model/KxUsers.h"
#include "render/ControlStyle.h"
#include "render/GridCells.h"
#include "render/GridMessages.h"
#include "render/JsonReplies.h"
#include "render/PageTemplates.h"
#include "render/RecordMessages.h"
#include "render/RenderMessages.h"
#include "render/RowColoring.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

namespace kx {

namespace {

constexpr int64_t kRowsPerPage = 20;

std::string Num(int64_t N) {
  return std::to_string(N);
}

// A pager button, named for a screen reader (the arrows read as nothing).
std::string PageButton(const std::string& Url, int64_t Page, const std::string& Disabled,
                       const char* Text, const std::string& Name) {
  return "<button type=button" + THtmlShow::AriaLabelAttr(Name) + " onclick=\"location.href='" +
         Url + "&pg=" + Num(Page) + "'\"" + Disabled + ">" + Text + "</button>";
}

// "Page 5" around the number: the parts before and after it.
std::pair<std::string, std::string> PageNameParts() {
  const std::string& Pattern = rspagenumber.Text();
  const size_t At = Pattern.find("%s");
  if (At == std::string::npos) return {Pattern + " ", ""};
  return {Pattern.substr(0, At), Pattern.substr(At + 2)};
}

// The filter menu: the form and its sub-forms, the saved filters, and the
// link that clears them all.
std::string FilterMenu(const TFormManager& Forms, const TkxForm& Form, const std::string& U) {
  std::vector<const TkxForm*> Subs;
  for (int I = 0; I < Forms.FormCount(); ++I)
    if (Forms.GetForms(I)->PId == Form.Id) Subs.push_back(Forms.GetForms(I));
  std::stable_sort(Subs.begin(), Subs.end(), [](const TkxForm* A, const TkxForm* B) {
    return Utf8CompareText(A->FormCaption, B->FormCaption) < 0;
  });
  Subs.insert(Subs.begin(), &Form);
  // A menu the keyboard moves in (page.js): its links are no stops of
  // their own.
  const std::string Item = " role=menuitem tabindex=-1 href=\"" + U;
  std::string H = "<div id=filters class=filters role=menu aria-labelledby=fltbn>";
  for (const TkxForm* F : Subs)
    H +=
        "<a" + Item + "&flt=" + Num(F->Id) + "\">" + StrToPageText(F->GetRecordsCaption()) + "</a>";
  if (Form.Filters.Count() > 0) {
    H += "<hr>";
    for (int I = 0; I < Form.Filters.Count(); ++I)
      H += "<a" + Item + "&fltpr=" + Num(I) + "\">" + StrToPageText(Form.Filters.Names(I)) + "</a>";
  }
  H += "<hr><a" + Item + "&fltclr\">" + rsclearallfilters.Text() + "</a></div>";
  return H;
}

// The box that links a tree form's records to their parents (the form's
// parent field), or null for a form that is no tree.
const TkxLookupComboBox* TreeParentBox(const TFormManager& Forms, const TkxForm& Form) {
  if (Form.ParentField <= 0) return nullptr;
  const auto* Box = ComponentCast<const TkxLookupComboBox>(Form.FindById(Form.ParentField));
  return Box && Box->SourceTId == Form.Id && IsTreeSource(Forms, *Box) ? Box : nullptr;
}

// The path of the row's parents before its name ("North / Riverton / "),
// from the parent box's display text, which holds the parent's whole path.
std::string TreePathHtml(TDataSet& D, const TkxLookupComboBox& Box) {
  const TField* Parent = D.FindField(FieldStr(Box.Id) + "l");
  if (!Parent || Parent->IsNull()) return {};
  std::string Path = Parent->AsString();
  if (Path.empty()) return {};
  std::string Html = "<span class=treepath>";
  size_t From = 0;
  for (size_t At; (At = Path.find('\\', From)) != std::string::npos; From = At + 1)
    Html += StrToPageText(Path.substr(From, At - From)) + " / ";
  return Html + StrToPageText(Path.substr(From)) + " / </span>";
}

} // namespace

std::string THtmlShow::GetPager(int64_t RecordCount, int64_t Page, int64_t RowsPerPage) const {
  if (RowsPerPage <= 0) return {};
  int64_t PageCount = RecordCount / RowsPerPage + (RecordCount % RowsPerPage ? 1 : 0);
  if (PageCount < 2) return {};
  int64_t From = 1, To = PageCount;
  if (PageCount >= 6) {
    if (Page <= 3) {
      To = 5;
    } else if (Page + 2 > PageCount) {
      From = PageCount - 5;
    } else {
      From = Page - 2;
      To = Page + 2;
    }
  }
  const std::string U = SessionUrl(1);
  std::string D = Page == 1 ? " disabled " : "";
  std::string H = PageButton(U, 1, D, "|&lt;", rsfirstpage.Text()) + "&nbsp;" +
                  PageButton(U, Page - 1, D, "&lt;", rspreviouspage.Text()) + "&nbsp;";
  const auto [Before, After] = PageNameParts();
  for (int64_t I = From; I <= To; ++I) {
    // The page shown is the current one; its number reads as "Page 5".
    if (I == Page)
      H += "<span aria-current=page><span class=sr-only>" + Before + "</span>" + Num(I) +
           (After.empty() ? "" : "<span class=sr-only>" + After + "</span>") + "</span>&nbsp;";
    else
      H += PageButton(U, I, "", Num(I).c_str(), Format(rspagenumber.Text(), {Variant(Num(I))})) +
           "&nbsp;";
  }
  D = Page == PageCount ? " disabled " : "";
  H += PageButton(U, Page + 1, D, "&gt;", rsnextpage.Text()) + "&nbsp;" +
       PageButton(U, PageCount, D, "&gt;|", rslastpage.Text());
  return H;
}

void THtmlShow::ShowForm(std::string& Html) {
  if (!Session || Session->FormId == 0) {
    ShowNoFormPage(Html);
    return;
  }
  TSession& S = *Session;
  const TFormManager& Forms = S.GetFormMan();
  const TkxForm* Form = Forms.FindForm(S.FormId);
  // A sub-form has no list of its own: it would count nothing, list the
  // rows of every parent and link to record pages that do not exist.
  if (!Form || Form->IsSubForm()) {
    if (!Form && ShowDamagedDesign(Html, false, S.FormId)) return;
    Code = 404;
    ShowFormNotFound(Html);
    return;
  }
  if (Form->ViewType == vtSimpleForm) {
    Html = RefreshPageText(GetFormUrl(*Form));
    return;
  }
  const TkxUserManager& Users = S.GetUserMan();
  if (!Users.CheckFormVisible(S.RoleId, Form->Id)) {
    ShowAccessDenied(Html);
    return;
  }
  const std::string U = SessionUrl(1);
  const std::string Id = Num(Form->Id);

  std::string Buttons;
  if (Users.CheckFormAdding(S.RoleId, Form->Id))
    Buttons += "<button id=addbn type=button" + AriaLabelAttr(rsadd.Text()) +
               " onclick=\"formAdd(" + Id + ")\"><img src=/img/add.svg alt=\"\"></button>";
  Buttons += "<button id=fltbn type=button" + AriaLabelAttr(rsfilter.Text()) +
             " aria-haspopup=menu aria-expanded=false aria-controls=filters"
             " onclick=\"filterClick(this)\"><img src=\"/img/filter.svg\" alt=\"\"></button>" +
             MenuButton();
  Buttons += TitleStart() + StrToPageText(Form->GetRecordsCaption()) + "</span>";
  Buttons += FilterMenu(Forms, *Form, U);

  // The one reading of the shared sort list this page makes.
  TkxSortColList Sort;
  std::vector<TShownColumn> Shown;
  bool AllowSort = false, RowDelete = false;
  if (const TkxGrid* Grid = Form->Grid.get()) {
    Grid->ReadSortCols(Sort);
    // Entries of fields the role may not see order nothing for it (the
    // select leaves them out), so they number no header either.
    for (int I = Sort.Count() - 1; I >= 0; --I) {
      const int Pos = Sort.Items(I)->ColIndex;
      const TkxField* F = Pos >= 0 && Pos < Grid->Columns.Count()
                              ? Form->FindById(Grid->Columns.Columns(Pos)->Id)
                              : nullptr;
      if (F && !IsShownToRole(Users, S.RoleId, *F)) Sort.RemoveCol(Sort.Items(I));
    }
    Shown = ShownColumns(*Grid, *Form, Users, S.RoleId);
    AllowSort = Grid->AllowChangeSort;
    RowDelete = Grid->ShowRowDeleteButton;
  }

  std::string Css;
  std::string Table = "<table onclick=\"tableClick()\"><thead><tr>" + IconColumnHeader();
  for (size_t K = 0; K < Shown.size(); ++K) {
    const TShownColumn& C = Shown[K];
    int Entry = -1;
    for (int I = 0; I < Sort.Count(); ++I)
      if (Sort.Items(I)->ColIndex == C.Position) {
        Entry = I;
        break;
      }
    Table += "<th" + SortStateAttr(Entry >= 0, Entry >= 0 && Sort.Items(Entry)->Desc) +
             "><span data-fid=" + Num(C.Field->Id);
    if (AllowSort) Table += SortButtonAttrs();
    if (Entry >= 0) {
      bool Desc = Sort.Items(Entry)->Desc;
      Table += std::string(" class=sort data-order=") + (Desc ? "1" : "0") + ">";
      if (Entry > 0) Table += Num(Entry + 1);
      Table += std::string("<img src=\"/img/") + (Desc ? "down-sort.svg" : "up-sort.svg") +
               "\" alt=\"\">";
    } else {
      Table += ">";
    }
    Table += ColumnCaption(C) + "</span></th>";
    // The header stands over its values, aligned as they are.
    Css += "div.data td:nth-child(" + Num(int64_t(K) + 2) + "), div.data th:nth-child(" +
           Num(int64_t(K) + 2) +
           ") { text-align: " + AlignmentWord(GetColumnAlignment(Forms, *Form, *C.Column)) +
           "; vertical-align: " + LayoutWord(GetColumnLayout(*C.Column)) + "; }\n";
  }
  Table += "</tr></thead><tbody>";
  if (const int Naming = NamingColumn(Shown); Naming >= 0)
    Css += NamingColumnCss("div.data", int64_t(Naming) + 2);

  std::string Pager;
  // A statement that fails (a table the designer changed under the
  // session) gives the error page, not an empty reply.
  try {
    // Freed on every way out, a failed count or page included.
    auto List = std::make_unique<TSsRecordSet>(S, nullptr);
    List->InitTemporary(*Form);
    const TListPageShown Opened = OpenListPage(*List, S.Page, kRowsPerPage, &Sort);
    const int64_t Page = Opened.Page, Count = Opened.Count;
    const bool Editing = Users.CheckFormEditing(S.RoleId, Form->Id);
    const std::string Icon = Editing ? "edit.svg" : "view.svg";
    const bool DeleteIcon = RowDelete && Users.CheckFormDeleting(S.RoleId, Form->Id);
    const int Naming = NamingColumn(Shown);
    // A tree's records name their place in it: the path of their parents.
    const TkxLookupComboBox* TreeBox = TreeParentBox(Forms, *Form);
    TRowColoring Colors{List->ColoringRules() ? *List->ColoringRules() : Form->Coloring,
                        List->ColoringTrees(), ColoringPrefix(Form, nullptr)};
    ColoringCss(Colors, Css);
    TkxDataSet& D = List->Data();
    if (D.Active()) D.First();
    // Each column's cell resolved once for the page, at its first row.
    std::vector<TGridCell> Cells;
    int64_t RowNumber = (Page - 1) * kRowsPerPage;
    while (D.Active() && !D.Eof()) {
      ++RowNumber;
      std::string Class = GetColoringClass(Colors, "");
      Table += "<tr";
      if (!Class.empty()) Table += " class=" + Class;
      Table += "><td>";
      // The row is one stop, its link; the delete icon after it is reached by
      // the arrow keys (grids.js). Both are named with the row.
      if (Cells.empty())
        for (const TShownColumn& C : Shown)
          Cells.push_back(GridCell(Forms, *C.Field, D, false));
      const std::string RowName = Naming < 0 ? std::string() : RowNameText(Cells[size_t(Naming)]);
      Table += "<a href=\"" + U + "&rec=" + Num(D.Fields(0).AsInteger()) + "\"><img src=\"/img/" +
               Icon + "\"" + AltAttr(EditIconName(RowName, Editing, RowNumber)) + "></a>";
      if (DeleteIcon)
        Table += "<img src=\"/img/delrow.svg\" class=del tabindex=-1 role=button" +
                 AltAttr(DeleteIconName(RowName, RowNumber)) + ">";
      Table += "</td>";
      for (size_t K = 0; K < Shown.size(); ++K) {
        Table += "<td>";
        if (TreeBox && int(K) == Naming) Table += TreePathHtml(D, *TreeBox);
        Table += GridCellHtml(*this, Cells[K], D) + "</td>";
      }
      Table += "</tr>";
      D.Next();
    }
    Table += "</tbody></table>";
    Pager = GetPager(Count, Page, kRowsPerPage);
  } catch (const EStatementTimeLimit&) {
    throw; // the server's own reply: why the request was stopped
  } catch (const std::exception& E) {
    Code = stFailedPage;
    ShowErrorPage(Html, rsrecpageerror.Text(), StrToHtml(BrowserErrorText(E, Session), true));
    return;
  }

  std::string User, Debug;
  GetUserBlock(User);
  const std::string Sidebar = ShowSidebar(), Tabs = ShowTabs(false);
  const std::string LastEdits = LastEditedLinks(*Form);
  GetDebugBlock(Debug);
  const std::string Title = StrToPageText(Form->GetRecordsCaption());
  Html = FillTemplate("form.html", {{"[lng]", AppSettings().Language},
                                    {"[css]", Css},
                                    {"[title]", Title},
                                    {"[user]", User},
                                    {"[sidebar]", Sidebar},
                                    {"[tabs]", Tabs},
                                    {"[buttons]", Buttons},
                                    {"[lasteditrecords]", LastEdits},
                                    {"[pages]", Pager},
                                    {"[content]", Table},
                                    {"[debug]", Debug}});
}

} // namespace kx
