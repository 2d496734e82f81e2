// The header blocks of extension and web-expression modules: what each
// declares or binds, every message of a faulty header with what stayed
// registered before it, and the settings form of an action (its controls,
// checks and every message of its reader).
#include "ScriptHost.h"

#include "base/Exceptions.h"
#include "script/ActionUI.h"
#include "script/ExtensionHeaders.h"

#include <gtest/gtest.h>

#include <functional>

namespace kx::test {
namespace {

using TCheck = std::function<void(const TPascalScriptManager&)>;

// One row compiles its modules together, in the order listed, into a single manager, so that a
// later module can bind or clash with what an earlier one declared. Name becomes the suffix of the
// test's name, which gtest requires to be unique and made of letters, digits and underscores.
struct THeaderCase {
  const char* Name;
  std::vector<TModuleSpec> Modules;
  std::vector<std::string> Errors; // "module: message" of every module in order
  // Rows without a check leave this empty; an empty std::function tests false, and the test then
  // ends after comparing the messages.
  TCheck Check = nullptr;
};

// Walks the modules by index and their messages in stored order, so the result can be compared
// whole with a row's Errors. The "[Error] " prefix is already part of Msg; only the module name is
// put in front, as in "Ext: [Error] version expected". Messages are not filtered by kind, so one
// of another kind would fail the comparison too.
std::vector<std::string> HeaderErrors(const TPascalScriptManager& Man) {
  std::vector<std::string> R;
  for (int I = 0; I < Man.Count(); ++I)
    for (const TCompilerMsg& M : TPascalScriptManager::Of(Man.GetScripts(I))->Messages)
      R.push_back(Man.GetScripts(I)->Name + ": " + M.Msg);
  return R;
}

// Holds no state of its own: each row builds its manager in the test body, so nothing registered
// by one row can reach another.
class ExtensionHeaders : public ::testing::TestWithParam<THeaderCase> {};

// The comparisons use EXPECT, not ASSERT, so a row's Check still runs when the messages differ and
// a failure shows both the texts and what was registered.
TEST_P(ExtensionHeaders, RegisterAndReport) {
  const THeaderCase& C = GetParam();
  auto Man = CompiledManager(C.Modules, TraceOptions());
  // The vectors are compared whole: an extra message, one too few or a changed order of modules
  // fails the row.
  EXPECT_EQ(HeaderErrors(*Man), C.Errors);
  // The manager's own flag has to agree with the list: one message in one module is enough to set
  // it, and a row with no expected errors must leave it clear.
  EXPECT_EQ(Man->HasErrors(), !C.Errors.empty());
  if (C.Check) C.Check(*Man);
}

// The text comes first here although the name comes first in the module spec, so that most rows
// can leave the name out. A row with two modules of this kind names the second, since the name is
// what tells their messages apart. Text outside the header blocks is not compiled for this kind,
// so it may be plain prose.
TModuleSpec Ext(const std::string& Text, const std::string& Name = "Ext") {
  return {Name, skExpr, Text};
}
// A block in this kind of module binds by name or id what an extension module declared, so the
// rows that expect success list the declaring module first. Blocks are found even inside Pascal
// string literals, and a name runs to the end of its line: '{@function name=x'; is read as the
// name X'; with quote and semicolon.
TModuleSpec Web(const std::string& Text, const std::string& Name = "Web") {
  return {Name, skWebExpr, Text};
}

// Writes a complete declaration, with keys in the order the reader expects. Function("F") gives
// origname=ImplF, name=F, args=n, result=n and group=Money. An empty argument leaves its key in
// place with nothing after the equals sign, which is how rows reach "Undefined group." or declare
// a function with no result; it does not drop the line.
std::string Function(const std::string& Name, const std::string& Args = "n",
                     const std::string& Result = "n", const std::string& Group = "Money") {
  return "{@function\norigname=Impl" + Name + "\nname=" + Name + "\nargs=" + Args +
         "\nresult=" + Result + "\ngroup=" + Group + "\ndescription=What it does\n@}\n";
}

// Target is a whole line with its own line break, placed between id and origname, or empty to
// leave the key out. The two differ: without the key the action gets atAll, while "target=\n"
// fails with "Undefined target." The ui value is fixed at one text control, so an action read
// without error has exactly one control.
std::string Action(const std::string& Id, const std::string& Name, const std::string& Group,
                   const std::string& Target = "") {
  return "{@action\nid=" + Id + "\n" + Target + "origname=Run" + Id + "\nname=" + Name +
         "\ngroup=" + Group + "\nui=<ui><text name=\"a\"/></ui>\ndescription=d\n@}\n";
}

// The index counts functions in order of declaration, across modules. The reference points into
// the manager and must not outlive it.
const TExprFunc& Func(const TPascalScriptManager& Man, int I) {
  return Man.Funcs().GetFuncs(I);
}

// This text and the next are compared letter for letter with the reader's messages, so a change of
// wording there has to be made here as well.
const char* const WrongArgs = "Function arguments may be folowing types: s, n, b, d, t, v.";
const char* const WrongResult = "Function result may be folowing types: s, n, b, d, t, v.";

// A module's reading stops at its first error, while the modules after it are still read. In
// DuplicateDeclaration the second module repeats F and then declares G: the count stays 1 because
// G is never reached. In MissingEnd the first module fails and the G of the second is still found.
// What a module registered before its error is kept, so several rows check a count or a field as
// well as the message.
INSTANTIATE_TEST_SUITE_P(
    Script, ExtensionHeaders,
    ::testing::Values(
        THeaderCase{"DeclaredAndBoundInAnyLetterCase",
                    {Ext("{@FUNCTION\norigname=Impl\nname=disc\nargs=N\nresult=N\ngroup=G\n"
                         "description=first\nline @}\n{@Function origname=two\nname=second\n"
                         "args=\nresult=s\ngroup=G\ndescription=@}"),
                     Web("{@function name=Disc\n@}\nfunction IMPL(N: Double): Double;\n"
                         "begin Result := N; end;")},
                    {},
                    [](const TPascalScriptManager& M) {
                      // Stops the check here if the count is wrong, because the lines below index
                      // functions 0 and 1.
                      ASSERT_EQ(M.Funcs().Count(), 2);
                      const TExprFunc& F = Func(M, 0);
                      // Both names are stored in capitals, whatever the header wrote, while the
                      // type letters go the other way: args=N becomes "n".
                      EXPECT_EQ(F.OrigName, "IMPL");
                      EXPECT_EQ(F.Name, "DISC");
                      EXPECT_EQ(F.Args, "n");
                      EXPECT_EQ(F.ResultType, 'n');
                      EXPECT_EQ(F.Group, "G");
                      // The description is taken as it stands up to the closing mark, so the line
                      // break inside it and the blank before the mark both remain.
                      EXPECT_EQ(F.Description, "first\nline ");
                      EXPECT_TRUE(F.Bound);
                      // Binding moves the function from its declaring module, index 0, to the
                      // module that implements it, index 1. The unbound second function below
                      // keeps index 0.
                      EXPECT_EQ(F.ModuleIndex, 1);
                      // Lookup does not change letter case, so a caller has to pass the name in
                      // capitals, as it is stored.
                      EXPECT_EQ(M.IndexOfName("DISC"), 0);
                      EXPECT_EQ(M.IndexOfName("disc"), -1); // exact names
                      // The record used for calls follows the binding too: it names Web for the
                      // bound function and Ext for the one that is only declared.
                      EXPECT_EQ(M.ExtFunc(0).ModuleName, "Web");
                      EXPECT_FALSE(Func(M, 1).Bound);
                      EXPECT_EQ(Func(M, 1).ModuleIndex, 0);
                      // An empty args line is valid and means a function without arguments, unlike
                      // an empty name or group, which is an error.
                      EXPECT_EQ(Func(M, 1).Args, "");
                      EXPECT_EQ(M.ExtFunc(1).ModuleName, "Ext");
                    }},
        THeaderCase{"BlankAfterTheOpeningIsNoBlock",
                    {Ext("{@ function origname=a\nname=b @}\n{@other}{@")},
                    {},
                    [](const TPascalScriptManager& M) { EXPECT_EQ(M.Funcs().Count(), 0); }},
        THeaderCase{"ModuleBlockValues",
                    {Ext("{@module author=Ann\nversion= 1.2 \nhomepage=http://x\n"
                         "description=A\nB@}\n{@MODULE author=Bob\nversion=2\ndescription=C@}")},
                    {},
                    [](const TPascalScriptManager& M) {
                      auto* D = TPascalScriptManager::Of(M.GetScripts(0));
                      EXPECT_EQ(D->Author, "Bob"); // the last block wins
                      EXPECT_EQ(D->Version, "2");
                      // The second block replaces the first as a whole rather than merging with
                      // it: it has no homepage line, so the value from the first block is cleared.
                      EXPECT_EQ(D->HomePage, "");
                      EXPECT_EQ(D->Description, "C");
                    }},
        THeaderCase{"ModuleBlockEndingAfterAuthor",
                    {Ext("{@module author=Ann\nversion=1\ndescription=x@}\n"
                         "{@module author=Bob @}")},
                    {"Ext: [Error] version expected"},
                    [](const TPascalScriptManager& M) {
                      // Nothing of a module whose check failed is taken.
                      EXPECT_EQ(TPascalScriptManager::Of(M.GetScripts(0))->Author, "");
                    }},
        THeaderCase{"ThreeArgumentsAndNoResult",
                    {Ext(Function("F", "sNd", ""))},
                    {},
                    [](const TPascalScriptManager& M) {
                      // Each letter stands for one argument, so "sNd" declares three; the capital
                      // is lowered before it is stored.
                      EXPECT_EQ(Func(M, 0).Args, "snd");
                      // An empty result is accepted and stored as a zero character. A result of
                      // two letters or of an unknown letter is an error, as the next rows show.
                      EXPECT_EQ(Func(M, 0).ResultType, '\0');
                      EXPECT_EQ(M.ExtFunc(0).Result, '\0');
                    }},
        THeaderCase{"ResultOfTwoLetters",
                    {Ext(Function("F", "n", "nn"))},
                    {"Ext: [Error] Function result must be one char."},
                    [](const TPascalScriptManager& M) {
                      ASSERT_EQ(M.Funcs().Count(), 1); // added before the error
                      // The arguments were already stored when the result was rejected, so the
                      // kept entry is partly filled.
                      EXPECT_EQ(Func(M, 0).Args, "n");
                    }},
        THeaderCase{"UnknownResultLetter",
                    {Ext(Function("F", "n", "x"))},
                    {std::string("Ext: [Error] ") + WrongResult}},
        THeaderCase{"UnknownArgumentLetter",
                    {Ext(Function("F", "nq"))},
                    {std::string("Ext: [Error] ") + WrongArgs},
                    [](const TPascalScriptManager& M) { EXPECT_EQ(Func(M, 0).Args, "nq"); }},
        THeaderCase{"UndefinedOrigName",
                    {Ext("{@function origname=\nname=F @}")},
                    {"Ext: [Error] Undefined origname."}},
        THeaderCase{"UndefinedName",
                    {Ext("{@function origname=x\nname= \nargs=n @}")},
                    {"Ext: [Error] Undefined name."}},
        THeaderCase{"UndefinedGroup",
                    {Ext(Function("F", "n", "n", ""))},
                    {"Ext: [Error] Undefined group."}},
        THeaderCase{
            "MissingEqualsSign", {Ext("{@function origname Impl @}")}, {"Ext: [Error] = expected"}},
        THeaderCase{"MissingEnd",
                    {Ext("{@function name=F\n@}"), Ext(Function("G"), "Ext2")},
                    {"Ext: [Error] origname expected"},
                    [](const TPascalScriptManager& M) {
                      // Other modules are still read.
                      EXPECT_EQ(M.IndexOfName("G"), 0);
                    }},
        THeaderCase{"DuplicateDeclaration",
                    {Ext(Function("F")), Ext(Function("F") + Function("G"), "Ext2")},
                    {"Ext2: [Error] Duplicate function name: F"},
                    [](const TPascalScriptManager& M) { EXPECT_EQ(M.Funcs().Count(), 1); }},
        THeaderCase{"BoundTwiceInOneModule",
                    {Ext(Function("F")), Web("{@function name=F\n@}{@function name=f\n@}")},
                    {"Web: [Error] Duplicate function name: F"}},
        THeaderCase{"BoundBySecondModule",
                    {Ext(Function("F")), Web("{@function name=F\n@}"),
                     Web("{@function name=F\n@}", "Web2")},
                    {"Web2: [Error] Duplicate function name: F"},
                    [](const TPascalScriptManager& M) { EXPECT_EQ(Func(M, 0).ModuleIndex, 1); }},
        THeaderCase{"ExtensionModulesAreNotCompiled",
                    {Ext("desktop code, not for the server\n" + Function("F"))},
                    {},
                    [](const TPascalScriptManager& M) { EXPECT_EQ(M.IndexOfName("F"), 0); }},
        THeaderCase{"NameOfABuiltInIsNotRejected", {Ext(Function("ABS"))}, {}},
        THeaderCase{"BlockInsideAStringLiteralIsRead",
                    {Web("const S = '{@function name=x';\n// @}")},
                    {"Web: [Error] Function X'; not found. Please check extensions module "
                     "exists."}},
        THeaderCase{"BindingAnUndeclaredFunction",
                    {Web("{@function name=nope\n@}")},
                    {"Web: [Error] Function NOPE not found. Please check extensions module "
                     "exists."}},
        THeaderCase{
            "ActionsDeclaredAndBound",
            {Ext(Action("a1", "Send", "Mail") + Action(" a2 ", "Print", "Mail", "target=Button\n")),
             Web("{@action id=a2\n@}\nprocedure RUNA2; begin end;")},
            {},
            [](const TPascalScriptManager& M) {
              ASSERT_EQ(M.Actions().Count(), 2);
              const TExprAction& A = M.Actions().GetActions(0);
              // The first action has no target line, which selects atAll; the second one names
              // Button and gets atButton, so the value is read in any letter case.
              EXPECT_EQ(A.Target, atAll);
              EXPECT_EQ(A.OrigName, "RUNA1");
              // The web module binds a2 alone, so a1 stays declared but unbound without that being
              // an error.
              EXPECT_FALSE(A.Bound);
              EXPECT_EQ(A.Controls.Count(), 1);
              // The line break before the closing mark belongs to the description, as it does for
              // functions.
              EXPECT_EQ(A.Description, "d\n");
              // The id was declared as " a2 " with blanks around it and is found without them, so
              // it is trimmed on reading. Its letter case is kept and matters: "A2" finds nothing.
              const TExprAction* B = M.Actions().FindAction("a2");
              ASSERT_TRUE(B);
              EXPECT_EQ(B->Target, atButton);
              EXPECT_TRUE(B->Bound);
              EXPECT_EQ(B->ModuleIndex, 1);
              EXPECT_EQ(M.Actions().FindAction("A2"), nullptr);
              // Unlike the id, group and name are compared without regard to case. That is why
              // "SEND" in "mail" clashes with "Send" in "Mail" in a row further down.
              EXPECT_TRUE(M.Actions().ActionExists("MAIL", "print"));
            }},
        THeaderCase{"DuplicateActionId",
                    {Ext(Action("a1", "Send", "Mail") + Action("a1", "Other", "Mail"))},
                    {"Ext: [Error] Duplicate action ID: a1"}},
        THeaderCase{"SameGroupAndNameInOtherCase",
                    {Ext(Action("a1", "Send", "Mail") + Action("a2", "SEND", "mail"))},
                    {"Ext: [Error] The action with the name [SEND] already exists in the group "
                     "[mail]"},
                    [](const TPascalScriptManager& M) { EXPECT_EQ(M.Actions().Count(), 1); }},
        THeaderCase{"UnknownTarget",
                    {Ext(Action("a1", "Send", "Mail", "target=window\n"))},
                    {"Ext: [Error] Unknown target. Valid values are: form, button, main, all."}},
        THeaderCase{"EmptyTarget",
                    {Ext(Action("a1", "Send", "Mail", "target=\n"))},
                    {"Ext: [Error] Undefined target."}},
        THeaderCase{"UndefinedActionFields",
                    {Ext("{@action id=\n@}"), Ext("{@action id=a\norigname=\n@}", "E2"),
                     Ext("{@action id=b\norigname=x\nname=\n@}", "E3"),
                     Ext("{@action id=c\norigname=x\nname=n\ngroup=\n@}", "E4")},
                    {"Ext: [Error] Undefined ID.", "E2: [Error] Undefined origname.",
                     "E3: [Error] Undefined name.", "E4: [Error] Undefined group."}},
        THeaderCase{"BindingActions",
                    {Ext(Action("a1", "Send", "Mail")), Web("{@action id=a9\n@}"),
                     Web("{@action id=\n@}", "W2"),
                     Web("{@action id=a1\n@}{@action id=a1\n@}", "W3")},
                    {"Web: [Error] Action with ID a9 not found. Please check extension module "
                     "exists.",
                     "W2: [Error] Undefined ID.", "W3: [Error] Duplicate action ID: a1"}},
        THeaderCase{"GreaterThanInsideQuotes",
                    {Ext("{@action id=a\norigname=r\nname=n\ngroup=g\n"
                         "ui=<ui><text name=\"x\" caption=\"a > b\" items='c > d'/></ui>\n"
                         "description=@}")},
                    {},
                    [](const TPascalScriptManager& M) {
                      // A greater-than sign within double or single quotes must not end the tag.
                      // If it did, the text control would be cut off after "a " and the rest of
                      // its attributes lost.
                      const TEAControls& C = M.Actions().GetActions(0).Controls;
                      ASSERT_EQ(C.Count(), 1);
                      EXPECT_EQ(C[0].Caption, "a > b");
                    }},
        THeaderCase{"UserInterfaceErrorIsAHeaderError",
                    {Ext("{@action id=a\norigname=r\nname=n\ngroup=g\n"
                         "ui=<ui><divider/><text/></ui>\ndescription=@}")},
                    {"Ext: [Error] Name in tag [text] not defined."},
                    [](const TPascalScriptManager& M) {
                      // The action and the controls before the error stay.
                      ASSERT_EQ(M.Actions().Count(), 1);
                      // The count is 2, not 1: the divider and also the nameless text control,
                      // which is added to the list before its name is checked.
                      EXPECT_EQ(M.Actions().GetActions(0).Controls.Count(), 2);
                    }}),
    [](const ::testing::TestParamInfo<THeaderCase>& I) { return std::string(I.param.Name); });

TEST(ExtensionHeaderErrors, ShowWithTheirLineAndColumn) {
  auto Man = CompiledManager(
      {Ext("// money\n{@function\norigname=Impl\n  name=\n  args=n @}", "ExtFuncs")},
      TraceOptions());
  EXPECT_EQ(MessageText(*Man), "ExtFuncs(4:8): [Error] Undefined name.");
  // Using at() makes an empty message list throw and fail the test instead of reading past the
  // end.
  const TCompilerMsg& M = TPascalScriptManager::Of(Man->GetScripts(0))->Messages.at(0);
  EXPECT_EQ(M.ModuleName, "ExtFuncs");
  // The type is kept as a bare word, separate from the bracketed prefix inside the message text.
  EXPECT_EQ(M.ErrorType, "Error");
}

TEST(ExtensionHeaderErrors, OffsetsBecomeLinesAndColumns) {
  struct {
    const char* Text;
    size_t Position;
    int Line, Col;
  } Rows[] = {{"abc", 1, 1, 1},    {"abc", 3, 1, 3}, {"a\nbc", 3, 2, 1},
              {"a\r\nb", 4, 2, 1}, {"ab", 3, 1, 3},  {"ab", 99, 1, 3}};
  for (const auto& R : Rows) {
    // Zero is not a valid result in any row, so an output left unset would be noticed.
    int Line = 0, Col = 0;
    OffsetToLineCol(R.Text, R.Position, Line, Col);
    EXPECT_EQ(Line, R.Line) << R.Text << " @" << R.Position;
    EXPECT_EQ(Col, R.Col) << R.Text << " @" << R.Position;
  }
}

// --- the settings form ---

struct TUiCase {
  // One row is one settings text and the exact message it fails with. Check receives the controls
  // and the checks, and runs after a failure too if the row has one.
  const char* Name;
  const char* Ui;
  const char* Error; // empty: read without error
  std::function<void(const TEAControls&, const TEACheckList&)> Check = nullptr;
};

class ActionUserInterface : public ::testing::TestWithParam<TUiCase> {};

// Both lists live outside the try block, so what was read before an exception is still there for
// Check. Error stays empty when nothing is thrown, which is what rows with an empty message
// compare against. Only the library's Exception is caught; another type would escape and be
// reported by gtest as a failure.
TEST_P(ActionUserInterface, ReadsOrFails) {
  const TUiCase& C = GetParam();
  TEAControls Controls;
  TEACheckList Checks;
  std::string Error;
  try {
    TUIReader(Controls, Checks).ParseUI(C.Ui);
  } catch (const Exception& E) {
    Error = E.Message();
  }
  EXPECT_EQ(Error, C.Error);
  if (C.Check) C.Check(Controls, Checks);
}

INSTANTIATE_TEST_SUITE_P(
    Script, ActionUserInterface,
    ::testing::Values(
        TUiCase{"EveryAttribute",
                "<ui><form name=\"frm\"/><field name=\"fld\" caption=\"Field\" filter=\"f\" "
                "source=\"frm\" items=\"a;b\" width=\"120\" height=\"x\" required=\"1\" "
                "defaultvalue=\"d\" noform=\"0\" form=\"FRM\" editing=\"1\" texthint=\"h\"/>"
                "<divider/><divider caption=\"Next\"/></ui>",
                "",
                [](const TEAControls& C, const TEACheckList&) {
                  // Form, field and two dividers; the field is at index 1 and the first divider at
                  // index 2.
                  ASSERT_EQ(C.Count(), 4);
                  const TEAControl& F = C[1];
                  EXPECT_EQ(F.ControlType, eacField);
                  EXPECT_EQ(F.Name, "fld");
                  EXPECT_EQ(F.Caption, "Field");
                  EXPECT_EQ(F.Source, "frm");
                  // The reference is written "FRM" while the control is named "frm": references to
                  // controls ignore case, and the attribute is stored as written. The control
                  // referred to must come earlier in the text, as the row
                  // SourceNamingALaterControl shows.
                  EXPECT_EQ(F.Form, "FRM");
                  EXPECT_EQ(F.Items, "a;b");
                  EXPECT_EQ(F.Width, 120);
                  // The height was given as "x"; a value that is not a number becomes 0 and raises
                  // no error.
                  EXPECT_EQ(F.Height, 0);
                  EXPECT_TRUE(F.Required);
                  // The flag was written as "0", so an attribute that is present can still be
                  // false.
                  EXPECT_FALSE(F.NoForm);
                  EXPECT_TRUE(F.Editing);
                  EXPECT_EQ(F.DefaultValue, "d");
                  EXPECT_EQ(F.TextHint, "h");
                  EXPECT_EQ(C[2].ControlType, eacDivider);
                  // Dividers carry no value and are not counted as arguments: four controls less
                  // two dividers leaves 2.
                  EXPECT_EQ(C.ArgCount(), 2);
                  EXPECT_EQ(C.IndexOfName("FLD"), 1);
                  EXPECT_EQ(C.IndexOfName("none"), -1);
                }},
        TUiCase{"EveryControlTag",
                "<ui><grid name=\"a1\"/><text name=\"a2\"/><number name=\"a3\"/>"
                "<checkbox name=\"a4\"/><file name=\"a5\"/><folder name=\"a6\"/>"
                "<expr name=\"a7\"/><form name=\"a8\"/><childform name=\"a9\"/>"
                "<query name=\"b1\"/><object name=\"b2\"/><field name=\"b3\"/>"
                "<component name=\"b4\"/><report name=\"b5\"/><template name=\"b6\"/>"
                "<list name=\"b7\"/><filter name=\"b8\"/><divider name=\"b9\"/>"
                "<color name=\"c1\"/><IMAGE name=\"c2\"/></ui>",
                "",
                [](const TEAControls& C, const TEACheckList&) {
                  ASSERT_EQ(C.Count(), 20);
                  for (int I = 0; I < 20; ++I)
                    EXPECT_EQ(C[I].ControlType, TEAControlType(I + 1)) << I;
                }},
        TUiCase{"DividerWithoutAttributes", "<ui><divider/><divider></divider></ui>", "",
                [](const TEAControls& C, const TEACheckList&) { EXPECT_EQ(C.ArgCount(), 0); }},
        TUiCase{"TextWithoutAttributes", "<ui><text/></ui>", "Name in tag [text] not defined."},
        TUiCase{"NamesDifferingInCase", "<ui><text name=\"abc\"/><Number name=\"ABC\"/></ui>",
                "Duplicate name in tag [Number]: ABC"},
        TUiCase{"SourceNamingALaterControl",
                "<ui><field name=\"f\" source=\"frm\"/><form name=\"frm\"/></ui>",
                "Source in tag [field] not found: frm"},
        TUiCase{"FormNamingNoControl", "<ui><field name=\"f\" form=\"x\"/></ui>",
                "Form in tag [field] not found: x"},
        TUiCase{"ControlInsideAGrid",
                "<ui><grid name=\"g\"><text name=\"col\"/><number name=\"n\"/></grid>"
                "<text name=\"after\"/></ui>",
                "",
                [](const TEAControls& C, const TEACheckList&) {
                  // The grid's two columns go into its own list, and the closing tag returns to
                  // the outer one, so the outer list has just the grid and "after".
                  ASSERT_EQ(C.Count(), 2);
                  EXPECT_EQ(C[0].Controls.Count(), 2);
                  EXPECT_EQ(C[0].Controls[0].Name, "col");
                  EXPECT_EQ(C[1].Name, "after");
                }},
        TUiCase{"InnerGridClosesTheOuter",
                "<ui><grid name=\"g\"><grid name=\"h\"></grid><text name=\"t\"/></grid></ui>", "",
                [](const TEAControls& C, const TEACheckList&) {
                  // Nesting is one level deep: the first closing tag leaves both grids. So h is
                  // the one control inside g, t lands in the outer list, and the second closing
                  // tag changes nothing.
                  ASSERT_EQ(C.Count(), 2);
                  EXPECT_EQ(C[0].Controls.Count(), 1);
                  EXPECT_EQ(C[1].Name, "t");
                }},
        TUiCase{"AttributeNamesInCapitals", "<ui><text NAME=\"a\" Caption=\"Hello\"/></ui>", "",
                [](const TEAControls& C, const TEACheckList&) {
                  ASSERT_EQ(C.Count(), 1);
                  EXPECT_EQ(C[0].Name, "a");
                  EXPECT_EQ(C[0].Caption, "Hello");
                }},
        TUiCase{"EscapedLessThanInACaption",
                "<ui><text name=\"a\" caption=\"x &amp;lt; y\" texthint=\"&quot;q&quot;\"/></ui>",
                "",
                [](const TEAControls& C, const TEACheckList&) {
                  // The value is unescaped twice: &amp;lt; becomes &lt; and that becomes the
                  // less-than sign. Quotes written as &quot; come out as plain quotes.
                  EXPECT_EQ(C[0].Caption, "x < y");
                  EXPECT_EQ(C[0].TextHint, "\"q\"");
                }},
        TUiCase{"UnknownAttribute", "<ui><text name=\"a\" Colour=\"red\"/></ui>",
                "Unknown attribute [Colour] in tag [text]"},
        TUiCase{"InvalidName", "<ui><text name=\"1a\"/></ui>", "Invalid name in tag [text]: 1a."},
        TUiCase{"NameWithABlank", "<ui><text name=\"a b\"/></ui>",
                "Invalid name in tag [text]: a b."},
        TUiCase{"ReservedName", "<ui><text name=\"_ok1\"/><text name=\"ID\"/></ui>",
                "Name [ID] is reserved in tag [text]."},
        TUiCase{"ReservedType", "<ui><list name=\"Type\"/></ui>",
                "Name [Type] is reserved in tag [list]."},
        TUiCase{"UnknownTag", "<ui><Button name=\"b\"/></ui>", "Unknown UI Tag: Button"},
        TUiCase{"Checks",
                "<ui><text name=\"a\"/><grid name=\"g\"><text name=\"c\"/></grid>"
                "<if expr=\"[a] &amp;gt; 1\" msg=\"Too small\" focus=\"a\"/>"
                "<ifgrid grid=\"g\"><if expr=\"[c]\" msg=\"m\"/></ifgrid>"
                "<if expr=\"1\" msg=\"after\"/></ui>",
                "",
                [](const TEAControls&, const TEACheckList& K) {
                  // The check over a grid counts as one entry beside the two plain ones; the check
                  // inside it is not counted here.
                  ASSERT_EQ(K.Count(), 3);
                  EXPECT_EQ(K[0].Expr, "[a] > 1");
                  EXPECT_EQ(K[0].Msg, "Too small");
                  // Focus must name a control that was read, or the reader fails as in the row
                  // IfUnknownFocus.
                  EXPECT_EQ(K[0].Focus, "a");
                  // The grid check is an entry that holds the grid's name and a list of its own,
                  // into which the checks inside the tag go.
                  EXPECT_EQ(K[1].Grid, "g");
                  ASSERT_EQ(K[1].Checks.Count(), 1);
                  EXPECT_EQ(K[1].Checks[0].Msg, "m");
                  // After the closing tag checks are added to the outer list again; otherwise this
                  // one would have ended up inside the grid's entry.
                  EXPECT_EQ(K[2].Msg, "after");
                }},
        TUiCase{"IfWithoutAttributes", "<ui><if/></ui>",
                "Attribute [expr] in tag [if] not defined."},
        TUiCase{"IfWithoutExpr", "<ui><if msg=\"m\"/></ui>",
                "Attribute [expr] in tag [if] not defined."},
        TUiCase{"IfWithoutMsg", "<ui><if expr=\"1\"/></ui>",
                "Attribute [msg] in tag [if] not defined."},
        TUiCase{"IfUnknownAttribute", "<ui><if expr=\"1\" msg=\"m\" grid=\"g\"/></ui>",
                "Unknown attribute [grid] in tag [if]"},
        TUiCase{"IfUnknownFocus", "<ui><if expr=\"1\" msg=\"m\" focus=\"zz\"/></ui>",
                "Component in tag [if] not found: zz"},
        TUiCase{"IfGridWithoutAttributes", "<ui><ifgrid/></ui>",
                "Attribute [grid] in tag [ifgrid] not defined."},
        TUiCase{"IfGridEmptyGrid", "<ui><ifgrid grid=\"\"/></ui>",
                "Attribute [grid] in tag [ifgrid] not defined."},
        TUiCase{"IfGridUnknownAttribute", "<ui><ifgrid grid=\"g\" msg=\"m\"/></ui>",
                "Unknown attribute [msg] in tag [ifgrid]"},
        TUiCase{"IfGridUnknownGrid", "<ui><ifgrid grid=\"g\"/></ui>",
                "Grid in tag [ifgrid] not found: g"}),
    [](const ::testing::TestParamInfo<TUiCase>& I) { return std::string(I.param.Name); });

} // namespace
} // namespace kx::test
