// Colours of the designs (controls, fonts, grids, shapes, report grids): the
// table of colour identifiers, conversions between identifiers, numbers and
// values, and the "#RRGGBB" form pages use. Also the combo-box styles.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kx {

// Red in the lowest byte, green in the second, blue in the third.
using TColor = int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;
constexpr TColor clNone = 0x1FFFFFFF;    // no colour
constexpr TColor clDefault = 0x20000000; // the element's default colour

struct TIdentMapEntry {
  TColor Value;
  const char* Name;
};
// The 22 colour identifiers in table order.
std::span<const TIdentMapEntry> ColorIdents();

// The first entry whose name equals Ident, ASCII case-insensitive.
bool IdentToColor(std::string_view Ident, TColor& Color);
// The first entry with that value.
bool ColorToIdent(TColor Color, std::string& Ident);
// An identifier, else a 32-bit integer (decimal or "$" hex), else clNone.
// Only the first 255 bytes of S count (the stored colour texts are short).
TColor StringToColor(std::string_view S);
// The identifier, else "$" and 8 upper-case hex digits.
std::string ColorToString(TColor Color);
// "#RRGGBB" (red from the lowest byte; the fourth byte ignored).
std::string ColorToHtml(TColor Color);
// Each component taken modulo 256.
TColor RGBToColor(int R, int G, int B);
// The empty text gives clNone; other texts StringToColor of the first 255 characters.
void TextToColor(std::string_view S, TColor& Color);

enum TComboBoxStyle {
  csDropDown,
  csSimple,
  csDropDownList,
  csOwnerDrawFixed,
  csOwnerDrawVariable,
  csOwnerDrawEditableFixed,
  csOwnerDrawEditableVariable
};

} // namespace kx
