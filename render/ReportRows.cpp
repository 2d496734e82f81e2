// The rows of a report page's grid, 100 at a time; the command that fetches
// more asks for the rows after those shown. When the report's rows are plain
// records of one form, each row starts with a link to its record page and,
// where the role may delete, a delete icon.
#include "render/HtmlShow.h"

#include "base/TextHelpers.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "db/DisplayText.h"
#include "db/Fields.h"
#include "model/KxReports.h"
#include "model/KxUsers.h"
#include "render/GridCells.h"
#include "render/GridMessages.h"
#include "render/RenderMessages.h"
#include "render/RowColoring.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace kx {

void THtmlShow::ReportRowsHtml(std::string& Html, TSsRecordSet& Report, int64_t Skip) {
  Html.clear();
  TkxDataSet& D = Report.Data();
  if (!D.Active() || !Report.Report() || !Session) return;
  const TReportData& Design = *Report.Report();
  const TkxUserManager& Users = Session->GetUserMan();
  const int32_t Role = Session->RoleId;
  const int32_t Source = Design.GetSingleSourceId();
  const bool Links = Design.IsSimpleMode() && Users.CheckFormVisible(Role, Source);
  std::string Icon;
  bool DeleteIcon = false;
  if (Links) {
    Icon = Users.CheckFormEditing(Role, Source) ? "edit.svg" : "view.svg";
    DeleteIcon = Design.Grid.ShowRowDeleteButton && Users.CheckFormDeleting(Role, Source);
  }
  const TRpGrid& G = Design.Grid;
  const std::vector<const TRpGridColumn*> Shown = ShownReportColumns(G);
  const TRpGridColumn* Naming = ReportNamingColumn(Design, Shown);
  static const TColoringList NoRules;
  const TColoringList* Rules = Report.ColoringRules();
  const TRowColoring Colors{Rules ? *Rules : NoRules, Report.ColoringTrees(),
                            ColoringPrefix(Report.OwnForm(), Report.Report())};

  D.First();
  if (Skip > 0) D.MoveBy(int(std::min<int64_t>(Skip, INT32_MAX)));
  int Written = 0;
  while (!D.Eof()) {
    std::string Class = GetColoringClass(Colors, "");
    Html += "<tr" + (Class.empty() ? "" : " class=" + Class) + ">";
    if (Links) {
      // The row is one stop, its link; the delete icon after it is reached
      // by the arrow keys (grids.js). Both are named with the row.
      const std::string RowName =
          Naming ? GetFieldDisplayText(D.FieldByName(Naming->FieldName), false) : std::string();
      Html += "<td><a href=\"?fm=" + std::to_string(Source) +
              "&rec=" + std::to_string(D.FieldByName("id").AsInteger()) + "\"><img src=\"/img/" +
              Icon + "\"" + AltAttr(EditIconName(RowName, Icon == "edit.svg", Skip + Written + 1)) +
              "></a>";
      if (DeleteIcon)
        Html += "<img src=\"/img/delrow.svg\" class=del tabindex=-1 role=button" +
                AltAttr(DeleteIconName(RowName, Skip + Written + 1)) + ">";
      Html += "</td>";
    } else {
      Html += "<td></td>";
    }
    for (const TRpGridColumn* C : Shown) {
      std::string Cell = GetColoringClass(Colors, C->FieldName);
      Html += "<td" + (Cell.empty() ? "" : " class=" + Cell) + ">" +
              StrToPageText(GetFieldDisplayText(D.FieldByName(C->FieldName), false), true) +
              "</td>";
    }
    Html += "</tr>";
    if (++Written == 100) break;
    D.Next();
  }
  if (D.Eof()) {
    // Everything has been sent: the rows are not needed any more.
    D.Close();
    return;
  }
  Html += "<tr class=gridbns><td colspan=" +
          std::to_string(G.GetVisibleColumnCount() + (Links ? 1 : 0)) +
          "><button type=button onclick=\"reportFetch()\">" + rsmore.Text() + "</button></td></tr>";
}

} // namespace kx
