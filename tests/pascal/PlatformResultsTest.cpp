// Results at the edges where Free Pascal's runtime (the platform of the
// scripts) is the reference: Variant comparisons with Null and Unassigned,
// Variant integer overflow, float errors, currency arithmetic. Every row's
// expected text is what the same program prints under "fpc -Mdelphi" with
// the server's format settings (decimal ",", dates dd.mm.yyyy); an error that
// ends the program prints as "!Class: message".
#include "pascal/Compiler.h"
#include "pascal/ExprNodes.h"
#include "pascal/Runner.h"

#include "base/Exceptions.h"
#include "base/FormatSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kx::pascal {
namespace {

struct TPlatformCase {
  const char* Name;
  const char* Vars; // declarations of a var section
  const char* Body;
  const char* Expected;
};

class PlatformResults : public ::testing::TestWithParam<TPlatformCase> {
protected:
  void SetUp() override {
    FSaved = DefaultFormatSettings();
    SetDefaultFormatSettings(ServerFormatSettings());
  }
  void TearDown() override { SetDefaultFormatSettings(*FSaved); }

  static std::string Run(const TPlatformCase& C) {
    const std::string Src = std::string("var ") + C.Vars + "\nbegin\n" + C.Body + "\nend.";
    Compiler Comp;
    if (!Comp.Compile(Src, "T")) return Comp.Messages().at(0).ToString();
    std::string Out;
    Runner R(Comp.Output());
    R.Output = [&](std::string_view S) { Out += S; };
    try {
      R.RunMain();
    } catch (const std::exception& E) {
      Out += std::string("!") + ExceptionClassName(E) + ": " + E.what();
    }
    return Out;
  }

  TFormatSettingsPtr FSaved;
};

TEST_P(PlatformResults, PrintWhatFreePascalPrints) {
  EXPECT_EQ(Run(GetParam()), GetParam().Expected);
}

const TPlatformCase VariantCases[] = {
    // Null orders before every value and equals only Null; Unassigned orders
    // before Null and equals only Unassigned (not 0, not '').
    {"NullOrdersFirst", "V, W: Variant;",
     "V := Null; W := 1;\n"
     "WriteLn(V < W, V <= W, V > W, V >= W, V = W, V <> W);\n"
     "WriteLn(W < V, W <= V, W > V, W >= V, W = V, W <> V);\n"
     "W := -1; Write(V < W, ' '); W := 'a'; Write(V < W, ' '); W := ''; Write(V < W, ' ');\n"
     "W := 1.5; Write(V < W, ' '); W := True; WriteLn(V < W);",
     "TRUETRUEFALSEFALSEFALSETRUE\nFALSEFALSETRUETRUEFALSETRUE\nTRUE TRUE TRUE TRUE TRUE\n"},
    {"NullEqualsNull", "V, W: Variant;",
     "V := Null; W := Null; WriteLn(V < W, V <= W, V > W, V >= W, V = W, V <> W);",
     "FALSETRUEFALSETRUETRUEFALSE\n"},
    {"UnassignedOrdersBeforeNull", "V, W: Variant;",
     "V := Unassigned; W := Null; WriteLn(V < W, V <= W, V > W, V >= W, V = W, V <> W);\n"
     "W := Unassigned; WriteLn(V < W, V <= W, V > W, V >= W, V = W, V <> W);\n"
     "W := 0; WriteLn(V < W, V = W, V <> W);\n"
     "W := ''; WriteLn(V < W, V = W, V <> W);",
     "TRUETRUEFALSEFALSEFALSETRUE\nFALSETRUEFALSETRUETRUEFALSE\nTRUEFALSETRUE\nTRUEFALSETRUE\n"},
    // Integer results beyond Int64 become Doubles (VarType 5).
    {"Int64OverflowBecomesDouble", "V, W, R: Variant;",
     "V := High(Int64); W := 1; R := V + W; WriteLn(VarType(R), ' ', R);\n"
     "R := V - W; WriteLn(VarType(R), ' ', R);\n"
     "V := Low(Int64); R := V - W; WriteLn(VarType(R), ' ', R);\n"
     "W := -1; R := V * W; WriteLn(VarType(R), ' ', R);\n"
     "R := V + W; WriteLn(VarType(R), ' ', R);\n"
     "V := Int64(3037000500); R := V * V; WriteLn(VarType(R), ' ', R);\n"
     "V := High(Int64); R := V * V; WriteLn(VarType(R), ' ', R);\n"
     "V := MaxInt; W := 1; R := V + W; WriteLn(VarType(R), ' ', R);",
     "5 9,22337203685478E18\n20 9223372036854775806\n5 -9,22337203685478E18\n"
     "5 9,22337203685478E18\n5 -9,22337203685478E18\n5 9,22337203700025E18\n"
     "5 8,50705917302346E37\n20 2147483648\n"},
    // The default is for Null only.
    {"VarToStrDefOnlyReplacesNull", "V: Variant;",
     "WriteLn('[', VarToStrDef(Unassigned, 'x'), '][', VarToStrDef(Null, 'x'), '][', "
     "VarToStrDef('', 'x'), '][', VarToStrDef(5, 'x'), ']');",
     "[][x][][5]\n"},
};

std::string PlatformCaseName(const ::testing::TestParamInfo<TPlatformCase>& Info) {
  return Info.param.Name;
}

INSTANTIATE_TEST_SUITE_P(Variants, PlatformResults, ::testing::ValuesIn(VariantCases),
                         PlatformCaseName);

// A float result that leaves the finite numbers is the platform's error:
// an infinity out of finite operands EOverflow, a NaN out of numbers
// EInvalidOp, a non-zero divided by zero EZeroDivide.
const TPlatformCase FloatCases[] = {
    {"OverflowRaises", "D, Z, R: Double; S: Single; V, W: Variant;",
     "D := 1e308; Z := 710;\n"
     "try R := D * 10; WriteLn(R); except on E: Exception do WriteLn('mul ', E.ClassName, ': ', "
     "E.Message); end;\n"
     "try R := D + D; WriteLn(R); except on E: Exception do WriteLn('add ', E.ClassName, ': ', "
     "E.Message); end;\n"
     "try R := -D - D; WriteLn(R); except on E: Exception do WriteLn('sub ', E.ClassName, ': ', "
     "E.Message); end;\n"
     "try R := D / 1e-10; WriteLn(R); except on E: Exception do WriteLn('div ', E.ClassName, ': ', "
     "E.Message); end;\n"
     "try R := Sqr(D); WriteLn(R); except on E: Exception do WriteLn('sqr ', E.ClassName, ': ', "
     "E.Message); end;\n"
     "try R := Exp(Z); WriteLn(R); except on E: Exception do WriteLn('exp ', E.ClassName, ': ', "
     "E.Message); end;\n"
     "try R := Power(D, 2); WriteLn(R); except on E: Exception do WriteLn('power ', E.ClassName, "
     "': ', E.Message); end;\n"
     "try S := D; WriteLn(S); except on E: Exception do WriteLn('single ', E.ClassName, ': ', "
     "E.Message); end;\n"
     "try V := D; W := 10; V := V * W; WriteLn(V); except on E: Exception do WriteLn('variant ', "
     "E.ClassName, ': ', E.Message); end;\n"
     "R := Exp(709); WriteLn(R > 8e307, ' ', 1e-308 / 1e10 > 0);",
     "mul EOverflow: Floating point overflow\nadd EOverflow: Floating point overflow\nsub "
     "EOverflow: Floating point overflow\ndiv EOverflow: Floating point overflow\nsqr EOverflow: "
     "Floating point overflow\nexp EOverflow: Floating point overflow\npower EOverflow: Floating "
     "point overflow\nsingle EOverflow: Floating point overflow\nvariant EOverflow: Floating point "
     "overflow\nTRUE TRUE\n"},
    {"DivisionsAndLogarithmsOfZero", "Z, R: Double; V, W: Variant;",
     "Z := 0;\n"
     "try R := 1 / Z; WriteLn(R); except on E: Exception do WriteLn('1/0 ', E.ClassName, ': ', "
     "E.Message); end;\n"
     "try R := -1 / Z; WriteLn(R); except on E: Exception do WriteLn('-1/0 ', E.ClassName, ': ', "
     "E.Message); end;\n"
     "try R := Z / Z; WriteLn(R); except on E: Exception do WriteLn('0/0 ', E.ClassName, ': ', "
     "E.Message); end;\n"
     "try R := Ln(Z); WriteLn(R); except on E: Exception do WriteLn('ln 0 ', E.ClassName, ': ', "
     "E.Message); end;\n"
     "try R := Ln(Z - 1); WriteLn(R); except on E: Exception do WriteLn('ln -1 ', E.ClassName, ': "
     "', E.Message); end;\n"
     "try R := Log10(Z); WriteLn(R); except on E: Exception do WriteLn('log10 0 ', E.ClassName, ': "
     "', E.Message); end;\n"
     "try R := Log10(Z - 1); WriteLn(R); except on E: Exception do WriteLn('log10 -1 ', "
     "E.ClassName, ': ', E.Message); end;\n"
     "try R := Sqrt(Z - 1); WriteLn(R); except on E: Exception do WriteLn('sqrt -1 ', E.ClassName, "
     "': ', E.Message); end;\n"
     "try R := Sqrt(-Z); WriteLn(R); except on E: Exception do WriteLn('sqrt -0 ', E.ClassName, ': "
     "', E.Message); end;\n"
     "try V := Z; W := Z; V := V / W; WriteLn(V); except on E: Exception do WriteLn('variant 0/0 "
     "', E.ClassName, ': ', E.Message); end;\n"
     "try V := 1; W := 0; V := V / W; WriteLn(V); except on E: Exception do WriteLn('variant 1/0 "
     "', E.ClassName, ': ', E.Message); end;",
     "1/0 EZeroDivide: Floating point division by zero\n-1/0 EZeroDivide: Floating point division "
     "by zero\n0/0 EInvalidOp: Invalid floating point operation\nln 0 EZeroDivide: Floating point "
     "division by zero\nln -1 EInvalidOp: Invalid floating point operation\nlog10 0 EZeroDivide: "
     "Floating point division by zero\nlog10 -1 EInvalidOp: Invalid floating point operation\nsqrt "
     "-1 EInvalidOp: Invalid floating point operation\n"
     "-0.0000000000000000E+000\nvariant 0/0 EInvalidOp: Invalid floating point operation\nvariant "
     "1/0 EZeroDivide: Floating point division by zero\n"},
    {"HugeRealsToIntegers", "D: Double; L: Int64;",
     "D := 1e300;\n"
     "try L := Trunc(D); WriteLn(L); except on E: Exception do WriteLn('trunc ', E.ClassName, ': "
     "', E.Message); end;\n"
     "try L := Round(D); WriteLn(L); except on E: Exception do WriteLn('round ', E.ClassName, ': "
     "', E.Message); end;",
     "trunc EInvalidOp: Invalid floating point operation\nround EInvalidOp: Invalid floating point "
     "operation\n"},
};

INSTANTIATE_TEST_SUITE_P(Floats, PlatformResults, ::testing::ValuesIn(FloatCases),
                         PlatformCaseName);

// Scripts cannot write an infinity, but a host value can bring one in: it
// goes on through + and *, and a NaN made out of it raises.
TEST(RealOperators, InfinitiesGoOnButInvalidResultsOfThemRaise) {
  const double Inf = std::numeric_limits<double>::infinity();
  EXPECT_THROW(OpSub::Do(Inf, Inf), EInvalidOp);
  EXPECT_THROW(OpAdd::Do(Inf, -Inf), EInvalidOp);
  EXPECT_THROW(OpMul::Do(Inf, 0.0), EInvalidOp);
  EXPECT_THROW(OpFDiv::Do(Inf, Inf), EInvalidOp);
  EXPECT_EQ(OpAdd::Do(Inf, 1.0), Inf);
  EXPECT_EQ(OpMul::Do(Inf, 2.0), Inf);
  EXPECT_EQ(OpFDiv::Do(1.0, Inf), 0.0);
  EXPECT_TRUE(std::isnan(OpAdd::Do(std::nan(""), 1.0)));
}

} // namespace
} // namespace kx::pascal
