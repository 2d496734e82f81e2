#include "expr/ExprEval.h"

#include "expr/ExprParser.h"
#include "expr/ExprPorts.h"
#include "model/KxControls.h"
#include "model/KxForm.h"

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

void CalcLabelValue(TkxLabel& Label, IExprRecordSet& RecordSet) {
  Label.Value = EvalExpr(Label.Expression, RecordSet);
}

} // namespace kx
