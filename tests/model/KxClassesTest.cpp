// Defaults and Assign of every component class, as one table; the property
// helpers per class; page controls and tab sheets; the button click with its
// action runner.
#include "FakeRecordSet.h"
#include "base/Exceptions.h"
#include "model/ClassRegistry.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "model/KxPivotGrid.h"
#include "model/KxProps.h"
#include "model/KxShapes.h"

#include <gtest/gtest.h>

#include <functional>

namespace kx {
namespace {

using test::FakeRecordSet;
using test::FakeRunner;
using test::FakeSession;
using test::RecordingSink;

// Gives every property of the control part a value that differs from its default.
void FillControl(TkxControl& C) {
  // None of these may equal the default, or a property that Assign forgets would still pass the
  // check.
  C.Name = "Src";
  C.SetBounds(1, 2, 3, 4);
  C.SetCaption("Cap");
  C.SetColor(clRed);
  C.SetEnabled(false);
  C.SetVisible(false);
  C.SetParentFont(false);
  C.Font().SetName("Arial");
  C.TabOrder = 5;
  C.TabStop = false;
  C.FontStyleSet = true;
}

// States what the control part of Assign carries over. CaptionCopied differs by class, so it comes
// from the table row.
void CheckControl(const TkxControl& C, bool CaptionCopied) {
  EXPECT_EQ(C.Name, "Src");
  // SetBounds took left, top, width and height, while the rectangle holds edges: right is 1 + 3 =
  // 4 and bottom is 2 + 4 = 6.
  EXPECT_EQ(C.BoundsRect(), (TRect{1, 2, 4, 6}));
  EXPECT_EQ(C.Color(), clRed);
  EXPECT_EQ(C.Font().Name(), "Arial");
  EXPECT_EQ(C.TabOrder, 5);
  EXPECT_FALSE(C.TabStop);
  EXPECT_FALSE(C.ParentFont());
  EXPECT_EQ(C.Caption(), CaptionCopied ? "Cap" : "");
  // Enabled, Visible and FontStyleSet were all changed on the source. Here they must still have
  // their defaults, since Assign leaves them out.
  EXPECT_TRUE(C.Enabled());
  EXPECT_TRUE(C.Visible());
  EXPECT_FALSE(C.FontStyleSet);
}

// Casting to a reference throws std::bad_cast when a row's lambda names a class other than the one
// created, so a mismatch cannot go unnoticed. The const overload below serves the Check side.
template <class T>
T& As(TkxComponent& C) {
  return dynamic_cast<T&>(C);
}
template <class T>
const T& As(const TkxComponent& C) {
  return dynamic_cast<const T&>(C);
}

// One row of the table. ClassName is both the key for creating the two objects and the name they
// must report; Fill runs on the source after FillControl, and Check sees only the target.
struct AssignCase {
  const char* ClassName;
  bool CaptionCopied;
  std::function<void(TkxComponent&)> Fill;        // beyond the control part
  std::function<void(const TkxComponent&)> Check; // on the target after Assign
};

// A new component class gets a row here. Set each property in Fill to something other than its
// default, and let Check also state the ones that are deliberately not copied, as the lookup box
// and button rows do.
const AssignCase AssignCases[] = {
    {"TkxControl", false, [](TkxComponent&) {}, [](const TkxComponent&) {}},
    {"TkxLabel", true,
     [](TkxComponent& C) {
       auto& L = As<TkxLabel>(C);
       L.Alignment = taCenter;
       L.Expression = "[a]+1";
       L.FieldName = "Total";
       // The value is a variant, so Check reads it back as an integer.
       L.Value = Variant(12);
     },
     [](const TkxComponent& C) {
       auto& L = As<TkxLabel>(C);
       EXPECT_EQ(L.Alignment, taCenter);
       EXPECT_EQ(L.Expression, "[a]+1");
       EXPECT_EQ(L.FieldName, "Total");
       EXPECT_EQ(L.Value.AsInteger(), 12);
     }},
    {"TkxEdit", false,
     [](TkxComponent& C) {
       auto& E = As<TkxEdit>(C);
       E.Id = 9;
       E.FieldName = "Name";
       E.Expression = "x";
       E.DefaultValue = "d";
       E.CheckExpression = "c";
       E.Required = E.Editable = true;
       E.FieldSize = 40;
     },
     [](const TkxComponent& C) {
       auto& E = As<TkxEdit>(C);
       EXPECT_EQ(E.Id, 9);
       EXPECT_EQ(E.FieldName, "Name");
       // Three strings in one comparison: "x", "d" and "c" in this order. A lost or swapped one
       // changes the joined text. The rows below use the same device.
       EXPECT_EQ(E.Expression + E.DefaultValue + E.CheckExpression, "xdc");
       EXPECT_TRUE(E.Required && E.Editable);
       EXPECT_EQ(E.FieldSize, 40);
     }},
    {"TkxMemo", false,
     [](TkxComponent& C) {
       auto& E = As<TkxMemo>(C);
       E.Expression = "x";
       E.DefaultValue = "d";
       E.CheckExpression = "c";
       E.Required = E.Editable = true;
       E.FieldSize = 4000;
     },
     [](const TkxComponent& C) {
       auto& E = As<TkxMemo>(C);
       EXPECT_EQ(E.Expression + E.DefaultValue + E.CheckExpression, "xdc");
       EXPECT_TRUE(E.Required && E.Editable);
       EXPECT_EQ(E.FieldSize, 4000);
     }},
    {"TkxCalcEdit", false,
     [](TkxComponent& C) {
       auto& E = As<TkxCalcEdit>(C);
       E.Expression = "x";
       E.Precission = 2;
       E.MinValue = -1.5;
       E.MaxValue = 99.5;
       E.Required = E.Editable = E.GroupDigits = E.PadZeros = true;
       E.DefaultValue = "d";
       E.CheckExpression = "c";
     },
     [](const TkxComponent& C) {
       auto& E = As<TkxCalcEdit>(C);
       EXPECT_EQ(E.Expression + E.DefaultValue + E.CheckExpression, "xdc");
       EXPECT_EQ(E.Precission, 2);
       EXPECT_EQ(E.MinValue, -1.5);
       EXPECT_EQ(E.MaxValue, 99.5);
       EXPECT_TRUE(E.Required && E.Editable && E.GroupDigits && E.PadZeros);
     }},
    {"TkxDateEdit", false,
     [](TkxComponent& C) {
       auto& E = As<TkxDateEdit>(C);
       E.DateNow = E.Required = E.Editable = E.HideButton = true;
       E.Expression = "x";
       E.DefaultValue = "d";
       E.CheckExpression = "c";
     },
     [](const TkxComponent& C) {
       auto& E = As<TkxDateEdit>(C);
       EXPECT_TRUE(E.DateNow && E.Required && E.Editable && E.HideButton);
       EXPECT_EQ(E.Expression + E.DefaultValue + E.CheckExpression, "xdc");
     }},
    {"TkxTimeEdit", false,
     [](TkxComponent& C) {
       auto& E = As<TkxTimeEdit>(C);
       E.CurTime = E.Required = E.Editable = E.HideButton = true;
       // The default shows hours only, so the longest format proves the copy.
       E.TimeFormat = ttHHMMSS;
       E.Expression = "x";
       E.DefaultValue = "d";
       E.CheckExpression = "c";
     },
     [](const TkxComponent& C) {
       auto& E = As<TkxTimeEdit>(C);
       EXPECT_TRUE(E.CurTime && E.Required && E.Editable && E.HideButton);
       EXPECT_EQ(E.TimeFormat, ttHHMMSS);
       EXPECT_EQ(E.Expression + E.DefaultValue + E.CheckExpression, "xdc");
     }},
    {"TkxCheckBox", true,
     [](TkxComponent& C) {
       auto& E = As<TkxCheckBox>(C);
       E.CheckedText = "yes";
       E.UnCheckedText = "no";
       E.Expression = "x";
       E.DefaultValue = "d";
       E.CheckExpression = "c";
       E.Editable = true;
     },
     [](const TkxComponent& C) {
       auto& E = As<TkxCheckBox>(C);
       EXPECT_EQ(E.CheckedText + E.UnCheckedText, "yesno");
       EXPECT_EQ(E.Expression + E.DefaultValue + E.CheckExpression, "xdc");
       EXPECT_TRUE(E.Editable);
     }},
    {"TkxCounter", false,
     [](TkxComponent& C) {
       auto& E = As<TkxCounter>(C);
       E.ReadOnly = E.Required = true;
       E.CheckExpression = "c";
     },
     [](const TkxComponent& C) {
       auto& E = As<TkxCounter>(C);
       EXPECT_TRUE(E.ReadOnly && E.Required);
       EXPECT_EQ(E.CheckExpression, "c");
     }},
    {"TkxRecordId", false, [](TkxComponent& C) { As<TkxField>(C).Id = 3; },
     [](const TkxComponent& C) { EXPECT_EQ(As<TkxField>(C).Id, 3); }},
    {"TkxObjectField", false,
     [](TkxComponent& C) {
       As<TkxObjectField>(C).ObjId = 4;
       As<TkxObjectField>(C).FieldId = 5;
     },
     [](const TkxComponent& C) {
       EXPECT_EQ(As<TkxObjectField>(C).ObjId, 4);
       EXPECT_EQ(As<TkxObjectField>(C).FieldId, 5);
     }},
    {"TkxComboBox", false,
     [](TkxComponent& C) {
       auto& E = As<TkxComboBox>(C);
       E.Items.Add("a");
       E.Items.Add("b");
       E.SourceTId = 3;
       E.SourceFId = 4;
       E.Filter = "f";
       E.Style = csDropDownList;
       E.Required = E.Editable = true;
       E.DefaultValue = "d";
       E.FieldSize = 20;
       E.Expression = "x";
       E.CheckExpression = "c";
       E.DropDownCount = 12;
     },
     [](const TkxComponent& C) {
       auto& E = As<TkxComboBox>(C);
       // Text ends each item with a newline, so this checks the number of items and their order at
       // once.
       EXPECT_EQ(E.Items.Text(), "a\nb\n");
       // Packs two ids into one number: 3 * 10 + 4 = 34. Swapped ids would give 43.
       EXPECT_EQ(E.SourceTId * 10 + E.SourceFId, 34);
       EXPECT_EQ(E.Filter, "f");
       EXPECT_EQ(E.Style, csDropDownList);
       EXPECT_TRUE(E.Required && E.Editable);
       EXPECT_EQ(E.Expression + E.DefaultValue + E.CheckExpression, "xdc");
       EXPECT_EQ(E.FieldSize, 20);
       EXPECT_EQ(E.DropDownCount, 12);
     }},
    {"TkxLookupComboBox", false,
     [](TkxComponent& C) {
       auto& E = As<TkxLookupComboBox>(C);
       E.SourceTId = 3;
       // Pairs are split by a bar, and source and destination by a semicolon. The second pair, 13
       // to 9, is the one checked, so the list must arrive whole.
       E.InsertedValues.AddFromText("12;7|13;9");
       auto* LF = E.ListFields.Add();
       LF->FieldId = 8;
       LF->Width = 100;
       LF->Searchable = true;
       E.ListWidthExtra = 30;
       E.HideButton = E.HideList = true;
       E.OnCreateForm = [](TkxComponent*, TkxForm*) {};
     },
     [](const TkxComponent& C) {
       auto& E = As<TkxLookupComboBox>(C);
       EXPECT_EQ(E.SourceTId, 3);
       ASSERT_EQ(E.InsertedValues.Count(), 2);
       EXPECT_EQ(E.InsertedValues.Items(1)->SrcField, 13);
       EXPECT_EQ(E.InsertedValues.Items(1)->DestField, 9);
       ASSERT_EQ(E.ListFields.Count(), 1);
       EXPECT_EQ(E.ListFields.Items(0)->Width, 100);
       EXPECT_TRUE(E.ListFields.Items(0)->Searchable);
       EXPECT_EQ(E.ListWidthExtra, 30);
       // Both flags and the handler below were set on the source and must not reach the target.
       EXPECT_FALSE(E.HideButton || E.HideList);
       EXPECT_FALSE(E.OnCreateForm);
     }},
    {"TkxButton", true,
     [](TkxComponent& C) {
       auto& B = As<TkxButton>(C);
       B.ImageName = "ok";
       B.HasGlyph = true;
       B.ActionOnClick = "<actions/>";
       B.OnClick = [](TkxComponent*) {};
     },
     [](const TkxComponent& C) {
       auto& B = As<TkxButton>(C);
       EXPECT_EQ(B.ImageName, "ok");
       EXPECT_TRUE(B.HasGlyph);
       EXPECT_EQ(B.ActionOnClick, "<actions/>");
       // The action list is text and is copied; a handler set in code stays with the source
       // button.
       EXPECT_FALSE(B.OnClick);
     }},
    {"TkxGroupBox", true, [](TkxComponent&) {}, [](const TkxComponent&) {}},
    {"TkxChart", false, [](TkxComponent&) {}, [](const TkxComponent&) {}},
    {"TkxTabSheet", true, [](TkxComponent& C) { As<TkxTabSheet>(C).RoleVisible = true; },
     [](const TkxComponent& C) { EXPECT_TRUE(As<TkxTabSheet>(C).RoleVisible); }},
    {"TkxPageControl", false, [](TkxComponent& C) { As<TkxPageControl>(C).SetActivePageIndex(2); },
     [](const TkxComponent& C) { EXPECT_EQ(As<TkxPageControl>(C).ActivePageIndex(), 2); }},
    {"TkxGrid", false,
     [](TkxComponent& C) {
       auto& G = As<TkxGrid>(C);
       G.Columns.Add()->Id = 11;
       // Column index 0, then 1 for descending order, which Check reads back as Desc.
       G.SortCols.AddFromText("0;1");
       G.Id = 6;
       G.AllowChangeSort = G.ShowButtons = G.ShowRowDeleteButton = true;
       G.AlignmentButtons = taRightJustify;
       G.VisibleButtons = GridButtonBit(gbnAppend) | GridButtonBit(gbnGoto);
       G.ButtonSize = 24;
       G.ButtonFont.SetSize(9);
     },
     [](const TkxComponent& C) {
       auto& G = As<TkxGrid>(C);
       ASSERT_EQ(G.Columns.Count(), 1);
       EXPECT_EQ(G.Columns.Columns(0)->Id, 11);
       ASSERT_EQ(G.SortCols.Count(), 1);
       EXPECT_TRUE(G.SortCols.Items(0)->Desc);
       EXPECT_EQ(G.Id, 6);
       EXPECT_TRUE(G.AllowChangeSort && G.ShowButtons && G.ShowRowDeleteButton);
       EXPECT_EQ(G.AlignmentButtons, taRightJustify);
       // The two buttons occupy one bit each, 0x001 and 0x100, so together they make 0x101.
       // Reordering the button constants would change this number.
       EXPECT_EQ(G.VisibleButtons, 0x101);
       EXPECT_EQ(G.ButtonSize, 24);
       EXPECT_EQ(G.ButtonFont.Size(), 9);
     }},
    {"TkxQueryGrid", false,
     [](TkxComponent& C) {
       As<TkxQueryGrid>(C).Id = 8;
       As<TkxQueryGrid>(C).ManualRefresh = true;
     },
     [](const TkxComponent& C) {
       EXPECT_EQ(As<TkxQueryGrid>(C).Id, 8);
       // Set on the source but left out of the copy, unlike the Id above it.
       EXPECT_FALSE(As<TkxQueryGrid>(C).ManualRefresh);
     }},
    {"TkxShape", false,
     [](TkxComponent& C) {
       auto& S = As<TkxShape>(C);
       S.Brush().SetColor(clYellow);
       S.Pen().SetWidth(3);
       S.Pen().SetStyle(psDot);
       S.SetShape(stCircle);
     },
     [](const TkxComponent& C) {
       auto& S = As<TkxShape>(C);
       EXPECT_EQ(S.Brush().Color(), clYellow);
       EXPECT_EQ(S.Pen().Width(), 3);
       EXPECT_EQ(S.Pen().Style(), psDot);
       // Fill leaves the pen colour alone, so the default must survive the copying of width and
       // style.
       EXPECT_EQ(S.Pen().Color(), 0x0A0A0A);
       EXPECT_EQ(S.Shape(), stCircle);
       EXPECT_FALSE(S.PictureChanged); // the setters set it, Assign clears it
     }},
    {"TkxImage", false,
     [](TkxComponent& C) {
       auto& I = As<TkxImage>(C);
       I.ImageExt = "jpg";
       I.Center = I.Proportional = I.Stretch = I.KeepSize = I.PictureChanged = true;
       I.SetImageName("logo");
     },
     [](const TkxComponent& C) {
       auto& I = As<TkxImage>(C);
       EXPECT_EQ(I.ImageExt, "jpg");
       EXPECT_TRUE(I.Center && I.Proportional && I.Stretch && I.KeepSize);
       // Fill sets this directly, and ImageName is assigned as well, yet the target must not count
       // as changed after Assign.
       EXPECT_FALSE(I.PictureChanged);
       EXPECT_EQ(I.ImageName(), "logo");
     }},
    {"TkxDBImage", false,
     [](TkxComponent& C) {
       auto& I = As<TkxDBImage>(C);
       I.StorageType = 1;
       I.StorageFolder = "pics/";
       I.ThumbSize = 64;
       I.PrintSize = 200;
       I.Required = I.ShowThumbnail = true;
       I.CheckExpression = "c";
     },
     [](const TkxComponent& C) {
       auto& I = As<TkxDBImage>(C);
       EXPECT_EQ(I.StorageType, 1);
       EXPECT_EQ(I.StorageFolder, "pics/");
       // Packs both sizes: 64 * 1000 + 200 = 64200.
       EXPECT_EQ(I.ThumbSize * 1000 + I.PrintSize, 64200);
       EXPECT_TRUE(I.Required && I.ShowThumbnail);
       EXPECT_EQ(I.CheckExpression, ""); // not copied
     }},
    {"TkxFile", false,
     [](TkxComponent& C) {
       auto& F = As<TkxFile>(C);
       F.StorageType = 2;
       F.StorageFolder = "docs/";
       F.FieldSize = 50;
       F.Required = true;
       F.CheckExpression = "c";
     },
     [](const TkxComponent& C) {
       auto& F = As<TkxFile>(C);
       EXPECT_EQ(F.StorageType, 2);
       EXPECT_EQ(F.StorageFolder, "docs/");
       EXPECT_EQ(F.FieldSize, 50);
       EXPECT_TRUE(F.Required);
       // The file field copies its check expression, while the image field above does not.
       EXPECT_EQ(F.CheckExpression, "c");
     }},
    {"TkxPivotGrid", false,
     [](TkxComponent& C) {
       auto& P = As<TkxPivotGrid>(C);
       P.RowFields.AddField()->FieldName = "Region";
       P.Id = 4;
       P.GrandTotalCaption = "Total";
       P.SetColCount(2);
     },
     [](const TkxComponent& C) {
       auto& P = As<TkxPivotGrid>(C);
       ASSERT_EQ(P.RowFields.Count(), 1);
       EXPECT_EQ(P.RowFields.GetItem(0)->FieldName, "Region");
       EXPECT_EQ(P.Id, 4);
       EXPECT_EQ(P.GrandTotalCaption, "Total");
       // Index 1 is the second of the two columns asked for in Fill. No width is set here, so 40
       // is what a column starts with.
       EXPECT_EQ(P.ColWidths(1), 40);
     }},
};

TEST(KxClassesTest, AssignCopiesWhatEachClassLists) {
  // Each row gets a fresh pair of objects, so nothing leaks between classes, and the trace names
  // the class when a check fails inside the shared helpers.
  for (auto& Case : AssignCases) {
    SCOPED_TRACE(Case.ClassName);
    std::unique_ptr<TkxComponent> Src = CreateComponent(Case.ClassName);
    std::unique_ptr<TkxComponent> Dst = CreateComponent(Case.ClassName);
    // Comes before any cast: the factory has to return the class asked for, under exactly this
    // name.
    ASSERT_STREQ(Src->ClassName(), Case.ClassName);
    // The shared part is filled first, so a row's Fill may override it.
    FillControl(As<TkxControl>(*Src));
    Case.Fill(*Src);
    Dst->Assign(*Src);
    CheckControl(As<TkxControl>(*Dst), Case.CaptionCopied);
    Case.Check(*Dst);
  }
}

TEST(KxClassesTest, AssignFromAnotherClassCopiesOnlyTheSharedPart) {
  TkxEdit Src;
  FillControl(Src);
  Src.Expression = "x";
  Src.Id = 5;
  TkxMemo Dst;
  // The two classes share only their bases. Both declare an Expression, but each copies its own
  // only from an object of its own class, so the text stays empty while Id and the bounds come
  // over.
  Dst.Assign(Src);
  EXPECT_EQ(Dst.Id, 5); // the TkxField part
  EXPECT_EQ(Dst.Expression, "");
  EXPECT_EQ(Dst.Left(), 1);
}

TEST(KxClassesTest, CopiedListsAreFreshObjects) {
  TkxGrid Src;
  Src.Columns.Add()->Caption = "A";
  Src.SortCols.AddCol()->ColIndex = 0;
  TkxGrid Dst;
  Dst.Assign(Src);
  // Writing to the copy must leave the source alone. Comparing values alone would not tell a
  // shared item from a copied one, hence the change here and the pointer comparison at the end.
  Dst.Columns.Columns(0)->Caption = "B";
  Dst.SortCols.Items(0)->Desc = true;
  EXPECT_EQ(Src.Columns.Columns(0)->Caption, "A");
  EXPECT_FALSE(Src.SortCols.Items(0)->Desc);
  EXPECT_NE(Src.Columns.Columns(0), Dst.Columns.Columns(0));
}

// Defaults matter beyond this test: the Assign table relies on its values differing from them.
TEST(KxClassesTest, Defaults) {
  TkxComboBox Combo;
  EXPECT_EQ(Combo.DropDownCount, 8);
  EXPECT_EQ(Combo.Style, csDropDown);
  TkxColumn Col;
  EXPECT_TRUE(Col.AutoAlignment && Col.AutoLayout && Col.Visible);
  EXPECT_EQ(Col.Width, 0);
  TkxSortColList Sorts;
  EXPECT_EQ(Sorts.AddCol()->ColIndex, 0);
  EXPECT_FALSE(Sorts.Items(0)->Desc);
  TkxShape Shape;
  EXPECT_EQ(Shape.Brush().Color(), 0xFFFFFF);
  EXPECT_EQ(Shape.Brush().Style(), bsSolid);
  EXPECT_EQ(Shape.Pen().Color(), 0x0A0A0A);
  EXPECT_EQ(Shape.Pen().Width(), 1);
  EXPECT_EQ(Shape.Shape(), stRectangle);
  EXPECT_FALSE(Shape.PictureChanged); // construction reports and marks nothing
  TkxPageControl Pages;
  EXPECT_EQ(Pages.ActivePageIndex(), 0);
  TkxTabSheet Sheet;
  // A sheet starts out not visible to the role, so code that builds page controls has to set this
  // before a page counts as visible.
  EXPECT_FALSE(Sheet.RoleVisible);
  TkxForm Form;
  EXPECT_TRUE(Form.ActionResult.IsNull());
  EXPECT_EQ(Form.ViewType, vtGridTop);
  EXPECT_EQ(Form.LockMode, lmNoLock);
  EXPECT_EQ(Form.RecordSet, nullptr);
  // The filter refers back to the form that holds it, so it must be bound to this very object.
  EXPECT_EQ(&Form.Filter.Form(), &Form);
  TFieldItem Item;
  // Width and height in one number: 80 * 10000 + 20 * 100 = 802000.
  EXPECT_EQ(Item.Width * 10000 + Item.Height * 100, 802000);
  EXPECT_EQ(Item.VAlign, valCenter);
  EXPECT_EQ(Item.Color, clNone);
}

TEST(KxClassesTest, DisplayAndTimeFormats) {
  struct Case {
    int Precission;
    bool PadZeros, GroupDigits;
    const char* Expected;
  };
  // Grouping puts a comma in front; each decimal is "0" when zeros are padded and "#" when not.
  // Three decimals with grouping and no padding give ",0.###". With zero or negative precision
  // there is no decimal point at all.
  const Case Cases[] = {{3, false, true, ",0.###"},
                        {2, true, false, "0.00"},
                        {0, true, false, "0"},
                        {0, false, true, ",0"},
                        {-1, false, false, "0"}};
  for (auto& C : Cases) {
    TkxCalcEdit E;
    E.Precission = C.Precission;
    E.PadZeros = C.PadZeros;
    E.GroupDigits = C.GroupDigits;
    EXPECT_EQ(E.GetDisplayFormat(), C.Expected);
    // The free helper must agree with the method when it is given the same object through the base
    // class.
    EXPECT_EQ(GetDisplayFormat(&E), C.Expected);
  }
  TkxTimeEdit T;
  // A new field shows hours alone. Minutes are written "nn", since "mm" stands for months in this
  // format language.
  EXPECT_EQ(T.GetTimeFormatStr(), "hh");
  T.TimeFormat = ttHHMM;
  EXPECT_EQ(T.GetTimeFormatStr(), "hh:nn");
  T.TimeFormat = ttHHMMSS;
  EXPECT_EQ(T.GetTimeFormatStr(), "hh:nn:ss");
}

// Every field-like property set, so that a helper answering for a class
// shows a value and one that does not shows its default.
template <class T>
std::unique_ptr<TkxComponent> Filled() {
  // Each requires test is settled at compile time for T, and the assignment is dropped when T has
  // no such member. One template can therefore fill classes that share no common base for these
  // properties.
  auto C = std::make_unique<T>();
  if constexpr (requires { C->Required; }) C->Required = true;
  if constexpr (requires { C->DefaultValue; }) C->DefaultValue = "dv";
  if constexpr (requires { C->CheckExpression; }) C->CheckExpression = "ce";
  if constexpr (requires { C->SourceTId; }) C->SourceTId = 3;
  if constexpr (requires { C->SourceFId; }) C->SourceFId = 4;
  if constexpr (requires { C->Filter; }) C->Filter = "flt";
  if constexpr (requires { C->FieldSize; }) C->FieldSize = 30;
  if constexpr (requires { C->Expression; }) C->Expression = "ex";
  // The other values differ from empty, zero or false, but GetEditable falls back to true, so here
  // false is the value that proves the class was asked.
  if constexpr (requires { C->Editable; }) C->Editable = false;
  return C;
}

TEST(KxClassesTest, PropertyHelpersAnswerPerClass) {
  // One row per class with the expected answer of every helper. A value from Filled means the
  // helper knows the class; an empty, zero or fallback value means it does not. A label, for
  // example, answers only with its expression.
  struct Case {
    const char* What;
    std::unique_ptr<TkxComponent> C;
    bool Required;
    const char* Default;
    const char* Check;
    int TId, FId;
    const char* Filter;
    int Size;
    const char* Expression;
    bool Editable;
  };
  // The array owns the components through unique_ptr, so the loop must take its rows by reference;
  // a copy would not compile.
  Case Cases[] = {
      {"edit", Filled<TkxEdit>(), true, "dv", "ce", 0, 0, "", 30, "ex", false},
      {"memo", Filled<TkxMemo>(), true, "dv", "ce", 0, 0, "", 30, "ex", false},
      {"calc", Filled<TkxCalcEdit>(), true, "dv", "ce", 0, 0, "", 0, "ex", false},
      {"date", Filled<TkxDateEdit>(), true, "dv", "ce", 0, 0, "", 0, "ex", false},
      {"time", Filled<TkxTimeEdit>(), true, "dv", "ce", 0, 0, "", 0, "ex", false},
      {"check box", Filled<TkxCheckBox>(), false, "dv", "ce", 0, 0, "", 0, "ex", false},
      {"combo", Filled<TkxComboBox>(), true, "dv", "ce", 3, 4, "flt", 30, "ex", false},
      {"lookup", Filled<TkxLookupComboBox>(), true, "dv", "ce", 3, 4, "flt", 0, "ex", false},
      {"counter", Filled<TkxCounter>(), true, "", "ce", 0, 0, "", 0, "", true},
      {"db image", Filled<TkxDBImage>(), true, "", "ce", 0, 0, "", 0, "", true},
      {"file", Filled<TkxFile>(), true, "", "ce", 0, 0, "", 30, "", true},
      {"label", Filled<TkxLabel>(), false, "", "", 0, 0, "", 0, "ex", true},
      {"object field", Filled<TkxObjectField>(), false, "", "", 0, 0, "", 0, "", true},
      {"record id", Filled<TkxRecordId>(), false, "", "", 0, 0, "", 0, "", true},
      {"null", nullptr, false, "", "", 0, 0, "", 0, "", true},
  };
  for (auto& C : Cases) {
    SCOPED_TRACE(C.What);
    // The last row yields a null pointer, so every helper below must accept null and give its
    // fallback.
    const TkxComponent* P = C.C.get();
    EXPECT_EQ(GetRequired(P), C.Required);
    EXPECT_EQ(GetDefaultValue(P), C.Default);
    EXPECT_EQ(GetCheckExpression(P), C.Check);
    EXPECT_EQ(GetSourceTId(P), C.TId);
    EXPECT_EQ(GetSourceFId(P), C.FId);
    EXPECT_EQ(GetComboFilter(P), C.Filter);
    EXPECT_EQ(GetFieldSize(P), C.Size);
    EXPECT_EQ(GetExpression(P), C.Expression);
    EXPECT_EQ(GetEditable(P), C.Editable);
    // Only a number field has a display format ("0" without decimals).
    EXPECT_EQ(GetDisplayFormat(P), dynamic_cast<const TkxCalcEdit*>(P) ? "0" : "");
  }
}

TEST(KxClassesTest, InsertedValuesText) {
  struct Case {
    const char* Text;
    std::vector<std::pair<int, int>> Expected;
  };
  // A part that is no number or is missing becomes 0: "x;5" gives 0 and 5, and a lone "6" gives 6
  // and 0. Empty text adds nothing, but a bar at the end adds one more pair, 0 and 0.
  const Case Cases[] = {
      {"12;7|13;9", {{12, 7}, {13, 9}}},
      {"", {}},
      {"x;5|6", {{0, 5}, {6, 0}}},
      {"1;2|", {{1, 2}, {0, 0}}},
  };
  for (auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    TInsertedValues V;
    V.AddFromText(C.Text);
    // Copying into plain pairs lets one comparison check the count, the order and both numbers.
    std::vector<std::pair<int, int>> Got;
    for (int I = 0; I < V.Count(); ++I)
      Got.emplace_back(V.Items(I)->SrcField, V.Items(I)->DestField);
    EXPECT_EQ(Got, C.Expected);
  }
}

TEST(KxClassesTest, ComboSourceNamesComeFromTheSessionForms) {
  FakeSession Session;
  TkxForm Source;
  Source.Id = 40;
  Source.FormCaption = "Cities";
  auto* Name = Source.CreateComponent<TkxEdit>();
  Name->Id = 41;
  Name->FieldName = "CityName";
  Name->SetParent(&Source);
  // The session is given a plain pointer to a local form, which has to stay alive while names are
  // being looked up.
  Session.Forms = {&Source};

  TkxForm Design;
  auto* Box = Design.CreateComponent<TkxLookupComboBox>();
  Box->SourceTId = 40;
  Box->SourceFId = 41;
  EXPECT_EQ(Box->SourceFormName(), ""); // a design form has no session to ask
  // Creating the record set connects the design form to the session. The same box, unchanged, can
  // answer from here on.
  FakeRecordSet RS(Design, Session);
  EXPECT_EQ(Box->SourceFormName(), "Cities");
  EXPECT_EQ(Box->SourceFieldName(), "CityName");
  // The form is still known but has no field 99, so only the field name becomes empty.
  Box->SourceFId = 99;
  EXPECT_EQ(Box->SourceFieldName(), "");
  Box->SourceTId = 0;
  EXPECT_EQ(Box->SourceFormName(), "");
  // Zero means no source was chosen, and 77 is an id the session does not hold. Both give an empty
  // name instead of an error.
  Box->SourceTId = 77;
  EXPECT_EQ(Box->SourceFormName(), "");
}

// A page control with three sheets, page 2 active.
struct Pages {
  TkxForm Form;
  // The page control and the sheets belong to Form; these are only handles into it.
  TkxPageControl* PC;
  TkxTabSheet* Sheet[3];
  RecordingSink Sink;
  Pages() {
    PC = Form.CreateComponent<TkxPageControl>();
    PC->SetParent(&Form);
    // The loop variable is a reference to the pointer, so the assignment fills the array itself.
    for (auto*& S : Sheet) {
      S = Form.CreateComponent<TkxTabSheet>();
      S->SetParent(PC);
      // A sheet starts with this off, and a hidden sheet could not be chosen as another active
      // page.
      S->RoleVisible = true;
    }
    PC->SetActivePageIndex(2);
    // Attached last, so the changes made while building are not recorded and a test sees only its
    // own.
    PC->SetOnPropertyChange(&Sink);
  }
};

TEST(KxClassesTest, HidingTheActivePageSelectsAnother) {
  Pages P;
  EXPECT_EQ(P.Sheet[1]->PageIndex(), 1);
  EXPECT_EQ(P.PC->Pages(1), P.Sheet[1]);
  // Sheet 1 is taken out by its role flag first. When sheet 2 is then hidden, the search goes back
  // from 2, passes over 1 and lands on 0.
  P.Sheet[1]->RoleVisible = false;
  P.Sheet[2]->SetTabVisible(false);
  EXPECT_EQ(P.PC->ActivePageIndex(), 0);
  // The jump over sheet 1 leaves no trace: the index changes once, from 2 to 0, and is reported
  // once.
  EXPECT_EQ(P.Sink.Names(), std::vector<std::string>{"tabindex"});
}

TEST(KxClassesTest, HidingAnotherPageKeepsTheActiveOne) {
  Pages P;
  // Indexes count hidden sheets too, so hiding sheet 0 does not shift the active index of 2.
  P.Sheet[0]->SetTabVisible(false);
  EXPECT_EQ(P.PC->ActivePageIndex(), 2);
  EXPECT_FALSE(P.Sheet[0]->TabVisible());
}

TEST(KxClassesTest, SelectVisiblePageLooksBeforeThenAfterThenGivesUp) {
  Pages P;
  P.PC->SetActivePageIndex(0);
  // Nothing lies before page 0, so the search turns to the pages after it and takes 1.
  P.Sheet[0]->SetTabVisible(false);
  EXPECT_EQ(P.PC->ActivePageIndex(), 1);
  // The three sheets are now out by three different flags: TabVisible, Visible and RoleVisible.
  // Any one of them is enough to rule a page out.
  P.Sheet[1]->SetVisible(false);
  P.Sheet[2]->RoleVisible = false;
  // The steps above have reported changes already; clearing them leaves only what
  // SelectVisiblePage reports.
  P.Sink.Changes.clear();
  P.PC->SelectVisiblePage();
  // With no page left the index becomes -1, and this too is reported as a change.
  EXPECT_EQ(P.PC->ActivePageIndex(), -1);
  EXPECT_EQ(P.Sink.Names(), std::vector<std::string>{"tabindex"});
}

// Members are built in the order declared, and the record set takes the form and the session, so
// it has to come after both.
struct ButtonOnCopy {
  FakeSession Session;
  TkxForm Form;
  FakeRecordSet RS{Form, Session};
  TkxButton* Button = Form.CreateComponent<TkxButton>();
};

TEST(KxClassesTest, ClickRunsOnlyTheActionListWhenThereIsOne) {
  ButtonOnCopy B;
  int Handled = 0;
  B.Button->SetClickHandler([&](TkxComponent*) { ++Handled; });
  B.Button->ActionOnClick = "<a/>";
  // The action list takes the place of the handler, which stays at zero calls. True means that the
  // click did something.
  EXPECT_TRUE(B.Button->Click());
  EXPECT_EQ(Handled, 0);
  EXPECT_EQ(B.RS.Log, std::vector<std::string>{"Run <a/>"});
  EXPECT_FALSE(B.RS.Kept); // finished: not kept

  // Without an action list the same button falls back to the handler set earlier.
  B.Button->ActionOnClick.clear();
  EXPECT_TRUE(B.Button->Click());
  EXPECT_EQ(Handled, 1);
  // SetClickHandler and OnClick share one slot, so clearing it leaves the button nothing to run
  // and Click returns false.
  B.Button->OnClick = nullptr;
  EXPECT_FALSE(B.Button->Click());
}

TEST(KxClassesTest, ClickKeepsARunnerThatWaitsAndDropsTheEarlierOne) {
  ButtonOnCopy B;
  B.Button->ActionOnClick = "<a/>";
  // This runner says it will resume, which is what makes Click store it in Kept instead of letting
  // it go after the run.
  B.RS.MakeRunner = [] {
    auto R = std::make_shared<FakeRunner>();
    R->WillResume = true;
    return R;
  };
  B.Button->Click();
  // A weak pointer, so the test itself does not keep the runner alive and can see when it is
  // freed.
  std::weak_ptr<IActionRunner> First = B.RS.Kept;
  ASSERT_FALSE(First.expired());
  // Only one waiting runner is kept: the second click puts a new one in Kept and so frees the
  // first.
  B.Button->Click();
  EXPECT_TRUE(First.expired());
  EXPECT_NE(B.RS.Kept, nullptr);
}

TEST(KxClassesTest, ClickDuringARunningKeptRunnerLeavesItAlive) {
  ButtonOnCopy B;
  B.Button->ActionOnClick = "<inner/>";
  auto Running = std::make_shared<FakeRunner>();
  B.RS.Kept = Running;
  bool AliveAfterClick = false;
  // Runs in the middle of Holder->Run. The inner click gets a runner that finishes, so Kept is
  // emptied while the outer runner is still executing; reading Loaded afterwards shows that it is
  // intact.
  Running->DuringRun = [&] {
    B.Button->Click(); // a resumed action list clicks a button
    AliveAfterClick = Running->Loaded == "<resumed/>";
  };
  Running->Load("<resumed/>");
  std::shared_ptr<IActionRunner> Holder = B.RS.Kept; // the resuming caller's reference
  Variant R;
  // The whole scene plays inside this call: the kept runner starts, its callback clicks the
  // button, and the inner list runs to its end before this returns.
  Holder->Run(R);
  EXPECT_TRUE(AliveAfterClick);
  EXPECT_EQ(B.RS.Kept, nullptr); // no longer kept, freed when its run returns
}

TEST(KxClassesTest, ClickWithActionsOnADesignFormRaises) {
  TkxForm Form;
  auto* Button = Form.CreateComponent<TkxButton>();
  Button->Name = "Save";
  Button->ActionOnClick = "<a/>";
  try {
    // A design form has no record set that could supply a runner, so the click must throw, not do
    // nothing. FAIL is reached only if it returns.
    Button->Click();
    FAIL();
  } catch (const Exception& E) {
    // The message has to name the button, so that the faulty design can be found; the rest of the
    // wording is left open.
    EXPECT_NE(std::string(E.what()).find("Save"), std::string::npos);
  }
}

} // namespace
} // namespace kx
