#include "model/KxProps.h"

#include "model/ComponentCast.h"
#include "model/FieldRules.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxShapes.h"

namespace kx {

namespace {

// Calls Get on C as the first class of Ts it is an instance of; Default
// when it is none of them (or null).
template <class... Ts, class R, class Fn>
R Ask(const TkxComponent* C, R Default, Fn&& Get) {
  R Result = Default;
  if (C)
    (void)((ComponentCast<const Ts>(C) ? (Result = Get(*static_cast<const Ts*>(C)), true)
                                       : false) ||
           ...);
  return Result;
}

// The value of rule R of C; Default when C does not carry the rule (or is null).
template <class R, class T, class Fn>
T RuleOf(const TkxComponent* C, T Default, Fn&& Get) {
  auto* Rule = ComponentCast<const R>(C);
  return Rule ? Get(*Rule) : Default;
}

} // namespace

bool GetRequired(const TkxComponent* C) {
  return RuleOf<TRequiredRule>(C, false, [](const auto& R) { return R.Required; });
}

std::string GetDefaultValue(const TkxComponent* C) {
  return RuleOf<TDefaultValueRule>(C, std::string(), [](const auto& R) { return R.DefaultValue; });
}

std::string GetCheckExpression(const TkxComponent* C) {
  return RuleOf<TCheckExpressionRule>(C, std::string(),
                                      [](const auto& R) { return R.CheckExpression; });
}

int32_t GetSourceTId(const TkxComponent* C) {
  return Ask<TkxCustomComboBox>(C, int32_t(0), [](const auto& X) { return X.SourceTId; });
}

int32_t GetSourceFId(const TkxComponent* C) {
  return Ask<TkxCustomComboBox>(C, int32_t(0), [](const auto& X) { return X.SourceFId; });
}

std::string GetComboFilter(const TkxComponent* C) {
  return Ask<TkxCustomComboBox>(C, std::string(), [](const auto& X) { return X.Filter; });
}

int32_t GetFieldSize(const TkxComponent* C) {
  // A lookup box's column holds a record id: it has no text size.
  if (ComponentCast<const TkxLookupComboBox>(C)) return 0;
  return RuleOf<TFieldSizeRule>(C, int32_t(0), [](const auto& R) { return R.FieldSize; });
}

std::string GetDisplayFormat(const TkxComponent* C) {
  return Ask<TkxCalcEdit>(C, std::string(), [](const auto& X) { return X.GetDisplayFormat(); });
}

std::string GetExpression(const TkxComponent* C) {
  return RuleOf<TExpressionRule>(C, std::string(), [](const auto& R) { return R.Expression; });
}

bool GetEditable(const TkxComponent* C) {
  return RuleOf<TEditableRule>(C, true, [](const auto& R) { return R.Editable; });
}

} // namespace kx
