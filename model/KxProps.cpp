#include "model/KxProps.h"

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
    (void)((dynamic_cast<const Ts*>(C) ? (Result = Get(*static_cast<const Ts*>(C)), true)
                                       : false) ||
           ...);
  return Result;
}

} // namespace

bool GetRequired(const TkxComponent* C) {
  return Ask<TkxEdit, TkxMemo, TkxCalcEdit, TkxDateEdit, TkxTimeEdit, TkxCustomComboBox, TkxCounter,
             TkxDBImage, TkxFile>(C, false, [](const auto& X) { return X.Required; });
}

std::string GetDefaultValue(const TkxComponent* C) {
  return Ask<TkxEdit, TkxMemo, TkxCalcEdit, TkxDateEdit, TkxTimeEdit, TkxCheckBox,
             TkxCustomComboBox>(C, std::string(), [](const auto& X) { return X.DefaultValue; });
}

std::string GetCheckExpression(const TkxComponent* C) {
  return Ask<TkxEdit, TkxMemo, TkxCalcEdit, TkxDateEdit, TkxTimeEdit, TkxCheckBox,
             TkxCustomComboBox, TkxCounter, TkxDBImage, TkxFile>(
      C, std::string(), [](const auto& X) { return X.CheckExpression; });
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
  if (dynamic_cast<const TkxLookupComboBox*>(C)) return 0;
  return Ask<TkxEdit, TkxMemo, TkxCustomComboBox, TkxFile>(
      C, int32_t(0), [](const auto& X) { return X.FieldSize; });
}

std::string GetDisplayFormat(const TkxComponent* C) {
  return Ask<TkxCalcEdit>(C, std::string(), [](const auto& X) { return X.GetDisplayFormat(); });
}

std::string GetExpression(const TkxComponent* C) {
  return Ask<TkxEdit, TkxMemo, TkxCalcEdit, TkxDateEdit, TkxTimeEdit, TkxCheckBox,
             TkxCustomComboBox, TkxLabel>(C, std::string(),
                                          [](const auto& X) { return X.Expression; });
}

bool GetEditable(const TkxComponent* C) {
  return Ask<TkxEdit, TkxMemo, TkxCalcEdit, TkxDateEdit, TkxTimeEdit, TkxCheckBox,
             TkxCustomComboBox>(C, true, [](const auto& X) { return X.Editable; });
}

} // namespace kx
