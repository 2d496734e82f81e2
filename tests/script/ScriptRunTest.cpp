// Running compiled modules for a session: procedures and functions by name,
// the variables bound to the session and a form, and the two ways a failed
// run leaves (a script error naming module and procedure, or the exception
// object itself with the last-error record), nesting and the time limit.
#include "ScriptHost.h"
#include "data/TestDatabase.h"

#include "base/TextHelpers.h"
#include "data/MetaData.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "pascal/Compiler.h"
#include "script/ScriptErrors.h"
#include "script/ScriptRunners.h"
#include "script/ScriptServices.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

class ScriptRun : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Client(); } // sessions have a database engine
  void SetUp() override {
    TakeTrace();
    ClearLastScriptError();
    // The services get default options. The options a test chooses go through Load, to the manager
    // and the runner alike, so the runner works with the same declarations the module was compiled
    // with.
    InstallScriptServices({});
  }
  void TearDown() override { UninstallScriptServices(); }
  // A runner of "WebMain" with Source, loaded and bound.
  TPascalRunScript& Load(const std::string& Source,
                         const TScriptOptions& Options = TraceOptions()) {
    Man = CompiledManager({{"WebMain", skWebMain, Source}}, Options);
    EXPECT_FALSE(Man->HasErrors()) << MessageText(*Man);
    Run = std::make_unique<TPascalRunScript>(Session, Options);
    // The order matters: LoadBin loads the code of the script assigned here, and BindVars then
    // fills variables of the loaded program.
    Run->Script = Man->FindScriptByName("WebMain");
    EXPECT_TRUE(Run->LoadBin());
    Run->BindVars();
    return *Run;
  }
  // Runs Name and gives the exception it left with.
  std::exception_ptr Fail(const std::string& Name) {
    Variant R;
    try {
      Run->TryRunProc(Name, {}, R);
    } catch (...) {
      // The exception_ptr keeps the exception alive after this handler, so a test can rethrow it
      // later and sort it by type.
      return std::current_exception();
    }
    ADD_FAILURE() << Name << " did not fail";
    return nullptr;
  }
  // Members are destroyed in reverse order, so the runner goes before the manager that holds its
  // script and before the session it refers to.
  TSession Session;
  std::unique_ptr<TPascalScriptManager> Man;
  std::unique_ptr<TPascalRunScript> Run;
};

TEST_F(ScriptRun, ProceduresAndFunctionsByName) {
  TPascalRunScript& R = Load("procedure DATABASE_OPEN; begin Trace('open'); end;\n"
                             "function Twice(X: Integer): Integer; begin Result := X * 2; end;\n"
                             "begin Trace('main'); end.");
  Variant Res;
  // Procedure names match without regard to case. A name the module lacks, as DATABASE_CLOSE
  // below, gives false and no exception, so optional events can simply be tried.
  EXPECT_TRUE(R.TryRunProc("database_open", {}, Res));
  EXPECT_TRUE(R.TryRunProc("Twice", {Variant(21)}, Res));
  EXPECT_EQ(Res.AsInteger(), 42);
  EXPECT_FALSE(R.TryRunProc("DATABASE_CLOSE", {}, Res));
  EXPECT_EQ(TakeTrace(), std::vector<std::string>{"open"}); // the main block never runs
}

// F traces when it is called, so the missing 'f' proves that neither operator evaluated its right
// side.
TEST_F(ScriptRun, BooleanOperatorsShortCircuit) {
  Load("function F: Boolean; begin Trace('f'); Result := True; end;\n"
       "procedure P; begin if True or F then Trace('or'); if False and F then Trace('and'); end;");
  Variant Res;
  Run->TryRunProc("P", {}, Res);
  EXPECT_EQ(TakeTrace(), std::vector<std::string>{"or"});
}

TEST_F(ScriptRun, ModuleWithoutCodeRunsNothing) {
  // Foo is not declared, so the module does not compile and has no code. LoadBin then returns
  // false, and TryRunProc treats the procedure as absent.
  Man = CompiledManager({{"WebMain", skWebMain, "procedure P; begin Foo; end;"}}, TraceOptions());
  TPascalRunScript R(Session, TraceOptions());
  R.Script = Man->FindScriptByName("WebMain");
  EXPECT_FALSE(R.LoadBin());
  Variant Res;
  EXPECT_FALSE(R.TryRunProc("P", {}, Res));
}

TEST_F(ScriptRun, SessionIsBound) {
  Load("procedure P; begin if Assigned(Session) then Trace('session'); end;");
  Variant Res;
  Run->TryRunProc("P", {}, Res);
  EXPECT_EQ(TakeTrace(), std::vector<std::string>{"session"});
}

// RaiseException inside a script reaches C++ as EScriptRunError, which carries the place of the
// error in its own fields, unlike an exception object raised with raise.
TEST_F(ScriptRun, InterpreterErrorBecomesScriptError) {
  Load("procedure DATABASE_OPEN; begin RaiseException(erCustomError, 'no way'); end;");
  std::exception_ptr P = Fail("DATABASE_OPEN");
  try {
    std::rethrow_exception(P);
  } catch (const EScriptRunError& E) {
    EXPECT_EQ(E.Message(), "no way");
    EXPECT_EQ(E.ModuleName(), "WebMain");
    EXPECT_EQ(E.ModuleKind(), skWebMain);
    EXPECT_EQ(E.ProcName(), "DATABASE_OPEN");
    EXPECT_EQ(GetScriptErrorText(E),
              std::string("no way\n\nException class: ") + E.ClassName() +
                  "\nModule name: WebMain\nModule kind: WebMain\nProcedure name: DATABASE_OPEN\n"
                  "Line: 1");
    // The page text is the plain text, first escaped and then given line breaks as markup; in the
    // other order the breaks would be escaped as well.
    EXPECT_EQ(GetExceptionText(E), NewLineToBr(StrToHtml(GetScriptErrorText(E))));
  }
}

// One statement that ends DoIt with an exception object, raised by a host function or by the
// script itself, and the class and message expected in C++.
struct TObjectCase {
  const char* Name;
  const char* Body;
  const char* Class;
  const char* Message;
  const char* Shown; // the message as a page shows it, HTML-escaped
};

class ScriptRunObjects : public ScriptRun, public ::testing::WithParamInterface<TObjectCase> {};

TEST_P(ScriptRunObjects, LeaveAsThemselvesAndAreRecorded) {
  const TObjectCase& C = GetParam();
  Load(std::string("procedure DoIt; var I: Integer; begin ") + C.Body + " end;");
  std::exception_ptr P = Fail("DoIt");
  try {
    std::rethrow_exception(P);
  } catch (const EScriptRunError& E) {
    // This handler comes first so that an error turned into a script error is reported as such,
    // and not compared as if it were the original object.
    ADD_FAILURE() << "converted: " << E.what();
  } catch (const std::exception& E) {
    EXPECT_STREQ(ExceptionClassName(E), C.Class);
    EXPECT_EQ(std::string(E.what()), C.Message);
    std::optional<std::string> Last = GetLastScriptErrorText(E);
    ASSERT_TRUE(Last);
    // The exception object carries no place, so module, procedure and line come from the
    // last-error record.
    EXPECT_EQ(*Last, std::string(C.Message) + "\n\nException class: " + C.Class +
                         "\nModule name: WebMain\nModule kind: WebMain\nProcedure name: DoIt\n"
                         "Line: 1");
    // A page shows where it arose too.
    EXPECT_EQ(GetExceptionText(E), NewLineToBr(StrToHtml(*Last)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Script, ScriptRunObjects,
    ::testing::Values(
        TObjectCase{"HostConversion", "I := StrToInt('x');", "EConvertError",
                    "\"x\" is an invalid integer", "&quot;x&quot; is an invalid integer"},
        TObjectCase{"ScriptRaise", "raise Exception.Create('mine');", "Exception", "mine", "mine"}),
    [](const ::testing::TestParamInfo<TObjectCase>& I) { return std::string(I.param.Name); });

// There is one last-error record, and it answers only for the exception it was made for. After B
// fails, A's exception gets no record, and its page text falls back to message and class, without
// module or procedure.
TEST_F(ScriptRun, LastErrorOfAnotherRunIsNotTaken) {
  Load("procedure A; begin raise Exception.Create('first'); end;\n"
       "procedure B; begin raise Exception.Create('second'); end;");
  std::exception_ptr First = Fail("A");
  std::exception_ptr Second = Fail("B");
  try {
    std::rethrow_exception(First);
  } catch (const std::exception& E) {
    EXPECT_FALSE(GetLastScriptErrorText(E)); // the record is the second's now
    EXPECT_EQ(GetExceptionText(E), "first<br><br>Exception class: Exception");
  }
  try {
    std::rethrow_exception(Second);
  } catch (const std::exception& E) {
    ASSERT_TRUE(GetLastScriptErrorText(E));
    EXPECT_EQ(GetLastScriptErrorText(E)->substr(0, 6), "second");
  }
}

// Two runners that call each other through host code without end.
TPascalRunScript* NestTarget = nullptr;

TEST_F(ScriptRun, EndlessNestingAcrossRunnersIsAStackOverflow) {
  TScriptOptions O = TraceOptions();
  // Assigning Declarations replaces the earlier callback, so that one is copied and called from
  // the new one, which keeps Trace declared.
  auto Base = O.Declarations;
  O.Declarations = [Base](pascal::Compiler& C) {
    Base(C);
    C.DeclareFunction("procedure CallOther", [](pascal::HostCall&) {
      Variant R;
      NestTarget->TryRunProc("Ping", {}, R);
    });
  };
  Load("procedure Ping; begin CallOther; end;", O);
  NestTarget = Run.get();
  std::exception_ptr P = Fail("Ping");
  NestTarget = nullptr;
  try {
    std::rethrow_exception(P);
  } catch (const std::exception& E) {
    // Ping calls CallOther, which runs Ping again through a fresh TryRunProc. The depth must be
    // counted across these calls, so that the nesting ends as an exception and not as a crash.
    EXPECT_EQ(std::string(E.what()), "Stack overflow");
  }
}

// The endless loop is stopped after 1 second, so this test takes about that long. The except block
// is passed over, since a script could otherwise catch the limit and go on, but finally blocks
// still run.
TEST_F(ScriptRun, TimeLimitIsNotCaughtByExcept) {
  Load("procedure Loop; begin\n"
       "  try try while True do; except Trace('caught'); end; finally Trace('finally'); end;\n"
       "end;",
       TraceOptions(1));
  std::exception_ptr P = Fail("Loop");
  try {
    std::rethrow_exception(P);
  } catch (const EScriptRunError& E) {
    EXPECT_EQ(E.Message(), "Script run time limit of 1 s exceeded");
    EXPECT_EQ(E.ProcName(), "Loop");
  } catch (const std::exception& E) {
    ADD_FAILURE() << E.what();
  }
  EXPECT_EQ(TakeTrace(), std::vector<std::string>{"finally"});
}

// A record set that only has a form copy.
struct TFormOnly : TSsRecordSet {
  TkxForm* Form = nullptr;
  TkxForm* GetFormCopy() const override { return Form; }
};

TEST(ScriptRunForm, FormVariablesAreBoundWithIdentity) {
  Client();
  TakeTrace();
  // Declared first and so destroyed last: the module spec and the record set below hold pointers
  // to this form.
  TkxForm Form;
  Form.Id = 10;
  Form.Name = "fmCustomers";
  auto* Edit = Form.CreateComponent<TkxEdit>();
  Edit->Name = "Edit1";
  TMetaData MD;
  auto Man = CompiledManager({{"Customers", skWebForm,
                               "procedure FORM_CREATE; var C: TComponent; begin\n"
                               "  C := Edit1;\n"
                               "  if Self = fmCustomers then Trace('self');\n"
                               "  if Assigned(Edit1) and (C = Edit1) then Trace('edit');\n"
                               "end;",
                               10, &Form}},
                             TraceOptions(), &MD);
  ASSERT_FALSE(Man->HasErrors()) << MessageText(*Man);
  TSession S;
  TPascalRunScript R(S, TraceOptions());
  R.Script = Man->GetScripts(0);
  ASSERT_TRUE(R.LoadBin());
  R.BindVars();
  TFormOnly RS;
  RS.Form = &Form;
  // BindForm follows BindVars and must come before the run, because Self, fmCustomers and Edit1
  // get their objects here. Self and fmCustomers must be one object, and Edit1 must stay equal to
  // itself after going through a TComponent variable.
  R.BindForm(RS);
  Variant Res;
  EXPECT_TRUE(R.TryRunProc("FORM_CREATE", {}, Res));
  EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"self", "edit"}));
}

} // namespace
} // namespace kx::test
