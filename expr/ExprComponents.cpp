/*
 * Links names in expressions to form components. FindFieldComponent splits a reference at its
 * bars, walks from form to form through lookup boxes, and replaces an object field at the end by
 * the component it shows, using ObjectFieldSource. The other functions give a component's static
 * type and the name of its data column. The returned pointers refer to components owned by the
 * form designs, so they must not outlive them.
 */
#include "expr/ExprComponents.h"

#include "base/CompilerQuirks.h"
#include "base/SysUtils.h"
#include "expr/ExprMessages.h"
#include "expr/ExprTypes.h"
#include "model/ComponentCast.h"
#include "model/FormManager.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxShapes.h"
#include "model/ModelMessages.h"

namespace kx {

char ComponentTypeLetter(const TkxComponent* C) {
  if (!C) return tyUnknown;
  if (ComponentCast<const TkxEdit>(C) || ComponentCast<const TkxMemo>(C) ||
      ComponentCast<const TkxFile>(C) || ComponentCast<const TkxComboBox>(C) ||
      ComponentCast<const TkxDBImage>(C))
    return tyText;
  if (ComponentCast<const TkxCalcEdit>(C) || ComponentCast<const TkxCheckBox>(C) ||
      ComponentCast<const TkxCounter>(C) || ComponentCast<const TkxLookupComboBox>(C) ||
      ComponentCast<const TkxRecordId>(C))
    return tyNumber;
  if (ComponentCast<const TkxDateEdit>(C)) return tyDate;
  if (ComponentCast<const TkxTimeEdit>(C)) return tyTime;
  if (ComponentCast<const TkxLabel>(C)) return tyAny;
  return tyUnknown;
}

std::string ComponentColumn(const TkxField& F) {
  KX_GCC12_NO_FALSE_RESTRICT_BEGIN
  std::string Col = "f" + std::to_string(F.Id);
  KX_GCC12_NO_FALSE_RESTRICT_END
  if (ComponentCast<const TkxFile>(&F)) return Col + "d";
  if (ComponentCast<const TkxDBImage>(&F)) return Col + "src";
  return Col;
}

const TkxField* ObjectFieldSource(const TFormManager& Forms, const TkxForm& Form,
                                  const TkxObjectField& F) {
  auto* Box = ComponentCast<const TkxLookupComboBox>(Form.FindById(F.ObjId));
  if (!Box) return nullptr;
  const TkxForm* Source = Forms.FindForm(Box->SourceTId);
  if (!Source) return nullptr;
  const TkxField* Shown = Source->FindById(F.FieldId);
  auto* Next = ComponentCast<const TkxLookupComboBox>(Shown);
  // At most one further lookup is followed: a lookup box reached through Next is returned as it
  // is.
  if (!Next) return Shown;
  const TkxForm* NextSource = Forms.FindForm(Next->SourceTId);
  if (!NextSource) return Shown;
  return NextSource->FindById(Next->SourceFId);
}

std::vector<std::string> SplitFieldPath(std::string_view Name) {
  std::vector<std::string> Items;
  size_t Start = 0;
  for (;;) {
    size_t Bar = Name.find('|', Start);
    // For the last item Bar is npos, which as a length takes the rest of the name. An empty name
    // therefore gives one empty item, and callers may rely on front().
    Items.emplace_back(Name.substr(Start, Bar == std::string_view::npos ? Bar : Bar - Start));
    if (Bar == std::string_view::npos) break;
    Start = Bar + 1;
  }
  return Items;
}

const TkxComponent* FindFieldComponent(const TFormManager& Forms, const TkxForm& Form,
                                       std::string_view Name, bool SkipLabels, int32_t Pos) {
  std::vector<std::string> Items = SplitFieldPath(Name);
  const TkxForm* Fm = &Form;
  std::string& First = Items.front();
  if (!First.empty() && First[0] == '!') {
    First.erase(0, 1);
    // On a form that is not a sub-form the "!" is dropped and the search stays on that form. If
    // the parent is not found, Fm is null, the loop is skipped and the name ends as not found.
    if (Fm->IsSubForm()) Fm = Forms.FindForm(Fm->PId);
  } else if (!First.empty() && First[0] == ':') {
    First.erase(0, 1);
  }
  const TkxForm* LabelForm = Fm;

  const TkxField* Found = nullptr;
  // For "Customer|City", Customer must be a lookup box on the starting form; Fm then becomes its
  // source form, where City is looked up.
  for (size_t I = 0; I < Items.size() && Fm; ++I) {
    Found = Fm->FindByFieldName(Items[I]);
    if (!Found) break;
    // Leaves Fm on the form that holds the last field, which ObjectFieldSource needs to find the
    // object field's lookup box.
    if (I + 1 == Items.size()) break;
    auto* Box = ComponentCast<const TkxLookupComboBox>(Found);
    if (!Box) throw ECalcError(Format(rsfieldnotobject.Text(), {Items[I]}), Pos);
    if (Box->SourceTId <= 0 || Box->SourceFId <= 0)
      throw ECalcError(Format(rsobjectnothavelinkform.Text(), {Items[I]}), Pos);
    Fm = Forms.FindForm(Box->SourceTId);
    // Without this reset, a missing source form would end the loop with the lookup box itself as
    // the result.
    Found = nullptr;
  }
  if (Found) {
    auto* Obj = ComponentCast<const TkxObjectField>(Found);
    if (!Obj) return Found;
    if (const TkxField* Shown = ObjectFieldSource(Forms, *Fm, *Obj)) return Shown;
    throw ECalcError(Format(rsobjectfieldnotfound.Text(), {std::string(Name)}), Pos);
  }
  // First has already lost its "!" or ":" prefix, so a label is found by its bare name, on the
  // parent form after "!". The error below quotes the name as written.
  if (Items.size() == 1 && !SkipLabels && LabelForm)
    if (const TkxLabel* L = LabelForm->FindLabelByFieldName(First, false)) return L;
  throw ECalcError(Format(rsfieldnotfound.Text(), {std::string(Name)}), Pos);
}

} // namespace kx
