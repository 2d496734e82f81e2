// The form: look-ups, lists and tab order of a design form, and the script
// operations of a form copy through a fake record set (status rules,
// main-only operations, requery, navigation targets, printing).
#include "model/KxForm.h"
#include "FakeRecordSet.h"
#include "base/Exceptions.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxGrids.h"
#include "model/KxPivotGrid.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kx {
namespace {

using test::FakeQuery;
using test::FakeRecordSet;
using test::FakeSession;

// Creates a control that the form owns and Parent displays, and returns a pointer the caller must
// not delete. Leaving out TabOrder gives 0, so controls made that way tie, and creation order
// decides between them.
template <class T>
T* Put(TkxForm& Form, TkxWinControl* Parent, const char* Name, int TabOrder = 0) {
  T* C = Form.CreateComponent<T>();
  C->Name = Name;
  C->TabOrder = TabOrder;
  C->SetParent(Parent);
  return C;
}

// Form 10 "Orders": a page control with two sheets; sheet 0 holds the edit
// Client (id 1) and a group box with the number Price (id 2); sheet 1 holds
// the image Photo (id 3), a label and grids.
struct OrdersForm {
  TkxForm Form;
  TkxPageControl* Pages;
  TkxTabSheet *Sheet0, *Sheet1;
  TkxEdit* Client;
  TkxGroupBox* Box;
  TkxCalcEdit* Price;
  TkxDBImage* Photo;
  TkxLabel* Total;

  OrdersForm() {
    Form.Id = 10;
    Form.FormCaption = "Orders";
    // The 5 becomes the first level, 005, of the tab path of everything inside the page control.
    Pages = Put<TkxPageControl>(Form, &Form, "Pages", 5);
    Sheet0 = Put<TkxTabSheet>(Form, Pages, "Sheet0");
    Sheet1 = Put<TkxTabSheet>(Form, Pages, "Sheet1");
    Client = Put<TkxEdit>(Form, Sheet0, "Client", 1);
    Client->Id = 1;
    // A Cyrillic name, so that the look-up tests also cover ignoring case outside ASCII.
    Client->FieldName = "Клиент";
    Box = Put<TkxGroupBox>(Form, Sheet0, "Box", 0);
    Price = Put<TkxCalcEdit>(Form, Box, "Price", 2);
    Price->Id = 2;
    Price->FieldName = "Price";
    // Blanks only, which is no real formula; the Lists test replaces it before it asks for the
    // calculated fields.
    Price->Expression = "  ";
    Photo = Put<TkxDBImage>(Form, Sheet1, "Photo", 0);
    Photo->Id = 3;
    Photo->FieldName = "Photo";
    Total = Put<TkxLabel>(Form, Sheet1, "Total");
    Total->FieldName = "Total";
  }
};

TEST(KxFormTest, LookUps) {
  OrdersForm O;
  const TkxForm& F = O.Form;
  EXPECT_EQ(F.FindById(2), O.Price);
  EXPECT_EQ(F.FindById(9), nullptr);
  // Field names are matched without regard to case, Cyrillic letters included, whereas the control
  // names further down must match exactly.
  EXPECT_EQ(F.FindByFieldName("КЛИЕНТ"), O.Client);
  EXPECT_EQ(F.FindByFieldName("photo"), O.Photo);
  // The second argument tells whether a label without an expression is acceptable. Total has none,
  // so true finds it and false does not.
  EXPECT_EQ(F.FindLabelByFieldName("total", true), O.Total);
  EXPECT_EQ(F.FindLabelByFieldName("total", false), nullptr); // no expression
  EXPECT_EQ(F.FindControlByName("Box"), O.Box);
  EXPECT_EQ(F.FindControlByName("box"), nullptr); // exact names
  auto* Pivot = Put<TkxPivotGrid>(O.Form, O.Sheet1, "Pivot1");
  EXPECT_EQ(F.FindPivotGrid("PIVOT1"), Pivot);
  auto* Sub = Put<TkxGrid>(O.Form, O.Sheet1, "SubGrid");
  Sub->Id = 11;
  auto* Query = Put<TkxQueryGrid>(O.Form, O.Sheet1, "Q");
  Query->Id = 4;
  EXPECT_EQ(F.FindGrid(11), Sub);
  EXPECT_EQ(F.FindQueryGrid(4), Query);
  // Id 11 does exist on the form, but it belongs to a TkxGrid; each finder looks only at its own
  // kind of grid.
  EXPECT_EQ(F.FindQueryGrid(11), nullptr);
}

TEST(KxFormTest, Lists) {
  OrdersForm O;
  O.Price->Expression = "[Qty]*2";
  O.Total->Expression = " ";
  // Own is given no Id, which keeps it out of the sub-form grids while it still counts among the
  // grids.
  auto* Own = Put<TkxGrid>(O.Form, O.Sheet1, "G0");
  auto* Sub = Put<TkxGrid>(O.Form, O.Sheet1, "G1");
  Sub->Id = 12;
  auto* Query = Put<TkxQueryGrid>(O.Form, O.Sheet1, "Q");
  Put<TkxPivotGrid>(O.Form, O.Sheet1, "P");
  const TkxForm& F = O.Form;
  // The order is that of creation. The label Total has a field name as well, but a label is not a
  // field and stays out.
  EXPECT_EQ(F.GetFields(), (std::vector<const TkxField*>{O.Client, O.Price, O.Photo}));
  EXPECT_EQ(F.GetCalcFields(), (std::vector<const TkxField*>{O.Price}));
  EXPECT_TRUE(F.GetCalcLabels().empty()); // blanks only
  EXPECT_EQ(F.GetSubFormGrids(), (std::vector<const TkxGrid*>{Sub}));
  // The pivot grid is left out here and has a list of its own.
  EXPECT_EQ(F.GetGridsAndQueryGrids(), (std::vector<const TkxCustomGrid*>{Own, Sub, Query}));
  EXPECT_EQ(F.GetQueryGrids().size(), 1u);
  EXPECT_EQ(F.GetPivotGrids().size(), 1u);
  TStringList Names;
  // An entry put in beforehand shows that GetFieldNames replaces the contents of the list instead
  // of adding to them.
  Names.Add("old");
  F.GetFieldNames(Names);
  EXPECT_EQ(Names.Text(), "Клиент\nPrice\nPhoto\n");
  // Each name carries its field as the attached object, so a caller can get from a chosen name to
  // the control without a second search.
  EXPECT_EQ(Names.Objects(1), O.Price);
}

// A tab path joins one three-digit key per level, and paths compare as text. Price is 005 (page
// control), 000 (first sheet), 000 (box), 002 (itself), and so comes before Client at 005000001. A
// shorter path that begins a longer one sorts first, which puts Save ahead of everything on the
// sheets. Containers are not stops themselves.
TEST(KxFormTest, TabOrderFollowsTabPaths) {
  OrdersForm O;
  auto* Save = Put<TkxButton>(O.Form, &O.Form, "Save", 5); // path 005, like the page control
  auto* Late = Put<TkxEdit>(O.Form, O.Box, "Late", 2);     // same path as Price: after it
  auto* NoStop = Put<TkxEdit>(O.Form, O.Sheet1, "NoStop", 1);
  // This takes the control out of the list of tab stops only; it is still among the fields in tab
  // order below.
  NoStop->TabStop = false;
  std::vector<const TkxControl*> Stops = std::as_const(O.Form).GetTabStopControls();
  // Save 005; Client 005000001; Price and Late 005000000002, in creation
  // order; Photo 005001000.
  EXPECT_EQ(Stops, (std::vector<const TkxControl*>{Save, O.Price, Late, O.Client, O.Photo}));

  O.Photo->TabOrder = 0;
  auto* Memo = Put<TkxMemo>(O.Form, O.Sheet1, "Memo", 3);
  // This list differs from the tab stops in two ways. TabStop plays no part, so NoStop appears at
  // 005001001. And the picture, whose TabOrder is 0, gets 999 as its last level instead of 000,
  // which moves it behind Memo at 003.
  std::vector<TkxField*> Fields = O.Form.GetFieldsInTabOrder();
  // Client 005000001, Price and Late 005000000002, Memo 005001003, Photo 005001999.
  ASSERT_EQ(Fields.size(), 6u);
  EXPECT_EQ(Fields[0], O.Price);
  EXPECT_EQ(Fields[1], Late);
  EXPECT_EQ(Fields[2], O.Client);
  EXPECT_EQ(Fields[3], NoStop);
  EXPECT_EQ(Fields[4], Memo);
  EXPECT_EQ(Fields[5], O.Photo);
}

// Controls of equal keys all stay, in creation order: a design whose
// picture and file fields have no TabOrder (0, like the first field's) must
// still let the keyboard reach that first field.
struct EqualKeysCase {
  const char* Name;
  int NameOrder, PhotoOrder, FileOrder, ButtonOrder;
  const char* Expected; // names in tab order
};

class EqualTabOrders : public testing::TestWithParam<EqualKeysCase> {};

TEST_P(EqualTabOrders, KeepEveryControlInCreationOrder) {
  const EqualKeysCase& C = GetParam();
  TkxForm F;
  Put<TkxEdit>(F, &F, "Name", C.NameOrder);
  Put<TkxDBImage>(F, &F, "Photo", C.PhotoOrder);
  Put<TkxFile>(F, &F, "File", C.FileOrder);
  Put<TkxButton>(F, &F, "Button", C.ButtonOrder);
  std::string Names;
  // std::as_const picks the const overload, whose result holds const pointers.
  for (const TkxControl* Ctl : std::as_const(F).GetTabStopControls())
    Names += (Names.empty() ? "" : " ") + Ctl->Name;
  EXPECT_EQ(Names, C.Expected);
}

// In ButtonSharesTheLastOrder, File has 0 and leads, Name has 1, and Photo and Button share 2, so
// Photo goes first because it was created first. The lambda gives each case its readable name;
// GoogleTest accepts only letters, digits and underscores there, so Name must have no blanks.
INSTANTIATE_TEST_SUITE_P(
    KxFormTest, EqualTabOrders,
    testing::Values(EqualKeysCase{"AllZero", 0, 0, 0, 0, "Name Photo File Button"},
                    EqualKeysCase{"PictureAndFileWithoutOrder", 0, 0, 0, 1,
                                  "Name Photo File Button"},
                    EqualKeysCase{"ButtonSharesTheLastOrder", 1, 2, 0, 2, "File Name Photo Button"},
                    EqualKeysCase{"DistinctOrders", 3, 2, 1, 0, "Button File Photo Name"}),
    [](const testing::TestParamInfo<EqualKeysCase>& I) { return std::string(I.param.Name); });

TEST(KxFormTest, TabOrderKeyIsTheLevelOfTheTabPath) {
  OrdersForm O;
  EXPECT_EQ(TabOrderKey(*O.Pages), "005");
  // The sheet's own TabOrder is 0, as Put was given none. The key 001 comes from its place as the
  // second sheet of the page control.
  EXPECT_EQ(TabOrderKey(*O.Sheet1), "001"); // a sheet by its position
  EXPECT_EQ(TabOrderKey(*O.Price), "002");  // its own level only
}

// The record caption falls back to the records caption and then to the form caption: "F", "Rs" and
// no record caption give "Rs" for both. It doesn't work the other way round: with only "R" set,
// the records caption is "F", not "R".
TEST(KxFormTest, Captions) {
  struct Case {
    const char *Form, *Records, *Record, *ExpRecords, *ExpRecord;
  };
  const Case Cases[] = {{"F", "", "", "F", "F"},
                        {"F", "Rs", "", "Rs", "Rs"},
                        {"F", "", "R", "F", "R"},
                        {"F", "Rs", "R", "Rs", "R"}};
  for (auto& C : Cases) {
    TkxForm F;
    F.FormCaption = C.Form;
    F.RecordsCaption = C.Records;
    F.RecordCaption = C.Record;
    EXPECT_EQ(F.GetRecordsCaption(), C.ExpRecords);
    EXPECT_EQ(F.GetRecordCaption(), C.ExpRecord);
  }
}

TEST(KxFormTest, ExtractGridAndTree) {
  TkxForm F;
  auto* Grid = Put<TkxGrid>(F, &F, "Grid");
  auto* Tree = Put<TkxControl>(F, &F, "Tree");
  auto* Box = Put<TkxGroupBox>(F, &F, "Box");
  // Looks for controls named Grid and Tree and moves them out of the component list into the
  // form's members of the same names, which own them from then on. Only Box is left, both as a
  // component and as a child control.
  F.ExtractGridAndTree();
  EXPECT_EQ(F.Grid.get(), Grid);
  EXPECT_EQ(F.Tree.get(), Tree);
  EXPECT_EQ(F.ComponentCount(), 1);
  EXPECT_EQ(F.ControlCount(), 1);
  EXPECT_EQ(F.Controls(0), Box);
  EXPECT_EQ(F.FindControlByName("Grid"), nullptr);

  TkxForm Nested; // a grid inside a container leaves the container's children
  auto* Holder = Put<TkxGroupBox>(Nested, &Nested, "Holder");
  Put<TkxGrid>(Nested, Holder, "Grid");
  Nested.ExtractGridAndTree();
  EXPECT_NE(Nested.Grid, nullptr);
  EXPECT_EQ(Holder->ControlCount(), 0);
  // Only the container's list is updated. The grid still remembers the holder as its parent, so
  // the link now exists in one direction.
  EXPECT_EQ(Nested.Grid->Parent(), Holder);

  TkxForm Other; // a control named Grid that is no grid stays where it is
  Put<TkxEdit>(Other, &Other, "Grid");
  Other.ExtractGridAndTree();
  EXPECT_EQ(Other.Grid, nullptr);
  EXPECT_EQ(Other.ControlCount(), 1);
}

TEST(KxFormTest, AssignCopiesTheFormSettings) {
  TkxForm Src;
  // Every setting gets a value other than its default, so that a copy left out in Assign shows up.
  // The second half of the settings checked below must keep the defaults of the target.
  Src.Id = 3;
  Src.PId = 2;
  Src.FormCaption = "Lines";
  Src.RecordCaption = "Line";
  Src.RecordsCaption = "Lines of order";
  Src.CalcFields.Add("cf");
  Src.Templates.Add("t.docx");
  Src.Filters.Add("All=FILTER:1|0|0|a");
  Src.Coloring.Add()->Expression = "src rule";
  Src.ParentField = 4;
  Src.LevelCount = 2;
  Src.ViewType = vtSimpleForm;
  Src.AutoOpen = Src.ConfirmSaveRecord = Src.ConfirmCancelEditing = Src.UseSelectCondition = true;
  Src.Index = 6;
  Src.ActionOnCreate = "<a/>";
  Src.LockMode = lmPessimistic;
  Src.CustomFilter = "x";
  Src.Params.SetValues("p", Variant(1));
  Src.Msgs.Add("err");
  Src.Filter.AddField();
  Src.OnShowForm = [](TkxComponent*) {};
  TkxForm Dst;
  // A rule of the target's own, put in first to show that Assign appends colouring rules instead
  // of replacing them: it stays at index 0 and the copied one lands at 1.
  Dst.Coloring.Add()->Expression = "own rule";
  Dst.Assign(Src);
  // Three values checked as one number: 3 * 100 + 2 * 10 + 4 = 324. A mismatch in any of them
  // changes the result.
  EXPECT_EQ(Dst.Id * 100 + Dst.PId * 10 + Dst.ParentField, 324);
  EXPECT_EQ(Dst.FormCaption + "/" + Dst.RecordCaption + "/" + Dst.RecordsCaption,
            "Lines/Line/Lines of order");
  EXPECT_EQ(Dst.CalcFields.Text() + Dst.Templates.Text() + Dst.Filters.Text(),
            "cf\nt.docx\nAll=FILTER:1|0|0|a\n");
  ASSERT_EQ(Dst.Coloring.Count(), 2);
  EXPECT_EQ(Dst.Coloring.Items(1)->Expression, "src rule");
  EXPECT_EQ(Dst.LevelCount * 10 + Dst.Index, 26);
  EXPECT_EQ(Dst.ViewType, vtSimpleForm);
  EXPECT_TRUE(Dst.AutoOpen && Dst.ConfirmSaveRecord && Dst.ConfirmCancelEditing);
  EXPECT_EQ(Dst.ActionOnCreate, "<a/>");
  // not copied
  EXPECT_EQ(Dst.LockMode, lmNoLock);
  EXPECT_EQ(Dst.CustomFilter, "");
  EXPECT_FALSE(Dst.UseSelectCondition);
  EXPECT_EQ(Dst.Params.Count(), 0);
  EXPECT_EQ(Dst.Msgs.Count(), 0);
  EXPECT_EQ(Dst.Filter.Count(), 0);
  EXPECT_FALSE(Dst.OnShowForm);
}

TEST(KxFormTest, ParentFieldSourceFId) {
  TkxForm F;
  auto* Parent = Put<TkxLookupComboBox>(F, &F, "Parent");
  Parent->Id = 8;
  // The form this look-up field takes its records from.
  Parent->SourceFId = 21;
  auto* Plain = Put<TkxEdit>(F, &F, "Plain");
  Plain->Id = 9;
  // ParentField holds the Id of a field on the form. The answer is 0 in three cases: no parent
  // field set, a field that is no look-up (9), and an Id that no control has (99).
  EXPECT_EQ(F.GetParentFieldSourceFId(), 0);
  F.ParentField = 8;
  EXPECT_EQ(F.GetParentFieldSourceFId(), 21);
  F.ParentField = 9;
  EXPECT_EQ(F.GetParentFieldSourceFId(), 0);
  F.ParentField = 99;
  EXPECT_EQ(F.GetParentFieldSourceFId(), 0);
}

// A main form copy "Orders" (id 10) with a sub-form copy "Lines" (id 11,
// PId 10) and their fake record sets.
struct Copies {
  // The order of these members matters. They are destroyed from the last to the first, so the
  // record sets go before the forms and the session they were built on.
  FakeSession Session;
  OrdersForm Main;
  TkxForm Sub;
  FakeRecordSet MainRS{Main.Form, Session};
  FakeRecordSet SubRS{Sub, Session};

  Copies() {
    Sub.Id = 11;
    Sub.PId = 10;
    Sub.FormCaption = "Lines";
    auto* Qty = Put<TkxCalcEdit>(Sub, &Sub, "Qty");
    Qty->Id = 30;
    Qty->FieldName = "Qty";
    // The link has to be made from both ends: the sub-form finds its parent through Parent, and
    // the main form finds its sub-forms through SubForms.
    SubRS.Parent = &MainRS;
    MainRS.SubForms.push_back(&SubRS);
  }
};

TEST(KxFormTest, MainOnlyOperationsRaiseOnASubForm) {
  const std::pair<const char*, std::function<void(TkxForm&)>> Ops[] = {
      {"Refresh", [](TkxForm& F) { F.Refresh(); }},
      {"Open", [](TkxForm& F) { F.Open(); }},
      {"Close", [](TkxForm& F) { F.Close(); }},
      {"OpenRecord", [](TkxForm& F) { F.OpenRecord(1); }},
      {"OpenRecords", [](TkxForm& F) { F.OpenRecords("x", nullptr, true); }},
      {"WhoEdit", [](TkxForm& F) { F.WhoEdit(1); }},
      {"Print",
       [](TkxForm& F) {
         std::string E;
         F.Print("t.docx", "", E, false);
       }},
      {"Forms", [](TkxForm& F) { F.Forms("x"); }},
      {"FormByIndex", [](TkxForm& F) { F.FormByIndex(0); }},
      {"FormCount", [](TkxForm& F) { F.FormCount(); }},
  };
  for (auto& [Name, Op] : Ops) {
    SCOPED_TRACE(Name);
    Copies C;
    // Caught by hand instead of with EXPECT_THROW, because the text matters too: it must name the
    // caption of the form that was called.
    try {
      Op(C.Sub);
      ADD_FAILURE() << "no error";
    } catch (const Exception& E) {
      EXPECT_STREQ(E.what(), "Invalid method call child form: Lines");
    }
    // The check has to come before any work. An empty log shows that the record set wasn't
    // touched, and the empty filter shows that OpenRecords failed before it stored its argument.
    EXPECT_TRUE(C.SubRS.Log.empty());
    EXPECT_EQ(C.Sub.CustomFilter, ""); // nothing changed before the error
  }
}

TEST(KxFormTest, StatusRules) {
  // One row of the rules. ParentState is always the state of the main record set, also when the
  // sub-form is called; the statuses and the two flags go to the record set under test. Log lists
  // what the record set was really asked to do, so an empty log means that the call only returned
  // a status.
  struct Case {
    const char* What;
    bool OnSub;
    TDataSetState ParentState;
    TAccessStatus AppendS, EditS, DeleteS;
    bool Children, NotReferenced;
    std::function<TAccessStatus(TkxForm&)> Op;
    TAccessStatus Expected;
    std::vector<std::string> Log;
  };
  auto Append = [](TkxForm& F) { return F.Append(); };
  auto Insert = [](TkxForm& F) { return F.Insert(); };
  auto Edit = [](TkxForm& F) { return F.Edit(); };
  auto Delete = [](TkxForm& F) { return F.Delete(); };
  // The rows follow a few rules. A main form appends, inserts and edits without asking the status,
  // so asCantAppend still gives asOk. A sub-form acts only while its parent record is being edited
  // or inserted; otherwise it returns the status and does nothing. Delete first looks at the
  // delete status and then, on a main form only, at references.
  const Case Cases[] = {
      {"main appends whatever CanAppend says",
       false,
       dsBrowse,
       asCantAppend,
       asOk,
       asOk,
       true,
       true,
       Append,
       asOk,
       {"Append"}},
      {"sub of a browsed record only answers",
       true,
       dsBrowse,
       asOk,
       asOk,
       asOk,
       true,
       true,
       Append,
       asOk,
       {}},
      {"sub of a browsed record answers the status",
       true,
       dsBrowse,
       asCantAppend,
       asOk,
       asOk,
       true,
       true,
       Append,
       asCantAppend,
       {}},
      {"sub of an edited record appends",
       true,
       dsEdit,
       asOk,
       asOk,
       asOk,
       true,
       true,
       Append,
       asOk,
       {"Append"}},
      {"main inserts", false, dsBrowse, asOk, asOk, asOk, true, true, Insert, asOk, {"Insert"}},
      {"sub inserts by appending",
       true,
       dsInsert,
       asOk,
       asOk,
       asOk,
       true,
       true,
       Insert,
       asOk,
       {"Append"}},
      {"main edits", false, dsBrowse, asOk, asCantEdit, asOk, true, true, Edit, asOk, {"Edit"}},
      {"sub of a browsed record edits nothing",
       true,
       dsBrowse,
       asOk,
       asLocked,
       asOk,
       true,
       true,
       Edit,
       asLocked,
       {}},
      {"main delete of a referenced record",
       false,
       dsBrowse,
       asOk,
       asOk,
       asOk,
       true,
       false,
       Delete,
       asHasRef,
       {}},
      {"sub row does not check references",
       true,
       dsEdit,
       asOk,
       asOk,
       asOk,
       true,
       false,
       Delete,
       asLocked,
       {"Delete"}},
      {"children that cannot go do not stop it",
       false,
       dsBrowse,
       asOk,
       asOk,
       asOk,
       false,
       true,
       Delete,
       asLocked,
       {"Delete"}},
      {"a deleted record is not deleted again",
       false,
       dsBrowse,
       asOk,
       asOk,
       asDeleted,
       true,
       true,
       Delete,
       asDeleted,
       {}},
  };
  for (auto& K : Cases) {
    SCOPED_TRACE(K.What);
    Copies C;
    FakeRecordSet& RS = K.OnSub ? C.SubRS : C.MainRS;
    // Set on the main record set in every row, because a sub-form's right to change rows depends
    // on its parent's state.
    C.MainRS.DS.FState = K.ParentState;
    RS.AppendStatus = K.AppendS;
    RS.FEditStatus = K.EditS;
    RS.FDeleteStatus = K.DeleteS;
    RS.ChildrenDeletable = K.Children;
    RS.NotReferenced = K.NotReferenced;
    // A value that no row sets as its delete status, so asLocked coming back from Delete can only
    // be the result of a delete that was really carried out.
    RS.DeleteResult = asLocked;
    EXPECT_EQ(K.Op(K.OnSub ? C.Sub : C.Main.Form), K.Expected);
    EXPECT_EQ(RS.Log, K.Log);
  }
}

TEST(KxFormTest, CanDelete) {
  Copies C;
  EXPECT_EQ(C.Main.Form.CanDelete(), asOk);
  C.MainRS.ChildrenDeletable = false;
  // CanDelete is stricter than Delete here: child rows that can't go make it answer asCantDelete,
  // while the table above shows Delete going ahead.
  EXPECT_EQ(C.Main.Form.CanDelete(), asCantDelete);
  C.MainRS.ChildrenDeletable = true;
  C.MainRS.NotReferenced = false;
  EXPECT_EQ(C.Main.Form.CanDelete(), asHasRef);
  C.SubRS.NotReferenced = false;
  // References are checked for main records only, so the sub-form answers asOk although its record
  // is referenced.
  EXPECT_EQ(C.Sub.CanDelete(), asOk);
  C.MainRS.FDeleteStatus = asModified;
  // The main record is still marked as referenced at this point, yet asModified is returned: the
  // record's own status is looked at before the references.
  EXPECT_EQ(C.Main.Form.CanDelete(), asModified);
}

TEST(KxFormTest, SubFormsReopenBeforeReading) {
  Copies C;
  C.SubRS.FNeedOpen = true;
  C.MainRS.FNeedOpen = true;
  C.Sub.MoveNext();
  C.Main.Form.MoveNext();
  // Both record sets are marked as needing to be opened, but only the sub-form opens itself before
  // moving. The main form moves straight on and is opened by an explicit call.
  EXPECT_EQ(C.SubRS.Log, (std::vector<std::string>{"Open", "Next"}));
  EXPECT_EQ(C.MainRS.Log, std::vector<std::string>{"Next"});
  C.Main.Form.Open();
  // Open first marks the record set and then opens it; Refresh, below, closes it and then takes
  // the same two steps.
  EXPECT_EQ(C.MainRS.Log, (std::vector<std::string>{"Next", "SetNeedOpen 1", "Open"}));
  C.MainRS.Log.clear();
  C.Main.Form.Refresh();
  EXPECT_EQ(C.MainRS.Log, (std::vector<std::string>{"Close", "SetNeedOpen 1", "Open"}));
}

TEST(KxFormTest, FieldsAndLocate) {
  Copies C;
  TkxForm& F = C.Main.Form;
  C.MainRS.FieldValues["Price"] = Variant(3.5);
  // No component has this field name; a name with a bar reaches the record set as it stands.
  C.MainRS.FieldValues["Client|City"] = Variant("Oslo");
  EXPECT_EQ(F.AsF("Price"), 3.5);
  EXPECT_EQ(F.AsS("Client|City"), "Oslo");
  EXPECT_EQ(F.AsI("Nothing"), 0);
  F.SetFields("price", Variant(4));
  // The script wrote "price", but the record set receives "Price", the spelling declared on the
  // control.
  EXPECT_EQ(C.MainRS.Log.back(), "SetFieldValue Price=4");
  EXPECT_EQ(F.OldValues("price").AsString(), "old Price");
  try {
    F.SetFields("Nope", Variant(1));
    FAIL();
  } catch (const Exception& E) {
    EXPECT_STREQ(E.what(), "Field not found: Nope");
  }
  EXPECT_TRUE(F.Locate("Клиент;price", Variant(TVariantArray{"a", 1}), 0));
  // Locate turns field names into column names made of f and the control's Id: Клиент has Id 1 and
  // Price has Id 2, which gives f1;f2.
  EXPECT_EQ(C.MainRS.DS.LastLocateFields, "f1;f2");
  // One unknown name in the list is enough to refuse the whole search.
  EXPECT_THROW(F.Locate("Price;Nope", Variant(1), 0), Exception);
  EXPECT_TRUE(F.GotoRecord(9));
  // GotoRecord is a search on the key column, so it needs no control on the form.
  EXPECT_EQ(C.MainRS.DS.LastLocateFields, "id");
  EXPECT_EQ(C.MainRS.DS.LastLocateValues.AsInteger(), 9);
  EXPECT_EQ(&F.Images("PHOTO"), C.Main.Photo);
  // The field exists but is of another kind. A reference can't be null, so a wrong kind has to
  // raise just like a missing name.
  EXPECT_THROW(F.Images("Price"), Exception);
  EXPECT_THROW(F.Files("Photo"), Exception);
  EXPECT_EQ(&F.FindComponentByFieldName("price"), C.Main.Price);
  try {
    F.FindComponentByFieldName("Nope");
    FAIL();
  } catch (const Exception& E) {
    EXPECT_STREQ(E.what(), "Component with the specified field name [Nope] not found.");
  }
}

TEST(KxFormTest, RelatedFormsAndQueries) {
  Copies C;
  TkxForm& F = C.Main.Form;
  EXPECT_EQ(&F.Forms("LINES"), &C.Sub);
  EXPECT_EQ(&F.FormByIndex(0), &C.Sub);
  // Sub-forms are counted from 0, so with one of them index 1 is already out of range and raises a
  // list error.
  EXPECT_EQ(F.FormCount(), 1);
  EXPECT_THROW(F.FormByIndex(1), EListError);
  try {
    F.Forms("Nope");
    FAIL();
  } catch (const Exception& E) {
    EXPECT_STREQ(E.what(), "Form [Nope] not found");
  }
  EXPECT_EQ(C.Sub.ParentForm(), &F);
  EXPECT_EQ(F.ParentForm(), nullptr);

  auto* Grid = Put<TkxQueryGrid>(F, C.Main.Sheet1, "QG");
  // Grid and query are tied by this Id. The name that scripts use belongs to the query, so the
  // look-up goes from name to query, and from the query's Id to the grid on the form.
  Grid->Id = 77;
  FakeQuery Q;
  Q.Id = 77;
  Q.Name = "Stock";
  C.MainRS.Queries.push_back(&Q);
  EXPECT_EQ(F.Queries("stock"), Grid);
  EXPECT_EQ(F.QueryByIndex(0), Grid);
  EXPECT_EQ(F.QueryCount(), 1);
  try {
    F.Queries("Nope");
    FAIL();
  } catch (const Exception& E) {
    EXPECT_STREQ(E.what(), "Query not found: Nope");
  }
}

TEST(KxFormTest, GotoFormBuildsTheTargetUrl) {
  Copies C;
  TkxForm Customers;
  Customers.Id = 20;
  Customers.FormCaption = "Customers";
  TkxForm OtherLines;
  // Customers is a main form, and OtherLines is a sub-form of it through PId 20. That makes it a
  // form the session knows but that can't be opened by itself from Orders.
  OtherLines.Id = 21;
  OtherLines.PId = 20;
  OtherLines.FormCaption = "Contacts";
  C.Session.Forms = {&Customers, &OtherLines};
  C.MainRS.RecId = 5;

  C.Main.Form.GotoForm("lines", 9, gtoNewTab);
  // A sub-form is reached through its main record: fm is the main form, rec its current record 5,
  // tbl the sub-form, and row the record asked for.
  EXPECT_EQ(C.MainRS.GotoUrl, "?fm=10&rec=5&tbl=11&row=9");
  EXPECT_EQ(C.MainRS.GotoOption, gtoNewTab);
  C.Sub.GotoForm("Lines", 3, gtoDefault); // from the sub-form: its parent's sub-forms
  // Called on the sub-form, the address still starts from the parent: fm is 10 and rec is the
  // parent's record 5.
  EXPECT_EQ(C.SubRS.GotoUrl, "?fm=10&rec=5&tbl=11&row=3");
  C.Main.Form.GotoForm("Customers", 4, gtoReplaceUrl);
  // For a main form the given number is the record itself, so there is no tbl or row part.
  EXPECT_EQ(C.MainRS.GotoUrl, "?fm=20&rec=4");
  // Two failures with different texts: Contacts is known but belongs to another main form, while
  // Nope is not found at all.
  const std::pair<const char*, const char*> Errors[] = {
      {"Contacts", "Unable go to form [Contacts]."}, {"Nope", "Form [Nope] not found"}};
  for (auto& [Name, Text] : Errors) {
    try {
      C.Main.Form.GotoForm(Name, 1, gtoDefault);
      ADD_FAILURE() << Name;
    } catch (const Exception& E) {
      EXPECT_STREQ(E.what(), Text);
    }
  }
  C.Session.Reports["Sales"] = 14;
  C.Main.Form.GotoReport("Sales", gtoNewTab);
  EXPECT_EQ(C.MainRS.GotoUrl, "?rp=14");
  EXPECT_THROW(C.Main.Form.GotoReport("Nope", gtoNewTab), Exception);
}

TEST(KxFormTest, MessageBoxes) {
  Copies C;
  int Clicked = -1;
  // MessageDlg doesn't wait for an answer. It stores the handler on the form and passes title,
  // text and buttons to the record set; the handler runs once a button is reported.
  C.Main.Form.MessageDlg("T", "M", mtConfirmation, {mbYes, mbNo},
                         [&](TkxComponent*, TMsgDlgBtn B) { Clicked = B; });
  EXPECT_EQ(C.MainRS.MsgTitle + C.MainRS.Msg, "TM");
  EXPECT_EQ(C.MainRS.MsgType, mtConfirmation);
  EXPECT_EQ(C.MainRS.MsgButtons, (TMsgDlgButtons{mbYes, mbNo}));
  // Stands in for the user's click by calling the stored handler directly.
  C.Main.Form.OnMsgButtonClick(&C.Main.Form, mbNo);
  EXPECT_EQ(Clicked, mbNo);
  C.Main.Form.MsgBox("T2", "M2");
  EXPECT_EQ(C.MainRS.MsgType, mtWarning);
  EXPECT_EQ(C.MainRS.MsgButtons, TMsgDlgButtons{mbOK});
  // MsgBox takes no handler and clears the earlier one; otherwise its OK button would run the
  // callback of the previous question.
  EXPECT_FALSE(C.Main.Form.OnMsgButtonClick);
}

TEST(KxFormTest, PrintWritesIntoTheSessionCache) {
  Copies C;
  // The variable lets a test run choose its scratch folder; without it, /tmp is used.
  const char* Tmp = std::getenv("KX_TEST_TMP");
  std::filesystem::path Dir = std::filesystem::path(Tmp ? Tmp : "/tmp") / "kx_model_print";
  std::filesystem::create_directories(Dir / "sub");
  // The temporary stream is closed at the end of this statement, so the template is complete on
  // disk before Print looks for it.
  std::ofstream(Dir / "sub" / "invoice.docx") << "x";
  C.Session.Templates = Dir.string() + "/";
  // Old text, to show that Print empties the error string and doesn't just leave it alone.
  std::string Errs = "stale";
  // The template path uses a backslash and the output path mixes both kinds. The folder sub comes
  // from the template, and only the last part of the output path, out.docx, is kept; C:\\docs is
  // dropped.
  std::string Out = C.Main.Form.Print("sub\\invoice.docx", "C:\\docs/out.docx", Errs, true);
  // The document goes where the template is in its folder, under the file
  // name asked for.
  EXPECT_EQ(Out, "/cache/s1/sub/out.docx");
  EXPECT_EQ(Errs, "");
  // The last argument asks for the finished document to be shown, which sets the address. The
  // later calls pass false and leave it empty.
  EXPECT_EQ(C.MainRS.DocUrl, "url:/cache/s1/sub/out.docx");
  EXPECT_EQ(C.MainRS.Log.back(),
            "Print " + Dir.string() + "/sub/invoice.docx -> /cache/s1/sub/out.docx");
  C.MainRS.DocUrl.clear();
  EXPECT_EQ(C.Main.Form.Print("sub/invoice.docx", "", Errs, false), "/cache/s1/sub/invoice.docx");
  // The last part of this path is "..", which is no file name, so the template's name is used, as
  // with an empty argument. The result stays in the cache folder.
  EXPECT_EQ(C.Main.Form.Print("sub/invoice.docx", "../..", Errs, false),
            "/cache/s1/sub/invoice.docx");
  EXPECT_EQ(C.MainRS.DocUrl, "");
  try {
    C.Main.Form.Print("missing.odt", "", Errs, false);
    FAIL();
  } catch (const Exception& E) {
    EXPECT_STREQ(E.what(), "Template [missing.odt] not found.");
  }
  std::filesystem::remove_all(Dir);
}

TEST(KxFormTest, CustomFilterFormNeverDangles) {
  Copies C;
  TkxForm Other;
  Other.Id = 30;
  // The reference to another form counts only while that form has a record set, which Design never
  // gets.
  TkxForm Design; // no record set
  {
    // The inner block ends the life of this record set while the form Other lives on, which is the
    // moment when a kept reference would go stale.
    FakeRecordSet OtherRS(Other, C.Session);
    // Stores the condition, the form it refers to and the flag for the selection condition on the
    // form, and then asks the record set to open.
    C.Main.Form.OpenRecords("[Client] = 1", &Other, true);
    EXPECT_EQ(C.Main.Form.CustomFilter, "[Client] = 1");
    EXPECT_TRUE(C.Main.Form.UseSelectCondition);
    EXPECT_EQ(C.Main.Form.CustomFilterForm(), &Other);
    EXPECT_EQ(C.MainRS.Log.back(), "OpenRecords");
  }
  // Other itself still exists here; the answer is null because its record set is gone.
  EXPECT_EQ(C.Main.Form.CustomFilterForm(), nullptr); // its record set is gone
  C.Main.Form.SetCustomFilterForm(&Design);
  EXPECT_EQ(C.Main.Form.CustomFilterForm(), nullptr);
}

TEST(KxFormTest, DesignFormHasNoScriptOperations) {
  TkxForm F;
  F.Id = 4;
  F.FormCaption = "Design";
  // Moving and appending need a record set, so on a design form they raise. The two queries below
  // have a sensible answer without one and return null.
  EXPECT_THROW(F.MoveFirst(), Exception);
  EXPECT_THROW(F.Append(), Exception);
  EXPECT_EQ(F.ParentForm(), nullptr);
  EXPECT_EQ(F.CustomFilterForm(), nullptr);
  std::string V;
  bool Accept = true;
  // The event must be tested before it is called, because calling an empty std::function throws.
  F.DoPrint(paBeginPrint, "", "", V, Accept); // no handler: nothing happens
  int Calls = 0;
  // Val and Acc are references, so what the handler writes reaches the variables the caller passed
  // to DoPrint.
  F.OnPrint = [&](TkxComponent*, TPrintActionType A, const std::string&, const std::string& Fld,
                  std::string& Val, bool& Acc) {
    ++Calls;
    Val = Fld + std::to_string(A);
    Acc = false;
  };
  F.DoPrint(paPrintField, "src", "Price", V, Accept);
  EXPECT_EQ(Calls, 1);
  // The handler joined the field name and the number of the action: "Price" and 2, the value of
  // paPrintField.
  EXPECT_EQ(V, "Price2");
  EXPECT_FALSE(Accept);
}

} // namespace
} // namespace kx
