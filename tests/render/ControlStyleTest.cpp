// The style list of a page: font and colour declarations, class bodies
// shared regardless of letter case, rule entries counted among the class
// numbers, and the style sheet made of it.
#include "base/Colors.h"
#include "model/KxComponent.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "render/HtmlShow.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

// An empty Name and a zero Size are how the cases below leave a property unset; the expected CSS
// then has no font-family or font-size declaration at all.
TkxFont MakeFont(const std::string& Name, int32_t Size, TColor Color, TFontStyles Style) {
  TkxFont F;
  F.SetName(Name);
  F.SetSize(Size);
  F.SetColor(Color);
  F.SetStyle(Style);
  return F;
}

// One bit for each style, so a font's styles combine with |, and 0 means a plain font.
constexpr TFontStyles Bold = FontStyleBit(fsBold);
constexpr TFontStyles Italic = FontStyleBit(fsItalic);
constexpr TFontStyles Strike = FontStyleBit(fsStrikeOut);
constexpr TFontStyles Under = FontStyleBit(fsUnderline);

TEST(ControlStyle, FontDeclarations) {
  // TColor keeps red in its low byte, so 0x0000FF is red and comes out as #FF0000. In the same way
  // 0x336699 in the cases below becomes #996633.
  const TkxFont Parent = MakeFont("", 0, TColor(0x0000FF), 0);
  struct TCase {
    const char* Name;
    TkxFont Font;
    // May be null. A child whose colour is clDefault yields color:inherit with or without a parent
    // font.
    const TkxFont* ParentFont;
    // Decides what clDefault means: a top font leaves the color declaration out, any other font
    // writes color:inherit.
    bool IsTop;
    // Compared byte for byte, so the order of declarations and the spacing count, including the
    // blank before line-through when strike-out stands alone.
    const char* Css;
  };
  const TCase Cases[] = {
      {"TopWithoutColour", MakeFont("Tahoma", 13, clDefault, 0), nullptr, true,
       "font-family:'Tahoma';font-size:13px;font-style:normal;font-weight:normal;"
       "text-decoration:none;"},
      {"TopWithColour", MakeFont("", 0, TColor(0x336699), 0), nullptr, true,
       "color:#996633;font-style:normal;font-weight:normal;text-decoration:none;"},
      {"ChildWithoutColour", MakeFont("", 0, clDefault, 0), &Parent, false,
       "color:inherit;font-style:normal;font-weight:normal;text-decoration:none;"},
      {"ChildWithTheParentsColour", MakeFont("", 0, TColor(0x0000FF), 0), &Parent, false,
       "color:inherit;font-style:normal;font-weight:normal;text-decoration:none;"},
      {"ChildWithItsOwnColour", MakeFont("", 0, TColor(0x00FF00), 0), &Parent, false,
       "color:#00FF00;font-style:normal;font-weight:normal;text-decoration:none;"},
      {"BoldItalic", MakeFont("", 0, clDefault, Bold | Italic), nullptr, false,
       "color:inherit;font-style:italic;font-weight:bold;text-decoration:none;"},
      {"Underline", MakeFont("", 0, clDefault, Under), nullptr, false,
       "color:inherit;font-style:normal;font-weight:normal;text-decoration:underline;"},
      {"StrikeOutAlone", MakeFont("", 0, clDefault, Strike), nullptr, false,
       "color:inherit;font-style:normal;font-weight:normal;text-decoration: line-through;"},
      {"UnderlineAndStrikeOut", MakeFont("", 0, clDefault, Under | Strike), nullptr, false,
       "color:inherit;font-style:normal;font-weight:normal;text-decoration:underline "
       "line-through;"},
  };
  for (const TCase& C : Cases) {
    // Names the failing row, since all rows share one EXPECT_EQ.
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(THtmlShow::GetFontCss(C.Font, C.ParentFont, C.IsTop), C.Css);
  }
}

class StyleList : public ::testing::Test {
protected:
  StyleList() {
    Form.Id = 7;
    // With clDefault the form adds no colour of its own, so a colour in a class body comes from
    // the control under test.
    Form.Font().SetColor(clDefault);
  }
  template <class T>
  T& Add(const std::string& Name, TkxWinControl* Parent = nullptr) {
    T* C = Form.CreateComponent<T>();
    C->Name = Name;
    // Without a Parent the control sits directly on the form. The parent matters to the CSS,
    // because a control's font colour is compared with its parent's.
    C->SetParent(Parent ? Parent : &Form);
    C->SetBounds(5, 6, 70, 20);
    return *C;
  }
  TkxForm Form;
  THtmlShow H;
};

TEST_F(StyleList, EqualBodiesShareOneClassRegardlessOfCase) {
  auto& A = Add<TkxEdit>("A");
  auto& B = Add<TkxEdit>("B");
  auto& C = Add<TkxEdit>("C");
  A.Font().SetName("Arial");
  B.Font().SetName("ARIAL");
  C.Font().SetName("Arial");
  C.SetColor(TColor(0xFFFFFF));
  EXPECT_EQ(H.GetControlClass(A), "c0");
  // "ARIAL" matches the body stored for A, so no entry is added and the sheet keeps the first
  // spelling, 'Arial'.
  EXPECT_EQ(H.GetControlClass(B), "c0");
  // The background colour makes the body differ, so it takes the next index in the list.
  EXPECT_EQ(H.GetControlClass(C), "c1");
  EXPECT_EQ(H.GetStyleSheet(),
            ".c0 {font-family:'Arial';color:inherit;font-style:normal;font-weight:normal;"
            "text-decoration:none;}\n"
            ".c1 {font-family:'Arial';color:inherit;font-style:normal;font-weight:normal;"
            "text-decoration:none;background-color:#FFFFFF;}\n");
}

TEST_F(StyleList, RuleEntriesCountAmongTheClassNumbers) {
  // The non-null object marks the entry as a complete rule, which the sheet prints as it stands,
  // without a ".cN {...}" wrapper. It still takes index 0, so the label's body lands at index 1
  // and is named c1.
  H.Styles.AddObject(".fm7tr0 {color:red;}", reinterpret_cast<void*>(intptr_t(1)));
  auto& Label = Add<TkxLabel>("L");
  EXPECT_EQ(H.GetControlClass(Label), "c1");
  EXPECT_EQ(H.GetStyleSheet(),
            ".fm7tr0 {color:red;}\n"
            ".c1 {color:inherit;font-style:normal;font-weight:normal;text-decoration:none;"
            "white-space:nowrap;}\n");
  // A rule's text never stands for a class body, even when equal to one.
  H.ClearCss();
  EXPECT_EQ(H.GetStyleSheet(), "");
  // Clearing empties the list and numbering starts again from 0, so a class name obtained before
  // ClearCss no longer holds and must be asked for anew.
  EXPECT_EQ(H.GetControlClass(Label), "c0");
}

TEST_F(StyleList, ClassBodiesByKind) {
  auto& Box = Add<TkxGroupBox>("Box");
  Box.Font().SetColor(TColor(0x0000FF));
  auto& Inner = Add<TkxEdit>("Inner", &Box);
  // The same colour as the box, so the expected body says color:inherit instead of repeating
  // #FF0000.
  Inner.Font().SetColor(TColor(0x0000FF));
  auto& Image = Add<TkxDBImage>("Img");
  Image.Id = 12;
  auto& Picture = Add<TkxImage>("Pic");
  // A form's font without a colour has none: the page's colour stays.
  EXPECT_EQ(H.GetControlClass(Form), "c0");
  EXPECT_EQ(H.Styles[0], "font-style:normal;font-weight:normal;text-decoration:none;");
  EXPECT_EQ(H.GetControlClass(Box), "c1");
  EXPECT_EQ(H.Styles[1], "color:#FF0000;font-style:normal;font-weight:normal;"
                         "text-decoration:none;");
  EXPECT_EQ(H.GetControlClass(Inner), "c2");
  EXPECT_EQ(H.Styles[2], "color:inherit;font-style:normal;font-weight:normal;"
                         "text-decoration:none;");
  EXPECT_EQ(H.GetControlClass(Image), "dbimg");
  // The object slot carries a control's Id, here 12, which ties the message to the image and adds
  // err to its class.
  Form.Msgs.AddObject("wrong", reinterpret_cast<void*>(intptr_t(12)));
  EXPECT_EQ(H.GetControlClass(Image), "dbimg err");
  // The database image uses the fixed name dbimg and adds nothing to Styles, so the next number is
  // still 3.
  EXPECT_EQ(H.GetControlClass(Picture), "c3");
  EXPECT_EQ(H.Styles[3], "object-position: left top;object-fit:none;");
}

TEST_F(StyleList, GridButtonBar) {
  auto& Grid = Add<TkxGrid>("G");
  Grid.SetBounds(10, 100, 300, 200);
  Grid.ButtonSize = 24;
  // The bar's body is built from ButtonFont, which is why the 11px size shows up in it.
  Grid.ButtonFont.SetSize(11);
  EXPECT_EQ(H.GetGridButtonsClass(Grid), "c0");
  EXPECT_EQ(H.Styles[0], "font-size:11px;color:inherit;font-style:normal;font-weight:normal;"
                         "text-decoration:none;");
  // The bar sits directly above the grid: top is 100 - 24 = 76, the height is ButtonSize, and left
  // and width are the grid's own.
  EXPECT_EQ(THtmlShow::GetGridButtonsBoundsCss(Grid),
            "position:absolute;left:10px;top:76px;width:300px; height:24px;");
}

} // namespace
} // namespace kx
