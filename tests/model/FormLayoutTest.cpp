/*
 * Runs the layout helpers on small designs parsed from text, and on report data and user rights
 * built in memory. Each test makes its own tree, calls one helper or a few, and reads the result
 * back through components found by name, so nothing carries over from one test to the next. The
 * scaling helpers change the tree in place; the others are checked by what they return, apart from
 * the tab test, which reads flags left on the sheets.
 */
#include "model/FormLayout.h"
#include "base/CompilerQuirks.h"
#include "model/FormManager.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "model/KxPivotGrid.h"
#include "model/KxReports.h"
#include "model/KxUsers.h"
#include "model/LfmParser.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

// The parser lives only for this call and the caller owns the tree; references taken from it with
// Get are valid no longer than that.
std::unique_ptr<TkxForm> Parse(std::string_view Text) {
  TLfmParser P;
  return P.Parse(Text);
}

// Searches the whole form, nested controls included ("inner" sits in a group box). The name must
// exist, as the result is dereferenced at once; a component of another class throws std::bad_cast.
template <class T>
T& Get(TkxForm& F, std::string_view Name) {
  return dynamic_cast<T&>(*F.FindComponent(Name));
}

// V * To / From rounds halves away from zero: 5 * 96 / 192 = 2.5 gives 3, and -2.5 gives -3. A
// zero divisor yields -1 instead of a division.
TEST(FormLayout, MulDivRounding) {
  struct {
    int32_t V, To, From, Expected;
  } Cases[] = {{150, 96, 120, 120},
               {75, 96, 120, 60},
               {5, 96, 192, 3},
               {-5, 96, 192, -3},
               {7, 96, 96, 7},
               {1, 1, 0, -1},
               // Beyond the integer range (a design drawn at 1 dpi): the nearest integer.
               {100000000, 96, 1, 2147483647},
               {-100000000, 96, 1, -2147483647 - 1}};
  for (auto& C : Cases)
    EXPECT_EQ(MulDiv(C.V, C.To, C.From), C.Expected) << C.V << "*" << C.To << "/" << C.From;
}

// Every size here is a multiple of 5, so scaling from 120 to 96 (times 0.8) gives whole numbers
// and rounding plays no part. A Font.Height of -15 reads back as Size 15.
const char* ScaledDesign = R"(object F: TkxForm
  Id = 14
  Width = 600
  Font.Height = -15
  object lbl: TkxLabel
    Left = 150
    Width = 75
    Font.Height = -15
  end
  object ed: TkxEdit
    Left = 150
    Width = 75
    ParentFont = False
    Font.Height = -15
  end
  object gb: TkxGroupBox
    Left = 10
    object inner: TkxEdit
      Left = 150
    end
  end
  object g: TkxGrid
    Id = 3
    ButtonSize = 30
    ButtonFont.Height = -15
    Columns = <
      item
        Tag = 1
        Width = 120
      end>
  end
  object p: TkxPivotGrid
    GrandTotalWidth = 60
    Indent = 15
    FixedFont.Height = -15
    RowFields = <
      item
        Width = 100
        Height = 25
        TotalWidth = 50
        Font.Height = -10
      end>
  end
end
)";

TEST(FormLayout, ScaleFormDesign) {
  auto F = Parse(ScaledDesign);
  ASSERT_TRUE(F);
  // The argument is the density the design was drawn at, and the result is for 96: the width
  // becomes 600 * 96 / 120 = 480.
  ScaleFormDesign(*F, 120);
  EXPECT_EQ(F->Width(), 480);
  EXPECT_EQ(F->Font().Size(), 12);
  auto& Lbl = Get<TkxLabel>(*F, "lbl");
  EXPECT_EQ(Lbl.Left(), 120);
  EXPECT_EQ(Lbl.Width(), 60);
  auto& Ed = Get<TkxEdit>(*F, "ed");
  // This edit has its own font, which must be scaled exactly once: 15 gives 12, while a second
  // pass would give 10 (9.6 rounded).
  EXPECT_EQ(Ed.Font().Size(), 12);
  EXPECT_EQ(Get<TkxGroupBox>(*F, "gb").Left(), 8);
  // Children of a container are reached too, each scaled from its own Left: 150 gives 120.
  EXPECT_EQ(Get<TkxEdit>(*F, "inner").Left(), 120);
  auto& G = Get<TkxGrid>(*F, "g");
  EXPECT_EQ(G.ButtonSize, 24);
  EXPECT_EQ(G.ButtonFont.Size(), 12);
  // Collection items carry sizes of their own, so scaling the grid's bounds is not enough: the
  // column goes from 120 to 96.
  EXPECT_EQ(G.Columns.Columns(0)->Width, 96);
  auto& P = Get<TkxPivotGrid>(*F, "p");
  EXPECT_EQ(P.GrandTotalWidth, 48);
  EXPECT_EQ(P.Indent, 12);
  EXPECT_EQ(P.FixedFont.Size(), 12);
  TFieldItem* Item = P.RowFields.GetItem(0);
  EXPECT_EQ(Item->Width, 80);
  EXPECT_EQ(Item->Height, 20);
  EXPECT_EQ(Item->TotalWidth, 40);
  EXPECT_EQ(Item->Font.Size(), 8);
}

TEST(FormLayout, NoScalingAt96OrWithoutDensity) {
  // 96 is a ratio of one. For 0 the plain formula would turn each size into -1, so a density that
  // is not positive has to leave the design as drawn.
  for (int32_t PPI : {96, 0, -5}) {
    auto F = Parse(ScaledDesign);
    ScaleFormDesign(*F, PPI);
    EXPECT_EQ(Get<TkxLabel>(*F, "lbl").Left(), 150) << PPI;
    EXPECT_EQ(F->Font().Size(), 15) << PPI;
  }
}

TEST(FormLayout, ScaleReportGrid) {
  TReportData R;
  R.Grid.DefaultRowHeight = 30;
  R.Grid.Font.SetSize(15);
  TRpGridColumn* C = R.Grid.AddColumn();
  C->Width = 120;
  C->TitleFont.SetSize(10);
  // The density scaled from comes first, the target second: 30 * 96 / 120 = 24. Swapped, the row
  // height would grow to 38.
  ScaleReportGrid(R, 120, 96);
  EXPECT_EQ(R.Grid.DefaultRowHeight, 24);
  EXPECT_EQ(R.Grid.Font.Size(), 12);
  EXPECT_EQ(C->Width, 96);
  EXPECT_EQ(C->TitleFont.Size(), 8);
  ScaleReportGrid(R, 96, 96);
  EXPECT_EQ(C->Width, 96);
}

TEST(FormLayout, FirstFocusControl) {
  auto F = Parse(R"(object F: TkxForm
  object gb: TkxGroupBox
    TabOrder = 0
    object e0: TkxEdit
      TabOrder = 0
      StopTab = False
    end
    object e1: TkxEdit
      TabOrder = 1
      StopTab = True
    end
  end
  object e2: TkxEdit
    TabOrder = 1
    StopTab = True
  end
end
)");
  // The group box has the lowest TabOrder, so its children come before e2; within it e0 is passed
  // over because its StopTab is off, which leaves e1.
  EXPECT_EQ(GetFirstFocusControl(*F), &Get<TkxEdit>(*F, "e1"));
  auto Gap = Parse(R"(object F: TkxForm
  object a: TkxEdit
    TabOrder = 1
  end
  object b: TkxEdit
    TabOrder = 2
  end
end
)");
  // No control here has TabOrder 0 and none sets StopTab. Callers must be ready for null.
  EXPECT_EQ(GetFirstFocusControl(*Gap), nullptr);
}

TEST(FormLayout, EnabledAndUrl) {
  auto F =
      Parse("object F: TkxForm\n  Id = 14\n  ViewType = vtSimpleForm\n  object gb: TkxGroupBox\n"
            "    object e: TkxEdit\n    end\n  end\nend\n");
  auto& E = Get<TkxEdit>(*F, "e");
  EXPECT_TRUE(IsControlEnabled(E));
  // Only the parent is disabled; the edit's own flag stays as it was, so the helper has to look up
  // the chain of parents.
  Get<TkxGroupBox>(*F, "gb").SetEnabled(false);
  EXPECT_FALSE(IsControlEnabled(E));
  EXPECT_EQ(GetFormUrl(*F), "?fm=14&rec=1");
  // The record part of the address depends on the view: the simple form asks for record 1, the
  // grid view for none.
  F->ViewType = vtGridTop;
  EXPECT_EQ(GetFormUrl(*F), "?fm=14");
}

TEST(FormLayout, ColumnAlignment) {
  auto F = Parse(R"(object F: TkxForm
  object d: TkxDateEdit
    Id = 1
  end
  object c: TkxCheckBox
    Id = 2
  end
  object e: TkxEdit
    Id = 3
  end
end
)");
  TFormManager Forms;
  TkxColumn Col;
  // With Auto on, the field's class decides and Own is ignored: date right, check box centre, edit
  // left. With Auto off, Own wins. Id 99 matches no field and comes out left.
  struct {
    int32_t Id;
    bool Auto;
    TAlignment Own;
    int32_t Expected;
  } Cases[] = {{1, true, taLeftJustify, taRightJustify},
               {1, false, taCenter, taCenter},
               {2, true, taLeftJustify, taCenter},
               {3, true, taRightJustify, taLeftJustify},
               {99, true, taLeftJustify, taLeftJustify}};
  for (auto& C : Cases) {
    Col.Id = C.Id;
    Col.AutoAlignment = C.Auto;
    Col.Alignment = C.Own;
    EXPECT_EQ(GetColumnAlignment(Forms, *F, Col), C.Expected) << C.Id;
  }
  Col.AutoLayout = true;
  Col.Layout = tlBottom;
  EXPECT_EQ(GetColumnLayout(Col), tlCenter);
  Col.AutoLayout = false;
  EXPECT_EQ(GetColumnLayout(Col), tlBottom);
}

TEST(FormLayout, RpColumnAlignment) {
  TReportData R;
  TRpSource* S = R.Sources.AddSource();
  struct {
    TRpFieldType Tp;
    int32_t Expected;
  } Cases[] = {{flDate, taRightJustify},
               {flBool, taCenter},
               {flText, taLeftJustify},
               {flObject, taRightJustify},
               {flRecId, taLeftJustify}};
  // Fields get the ids 1 to 5, and a column refers to them as "f1" to "f5", the letter f before
  // the id.
  for (int I = 0; I < 5; ++I) {
    TRpField* F = S->Fields.AddField();
    F->Id = I + 1;
    F->Tp = Cases[I].Tp;
  }
  TRpGridColumn* Col = R.Grid.AddColumn();
  for (int I = 0; I < 5; ++I) {
    KX_GCC12_NO_FALSE_RESTRICT_BEGIN
    Col->FieldName = "f" + std::to_string(I + 1);
    KX_GCC12_NO_FALSE_RESTRICT_END
    Col->AutoAlignment = true;
    EXPECT_EQ(GetRpColumnAlignment(R, *Col), Cases[I].Expected) << I;
  }
  Col->FieldName = "f1";
  Col->AutoAlignment = false;
  Col->Alignment = taCenter;
  EXPECT_EQ(GetRpColumnAlignment(R, *Col), taCenter);
  // Alignment still holds taCenter from the step above, so left is the fallback for an unknown
  // name and not the column's own setting.
  Col->FieldName = "nothing";
  Col->AutoAlignment = true;
  EXPECT_EQ(GetRpColumnAlignment(R, *Col), taLeftJustify);
}

TEST(FormLayout, ApplyTabVisibility) {
  auto F = Parse(R"(object F: TkxForm
  Id = 12
  object Pages: TkxPageControl
    TabIndex = 1
    object tsMain: TkxTabSheet
    end
    object tsSecret: TkxTabSheet
    end
  end
end
)");
  TkxUserManager Users;
  TkxRole* Role = Users.Roles.AddRole();
  Role->Id = 3;
  TkxFormRight* Right = Role->FormRights.AddRight();
  // The right is matched to the form by id (12) and to the sheet by component name. tsMain has no
  // entry of its own and stays visible.
  Right->FormId = 12;
  Right->Visible = true;
  TkxControlRight* Secret = Right->ControlRights.AddRight();
  Secret->Name = "tsSecret";
  Secret->Visible = false;
  ApplyTabVisibility(Users, 3, *F);
  auto& Pages = Get<TkxPageControl>(*F, "Pages");
  EXPECT_TRUE(Get<TkxTabSheet>(*F, "tsMain").RoleVisible);
  EXPECT_FALSE(Get<TkxTabSheet>(*F, "tsSecret").RoleVisible);
  EXPECT_EQ(Pages.ActivePageIndex(), 0); // moved off the page the role may not see
}

} // namespace
} // namespace kx
