// The markup of every control class on a real record of the controls
// design: each class in each editing state, the role's hidden and
// read-only controls, lookups by the role's rights on their source form,
// combo lists, pictures in the session's cache folder, buttons, page
// controls, the chart and pivot boxes, escaped values and the data-state
// input with its tokens.
#include "render/ControlsFixture.h"

#include "SamplePictures.h"
#include "base/Formats.h"
#include "base/RecentStats.h"
#include "data/KxDataSet.h"
#include "data/MetaData.h"
#include "data/Session.h"
#include "db/Fields.h"
#include "model/ElementIds.h"
#include "model/FieldStorage.h"
#include "model/FormManager.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/Pictures.h"
#include "render/HtmlShow.h"
#include "sql/SqlServices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kx {
namespace {

namespace fs = std::filesystem;

// Writes two upper-case digits per byte, high half first, to fill an SQL literal of the form
// x'...'. The loop variable is unsigned char for a reason: where char is signed, a byte such as
// 0x89 would be negative and index outside the digit table. Here it gives D[8] and D[9], so "89".
std::string Hex(const std::string& Bytes) {
  static const char D[] = "0123456789ABCDEF";
  std::string S;
  for (unsigned char C : Bytes) {
    S += D[C >> 4];
    S += D[C & 15];
  }
  return S;
}

// One record page's renderer: a session of the role with one record set.
struct TPage {
  // Declared first and so destroyed last: the renderer below holds plain pointers into this
  // session.
  std::unique_ptr<TSession> S;
  // Not owned by the page. The record set belongs to the session's FormRecordSets, and one test
  // deletes it there, after which this pointer must not be used.
  test::TStatusRecordSet* RS = nullptr;
  THtmlShow H;

  TkxForm& Form() { return *RS->OwnForm(); }
  // Finds a control by its component name. A missing component and one that is not a control both
  // end as a null cast, and the exception carries the name, so a misspelt test case says what it
  // looked for.
  TkxControl& Ctl(const std::string& Name) {
    auto* C = dynamic_cast<TkxControl*>(Form().FindComponent(Name));
    if (!C) throw std::runtime_error("no control " + Name);
    return *C;
  }
  // Renders one control on its own. Tests about the order of controls call H.RenderControls on the
  // whole form instead.
  std::string Render(const std::string& Name) { return H.RenderControl(Ctl(Name)); }
};

// The tests of a suite share one database, while each test opens pages with sessions of their own.
// A test that edits a record must therefore cancel the edit or leave it unsaved, or later tests
// would read changed values.
class ControlMarkup : public ::testing::Test {
protected:
  // The derived fixtures inherit this, and each instantiated group counts as a suite of its own,
  // so the database is built afresh for each group and not once for the whole program.
  static void SetUpTestSuite() {
    // The picture tests below depend on these sizes: 800 by 400 must come out as 160 by 80, 20 by
    // 10 must stay as it is, and 40 by 40 is the stored thumbnail. Change them together.
    Db = new test::TControlsDatabase();
    // Record 1: a large picture with a thumbnail, a badge picture with its
    // thumbnail; record 2: a small picture, a badge without a thumbnail;
    // record 3: bytes no decoder reads.
    Db->Exec("update t2 set f222 = x'" + Hex(test::SolidPicture(800, 400)) +
             "', f222src = 'big.png', f223 = x'" + Hex(test::SolidPicture(60, 60)) +
             "', f223src = 'badge.png', f223thumb = x'" + Hex(test::SolidPicture(40, 40)) +
             "' where id = 1;"
             "update t2 set f222 = x'" +
             Hex(test::SolidPicture(20, 10)) + "', f222src = 'small.png', f223 = x'" +
             Hex(test::SolidPicture(60, 60)) +
             "', f223src = 'badge.png' where id = 2;"
             "update t2 set f222 = x'00112233', f222src = 'broken.png' where id = 3");
  }
  static void TearDownTestSuite() {
    delete Db;
    // Cleared because the next suite stores its own database in the same static pointer.
    Db = nullptr;
  }

  // Opens a record as a given role and connects the renderer to it. Status is handed to the record
  // set directly, so a test can have a record that may not be edited whatever the role's rights
  // are. The defaults fit the common case: an editable record of form 2.
  static std::unique_ptr<TPage> Page(int32_t Role, int64_t RecId, TAccessStatus Status = asOk,
                                     const std::string& Browser = "b1", int32_t FormId = 2) {
    auto P = std::make_unique<TPage>();
    // The running number makes each browser name different, as in "b1-1" and "b1-2", so two pages
    // do not end up in one session, even with the same Browser argument.
    P->S = Db->NewSession(Role, Browser + "-" + std::to_string(++Sessions));
    P->RS = &test::TControlsDatabase::Open(*P->S, FormId, RecId, Status);
    // Both pointers have to be set before the first render call, since the renderer is
    // default-constructed with the page.
    P->H.Session = P->S.get();
    P->H.RecordSet = P->RS;
    return P;
  }

  static test::TControlsDatabase* Db;
  // Counts on across suites and is not set back when the database is rebuilt.
  static int Sessions;
};
test::TControlsDatabase* ControlMarkup::Db = nullptr;
int ControlMarkup::Sessions = 0;

// Class bodies of the fixture: c0 is the first class a page makes.
struct TMarkupCase {
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores
  // and must be unique within its table.
  const char* Name;
  // In the cases below role 1 sees and edits everything it is tried on. Role 2 may not see
  // edSecret, lblTotal and TabSheet2 and may not edit edLocked. Roles 3, 4 and 5 differ from role
  // 1 in their rights on the lookup's source form.
  int32_t Role;
  int64_t RecId;
  TAccessStatus Status;
  // The component's name in the form design, not the f-number that the markup uses as id.
  const char* Control;
  std::function<void(TPage&)> Prepare; // may be empty
  // The complete markup, compared character by character, so double spaces and the order of
  // attributes count as well.
  const char* Expected;
};

// Lets a failing case show up by name, for example Controls/FieldMarkup.IsExact/CalcEmpty, where a
// bare index would say little.
std::string CaseName(const ::testing::TestParamInfo<TMarkupCase>& I) {
  return I.param.Name;
}

// One test body for several tables: each INSTANTIATE_TEST_SUITE_P below feeds it another array.
class FieldMarkup : public ControlMarkup, public ::testing::WithParamInterface<TMarkupCase> {};

TEST_P(FieldMarkup, IsExact) {
  const TMarkupCase& C = GetParam();
  auto P = Page(C.Role, C.RecId, C.Status);
  // Runs after the record is open and before anything is rendered, so its changes are made to the
  // live form and not overwritten by opening.
  if (C.Prepare) C.Prepare(*P);
  EXPECT_EQ(P->Render(C.Control), C.Expected);
}

// Works for a single control and for a container. Several cases disable GroupBox1 and then expect
// the controls inside it to be written as disabled.
void Disable(TPage& P, const char* Name) {
  P.Ctl(Name).SetEnabled(false);
}

// The cases separate four kinds of refusal. A record that may not be edited gives readonly without
// onchange, though a check box gets disabled instead. A disabled edit box keeps its onchange. A
// control hidden by script is still written in full, with display:none. A control hidden from the
// role leaves only an empty div of the same place and size, without name or value. The tabindex is
// 0 only in EditEditable, because only there does Prepare list the control in TabStops.
const TMarkupCase FieldCases[] = {
    {"EditEditable", 1, 1, asOk, "Edit1", [](TPage& P) { P.H.TabStops = {&P.Ctl("Edit1")}; },
     "<input class=\"c0\" name=f201 id=f201 aria-labelledby=Label1 type=text value=\"W"
     "idget\" style=\"position:absolute;left:100px;top:10px;width:180px;height:25px;\""
     " tabindex=0 onchange=\"fieldChange(this)\" >"},
    {"EditRecordNotEditable", 1, 1, asCantEdit, "Edit1", nullptr,
     "<input class=\"c0\" name=f201 id=f201 aria-labelledby=Label1 type=text value=\"W"
     "idget\" style=\"position:absolute;left:100px;top:10px;width:180px;height:25px;\""
     " tabindex=-1 readonly >"},
    {"EditHiddenByScript", 1, 1, asOk, "Edit1", [](TPage& P) { P.Ctl("Edit1").Hide(); },
     "<input class=\"c0\" name=f201 id=f201 aria-labelledby=Label1 type=text value=\"W"
     "idget\" style=\"position:absolute;left:100px;top:10px;width:180px;height:25px;di"
     "splay:none;\" tabindex=-1 onchange=\"fieldChange(this)\" >"},
    {"EditDisabledOwn", 1, 1, asOk, "Edit1", [](TPage& P) { Disable(P, "Edit1"); },
     "<input class=\"c0\" name=f201 id=f201 aria-labelledby=Label1 disabled  type=text"
     " value=\"Widget\" style=\"position:absolute;left:100px;top:10px;width:180px;heig"
     "ht:25px;\" tabindex=-1 onchange=\"fieldChange(this)\" >"},
    {"EditRoleHidden", 2, 1, asOk, "edSecret", nullptr,
     "<div class=dummy style=\"border:1px solid;position:absolute;left:100px;top:40px;"
     "width:180px;height:25px;\"></div>"},
    {"EditRoleMayNotEdit", 2, 1, asOk, "edLocked", nullptr,
     "<input class=\"c0\" name=f203 id=f203 aria-label=\"Locked\" type=text value=\"fi"
     "xed\" style=\"position:absolute;left:100px;top:70px;width:180px;height:25px;\" t"
     "abindex=-1 readonly >"},
    {"CalcFormatted", 1, 1, asOk, "CalcEdit1", nullptr,
     "<input class=\"c0\" name=f205 id=f205 aria-label=\"Amount\" type=text value=\"1 "
     "234,50\" style=\"position:absolute;left:100px;top:100px;width:120px;height:25px;"
     "\" tabindex=-1 onchange=\"fieldChange(this)\" >"},
    {"CalcEmpty", 1, 2, asOk, "CalcEdit1", nullptr,
     "<input class=\"c0\" name=f205 id=f205 aria-label=\"Amount\" type=text value=\"\""
     " style=\"position:absolute;left:100px;top:100px;width:120px;height:25px;\" tabin"
     "dex=-1 onchange=\"fieldChange(this)\" >"},
    {"CalcExpressionNotEditable", 1, 1, asOk, "CalcEdit2", nullptr,
     "<input class=\"c0\" name=f206 id=f206 aria-label=\"Double\" type=text value=\"\""
     " style=\"position:absolute;left:100px;top:130px;width:120px;height:25px;\" tabin"
     "dex=-1 readonly >"},
    {"CalcExpressionEditable", 1, 1, asOk, "CalcEdit3", nullptr,
     "<input class=\"c0\" name=f207 id=f207 aria-label=\"Adjusted\" type=text value=\""
     "\" style=\"position:absolute;left:100px;top:160px;width:120px;height:25px;\" tab"
     "index=-1 onchange=\"fieldChange(this)\" >"},
    {"DateWithButton", 1, 1, asOk, "DateEdit1", nullptr,
     "<input class=\"c0\" name=f208 id=f208 aria-label=\"Since\" type=text value=\"15."
     "03.2024\" style=\"position:absolute;left:100px;top:190px;width:120px;height:25px"
     ";\" tabindex=-1 onchange=\"fieldChange(this)\" ><button class=editbn type=button"
     " style=\"position: absolute; left: 220px; top: 190px; width: 25px; height: 25px;"
     " padding: 0px;\" aria-label=\"Choose a date\" onclick=\"showCalendar(this)\"><img"
     " src=\"/img/calendar.svg\" alt=\"\"></button>"},
    {"DateReadOnlyButton", 1, 1, asCantEdit, "DateEdit1", nullptr,
     "<input class=\"c0\" name=f208 id=f208 aria-label=\"Since\" type=text value=\"15."
     "03.2024\" style=\"position:absolute;left:100px;top:190px;width:120px;height:25px"
     ";\" tabindex=-1 readonly ><button class=editbn type=button style=\"position: abs"
     "olute; left: 220px; top: 190px; width: 25px; height: 25px; padding: 0px;\" aria-"
     "label=\"Choose a date\" disabled><img src=\"/img/calendar.svg\" alt=\"\"></button"
     ">"},
    {"DateHideButton", 1, 1, asOk, "DateEdit2", nullptr,
     "<input class=\"c0\" name=f209 id=f209 aria-label=\"Until\" type=text value=\"\" "
     "style=\"position:absolute;left:100px;top:220px;width:120px;height:25px;\" tabind"
     "ex=-1 onchange=\"fieldChange(this)\" >"},
    {"TimeWithButton", 1, 1, asOk, "TimeEdit1", nullptr,
     "<input class=\"c0\" name=f210 id=f210 aria-label=\"Call at\" type=text value=\"1"
     "4:30:00\" style=\"position:absolute;left:100px;top:250px;width:120px;height:25px"
     ";\" tabindex=-1 onchange=\"fieldChange(this)\" ><button class=editbn type=button"
     " style=\"position: absolute; left: 220px; top: 250px; width: 25px; height: 25px;"
     " padding: 0px;\" aria-label=\"Choose a time\" onclick=\"showTime(this)\"><img sr"
     "c=\"/img/time.svg\" alt=\"\"></button>"},
    {"TimeReadOnlyButton", 1, 1, asCantEdit, "TimeEdit1", nullptr,
     "<input class=\"c0\" name=f210 id=f210 aria-label=\"Call at\" type=text value=\"1"
     "4:30:00\" style=\"position:absolute;left:100px;top:250px;width:120px;height:25px"
     ";\" tabindex=-1 readonly ><button class=editbn type=button style=\"position: abs"
     "olute; left: 220px; top: 250px; width: 25px; height: 25px; padding: 0px;\" aria-"
     "label=\"Choose a time\" disabled><img src=\"/img/time.svg\" alt=\"\"></button>"},
    {"TimeDisabledGroupBox", 1, 1, asOk, "tmFrozen", [](TPage& P) { Disable(P, "GroupBox1"); },
     "<input class=\"c0\" name=f232 id=f232 aria-label=\"Frozen time\" type=text value"
     "=\"\" style=\"position:absolute;left:200px;top:10px;width:100px;height:25px;\" t"
     "abindex=-1 disabled  onchange=\"fieldChange(this)\" ><button class=editbn type=b"
     "utton style=\"position: absolute; left: 300px; top: 10px; width: 25px; height: 2"
     "5px; padding: 0px;\" aria-label=\"Choose a time\" disabled><img src=\"/img/time."
     "svg\" alt=\"\"></button>"},
    {"EditDisabledGroupBox", 1, 1, asOk, "edFrozen", [](TPage& P) { Disable(P, "GroupBox1"); },
     "<input class=\"c0\" name=f230 id=f230 aria-label=\"Frozen\" disabled  type=text "
     "value=\"cold\" style=\"position:absolute;left:10px;top:10px;width:150px;height:2"
     "5px;\" tabindex=-1 onchange=\"fieldChange(this)\" >"},
    {"MemoEditable", 1, 1, asOk, "Memo1", nullptr,
     "<textarea class=\"c0\" name=f211 id=f211 aria-label=\"Notes\" style=\"position:a"
     "bsolute;left:300px;top:40px;width:200px;height:60px;\" tabindex=-1 maxlength=200"
     " onchange=\"fieldChange(this)\" >line one</textarea>"},
    {"MemoReadOnlyNoMaxLength", 1, 1, asCantEdit, "Memo1", nullptr,
     "<textarea class=\"c0\" name=f211 id=f211 aria-label=\"Notes\" style=\"position:a"
     "bsolute;left:300px;top:40px;width:200px;height:60px;\" tabindex=-1 readonly >lin"
     "e one</textarea>"},
    {"CheckBoxTicked", 1, 1, asOk, "CheckBox1", nullptr,
     "<span class=\"checkbox c0\" style=\"position:absolute;left:300px;top:110px;width"
     ":150px;height:21px;\"><input type=checkbox name=f212 id=f212 aria-label=\"Active"
     "\" onchange=\"fieldChange(this)\" value=\"1\" checked tabindex=-1>Active</span>"},
    {"CheckBoxUnticked", 1, 2, asOk, "CheckBox1", nullptr,
     "<span class=\"checkbox c0\" style=\"position:absolute;left:300px;top:110px;width"
     ":150px;height:21px;\"><input type=checkbox name=f212 id=f212 aria-label=\"Active"
     "\" onchange=\"fieldChange(this)\" value=\"0\" tabindex=-1>Active</span>"},
    {"CheckBoxNull", 1, 3, asOk, "CheckBox1", nullptr,
     "<span class=\"checkbox c0\" style=\"position:absolute;left:300px;top:110px;width"
     ":150px;height:21px;\"><input type=checkbox name=f212 id=f212 aria-label=\"Active"
     "\" onchange=\"fieldChange(this)\" value=\"\" tabindex=-1>Active</span>"},
    {"CheckBoxReadOnly", 1, 1, asCantEdit, "CheckBox1", nullptr,
     "<span class=\"checkbox c0\" style=\"position:absolute;left:300px;top:110px;width"
     ":150px;height:21px;\"><input type=checkbox name=f212 id=f212 aria-label=\"Active"
     "\" disabled  value=\"1\" checked tabindex=-1>Active</span>"},
    {"CheckBoxDisabledGroupBox", 1, 1, asOk, "cbFrozen", [](TPage& P) { Disable(P, "GroupBox1"); },
     "<span class=\"checkbox c0\" style=\"position:absolute;left:10px;top:40px;width:1"
     "50px;height:21px;\"><input type=checkbox name=f231 id=f231 aria-label=\"Frozen b"
     "ox\" disabled  value=\"0\" tabindex=-1>Frozen box</span>"},
    {"CounterReadOnly", 1, 1, asOk, "Counter1", nullptr,
     "<input class=\"c0\" name=f213 id=f213 aria-label=\"No\" type=text value=\"7\" st"
     "yle=\"position:absolute;left:300px;top:140px;width:100px;height:25px;\" tabindex"
     "=-1 readonly >"},
    {"CounterEditableDisabled", 1, 1, asOk, "Counter2", [](TPage& P) { Disable(P, "Counter2"); },
     "<input class=\"c0\" name=f214 id=f214 aria-label=\"Seq\" type=text value=\"8\" s"
     "tyle=\"position:absolute;left:300px;top:170px;width:100px;height:25px;\" tabinde"
     "x=-1 disabled  onchange=\"fieldChange(this)\" >"},
    {"RecordId", 1, 1, asOk, "RecordId1", nullptr,
     "<input class=\"c0\" name=f215 id=f215 aria-label=\"Code\" type=text value=\"1\" "
     "style=\"position:absolute;left:300px;top:200px;width:100px;height:25px;\" tabind"
     "ex=-1 readonly>"},
    {"ObjectField", 1, 1, asOk, "ObjectField1", nullptr,
     "<input class=\"c0\" name=f218 id=f218 aria-label=\"Source city\" type=text value"
     "=\"Lyon\" style=\"position:absolute;left:300px;top:290px;width:180px;height:25px"
     ";\" tabindex=-1 readonly>"},
    {"LabelDesign", 1, 1, asOk, "Label1", nullptr,
     "<span id=Label1 class=\"c0\" style=\"position:absolute;left:10px;top:14px;\">Name</span>"},
    {"LabelMultiLine", 1, 1, asOk, "Label1",
     [](TPage& P) { P.Ctl("Label1").SetCaption("Two\nlines & <b>"); },
     "<span id=Label1 class=\"c0\" style=\"position:absolute;left:10px;top:14px;\">Two<br>lines "
     "&amp; &lt;b&gt;</span>"},
    {"LabelCalculated", 1, 1, asOk, "lblTotal",
     [](TPage& P) {
       // The angle brackets must become entities and the opening square bracket &#91;, so the text
       // can form neither a tag nor a [content] placeholder. The closing bracket alone does no
       // harm and stays.
       P.Ctl("lblTotal").SetCaption("<script>[content]");
       // An unescaped quote would end the fieldname attribute early. The cast to a reference
       // throws if the control is not a label, so a changed design fails loudly.
       dynamic_cast<TkxLabel&>(P.Ctl("lblTotal")).FieldName = "To\"tal";
     },
     "<span id=lblTotal class=\"c0\" style=\"position:absolute;left:300px;top:14px;"
     "text-align:right;\" fieldname=\"To&quot;tal\">&lt;script&gt;&#91;content]</span>"},
    {"LabelCentred", 1, 1, asOk, "Label1",
     [](TPage& P) {
       // Alignment and hiding are set together to pin down their order in the style text:
       // text-align first, display:none last.
       dynamic_cast<TkxLabel&>(P.Ctl("Label1")).Alignment = taCenter;
       P.Ctl("Label1").Hide();
     },
     "<span id=Label1 class=\"c0\" style=\"position:absolute;left:10px;top:14px;"
     "text-align:center;display:none;\">Name</span>"},
    {"LabelRoleHidden", 2, 1, asOk, "lblTotal", nullptr,
     "<div class=dummy style=\"border:1px solid;position:absolute;left:300px;top:14px;\"></div>"},
};
// The prefix is needed because FieldMarkup is instantiated twice. It keeps the two sets of test
// names apart.
INSTANTIATE_TEST_SUITE_P(Controls, FieldMarkup, ::testing::ValuesIn(FieldCases), CaseName);

// Lookups by the role's rights on the source form (none, see, see and
// edit, all three), read-only ones and one without list and button.
const TMarkupCase ListCases[] = {
    {"LookupAccess3", 1, 1, asOk, "Lookup1", nullptr,
     "<input type=hidden name=f216 value=\"1\" onchange=\"fieldChange(this)\"><input t"
     "ype=text class=\"lcbx c0\" id=f216 aria-label=\"Source\" role=combobox aria-haspopup=listbox "
     "aria-expanded=false data-fm=1 data-access=3"
     " style=\"position: absolute; left: 300px; top: 230px; width: 180px; height: 25px"
     ";\" tabindex=-1 readonly value=\"Acme\" extra-width=40 onclick=\"showList()\" on"
     "keydown=\"lcbxKeyDown()\"><button class=cbxbn type=button aria-label=\"Open the "
     "list\"  style=\"position: absolute; left: 480px; top: 230px; width: 18px; height"
     ": 25px;\" tabindex=-1 onclick=\"showList()\"><i></i></button>"},
    {"LookupAccess0", 3, 1, asOk, "Lookup1", nullptr,
     "<input type=hidden name=f216 value=\"1\" onchange=\"fieldChange(this)\"><input t"
     "ype=text class=\"lcbx c0\" id=f216 aria-label=\"Source\" role=combobox aria-haspopup=listbox "
     "aria-expanded=false"
     " style=\"position: absol"
     "ute; left: 300px; top: 230px; width: 180px; height: 25px;\" tabindex=-1 readonly"
     " value=\"Acme\" extra-width=40 onclick=\"showList()\" onkeydown=\"lcbxKeyDown()"
     "\"><button class=cbxbn type=button aria-label=\"Open the list\"  style=\"positio"
     "n: absolute; left: 480px; top: 230px; width: 18px; height: 25px;\" tabindex=-1 o"
     "nclick=\"showList()\"><i></i></button>"},
    {"LookupAccess1", 4, 1, asOk, "Lookup1", nullptr,
     "<input type=hidden name=f216 value=\"1\" onchange=\"fieldChange(this)\"><input t"
     "ype=text class=\"lcbx c0\" id=f216 aria-label=\"Source\" role=combobox aria-haspopup=listbox "
     "aria-expanded=false data-fm=1 data-access=1"
     " style=\"position: absolute; left: 300px; top: 230px; width: 180px; height: 25px"
     ";\" tabindex=-1 readonly value=\"Acme\" extra-width=40 onclick=\"showList()\" on"
     "keydown=\"lcbxKeyDown()\"><button class=cbxbn type=button aria-label=\"Open the "
     "list\"  style=\"position: absolute; left: 480px; top: 230px; width: 18px; height"
     ": 25px;\" tabindex=-1 onclick=\"showList()\"><i></i></button>"},
    {"LookupAccess2", 5, 1, asOk, "Lookup1", nullptr,
     "<input type=hidden name=f216 value=\"1\" onchange=\"fieldChange(this)\"><input t"
     "ype=text class=\"lcbx c0\" id=f216 aria-label=\"Source\" role=combobox aria-haspopup=listbox "
     "aria-expanded=false data-fm=1 data-access=2"
     " style=\"position: absolute; left: 300px; top: 230px; width: 180px; height: 25px"
     ";\" tabindex=-1 readonly value=\"Acme\" extra-width=40 onclick=\"showList()\" on"
     "keydown=\"lcbxKeyDown()\"><button class=cbxbn type=button aria-label=\"Open the "
     "list\"  style=\"position: absolute; left: 480px; top: 230px; width: 18px; height"
     ": 25px;\" tabindex=-1 onclick=\"showList()\"><i></i></button>"},
    {"LookupReadOnly", 1, 1, asCantEdit, "Lookup1", nullptr,
     "<input type=hidden name=f216 value=\"1\" onchange=\"fieldChange(this)\"><input t"
     "ype=text class=\"lcbx c0\" id=f216 aria-label=\"Source\" style=\"position: absol"
     "ute; left: 300px; top: 230px; width: 180px; height: 25px;\" tabindex=-1 readonly"
     " value=\"Acme\"><button class=cbxbn type=button aria-label=\"Open the list\"  st"
     "yle=\"position: absolute; left: 480px; top: 230px; width: 18px; height: 25px;\" "
     "tabindex=-1><i></i></button>"},
    {"LookupNoListNoButton", 1, 1, asOk, "Lookup2", nullptr,
     "<input type=hidden name=f217 value=\"2\" onchange=\"fieldChange(this)\"><input t"
     "ype=text class=\"lcbx c0\" id=f217 aria-label=\"Fixed source\" style=\"position:"
     " absolute; left: 300px; top: 260px; width: 180px; height: 25px;\" tabindex=-1 re"
     "adonly value=\"&lt;b&gt;Bold&lt;/b&gt; &amp; Co\"><span></span>"},
    {"ComboFixedChooseOnly", 1, 1, asOk, "Combo1", nullptr,
     "<input type=text class=\"fcbx c0\" name=f219 id=f219 aria-label=\"Colour\" role=combobox "
     "aria-expanded=false aria-haspopup=listbox"
     " style"
     "=\"position: absolute; left: 520px; top: 10px; width: 132px; height: 25px;\" tab"
     "index=-1 value=\"Green\" maxlength=20 onchange=\"fieldChange(this)\"  readonly o"
     "nclick=\"showFixedList()\" onkeydown=\"fixedCbxKeyDown()\"><button class=cbxbn t"
     "ype=button aria-label=\"Open the list\"  onchange=\"fieldChange(this)\"  style="
     "\"position: absolute; left: 652px; top: 10px; width: 18px; height: 25px;\" tabin"
     "dex=-1 onclick=\"showFixedList()\"><i></i></button><div id=f219l class=listcbx s"
     "tyle=\"position: absolute; left: 520px; top: 35px; width: 150px; overflow-x: hid"
     "den; overflow-y: scroll; border: 1px solid black; background: white; visibility:"
     " hidden;\"><table class=list><colgroup><col width=100%></colgroup><tr><td>Red</t"
     "d></tr><tr><td>Green</td></tr><tr><td>Blue &amp; &lt;i&gt;&#91;x]</td></tr></tab"
     "le></div>"},
    {"ComboFixedTyped", 1, 1, asOk, "Combo2", nullptr,
     "<input type=text class=\"cbx c0\" name=f220 id=f220 aria-label=\"Size\" role=combobox "
     "aria-expanded=false aria-autocomplete=list"
     " style=\""
     "position: absolute; left: 520px; top: 40px; width: 132px; height: 25px;\" tabind"
     "ex=-1 value=\"Small\" maxlength=20 onchange=\"fieldChange(this)\"  onkeydown=\"f"
     "ixedCbxKeyDown()\"><button class=cbxbn type=button aria-label=\"Open the list\" "
     " onchange=\"fieldChange(this)\"  style=\"position: absolute; left: 652px; top: 4"
     "0px; width: 18px; height: 25px;\" tabindex=-1 onclick=\"showFixedList()\"><i></i"
     "></button><div id=f220l class=listcbx style=\"position: absolute; left: 520px; t"
     "op: 65px; width: 150px; overflow-x: hidden; overflow-y: scroll; border: 1px soli"
     "d black; background: white; visibility: hidden;\"><table class=list><colgroup><c"
     "ol width=100%></colgroup><tr><td>Small</td></tr><tr><td empty>&nbsp;</td></tr><t"
     "r><td>Large</td></tr></table></div>"},
    {"ComboSourced", 1, 1, asOk, "Combo3", nullptr,
     "<input type=text class=\"cbx c0\" name=f221 id=f221 aria-label=\"Town\" role=combobox "
     "aria-expanded=false aria-autocomplete=list"
     " style=\""
     "position: absolute; left: 520px; top: 70px; width: 132px; height: 25px;\" tabind"
     "ex=-1 value=\"Lyon\" maxlength=40 onchange=\"fieldChange(this)\"  onkeydown=\"cb"
     "xKeyDown()\"><button class=cbxbn type=button aria-label=\"Open the list\"  oncha"
     "nge=\"fieldChange(this)\"  style=\"position: absolute; left: 652px; top: 70px; w"
     "idth: 18px; height: 25px;\" tabindex=-1 onclick=\"showList()\"><i></i></button>"},
    {"ComboReadOnly", 1, 1, asCantEdit, "Combo1", nullptr,
     "<input type=text class=\"fcbx c0\" name=f219 id=f219 aria-label=\"Colour\" style"
     "=\"position: absolute; left: 520px; top: 10px; width: 132px; height: 25px;\" tab"
     "index=-1 value=\"Green\" readonly ><button class=cbxbn type=button aria-label=\""
     "Open the list\"  readonly  style=\"position: absolute; left: 652px; top: 10px; w"
     "idth: 18px; height: 25px;\" tabindex=-1><i></i></button>"},
    {"ComboDisabled", 1, 1, asOk, "Combo3", [](TPage& P) { Disable(P, "Combo3"); },
     "<input type=text class=\"cbx c0\" name=f221 id=f221 aria-label=\"Town\" role=combobox "
     "aria-expanded=false aria-autocomplete=list"
     " disabled"
     "  style=\"position: absolute; left: 520px; top: 70px; width: 132px; height: 25px"
     ";\" tabindex=-1 value=\"Lyon\" maxlength=40 onchange=\"fieldChange(this)\"  onke"
     "ydown=\"cbxKeyDown()\"><button class=cbxbn type=button aria-label=\"Open the lis"
     "t\"  onchange=\"fieldChange(this)\"  style=\"position: absolute; left: 652px; to"
     "p: 70px; width: 18px; height: 25px;\" tabindex=-1 disabled  onclick=\"showList()"
     "\"><i></i></button>"},
};
// Runs the same exact comparison over the list controls. The places follow from the design: a
// combo of 150 keeps its button inside, 132 for the input and 18 for the button, so 520 + 132 =
// 652. A lookup puts the button behind its full width, 300 + 180 = 480. Without rights on the
// source form, data-fm and data-access are left out, but the list still opens.
INSTANTIATE_TEST_SUITE_P(Lists, FieldMarkup, ::testing::ValuesIn(ListCases), CaseName);

// Files, static pictures, shapes, buttons, the chart and the pivot box.
const TMarkupCase OtherCases[] = {
    {"FileEditable", 1, 1, asOk, "File1", nullptr,
     "<input class=\"c0\" name=f225 id=f225 aria-label=\"Contract\" type=text value=\""
     "contract.pdf\" style=\"position:absolute;left:520px;top:100px;width:120px;height"
     ":25px;\" tabindex=-1 readonly><button class=editbn type=button style=\"left: 642"
     "px; top: 100px; width: 25px; height: 25px; position: absolute; padding: 0px;\" a"
     "ria-label=\"Contract: file\" aria-haspopup=menu aria-expanded=false "
     "onclick=\"showFileMenu(225)\"><im"
     "g src=\"/img/file.svg\" alt="
     "\"\"></button>"},
    {"FileReadOnly", 1, 1, asCantEdit, "File1", [](TPage& P) { Disable(P, "File1"); },
     "<input class=\"c0\" name=f225 id=f225 aria-label=\"Contract\" type=text value=\""
     "contract.pdf\" style=\"position:absolute;left:520px;top:100px;width:120px;height"
     ":25px;\" tabindex=-1 disabled  readonly file-readonly><button class=editbn type="
     "button style=\"left: 642px; top: 100px; width: 25px; height: 25px; position: abs"
     "olute; padding: 0px;\" aria-label=\"Contract: file\" aria-haspopup=menu aria-expanded=false "
     "di"
     "sabled onclick=\"showFileMenu(225)"
     "\"><img src=\"/img/file.svg\" alt=\"\"></button>"},
    {"ImageNoFit", 1, 1, asOk, "imgPlain", nullptr,
     "<img id=imgPlain class=\"c0\" style=\"position:absolute;left:520px;top:170px;wid"
     "th:40px;height:40px;\" src=\"/cache/controls-ID/img/logo.png\" alt=\"\">"},
    {"ImageCentred", 1, 1, asOk, "imgCenter", nullptr,
     "<img id=imgCenter class=\"c0\" style=\"position:absolute;left:570px;top:170px;wi"
     "dth:40px;height:40px;\" src=\"/cache/controls-ID/img/logo.png\" alt=\"\">"},
    {"ImageKeepSize", 1, 1, asOk, "imgKeep", nullptr,
     "<img id=imgKeep class=\"c0\" style=\"position:absolute;left:620px;top:170px;widt"
     "h:40px;height:40px;\" src=\"/cache/controls-ID/img/logo.png\" alt=\"\">"},
    {"ImageProportionalNameEncoded", 1, 1, asOk, "imgFit",
     [](TPage& P) { P.Ctl("imgFit").SetEnabled(false); },
     "<img id=imgFit class=\"c0\" style=\"position:absolute;left:670px;top:170px;width"
     ":40px;height:40px;\" disabled src=\"/cache/controls-ID/img/my%20logo.png\" alt="
     "\"\">"},
    {"Shape", 1, 1, asOk, "Shape1", [](TPage& P) { P.Ctl("Shape1").Hide(); },
     "<img id=Shape1 style=\"position:absolute;left:520px;top:130px;width:40px;height:"
     "30px;display:none;\" src=\"/cache/controls-ID/eimg/2Shape1.png\" alt=\"\">"},
    {"ButtonAppImage", 1, 1, asOk, "bnImage", nullptr,
     "<button id=bnImage type=button class=\"c0 bn\" style=\"position:absolute;left:52"
     "0px;top:230px;width:40px;height:30px;\" tabindex=-1 onclick=\"bnClick('bnImage')"
     "\"><img src=\"/cache/controls-ID/img/logo.png\" alt=\"bnImage\"></button>"},
    {"ButtonGlyph", 1, 1, asOk, "bnGlyph",
     [](TPage& P) { dynamic_cast<TkxButton&>(P.Ctl("bnGlyph")).HasGlyph = true; },
     "<button id=bnGlyph type=button class=\"c0 bn\" style=\"position:absolute;left:57"
     "0px;top:230px;width:40px;height:30px;\" tabindex=-1 onclick=\"bnClick('bnGlyph')"
     "\"><img src=\"/cache/controls-ID/eimg/2bnGlyph.png\" alt=\"bnGlyph\"></button>"},
    {"ButtonCaptionDisabled", 1, 1, asOk, "bnCaption", [](TPage& P) { Disable(P, "bnCaption"); },
     "<button id=bnCaption type=button class=\"c0 bn\" style=\"position:absolute;left:620px;"
     "top:230px;width:80px;height:30px;\" tabindex=-1 disabled  "
     "onclick=\"bnClick('bnCaption')\"><span>Run</span></button>"},
    {"ButtonNothing", 1, 1, asOk, "bnNothing", nullptr,
     "<button id=bnNothing type=button class=\"c0 bn\" style=\"position:absolute;left:710px;"
     "top:230px;width:40px;height:30px;\" tabindex=-1 "
     "onclick=\"bnClick('bnNothing')\"></button>"},
    {"Chart", 1, 1, asOk, "Chart1", nullptr,
     "<div id=Chart1 class=chart style=\"position:absolute;left:520px;top:270px;width:100px;"
     "height:60px;\"></div>"},
    {"PivotWithoutQuery", 1, 1, asOk, "Pivot1", [](TPage& P) { Disable(P, "Pivot1"); },
     "<div class=pgrid id=pgrid9 style=\"position:absolute;left:630px;top:270px;width:100px;"
     "height:60px;\" disabled ></div>"},
};

// A class of its own because its test body treats the markup before comparing. The parameter type
// and the page helper come from the base classes.
class OtherMarkup : public FieldMarkup {};

TEST_P(OtherMarkup, IsExact) {
  const TMarkupCase& C = GetParam();
  auto P = Page(C.Role, C.RecId, C.Status);
  if (C.Prepare) C.Prepare(*P);
  // The design's cache folder carries a random id: the expected texts say ID.
  std::string Meta = P->S->MetaData()->CachePath(true);
  std::string Html = P->Render(C.Control);
  // Ends with a slash because the path it stands in for does too. The expected texts go straight
  // on with img/ or eimg/.
  std::string Id = "/cache/controls-ID/";
  // Searches from the start again after each replacement, so every occurrence is changed. The loop
  // ends only if Meta is not empty and does not occur inside Id, otherwise find would succeed for
  // ever.
  for (size_t At; (At = Html.find(Meta)) != std::string::npos;)
    Html.replace(At, Meta.size(), Id);
  EXPECT_EQ(Html, C.Expected);
}
INSTANTIATE_TEST_SUITE_P(Controls, OtherMarkup, ::testing::ValuesIn(OtherCases), CaseName);

// --- page controls ---

TEST_F(ControlMarkup, PageControlShowsTheActiveSheetAndKeepsEveryPosition) {
  // The number in each tab's onclick is the sheet's position, so no position may drop out. Only
  // the active tab has aria-selected=true and tabindex=0. The other sheets are hidden by style but
  // keep their inputs with names and values, so f241 and f242 are still part of the page.
  auto P = Page(1, 1);
  // Tab 2 must still be written, with display:none, and its sheet with it.
  P->Ctl("TabSheet3").SetVisible(false); // TabVisible off: the tab hides, the sheet stays
  EXPECT_EQ(
      P->Render("PageControl1"),
      "<div class=\"pages c0\" id=PageControl1 data-tabindex=0 style=\"position: "
      "absolute; left: 10px; top: 470px; width: 500px; height: 150px;\"><div "
      "class=tabsheets role=tablist><span class=sel id=TabSheet1-tab role=tab aria-selected=true "
      "tabindex=0 aria-controls=TabSheet1 "
      "onclick=\"pagecontrol_tabclick('PageControl1',0)\">General</span><span id=TabSheet2-tab "
      "role=tab "
      "aria-selected=false tabindex=-1 aria-controls=TabSheet2 "
      "onclick=\"pagecontrol_tabclick('PageControl1',1)\">Secret</span><span "
      "style=\"display:none;\" id=TabSheet3-tab role=tab aria-selected=false tabindex=-1 "
      "aria-controls=TabSheet3 onclick=\"pagecontrol_tabclick('PageControl1',2)\">Later"
      "</span></div><div class=tabsarea><div id=TabSheet1 class=\"tabsheet c0\" "
      "role=tabpanel aria-labelledby=TabSheet1-tab><input "
      "class=\"c0\" name=f240 id=f240 aria-label=\"General\" type=text value=\"gen\" "
      "style=\"position:absolute;left:10px;top:10px;width:150px;height:25px;\" "
      "tabindex=-1 onchange=\"fieldChange(this)\" ></div><div id=TabSheet2 "
      "style=\"display: none;\" class=\"tabsheet c0\" role=tabpanel "
      "aria-labelledby=TabSheet2-tab><input class=\"c0\" name=f241 "
      "id=f241 aria-label=\"Hidden\" type=text value=\"hid\" "
      "style=\"position:absolute;left:10px;top:10px;width:150px;height:25px;\" "
      "tabindex=-1 onchange=\"fieldChange(this)\" ></div><div id=TabSheet3 "
      "style=\"display: none;\" class=\"tabsheet c0\" role=tabpanel "
      "aria-labelledby=TabSheet3-tab><input class=\"c0\" name=f242 id=f242 aria-label=\"Later\" "
      "type=text value=\"lat\" "
      "style=\"position:absolute;left:10px;top:10px;width:150px;height:25px;\" "
      "tabindex=-1 onchange=\"fieldChange(this)\" ></div></div></div>");
}

// A sheet forbidden to the role leaves an empty hidden span in the strip and an empty hidden div
// in the area. These hold position 1, so the Later tab still calls with 2, while nothing of the
// sheet's name, caption or fields reaches the page.
TEST_F(ControlMarkup, PageControlLeavesOutTheSheetTheRoleMayNotSee) {
  auto P = Page(2, 1);
  // The record set moved the index off the forbidden sheet; a script may
  // put it back, and then no sheet shows.
  dynamic_cast<TkxPageControl&>(P->Ctl("PageControl1")).SetActivePageIndex(1);
  EXPECT_EQ(P->Render("PageControl1"),
            "<div class=\"pages c0\" id=PageControl1 data-tabindex=1 style=\"position: "
            "absolute; left: 10px; top: 470px; width: 500px; height: 150px;\"><div "
            // No tab is chosen: the first shown one is the strip's keyboard stop.
            "class=tabsheets role=tablist><span id=TabSheet1-tab role=tab aria-selected=false "
            "tabindex=0 "
            "aria-controls=TabSheet1 "
            "onclick=\"pagecontrol_tabclick('PageControl1',0)\">General</span><span "
            "style=\"display:none;\"></span><span id=TabSheet3-tab role=tab aria-selected=false "
            "tabindex=-1 "
            "aria-controls=TabSheet3 "
            "onclick=\"pagecontrol_tabclick('PageControl1',2)\">Later</span></div><div "
            "class=tabsarea><div id=TabSheet1 style=\"display: none;\" class=\"tabsheet "
            "c0\" role=tabpanel aria-labelledby=TabSheet1-tab><input class=\"c0\" name=f240 "
            "id=f240 aria-label=\"General\" "
            "type=text value=\"gen\" "
            "style=\"position:absolute;left:10px;top:10px;width:150px;height:25px;\" "
            "tabindex=-1 onchange=\"fieldChange(this)\" ></div><div "
            "style=\"display:none;\"></div><div id=TabSheet3 style=\"display: none;\" "
            "class=\"tabsheet c0\" role=tabpanel aria-labelledby=TabSheet3-tab><input class=\"c0\" "
            "name=f242 id=f242 "
            "aria-label=\"Later\" type=text "
            "value=\"lat\" style=\"position:absolute;left:10px;top:10px;width:150px;"
            "height:25px;\" tabindex=-1 onchange=\"fieldChange(this)\" ></div></div></div>");
  // Nothing inside the hidden sheet may be reached by a command either.
  EXPECT_FALSE(P->H.IsShownForRole(P->Ctl("edHidden")));
  // The control has no restriction of its own in this test. The refusal comes from the sheet it
  // lies on.
  EXPECT_FALSE(P->H.CanChangeControl(P->Ctl("edHidden")));
  // A sheet that is merely not the active one does not block changes. Only the role's rights do,
  // although both kinds of sheet are hidden in the markup.
  EXPECT_TRUE(P->H.CanChangeControl(P->Ctl("edLater")));
}

// Checks the frame of the box and not the full markup of its children, which have cases of their
// own. The caption brings an ampersand to show that it is escaped.
TEST_F(ControlMarkup, GroupBoxWritesItsChildrenInside) {
  auto P = Page(1, 1);
  P->Ctl("GroupBox1").SetCaption("A & B");
  std::string Html = P->Render("GroupBox1");
  // If no input were written, find would return npos, substr would give the whole text and the
  // comparison would fail, so the missing child is noticed here as well.
  EXPECT_EQ(Html.substr(0, Html.find("<input")),
            "<div id=GroupBox1 style=\"position:absolute;left: 10px;top:340px;width:400px;"
            "height:110px;\" class=\"groupbox c0\"><div class=groupframe><div "
            "class=groupcap>A &amp; B</div><div class=grouparea>");
  EXPECT_NE(Html.find("id=f230"), std::string::npos);
  // Each closing div tag has 6 characters, so the last 18 are three of them: the area, the frame
  // and the box.
  EXPECT_EQ(Html.substr(Html.size() - 18), "</div></div></div>");
}

// --- the rules the commands share ---

TEST_F(ControlMarkup, CommandsRefuseWhatTheMarkupRefuses) {
  // The two answers are kept apart because a control can be shown and still refuse changes. The
  // reverse does not occur in the table.
  struct TRule {
    const char* Name;
    int32_t Role;
    TAccessStatus Status;
    const char* Control;
    // Disables GroupBox1, not the control itself, so that the refusal has to come from the parent.
    bool Disabled;
    bool Shown;
    bool CanChange;
  };
  // Most rows have a partner among the markup cases above. If a command accepted a value for a
  // field that the page writes as readonly or disabled, or leaves out, the two sides would
  // disagree.
  const TRule Rules[] = {
      {"Editable", 1, asOk, "Edit1", false, true, true},
      {"RecordNotEditable", 1, asCantEdit, "Edit1", false, true, false},
      {"RoleHidden", 2, asOk, "edSecret", false, false, false},
      {"RoleMayNotEdit", 2, asOk, "edLocked", false, true, false},
      {"InsideDisabledGroupBox", 1, asOk, "cbFrozen", true, true, false},
      {"CalculatedNotEditable", 1, asOk, "CalcEdit2", false, true, false},
      {"CalculatedEditable", 1, asOk, "CalcEdit3", false, true, true},
      {"ReadOnlyCounter", 1, asOk, "Counter1", false, true, false},
  };
  for (const TRule& R : Rules) {
    // Adds the rule's name to a failure message, since all rows share the same two checks.
    SCOPED_TRACE(R.Name);
    auto P = Page(R.Role, 1, R.Status);
    if (R.Disabled) P->Ctl("GroupBox1").SetEnabled(false);
    EXPECT_EQ(P->H.IsShownForRole(P->Ctl(R.Control)), R.Shown);
    EXPECT_EQ(P->H.CanChangeControl(P->Ctl(R.Control)), R.CanChange);
  }
}

// --- order and escaping ---

TEST_F(ControlMarkup, PicturesShapesAndLabelsComeBeforeInputs) {
  // The whole form is rendered, because the order between controls shows only there.
  auto P = Page(1, 1);
  std::string Html = P->H.RenderControls(P->Form());
  std::vector<size_t> At;
  // The space after each id keeps a shorter number from matching a longer one: "id=f20 " cannot be
  // found inside "id=f201 ".
  for (const char* Id : {"id=Label1 ", "id=lblTotal ", "id=Shape1 ", "id=imgPlain ", "id=imgFit ",
                         "id=f201 ", "id=f242 "})
    At.push_back(Html.find(Id));
  for (size_t I = 0; I < At.size(); ++I) {
    SCOPED_TRACE(I);
    // Must come before the comparison: npos is the largest size_t, so a missing last element would
    // pass as coming after all others.
    ASSERT_NE(At[I], std::string::npos);
    if (I > 0) {
      EXPECT_LT(At[I - 1], At[I]);
    }
  }
}

// The page's own order is the keyboard's: every control that stops on Tab
// is written in the order of the form's tab stops, picture fields among
// them, so no positive tabindex is needed.
TEST_F(ControlMarkup, InputsAreWrittenInTabOrder) {
  // Checks the picture field by name first, then walks the form's tab stops and compares their
  // places in the text.
  auto P = Page(1, 1);
  std::string Html = P->H.RenderControls(P->Form());
  // The picture fields have no TabOrder: they share Edit1's key and follow
  // it, in creation order, before edSecret (1).
  const size_t Edit = Html.find("id=f201 "), Picture = Html.find("id=f222 ");
  // A missing picture would give npos, which is larger than any place, and the next check would
  // pass for the wrong reason.
  ASSERT_NE(Picture, std::string::npos);
  EXPECT_LT(Edit, Picture);
  EXPECT_LT(Picture, Html.find("id=" + GetControlId(P->Ctl("edSecret")) + " "));
  size_t Last = 0, Seen = 0;
  std::string Previous;
  // The form is made const for the call, so that the const version of GetTabStopControls is used
  // and the test only reads the form.
  for (const TkxControl* C : std::as_const(P->Form()).GetTabStopControls()) {
    // Controls hidden by script or from the role have no place in the keyboard's order, so they
    // are left out of the comparison.
    if (!C->Visible() || !P->H.IsShownForRole(*C)) continue;
    const std::string Id = "id=" + GetControlId(*C) + " ";
    const size_t At = Html.find(Id);
    if (At == std::string::npos) continue; // a sheet the role may not see
    SCOPED_TRACE(Previous + " before " + C->Name);
    // Last starts at 0, and the added 1 lets the very first control pass even at place 0. Later on
    // two different ids cannot begin at the same place, so the check really asks for a rising
    // order.
    EXPECT_LT(Last, At + 1);
    Last = At;
    // Kept for the trace alone, so that a failure names both neighbours that are out of order.
    Previous = C->Name;
    ++Seen;
  }
  // Guards against an empty success: if the loop skipped nearly everything, no order would have
  // been checked. At least 11 controls must have been compared.
  EXPECT_GT(Seen, 10u);
}

// Each place is looked up with some of the markup around it, so the check proves where the escaped
// text stands and not just that it occurs. The value in edLocked is already an entity as typed,
// &amp;, and must be escaped once more, so that the browser shows the same characters that were
// entered.
TEST_F(ControlMarkup, TypedValuesCannotBreakTheMarkupOrTakeAPlaceholder) {
  // Record 2 holds "<script>", quotes, "&" and "[content]" in every place
  // a typed value is written.
  auto P = Page(1, 2);
  struct TPlace {
    const char* Control;
    // Only a part of the markup, unlike the exact tables above, so changes of layout do not
    // disturb this test.
    const char* Piece;
  };
  const TPlace Places[] = {
      {"Edit1", "value=\"&lt;script&gt;x&lt;/script&gt;\""},
      {"edSecret", "value=\"a&quot;b\""},
      {"edLocked", "value=\"&amp;amp;\""},
      {"Memo1", ">&#91;content]</textarea>"},
      {"File1", "value=\"&#91;content] &quot;q&quot;\""},
      {"Lookup1", "readonly value=\"&lt;b&gt;Bold&lt;/b&gt; &amp; Co\""},
  };
  for (const TPlace& Pl : Places) {
    SCOPED_TRACE(Pl.Control);
    EXPECT_NE(P->Render(Pl.Control).find(Pl.Piece), std::string::npos) << P->Render(Pl.Control);
  }
  // The caption is set here because it belongs to the design and not to the record. It holds all
  // three dangers at once: a tag, a placeholder and a quote.
  P->Ctl("CheckBox1").SetCaption("<b>[content]\"");
  EXPECT_NE(P->Render("CheckBox1").find(">&lt;b&gt;&#91;content]&quot;</span>"), std::string::npos)
      << P->Render("CheckBox1");
}

// --- the data-state input ---

std::string Attr(const std::string& Html, const std::string& Name) {
  // The leading space and the equals sign make the name match as a whole: a search for data-state
  // does not stop at data-parent-state.
  size_t At = Html.find(" " + Name + "=");
  // A question mark tells a missing attribute from an empty one, and it matches none of the values
  // the tests expect.
  if (At == std::string::npos) return "?";
  // Skips the space, the name and the equals sign, which is where the 2 comes from.
  At += Name.size() + 2;
  // The values carry no quotes, so they end at the next space or at the closing bracket:
  // "data-confirm-cancel=1>" gives "1".
  return Html.substr(At, Html.find_first_of(" >", At) - At);
}

TEST_F(ControlMarkup, DataStateTellsTheRecordsState) {
  auto P = Page(1, 1);
  // Rendered before the expected text is built, because rendering gives the record set a new
  // Fresh, and the comparison needs that new number.
  std::string Html = P->H.RenderDataState();
  EXPECT_EQ(Html, "<input id=datastate type=text style=\"position:absolute;width:0px;"
                  "height:0px;display:none;\" data-fresh=" +
                      std::to_string(P->RS->Fresh) +
                      " data-state=view data-parent-state=none data-modified=0 "
                      "data-confirm-save=0 data-confirm-cancel=1>");
  // The state changes in two steps: Edit alone moves it to edit, and setting a field marks the
  // record as modified.
  P->RS->Edit();
  P->RS->Data().FieldByName("f201").SetValue(Variant("changed"));
  Html = P->H.RenderDataState();
  EXPECT_EQ(Attr(Html, "data-state"), "edit");
  EXPECT_EQ(Attr(Html, "data-modified"), "1");
  // Takes the record back to viewing. The child checks below expect data-parent-state=view.
  P->RS->Cancel();

  // Built by hand with the page's record set as its parent, and therefore owned by the unique_ptr
  // and not by the session. It is declared after the page, so it goes away first, while its parent
  // and session still exist.
  test::TStatusRecordSet& Child = *new test::TStatusRecordSet(*P->S, P->RS);
  std::unique_ptr<TSsRecordSet> Owned(&Child);
  // The form has to be set up before a record is opened in it.
  Child.InitForm(*P->S->GetFormMan().FindForm(2));
  Child.OpenRecord(2);
  // A second renderer, so that the page's own one keeps pointing at the parent.
  THtmlShow H;
  H.Session = P->S.get();
  H.RecordSet = &Child;
  EXPECT_EQ(Attr(H.RenderDataState(), "data-parent-state"), "view");

  // Form 3 is the counterpart of form 2: it reports the state simple, has no parent and turns both
  // confirm flags round, so neither flag can be a constant.
  auto& Notes = test::TControlsDatabase::Open(*P->S, 3, 1);
  H.RecordSet = &Notes;
  Html = H.RenderDataState();
  EXPECT_EQ(Attr(Html, "data-state"), "simple");
  EXPECT_EQ(Attr(Html, "data-parent-state"), "none");
  EXPECT_EQ(Attr(Html, "data-confirm-save"), "1");
  EXPECT_EQ(Attr(Html, "data-confirm-cancel"), "0");
}

// Covers the two states that the test above does not reach. The insert is cancelled before the
// data set is closed, so the second half tests closing by itself. The input must still be written
// for a closed data set.
TEST_F(ControlMarkup, DataStateOfANewRecordAndOfAClosedOne) {
  auto P = Page(1, 1);
  P->RS->Append();
  EXPECT_EQ(Attr(P->H.RenderDataState(), "data-state"), "insert");
  P->RS->Cancel();
  P->RS->Data().Close();
  EXPECT_EQ(Attr(P->H.RenderDataState(), "data-state"), "unknown");
}

// A token has to be larger than those given out before it, even if two pages are rendered in the
// same second or the record set that gave the earlier token no longer exists.
TEST_F(ControlMarkup, TokensRiseWithinASecondAndAcrossAFreedRecordSet) {
  auto P = Page(1, 1);
  int64_t First = std::stoll(Attr(P->H.RenderDataState(), "data-fresh"));
  // The token starts from the clock. The clock may move on between rendering and this line, so one
  // second of lag is allowed.
  EXPECT_GE(First, SecondsSince1990() - 1);
  int64_t Second = std::stoll(Attr(P->H.RenderDataState(), "data-fresh"));
  // Both calls usually fall into one second, so the clock alone would give equal numbers. After a
  // token of 1000 the next must be at least 1001.
  EXPECT_GT(Second, First);
  // The record set remembers the number it last gave to a page, not the first one.
  EXPECT_EQ(P->RS->Fresh, Second);
  // The same record opened again by a new record set (a page of another
  // tab) gets a token no earlier page of that record holds.
  P->S->FormRecordSets().Delete(P->RS);
  auto& Again = test::TControlsDatabase::Open(*P->S, 2, 1);
  // The renderer still points at the deleted record set and must be moved to the new one before it
  // renders again. P->RS stays invalid from here on.
  P->H.RecordSet = &Again;
  int64_t Third = std::stoll(Attr(P->H.RenderDataState(), "data-fresh"));
  EXPECT_GT(Third, Second);
}

// --- pictures in the session's cache folder ---

std::string ImgSrc(const std::string& Html) {
  // Takes the first picture in the markup. The leading space keeps attributes that merely end in
  // src from matching.
  size_t At = Html.find(" src=\"");
  if (At == std::string::npos) return "?";
  // Six is the length of the search text, from the space to the opening quote. An empty src
  // therefore returns an empty string, while a missing one returns a question mark.
  At += 6;
  return Html.substr(At, Html.find('"', At) - At);
}

TEST_F(ControlMarkup, ImageFieldsShowTheirPictureScaledOrTheBuiltInOnes) {
  struct TPictureCase {
    const char* Name;
    int64_t RecId;
    const char* Control;
    const char* File; // in the session's cache folder; "" for a built-in picture
    const char* BuiltIn;
    int32_t Width, Height; // of the written file
  };
  // In the file names the second number is the record, the third is the field, and a t marks a
  // thumbnail. The large picture shrinks on both sides by the same factor, 800 to 160 and 400 to
  // 80. The small one is not enlarged. A picture that has no thumbnail where one is wanted gives
  // nothumb.svg, and no usable picture at all gives noimg.svg.
  const TPictureCase Cases[] = {
      {"LargeScaledToTheLargerSide", 1, "DBImage1", "2-1-222.png", "", 160, 80},
      {"SmallKeepsItsSize", 2, "DBImage1", "2-2-222.png", "", 20, 10},
      {"UnreadableShowsNone", 3, "DBImage1", "", "/img/noimg.svg", 0, 0},
      {"ThumbnailOfTheRecord", 1, "DBImage2", "2-1-223t.png", "", 40, 40},
      {"PictureWithoutThumbnail", 2, "DBImage2", "", "/img/nothumb.svg", 0, 0},
      {"NoPictureWithThumbnails", 3, "DBImage2", "", "/img/noimg.svg", 0, 0},
      {"NoPictureAtAll", 1, "DBImage3", "", "/img/noimg.svg", 0, 0},
  };
  for (const TPictureCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto P = Page(1, C.RecId);
    std::string Src = ImgSrc(P->Render(C.Control));
    // With true the same function returns the address alone, which must agree with the one inside
    // the full markup.
    EXPECT_EQ(P->H.RenderDBImage(P->Ctl(C.Control), true), Src);
    if (*C.File) {
      // GetCachePath(true) is the folder as the browser addresses it, and GetCachePath(false) is
      // the folder on disk, which the size check below needs.
      EXPECT_EQ(Src, P->S->GetCachePath(true) + C.File);
      // The size is read from the written file, so the test proves that the picture itself was
      // scaled and not only its style.
      int32_t W = 0, H = 0;
      GetImageDimensions(P->S->GetCachePath(false) + C.File, W, H);
      EXPECT_EQ(W, C.Width);
      EXPECT_EQ(H, C.Height);
    } else {
      EXPECT_EQ(Src, C.BuiltIn);
    }
  }
}

// What a screen reader says of a field: the label the designer put on its
// row, else its caption or field name; whether it must be filled; whether
// the last save failed on it.
TEST_F(ControlMarkup, FieldsAreNamedMarkedRequiredAndMarkedInvalid) {
  // Attrs begins with the id and ends with a space, so it fixes which attributes follow the id
  // directly, and in which order.
  const struct {
    const char* Name;
    const char* Control;
    std::function<void(TPage&)> Prepare; // may be empty
    const char* Attrs;                   // right after the id
  } Cases[] = {
      {"LabelLeftOfTheField", "Edit1", nullptr, "id=f201 aria-labelledby=Label1 "},
      {"NoLabelGivesTheFieldName", "edSecret", nullptr, "id=f202 aria-label=\"Secret\" "},
      {"ACalculatedLabelNamesNothing", "Memo1", nullptr, "id=f211 aria-label=\"Notes\" "},
      {"ACheckBoxByItsCaption", "CheckBox1", nullptr, "id=f212 aria-label=\"Active\" "},
      {"Required", "Edit1", [](TPage& P) { static_cast<TkxEdit&>(P.Ctl("Edit1")).Required = true; },
       "id=f201 aria-labelledby=Label1 aria-required=true "},
      {"FailedTheLastSave", "edSecret",
       [](TPage& P) {
         // The pointer is only a carrier for the number 202. That number ties the message to field
         // f202, and it must not be used as an address.
         P.RS->OwnForm()->Msgs.AddObject("Secret: wrong", reinterpret_cast<void*>(intptr_t(202)));
       },
       "id=f202 aria-label=\"Secret\" aria-invalid=true "},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // A new page for each case, so that the required mark and the message of one case do not reach
    // the next.
    auto P = Page(1, 1);
    if (C.Prepare) C.Prepare(*P);
    const std::string Html = P->Render(C.Control);
    EXPECT_NE(Html.find(C.Attrs), std::string::npos) << Html;
  }
}

// Compares the tag up to its style, which leaves the picture's address and measurements to the
// other tests. The mark for a field that may not be changed is data-readonly, as an img knows no
// readonly attribute.
TEST_F(ControlMarkup, ReadOnlyImageFieldOffersNoUpload) {
  auto P = Page(1, 1, asCantEdit);
  std::string Html = P->Render("DBImage1");
  EXPECT_EQ(Html.substr(0, Html.find(" style=")),
            "<img id=f222 class=\"dbimg\" alt=\"Photo\" role=button aria-haspopup=menu "
            "aria-expanded=false data-readonly");
  // The same number-in-a-pointer as for other fields, here 222. The page is not opened again: the
  // next render must pick up the message and add the err class.
  P->RS->OwnForm()->Msgs.AddObject("Photo is wrong", reinterpret_cast<void*>(intptr_t(222)));
  Html = P->Render("DBImage1");
  EXPECT_EQ(Html.substr(0, Html.find(" style=")),
            "<img id=f222 class=\"dbimg err\" alt=\"Photo\" role=button aria-haspopup=menu "
            "aria-expanded=false data-readonly");
}

// Lists get their thumbnails from a data set and a control, without the control itself being
// rendered. The last argument chooses the result: false gives the whole img tag.
TEST_F(ControlMarkup, ThumbnailsOfRowsForListsAndGrids) {
  auto P = Page(1, 1);
  auto& Badge = dynamic_cast<TkxDBImage&>(P->Ctl("DBImage2"));
  EXPECT_EQ(P->H.GetThumbnailHtml(P->RS->Data(), Badge, false),
            "<img class=\"thumb\" src=\"" + P->S->GetCachePath(true) +
                "2-1-223t.png\" width=40px height=40 alt=\"\">");
  // Without thumbnails (ThumbSize 0) or without one in the row: nothing.
  auto& Linked = dynamic_cast<TkxDBImage&>(P->Ctl("DBImage3"));
  EXPECT_EQ(P->H.GetThumbnailHtml(P->RS->Data(), Linked, false), "");
  auto Q = Page(1, 2);
  EXPECT_EQ(
      Q->H.GetThumbnailHtml(Q->RS->Data(), dynamic_cast<TkxDBImage&>(Q->Ctl("DBImage2")), false),
      "");
}

TEST_F(ControlMarkup, AThumbnailThatCannotBeWrittenHasNoUrl) {
  // The new session's cache folder does not hold the thumbnail yet, so a folder can take the
  // file's exact name. Its inner folder x keeps it from being empty, so a plain remove cannot
  // clear the way.
  auto P = Page(1, 1);
  // A folder where the file should go: the write fails, the page goes on.
  fs::create_directories(P->S->GetCachePath(false) + "2-1-223t.png/x");
  auto& Badge = dynamic_cast<TkxDBImage&>(P->Ctl("DBImage2"));
  EXPECT_EQ(P->H.GetThumbnailHtml(P->RS->Data(), Badge, true), "");
  // The tag keeps its size although the address is empty, so a row keeps its height in the list.
  EXPECT_EQ(P->H.GetThumbnailHtml(P->RS->Data(), Badge, false),
            "<img class=\"thumb\" src=\"\" width=40px height=40 alt=\"\">");
  // The form's field treats a failed write like a missing thumbnail and still renders.
  EXPECT_EQ(ImgSrc(P->Render("DBImage2")), "/img/nothumb.svg");
}

// Both pages show the same record, so the file names are equal and only the folders can keep them
// apart. The files are checked on disk as well as the addresses in the markup.
TEST_F(ControlMarkup, TwoSessionsWriteIntoTheirOwnFolders) {
  auto A = Page(1, 1, asOk, "alpha");
  auto B = Page(1, 1, asOk, "beta");
  std::string SrcA = ImgSrc(A->Render("DBImage1"));
  std::string SrcB = ImgSrc(B->Render("DBImage1"));
  EXPECT_NE(SrcA, SrcB);
  EXPECT_TRUE(fs::exists(A->S->GetCachePath(false) + "2-1-222.png"));
  EXPECT_TRUE(fs::exists(B->S->GetCachePath(false) + "2-1-222.png"));
  EXPECT_NE(A->S->GetCachePath(false), B->S->GetCachePath(false));
}

// The trick is to overwrite the cached file with the text "kept". If rendering writes the picture
// again, the text is gone, and if it leaves the file alone, the text is still there.
TEST_F(ControlMarkup, AnUnchangedPictureIsNotWrittenAgain) {
  auto P = Page(1, 1);
  P->Render("DBImage1");
  std::string File = P->S->GetCachePath(false) + "2-1-222.png";
  WriteFileReplacing(File, "kept");
  P->Render("DBImage1");
  EXPECT_EQ(ReadFileBytes(File), "kept");
  // Another size, or another stored picture, is written anew.
  P->Ctl("DBImage1").SetWidth(100);
  // The smaller control must replace the marked file. The picture was 160 wide before and is 120
  // now.
  P->Render("DBImage1");
  int32_t W = 0, H = 0;
  GetImageDimensions(File, W, H);
  EXPECT_EQ(W, 120);
  WriteFileReplacing(File, "kept");
  // The new picture is set in an open edit and not saved: rendering has to compare with the value
  // the record set holds now, not with the stored row.
  P->RS->Edit();
  P->RS->Data().FieldByName("f222").SetValue(Variant(test::SolidPicture(30, 60)));
  P->Render("DBImage1");
  GetImageDimensions(File, W, H);
  // The 30 by 60 picture keeps its own size, so a height of 60 shows that the new one was written.
  EXPECT_EQ(H, 60);
  // Leaves the shared database with its 800 by 400 picture, which other tests rely on.
  P->RS->Cancel();
  // Thumbnails of unchanged rows are not written again either.
  auto& Badge = dynamic_cast<TkxDBImage&>(P->Ctl("DBImage2"));
  // The returned address is of no interest here. The call is made for its side effect of writing
  // the file.
  P->H.GetThumbnailHtml(P->RS->Data(), Badge, true);
  std::string Thumb = P->S->GetCachePath(false) + "2-1-223t.png";
  WriteFileReplacing(Thumb, "kept");
  P->H.GetThumbnailHtml(P->RS->Data(), Badge, true);
  EXPECT_EQ(ReadFileBytes(Thumb), "kept");
  // Removed as the server removes a changed picture's files, which the
  // stats it remembers forget at once (another's removal shows within a
  // second).
  fs::remove(Thumb);
  // Without this the remembered stat could still say that the file exists, and the next call would
  // skip the writing.
  ForgetStat(Thumb);
  P->H.GetThumbnailHtml(P->RS->Data(), Badge, true);
  GetImageDimensions(Thumb, W, H);
  // The file was removed, so a width of 40 can only come from a newly written thumbnail.
  EXPECT_EQ(W, 40);
}

// Form 4: a pivot grid over the query grid of the same id.
TEST_F(ControlMarkup, PivotBoxHoldsTheTableOfItsOpenQuery) {
  // The query is the author's SQL: the dialect translates it, as start-up wires.
  SetSqlServices(&SqlDialectServices());
  // Resets the global SQL services in a destructor, because a failed ASSERT leaves the test at
  // once and a plain call at the end would be skipped. It is declared before the page, so the page
  // and its query are gone when the services are taken away.
  struct TUnwire {
    ~TUnwire() { SetSqlServices(nullptr); }
  } Unwire;
  // The browser name is given only to reach the last argument, the form.
  auto P = Page(1, 1, asOk, "b1", 4);
  TSsRecordSet* Query = P->RS->Queries().FindQuery(4);
  ASSERT_NE(Query, nullptr);
  // Rendering alone does not open the query in this test, so it is opened here. On failure the
  // form's messages explain why.
  ASSERT_TRUE(Query->TryOpen()) << P->Form().Msgs.Text();
  const std::string Box = P->Render("pgSources");
  const std::string Head = "<div class=pgrid id=pgrid4 style=\"position:absolute;left:10px;"
                           "top:140px;width:300px;height:120px;\">";
  // An ASSERT, because the checks below search the rest of the box and mean little if the box
  // itself is wrong.
  ASSERT_EQ(Box.substr(0, Head.size()), Head);
  EXPECT_NE(Box.find("<table"), std::string::npos) << Box;
  EXPECT_NE(Box.find(">Lyon</td>"), std::string::npos) << Box;
  EXPECT_NE(Box.find(">Paris</td>"), std::string::npos) << Box;
  EXPECT_NE(Box.find(">Acme</td>"), std::string::npos) << Box;
  // Values from the query are escaped in the cells just as in the form's fields.
  EXPECT_NE(Box.find("&lt;b&gt;Bold&lt;/b&gt; &amp; Co</td>"), std::string::npos) << Box;
  // All is no value of the records. It is the caption of the totals.
  EXPECT_NE(Box.find(">All</td>"), std::string::npos) << Box;
  EXPECT_EQ(Box.substr(Box.size() - 6), "</div>");

  // After closing, the same box is expected with nothing in it: the table depends on the open
  // query and is not kept from the render before.
  Query->Data().Close();
  EXPECT_EQ(P->Render("pgSources"), Head + "</div>");
}

} // namespace
} // namespace kx
