/*
 * Turns a changed control and property into the id and text sent to the browser. GetControlId
 * picks the id by the control's class, and GetValueText picks the text by the property name,
 * reading the control's state at the time of the call. Both answer an empty string for an item
 * without a control.
 */
#include "model/ElementIds.h"

#include "base/Colors.h"
#include "base/CompilerQuirks.h"
#include "base/SharedLists.h"
#include "base/TextHelpers.h"
#include "model/ComponentCast.h"
#include "model/FormLayout.h"
#include "model/FormLookups.h"
#include "model/KxControls.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "model/KxPivotGrid.h"
#include "model/KxShapes.h"

namespace kx {

std::string GetControlId(const TkxControl& Control) {
  if (auto* F = ComponentCast<const TkxField>(&Control)) return FieldStr(F->Id);
  // GCC 12 warns falsely about a literal added to a temporary string, as in the returns below.
  KX_GCC12_NO_FALSE_RESTRICT_BEGIN
  if (auto* Q = ComponentCast<const TkxQueryGrid>(&Control)) return "q" + std::to_string(Q->Id);
  if (auto* G = ComponentCast<const TkxGrid>(&Control)) return TableStr(G->Id);
  if (auto* Fm = ComponentCast<const TkxForm>(&Control)) return TableStr(Fm->Id);
  if (auto* P = ComponentCast<const TkxPivotGrid>(&Control)) return "pgrid" + std::to_string(P->Id);
  KX_GCC12_NO_FALSE_RESTRICT_END
  return Control.Name;
}

std::string GetControlId(const TUniPropData& Prop) {
  return Prop.Control ? GetControlId(*Prop.Control) : std::string();
}

std::string FontStyleLetters(TFontStyles Style) {
  // Bold and underlined together give "bu", and no style gives an empty string.
  std::string S;
  if (Style & FontStyleBit(fsBold)) S += 'b';
  if (Style & FontStyleBit(fsItalic)) S += 'i';
  if (Style & FontStyleBit(fsUnderline)) S += 'u';
  if (Style & FontStyleBit(fsStrikeOut)) S += 's';
  return S;
}

namespace {

// A form or query grid without a record set answers "0", any other control an empty string.
std::string RecNoText(TkxControl& C) {
  // A form or grid whose record set is gone or closed has no current row.
  if (auto* Fm = ComponentCast<TkxForm>(&C))
    return Fm->RecordSet ? std::to_string(Fm->RecordSet->DataSet().RecNo()) : "0";
  if (auto* Q = ComponentCast<TkxQueryGrid>(&C))
    return Q->RecordSet ? std::to_string(Q->RecordSet->DataSet().RecNo()) : "0";
  return "";
}

std::string BitmapText(TkxControl& C) {
  if (auto* I = ComponentCast<TkxImage>(&C)) return I->GetImagePath(true);
  if (auto* S = ComponentCast<TkxShape>(&C)) {
    // The shape is saved under its GetImagePath(false) path before the GetImagePath(true) one is
    // returned, so the picture exists by the time the browser asks for it.
    SaveShapeImage(*S, S->GetImagePath(false));
    return S->GetImagePath(true);
  }
  return "";
}

} // namespace

std::string GetValueText(const TUniPropData& Prop) {
  if (!Prop.Control) return "";
  TkxControl& C = *Prop.Control;
  const std::string& P = Prop.PropName;
  if (P == "visible") return C.Visible() ? "1" : "0";
  if (P == "enabled") return IsControlEnabled(C) ? "1" : "0";
  if (P == "color") return ColorToHtml(C.Color());
  if (P == "font") {
    // Four parts joined by semicolons, such as "Arial;10;bi;" followed by the color. An empty
    // style still keeps its place between two semicolons.
    const TkxFont& F = C.Font();
    return F.Name() + ";" + std::to_string(F.Size()) + ";" + FontStyleLetters(F.Style()) + ";" +
           ColorToHtml(F.Color());
  }
  if (P == "bounds")
    return std::to_string(C.Left()) + ";" + std::to_string(C.Top()) + ";" +
           std::to_string(C.Width()) + ";" + std::to_string(C.Height());
  if (P == "caption") return StrToHtml(C.Caption(), true);
  // Means the active page of a page control, not a place in the tab order.
  if (P == "tabindex") {
    auto* PC = ComponentCast<TkxPageControl>(&C);
    return PC ? std::to_string(PC->ActivePageIndex()) : "";
  }
  if (P == "bitmap") return BitmapText(C);
  if (P == "recno") return RecNoText(C);
  return "";
}

} // namespace kx
