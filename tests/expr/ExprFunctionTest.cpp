// Calls: the Null rule and its exemptions, IIF evaluating one branch, the
// " -> " error chain with the inner position, extension functions through
// the session, the implemented rows, and the entry points.
#include "ExprFixture.h"

#include "expr/ExprEval.h"
#include "expr/ExprFunctions.h"

#include <set>
#include <string_view>

namespace kx::test {
namespace {

class FunctionTest : public ExprTest {
protected:
  std::string Eval(const std::string& Text) { return EvalShown(Text); }
};

TEST_F(FunctionTest, ImplementedRows) {
  const struct {
    const char* Text;
    const char* Result;
  } Cases[] = {
      {"LENGTH('Привет')", "int 6"},
      {"UPPER('straße')", "text 'STRASSE'"},
      {"LOWER('ÀB')", "text 'àb'"},
      {"TRIM('  a b \t')", "text 'a b'"},
      {"CONCAT(' a', NULL, 'b ')", "text 'ab'"},
      {"CONCAT()", "text ''"},
      {"NEWLINE", "text '\n'"},
      {"CSTR(NULL)", "text ''"},
      {"CSTR('x')", "text 'x'"},
      {"ROUND(2.5, 0)", "double 3"},
      {"ROUND(-2.5, 0)", "double -3"},
      {"ROUND(1234.5, -2)", "double 1200"},
      {"ROUND(NULL, 0)", "null"}, // not exempt: does not run
      {"TRUNC(-3.7)", "int -3"},
      {"POWER(2, 10)", "double 1024"},
      {"NULL", "null"},
      {"NZ(NULL, 0)", "double 0"},
      {"NZ(1, 0)", "double 1"},
      {"IFZ(0, 'none')", "text 'none'"},
      {"IFZ(NULL, 'none')", "null"},
      {"IFE('', 5)", "double 5"},
      {"IFE('x', 5)", "text 'x'"},
      {"MAXV(3, 7, 5)", "double 7"},
      {"MINV(3, 7, 5)", "double 3"},
      {"MAXV('a', 'c', 'b')", "text 'c'"},
      {"MAXV()", "null"},
      {"MAXV(1, NULL)", "null"},
      {"BLOCK(1, 'two')", "text 'two'"},
      {"BLOCK()", "null"},
      {"IIF(1 = 1, 'a', 1 / 0)", "text 'a'"},
      {"IIF(1 = 2, 1 / 0, 'b')", "text 'b'"},
      {"IIF([Qty] > 3, [Price] * [Qty], 0)", "double 10"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(Eval(C.Text), C.Result) << C.Text;
}

// Every row that is not exempt answers Null for a Null argument without
// running: the rows that write fields, read the database or are not built
// yet included.
TEST_F(FunctionTest, NullArgumentGivesNullWithoutRunning) {
  for (int32_t I = 0; I < BuiltinFuncCount; ++I) {
    const TBuiltinFunc& F = BuiltinFunc(I);
    if (IsNullExempt(I) || F.Args.empty()) continue;
    const size_t N = F.IsVariadic() ? 2 : F.Args.size();
    std::string Text = std::string(F.Name) + "(";
    for (size_t A = 0; A < N; ++A)
      Text += A ? ", 1" : "NULL";
    Text += ")";
    if (F.IsVariadic() || F.Args[0] == 'v') {
      EXPECT_EQ(Eval(Text), "null") << Text;
      continue;
    }
    // A Null in the last place, the others of the parameter's kind.
    Text = std::string(F.Name) + "(";
    for (size_t A = 0; A < N; ++A) {
      if (A) Text += ", ";
      const char L = F.Args[A];
      Text += A + 1 == N ? "NULL" : L == 's' ? "'x'" : L == 'd' ? "DATE" : L == 't' ? "TIME" : "1";
    }
    Text += ")";
    EXPECT_EQ(Eval(Text), "null") << Text;
  }
}

// Every row of the table has its implementation.
TEST_F(FunctionTest, EveryRowRuns) {
  for (int32_t I = 0; I < BuiltinFuncCount; ++I) {
    const TBuiltinFunc& F = BuiltinFunc(I);
    EXPECT_NE(F.Impl, nullptr) << F.Name;
  }
}

TEST_F(FunctionTest, DateAndTimeKinds) {
  EXPECT_TRUE(EvalExpr("DATE", Orders).IsDate());
  Variant T = EvalExpr("TIME()", Orders);
  ASSERT_TRUE(T.IsDate());
  EXPECT_LT(T.GetDate(), 1.0);
}

TEST_F(FunctionTest, ErrorChains) {
  const struct {
    const char* Text;
    std::string Error;
  } Cases[] = {
      {"IIF(NULL, 1, 2)",
       "IIF ->  A null is detected. Verify that all operands of the logical expression have a "
       "specific values (not empty). To ensure a certain value, use function NZ or an additional "
       "null check. See also function NULL. @1"},
      {"iif(NZ(1, 0), 1, 2)",
       "iif -> The type of the result of evaluating a logical expression is not a "
       "logical type (true or false). @1"},
      {"round(1 / 0, 0)", "round -> Division by zero @11"},
      {"1 + Round(NZ(1 / 0, 1), 0)", "Round -> NZ -> Division by zero @18"},
      {"TRUNC(POWER(10, 30))", "TRUNC -> Value 1E30 is out of the range of a 64-bit integer @1"},
      {"MAXV(1, 'a')", "MAXV -> Operation > is not valid for operands of different types: Text "
                       "and Number. Operands must be of the same type. @9"},
      {"COUNT('Lines')", "COUNT -> Form or query not found: Lines @1"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(Eval(C.Text), C.Error) << C.Text;
}

// A value may hold expression text that built-ins evaluate (TEXT's braces,
// the conditions of the aggregates). One that evaluates itself again must
// end in an error, not exhaust the stack of the request thread.
TEST_F(FunctionTest, SelfEvaluatingValuesStop) {
  const std::string TooDeep = "The expression is nested too deeply.";
  const struct {
    const char* Name;
    const char* Value; // of the field Name
    const char* Text;
  } Cases[] = {
      {"TemplateExpandsItself", "{TEXT([Name])}", "TEXT([Name])"},
      {"ConditionCountsItself", "COUNTIF('Orders', [Name]) > 0", "COUNTIF('Orders', [Name])"},
  };
  for (const auto& C : Cases) {
    Orders.Data.Set("f2", C.Value);
    const std::string Got = Eval(C.Text);
    EXPECT_EQ(Got.substr(0, TooDeep.size()), TooDeep) << C.Name << ": " << Got;
  }
  // The call that meets the bound raises the error, an IIF among numbers
  // as well: here the IIF of the innermost text, at its first character.
  Orders.Data.Set("f2", "{IIF([Price] > 1, [Price], 0) + LENGTH(TEXT([Name]))}");
  EXPECT_EQ(Eval("LENGTH(TEXT([Name]))"), TooDeep + " @1");
  // Nesting that ends is untouched.
  Orders.Data.Set("f2", "{TEXT('{1 + 1}}')}");
  EXPECT_EQ(Eval("TEXT([Name])"), "text '2'");
}

TEST_F(FunctionTest, ExtensionFunctions) {
  TkxForm* SeenSelf = nullptr;
  Session.ExtFuncs.push_back({{"TWICE", "n", 'n', "Tools"},
                              TExtCallStatus::Done,
                              [&](std::span<const Variant> A, TkxForm* Self) {
                                SeenSelf = Self;
                                return Variant(A[0].IsNull() ? -1.0 : A[0].AsDouble() * 2);
                              }});
  Session.ExtFuncs.push_back({{"ROUND", "nn", 'n', "Tools"}, TExtCallStatus::Done, nullptr});
  Session.ExtFuncs.push_back({{"BROKEN", "", 's', "Bad"}, TExtCallStatus::NoExecutor, nullptr});
  Session.ExtFuncs.push_back({{"GONE", "", 's', "Bad"}, TExtCallStatus::NotFound, nullptr});
  Session.ExtFuncs.push_back(
      {{"OTHER", "", 's', "Form"}, TExtCallStatus::NotWebExpression, nullptr});
  Session.ExtFuncs.push_back({{"THROWS", "", 's', "Tools"},
                              TExtCallStatus::Done,
                              [](std::span<const Variant>, TkxForm*) -> Variant {
                                throw EDatabaseError("Invalid value for field f3");
                              }});
  const struct {
    const char* Text;
    std::string Result;
  } Cases[] = {
      {"twice([Qty]) + 1", "double 9"},
      {"TWICE(NULL)", "double -1"},  // the Null rule is not applied to extensions
      {"ROUND(2.5, 0)", "double 3"}, // the built-in wins
      {"TWICE('a')", "Incompatible argument #1 of function TWICE. Got Text expected Number. @7"},
      {"TWICE()", "Invalid number arguments of function TWICE. Got 0 expected 1. @1"},
      {"OTHER", "null"},
      {"BROKEN", "BROKEN -> Call function BROKEN failed in the extension module Bad. Try to find "
                 "and remove the module that causes the error. @1"},
      {"'a' + GONE", "GONE -> Function not found: GONE @7"},
      {"THROWS", "THROWS -> The result of evaluating the expression is incompatible with the "
                 "field. For example, you can not write text into a numeric field. @1"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(Eval(C.Text), C.Result) << C.Text;
  EXPECT_EQ(SeenSelf, OrdersForm.get());
  EXPECT_EQ(Parse("TWICE(1)")->ExprType(), 'n');

  Session.ScriptErrors = [](const std::exception& E) -> std::optional<std::string> {
    return "script: " + std::string(E.what());
  };
  EXPECT_EQ(Eval("THROWS"), "THROWS -> script: Invalid value for field f3 @1");
}

TEST_F(FunctionTest, EntryPoints) {
  EXPECT_EQ(Show(EvalExpr("", Orders)), "null");
  EXPECT_EQ(Show(EvalExpr("// nothing", Orders)), "null");
  EXPECT_EQ(Show(EvalExpr("[Total]", Orders)), "double 10");
  EXPECT_THROW(EvalExprEx("[Total]", Orders, true), ECalcError);
  EXPECT_THROW(EvalExpr("1 / 0", Orders), ECalcError);

  Variant V = 1;
  EXPECT_FALSE(EvalFormCalcField(Orders, "Net", V));
  EXPECT_TRUE(V.IsNull());
  EXPECT_TRUE(EvalFormCalcField(Orders, "gross", V));
  EXPECT_EQ(Show(V), "double 12");
  V = 1;
  EXPECT_TRUE(EvalFormCalcField(Orders, "Broken", V)); // the error is swallowed
  EXPECT_TRUE(V.IsNull());

  TkxLabel* Title = OrdersForm->FindLabelByFieldName("Title", false);
  CalcLabelValue(*Title, Orders);
  EXPECT_EQ(Show(Title->Value), "text 'Order Smith'");

  TExprList List;
  List.push_back(std::make_unique<TExprData>());
  List.back()->Label = Title;
  List.back()->ExprText = Title->Expression;
  List.back()->Expr = Parse(Title->Expression);
  Variant L;
  List.back()->Expr->Calc(L);
  EXPECT_EQ(Show(L), "text 'Order Smith'");
  List.clear();
}

} // namespace
} // namespace kx::test
