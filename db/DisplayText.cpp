#include "db/DisplayText.h"

#include "base/SysUtils.h"
#include "base/Utf8.h"
#include "db/Fields.h"

namespace kx {

std::string GetFieldDisplayText(const TField& Field, bool NbSp) {
  const Variant& V = Field.Value();
  if (V.IsEmptyOrNull()) return {};
  // Only true floats: currency, decimal and integer fields ignore the format.
  if (Field.DataType() == TFieldType::ftFloat && !Field.DisplayFormat.empty()) {
    std::string S = FormatFloat(Field.DisplayFormat, V.AsDouble());
    return NbSp ? StringReplaceAll(S, " ", "&nbsp;") : S;
  }
  if (Field.DataType() == TFieldType::ftTime && !Field.DisplayFormat.empty())
    return FormatDateTime(Field.DisplayFormat, V.AsDateTime());
  return V.AsString();
}

} // namespace kx
