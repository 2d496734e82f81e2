// The browser element id of every kind of control and the value text of
// every property name a page update sends.
#include "model/ElementIds.h"
#include "FakeRecordSet.h"

#include "base/SharedLists.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "model/KxPivotGrid.h"
#include "model/KxShapes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace kx {
namespace {

using test::FakeQuery;
using test::FakeRecordSet;
using test::FakeSession;

// Creates the control through the form and gives it its name. Without a Parent it sits directly on
// the form, which matters for what it inherits, such as the enabled state.
template <class T>
T* Add(TkxForm& F, const char* Name, TkxWinControl* Parent = nullptr) {
  T* C = F.CreateComponent<T>();
  C->Name = Name;
  C->SetParent(Parent ? Parent : &F);
  return C;
}

TEST(ElementIds, ByControlClass) {
  TkxForm F;
  F.Id = 3;
  auto* Edit = Add<TkxEdit>(F, "Edit1");
  Edit->Id = 12;
  auto* Box = Add<TkxLookupComboBox>(F, "Lookup1");
  Box->Id = 13;
  auto* Query = Add<TkxQueryGrid>(F, "qg");
  Query->Id = 4;
  auto* Grid = Add<TkxGrid>(F, "grdOrders");
  Grid->Id = 9;
  auto* Pivot = Add<TkxPivotGrid>(F, "Pivot1");
  Pivot->Id = 5;
  // Fields, grids and forms get a prefix and their numeric Id; the other classes here answer their
  // Name unchanged. A form and a subform grid share the letter t, so only their numbers keep them
  // apart. The Ids all differ, so an answer taken from the wrong control shows up.
  struct {
    const char* Name;
    TkxControl* Control;
    const char* Id;
  } Cases[] = {
      {"Field", Edit, "f12"},
      {"LookupIsAField", Box, "f13"},
      {"QueryGrid", Query, "q4"},
      {"SubFormGrid", Grid, "t9"},
      {"Form", &F, "t3"},
      {"PivotGrid", Pivot, "pgrid5"},
      {"Label", Add<TkxLabel>(F, "Label1"), "Label1"},
      {"Button", Add<TkxButton>(F, "Button1"), "Button1"},
      {"Shape", Add<TkxShape>(F, "Shape1"), "Shape1"},
      {"PageControl", Add<TkxPageControl>(F, "Pages"), "Pages"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(GetControlId(*C.Control), C.Id);
    EXPECT_EQ(GetControlId(TUniPropData{C.Control, "visible"}), C.Id);
  }
  // Property data with no control gives an empty id and must not be followed through its null
  // pointer.
  EXPECT_EQ(GetControlId(TUniPropData{}), "");
}

// The style is a set of bits and carries no order, so the order b, i, u, s comes from the function
// itself, however the bits were combined.
TEST(ElementIds, FontStyleLetters) {
  struct {
    const char* Name;
    TFontStyles Style;
    const char* Letters;
  } Cases[] = {
      {"None", 0, ""},
      {"BoldUnderlined", TFontStyles(FontStyleBit(fsBold) | FontStyleBit(fsUnderline)), "bu"},
      {"AllInOrder",
       TFontStyles(FontStyleBit(fsStrikeOut) | FontStyleBit(fsUnderline) | FontStyleBit(fsItalic) |
                   FontStyleBit(fsBold)),
       "bius"},
      {"StruckOut", FontStyleBit(fsStrikeOut), "s"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(FontStyleLetters(C.Style), C.Letters) << C.Name;
}

// A form copy with a record set on record 4 of 9, a query grid on row 2.
struct PageUpdate {
  // Members are built in the order they are declared, and RS takes references to Form and Session,
  // so both must stay above it. Destruction runs the other way, so RS goes first.
  FakeSession Session;
  TkxForm Form;
  FakeRecordSet RS{Form, Session};
  FakeQuery Query;
  std::filesystem::path Dir;

  PageUpdate() {
    Form.Id = 12;
    // The form and the query stand on different records, so a recno read from the wrong data set
    // gives the wrong number.
    RS.DS.FRecNo = 4;
    Query.DS.FRecNo = 2;
    const char* Tmp = std::getenv("KX_TEST_TMP");
    // The process id keeps test processes running at the same time out of each other's directory.
    Dir = std::filesystem::path(Tmp ? Tmp : "/tmp") /
          ("kx_model_elementids-" + std::to_string(getpid()));
    std::filesystem::remove_all(Dir);
    std::filesystem::create_directories(Dir);
    // The file name is appended directly to this path, so the closing slash is required.
    Session.Cache = Dir.string() + "/";
  }
  ~PageUpdate() { std::filesystem::remove_all(Dir); }
};

TEST(ElementIds, ValueTexts) {
  PageUpdate P;
  TkxForm& F = P.Form;
  auto* Group = Add<TkxGroupBox>(F, "Group");
  auto* Label = Add<TkxLabel>(F, "Label", Group);
  Label->SetBounds(10, 20, 30, 40);
  // The sign is escaped and the line break becomes a tag, while the two spaces stay as they are.
  Label->SetCaption("a < b\nand  c");
  Label->SetColor(0x0000FF); // red in BGR
  Label->Font().SetName("Arial");
  Label->Font().SetSize(10);
  Label->Font().SetStyle(TFontStyles(FontStyleBit(fsBold) | FontStyleBit(fsUnderline)));
  Label->Font().SetColor(0x0000FF);
  auto* Plain = Add<TkxLabel>(F, "Plain");
  Plain->SetVisible(false);
  // Only the group is disabled. Label sits in it and reports 0 though its own flag was never
  // touched; Plain sits on the form and reports 1.
  Group->SetEnabled(false);
  auto* Pages = Add<TkxPageControl>(F, "Pages");
  Add<TkxTabSheet>(F, "Tab1", Pages);
  Add<TkxTabSheet>(F, "Tab2", Pages);
  // The index counts from 0, so 1 is Tab2, and both sheets have to exist before it is set.
  Pages->SetActivePageIndex(1);
  auto* Grid = Add<TkxQueryGrid>(F, "qg");
  Grid->RecordSet = &P.Query;
  auto* Shape = Add<TkxShape>(F, "Sh");
  Shape->SetWidth(8);
  Shape->SetHeight(8);
  Shape->SetShape(stCircle);
  auto* Image = Add<TkxImage>(F, "Img");
  // The expected address joins the embedded images path, the form's Id, the control's name and
  // this extension: 12, Img and jpg give 12Img.jpg.
  Image->ImageExt = "jpg";

  struct {
    const char* Name;
    TkxControl* Control;
    const char* Prop;
    std::string Text;
  } Cases[] = {
      {"Visible", Label, "visible", "1"},
      {"Hidden", Plain, "visible", "0"},
      {"EnabledUpTheChain", Label, "enabled", "0"},
      {"EnabledItself", Plain, "enabled", "1"},
      {"Color", Label, "color", "#FF0000"},
      {"Font", Label, "font", "Arial;10;bu;#FF0000"},
      {"Bounds", Label, "bounds", "10;20;30;40"},
      {"CaptionEscapedWithBreaks", Label, "caption", "a &lt; b<br>and  c"},
      {"TabIndex", Pages, "tabindex", "1"},
      {"FormRecNo", &F, "recno", "4"},
      {"QueryRecNo", Grid, "recno", "2"},
      {"ImageBitmap", Image, "bitmap", "url:/cache/m/eimg/12Img.jpg"},
      {"ShapeBitmap", Shape, "bitmap", "url:" + P.Session.Cache + "12-7-Sh.png"},
      {"BitmapOfALabel", Label, "bitmap", ""},
      {"NamesAreCaseSensitive", Label, "Visible", ""},
      {"UnknownName", Label, "width", ""},
  };
  // A property the control has no text for, a name in other case and an unknown name all give
  // empty text, not an error.
  for (const auto& C : Cases)
    EXPECT_EQ(GetValueText(TUniPropData{C.Control, C.Prop}), C.Text) << C.Name;
  // The shape is drawn again into its file when its value is asked for.
  EXPECT_TRUE(std::filesystem::exists(P.Dir / "12-7-Sh.png"));
}

// An empty style leaves nothing between its two semicolons, but both stay, so the colour is still
// the fourth part. The label belongs to no form, which the font text doesn't need.
TEST(ElementIds, PlainFontHasNoStyleLetters) {
  TkxLabel L;
  L.Font().SetName("Arial");
  L.Font().SetSize(10);
  L.Font().SetColor(0);
  EXPECT_EQ(GetValueText(TUniPropData{&L, "font"}), "Arial;10;;#000000");
}

} // namespace
} // namespace kx
