// The script layer behind real logins: a design's modules (set in kx_scripts
// by SQL) compile at the first login, compile errors and errors of
// "DATABASE_OPEN" show on their pages, and logout runs "DATABASE_CLOSE".
#include "SessionFixture.h"

#include "base/FileText.h"
#include "base/SqlLiterals.h"
#include "data/DBEngine.h"
#include "script/ScriptServices.h"

#include <gtest/gtest.h>

namespace kxtest {
namespace {

// Writes script modules and a start-up action list into the demo database by SQL, starts an
// in-process server over it, logs in as a browser and checks the landing address, the page or the
// server log. Serve has to come before a browser is made, because Server is null until then and
// supplies the port. The database outlives a case, so Serve rewrites WebMain, Customers and the
// action list and clears the extra module of the case before. The server goes before the script
// services that were installed for it.
class ScriptPages : public ::testing::Test {
protected:
  // One demo database for the suite; each case sets its modules by SQL, and
  // its own server loads the design afresh.
  static void SetUpTestSuite() { Db() = BuildDemoDatabase("scriptpages"); }
  // A function-local static, because the test framework makes a new fixture object for each test
  // while the path has to last for the suite.
  static std::string& Db() {
    static std::string Path;
    return Path;
  }
  void TearDown() override {
    Server.reset();
    kx::UninstallScriptServices();
  }
  // The demo database with "WebMain" set to Source, plus a module of
  // ExtraKind (by default a web-form module of a deleted form) when Extra is
  // given, and Actions as the start-up action list; served with
  // ScriptTimeLimit seconds.
  // Customers is the customers form's module (the demo's when empty).
  void Serve(const std::string& Source, const std::string& ExtraName = "",
             const std::string& Extra = "", int TimeLimit = 0, int ExtraKind = 6,
             const std::string& Actions = "", std::string Customers = "") {
    // Falling back to the demo's own file also puts Customers back after a case that stored a
    // failing FORM_CREATE.
    if (Customers.empty())
      Customers = kx::ReadFileText(std::string(KX_SOURCE_DIR) + "/demo/app/scripts/Customers.pas");
    {
      // The inner scope ends this connection before the server opens the same database.
      kx::TDBEngine E;
      E.SetDatabase(Db());
      E.Connect();
      // Sources hold quotes and line breaks, so they go in as SQL literals. The delete drops the
      // module an earlier Serve added, which would otherwise still belong to the design.
      std::string Sql = "update kx_scripts set script = " + kx::SqlTextLiteral(Source) +
                        " where name = 'WebMain';\n"
                        "update kx_scripts set script = " +
                        kx::SqlTextLiteral(Customers) +
                        " where name = 'Customers';\n"
                        "delete from kx_scripts where id >= 90;\n"
                        "update kx_main set actions = " +
                        kx::SqlTextLiteral(Actions) + ";\n";
      // An empty name means no extra row, whatever Extra holds. The cases use kind 6 for a web
      // form's module, 3 for a library to include and 4 for external function headers.
      if (!ExtraName.empty())
        Sql += "insert into kx_scripts (id, fmid, name, script, kind) values (90, 9999, " +
               kx::SqlTextLiteral(ExtraName) + ", " + kx::SqlTextLiteral(Extra) + ", " +
               std::to_string(ExtraKind) + ");";
      E.Execute(Sql);
      E.Disconnect();
    }
    // Installed before the server starts, so that the compile at the first login already finds the
    // services and their time limit.
    kx::TScriptOptions O;
    O.MaxRunTime = TimeLimit;
    kx::InstallScriptServices(O);
    // The section name is the connection's name, which is why the addresses in the cases begin
    // with /demo/.
    Server = std::make_unique<TInProcessServer>("scriptpages", "[demo]\nDatabase=" + Db() + "\n");
  }
  std::string LogIn(TBrowser& B) { return LogInToDemo(B); }
  static bool Has(const std::string& Body, const std::string& Part) {
    return Body.find(Part) != std::string::npos;
  }
  std::unique_ptr<TInProcessServer> Server;
};

TEST_F(ScriptPages, CompileErrorsShowModuleAndPlaceEscaped) {
  Serve("procedure DATABASE_OPEN; begin\n  Foo;\nend;", "<b>", "procedure P; begin Bar; end;");
  TBrowser B(Server->Port());
  EXPECT_EQ(LogIn(B), "?compileerror");
  THttpReply Page = B.Get("/demo/?compileerror");
  EXPECT_EQ(Page.Status, 200);
  EXPECT_TRUE(Has(Page.Body, "<title>Compile error</title>")) << Page.Body;
  EXPECT_TRUE(Has(Page.Body, "WebMain(2:3): Unknown identifier 'Foo'<br>&lt;b&gt;(1:20): "
                             "Unknown identifier 'Bar'"))
      << Page.Body;
  // The bracket after the name keeps a bold tag of the page's own markup from counting as the
  // unescaped module name.
  EXPECT_FALSE(Has(Page.Body, "<b>("));
}

// A module included twice: the message names the module being compiled.
TEST_F(ScriptPages, ADoubleIncludeNamesTheModuleBeingCompiled) {
  // Lib has no error itself: the first include is accepted and the second fails.
  Serve("{$I Lib}\n{$I Lib}\n", "Lib", "procedure L; begin end;", 0, 3);
  TBrowser B(Server->Port());
  EXPECT_EQ(LogIn(B), "?compileerror");
  THttpReply Page = B.Get("/demo/?compileerror");
  EXPECT_TRUE(Has(Page.Body, "Module &quot;Lib&quot; already included in &quot;WebMain&quot;"))
      << Page.Body;
}

TEST_F(ScriptPages, HeaderErrorsShowWithTheirPlace) {
  Serve("", "ExtFuncs", "// money\n{@function\norigname=Impl\n  name=\n@}", 0, 4);
  TBrowser B(Server->Port());
  EXPECT_EQ(LogIn(B), "?compileerror");
  THttpReply Page = B.Get("/demo/?compileerror");
  EXPECT_TRUE(Has(Page.Body, "ExtFuncs(4:8): [Error] Undefined name.")) << Page.Body;
}

// One failing DATABASE_OPEN and the pieces its page must hold. A page text is split into pieces
// where something between them is not fixed by the case, such as the class behind RaiseException.
struct TOpenCase {
  const char* Name;
  const char* Source;
  std::vector<const char*> Shown;
  std::vector<const char*> NotShown;
  int TimeLimit = 0;
  const char* LibName = ""; // a library module the source includes
  const char* Lib = "";
};

// This counts as a test suite of its own, so the inherited SetUpTestSuite runs for it too and
// builds the database again under the same name.
class ScriptOpenErrors : public ScriptPages, public ::testing::WithParamInterface<TOpenCase> {};

TEST_P(ScriptOpenErrors, ShowOnTheRuntimeErrorPage) {
  const TOpenCase& C = GetParam();
  // Kind 3 does no harm to cases without a library, since an empty LibName inserts no row.
  Serve(C.Source, C.LibName, C.Lib, C.TimeLimit, 3);
  TBrowser B(Server->Port());
  EXPECT_EQ(LogIn(B), "?runtimeerror");
  THttpReply Page = B.Get("/demo/?runtimeerror");
  EXPECT_EQ(Page.Status, 200);
  EXPECT_TRUE(Has(Page.Body, "<title>Runtime error</title>")) << Page.Body;
  for (const char* S : C.Shown)
    EXPECT_TRUE(Has(Page.Body, S)) << S << "\n" << Page.Body;
  for (const char* S : C.NotShown)
    EXPECT_FALSE(Has(Page.Body, S)) << S;
}

INSTANTIATE_TEST_SUITE_P(
    Script, ScriptOpenErrors,
    ::testing::Values(
        TOpenCase{"RaiseException",
                  "procedure DATABASE_OPEN; begin RaiseException(erCustomError, 'no <way>'); end;",
                  {"no &lt;way&gt;<br><br>Exception class: ", "<br>Module name: WebMain<br>",
                   "Module kind: WebMain<br>Procedure name: DATABASE_OPEN"},
                  {}},
        TOpenCase{"HostErrorShowsWhereItArose",
                  "procedure DATABASE_OPEN;\nvar I: Integer;\nbegin\n  I := StrToInt('x');\nend;",
                  {"is an invalid integer<br><br>Exception class: EConvertError<br>Module name: "
                   "WebMain<br>",
                   "Procedure name: DATABASE_OPEN<br>Line: 4"},
                  {}},
        TOpenCase{"ScriptRaisedShowsWhereItArose",
                  "procedure DATABASE_OPEN;\nbegin\n\n  raise Exception.Create('no <way>');\nend;",
                  {"no &lt;way&gt;<br><br>Exception class: Exception<br>Module name: WebMain<br>",
                   "Procedure name: DATABASE_OPEN<br>Line: 4"},
                  {}},
        TOpenCase{"IncludedModuleNamedAfterTheRunningOne",
                  "{$I Lib}\nprocedure DATABASE_OPEN;\nbegin\n  Fail;\nend;",
                  {"Module name: WebMain: Lib<br>", "Procedure name: FAIL<br>Line: 2"},
                  {},
                  0,
                  "Lib",
                  "procedure FAIL;\nbegin RaiseException(erCustomError, 'lib'); end;"},
        TOpenCase{"EndlessLoopOverTheTimeLimit",
                  "procedure DATABASE_OPEN; begin try while True do; except end; end;",
                  {"Script run time limit of 1 s exceeded", "Procedure name: DATABASE_OPEN"},
                  {},
                  1}),
    [](const ::testing::TestParamInfo<TOpenCase>& I) { return std::string(I.param.Name); });

// A form's FORM_CREATE that raises: the record page's error block names
// the module, the routine and the line; a database error's own text stays
// in the log.
TEST_F(ScriptPages, AFormCreateErrorShowsWhereItArose) {
  struct TCase {
    const char* Name;
    const char* Body; // FORM_CREATE's, from its second line
    std::vector<const char*> Shown;
  } Cases[] = {
      {"Raised",
       "begin\n\n  raise Exception.Create('no <form>');\nend;",
       {"no &lt;form&gt;<br><br>Exception class: Exception<br>Module name: Customers<br>"
        "Module kind: Web form<br>Procedure name: FORM_CREATE<br>Line: 4"}},
      {"DatabaseErrorOfAHostRoutine",
       "begin\n  Self.Fields['Active'] := 1;\nend;",
       {"Database error ", "The server log holds its details.<br><br>Exception class: "
                           "EDatabaseError<br>Module name: Customers<br>Module kind: Web form<br>"
                           "Procedure name: FORM_CREATE<br>Line: 3"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Server.reset(); // its folder goes before the next server lays out its own
    // In the first round nothing is installed yet, so this call also has to work without services.
    kx::UninstallScriptServices();
    // The added "begin end." closes the module with an empty main block.
    Serve("", "", "", 0, 6, "", std::string("procedure FORM_CREATE;\n") + C.Body + "\nbegin\nend.");
    TBrowser B(Server->Port());
    // The module compiles, so the login succeeds; the error arises when the record page is opened.
    EXPECT_EQ(LogIn(B), "?fm=2");
    THttpReply Page = B.Get("/demo/?fm=2&rec=1");
    EXPECT_EQ(Page.Status, 200);
    for (const char* S : C.Shown)
      EXPECT_TRUE(Has(Page.Body, S)) << S << "\n" << Page.Body;
    B.Post("/demo/?fm=2&rec=1&cancel", "");
  }
}

// An action list that cannot be read names the action and the attribute.
TEST_F(ScriptPages, AnUnreadableActionNamesItsAttribute) {
  // The value "1;0" splits into 2 items, too few for the 11 button flags.
  Serve("", "", "", 0, 6,
        "<actions><action type=\"10\" message=\"Hi\" buttons=\"1;0\"/></actions>");
  TBrowser B(Server->Port());
  EXPECT_EQ(LogIn(B), "?runtimeerror");
  THttpReply Page = B.Get("/demo/?runtimeerror");
  EXPECT_TRUE(Has(Page.Body, "Action [Show message], attribute &quot;buttons&quot;: 2 items where "
                             "11 are expected"))
      << Page.Body;
  // The count is checked before the items are read, so no index error of a list may show instead.
  EXPECT_FALSE(Has(Page.Body, "List index")) << Page.Body;
}

TEST_F(ScriptPages, StartUpListStopsForGoodAtItsFirstMessage) {
  // The expression lacks its right operand, so evaluating it fails.
  const std::string Failing = "<action type=\"7\" expression=\"1 +\"/>";
  const std::string Message =
      "<action type=\"10\" message=\"Welcome\" buttons=\"1;0;0;0;0;0;0;0;0;0;0\"/>";
  const std::string GoTo = "<action type=\"1\" form=\"Orders\"/>";
  struct TCase {
    const char* Name;
    std::string List;
    std::string Landing;
  };
  // In the second list the form action would land on Orders and the failing one on the error page;
  // landing on form 2 proves that neither ran.
  const TCase Cases[] = {
      {"a failing action shows as the run-time error", "<actions>" + Failing + "</actions>",
       "?runtimeerror"},
      {"after a message nothing runs", "<actions>" + Message + GoTo + Failing + "</actions>",
       "?fm=2"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Serve("", "", "", 0, 6, C.List);
    TBrowser B(Server->Port());
    // The extra page is fetched just when the check fails, as the streamed text is not evaluated
    // otherwise.
    EXPECT_EQ(LogIn(B), C.Landing) << B.Get("/demo/?runtimeerror").Body;
    Server.reset();
    kx::UninstallScriptServices();
  }
}

TEST_F(ScriptPages, NoDatabaseOpenLogsInAndARaisingCloseIsLogged) {
  // Without DATABASE_OPEN the login goes straight through. The error at logout reaches the log,
  // while the browser still gets status 200.
  Serve("procedure DATABASE_CLOSE; begin raise Exception.Create('bye'); end;");
  TBrowser B(Server->Port());
  EXPECT_EQ(LogIn(B), "?fm=2");
  THttpReply Out = B.Get("/demo/?logout");
  EXPECT_EQ(Out.Status, 200);
  const std::string Log = Server->Folder().Log();
  EXPECT_TRUE(Has(Log, "Logout: DATABASE_CLOSE: Exception: bye")) << Log;
}

TEST_F(ScriptPages, DemoModulesRunAtLoginAndLogout) {
  // Opened is a module variable, so DATABASE_CLOSE sees True only if the module's state lasted
  // from login to logout and Session was assigned at the opening. Otherwise it raises, and its
  // name appears in the log.
  Serve("var Opened: Boolean;\n"
        "procedure DATABASE_OPEN; begin Opened := Assigned(Session); end;\n"
        "procedure DATABASE_CLOSE; begin if not Opened then RaiseException(erCustomError, 'not "
        "opened'); end;");
  TBrowser B(Server->Port());
  EXPECT_EQ(LogIn(B), "?fm=2");
  EXPECT_EQ(B.Get("/demo/?logout").Status, 200);
  EXPECT_FALSE(Has(Server->Folder().Log(), "DATABASE_CLOSE")) << Server->Folder().Log();
}

} // namespace
} // namespace kxtest
