/*
 * Stores the values of fonts, brushes and pens and reports changes through each object's OnChange
 * handler. The handler runs inside the setter, after the new value is stored, so it reads the new
 * state. Copying goes through these setters too, so one Assign can run the handler several times.
 */
#include "model/KxGraphics.h"

namespace kx {

void TkxFont::Changed() const {
  // Calling an empty std::function throws, so an object without a handler must be skipped here.
  if (OnChange) OnChange();
}

void TkxFont::SetName(const std::string& Value) {
  if (Value == FName) return;
  FName = Value;
  Changed();
}

void TkxFont::SetSize(int32_t Value) {
  if (Value == FSize) return;
  FSize = Value;
  Changed();
}

void TkxFont::SetColor(TColor Value) {
  FColor = Value;
  Changed();
}

void TkxFont::SetStyle(TFontStyles Value) {
  FStyle = Value;
  Changed();
}

bool TkxFont::IsEqual(const TkxFont& Other) const {
  return FName == Other.FName && FColor == Other.FColor && FStyle == Other.FStyle &&
         FSize == Other.FSize;
}

bool TkxFont::IsDefault() const {
  return FName.empty() && FColor == clDefault && FSize == 0 && FStyle == 0;
}

void TkxFont::Assign(const TkxFont& Source) {
  if (&Source == this || IsEqual(Source)) return;
  SetName(Source.FName);
  SetSize(Source.FSize);
  // Written directly so that colour and style share the closing event; a differing name and size
  // have each fired their own before it.
  FColor = Source.FColor;
  FStyle = Source.FStyle;
  Changed();
}

void TkxBrush::Changed() const {
  if (OnChange) OnChange();
}

void TkxBrush::SetColor(TColor Value) {
  FColor = Value;
  Changed();
}

void TkxBrush::SetStyle(TBrushStyle Value) {
  FStyle = Value;
  Changed();
}

void TkxBrush::Assign(const TkxBrush& Source) {
  SetColor(Source.FColor);
  SetStyle(Source.FStyle);
}

void TkxPen::Changed() const {
  if (OnChange) OnChange();
}

void TkxPen::SetColor(TColor Value) {
  FColor = Value;
  Changed();
}

void TkxPen::SetStyle(TPenStyle Value) {
  FStyle = Value;
  Changed();
}

void TkxPen::SetWidth(int32_t Value) {
  FWidth = Value;
  Changed();
}

void TkxPen::Assign(const TkxPen& Source) {
  SetWidth(Source.FWidth);
  SetStyle(Source.FStyle);
  SetColor(Source.FColor);
}

} // namespace kx
