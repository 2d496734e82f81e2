// Helpers that lay out forms for the pages: the effective enabled state,
// the control that gets the first focus, the alignment and layout of form
// and report grid columns, the tab sheets a role may see, a form's URL, and
// the scaling of form designs and report grids from the pixel density they
// were drawn at to the 96 pixels per inch of the pages.
#pragma once

#include <cstdint>
#include <string>

namespace kx {

class TFormManager;
class TkxControl;
class TkxForm;
class TkxUserManager;
class TkxWinControl;
class TReportData;
struct TkxColumn;
struct TRpGridColumn;

bool IsControlEnabled(const TkxControl& Control);
// By tab order 0, 1, 2...; a gap in the orders ends the search (null).
TkxControl* GetFirstFocusControl(const TkxWinControl& Container);
// TAlignment ordinals: taLeftJustify 0, taRightJustify 1, taCenter 2.
int32_t GetColumnAlignment(const TFormManager& Forms, const TkxForm& Form, const TkxColumn& Column);
int32_t GetColumnLayout(const TkxColumn& Column); // tlCenter 1 with AutoLayout
int32_t GetRpColumnAlignment(const TReportData& Report, const TRpGridColumn& Column);
int32_t GetRpColumnLayout(const TRpGridColumn& Column);
// The role may see Control: its own control right and the right of every
// container up to its form (a group box, a tab sheet) allow it, as the
// record page shows it. Whatever else shows the control's value (a list
// column, a print, a sort order) asks the same.
bool IsShownToRole(const TkxUserManager& Users, int32_t RoleId, const TkxControl& Control);
// Sets RoleVisible of every tab sheet from the role's rights and moves a
// page control off a page the role may not see.
void ApplyTabVisibility(const TkxUserManager& Users, int32_t RoleId, TkxForm& Form);
std::string GetFormUrl(const TkxForm& Form); // "?fm=" + id, "&rec=1" for a simple form

// V * To / From rounded half away from zero; -1 when From is 0.
int32_t MulDiv(int32_t V, int32_t To, int32_t From);
// A density of 0 or less counts as 96 (an unreadable setting must not
// collapse every form).
void ScaleFormDesign(TkxForm& Form, int32_t DesignPPI);
void ScaleReportGrid(TReportData& Report, int32_t FromPPI, int32_t ToPPI);

} // namespace kx
