// The blocks most pages share: the tab strip, the menu of forms and reports,
// the start URL of a session, the URL builders, the links to recently edited
// records and the report page's period selector.
//
// The shared design is read only: menu visibility is a property of the role
// being rendered, so it is computed per request into a set of this request
// and never written into the design's menu items, which sessions of other
// roles render at the same time.
#include "render/HtmlShow.h"

#include "base/SharedLists.h"
#include "base/StringList.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "data/Session.h"
#include "model/FormLayout.h"
#include "model/FormManager.h"
#include "model/KxForm.h"
#include "model/KxReports.h"
#include "model/KxUsers.h"
#include "model/ReportManager.h"
#include "render/ControlStyle.h"
#include "render/RenderMessages.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace kx {

namespace {

const TMetaData* DesignOf(const TSession* S) {
  return S ? S->MetaData() : nullptr;
}

// The top-level forms in the designer's order (Index), the order the start
// form and the tabs of a role without an interface follow.
std::vector<const TkxForm*> TopLevelFormsByIndex(const TFormManager& Forms) {
  std::vector<const TkxForm*> List;
  for (int I = 0; I < Forms.FormCount(); ++I)
    if (Forms.GetForms(I)->PId == 0) List.push_back(Forms.GetForms(I));
  std::stable_sort(List.begin(), List.end(),
                   [](const TkxForm* A, const TkxForm* B) { return A->Index < B->Index; });
  return List;
}

int32_t StartFormId(const TSession& S) {
  const TMetaData* MD = S.MetaData();
  if (!MD) return 0;
  const TkxUserManager& Users = MD->UserMan();
  if (const TkxIntf* Intf = Users.GetIntf(S.RoleId)) {
    const TkxTabList& Tabs = Intf->Tabs;
    for (int I = 0; I < Tabs.Count(); ++I)
      if (Users.CheckFormVisible(S.RoleId, Tabs.GetTab(I))) return Tabs.GetTab(I);
    return Tabs.Count() > 0 ? Tabs.GetTab(Tabs.Count() - 1) : 0;
  }
  for (const TkxForm* F : TopLevelFormsByIndex(MD->FormMan()))
    if (F->AutoOpen && Users.CheckFormVisible(S.RoleId, F->Id)) return F->Id;
  return 0;
}

// One tab: a link to the form's list, marked when selected.
std::string TabHtml(const TkxForm& Form, bool Selected) {
  return std::string("<span") + (Selected ? " class=sel" : "") + "><a href=\"" + GetFormUrl(Form) +
         "\">" + StrToPageText(Form.GetRecordsCaption()) + "</a></span>";
}

// The menu of one request: which items of an interface's menu the role
// sees, and the links that point at the addressed form or report.
class TMenuWriter {
public:
  TMenuWriter(const TSession& S, const TMetaData& MD)
      : FS(S), FForms(MD.FormMan()), FReports(MD.ReportMan()), FUsers(MD.UserMan()) {}

  // Decides the visibility of every item of Level and below: forms and
  // reports the role may view, submenus with something visible, dividers
  // only between visible items and never right before a submenu heading.
  // True when Level shows anything besides dividers.
  bool ComputeMenuVisibility(const TkxMenuItemList& Level) {
    bool Any = false;
    for (int I = 0; I < Level.Count(); ++I) {
      const TkxMenuItem* Item = Level.GetMenuItem(I);
      bool Shown = false;
      switch (Item->Kind) {
      case miForm:
        Shown = FForms.FindForm(Item->Id) && FUsers.CheckFormVisible(FS.RoleId, Item->Id);
        break;
      case miReport:
        Shown = FReports.FindReport(Item->Id) && FUsers.CheckReportVisible(FS.RoleId, Item->Id);
        break;
      case miMenu:
        Shown = ComputeMenuVisibility(Item->Items);
        break;
      case miDiv:
        Shown = true;
        break;
      }
      SetVisible(Item, Shown);
      if (Shown && Item->Kind != miDiv) Any = true;
    }
    bool NothingSinceDivider = true;
    const TkxMenuItem* Divider = nullptr;
    for (int I = 0; I < Level.Count(); ++I) {
      const TkxMenuItem* Item = Level.GetMenuItem(I);
      if (Item->Kind == miDiv) {
        SetVisible(Item, !NothingSinceDivider);
        NothingSinceDivider = true;
        Divider = Item;
        continue;
      }
      if (!Visible(Item)) continue;
      NothingSinceDivider = false;
      if (Item->Kind == miMenu && Divider) SetVisible(Divider, false);
      Divider = nullptr;
    }
    if (Divider) SetVisible(Divider, false);
    return Any;
  }

  std::string MenuHtml(const TkxMenuItemList& Level) const {
    if (Level.Count() == 0) return {};
    std::string H = "<ul>";
    for (int I = 0; I < Level.Count(); ++I) {
      const TkxMenuItem* Item = Level.GetMenuItem(I);
      if (!Visible(Item)) continue;
      bool Sel = (Item->Kind == miForm && Item->Id == FS.FormId) ||
                 (Item->Kind == miReport && Item->Id == FS.ReportId);
      H += Sel ? "<li class=sel>" : "<li>";
      H += MenuItemHtml(*Item);
      H += MenuHtml(Item->Items);
      H += "</li>";
    }
    return H + "</ul>";
  }

  // The menu of a role without an interface: every top-level form and
  // every report the role may view, each group sorted by name.
  std::string DefaultMenu() const {
    TStringListUtf8 Forms, Reports;
    FForms.AllForms(Forms);
    FReports.GetReportNames(Reports);
    auto FormIds = ViewableByName<TkxForm>(
        Forms, [&](int32_t Id) { return FUsers.CheckFormVisible(FS.RoleId, Id); });
    auto ReportIds = ViewableByName<TReportData>(
        Reports, [&](int32_t Id) { return FUsers.CheckReportVisible(FS.RoleId, Id); });
    return "<ul>" + Group(rsdata.Text(), FormIds, FS.FormId, &TMenuWriter::FormLink) +
           Group(rsreports.Text(), ReportIds, FS.ReportId, &TMenuWriter::ReportLink) + "</ul>";
  }

private:
  // The ids of the designs a name list holds (the design as each entry's
  // object), sorted by name, those Viewable refuses left out.
  template <class TDesign, class TCheck>
  static std::vector<int32_t> ViewableByName(TStringListUtf8& Names, TCheck Viewable) {
    Names.Sort();
    std::vector<int32_t> Ids;
    for (const auto& Item : Names) {
      int32_t Id = static_cast<const TDesign*>(Item.Obj)->Id;
      if (Viewable(Id)) Ids.push_back(Id);
    }
    return Ids;
  }

  // One group of the default menu; nothing for a group without entries.
  std::string Group(const std::string& Title, const std::vector<int32_t>& Ids, int32_t SelId,
                    std::string (TMenuWriter::*Link)(int32_t) const) const {
    if (Ids.empty()) return {};
    std::string H = "<li><b>" + Title + "</b><ul>";
    for (int32_t Id : Ids)
      H += (Id == SelId ? "<li class=sel>" : "<li>") + (this->*Link)(Id) + "</li>";
    return H + "</ul></li>";
  }

  bool Visible(const TkxMenuItem* Item) const { return FVisible.count(Item) > 0; }
  void SetVisible(const TkxMenuItem* Item, bool Shown) {
    if (Shown)
      FVisible.insert(Item);
    else
      FVisible.erase(Item);
  }

  std::string MenuItemHtml(const TkxMenuItem& Item) const {
    switch (Item.Kind) {
    case miMenu:
      return "<b>" + StrToPageText(Item.Caption) + "</b>";
    case miDiv:
      return "<hr>";
    case miForm:
      return FormLink(Item.Id);
    case miReport:
      return ReportLink(Item.Id);
    }
    return {};
  }

  // Only called for forms and reports that exist (the visibility checks).
  std::string FormLink(int32_t Id) const {
    const TkxForm& F = *FForms.FindForm(Id);
    return std::string("<a") + (Id == FS.FormId ? " class=sel" : "") + " href=\"" + GetFormUrl(F) +
           "\">" + StrToPageText(F.GetRecordsCaption()) + "</a>";
  }
  std::string ReportLink(int32_t Id) const {
    const TReportData& R = *FReports.FindReport(Id);
    return std::string("<a") + (Id == FS.ReportId ? " class=sel" : "") +
           " href=\"?rp=" + IntToStr(Id) + "\">" + RawXmlToPageText(R.Name) + "</a>";
  }

  const TSession& FS;
  const TFormManager& FForms;
  const TReportManager& FReports;
  const TkxUserManager& FUsers;
  std::unordered_set<const TkxMenuItem*> FVisible;
};

} // namespace

std::string THtmlShow::GetDefaultUrl() const {
  return "?fm=" + IntToStr(Session ? StartFormId(*Session) : 0);
}

std::string THtmlShow::ShowTabs(bool UserMonitor) const {
  std::string H;
  if (const TMetaData* MD = DesignOf(Session)) {
    const TSession& S = *Session;
    const TFormManager& Forms = MD->FormMan();
    const TkxUserManager& Users = MD->UserMan();
    bool Selected = false;
    auto Add = [&](const TkxForm& F) {
      bool Sel = F.Id == S.FormId;
      Selected = Selected || Sel;
      H += TabHtml(F, Sel);
    };
    if (const TkxIntf* Intf = Users.GetIntf(S.RoleId)) {
      for (int I = 0; I < Intf->Tabs.Count(); ++I) {
        const TkxForm* F = Forms.FindForm(Intf->Tabs.GetTab(I));
        if (F && Users.CheckFormVisible(S.RoleId, F->Id)) Add(*F);
      }
    } else {
      for (const TkxForm* F : TopLevelFormsByIndex(Forms))
        if (F->AutoOpen && Users.CheckFormVisible(S.RoleId, F->Id)) Add(*F);
    }
    // The addressed form or report gets a tab of its own when it has none,
    // but only when the role may view it.
    if (!Selected) {
      if (const TkxForm* F = Forms.FindForm(S.FormId)) {
        if (Users.CheckFormVisible(S.RoleId, F->Id)) H += TabHtml(*F, true);
      } else if (S.ReportId > 0) {
        const TReportData* R = MD->ReportMan().FindReport(S.ReportId);
        if (R && Users.CheckReportVisible(S.RoleId, R->Id))
          H += "<span class=sel><a href=\"?rp=" + IntToStr(R->Id) + "\">" +
               RawXmlToPageText(R->Name) + "</a></span>";
      }
    }
  }
  if (UserMonitor)
    H += "<span class=sel><a href=\"?usermon\">" + rsusermonitor.Text() + "</a></span>";
  if (H.empty()) H = "<span>&nbsp;</span>";
  return H;
}

std::string THtmlShow::ShowSidebar() const {
  const TMetaData* MD = DesignOf(Session);
  if (!MD) return {};
  TMenuWriter W(*Session, *MD);
  const TkxIntf* Intf = MD->UserMan().GetIntf(Session->RoleId);
  if (!Intf) return W.DefaultMenu();
  W.ComputeMenuVisibility(Intf->Menu);
  return W.MenuHtml(Intf->Menu);
}

std::string THtmlShow::SessionUrl(int Level) const {
  if (Level <= 0 || !Session) return {};
  const TSession& S = *Session;
  std::string U = "?fm=" + IntToStr(S.FormId);
  if (Level >= 2) U += "&rec=" + IntToStr(S.RecId);
  if (Level >= 3) U += "&tbl=" + IntToStr(S.TableId);
  if (Level >= 4) U += "&row=" + IntToStr(S.Row);
  return U;
}

std::string THtmlShow::RecordUrl(int32_t FormId, int64_t RecId, int32_t TableId, int64_t Row) {
  std::string U = "?fm=" + IntToStr(FormId) + "&rec=" + IntToStr(RecId);
  if (TableId > 0) {
    U += "&tbl=" + IntToStr(TableId);
    if (Row > 0) U += "&row=" + IntToStr(Row);
  }
  return U;
}

std::string THtmlShow::LastEditedLinks(const TkxForm& Form) const {
  if (!Session) return {};
  const TStringList& Edits = Session->GetFormData(Form).LastEdits;
  std::string Url = SessionUrl(1);
  std::string H;
  for (int I = Edits.Count() - 1; I >= 0; --I) {
    // The list keeps the record id as the entry's object.
    auto RecId = int64_t(reinterpret_cast<intptr_t>(Edits.Objects(I)));
    H += "<a href=\"" + Url + "&rec=" + IntToStr(RecId) + "\">" + StrToPageText(Edits[I]) + "</a>";
  }
  return H;
}

std::string THtmlShow::PeriodSelect(int Current) {
  TStringList Words;
  SplitString(rsdatedetail.Text(), " ", Words);
  std::string H = "<select id=prd" + AriaLabelAttr(rsperiodselect.Text()) + ">";
  for (int I = 0; I < Words.Count(); ++I) {
    H += "<option value=" + IntToStr(I);
    if (I == Current) H += " selected";
    H += ">" + Words[I] + "</option>";
  }
  return H + "</select>";
}

} // namespace kx
