// The walk over a form's control tree: the order the controls are written
// in, the dispatch by class, the placeholder of a control the role may not
// see, and the hidden data-state input of a record page.
#include "render/HtmlShow.h"

#include "base/Formats.h"
#include "data/KxDataSet.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "model/ComponentCast.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "model/KxPivotGrid.h"
#include "model/KxShapes.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace kx {

namespace {

// Pictures, shapes and labels: no keyboard stops at them. A picture field
// is not one of them: its menu is a stop in the design's tab order.
bool IsBackdrop(const TkxControl* C) {
  return ComponentCast<const TkxShape>(C) || ComponentCast<const TkxLabel>(C) ||
         ComponentCast<const TkxImage>(C);
}

template <class T>
bool Is(const TkxControl& C) {
  return ComponentCast<const T>(&C) != nullptr;
}

const char* StateWord(TDataSetState State) {
  switch (State) {
  case TDataSetState::dsBrowse:
    return "view";
  case TDataSetState::dsEdit:
    return "edit";
  case TDataSetState::dsInsert:
    return "insert";
  default:
    return "unknown";
  }
}

} // namespace

std::string THtmlShow::RenderControls(const TkxWinControl& Container) {
  // Pictures, shapes and labels come first so that inputs written later
  // stack above them where they overlap. The others are written in the
  // design's tab order (equal keys in creation order), so that the page's
  // own order is the keyboard's and the buttons written beside a field
  // (its calendar, its menu) follow it.
  std::string Html;
  std::vector<std::pair<std::string, TkxControl*>> Ordered;
  for (TkxControl* C : Container.ControlList()) {
    if (IsBackdrop(C))
      Html += RenderControl(*C);
    else
      Ordered.emplace_back(TabOrderKey(*C), C);
  }
  std::stable_sort(Ordered.begin(), Ordered.end(),
                   [](const auto& A, const auto& B) { return A.first < B.first; });
  for (auto& [Key, C] : Ordered)
    Html += RenderControl(*C);
  return Html;
}

std::string THtmlShow::RenderControl(TkxControl& Control) {
  if (!CheckRoleVisible(Control)) return RenderDummy(Control);
  if (Is<TkxLabel>(Control)) return RenderLabel(Control);
  if (Is<TkxEdit>(Control)) return RenderEdit(Control);
  if (Is<TkxCalcEdit>(Control)) return RenderCalcEdit(Control);
  if (Is<TkxDateEdit>(Control)) return RenderDateEdit(Control);
  if (Is<TkxMemo>(Control)) return RenderMemo(Control);
  if (Is<TkxCheckBox>(Control)) return RenderCheckBox(Control);
  if (Is<TkxLookupComboBox>(Control)) return RenderLookupComboBox(Control);
  if (Is<TkxComboBox>(Control)) return RenderComboBox(Control);
  if (Is<TkxShape>(Control)) return RenderShape(Control);
  if (Is<TkxQueryGrid>(Control))
    return RenderQueryGrid(static_cast<const TkxQueryGrid&>(Control), false);
  if (Is<TkxGrid>(Control)) return RenderGrid(static_cast<const TkxGrid&>(Control), false);
  if (Is<TkxGroupBox>(Control)) return RenderGroupBox(Control);
  if (Is<TkxPageControl>(Control)) return RenderPageControl(Control);
  if (Is<TkxImage>(Control)) return RenderImage(Control);
  if (Is<TkxDBImage>(Control)) return RenderDBImage(Control, false);
  if (Is<TkxFile>(Control)) return RenderFile(Control);
  if (Is<TkxObjectField>(Control)) return RenderObjectField(Control);
  if (Is<TkxTimeEdit>(Control)) return RenderTimeEdit(Control);
  if (Is<TkxCounter>(Control)) return RenderCounter(Control);
  if (Is<TkxButton>(Control)) return RenderButton(Control);
  if (Is<TkxPivotGrid>(Control)) return RenderPivotGrid(Control);
  if (Is<TkxChart>(Control)) return RenderChart(Control);
  if (Is<TkxRecordId>(Control)) return RenderRecordId(Control);
  return {};
}

std::string THtmlShow::RenderDummy(const TkxControl& Control) {
  return "<div class=dummy style=\"border:1px solid;" + GetBoundsCss(Control) + "\"></div>";
}

std::string THtmlShow::RenderDataState() {
  if (!RecordSet) return {};
  const TkxForm* Form = RecordSet->GetForm();
  std::string State, ParentState;
  if (Form && Form->ViewType == vtSimpleForm) {
    State = "simple";
    ParentState = "none";
  } else {
    State = StateWord(RecordSet->Data().State());
    TSsRecordSet* Parent = RecordSet->GetParent();
    ParentState = Parent ? StateWord(Parent->Data().State()) : "none";
  }
  // Whole seconds repeat within a second: a page rendered twice in one
  // second, in another tab or after the record set was freed and opened
  // again must still make the earlier page stale.
  int64_t Token = SecondsSince1990();
  if (Session) {
    Token = std::max(Token, Session->LastFresh + 1);
    Session->LastFresh = Token;
  }
  RecordSet->Fresh = Token;
  auto Flag = [](bool B) { return B ? "1" : "0"; };
  return "<input id=datastate type=text style=\"position:absolute;width:0px;height:0px;"
         "display:none;\" data-fresh=" +
         std::to_string(Token) + " data-state=" + State + " data-parent-state=" + ParentState +
         " data-modified=" + Flag(RecordSet->Data().Modified()) +
         " data-confirm-save=" + Flag(Form && Form->ConfirmSaveRecord) +
         " data-confirm-cancel=" + Flag(Form && Form->ConfirmCancelEditing) + ">";
}

} // namespace kx
