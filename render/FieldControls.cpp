// The simple data-bound controls of a record page and the label: one input
// (or textarea, or check box in a span) per field, named and addressed
// "f" + the field's id, which is how the page posts a change back and how
// a page update finds it.
#include "render/HtmlShow.h"
#include "render/RenderMessages.h"

#include "base/TextHelpers.h"
#include "base/Utf8.h"
#include "data/KxDataSet.h"
#include "data/SessionRecordSets.h"
#include "db/DisplayText.h"
#include "db/Fields.h"
#include "model/ComponentCast.h"
#include "model/FormLayout.h"
#include "model/FormLookups.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxProps.h"
#include "model/KxShapes.h"

namespace kx {

namespace {

std::string Num(int64_t N) {
  return std::to_string(N);
}

const TkxField& AsField(const TkxControl& Control) {
  return ComponentRef<const TkxField>(Control);
}

// The square button right of a date or time edit, up to its hidden style.
std::string EditButtonOpening(const TkxControl& C) {
  return "<button class=editbn type=button style=\"position: absolute; left: " +
         Num(C.Left() + C.Width()) + "px; top: " + Num(C.Top()) + "px; width: " + Num(C.Height()) +
         "px; height: " + Num(C.Height()) + "px; padding: 0px;" + THtmlShow::GetHiddenCss(C);
}

} // namespace

std::string THtmlShow::GetFieldValueText(const TkxControl& Control) {
  if (!RecordSet) return {};
  const TkxField& Field = AsField(Control);
  TkxDataSet& Data = RecordSet->Data();
  if (!Data.Active()) return {};
  std::string Column = FieldStr(Field.Id);
  if (ComponentCast<const TkxFile>(&Field)) Column += "d";
  const TField* F = Data.FindField(Column);
  if (!F) return {};
  std::string Text;
  if (ComponentCast<const TkxCalcEdit>(&Field) || ComponentCast<const TkxTimeEdit>(&Field) ||
      ComponentCast<const TkxObjectField>(&Field))
    Text = GetFieldDisplayText(*F, false);
  else
    Text = F->Value().AsString();
  // Typed text: a value such as "[content]" must not take a placeholder of
  // the page template it is written into.
  return StrToPageText(Text);
}

namespace {

// The single-line input of edits, number, date and time edits, counters,
// record ids and object fields; Tail ends the element.
std::string SingleLineInput(THtmlShow& H, TkxControl& C, bool DisabledFirst,
                            const std::string& Tail) {
  const TkxField& F = ComponentRef<const TkxField>(C);
  std::string Id = std::to_string(F.Id);
  std::string Disabled = THtmlShow::GetDisabledAttr(C);
  return "<input class=\"" + H.GetControlClass(C) + "\" name=f" + Id + " id=f" + Id +
         H.GetFieldNameAttrs(C) + (DisabledFirst ? Disabled : std::string()) +
         " type=text value=\"" + H.GetFieldValueText(C) + "\" style=\"" +
         THtmlShow::GetBoundsCss(C) + THtmlShow::GetHiddenCss(C) +
         "\" tabindex=" + std::to_string(H.TabIndexOf(&C)) +
         (DisabledFirst ? std::string() : Disabled) + Tail;
}

} // namespace

std::string THtmlShow::RenderEdit(TkxControl& Control) {
  return SingleLineInput(*this, Control, true, GetChangeAttr(Control) + ">");
}

std::string THtmlShow::RenderCalcEdit(TkxControl& Control) {
  return SingleLineInput(*this, Control, true, GetChangeAttr(Control) + ">");
}

std::string THtmlShow::RenderDateEdit(TkxControl& Control) {
  std::string Html = SingleLineInput(*this, Control, true, GetChangeAttr(Control) + ">");
  if (ComponentRef<const TkxDateEdit>(Control).HideButton) return Html;
  // The disabled mark once, whether the chain or the field's read-only
  // state sets it, and a blank between every two attributes.
  const std::string Disabled = GetDisabledAttr(Control);
  return Html + EditButtonOpening(Control) + "\"" + AriaLabelAttr(rschoosedate.Text()) +
         (Disabled.empty() ? " " : Disabled) +
         (IsReadOnly(Control) ? (Disabled.empty() ? "disabled>" : ">")
                              : "onclick=\"showCalendar(this)\">") +
         "<img src=\"/img/calendar.svg\" alt=\"\"></button>";
}

std::string THtmlShow::RenderTimeEdit(TkxControl& Control) {
  std::string Html = SingleLineInput(*this, Control, false, GetChangeAttr(Control) + ">");
  if (ComponentRef<const TkxTimeEdit>(Control).HideButton) return Html;
  // The clock button follows the same parent-chain rule as the input: a
  // button inside a disabled group box would otherwise offer a change the
  // field change refuses.
  bool Usable = !IsReadOnly(Control) && IsControlEnabled(Control);
  return Html + EditButtonOpening(Control) + "\"" + AriaLabelAttr(rschoosetime.Text()) + " " +
         (Usable ? "onclick=\"showTime(this)\">" : "disabled>") +
         "<img src=\"/img/time.svg\" alt=\"\"></button>";
}

std::string THtmlShow::RenderCounter(TkxControl& Control) {
  return SingleLineInput(*this, Control, false, GetChangeAttr(Control) + ">");
}

std::string THtmlShow::RenderRecordId(TkxControl& Control) {
  return SingleLineInput(*this, Control, false, " readonly>");
}

std::string THtmlShow::RenderObjectField(TkxControl& Control) {
  return SingleLineInput(*this, Control, false, " readonly>");
}

std::string THtmlShow::RenderMemo(TkxControl& Control) {
  std::string Id = Num(AsField(Control).Id);
  return "<textarea class=\"" + GetControlClass(Control) + "\" name=f" + Id + " id=f" + Id +
         GetFieldNameAttrs(Control) + GetDisabledAttr(Control) + " style=\"" +
         GetBoundsCss(Control) + GetHiddenCss(Control) +
         "\" tabindex=" + Num(TabIndexOf(&Control)) + GetMaxLengthAttr(Control) +
         GetChangeAttr(Control) + ">" + GetFieldValueText(Control) + "</textarea>";
}

std::string THtmlShow::RenderCheckBox(TkxControl& Control) {
  std::string Id = Num(AsField(Control).Id);
  std::string V = GetFieldValueText(Control);
  // Like every other input the box follows the parent chain: inside a
  // disabled group box it must not look clickable while the change is refused.
  bool Usable = !IsReadOnly(Control) && IsControlEnabled(Control);
  return "<span class=\"checkbox " + GetControlClass(Control) + "\" style=\"" +
         GetBoundsCss(Control) + GetHiddenCss(Control) + "\">" + "<input type=checkbox name=f" +
         Id + " id=f" + Id + GetFieldNameAttrs(Control) +
         (Usable ? " onchange=\"fieldChange(this)\"" : " disabled ") + " value=\"" + V + "\"" +
         (V == "1" ? " checked" : "") + " tabindex=" + Num(TabIndexOf(&Control)) + ">" +
         StrToPageText(Control.Caption()) + "</span>";
}

std::string THtmlShow::RenderLabel(TkxControl& Control) {
  const auto& Label = ComponentRef<const TkxLabel>(Control);
  std::string Html = "<span id=" + Label.Name + " class=\"" + GetControlClass(Label) +
                     "\" style=\"" + GetBoundsCss(Label);
  if (Label.Alignment == taCenter)
    Html += "text-align:center;";
  else if (Label.Alignment == taRightJustify)
    Html += "text-align:right;";
  Html += GetHiddenCss(Label);
  bool Calculated = !Trim(GetExpression(&Label)).empty();
  // The fieldname value is an attribute: a quote in the caption would end it.
  if (Calculated) Html += "\" fieldname=\"" + StrToHtml(Label.FieldName);
  // A computed caption holds a record's values, and a script may set any
  // caption from what a user typed: both are text.
  Html += "\">" + StrToPageText(Label.Caption(), true) + "</span>";
  return Html;
}

} // namespace kx
