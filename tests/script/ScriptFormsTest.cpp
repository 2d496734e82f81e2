// The modules of forms on real record sets: "FORM_CREATE" when a form
// instance is made (the main form first, then its sub-forms in grid order),
// "FORM_DESTROY" when it is freed (the sub-forms last first, then the main
// form), the form variables each module sees, and where their errors go.
#include "ClubSuite.h"
#include "data/TestDatabase.h"

#include "base/StringList.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "model/KxForm.h"
#include "script/ScriptErrors.h"
#include "script/ScriptServices.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

using Strings = std::vector<std::string>;

// The club design: 1 Members (Edit1, CalcEdit1, the grids grdVisits and
// grdPayments) with the sub-forms 2 Visits and 3 Payments.
class ScriptForms : public TClubSuite {
protected:
  // A session whose design has the web-form modules of Members, Visits and
  // Payments (an empty text: no module).
  TSession& Open(const std::string& Members, const std::string& Visits = "",
                 const std::string& Payments = "") {
    std::vector<TScriptRow> Rows;
    if (!Members.empty()) Rows.push_back({1, skWebForm, "MembersModule", Members});
    if (!Visits.empty()) Rows.push_back({2, skWebForm, "VisitsModule", Visits});
    if (!Payments.empty()) Rows.push_back({3, skWebForm, "PaymentsModule", Payments});
    Club = std::make_unique<TScriptSession>(Db(), Rows);
    EXPECT_FALSE(Club->Session().GetScriptMan().HasErrors())
        << MessageText(Club->Session().GetScriptMan());
    return Club->Session();
  }
  TSsRecordSet& Members() { return Club->Session().AddRecordSet(Club->Design(1)); }
  void Free(TSsRecordSet& RS) { Club->Session().FormRecordSets().DeleteRecordSet(&RS); }
  static Strings Msgs(TSsRecordSet& RS) {
    Strings R;
    for (int I = 0; I < RS.OwnForm()->Msgs.Count(); ++I)
      R.push_back(RS.OwnForm()->Msgs[I]);
    return R;
  }
};

std::string Module(const std::string& Name) {
  return "procedure FORM_CREATE; begin Trace('create " + Name +
         "'); end;\n"
         "procedure FORM_DESTROY; begin Trace('destroy " +
         Name + "'); end;\n";
}

TEST_F(ScriptForms, CreateRunsMainThenSubFormsAndDestroyTheReverse) {
  Open(Module("members"), Module("visits"), Module("payments"));
  TSsRecordSet& RS = Members();
  EXPECT_EQ(TakeTrace(), (Strings{"create members", "create visits", "create payments"}));
  EXPECT_TRUE(Msgs(RS).empty());
  Free(RS);
  EXPECT_EQ(TakeTrace(), (Strings{"destroy payments", "destroy visits", "destroy members"}));
}

TEST_F(ScriptForms, MissingProcedureIsSkippedAndAFunctionRuns) {
  Open("procedure Other; begin Trace('other'); end;", Module("visits"),
       "function FORM_CREATE: Integer; begin Trace('function'); Result := 7; end;");
  TSsRecordSet& RS = Members();
  EXPECT_EQ(TakeTrace(), (Strings{"create visits", "function"}));
  EXPECT_TRUE(Msgs(RS).empty());
  Free(RS);
  EXPECT_EQ(TakeTrace(), (Strings{"destroy visits"}));
}

TEST_F(ScriptForms, EachModuleSeesItsFormControlsAndSubForms) {
  Open("procedure FORM_CREATE; var C: TComponent; begin\n"
       "  C := Edit1;\n"
       "  if (Self = fmMembers) and Assigned(Self) then Trace('self');\n"
       "  if Assigned(Edit1) and (C = Edit1) and Assigned(CalcEdit1) then Trace('controls');\n"
       "  if Assigned(grdVisits) and Assigned(grdPayments) then Trace('grids');\n"
       "  if Assigned(fmVisits) and Assigned(fmPayments) and (fmVisits <> fmPayments)\n"
       "     and (TComponent(fmVisits) <> TComponent(Self)) then Trace('sub-forms');\n"
       "end;",
       "procedure FORM_CREATE; begin\n"
       "  if (Self = fmVisits) and Assigned(Edit1) then Trace('visits self');\n"
       "end;");
  Members();
  EXPECT_EQ(TakeTrace(), (Strings{"self", "controls", "grids", "sub-forms", "visits self"}));
}

TEST_F(ScriptForms, CreateErrorsGoToTheFormsMessages) {
  Open("procedure FORM_CREATE; begin RaiseException(erCustomError, 'no <member>'); end;",
       "procedure FORM_CREATE; begin raise Exception.Create('no visits'); end;",
       Module("payments"));
  TSsRecordSet& RS = Members();
  // One failing module stops nothing else.
  EXPECT_EQ(TakeTrace(), (Strings{"create payments"}));
  ASSERT_EQ(Msgs(RS).size(), 1u);
  const std::string M = Msgs(RS)[0];
  EXPECT_EQ(M.substr(0, 30), "no &lt;member&gt;<br><br>Excep") << M;
  EXPECT_NE(M.find("<br>Module name: Members<br>Module kind: Web form<br>"
                   "Procedure name: FORM_CREATE"),
            std::string::npos)
      << M;
  // An exception object shows its message and where it arose.
  TSsRecordSet& Visits = *RS.Forms().GetRecordSet(0);
  EXPECT_EQ(Msgs(Visits), (Strings{"no visits<br><br>Exception class: Exception<br>Module name: "
                                   "Visits<br>Module kind: Web form<br>Procedure name: "
                                   "FORM_CREATE<br>Line: 1"}));
  EXPECT_TRUE(Msgs(*RS.Forms().GetRecordSet(1)).empty());
}

TEST_F(ScriptForms, DestroyErrorsAreSwallowed) {
  Open("procedure FORM_DESTROY; begin Trace('members'); RaiseException(erCustomError, 'x'); end;",
       "procedure FORM_DESTROY; var I: Integer; begin Trace('visits'); I := 0; I := 1 div I; end;",
       "procedure FORM_DESTROY; begin Trace('payments'); raise Exception.Create('y'); end;");
  TSsRecordSet& RS = Members();
  EXPECT_NO_THROW(Free(RS));
  EXPECT_EQ(TakeTrace(), (Strings{"payments", "visits", "members"}));
  EXPECT_EQ(Club->Session().FormRecordSets().Count(), 0);
}

} // namespace
} // namespace kx::test
