// The font, brush and pen values of controls and shapes. The model has no
// window system: these only hold what the renderer turns into CSS and what
// the shape drawer paints, and each reports every change through OnChange so
// that its owning control can pass the change on as a property notification.
#pragma once

#include "base/Colors.h"
#include "base/HostObject.h"

#include <cstdint>
#include <functional>
#include <string>

namespace kx {

// Font styles; a TFontStyles value holds bit N for the style of ordinal N,
// as the design text and the script layer number them.
enum TFontStyle : uint8_t { fsBold, fsItalic, fsStrikeOut, fsUnderline };
using TFontStyles = uint8_t;
constexpr TFontStyles FontStyleBit(TFontStyle S) {
  return TFontStyles(1u << S);
}

enum TBrushStyle : uint8_t {
  bsSolid,
  bsClear,
  bsHorizontal,
  bsVertical,
  bsFDiagonal,
  bsBDiagonal,
  bsCross,
  bsDiagCross,
  bsImage,
  bsPattern
};

enum TPenStyle : uint8_t {
  psSolid,
  psDash,
  psDot,
  psDashDot,
  psDashDotDot,
  psInsideFrame,
  psPattern,
  psClear
};

using TChangeHandler = std::function<void()>;

// The font size a stored height gives: its absolute value (designs store
// sizes in points as negative heights). The most negative integer, which
// has no positive counterpart, gives the largest size.
inline int32_t FontSizeOfStoredHeight(int32_t Height) {
  if (Height == INT32_MIN) return INT32_MAX;
  return Height < 0 ? -Height : Height;
}

// A control's font. The default font sets nothing: empty name, size 0, no
// style and clDefault, so the page falls back to its container's CSS.
class TkxFont : public HostObject {
public:
  TkxFont() = default;
  // The handler belongs to the owning control and is never copied.
  TkxFont(const TkxFont& Other)
      : HostObject(Other), FName(Other.FName), FSize(Other.FSize), FStyle(Other.FStyle),
        FColor(Other.FColor) {}
  TkxFont& operator=(const TkxFont&) = delete;

  const std::string& Name() const { return FName; }
  int32_t Size() const { return FSize; }
  TFontStyles Style() const { return FStyle; }
  TColor Color() const { return FColor; }

  // Name and size report only a real change; colour and style report every set.
  void SetName(const std::string& Value);
  void SetSize(int32_t Value);
  void SetColor(TColor Value);
  void SetStyle(TFontStyles Value);

  bool IsEqual(const TkxFont& Other) const;
  bool IsDefault() const;
  // Copies all four values, ending with one change event; nothing when equal.
  void Assign(const TkxFont& Source);

  TChangeHandler OnChange;
  std::string_view ImplClassName() const override { return "TkxFont"; }

private:
  void Changed() const;

  std::string FName;
  int32_t FSize = 0;
  TFontStyles FStyle = 0;
  TColor FColor = clDefault;
};

// Fill of a shape: white and solid unless the design says otherwise.
class TkxBrush : public HostObject {
public:
  TColor Color() const { return FColor; }
  TBrushStyle Style() const { return FStyle; }
  void SetColor(TColor Value);
  void SetStyle(TBrushStyle Value);
  void Assign(const TkxBrush& Source); // colour, then style: two change events

  TChangeHandler OnChange;
  std::string_view ImplClassName() const override { return "TkxBrush"; }

private:
  void Changed() const;

  TColor FColor = clWhite;
  TBrushStyle FStyle = bsSolid;
};

// Outline of a shape.
class TkxPen : public HostObject {
public:
  TColor Color() const { return FColor; }
  TPenStyle Style() const { return FStyle; }
  int32_t Width() const { return FWidth; }
  void SetColor(TColor Value);
  void SetStyle(TPenStyle Value);
  void SetWidth(int32_t Value);
  void Assign(const TkxPen& Source); // width, style, colour: three change events

  TChangeHandler OnChange;
  std::string_view ImplClassName() const override { return "TkxPen"; }

private:
  void Changed() const;

  TColor FColor = clBlack;
  TPenStyle FStyle = psSolid;
  int32_t FWidth = 1;
};

struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  friend bool operator==(const TRect&, const TRect&) = default;
};

} // namespace kx
