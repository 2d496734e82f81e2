#include "render/FieldInput.h"

#include "base/FormatSettings.h"
#include "base/Json.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "model/ComponentCast.h"
#include "model/KxFields.h"

#include <cmath>
#include <string>

namespace kx {

Variant TextToFieldValue(const TkxComponent& Component, std::string_view Text) {
  if (Text.empty()) return Variant::Null();
  if (auto* Calc = ComponentCast<const TkxCalcEdit>(&Component)) {
    std::string S(Text);
    // "1 234,50" is what such a field shows; the blank-as-decimal rule of
    // browser input would otherwise read its first group separator.
    if (Calc->GroupDigits) std::erase(S, DefaultFormatSettings()->ThousandSeparator);
    double V = 0;
    if (!TryTextToFloat(S, V)) return Variant::Null();
    // Beyond 15 significant digits a double no longer holds the decimals:
    // the record would keep no value of it.
    if (std::fabs(V) > std::pow(10.0, 15 - Calc->Precission)) return Variant::Null();
    return Variant(V);
  }
  if (ComponentCast<const TkxDateEdit>(&Component)) {
    TDateTime D = 0;
    return TryTextToDate(Text, D) ? Variant::FromDateTime(D) : Variant::Null();
  }
  if (ComponentCast<const TkxTimeEdit>(&Component)) {
    TDateTime T = 0;
    return TryTextToTime(Text, T) ? Variant::FromDateTime(T) : Variant::Null();
  }
  if (ComponentCast<const TkxCounter>(&Component)) {
    int32_t N = 0;
    return TryStrToInt(Text, N) ? Variant(N) : Variant::Null();
  }
  return Variant(Text);
}

const char* TypedValueKind(const TkxComponent& Component) {
  if (ComponentCast<const TkxCalcEdit>(&Component)) return "number";
  if (ComponentCast<const TkxDateEdit>(&Component)) return "date";
  if (ComponentCast<const TkxTimeEdit>(&Component)) return "time";
  if (ComponentCast<const TkxCounter>(&Component)) return "integer";
  return nullptr;
}

namespace {

// Lower case, and every character that is not a letter a-z becomes Sep.
std::string PickerFormat(std::string_view Format, char Sep) {
  std::string R;
  for (char C : Format) {
    if (C >= 'A' && C <= 'Z') C = char(C - 'A' + 'a');
    R += (C >= 'a' && C <= 'z') ? C : Sep;
  }
  return R;
}

} // namespace

std::string FormatSettingsScript() {
  TFormatSettingsPtr FS = DefaultFormatSettings();
  std::string Date = PickerFormat(FS->ShortDateFormat, FS->DateSeparator);
  // A time format has no months, so its "m" are minutes; the pickers read
  // minutes as "n" and months as "m", whichever format they parse.
  std::string Time = PickerFormat(FS->LongTimeFormat, FS->TimeSeparator);
  for (char& C : Time)
    if (C == 'm') C = 'n';
  return "const formatSettings = {shortDateFormat: " + JsonQuote(Date) +
         ", dateSeparator: " + JsonQuote(std::string(1, FS->DateSeparator)) +
         ", longTimeFormat: " + JsonQuote(Time) +
         ", timeSeparator: " + JsonQuote(std::string(1, FS->TimeSeparator)) + " }";
}

} // namespace kx
