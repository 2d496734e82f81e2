/*
 * Gives the display and container controls their copying, the button its click and the page
 * control its choice of page. A click goes to an action runner obtained from the owning form's
 * record set, or else to the script handler. Hiding the active tab sheet makes its page control
 * search for another page, and the resulting index change is reported like any other property.
 */
#include "model/KxControls.h"

#include "base/Exceptions.h"
#include "model/KxForm.h"
#include "model/RecordSetPort.h"

#include <algorithm>

namespace kx {

void TkxLabel::Assign(const TkxComponent& Source) {
  TkxControl::Assign(Source);
  auto* S = dynamic_cast<const TkxLabel*>(&Source);
  if (!S) return;
  SetCaption(S->Caption());
  FieldName = S->FieldName;
  Value = S->Value;
  Alignment = S->Alignment;
}

void TkxButton::Assign(const TkxComponent& Source) {
  TkxControl::Assign(Source);
  auto* S = dynamic_cast<const TkxButton*>(&Source);
  if (!S) return;
  SetCaption(S->Caption());
  ImageName = S->ImageName;
  HasGlyph = S->HasGlyph;
  ActionOnClick = S->ActionOnClick;
}

bool TkxButton::Click() {
  if (!ActionOnClick.empty()) {
    auto* Fm = dynamic_cast<TkxForm*>(Owner());
    IFormRecordSet* RS = Fm ? Fm->RecordSet : nullptr;
    if (!RS)
      throw Exception("Button " + Name + ": the form has no record set to run the actions on");
    // Dropping the kept runner frees it unless it is the one running now,
    // whose runner holds its own reference until its run returns.
    RS->KeptActionRunner().reset();
    std::shared_ptr<IActionRunner> Runner = RS->NewActionRunner();
    Runner->Load(ActionOnClick);
    Variant Result;
    Runner->Run(Result);
    // Only a run that is waiting to be resumed is kept; otherwise this reference ends with the
    // method.
    if (Runner->Resuming()) RS->KeptActionRunner() = std::move(Runner);
    return true;
  }
  if (!OnClick) return false;
  OnClick(this);
  return true;
}

void TkxGroupBox::Assign(const TkxComponent& Source) {
  TkxWinControl::Assign(Source);
  if (dynamic_cast<const TkxGroupBox*>(&Source))
    SetCaption(static_cast<const TkxControl&>(Source).Caption());
}

void TkxPageControl::Assign(const TkxComponent& Source) {
  TkxWinControl::Assign(Source);
  // Only the index is copied, not the pages, and it is not checked against this control's own page
  // count.
  if (auto* S = dynamic_cast<const TkxPageControl*>(&Source))
    SetActivePageIndex(S->FActivePageIndex);
}

TkxTabSheet* TkxPageControl::Pages(int Index) const {
  return dynamic_cast<TkxTabSheet*>(Controls(Index));
}

void TkxPageControl::SetActivePageIndex(int32_t Value) {
  if (Value == FActivePageIndex) return;
  FActivePageIndex = Value;
  DoPropertyChange("tabindex");
}

void TkxPageControl::SelectVisiblePage() {
  auto Selectable = [this](int I) {
    TkxTabSheet* P = Pages(I);
    return P && P->Visible() && P->RoleVisible;
  };
  int Count = PageCount();
  // Capped at the last page because the index may exceed the count: index 7 with 3 pages starts at
  // 2. With pages 1 and 3 selectable and 2 active, page 1 wins.
  for (int I = std::min(FActivePageIndex - 1, Count - 1); I >= 0; --I) {
    if (!Selectable(I)) continue;
    SetActivePageIndex(I);
    return;
  }
  // From index -1 the first loop does not run and this one starts at page 0.
  for (int I = std::max(FActivePageIndex + 1, 0); I < Count; ++I) {
    if (!Selectable(I)) continue;
    SetActivePageIndex(I);
    return;
  }
  SetActivePageIndex(-1);
}

void TkxTabSheet::Assign(const TkxComponent& Source) {
  TkxWinControl::Assign(Source);
  auto* S = dynamic_cast<const TkxTabSheet*>(&Source);
  if (!S) return;
  SetCaption(S->Caption());
  RoleVisible = S->RoleVisible;
}

int TkxTabSheet::PageIndex() const {
  return Parent() ? Parent()->ControlList().IndexOf(this) : -1;
}

void TkxTabSheet::SetTabVisible(bool Value) {
  SetVisible(Value);
  auto* PC = dynamic_cast<TkxPageControl*>(Parent());
  // Showing a page never activates it, even when no page is active.
  if (!PC || Value || PC->ActivePageIndex() != PageIndex()) return;
  PC->SelectVisiblePage();
}

} // namespace kx
