/*
 * Checks the conversions between colour values and their text and HTML forms. A colour keeps red
 * in its lowest byte, so 0x0000FF is red and becomes "#FF0000" in HTML. Text that names no colour
 * gives clNone instead of an error.
 */
#include "base/Colors.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(Colors, StringToColor) {
  struct Case {
    std::string S;
    TColor C;
  } Cases[] = {
      {"clred", 0x0000FF},
      {"CLRED", 0x0000FF},
      {"clRed", 0x0000FF},
      {"$00FF00", 0x00FF00},
      {"255", 0x0000FF},
      {"unknown", clNone},
      {"", clNone},
      {"clDefault", clDefault},
      {"-1", -1},
      {"clMedGray", 0xA4A0A0},
      {std::string(300, '7'), clNone},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(StringToColor(C.S), C.C) << C.S;
}

TEST(Colors, ColorToStringAndBack) {
  EXPECT_EQ(ColorToString(0x0000FF), "clRed");
  EXPECT_EQ(ColorToString(0x123456), "$00123456");
  EXPECT_EQ(ColorToString(clDefault), "clDefault");
  EXPECT_EQ(ColorToString(-1), "$FFFFFFFF");
  ASSERT_EQ(ColorIdents().size(), 22u);
  for (const TIdentMapEntry& E : ColorIdents()) {
    // Name and value must map one to one: if two entries shared a value, ColorToIdent could return
    // just one of their names and the check below would fail for the other.
    EXPECT_EQ(StringToColor(ColorToString(E.Value)), E.Value) << E.Name;
    std::string Ident;
    EXPECT_TRUE(ColorToIdent(E.Value, Ident));
    EXPECT_EQ(Ident, E.Name);
  }
  TColor C = 0;
  EXPECT_FALSE(IdentToColor("clRedd", C));
}

TEST(Colors, ColorToHtml) {
  struct Case {
    TColor C;
    const char* Html;
  } Cases[] = {
      {0x0000FF, "#FF0000"},  {0x00A5FF, "#FFA500"},  {clNone, "#FFFFFF"},
      {clDefault, "#000000"}, {clSkyBlue, "#A6CAF0"},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(ColorToHtml(C.C), C.Html);
}

TEST(Colors, RGBAndText) {
  EXPECT_EQ(RGBToColor(255, 165, 0), 0x00A5FF);
  // Each part keeps its low byte: 257 becomes 1 and -1 becomes 255.
  EXPECT_EQ(RGBToColor(256 + 1, -1, 0), 0x00FF01);
  TColor C = 0;
  TextToColor("", C);
  EXPECT_EQ(C, clNone);
  TextToColor("clLime", C);
  EXPECT_EQ(C, clLime);
}

} // namespace
} // namespace kx
