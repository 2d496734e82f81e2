// The colour identifier table and the colour conversions.
#include "base/Colors.h"

#include "base/SysUtils.h"
#include "base/Utf8.h"

#include <fmt/format.h>

namespace kx {

namespace {

// The order matters: ColorToIdent gives the first entry with a value.
constexpr TIdentMapEntry ColorTable[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clNone, "clNone"},
    {clDefault, "clDefault"},
};

} // namespace

std::span<const TIdentMapEntry> ColorIdents() {
  return ColorTable;
}

// Color is left untouched when no name matches.
bool IdentToColor(std::string_view Ident, TColor& Color) {
  for (const TIdentMapEntry& E : ColorTable) {
    if (!SameText(E.Name, Ident)) continue;
    Color = E.Value;
    return true;
  }
  return false;
}

bool ColorToIdent(TColor Color, std::string& Ident) {
  for (const TIdentMapEntry& E : ColorTable) {
    if (E.Value != Color) continue;
    Ident = E.Name;
    return true;
  }
  return false;
}

// A name is tried before a number. Text that is neither gives clNone, so a caller cannot tell it
// from the text "clNone".
TColor StringToColor(std::string_view S) {
  S = S.substr(0, 255);
  TColor C = clNone;
  if (IdentToColor(S, C)) return C;
  int32_t V = 0;
  if (TryStrToInt(S, V)) return V;
  return clNone;
}

std::string ColorToString(TColor Color) {
  std::string Ident;
  if (ColorToIdent(Color, Ident)) return Ident;
  // The unsigned cast prints a negative value as its eight hex digits: -1 gives $FFFFFFFF.
  return fmt::format("${:08X}", static_cast<uint32_t>(Color));
}

std::string ColorToHtml(TColor Color) {
  uint32_t C = static_cast<uint32_t>(Color);
  // Red lies in the lowest byte, so the bytes come out in reverse order: 0x0080FF gives #FF8000.
  // The top byte is dropped.
  return fmt::format("#{:02X}{:02X}{:02X}", C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF);
}

TColor RGBToColor(int R, int G, int B) {
  // Each part keeps its low eight bits and is not clamped: 256 becomes 0 and -1 becomes 255.
  return TColor((uint32_t(R) & 0xFF) | ((uint32_t(G) & 0xFF) << 8) | ((uint32_t(B) & 0xFF) << 16));
}

void TextToColor(std::string_view S, TColor& Color) {
  // The cut here falls on a character boundary, so the plain byte cut in StringToColor finds
  // nothing more to remove.
  Color = S.empty() ? clNone : StringToColor(Utf8TruncateBytes(S, 255));
}

} // namespace kx
