// Scripts on the program's own objects: a form's records and fields, its
// controls' properties (and which changes reach the page update), its
// sub-forms, and the form's events, on real record sets.
#include "ScriptHost.h"
#include "ScriptSession.h"
#include "data/TestDatabase.h"

#include "base/SharedLists.h"
#include "data/ScriptPorts.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "data/SqlPorts.h"
#include "model/ElementIds.h"
#include "model/KxForm.h"
#include "pascal/Compiler.h"
#include "pascal/Program.h"
#include "script/ScriptErrors.h"
#include "script/ScriptRegistration.h"
#include "script/ScriptServices.h"
#include "sql/SqlServices.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

using Strings = std::vector<std::string>;

// The league design: 1 Members (Label1, Edit1 "Name", CalcEdit1 "Fee",
// CheckBox1 "Active", the group box Panel1, the grids of the sub-forms)
// with the sub-forms 2 Visits and 3 Payments. Member 1 is Ann (fee 120,
// active), member 2 Bob (no fee); Ann has one visit and one payment.
class ScriptProgramApi : public ::testing::Test {
protected:
  // The database is built once, before the first test, and its path is kept for each session that
  // Open creates.
  static void SetUpTestSuite() {
    Client();
    Db() = BuildTestDatabase("league");
  }
  // A function-local static needs no definition outside the class, and the returned reference lets
  // SetUpTestSuite assign the path.
  static std::string& Db() {
    static std::string Path;
    return Path;
  }
  void SetUp() override {
    // The trace list is shared by the whole process, so texts left by an earlier test are dropped
    // before a script of this one runs.
    TakeTrace();
    ClearLastScriptError();
    InstallScriptServices(TraceOptions());
    SetSqlServices(&SqlDialectServices()); // as start-up installs it
  }
  void TearDown() override {
    // The session goes first, while the script and SQL services it works with are still installed.
    League.reset();
    SetSqlServices(nullptr);
    UninstallScriptServices();
  }
  // The Members record set of a session whose Members module is Members
  // (and Visits' module Visits), on member 1.
  TSsRecordSet& Open(const std::string& Members, const std::string& Visits = "") {
    // The first row carries the module of form 1. A row for form 2 is added only when Visits has a
    // source, so by default that sub-form has no script.
    std::vector<TScriptRow> Rows{{1, skWebForm, "MembersModule", Members}};
    if (!Visits.empty()) Rows.push_back({2, skWebForm, "VisitsModule", Visits});
    League = std::make_unique<TScriptSession>(Db(), Rows);
    // EXPECT is used because ASSERT returns without a value, which a function returning a
    // reference cannot do. A module with compile errors marks the test as failed, with the
    // messages, and Open still goes on.
    EXPECT_FALSE(League->Session().GetScriptMan().HasErrors())
        << MessageText(League->Session().GetScriptMan());
    // The module's FORM_CREATE has run by the time Open returns, so handlers it assigns are in
    // place for Run, and texts it traces are already in the list.
    TSsRecordSet& RS = League->Session().AddRecordSet(League->Design(1));
    RS.OpenRecord(1);
    // Drops whatever creating and opening the form marked as changed, so that a test sees only the
    // changes its own script makes.
    RS.ClearChanges();
    return RS;
  }
  // Runs the module's procedure Name; its error text, empty when none.
  static std::string Run(TSsRecordSet& RS, const std::string& Name) {
    Variant R;
    try {
      // A missing procedure also comes back as text. A misspelt name therefore fails the
      // comparison with an empty string instead of passing as a run without errors.
      if (!RS.Runner->TryRunProc(Name, {}, R)) return "no procedure " + Name;
    } catch (const std::exception& E) {
      return E.what();
    }
    return "";
  }
  // The (element id, property) pairs the page update would send.
  static Strings Props(TSsRecordSet& RS) {
    Strings R;
    // Each entry is the control's element id, a space and the property name. Edit1, whose Id is
    // 101, appears as "f101 bounds", while Label1 and Panel1 appear under their own names.
    for (int I = 0; I < RS.ChangedProps.Count(); ++I)
      R.push_back(GetControlId(RS.ChangedProps.GetProps(I)) + " " +
                  RS.ChangedProps.GetProps(I).PropName);
    return R;
  }
  // Owns the session that holds the record sets Open returns by reference. Such a reference must
  // not be used after TearDown or after another call of Open, which replaces the session.
  std::unique_ptr<TScriptSession> League;
};

// Open loads member 1 alone, so RecordCount is 1 until OpenRecords brings in both members. The
// moves, GotoRecord and Locate then work on those two rows. The edit is never posted: OldValues
// still gives 'Ann' while the field reads 'Anna', and Cancel brings 'Ann' back.
TEST_F(ScriptProgramApi, ReadsMovesAndSetsFields) {
  TSsRecordSet& RS =
      Open("procedure Work; begin\n"
           "  Trace(Self.AsS['Name'] + ' ' + IntToStr(Self.AsI['fee']) + ' ' + "
           "VarToStr(Self.Fields['Active']));\n"
           "  Trace(IntToStr(Self.RecordCount) + ' ' + IntToStr(Self.RecId));\n"
           "  Self.OpenRecords('', nil, False);\n"
           "  Self.MoveLast; Trace(Self.AsS['Name'] + ' ' + IntToStr(Self.AsI['Fee']) + '|' + "
           "Self.AsS['Fee'] + '|');\n"
           "  Self.MoveFirst; if Self.Bof then Trace('bof ' + Self.AsS['Name']);\n"
           "  if Self.GotoRecord(2) then Trace('goto ' + Self.AsS['Name']);\n"
           "  if Self.Locate('Name', ['Ann'], []) then Trace('located ' + IntToStr(Self.RecId));\n"
           "  if Self.Edit = asOk then Self.Fields['Name'] := 'Anna';\n"
           "  if Self.State = dsEdit then Trace('edit ' + Self.Fields['Name'] + ' was ' + "
           "Self.OldValues['Name']);\n"
           "  if Self.Modified then Trace('modified');\n"
           "  Self.Cancel; Trace('cancelled ' + Self.AsS['Name']);\n"
           "  Self.MoveLast; Self.Refresh;\n"
           "  Trace('refreshed ' + IntToStr(Self.RecordCount) + ' ' + Self.AsS['Name']);\n"
           "end;");
  EXPECT_EQ(Run(RS, "Work"), "");
  // Bob has no fee, which AsI reads as 0 and AsS as an empty text, hence "Bob 0||". The last text
  // shows that Refresh, called while on Bob, keeps both rows but ends on the first one. Field
  // names match without regard to case, as 'fee' does here.
  EXPECT_EQ(TakeTrace(),
            (Strings{"Ann 120 1", "1 1", "Bob 0||", "bof Ann", "goto Bob", "located 1",
                     "edit Anna was Ann", "modified", "cancelled Ann", "refreshed 2 Ann"}));
}

TEST_F(ScriptProgramApi, SettingAFieldReachesThePageUpdate) {
  TSsRecordSet& RS = Open("procedure Work; begin Self.Edit; Self.Fields['Fee'] := 75; end;");
  EXPECT_EQ(Run(RS, "Work"), "");
  // Edit alone marks no field, so the one entry comes from the assignment. ASSERT ends the test on
  // another count, before Items(0) is read.
  ASSERT_EQ(RS.ChangedFields.Count(), 1);
  EXPECT_EQ(static_cast<TkxField*>(RS.ChangedFields.Items(0))->FieldName, "Fee");
  EXPECT_EQ(RS.GetFieldValue("Fee").AsInteger(), 75);
  // Gives up the unsaved fee, so the record set is not left in edit state for TearDown.
  RS.Cancel();
}

TEST_F(ScriptProgramApi, ControlPropertiesNotifyOnlyRealChanges) {
  struct Case {
    const char* Name;
    const char* Body;
    Strings Props;
  };
  // An empty Props means that the page update gets nothing. Left and Width report nothing here
  // because the values stay the same: Edit1 runs from 100 to 300, so it is already 200 wide.
  // BoundsRect reports even when given its own value. Hide and Show end where they began, yet
  // leave one "visible" entry, and two equal Color assignments leave one entry as well. Tab order,
  // tab stop, checked text and a new parent are not reported.
  const Case Cases[] = {
      {"SameCaption", "Label1.Caption := 'Name';", {}},
      {"NewCaption", "Label1.Caption := 'Full name';", {"Label1 caption"}},
      {"TabOrderAndCheckedText",
       "Edit1.TabOrder := 5; CheckBox1.CheckedText := 'on'; CheckBox1.TabStop := False;",
       {}},
      {"HideThenShow", "CheckBox1.Hide; CheckBox1.Show;", {"f103 visible"}},
      {"BoundsRectRoundTrip", "Edit1.BoundsRect := Edit1.BoundsRect;", {"f101 bounds"}},
      {"SameLeft", "Edit1.Left := Edit1.Left; Edit1.Width := 200;", {}},
      {"SetBounds", "Edit1.SetBounds(1, 2, 3, 4);", {"f101 bounds"}},
      {"Enabled", "Panel1.Enabled := False;", {"Panel1 enabled"}},
      {"Color", "Panel1.Color := clRed; Panel1.Color := clRed;", {"Panel1 color"}},
      {"MoveIntoBox", "CalcEdit1.Parent := Panel1;", {}},
  };
  std::string Module;
  // One module holds a procedure per case, named after it, and all run on the same form, so state
  // carries over and the order matters. SameCaption must run before NewCaption, and SameLeft
  // before SetBounds, which leaves Edit1 only 3 wide and would turn Width := 200 into a real
  // change.
  for (const Case& C : Cases)
    Module += std::string("procedure ") + C.Name + "; begin " + C.Body + " end;\n";
  TSsRecordSet& RS = Open(Module);
  for (const Case& C : Cases) {
    // Entries add up until they are cleared, so without this a case would also see those of the
    // cases before it.
    RS.ClearChanges();
    EXPECT_EQ(Run(RS, C.Name), "") << C.Name;
    EXPECT_EQ(Props(RS), C.Props) << C.Name;
  }
  TkxControl* Edit = RS.OwnForm()->FindControlByName("Edit1");
  // SetBounds takes left, top, width and height, so SetBounds(1, 2, 3, 4) puts the right edge at 1
  // + 3 = 4.
  EXPECT_EQ(Edit->BoundsRect().Right, 4);
  EXPECT_TRUE(RS.OwnForm()->FindControlByName("CheckBox1")->Visible());
  // The move reported no property, so the new parent is checked on the control itself.
  EXPECT_EQ(RS.OwnForm()->FindControlByName("CalcEdit1")->Parent(),
            RS.OwnForm()->FindControlByName("Panel1"));
}

// Reads values that come from the design and changes none. The lookup by field name ignores case,
// as 'name' finds Edit1. The casts to TkxEdit and TkxCalcEdit give access to FieldName and
// Precision on a component that was found by its field.
TEST_F(ScriptProgramApi, ReadsDesignProperties) {
  TSsRecordSet& RS = Open(
      "procedure Work; var R: TRect; C: TComponent; begin\n"
      "  R := Edit1.BoundsRect;\n"
      "  Trace(IntToStr(R.Left) + ',' + IntToStr(R.Top) + ',' + IntToStr(R.Right) + ',' +"
      " IntToStr(R.Bottom));\n"
      "  Trace(Edit1.FieldName + ' ' + IntToStr(Edit1.Id) + ' ' + IntToStr(CalcEdit1.Precision));\n"
      "  Trace(CheckBox1.CheckedText + '/' + CheckBox1.UnCheckedText + ' ' + Label1.Caption);\n"
      "  Trace(IntToStr(Self.ControlCount) + ' ' + Self.Controls[0].Name + ' ' + "
      "Edit1.Parent.Name);\n"
      "  C := Self.FindComponentByFieldName('name');\n"
      "  Trace(C.Name + ' ' + Self.FormCaption + ' ' + Self.GetRecordCaption);\n"
      "  Trace(TkxEdit(Self.FindComponentByFieldName('Name')).FieldName + ' ' +\n"
      "    TkxCalcEdit(Self.FindComponentByFieldName('Fee')).Name + ' ' +\n"
      "    IntToStr(TkxCalcEdit(Self.FindComponentByFieldName('Fee')).Precision));\n"
      "end;");
  EXPECT_EQ(Run(RS, "Work"), "");
  // The rectangle is left, top, right, bottom, so Edit1 is 200 wide and 25 high.
  EXPECT_EQ(TakeTrace(), (Strings{"100,10,300,35", "Name 101 2", "yes/no Name", "7 Edit1 fmMembers",
                                  "Edit1 Members Members", "Name CalcEdit1 2"}));
}

// Each case runs one call that must fail with a given text. A sub-form refuses to be opened,
// closed, refreshed or printed by itself, and also refuses to list forms, while the same members
// work on the main form.
TEST_F(ScriptProgramApi, RefusesWhatItCannotDo) {
  struct Case {
    const char* Name;
    const char* Body;
    const char* Error;
  };
  // The index cases use the first index past the end where the list is short: Members has two
  // sub-forms, at 0 and 1, so FormByIndex[2] fails, and QueryByIndex fails at 0 already. A
  // template path that climbs with ".." or starts at the root gets the same "not found" answer,
  // with the name as the script gave it.
  const Case Cases[] = {
      {"UnknownField", "Self.Fields['Nope'] := 1;", "Field not found: Nope"},
      {"UnknownFieldRead", "Trace(Self.AsS['Nope']);", "Field not found: Nope"},
      {"NoComponent", "Self.FindComponentByFieldName('Nope');",
       "Component with the specified field name [Nope] not found."},
      {"SubFormOpen", "fmVisits.Open;", "Invalid method call child form: Visits"},
      {"SubFormClose", "fmVisits.Close;", "Invalid method call child form: Visits"},
      {"SubFormOpenRecords", "fmVisits.OpenRecords('', nil, False);",
       "Invalid method call child form: Visits"},
      {"SubFormWhoEdit", "fmVisits.WhoEdit(1);", "Invalid method call child form: Visits"},
      {"SubFormRefresh", "fmVisits.Refresh;", "Invalid method call child form: Visits"},
      {"SubFormForms", "Trace(fmVisits.Forms['X'].Name);",
       "Invalid method call child form: Visits"},
      {"SubFormFormCount", "Trace(IntToStr(fmVisits.FormCount));",
       "Invalid method call child form: Visits"},
      {"SubFormPrint", "var E: String; begin fmVisits.Print('a.html', '', E, False); end",
       "Invalid method call child form: Visits"},
      {"UnknownSubForm", "Trace(Self.Forms['Nope'].Name);", "Form [Nope] not found"},
      {"FormIndex", "Trace(Self.FormByIndex[2].Name);", "List index (2) out of bounds"},
      {"QueryIndex", "Trace(Self.QueryByIndex[0].Name);", "List index (0) out of bounds"},
      {"TemplateOutside", "var E: String; begin Self.Print('../kxwebsrv.cfg', '', E, False); end",
       "Template [../kxwebsrv.cfg] not found."},
      {"TemplateAbsolute", "var E: String; begin Self.Print('/etc/passwd', '', E, False); end",
       "Template [/etc/passwd] not found."},
      {"ParentOnOtherForm", "Edit1.Parent := fmVisits;",
       "Control 'Edit1' cannot be moved to another form"},
      {"ControlIndex", "Trace(Self.Controls[99].Name);", "List index (99) out of bounds"},
  };
  std::string Module;
  for (const Case& C : Cases) {
    std::string Body = C.Body;
    // With a start position of 0, rfind can match only at the beginning, so this asks whether Body
    // starts with "var ". Such a body brings its own begin and end, because the declarations must
    // stand before begin; other bodies are wrapped here.
    if (Body.rfind("var ", 0) == 0)
      Module += std::string("procedure ") + C.Name + "; " + Body + ";\n";
    else
      Module += std::string("procedure ") + C.Name + "; begin " + Body + " end;\n";
  }
  TSsRecordSet& RS = Open(Module);
  for (const Case& C : Cases) {
    std::string E = Run(RS, C.Name);
    // Only the beginning is compared, so a message may go on after the expected text. If E is
    // shorter, substr returns all of it and the comparison fails; an empty E, meaning that the
    // call succeeded, fails the same way.
    EXPECT_EQ(E.substr(0, std::string(C.Error).size()), C.Error) << C.Name << ": " << E;
  }
  // The refused move in ParentOnOtherForm must leave Edit1 where it was, directly on its own form.
  EXPECT_EQ(RS.OwnForm()->FindControlByName("Edit1")->Parent(), RS.OwnForm());
}

// A sub-form can be edited only while its main record is. The first Edit returns something other
// than asOk and leaves the state alone, without raising an error. After Self.Edit the same call
// succeeds. The script then cancels the sub-form before the main form.
TEST_F(ScriptProgramApi, SubFormEditWaitsForItsMainRecord) {
  TSsRecordSet& RS = Open("procedure Work; begin\n"
                          "  if fmVisits.Edit <> asOk then Trace('refused');\n"
                          "  if fmVisits.State <> dsEdit then Trace('unchanged');\n"
                          "  Self.Edit;\n"
                          "  if fmVisits.Edit = asOk then Trace('editing');\n"
                          "  fmVisits.Cancel; Self.Cancel;\n"
                          "end;");
  EXPECT_EQ(Run(RS, "Work"), "");
  EXPECT_EQ(TakeTrace(), (Strings{"refused", "unchanged", "editing"}));
}

// FORM_CREATE sets the validate and change handlers, and Work triggers them. Assigning 'nobody'
// calls DoChange with the control bound to the field, then Validate calls DoValidate, which sets
// Ok to False, so Validate returns False. The scroll handler is set only for OpenRecords and
// MoveNext, and taken off before MoveFirst.
TEST_F(ScriptProgramApi, FormEventsRunTheAssignedProcedures) {
  TSsRecordSet& RS = Open(
      "procedure DoValidate(Sender: TObject; var Ok: Boolean); begin\n"
      "  Trace('validate'); Ok := Self.Fields['Name'] <> 'nobody';\n"
      "end;\n"
      "procedure DoChange(Sender, Control: TObject; const FieldName: String); begin\n"
      "  Trace('change ' + TComponent(Control).Name + ' ' + FieldName);\n"
      "end;\n"
      "procedure DoScroll(Sender: TObject); begin Trace('scroll ' + Self.AsS['Name']); end;\n"
      "procedure FORM_CREATE; begin\n"
      "  Self.OnValidate := @DoValidate; Self.OnFieldChange := @DoChange;\n"
      "end;\n"
      "procedure Work; begin\n"
      "  Self.Edit; Self.Fields['Name'] := 'nobody';\n"
      "  if not Self.Validate then Trace('rejected');\n"
      "  Self.Cancel;\n"
      "  Self.OnAfterScroll := @DoScroll; Self.OpenRecords('', nil, False); Self.MoveNext;\n"
      "  Self.OnAfterScroll := nil; Self.MoveFirst;\n"
      "  if Assigned(Self.OnValidate) and not Assigned(Self.OnAfterScroll) then Trace('kept');\n"
      "end;");
  EXPECT_EQ(Run(RS, "Work"), "");
  // At least five texts are due: three from the edit, then "scroll Bob" and "kept". A shorter list
  // must end the test before the indexing below.
  Strings T = TakeTrace();
  // Opening scrolls too; what matters is the order and the removed handler.
  ASSERT_GE(T.size(), 5u);
  EXPECT_EQ(T[0], "change Edit1 Name");
  EXPECT_EQ(T[1], "validate");
  EXPECT_EQ(T[2], "rejected");
  // MoveNext is the last move with a handler. Had MoveFirst still called it, a "scroll Ann" would
  // stand between these two texts.
  EXPECT_EQ(T[T.size() - 2], "scroll Bob");
  EXPECT_EQ(T.back(), "kept");
}

// Here the field is set from C++ with no script procedure around it, so the handler's error has to
// travel through SetFieldValue to the C++ caller. It arrives as EScriptRunError and names the
// handler, DoChange, as the failing procedure.
TEST_F(ScriptProgramApi, ARaisingHandlerFailsWithItsScriptError) {
  TSsRecordSet& RS = Open("procedure DoChange(Sender, Control: TObject; const FieldName: String);\n"
                          "begin RaiseException(erCustomError, 'no changes'); end;\n"
                          "procedure FORM_CREATE; begin Self.OnFieldChange := @DoChange; end;\n");
  RS.Edit();
  TkxField* Name = RS.OwnForm()->FindByFieldName("Name");
  try {
    RS.SetFieldValue(*Name, Variant(std::string("X")));
    // Reached only when SetFieldValue returns normally, that is, when the handler's error was
    // swallowed or the handler did not run.
    ADD_FAILURE() << "no error";
  } catch (const EScriptRunError& E) {
    EXPECT_EQ(std::string(E.what()), "no changes");
    EXPECT_EQ(E.ProcName(), "DoChange");
  }
  // The record set is still in edit state after the failed assignment, so the edit is given up
  // here.
  RS.Cancel();
}

// Work first uses the form's own parameter list, Self.Params, and later points P to a list it
// creates, so the final P.Free frees that one and not the form's. A parameter that holds an object
// does not keep it alive: after L.Free, using the stored entry raises an error that the script can
// catch.
TEST_F(ScriptProgramApi, ParametersFireTheirHandlersAndHoldObjectsSafely) {
  TSsRecordSet& RS =
      Open("procedure DoGet(Sender: TObject; const ParamName: String); begin\n"
           "  Trace('get ' + ParamName);\n"
           "end;\n"
           "procedure DoSet(Sender: TObject; const ParamName: String); begin\n"
           "  Trace('set ' + ParamName + ' ' + VarToStr(TParamList(Sender)['a']));\n"
           "end;\n"
           "procedure Work; var P: TParamList; L: TStringList; begin\n"
           "  P := Self.Params; P.OnGetParam := @DoGet; P.OnSetParam := @DoSet;\n"
           "  P['a'] := 5;\n"
           "  if VarIsNull(P['missing']) then Trace('null');\n"
           "  Trace(P.Names[0] + ' ' + IntToStr(P.Count) + ' ' + VarToStr(P.ValueFromIndex[0]));\n"
           "  P.OnGetParam := nil; P.OnSetParam := nil;\n"
           "  if Assigned(P.OnGetParam) then Trace('still set');\n"
           "  L := TStringList.Create; P.Objects['list'] := L;\n"
           "  if P.Objects['list'] = L then Trace('same object');\n"
           "  L.Free;\n"
           "  try TStringList(P.Objects['list']).Add('x'); except Trace('freed'); end;\n"
           "  P.Clear; Trace(IntToStr(P.Count));\n"
           "  P := TParamList.Create; P['x'] := 1; if P.ParamExists('X') then Trace('own list');\n"
           "  P.Free;\n"
           "end;");
  // The value is stored before OnSetParam fires, so DoSet can read 5. Reading 'missing' calls the
  // get handler, gives Null and adds no entry, which is why Count is still 1. ValueFromIndex calls
  // the get handler too, so "get a" comes before "a 1 5". Clear empties the list to 0, and
  // ParamExists finds 'x' under 'X'.
  EXPECT_EQ(Run(RS, "Work"), "");
  // The set handler's own read fires the get handler first.
  EXPECT_EQ(TakeTrace(), (Strings{"get a", "set a 5", "get missing", "null", "get a", "a 1 5",
                                  "same object", "freed", "0", "own list"}));
}

// FindField tells two cases apart: a field of the form without a condition gives nil, a name the
// form does not have raises an error. F and Filter[0] are the same condition, so IsNot set through
// one is seen through the other. FieldName comes back in the design's spelling, "Name", though the
// script wrote 'name'.
TEST_F(ScriptProgramApi, FilterConditionsByFieldName) {
  TSsRecordSet& RS =
      Open("procedure Work; var F: TFilterField; begin\n"
           "  F := Self.Filter.AddField('name'); F.IsNot := True;\n"
           "  Trace(F.FieldName + ' ' + IntToStr(Self.Filter.Count));\n"
           "  if Self.Filter.FindField('Fee') = nil then Trace('no fee condition');\n"
           "  if Self.Filter.FindField('Name') = F then Trace('found');\n"
           "  if Self.Filter[0].IsNot then Trace('negated');\n"
           "  Self.Filter.DeleteField(F); Trace(IntToStr(Self.Filter.Count));\n"
           "  try Self.Filter.AddField('Nope'); except on E: Exception do Trace(E.Message); end;\n"
           "  try Self.Filter.FindField('Nope'); except on E: Exception do Trace(E.Message); end;\n"
           "end;");
  EXPECT_EQ(Run(RS, "Work"), "");
  EXPECT_EQ(TakeTrace(), (Strings{"Name 1", "no fee condition", "found", "negated", "0",
                                  "Field not found: Nope", "Field not found: Nope"}));
}

// Covers the session as scripts see it: a query written with design names, finding open forms by
// name and record, creating a form and evaluating an expression. The refused calls are caught
// inside the script, so Work itself ends without an error.
TEST_F(ScriptProgramApi, SessionCreatesFindsAndQueries) {
  TSsRecordSet& RS = Open(
      "procedure Created(Sender: TObject; Fm: TkxForm); begin\n"
      "  Trace('created ' + Fm.FormCaption);\n"
      "end;\n"
      "procedure FORM_CREATE; begin Trace('form create ' + IntToStr(Session.FormCount)); end;\n"
      "procedure Work; var Q: TkxSQLQuery; Sum: Double; Fm: TkxForm; begin\n"
      "  Q := Session.SQLSelect('select [Fee] from [Members]');\n"
      "  Sum := 0;\n"
      "  while not Q.EOF do begin Sum := Sum + Q.AsF['f102']; Q.MoveNext; end;\n"
      "  Trace(FloatToStr(Sum) + ' ' + IntToStr(Q.RecordCount)); Q.Free;\n"
      "  if Session.FindForm('Members', 2) = nil then Trace('not on 2');\n"
      "  if Session.FindForm('members', 1) = Self then Trace('on 1');\n"
      "  if Copy(Session.GetTemplatesDir, Length(Session.GetTemplatesDir), 1) = '/' then\n"
      "    Trace('templates dir');\n"
      "  Session.Debug('to the panel');\n"
      "  Session.OnCreateForm := @Created;\n"
      "  Fm := Session.CreateForm('Members');\n"
      "  Trace(IntToStr(Session.FormCount) + ' ' + Session.Forms[1].FormCaption);\n"
      "  Trace(VarToStr(Session.EvalExpr('1 + 2', nil)));\n"
      "  try Session.CreateForm('Visits'); except on E: Exception do Trace(E.Message); end;\n"
      "  try Session.CreateForm('Nope'); except on E: Exception do Trace(E.Message); end;\n"
      "  try Trace(Session.Forms[5].Name); except on E: Exception do Trace(E.Message); end;\n"
      "end;");
  // Opening the form has already run FORM_CREATE once, and that text is dropped so that the list
  // starts with what Work does.
  TakeTrace();
  EXPECT_EQ(Run(RS, "Work"), "");
  // The query returns both members. Ann's 120 plus Bob's missing fee, read as 0, gives "120 2".
  // The result column is read as 'f102', not under the name [Fee] used in the select. FindForm
  // gives nil for member 2 because only member 1 is open.
  EXPECT_EQ(TakeTrace(),
            (Strings{"120 2", "not on 2", "on 1", "templates dir",
                     // the new form's creation scripts run before it joins the list;
                     // the session's handler hears of every new form instance
                     "form create 1", "created Members", "created Visits", "created Payments",
                     "2 Members", "3", "Invalid method call child form: Visits",
                     "Form [Nope] not found", "List index (5) out of bounds"}));
  // Session.Debug writes to the session's DebugText, not to the trace list, and ends the text with
  // a line break.
  EXPECT_NE(League->Session().DebugText.find("to the panel\n"), std::string::npos);
}

// A TField belongs to the data set as it was when the field was fetched. OpenRecord(2) reopens the
// data, and F then raises an error instead of reading Bob's row. The query sorts by its only
// column, so Field[0] gives Ann and Field[1] is already out of range.
TEST_F(ScriptProgramApi, DataSetFieldsAndTheirLifetime) {
  TSsRecordSet& RS =
      Open("procedure Work; var F: TField; Q: TkxSQLQuery; begin\n"
           "  F := Self.Field['Name'];\n"
           "  Trace(F.FieldName + ' ' + F.AsString + ' ' + IntToStr(Ord(F.DataType)));\n"
           "  if not F.IsNull and (F.State = dsBrowse) then Trace('browsing');\n"
           "  Self.OpenRecord(2);\n"
           "  try Trace(F.AsString); except Trace('gone after reopen'); end;\n"
           "  Q := Session.SQLSelect('select [Name] from [Members] order by 1');\n"
           "  Trace(Q.Field[0].AsString + ' ' + IntToStr(Q.FieldCount));\n"
           "  try Trace(Q.Field[1].FieldName); except on E: Exception do Trace(E.Message); end;\n"
           "  Q.Free;\n"
           "end;");
  EXPECT_EQ(Run(RS, "Work"), "");
  // The form's field goes by its column name here, F101, although the script asked for it as
  // 'Name'.
  EXPECT_EQ(TakeTrace(), (Strings{"F101 Ann 1", "browsing", "gone after reopen", "Ann 1",
                                  "List index (1) out of bounds"}));
}

// Free works in two steps. The script's handle stops working and the form leaves the session's
// list at once, but the record set and its runner live on until the session is unlocked, and
// FORM_DESTROY runs only then. That lets a form free itself from its own procedure and finish
// running it.
TEST_F(ScriptProgramApi, FreeingAFormEndsItWhenTheRequestEnds) {
  TSsRecordSet& RS =
      Open("procedure FORM_DESTROY; begin Trace('destroy'); end;\n"
           "procedure Gone(Sender: TObject; Fm: TkxForm); begin Trace('session hears'); end;\n"
           "procedure Work; var Fm: TkxForm; begin\n"
           "  Fm := Session.CreateForm('Members'); Fm.Free;\n"
           "  try Trace(Fm.FormCaption); except Trace('freed form is gone'); end;\n"
           "  try fmVisits.Free; except on E: Exception do Trace(E.Message); end;\n"
           "end;\n"
           "procedure FreeSelf; begin\n"
           "  Session.OnDestroyForm := @Gone;\n"
           "  Self.Free; Trace('still running');\n"
           "  try Trace(Self.FormCaption); except Trace('self is gone'); end;\n"
           "end;");
  TSession& S = League->Session();
  EXPECT_EQ(Run(RS, "Work"), "");
  // No "destroy" yet, although Fm is already unusable. The sub-form's Free was refused and has no
  // effect.
  EXPECT_EQ(TakeTrace(), (Strings{"freed form is gone", "Invalid method call child form: Visits"}));
  // Only the form from Open is left in the list; the freed one is out of it before the request
  // ends.
  EXPECT_EQ(S.FormRecordSets().Count(), 1);
  // The request ends: the set-aside record set goes, its scripts run once
  // (its form is gone for them as for every other handle).
  S.LockSession();
  S.UnlockSession();
  EXPECT_EQ(TakeTrace(), (Strings{"destroy"}));

  // RS is still valid here, as Work freed the second form and not this one.
  EXPECT_EQ(Run(RS, "FreeSelf"), "");
  // The session's OnDestroyForm fires during Free itself, before the next statement of FreeSelf,
  // and once for the form with its sub-forms. FORM_DESTROY is not among these texts because it
  // waits for the unlock.
  EXPECT_EQ(TakeTrace(), (Strings{"session hears", "still running", "self is gone"}));
  EXPECT_EQ(S.FormRecordSets().Count(), 0);
  S.LockSession();
  // This destroys the record set behind RS, so RS must not be used from here on.
  S.UnlockSession();
  EXPECT_EQ(TakeTrace(), (Strings{"destroy"}));
  // The next request gets a new record set.
  TSsRecordSet& Next = S.AddRecordSet(League->Design(1));
  EXPECT_EQ(S.FormRecordSets().Count(), 1);
  // The list was empty, so the new record set takes index 0.
  EXPECT_EQ(S.FormRecordSets().GetRecordSet(0), &Next);
}

// The session can outlive the runner whose procedure it holds as a handler. FormCount does not yet
// count the form being created, so the condition in FORM_CREATE is false for the first form and
// true for the second, whose runner then sets the handler.
TEST_F(ScriptProgramApi, AHandlerOfAGoneRunnerIsSkipped) {
  TSsRecordSet& RS =
      Open("procedure Created(Sender: TObject; Fm: TkxForm); begin Trace('created'); end;\n"
           "procedure Work; var Fm: TkxForm; begin\n"
           "  Fm := Session.CreateForm('Members');\n"
           "  Fm.Free;\n"
           "end;\n"
           "procedure Again; begin Session.CreateForm('Members'); end;\n"
           "procedure Mine; begin Session.OnCreateForm := @Created; end;\n"
           "procedure FORM_CREATE; begin\n"
           "  if (Session.FormCount = 1) and not Assigned(Session.OnCreateForm) then\n"
           "    Session.OnCreateForm := @Created;\n"
           "end;");
  TSession& S = League->Session();
  // The second form's own runner sets the handler; the form goes with it.
  EXPECT_EQ(Run(RS, "Work"), "");
  S.LockSession();
  // Unlocking destroys the freed second form together with its runner, the one that owns the
  // handler's procedure.
  S.UnlockSession();
  // Drops the "created" texts that the handler gave while its runner was alive.
  TakeTrace();
  // The session still holds the handler after its runner is gone, so the next call tests the
  // skipping and not merely an empty handler.
  EXPECT_TRUE(bool(S.OnCreateForm));
  EXPECT_EQ(Run(RS, "Again"), "");
  // The new form's FORM_CREATE finds a handler assigned and leaves it alone. Creating the form
  // then calls nothing and raises no error.
  EXPECT_EQ(TakeTrace(), Strings{}) << "the gone runner's procedure ran";
  EXPECT_EQ(Run(RS, "Mine"), "");
  EXPECT_EQ(Run(RS, "Again"), "");
  // Mine replaces the stale handler with one from the first form's living runner. One CreateForm
  // then gives three texts: one for Members and one for each of its two sub-forms.
  EXPECT_EQ(TakeTrace(), (Strings{"created", "created", "created"}));
}

// Every member of the program's classes runs something: a method, a
// property read or a write of a writable property without a callback would
// compile and fail only when used.
TEST(ScriptProgramApiDeclarations, EveryMemberHasItsCallback) {
  // An empty program is enough: compiling it puts the registered classes into Output, where they
  // can be looked up by name.
  pascal::Compiler C;
  RegisterScriptDeclarations(C);
  ASSERT_TRUE(C.Compile("begin end.")) << (C.Messages().empty() ? "" : C.Messages()[0].ToString());
  // Only the classes named here are checked, so a newly registered class has to be added to this
  // list to be covered.
  const char* Classes[] = {
      "TControl",      "TWinControl",       "TkxLabel",       "TkxEdit",    "TkxCalcEdit",
      "TkxDateEdit",   "TkxTimeEdit",       "TkxCounter",     "TkxMemo",    "TkxCheckBox",
      "TkxComboBox",   "TkxLookupComboBox", "TkxObjectField", "TkxImage",   "TkxDBImage",
      "TkxFile",       "TkxShape",          "TkxQueryGrid",   "TkxButton",  "TkxRecordId",
      "TkxTabSheet",   "TkxPageControl",    "TkxForm",        "TParamList", "TFilterField",
      "TFilterObject", "TSession",          "TkxSQLQuery",    "TField"};
  for (const char* Name : Classes) {
    const pascal::ClassInfo* K = C.Output()->FindClass(Name);
    // Ends the test when a class is not found, since K is used below. The other checks only record
    // a failure, so one run lists all the members without a callback.
    ASSERT_NE(K, nullptr) << Name;
    // A class without members would pass both loops unchecked, so it counts as a failure.
    EXPECT_FALSE(K->Methods.empty() && K->Properties.empty()) << Name << " has no members";
    for (const pascal::MethodInfo& M : K->Methods)
      EXPECT_TRUE(bool(M.Fn)) << Name << "." << M.Name;
    for (const pascal::PropertyInfo& P : K->Properties) {
      EXPECT_TRUE(bool(P.Get)) << Name << "." << P.Name;
      // A read-only property has no setter either and is fine; SetUnbound is set for one declared
      // writable without a callback.
      EXPECT_FALSE(P.SetUnbound) << Name << "." << P.Name << " has no setter";
    }
  }
}

} // namespace
} // namespace kx::test
