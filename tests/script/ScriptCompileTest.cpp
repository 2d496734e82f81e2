// Compiling a design's modules: includes by name, directives, uses clauses,
// the clash with registered functions, message lines with their place, and
// the variables a web-form module is declared with.
#include "ScriptHost.h"

#include "data/MetaData.h"
#include "model/FormManager.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "pascal/Compiler.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

// Compiles small sets of script modules and compares the manager's messages, place included, with
// the expected text. A table drives the parameterised suite: a row's libraries and its "WebMain"
// source go into one manager, and an empty error text stands for a clean compile. The tests after
// it cover what such a row cannot express: hand-made messages, a form design that supplies
// variables, and options that alter what is registered beforehand. No procedure is called here, so
// only whether a body compiles matters, not what it would do.
struct TCompileCase {
  const char* Name;
  std::vector<TModuleSpec> Libraries; // skUser modules beside "WebMain"
  const char* Source;                 // of "WebMain"
  const char* Errors;                 // GetMessages, errors only
};

class CompileModules : public ::testing::TestWithParam<TCompileCase> {};

TEST_P(CompileModules, GivesTheseErrors) {
  const TCompileCase& C = GetParam();
  std::vector<TModuleSpec> Modules = C.Libraries;
  Modules.push_back({"WebMain", skWebMain, C.Source});
  auto Man = CompiledManager(Modules, TraceOptions());
  EXPECT_EQ(MessageText(*Man), C.Errors);
  EXPECT_EQ(Man->HasErrors(), *C.Errors != 0);
  // An empty Errors stands for three results at once: no message text, HasErrors false and a
  // program in Bin. A row with text expects the opposite of each, so a module that failed must
  // have no Bin.
  const TPascalScriptData* Main = TPascalScriptManager::Of(Man->FindScriptByName("WebMain"));
  EXPECT_EQ(Main->Bin != nullptr, *C.Errors == 0);
}

// B includes C itself, so a module naming both reaches C twice, and the order decides who is
// blamed. With B first, C has come in through B and the directive at WebMain(2:1) fails. With C
// first, the failure arises inside B at 1:1, and the message names "WebMain" as the earlier
// includer.
const TModuleSpec LibB{"B", skUser, "{$I C}\nprocedure InB; begin end;"};
const TModuleSpec LibC{"C", skUser, "procedure InC; begin end;"};

// The lambda at the end turns Name into the test's name, so it must be unique and made of letters
// and digits. Columns count from 1: in "  Trace(;" the semicolon is the ninth character, hence
// 3:9. In the IfdefLinux row the text after $ELSE would not compile, so a clean result shows that
// branch was skipped.
INSTANTIATE_TEST_SUITE_P(
    Script, CompileModules,
    ::testing::Values(
        TCompileCase{"EmptyModule", {}, "", ""},
        TCompileCase{
            "NoMainBlockNorClosingEnd", {}, "var X: Integer;\nprocedure P; begin end;", ""},
        TCompileCase{"ProceduresOnly",
                     {},
                     "procedure A; begin end;\nfunction B: Integer; begin Result := 1; end;",
                     ""},
        TCompileCase{"IncludeInAnotherLetterCase",
                     {{"Utils", skUser, "procedure U; begin Trace('u'); end;"}},
                     "{$I uTILs}\nprocedure P; begin U; end;",
                     ""},
        TCompileCase{"SecondIncludeNamesTheFirstIncluder",
                     {LibB, LibC},
                     "{$I B}\n{$I C}\n",
                     "WebMain(2:1): Module \"C\" already included in \"B\""},
        TCompileCase{"FirstIncludedByTheModuleItself",
                     {LibB, LibC},
                     "{$I C}\n{$I B}\n",
                     "WebMain: B(1:1): Module \"C\" already included in \"WebMain\""},
        TCompileCase{
            "MissingInclude", {}, "{$I Nowhere}\n", "WebMain(1:1): Unable to find file 'Nowhere'"},
        TCompileCase{
            "IfdefLinux", {}, "{$IFDEF LINUX}procedure P; begin end;{$ELSE}not pascal{$ENDIF}", ""},
        TCompileCase{"UnknownDirective", {}, "{$FROB on}\nprocedure P; begin end;", ""},
        TCompileCase{"AnyUses", {}, "uses Classes, NoSuchUnit;\nprocedure P; begin end;", ""},
        TCompileCase{"ClashWithRegisteredFunction",
                     {},
                     "procedure trace;\nbegin end;",
                     "WebMain(1:11): A registered function named 'TRACE' already exists."},
        TCompileCase{"SyntaxErrorHasLineAndColumn",
                     {},
                     "procedure P;\nbegin\n  Trace(;\nend;",
                     "WebMain(3:9): Expression expected but ';' found"},
        TCompileCase{"ErrorInIncludedModule",
                     {{"Utils", skUser, "procedure U;\nbegin\n  Foo;\nend;"}},
                     "{$I Utils}",
                     "WebMain: Utils(3:3): Unknown identifier 'Foo'"}),
    [](const ::testing::TestParamInfo<TCompileCase>& I) { return std::string(I.param.Name); });

TEST(ScriptMessages, OnlyErrorTypeCounts) {
  struct TRow {
    std::vector<TCompilerMsg> Msgs;
    bool HasErrors;
    const char* Errors;
    const char* All;
  };
  TPascalScriptManager Man(nullptr, {});
  auto* M = static_cast<TPascalScriptData*>(Man.AddScript(0, "WebMain", ""));
  M->Kind = skWebMain;
  // The type is matched by its exact letters: "Error" counts, while "error" in the last row does
  // not. A message at 0, 0 is printed without a place, as in "WebMain: odd".
  const TRow Rows[] = {
      {{{"unused", "Hint", "", 2, 3, M}}, false, "", "WebMain(2:3): unused"},
      {{{"odd", "Warning", "", 0, 0, M}, {"bad", "Error", "lib", 4, 1, M}},
       true,
       "WebMain: lib(4:1): bad",
       "WebMain: odd\nWebMain: lib(4:1): bad"},
      {{{"bad", "error", "", 1, 1, M}}, false, "", "WebMain(1:1): bad"},
  };
  for (const TRow& R : Rows) {
    // One manager serves all rows, so HasErrors has to follow the present list: it goes from false
    // to true and back.
    M->Messages = R.Msgs;
    EXPECT_EQ(Man.HasErrors(), R.HasErrors) << R.All;
    EXPECT_EQ(MessageText(Man, true), R.Errors);
    EXPECT_EQ(MessageText(Man, false), R.All);
  }
}

// A design with the form "Customers" (an edit, an unnamed edit, a sub-form
// grid) and its sub-form "Orders".
class FormModuleVars : public ::testing::Test {
protected:
  void SetUp() override {
    auto Main = std::make_unique<TkxForm>();
    Main->Id = 10;
    Main->Name = "fmCustomers";
    Main->FormCaption = "Customers";
    Main->CreateComponent<TkxEdit>()->Name = "Edit1";
    Main->CreateComponent<TkxEdit>();
    Main->CreateComponent<TkxGrid>()->Name = "Grid20";
    // Index 2 is the grid because it is created third; a component added before it would shift the
    // index. Its Id 20 is the same as the sub-form's.
    static_cast<TkxGrid*>(Main->Components(2))->Id = 20;
    auto Sub = std::make_unique<TkxForm>();
    Sub->Id = 20;
    Sub->PId = 10;
    Sub->Name = "fmOrders";
    MD.FormMan().AddForm(std::move(Main));
    MD.FormMan().AddForm(std::move(Sub));
  }
  std::string Compile(int32_t FmId, const std::string& Source) {
    // FmId ties the module to a form of MD. The manager ends with this call, so only its text is
    // returned.
    auto Man =
        CompiledManager({{"Customers module", skWebForm, Source, FmId}}, TraceOptions(), &MD);
    return MessageText(*Man);
  }
  TMetaData MD;
};

// An undeclared name is a compile error, so one clean compile proves all seven names at once.
TEST_F(FormModuleVars, FormControlsAndSubFormsAreDeclared) {
  EXPECT_EQ(
      Compile(10,
              "procedure P; begin\n"
              "  if Assigned(Edit1) and Assigned(fmCustomers) and Assigned(fmOrders)\n"
              "    and Assigned(Grid20) and Assigned(Self) and Assigned(Session) then Trace('x');\n"
              "end;"),
      "");
}

// No form of the design has the id 99, which is how a deleted form looks to the compiler. The
// second compile shows that Edit1 is then unknown.
TEST_F(FormModuleVars, DeletedFormDeclaresSessionAndSelfOnly) {
  EXPECT_EQ(
      Compile(99,
              "procedure P; begin if Assigned(Self) and Assigned(Session) then Trace('x'); end;"),
      "");
  EXPECT_NE(Compile(99, "procedure P; begin if Assigned(Edit1) then Trace('x'); end;"), "");
}

TEST(ScriptModuleVars, WebMainHasNoSelf) {
  auto Man = CompiledManager(
      {{"WebMain", skWebMain, "procedure P; begin if Assigned(Self) then; end;"}}, TraceOptions());
  EXPECT_TRUE(Man->HasErrors());
}

TEST(ScriptCompile, AnIdentifierRegisteredTwiceFailsEveryModule) {
  TScriptOptions O = TraceOptions();
  // Base is a copy taken before O.Declarations is replaced; calling O.Declarations from within the
  // lambda would call the lambda itself without end. Base has already registered TRACE, so the
  // second declaration clashes even though the module's source is empty.
  auto Base = O.Declarations;
  O.Declarations = [Base](pascal::Compiler& C) {
    Base(C);
    C.DeclareFunction("procedure TRACE(const S: String)", {});
  };
  auto Man = CompiledManager({{"WebMain", skWebMain, ""}}, O);
  EXPECT_NE(MessageText(*Man).find("Duplicate identifier 'TRACE'"), std::string::npos)
      << MessageText(*Man);
}

TEST(ScriptCompile, ExternalFailsWhileOff) {
  const char* Src = "function getpid: Integer; external 'getpid@libc.so.6';";
  // The same source is compiled both times, so only the second argument of TraceOptions can make
  // the difference.
  EXPECT_TRUE(CompiledManager({{"WebMain", skWebMain, Src}}, TraceOptions(0, false))->HasErrors());
  EXPECT_FALSE(CompiledManager({{"WebMain", skWebMain, Src}}, TraceOptions(0, true))->HasErrors());
}

} // namespace
} // namespace kx::test
