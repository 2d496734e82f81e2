#include "expr/ExprComponents.h"

#include "base/CompilerQuirks.h"
#include "base/SysUtils.h"
#include "expr/ExprMessages.h"
#include "expr/ExprTypes.h"
#include "model/FormManager.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxShapes.h"
#include "model/ModelMessages.h"

namespace kx {

char ComponentTypeLetter(const TkxComponent* C) {
  if (!C) return tyUnknown;
  if (dynamic_cast<const TkxEdit*>(C) || dynamic_cast<const TkxMemo*>(C) ||
      dynamic_cast<const TkxFile*>(C) || dynamic_cast<const TkxComboBox*>(C) ||
      dynamic_cast<const TkxDBImage*>(C))
    return tyText;
  if (dynamic_cast<const TkxCalcEdit*>(C) || dynamic_cast<const TkxCheckBox*>(C) ||
      dynamic_cast<const TkxCounter*>(C) || dynamic_cast<const TkxLookupComboBox*>(C) ||
      dynamic_cast<const TkxRecordId*>(C))
    return tyNumber;
  if (dynamic_cast<const TkxDateEdit*>(C)) return tyDate;
  if (dynamic_cast<const TkxTimeEdit*>(C)) return tyTime;
  if (dynamic_cast<const TkxLabel*>(C)) return tyAny;
  return tyUnknown;
}

std::string ComponentColumn(const TkxField& F) {
  KX_GCC12_NO_FALSE_RESTRICT_BEGIN
  std::string Col = "f" + std::to_string(F.Id);
  KX_GCC12_NO_FALSE_RESTRICT_END
  if (dynamic_cast<const TkxFile*>(&F)) return Col + "d";
  if (dynamic_cast<const TkxDBImage*>(&F)) return Col + "src";
  return Col;
}

const TkxField* ObjectFieldSource(const TFormManager& Forms, const TkxForm& Form,
                                  const TkxObjectField& F) {
  auto* Box = dynamic_cast<const TkxLookupComboBox*>(Form.FindById(F.ObjId));
  if (!Box) return nullptr;
  const TkxForm* Source = Forms.FindForm(Box->SourceTId);
  if (!Source) return nullptr;
  const TkxField* Shown = Source->FindById(F.FieldId);
  auto* Next = dynamic_cast<const TkxLookupComboBox*>(Shown);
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
    if (Fm->IsSubForm()) Fm = Forms.FindForm(Fm->PId);
  } else if (!First.empty() && First[0] == ':') {
    First.erase(0, 1);
  }
  const TkxForm* LabelForm = Fm;

  const TkxField* Found = nullptr;
  for (size_t I = 0; I < Items.size() && Fm; ++I) {
    Found = Fm->FindByFieldName(Items[I]);
    if (!Found) break;
    if (I + 1 == Items.size()) break;
    auto* Box = dynamic_cast<const TkxLookupComboBox*>(Found);
    if (!Box) throw ECalcError(Format(rsfieldnotobject.Text(), {Items[I]}), Pos);
    if (Box->SourceTId <= 0 || Box->SourceFId <= 0)
      throw ECalcError(Format(rsobjectnothavelinkform.Text(), {Items[I]}), Pos);
    Fm = Forms.FindForm(Box->SourceTId);
    Found = nullptr;
  }
  if (Found) {
    auto* Obj = dynamic_cast<const TkxObjectField*>(Found);
    if (!Obj) return Found;
    if (const TkxField* Shown = ObjectFieldSource(Forms, *Fm, *Obj)) return Shown;
    throw ECalcError(Format(rsobjectfieldnotfound.Text(), {std::string(Name)}), Pos);
  }
  if (Items.size() == 1 && !SkipLabels && LabelForm)
    if (const TkxLabel* L = LabelForm->FindLabelByFieldName(First, false)) return L;
  throw ECalcError(Format(rsfieldnotfound.Text(), {std::string(Name)}), Pos);
}

} // namespace kx
