/*
 * Answers layout questions about loaded forms and report grids, and rescales their measures
 * between pixel densities. Enabled state and role rights are found by walking up through Parent,
 * the first focus by walking down through ControlList. Both scaling functions put their densities
 * into a TScaler, which passes sizes, widths and fonts through MulDiv. Scaling overwrites the
 * design in place and nothing here records it, so a second call with the same densities scales it
 * again.
 */
#include "model/FormLayout.h"

#include "base/SysUtils.h"
#include "model/ComponentCast.h"
#include "model/FormLookups.h"
#include "model/FormManager.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "model/KxPivotGrid.h"
#include "model/KxReports.h"
#include "model/KxShapes.h"
#include "model/KxUsers.h"

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

constexpr int32_t PagePPI = 96;

int32_t Density(int32_t PPI) {
  return PPI <= 0 ? PagePPI : PPI;
}

// Members are in the order To, From, which the brace initialisers below rely on. From has passed
// through Density in both callers, so it is never 0. From 120 to 96, a width of 100 becomes 80 and
// a font size of 10 becomes 8.
struct TScaler {
  int32_t To, From;
  int32_t operator()(int32_t V) const { return MulDiv(V, To, From); }
  void Font(TkxFont& F) const { F.SetSize((*this)(F.Size())); }
  void Item(TFieldItem& I) const {
    Font(I.Font);
    Font(I.FixedFont);
    Font(I.TotalFont);
    Font(I.TotalFixedFont);
    I.Width = (*this)(I.Width);
    I.Height = (*this)(I.Height);
    I.TotalWidth = (*this)(I.TotalWidth);
  }
  void Fields(TFieldCollection& C) const {
    for (int I = 0; I < C.Count(); ++I)
      Item(*C.GetItem(I));
  }
};

void ScaleControl(TkxControl& C, const TScaler& S) {
  C.SetBounds(S(C.Left()), S(C.Top()), S(C.Width()), S(C.Height()));
  bool IsSubFormGrid = ComponentCast<TkxGrid>(&C) != nullptr;
  // A control with ParentFont takes its font from its container, so it is not scaled here a second
  // time. The form and TkxGrid controls are scaled whatever ParentFont says.
  if (!C.ParentFont() || ComponentCast<TkxForm>(&C) || IsSubFormGrid) S.Font(C.Font());
  if (auto* G = ComponentCast<TkxCustomGrid>(&C)) {
    S.Font(G->ButtonFont);
    G->ButtonSize = S(G->ButtonSize);
    for (int I = 0; I < G->Columns.Count(); ++I)
      G->Columns.Columns(I)->Width = S(G->Columns.Columns(I)->Width);
  }
  if (auto* P = ComponentCast<TkxPivotGrid>(&C)) {
    S.Font(P->FixedFont);
    S.Font(P->SelectedFont);
    S.Font(P->GrandTotalFixedFont);
    S.Font(P->GrandTotalFont);
    P->GrandTotalWidth = S(P->GrandTotalWidth);
    P->Indent = S(P->Indent);
    S.Fields(P->RowFields);
    S.Fields(P->ColFields);
    S.Fields(P->DataFields);
  }
}

void ScaleChildControls(TkxWinControl& W, const TScaler& S) {
  for (TkxControl* C : W.ControlList()) {
    ScaleControl(*C, S);
    if (auto* Child = ComponentCast<TkxWinControl>(C)) ScaleChildControls(*Child, S);
  }
}

template <class T>
bool Is(const TkxComponent* C) {
  return ComponentCast<const T>(C) != nullptr;
}

} // namespace

// A disabled container disables everything inside it, so the whole Parent chain must be enabled.
bool IsControlEnabled(const TkxControl& Control) {
  for (const TkxControl* C = &Control; C; C = C->Parent())
    if (!C->Enabled()) return false;
  return true;
}

TkxControl* GetFirstFocusControl(const TkxWinControl& Container) {
  for (int32_t Order = 0;; ++Order) {
    TkxControl* Found = nullptr;
    for (TkxControl* C : Container.ControlList())
      if (C->TabOrder == Order) {
        Found = C;
        break;
      }
    if (!Found) return nullptr;
    // A container is searched before it is considered itself: when the inner search finds nothing,
    // it is taken only if it has TabStop, else the search goes on with the next order.
    if (auto* W = ComponentCast<TkxWinControl>(Found))
      if (TkxControl* Inner = GetFirstFocusControl(*W)) return Inner;
    if (Found->TabStop) return Found;
  }
}

int32_t GetColumnAlignment(const TFormManager& Forms, const TkxForm& Form,
                           const TkxColumn& Column) {
  if (!Column.AutoAlignment) return Column.Alignment;
  const TkxComponent* C = Form.FindById(Column.Id);
  // An object field is aligned like the component it shows, so one that shows a date edit is
  // right-aligned.
  if (auto* O = ComponentCast<const TkxObjectField>(C)) C = GetObjectFieldComponent(Forms, *O);
  if (Is<TkxCalcEdit>(C) || Is<TkxDateEdit>(C) || Is<TkxTimeEdit>(C) || Is<TkxCounter>(C) ||
      Is<TkxRecordId>(C))
    return taRightJustify;
  if (Is<TkxCheckBox>(C) || Is<TkxDBImage>(C)) return taCenter;
  return taLeftJustify;
}

int32_t GetColumnLayout(const TkxColumn& Column) {
  return Column.AutoLayout ? tlCenter : Column.Layout;
}

int32_t GetRpColumnAlignment(const TReportData& Report, const TRpGridColumn& Column) {
  if (!Column.AutoAlignment) return Column.Alignment;
  int I = Report.IndexOfFieldNameDS(Column.FieldName);
  if (I < 0) return taLeftJustify;
  switch (Report.GetFieldType(I)) {
  case flNumber:
  case flDate:
  case flObject:
  case flTime:
  case flCounter:
    return taRightJustify;
  case flBool:
    return taCenter;
  default:
    return taLeftJustify;
  }
}

int32_t GetRpColumnLayout(const TRpGridColumn& Column) {
  return Column.AutoLayout ? tlCenter : Column.Layout;
}

bool IsShownToRole(const TkxUserManager& Users, int32_t RoleId, const TkxControl& Control) {
  const TkxForm* Form = FormOf(Control);
  const int32_t FormId = Form ? Form->Id : 0;
  // Stops below the form, whose own name is not checked. One refusal on the way up hides the
  // control, even when its own right allows it.
  for (const TkxControl* C = &Control; C && !ComponentCast<const TkxForm>(C); C = C->Parent())
    if (!Users.CheckControlVisible(RoleId, FormId, C->Name)) return false;
  return true;
}

void ApplyTabVisibility(const TkxUserManager& Users, int32_t RoleId, TkxForm& Form) {
  for (int I = 0; I < Form.ComponentCount(); ++I) {
    auto* PC = ComponentCast<TkxPageControl>(Form.Components(I));
    if (!PC) continue;
    for (int P = 0; P < PC->PageCount(); ++P)
      if (TkxTabSheet* Sheet = PC->Pages(P))
        Sheet->RoleVisible = Users.CheckControlVisible(RoleId, Form.Id, Sheet->Name);
    int32_t Active = PC->ActivePageIndex();
    if (Active < 0 || Active >= PC->PageCount()) continue;
    TkxTabSheet* Sheet = PC->Pages(Active);
    // Runs after every sheet of this page control has its new RoleVisible. A sheet hidden by
    // TabVisible is left as well, even if the role may see it.
    if (!Sheet || !Sheet->RoleVisible || !Sheet->TabVisible()) PC->SelectVisiblePage();
  }
}

std::string GetFormUrl(const TkxForm& Form) {
  std::string Url = "?fm=" + IntToStr(Form.Id);
  if (Form.ViewType == vtSimpleForm) Url += "&rec=1";
  return Url;
}

// Multiplies in double, so V * To cannot overflow the integer range. 13 * 96 / 120 is 10.4 and
// gives 10; 5 * 1 / 2 gives 3 and -5 * 1 / 2 gives -3.
int32_t MulDiv(int32_t V, int32_t To, int32_t From) {
  if (From == 0) return -1;
  // std::round: halves away from zero. A result beyond the integer range
  // (a design drawn at a tiny density) is cut to it: converting it as it
  // is would be undefined.
  double R = std::round(double(V) * To / From);
  return int32_t(std::clamp(R, double(INT32_MIN), double(INT32_MAX)));
}

void ScaleFormDesign(TkxForm& Form, int32_t DesignPPI) {
  // Normalised before the comparison, so a density of 0 counts as 96 and leaves the form
  // untouched.
  DesignPPI = Density(DesignPPI);
  if (DesignPPI == PagePPI) return;
  TScaler S{PagePPI, DesignPPI};
  ScaleControl(Form, S);
  ScaleChildControls(Form, S);
}

void ScaleReportGrid(TReportData& Report, int32_t FromPPI, int32_t ToPPI) {
  FromPPI = Density(FromPPI);
  if (FromPPI == ToPPI) return;
  TScaler S{ToPPI, FromPPI};
  TRpGrid& G = Report.Grid;
  G.DefaultRowHeight = S(G.DefaultRowHeight);
  S.Font(G.Font);
  S.Font(G.TitleFont);
  for (int I = 0; I < G.ColumnCount(); ++I) {
    TRpGridColumn* C = G.GetColumn(I);
    C->Width = S(C->Width);
    // Columns carry fonts of their own, scaled in addition to the grid's.
    S.Font(C->Font);
    S.Font(C->TitleFont);
  }
}

} // namespace kx
