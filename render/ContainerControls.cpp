// The containers (group box, page control and its tab sheets), which write
// their own children, the button that runs its action list on the server,
// and the boxes of the chart and the pivot table.
#include "render/HtmlShow.h"

#include "base/TextHelpers.h"
#include "data/KxDataSet.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "model/ComponentCast.h"
#include "model/FormLookups.h"
#include "model/KxControls.h"
#include "model/KxForm.h"
#include "model/KxPivotGrid.h"
#include "render/ControlStyle.h"
#include "render/PivotHtml.h"
#include "render/RenderMessages.h"

namespace kx {

namespace {

std::string Num(int64_t N) {
  return std::to_string(N);
}

} // namespace

std::string THtmlShow::RenderGroupBox(TkxControl& Control) {
  auto& Box = ComponentRef<TkxGroupBox>(Control);
  return "<div id=" + Box.Name + " style=\"position:absolute;left: " + Num(Box.Left()) +
         "px;top:" + Num(Box.Top()) + "px;width:" + Num(Box.Width()) +
         "px;height:" + Num(Box.Height()) + "px;" + GetHiddenCss(Box) + "\" class=\"groupbox " +
         GetControlClass(Box) + "\"><div class=groupframe><div class=groupcap>" +
         StrToPageText(Box.Caption()) + "</div><div class=grouparea>" + RenderControls(Box) +
         "</div></div></div>";
}

std::string THtmlShow::RenderPageControl(TkxControl& Control) {
  auto& Pages = ComponentRef<TkxPageControl>(Control);
  int32_t A = Pages.ActivePageIndex();
  std::string Html = "<div class=\"pages " + GetControlClass(Pages) + "\" id=" + Pages.Name +
                     " data-tabindex=" + Num(A) + GetDisabledAttr(Pages) +
                     " style=\"position: absolute; left: " + Num(Pages.Left()) +
                     "px; top: " + Num(Pages.Top()) + "px; width: " + Num(Pages.Width()) +
                     "px; height: " + Num(Pages.Height()) + "px;" + GetHiddenCss(Pages) + "\">";
  // The strip is a tab list: the chosen tab is the page's one stop in it,
  // the arrow keys move between its tabs (controls.js).
  Html += "<div class=tabsheets role=tablist>";
  auto IsTab = [&](int I) {
    TkxTabSheet* Sheet = Pages.Pages(I);
    return Sheet && CheckRoleVisible(*Sheet);
  };
  // The strip's one stop: the chosen tab, else (the chosen sheet is not
  // shown) the first shown one, so that the strip is never out of reach.
  int Stop = A >= 0 && A < Pages.PageCount() && IsTab(A) && Pages.Pages(A)->TabVisible() ? A : -1;
  for (int I = 0; I < Pages.PageCount() && Stop < 0; ++I)
    if (IsTab(I) && Pages.Pages(I)->TabVisible()) Stop = I;
  for (int I = 0; I < Pages.PageCount(); ++I) {
    TkxTabSheet* Sheet = Pages.Pages(I);
    // Every sheet keeps its position in the strip, so the index the browser
    // reports names the same sheet here.
    if (IsTab(I))
      Html += std::string("<span") + (I == A ? " class=sel" : "") +
              (Sheet->TabVisible() ? "" : " style=\"display:none;\"") + " id=" + Sheet->Name +
              "-tab role=tab aria-selected=" + (I == A ? "true" : "false") +
              " tabindex=" + (I == Stop ? "0" : "-1") + " aria-controls=" + Sheet->Name +
              " onclick=\"pagecontrol_tabclick('" + Pages.Name + "'," + Num(I) + ")\">" +
              StrToPageText(Sheet->Caption()) + "</span>";
    else
      Html += "<span style=\"display:none;\"></span>";
  }
  Html += "</div><div class=tabsarea>";
  for (int I = 0; I < Pages.PageCount(); ++I) {
    TkxTabSheet* Sheet = Pages.Pages(I);
    if (Sheet && Sheet->RoleVisible)
      Html += RenderTabSheet(*Sheet, I == A);
    else
      Html += "<div style=\"display:none;\"></div>";
  }
  return Html + "</div></div>";
}

std::string THtmlShow::RenderTabSheet(TkxTabSheet& Sheet, bool IsActive) {
  return "<div id=" + Sheet.Name + (IsActive ? "" : " style=\"display: none;\"") +
         " class=\"tabsheet " + GetControlClass(Sheet) + "\" role=tabpanel" +
         // Named by its tab, when the role sees the tab.
         (CheckRoleVisible(Sheet) ? " aria-labelledby=" + Sheet.Name + "-tab" : std::string()) +
         ">" + RenderControls(Sheet) + "</div>";
}

std::string THtmlShow::RenderButton(TkxControl& Control) {
  auto& Button = ComponentRef<TkxButton>(Control);
  std::string Url;
  if (!Button.ImageName.empty()) {
    std::string Ext;
    if (Session && Session->FindAppImage(Button.ImageName, Ext))
      Url = PictureUrl(Session->ImagesCachePath(true) + Button.ImageName + "." + Ext);
  } else if (Button.HasGlyph && Session) {
    const TkxForm* Form = FormOf(Button);
    Url = PictureUrl(Session->EmbeddedImagesPath(true) + Num(Form ? Form->Id : 0) + Button.Name +
                     ".png");
  }
  std::string Html = "<button id=" + Button.Name + " type=button class=\"" +
                     GetControlClass(Button) + " bn\" style=\"" + GetBoundsCss(Button) +
                     GetHiddenCss(Button) + "\" tabindex=" + Num(TabIndexOf(&Button)) +
                     GetDisabledAttr(Button) + " onclick=\"bnClick('" + Button.Name + "')\">";
  // The caption names the button; a button that only shows its picture is
  // named by its name in the design.
  if (!Url.empty())
    Html += "<img src=\"" + Url + "\"" +
            AltAttr(Button.Caption().empty() ? std::string_view(Button.Name) : "") + ">";
  if (!Button.Caption().empty()) Html += "<span>" + StrToPageText(Button.Caption()) + "</span>";
  return Html + "</button>";
}

std::string THtmlShow::RenderChart(TkxControl& Control) {
  return "<div id=" + Control.Name + " class=chart style=\"" + GetBoundsCss(Control) +
         GetHiddenCss(Control) + "\"></div>";
}

std::string THtmlShow::RenderPivotGrid(TkxControl& Control) {
  auto& Grid = ComponentRef<TkxPivotGrid>(Control);
  std::string Html = "<div class=pgrid id=pgrid" + Num(Grid.Id) + " style=\"" + GetBoundsCss(Grid) +
                     GetHiddenCss(Grid) + "\"" + GetDisabledAttr(Grid) + ">";
  if (RecordSet)
    if (TSsRecordSet* Query = RecordSet->Queries().FindQuery(Grid.Id))
      Html += PivotGridTable(Grid, &Query->Data());
  return Html + "</div>";
}

} // namespace kx
