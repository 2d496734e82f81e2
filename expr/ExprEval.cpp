#include "expr/ExprEval.h"

#include "base/SysUtils.h"
#include "expr/ExprComponents.h"
#include "expr/ExprParser.h"
#include "expr/ExprPorts.h"
#include "expr/ExprTypes.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxForm.h"

#include <cmath>

namespace kx {

Variant EvalExprEx(std::string_view Text, IExprRecordSet& RecordSet, bool SkipLabels) {
  TExpressionBuilder Builder;
  Builder.RecordSet = &RecordSet;
  Builder.SkipLabels = SkipLabels;
  TExpressionPtr E = Builder.Build(Text);
  Variant V = Variant::Null();
  if (E) E->Calc(V);
  return V;
}

Variant EvalExpr(std::string_view Text, IExprRecordSet& RecordSet) {
  return EvalExprEx(Text, RecordSet, false);
}

bool EvalFormCalcField(IExprRecordSet& RecordSet, std::string_view Name, Variant& Value) {
  Value = Variant::Null();
  TkxForm* Form = RecordSet.Form();
  if (!Form) return false;
  int I = Form->CalcFields.IndexOfName(Name);
  if (I < 0) return false;
  try {
    Value = EvalExpr(Form->CalcFields.ValueFromIndex(I), RecordSet);
  } catch (const std::exception&) {
    // Print templates show an empty value for a broken expression.
    Value = Variant::Null();
  }
  return true;
}

namespace {

// The time field a reference node reads, or null.
const TkxTimeEdit* TimeFieldOf(const TExpression* Tree) {
  const auto* F = dynamic_cast<const TEField*>(Tree);
  if (!F || !F->RecordSet || !F->RecordSet->Form()) return nullptr;
  try {
    return dynamic_cast<const TkxTimeEdit*>(FindFieldComponent(
        F->RecordSet->Session().Forms(), *F->RecordSet->Form(), F->Name, true, F->Position));
  } catch (const ECalcError&) {
    return nullptr; // the reference resolved when it was parsed; a changed design shows plainly
  }
}

} // namespace

std::string ExprValueText(const TExpression* Tree, const Variant& Value) {
  if (!Value.IsDate()) return Value.AsString();
  const TDateTime D = Value.GetDate();
  // A date-time without a date would read as 30.12.1899 and a time.
  const bool TimeOfDay = (Tree && Tree->ExprType() == tyTime) || (D != 0 && std::trunc(D) == 0);
  if (!TimeOfDay) return Value.AsString();
  if (const TkxTimeEdit* T = TimeFieldOf(Tree)) return FormatDateTime(T->GetTimeFormatStr(), D);
  return TimeToStr(D);
}

void CalcLabelValue(TkxLabel& Label, IExprRecordSet& RecordSet) {
  Label.Value = EvalExpr(Label.Expression, RecordSet);
}

} // namespace kx
