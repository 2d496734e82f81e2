// Extension functions called from expressions on a real session: a function
// an extension module declares and a web-expression module binds runs in the
// session's runner of that module with Self set to the form of the record
// set, and is put back afterwards; an unbound function gives Null; a missing
// routine, a module without a runner and a raising function give their
// error texts.
#include "ClubSuite.h"
#include "data/TestDatabase.h"

#include "data/MetaData.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "expr/ExprEval.h"
#include "model/KxControls.h"
#include "model/KxForm.h"
#include "model/KxUsers.h"
#include "pascal/HostObject.h"
#include "pascal/Runner.h"
#include "pascal/Value.h"
#include "script/ScriptErrors.h"
#include "script/ScriptModules.h"
#include "script/ScriptRunners.h"
#include "script/ScriptServices.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

const char* const Declared = "{@function\norigname=Discounted\nname=DISCOUNT\nargs=n\n"
                             "result=n\ngroup=Money\ndescription=The fee after the discount\n@}\n";
const char* const Binding = "{@function name=Discount\n@}\n";

class ExtensionCalls : public TClubSuite {
protected:
  // Member 1 (fee 120) of a session whose design has the extension module
  // Money (Declared) and, unless Web is empty, the web-expression module
  // MoneyWeb with that text.
  TSsRecordSet& Member(const std::string& Web) {
    std::vector<TScriptRow> Rows{{0, skExpr, "Money", Declared}};
    if (!Web.empty()) Rows.push_back({0, skWebExpr, "MoneyWeb", Web});
    Club = std::make_unique<TScriptSession>(Db(), Rows);
    TSsRecordSet& RS = Club->Session().AddRecordSet(Club->Design(1));
    RS.OpenRecord(1);
    return RS;
  }
  // The message an evaluation fails with; empty when it does not.
  static std::string Failure(const std::string& Expr, TSsRecordSet& RS) {
    try {
      EvalExpr(Expr, *RS.GetExprRecordSet());
    } catch (const std::exception& E) {
      return E.what();
    }
    return {};
  }
  // The web-expression module's engine runner.
  pascal::Runner* Exec() {
    auto& Ext = dynamic_cast<TPascalExtRunManager&>(Club->Session().ExtRunMan());
    return Ext.FindExec(Club->Session().GetScriptMan().FindScriptByName("MoneyWeb"));
  }
  HostObject* SelfNow() {
    pascal::Value V;
    EXPECT_TRUE(Exec()->GetGlobal("Self", V));
    return pascal::ObjectOf(V, "Self");
  }
};

TEST_F(ExtensionCalls, BoundFunctionRunsWithSelfTheForm) {
  TSsRecordSet& RS =
      Member(std::string(Binding) + "function Discounted(N: Double): Double; begin\n"
                                    "  if Self = nil then Trace('no form') else Trace('form');\n"
                                    "  Result := N * 0.9;\n"
                                    "end;");
  ASSERT_FALSE(Club->Session().GetScriptMan().HasErrors())
      << MessageText(Club->Session().GetScriptMan());
  EXPECT_DOUBLE_EQ(EvalExpr("DISCOUNT([Fee]) + 1", *RS.GetExprRecordSet()).AsDouble(), 109);
  EXPECT_EQ(TakeTrace(), std::vector<std::string>{"form"});
  EXPECT_EQ(SelfNow(), nullptr);
  // A Self found on entry is the one put back.
  Exec()->SetGlobalObject("Self", RS.OwnForm());
  EvalExpr("DISCOUNT(10)", *RS.GetExprRecordSet());
  EXPECT_EQ(SelfNow(), RS.OwnForm());
  // Argument types are checked against the declaration.
  EXPECT_NE(Failure("DISCOUNT('x')", RS).find("Incompatible argument #1 of function DISCOUNT"),
            std::string::npos);
}

TEST_F(ExtensionCalls, UnboundFunctionIsNull) {
  TSsRecordSet& RS = Member("");
  EXPECT_TRUE(EvalExpr("DISCOUNT([Fee])", *RS.GetExprRecordSet()).IsNull());
}

TEST_F(ExtensionCalls, TimeLimitStopsAnEndlessFunction) {
  InstallScriptServices(TraceOptions(1));
  TSsRecordSet& RS =
      Member(std::string(Binding) + "function Discounted(N: Double): Double; begin\n"
                                    "  try while True do; except Result := 0; end; end;");
  EXPECT_NE(Failure("DISCOUNT([Fee])", RS).find("Script run time limit of 1 s exceeded"),
            std::string::npos);
  EXPECT_EQ(SelfNow(), nullptr);
}

struct TFailCase {
  const char* Name;
  const char* Web;
  std::vector<const char*> Parts;
};

class ExtensionCallFailures : public ExtensionCalls,
                              public ::testing::WithParamInterface<TFailCase> {};

TEST_P(ExtensionCallFailures, GiveTheirText) {
  const TFailCase& C = GetParam();
  TSsRecordSet& RS = Member(std::string(Binding) + C.Web);
  const std::string Message = Failure("DISCOUNT([Fee])", RS);
  for (const char* P : C.Parts)
    EXPECT_NE(Message.find(P), std::string::npos) << P << "\n" << Message;
  if (Exec()) {
    EXPECT_EQ(SelfNow(), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Script, ExtensionCallFailures,
    ::testing::Values(
        TFailCase{"RoutineMissing",
                  "function Other: Integer; begin Result := 1; end;",
                  {"DISCOUNT -> Function not found: DISCOUNT"}},
        TFailCase{"ModuleWithoutRunner",
                  "function Discounted(N: Double): Double; begin Result := Nope; end;",
                  {"Call function DISCOUNT failed in the extension module MoneyWeb. Try to find "
                   "and remove the module that causes the error."}},
        TFailCase{"ScriptError",
                  "function Discounted(N: Double): Double; begin\n"
                  "  RaiseException(erCustomError, 'no discount'); end;",
                  {"DISCOUNT -> no discount\n\nException class: ", "Module name: MoneyWeb\n",
                   "Module kind: Web expression\nProcedure name: Discounted"}},
        TFailCase{"RaisedObject",
                  "function Discounted(N: Double): Double; begin\n"
                  "  raise Exception.Create('refused'); end;",
                  {"DISCOUNT -> refused\n\nException class: Exception\nModule name: MoneyWeb\n",
                   "Procedure name: Discounted"}}),
    [](const ::testing::TestParamInfo<TFailCase>& I) { return std::string(I.param.Name); });

} // namespace
} // namespace kx::test

namespace kx::test {
namespace {

// The demo's own design: the extension module Money declares DISCOUNT, the
// web-expression module MoneyWeb binds it, and the customer form's label
// lblDiscount shows it for the credit limit.
TEST(DemoExtension, CustomerLabelShowsTheDiscount) {
  Client();
  InstallScriptServices({});
  {
    TScriptSession Demo(BuildDatabaseFrom(std::string(KX_SOURCE_DIR) + "/demo/app", "demo"));
    ASSERT_FALSE(Demo.Session().GetScriptMan().HasErrors())
        << MessageText(Demo.Session().GetScriptMan());
    TSsRecordSet& RS = Demo.Session().AddRecordSet(Demo.Design(2));
    // The label's expression parses (other labels are not this test's).
    for (int I = 0; I < RS.OwnForm()->Msgs.Count(); ++I)
      EXPECT_EQ(RS.OwnForm()->Msgs[I].find("DISCOUNT"), std::string::npos) << RS.OwnForm()->Msgs[I];
    RS.OpenRecord(1); // credit limit 2500
    auto* Label = dynamic_cast<TkxLabel*>(RS.OwnForm()->FindControlByName("lblDiscount"));
    ASSERT_TRUE(Label);
    CalcLabelValue(*Label, *RS.GetExprRecordSet());
    EXPECT_DOUBLE_EQ(Label->Value.AsDouble(), 125);
    auto* Money = TPascalScriptManager::Of(Demo.Session().GetScriptMan().FindScriptByName("Money"));
    EXPECT_EQ(Money->Author, "Kexora demo");
    // Clerks, who may not see the credit limit, do not see its share either.
    const TkxUserManager& Users = Demo.Session().MetaData()->UserMan();
    EXPECT_FALSE(Users.CheckControlVisible(2, 2, "lblDiscount"));
    EXPECT_TRUE(Users.CheckControlVisible(1, 2, "lblDiscount"));
  }
  UninstallScriptServices();
}

} // namespace
} // namespace kx::test
