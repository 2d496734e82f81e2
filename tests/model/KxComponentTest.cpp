// The component core: which setters report which property names, bounds,
// font inheritance down the container tree, ownership and look-up by name.
#include "FakeRecordSet.h"
#include "base/Exceptions.h"
#include "model/ClassRegistry.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxShapes.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace kx {
namespace {

using test::RecordingSink;

// One row of the table in the next test. Act runs on a freshly prepared control, and Expected
// holds the names the sink must have received by then, in order and with repeats.
struct NotifyCase {
  const char* What;
  std::function<void(TkxControl&)> Act;
  std::vector<std::string> Expected;
};

// A control starts at Left 5, Top 6, Width 7, Height 8, caption "Abc",
// colour red, enabled and visible.
TEST(KxComponentTest, SettersReportOnlyRealChanges) {
  // Rows come in pairs where a setter compares first: the same value gives an empty list, a new
  // one gives a name. SetBounds, SetBoundsRect and the font's SetColor and SetStyle are the
  // exceptions, since they report even when the value stays the same.
  const NotifyCase Cases[] = {
      {"Left unchanged", [](TkxControl& C) { C.SetLeft(5); }, {}},
      {"Left changed", [](TkxControl& C) { C.SetLeft(9); }, {"bounds"}},
      {"Top, Width, Height changed",
       [](TkxControl& C) {
         // Each single setter reports for itself, so three calls give three "bounds" entries,
         // where one SetBounds call would give one.
         C.SetTop(1);
         C.SetWidth(2);
         C.SetHeight(3);
       },
       {"bounds", "bounds", "bounds"}},
      {"SetBounds with current values", [](TkxControl& C) { C.SetBounds(5, 6, 7, 8); }, {"bounds"}},
      {"BoundsRect written back",
       [](TkxControl& C) { C.SetBoundsRect(C.BoundsRect()); },
       {"bounds"}},
      {"Caption same", [](TkxControl& C) { C.SetCaption("Abc"); }, {}},
      {"Caption other case", [](TkxControl& C) { C.SetCaption("ABC"); }, {"caption"}},
      {"Color same", [](TkxControl& C) { C.SetColor(clRed); }, {}},
      {"Color changed", [](TkxControl& C) { C.SetColor(clBlue); }, {"color"}},
      {"Enabled same", [](TkxControl& C) { C.SetEnabled(true); }, {}},
      {"Enabled changed", [](TkxControl& C) { C.SetEnabled(false); }, {"enabled"}},
      {"Show when visible", [](TkxControl& C) { C.Show(); }, {}},
      {"Hide", [](TkxControl& C) { C.Hide(); }, {"visible"}},
      {"Font name", [](TkxControl& C) { C.Font().SetName("Arial"); }, {"font"}},
      {"Font size same", [](TkxControl& C) { C.Font().SetSize(0); }, {}},
      {"Font colour same still reports",
       [](TkxControl& C) { C.Font().SetColor(clDefault); },
       {"font"}},
      {"Font style same still reports", [](TkxControl& C) { C.Font().SetStyle(0); }, {"font"}},
      {"TabOrder and TabStop are plain",
       [](TkxControl& C) {
         // Both are plain data members, so no setter runs and nothing could tell the sink.
         C.TabOrder = 3;
         C.TabStop = false;
       },
       {}},
  };
  for (auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    // A new control for each row keeps the changes of one row out of the next.
    TkxControl C;
    C.SetBounds(5, 6, 7, 8);
    C.SetCaption("Abc");
    C.SetColor(clRed);
    RecordingSink Sink;
    // The sink is attached only after the starting values are set; otherwise the set-up calls
    // would show up in Names() ahead of those made by Act.
    C.SetOnPropertyChange(&Sink);
    Case.Act(C);
    EXPECT_EQ(Sink.Names(), Case.Expected);
  }
}

TEST(KxComponentTest, ControlDefaultsAndBoundsRect) {
  TkxControl C;
  EXPECT_EQ(C.Color(), clDefault);
  EXPECT_TRUE(C.Enabled());
  EXPECT_TRUE(C.Visible());
  EXPECT_TRUE(C.TabStop);
  EXPECT_TRUE(C.ParentFont());
  EXPECT_FALSE(C.FontStyleSet);
  EXPECT_TRUE(C.Font().IsDefault());
  EXPECT_EQ(C.Parent(), nullptr);
  C.SetBounds(10, 20, 30, 40);
  // The rectangle holds edges, not sizes: Right is 10 + 30 = 40 and Bottom is 20 + 40 = 60.
  EXPECT_EQ(C.BoundsRect(), (TRect{10, 20, 40, 60}));
  // Writing the rectangle back has to turn edges into sizes again, 40 - 10 = 30 for the width.
  // Treating Right as a width would make the control grow on every round trip.
  C.SetBoundsRect(C.BoundsRect());
  EXPECT_EQ(C.BoundsRect(), (TRect{10, 20, 40, 60}));
  EXPECT_EQ(C.Width(), 30);
  // Extreme stored bounds wrap around as the class library's integers do,
  // and a rectangle written back restores them exactly.
  C.SetBounds(2147483647, -2147483647 - 1, 10, -10);
  // Signed overflow is undefined in C++, so these results can't rest on plain int addition; the
  // sum has to wrap by defined means.
  const TRect R = C.BoundsRect();
  // Left + Width is 2147483647 + 10, which wraps to -2147483639. The lowest int is spelled as a
  // subtraction because 2147483648 doesn't fit an int literal.
  EXPECT_EQ(R.Right, -2147483647 - 1 + 9);
  EXPECT_EQ(R.Bottom, 2147483647 - 9);
  // The way back wraps as well: -2147483639 - 2147483647 comes out as 10, and 2147483638 -
  // (-2147483648) comes out as -10.
  C.SetBoundsRect(R);
  EXPECT_EQ(C.Left(), 2147483647);
  EXPECT_EQ(C.Top(), -2147483647 - 1);
  EXPECT_EQ(C.Width(), 10);
  EXPECT_EQ(C.Height(), -10);
}

TEST(KxComponentTest, DesignFormWithoutSinkOnlyStores) {
  TkxControl C;
  C.SetCaption("x"); // no sink: nothing to call, nothing to crash
  EXPECT_EQ(C.Caption(), "x");
}

// A form holding a group box that holds two edits: Inherits follows the box's font, Own has opted
// out. The form owns all three controls, so the raw pointers are valid only as long as the tree.
// One sink listens to all four, attached last so that building the tree leaves no entries.
struct FontTree {
  TkxForm Form;
  TkxGroupBox* Box;
  TkxEdit* Inherits;
  TkxEdit* Own;
  RecordingSink Sink;

  FontTree() {
    Box = Form.CreateComponent<TkxGroupBox>();
    Box->SetParent(&Form);
    Inherits = Form.CreateComponent<TkxEdit>();
    Inherits->SetParent(Box);
    Own = Form.CreateComponent<TkxEdit>();
    Own->SetParent(Box);
    Own->SetParentFont(false);
    for (TkxControl* C : {static_cast<TkxControl*>(&Form), static_cast<TkxControl*>(Box),
                          static_cast<TkxControl*>(Inherits), static_cast<TkxControl*>(Own)})
      C->SetOnPropertyChange(&Sink);
  }
};

TEST(KxComponentTest, FontChangePassesDownToChildrenThatInherit) {
  FontTree T;
  T.Box->Font().SetName("Verdana");
  // A copied font may report more than once; the record set keeps each pair once.
  std::set<std::pair<const TkxControl*, std::string>> Reported(T.Sink.Changes.begin(),
                                                               T.Sink.Changes.end());
  // Neither the form nor Own is in the set: a change travels down from the box, never up, and
  // stops at a control that doesn't follow its parent.
  std::set<std::pair<const TkxControl*, std::string>> Expected{{T.Box, "font"},
                                                               {T.Inherits, "font"}};
  EXPECT_EQ(Reported, Expected);
  // The changed container reports before the children that take over its font.
  EXPECT_EQ(T.Sink.Changes.front().first, T.Box);
  EXPECT_EQ(T.Inherits->Font().Name(), "Verdana");
  EXPECT_EQ(T.Own->Font().Name(), "");
  EXPECT_TRUE(T.Inherits->ParentFont());
  EXPECT_FALSE(T.Box->ParentFont()); // differs from the form's font now
}

TEST(KxComponentTest, ParentFontFollowsEqualityWithTheContainer) {
  FontTree T;
  // Nobody calls SetParentFont here. The flag is worked out by comparing the control's font with
  // its container's after the change.
  T.Inherits->Font().SetSize(14); // differs: it no longer follows the box
  EXPECT_FALSE(T.Inherits->ParentFont());
  T.Box->Font().SetName("Verdana");
  EXPECT_EQ(T.Inherits->Font().Name(), "");

  // The copy carries the name Verdana set just above, so it equals the box's font at this moment.
  TkxFont Same(T.Box->Font());
  T.Own->SetFont(Same); // equal to the box's: it follows again
  EXPECT_TRUE(T.Own->ParentFont());
  // A later change reaching Own shows that the link is live, and not just that the two fonts
  // happened to match once.
  T.Box->Font().SetSize(20);
  EXPECT_EQ(T.Own->Font().Size(), 20);
}

TEST(KxComponentTest, RootEndsWithoutParentFontAfterAnyFontChange) {
  TkxForm Form;
  EXPECT_TRUE(Form.ParentFont());
  // The colour is already clDefault, yet the call counts as a change. A form without a parent has
  // no container font to be equal to, so the flag ends up false.
  Form.Font().SetColor(clDefault);
  EXPECT_FALSE(Form.ParentFont());
}

TEST(KxComponentTest, ParentFontAndParentTakeTheInheritedFont) {
  TkxForm Form;
  Form.Font().SetName("Tahoma");
  auto* Box = Form.CreateComponent<TkxGroupBox>();
  // ParentFont starts out true, so joining a parent takes over its font at once.
  Box->SetParent(&Form);
  EXPECT_EQ(Box->Font().Name(), "Tahoma");
  auto* E = Form.CreateComponent<TkxEdit>();
  // Switched off before the font is set and the parent is given, so that SetParent leaves the name
  // "Own" alone.
  E->SetParentFont(false);
  E->Font().SetName("Own");
  E->SetParent(Box);
  EXPECT_EQ(E->Font().Name(), "Own");
  E->SetParentFont(true);
  EXPECT_EQ(E->Font().Name(), "Tahoma");
  // The search goes past the box, which itself follows the form, and returns the form's own font
  // object by reference; the addresses are compared to show that it is no copy.
  EXPECT_EQ(&E->FindInheritedFont(), &Form.Font());
}

TEST(KxComponentTest, SetParentMovesBetweenControlLists) {
  TkxForm Form;
  auto* A = Form.CreateComponent<TkxGroupBox>();
  auto* B = Form.CreateComponent<TkxGroupBox>();
  auto* E = Form.CreateComponent<TkxEdit>();
  A->SetParent(&Form);
  B->SetParent(&Form);
  E->SetParent(A);
  // One call does both halves of the move: the control leaves the list of A and enters that of B.
  E->SetParent(B);
  EXPECT_EQ(A->ControlCount(), 0);
  ASSERT_EQ(B->ControlCount(), 1);
  EXPECT_EQ(B->Controls(0), E);
  E->SetParent(nullptr);
  EXPECT_EQ(B->ControlCount(), 0);
  EXPECT_THROW(B->SetParent(B), EInvalidOperation);
  A->SetParent(B);
  // B already holds A, so this would close a loop in the tree. The refused call leaves the parent
  // of B as it was.
  EXPECT_THROW(B->SetParent(A), EInvalidOperation);
  EXPECT_EQ(B->Parent(), &Form);
}

TEST(KxComponentTest, FindComponentSearchesEveryOwnedComponentIgnoringAsciiCase) {
  TkxForm Form;
  auto* Pages = Form.CreateComponent<TkxPageControl>();
  Pages->SetParent(&Form);
  auto* Sheet = Form.CreateComponent<TkxTabSheet>();
  Sheet->SetParent(Pages);
  auto* E = Form.CreateComponent<TkxEdit>();
  E->Name = "PriceEdit";
  E->SetParent(Sheet);
  // Look-up follows ownership, not the visual tree: the edit sits two containers deep, but the
  // form owns it and finds it directly.
  EXPECT_EQ(Form.FindComponent("priceedit"), E);
  EXPECT_EQ(Form.FindComponent("Missing"), nullptr);
  EXPECT_EQ(Sheet->FindComponent("PriceEdit"), nullptr); // owns nothing
  EXPECT_EQ(E->Owner(), &Form);
  EXPECT_EQ(Form.ComponentCount(), 3);
}

// Counts how many times instances are freed.
struct CountingEdit : TkxEdit {
  // Shared by all instances and kept between tests, so a test has to reset it before counting.
  static inline int Freed = 0;
  ~CountingEdit() override { ++Freed; }
};

TEST(KxComponentTest, FormFreesEveryComponentOnceAndControlListsFreeNothing) {
  CountingEdit::Freed = 0;
  {
    // The inner block makes the form's destructor run before the final count is read.
    TkxForm Form;
    auto* Box = Form.CreateComponent<TkxGroupBox>();
    Box->SetParent(&Form);
    for (int I = 0; I < 3; ++I)
      Form.CreateComponent<CountingEdit>()->SetParent(Box);
    Box->SetParent(nullptr); // the box leaves the tree; its children stay owned by the form
    EXPECT_EQ(CountingEdit::Freed, 0);
    // Extracting hands ownership to the returned smart pointer, which is why the owner is null
    // afterwards and reset() destroys the box.
    auto Extracted = Form.ExtractComponent(Box);
    ASSERT_TRUE(Extracted);
    EXPECT_EQ(Extracted->Owner(), nullptr);
    Extracted.reset(); // frees the box only
    EXPECT_EQ(CountingEdit::Freed, 0);
  }
  EXPECT_EQ(CountingEdit::Freed, 3);
}

TEST(KxComponentTest, RegistryCreatesByClassNameIgnoringAsciiCase) {
  struct Case {
    const char* Name;
    const char* Expected;
  };
  // The name looked up may differ in case, but ClassName() gives the declared spelling. An unknown
  // or empty name yields a plain TkxControl instead of an error.
  const Case Cases[] = {
      {"TkxEdit", "TkxEdit"},
      {"tkxlookupcombobox", "TkxLookupComboBox"},
      {"TKXFORM", "TkxForm"},
      {"TkxPivotGrid", "TkxPivotGrid"},
      {"TkxRecordId", "TkxRecordId"},
      {"TkxUnknownThing", "TkxControl"},
      {"", "TkxControl"},
  };
  for (auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_STREQ(CreateComponent(C.Name)->ClassName(), C.Expected);
  }
  std::vector<std::string> Names = TkxClassRegistry::Instance().Names();
  // A lower bound, because the registry is shared by the whole process and the next test adds a
  // class to it. The built-in names keep fixed places at the front.
  ASSERT_GE(Names.size(), 25u);
  EXPECT_EQ(Names[0], "TkxLabel");
  EXPECT_EQ(Names[24], "TkxRecordId");
  TkxForm Form;
  // This overload gives the new component to the form, so the returned pointer must not be deleted
  // by the caller.
  TkxComponent* Owned = CreateComponent("TkxMemo", Form);
  EXPECT_EQ(Owned->Owner(), &Form);
  EXPECT_EQ(Form.Components(0), Owned);
}

TEST(KxComponentTest, RegistryLetsAHigherLayerReplaceAClass) {
  struct BigLabel : TkxLabel {
    const char* ClassName() const override { return "TkxTestReplaced"; }
  };
  auto& R = TkxClassRegistry::Instance();
  // The registration outlives this test, so it uses a name of its own and leaves the real classes
  // as they are for other tests.
  R.Register("TkxTestReplaced", [] { return std::make_unique<TkxLabel>(); });
  // Spelled in another case but the same key, so the second factory takes the place of the first.
  R.Register("tkxtestreplaced", [] { return std::make_unique<BigLabel>(); });
  EXPECT_TRUE(R.IsRegistered("TKXTESTREPLACED"));
  EXPECT_NE(dynamic_cast<BigLabel*>(R.Create("TkxTestReplaced").get()), nullptr);
}

} // namespace
} // namespace kx
