// Results at the edges where Free Pascal's runtime (the platform of the
// scripts) is the reference: Variant comparisons with Null and Unassigned,
// Variant integer overflow, float errors, currency arithmetic. Every row's
// expected text is what the same program prints under "fpc -Mdelphi" with
// the server's format settings (decimal ",", dates dd.mm.yyyy); an error that
// ends the program prints as "!Class: message".
#include "RunProgram.h"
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

// One Pascal program as a row of a table: Run pastes Vars and Body into a program, and the test
// compares all that it prints with Expected. The tables fill rows by position, so the order of
// these four fields must stay as it is. The pointers lead to string literals, which live for the
// whole run, so copies of a row made by the test framework stay valid.
struct TPlatformCase {
  // Becomes the last part of the test's name through PlatformCaseName, so it must be non-empty,
  // unique within its table and made of ASCII letters, digits and underscores.
  const char* Name;
  // Run puts the word var in front, so the text starts with the first variable and ends with its
  // semicolon; an empty text would leave a var section without a declaration. As the text is
  // pasted unchanged, further sections may follow: ConstantsAreReadExactly adds a const section
  // that way.
  const char* Vars; // declarations of a var section
  // Statements for between begin and end. Rows that check several errors put each statement in its
  // own try frame, since an uncaught exception would end the program and the later statements
  // would print nothing.
  const char* Body;
  // The whole output, compared exactly, with the line end of the last WriteLn. The decimal sign
  // depends on how a number is printed: CurrToStr, FloatToStr and a Variant given to WriteLn
  // follow the format settings (0,3333), while a Double given to WriteLn keeps the dot and the
  // exponent form (-0.0000000000000000E+000).
  const char* Expected;
};

// Runs each row under the server's format settings and puts the former defaults back afterwards.
// The defaults are state outside the fixture, so a change left behind would reach tests that run
// later in the same process.
class PlatformResults : public ::testing::TestWithParam<TPlatformCase> {
protected:
  void SetUp() override {
    // Must come before the defaults are replaced, or TearDown would put back the server's settings
    // instead of the former ones.
    FSaved = DefaultFormatSettings();
    // The expected texts need this: with a decimal dot, a row expecting 0,3333 would print 0.3333
    // and fail.
    SetDefaultFormatSettings(ServerFormatSettings());
  }
  // The framework calls this after a failed expectation too, so a failing row does not leave the
  // server's settings in place. It dereferences FSaved and so relies on SetUp having filled it.
  void TearDown() override { SetDefaultFormatSettings(*FSaved); }

  static std::string Run(const TPlatformCase& C) {
    return test::RunProgram(std::string("var ") + C.Vars + "\nbegin\n" + C.Body + "\nend.");
  }

  // Filled by SetUp and read by TearDown of the same test; the framework makes a new fixture
  // object for each test, so nothing is carried from row to row.
  TFormatSettingsPtr FSaved;
};

// Runs once for each row of each table instantiated below, so a new row needs no new test code.
TEST_P(PlatformResults, PrintWhatFreePascalPrints) {
  // One comparison covers all lines of a row, so a single wrong value fails the row; the lines
  // around it in the reported texts show which statement gave it.
  EXPECT_EQ(Run(GetParam()), GetParam().Expected);
}

// Comparison rows print <, <=, >, >=, =, <> in that order without separators, so
// TRUETRUEFALSEFALSEFALSETRUE reads as "less than". In the overflow row VarType 20 is Int64 and 5
// is Double: High(Int64) - 1 still fits and stays 20, while 3037000500 squared is
// 9223372037000250000, just above 9223372036854775807, and becomes 5. MaxInt + 1 leaves 32 bits
// but not 64, so it gives 20 and the exact 2147483648.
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

// Names the tests after their rows instead of their index, as in
// Variants/PlatformResults.PrintWhatFreePascalPrints/NullEqualsNull, so that one row can be picked
// with a filter and keeps its name when rows are added before it.
std::string PlatformCaseName(const ::testing::TestParamInfo<TPlatformCase>& Info) {
  return Info.param.Name;
}

// The first argument is the prefix of the test names and must differ between the instantiations of
// this fixture, which all share one test body.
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

// The rows stand on both sides of the limits. The largest Double is about 1.8e308, so Exp(709),
// about 8.2e307, is a value and Exp(710) raises; 1e308 fits a Double but not a Single. At the
// small end nothing raises: 1e-308 / 1e10 is a denormal and still above zero. Sqrt of minus zero
// is minus zero, not an error. Trunc and Round of 1e300 raise EInvalidOp rather than EOverflow,
// because the value does not fit an Int64.
INSTANTIATE_TEST_SUITE_P(Floats, PlatformResults, ::testing::ValuesIn(FloatCases),
                         PlatformCaseName);

// Currency is a scaled 64-bit integer. As the platform computes it, + and -
// of Currencies and * by an integer are exact; * of Currencies, operations
// with a real and / work on scaled values in extended precision (a real
// scaled in double first). + - * round half to even to a Currency, / gives a
// real. A result out of range is the platform's invalid-operation error
// (which Free Pascal raises at its next floating-point instruction: the rows
// read the result as a real for that).
const TPlatformCase CurrencyCases[] = {
    {"ProductsRoundHalfToEven", "A, B: Currency; D: Double; I: Integer;",
     "A := 922337203685.4775; B := 2; D := 2; I := 2;\n"
     "WriteLn(CurrToStr(A * I), ' ', CurrToStr(A * B), ' ', CurrToStr(A * D), ' ', CurrToStr(A * "
     "2));\n"
     "A := 0.0003; B := 0.5; D := 0.5; WriteLn(CurrToStr(A * B), ' ', CurrToStr(A * D), ' ', "
     "CurrToStr(D * A));\n"
     "A := 0.0001; Write(CurrToStr(A * B), ' '); A := 0.0005; Write(CurrToStr(A * B), ' ');\n"
     "A := -0.0003; Write(CurrToStr(A * B), ' '); A := -0.0001; WriteLn(CurrToStr(A * B));\n"
     "A := 123.4567; B := 7.6543; WriteLn(CurrToStr(A * B), ' ', FloatToStr(A * B));",
     "1844674407370,955 1844674407370,955 1844674407370,955 1844674407370,955\n"
     "0,0002 0,0002 0,0002\n0 0,0002 -0,0002 0\n944,9746 944,9746\n"},
    {"SumsWithRealsRoundHalfToEven", "A, C: Currency; D: Double;",
     "A := 0.0001; D := 0.00005; C := A + D; WriteLn(CurrToStr(C), ' ', FloatToStr(A + D));\n"
     "D := 0.00015; C := A + D; Write(CurrToStr(C), ' '); A := 1.2345; D := 0.00005; C := A + D;\n"
     "Write(CurrToStr(C), ' '); A := 1.0001; D := 0.1; C := A - D; Write(CurrToStr(C), ' ');\n"
     "C := D - A; WriteLn(CurrToStr(C));\n"
     "D := 2.5; C := D; Write(CurrToStr(C), ' '); D := 0.00005; C := D; Write(CurrToStr(C), ' ');\n"
     "D := 0.00015; C := D; Write(CurrToStr(C), ' '); D := 0.00025; C := D; Write(CurrToStr(C), ' "
     "');\n"
     "D := 1.00005; C := D; WriteLn(CurrToStr(C));",
     "0,0002 0,0002\n0,0002 1,2346 0,9001 -0,9001\n2,5 0 0,0001 0,0002 1,0001\n"},
    {"QuotientsRoundHalfToEven", "A, B, C: Currency; I: Integer; D: Double;",
     "A := 1; B := 3; C := A / B; D := A / B; WriteLn(CurrToStr(C), ' ', FloatToStr(D));\n"
     "A := 2; C := A / B; Write(CurrToStr(C), ' '); A := 10; I := 3; C := A / I; "
     "Write(CurrToStr(C), ' ');\n"
     "A := 123.4567; B := 7.6543; C := A / B; Write(CurrToStr(C), ' '); D := 0.3; C := A / D;\n"
     "WriteLn(CurrToStr(C));\n"
     "B := 0; try C := A / B; WriteLn(CurrToStr(C)); except on E: Exception do "
     "WriteLn(E.ClassName, ': ', E.Message); end;",
     "0,3333 0,333333333333333\n0,6667 3,3333 16,1291 411,5223\nEZeroDivide: Floating point "
     "division by "
     "zero\n"},
    {"ConstantsAreReadExactly",
     "C: Currency;\nconst Big = 922337203685477.5807; Half = 0.00025; Low = -922337203685477.5808;",
     "C := 922337203685477.5807; Write(CurrToStr(C), ' '); C := -922337203685477.5807;\n"
     "Write(CurrToStr(C), ' '); C := -922337203685477.5808; WriteLn(CurrToStr(C));\n"
     "C := 0.00025; Write(CurrToStr(C), ' '); C := 0.00015; Write(CurrToStr(C), ' ');\n"
     "C := 0.00005; Write(CurrToStr(C), ' '); C := 1.00005; Write(CurrToStr(C), ' ');\n"
     "C := 2.00025; Write(CurrToStr(C), ' '); C := 1.23445; Write(CurrToStr(C), ' ');\n"
     "C := 0.12345678; Write(CurrToStr(C), ' '); C := 12.5e-4; Write(CurrToStr(C), ' ');\n"
     "C := 1.5e3; WriteLn(CurrToStr(C));\n"
     "C := Big; Write(CurrToStr(C), ' '); C := Half; Write(CurrToStr(C), ' '); C := -Big;\n"
     "Write(CurrToStr(C), ' '); C := Low; WriteLn(CurrToStr(C));",
     "922337203685477,5807 -922337203685477,5807 -922337203685477,5808\n"
     "0,0002 0,0002 0 1 2,0002 1,2344 0,1235 0,0012 1500\n"
     "922337203685477,5807 0,0002 -922337203685477,5807 -922337203685477,5808\n"},
    {"ConstantsBesideACurrencyAreExact", "A, C: Currency;\nconst Big = 922337203685477.5807;",
     "A := 0.0001; C := Big - A; Write(CurrToStr(C), ' '); C := -Big - A; Write(CurrToStr(C), ' "
     "');\n"
     "C := -Big + A; Write(CurrToStr(C), ' '); C := A * 0.5; WriteLn(CurrToStr(C));\n"
     "A := 12345.6789; C := A / 2; Write(CurrToStr(C), ' '); A := 0.0003; C := A / 2;\n"
     "WriteLn(CurrToStr(C));",
     "922337203685477,5806 -922337203685477,5808 -922337203685477,5806 0\n6172,8394 0,0002\n"},
    {"OverflowIsAnInvalidOperation", "A, B, C: Currency; D: Double; I: Integer; L: Int64;",
     "A := 100000000000000; B := 100; I := 100;\n"
     "try C := A * B; D := C; WriteLn(CurrToStr(C)); except on E: Exception do WriteLn('cur*cur ', "
     "E.ClassName, ': ', E.Message); end;\n"
     "try C := A * I; D := C; WriteLn(CurrToStr(C)); except on E: Exception do WriteLn('cur*int ', "
     "E.ClassName, ': ', E.Message); end;\n"
     "A := 922337203685477.5807; B := 0.0001;\n"
     "try C := A + B; D := C; WriteLn(CurrToStr(C)); except on E: Exception do WriteLn('max+ ', "
     "E.ClassName, ': ', E.Message); end;\n"
     "try C := -A - B - B; D := C; WriteLn(CurrToStr(C)); except on E: Exception do WriteLn('min- "
     "', E.ClassName, ': ', E.Message); end;\n"
     "A := 922337203685477; I := 1; D := 1;\n"
     "try C := A + I; D := C; WriteLn(CurrToStr(C)); except on E: Exception do WriteLn('cur+int ', "
     "E.ClassName, ': ', E.Message); end;\n"
     "try C := A + D; D := C; WriteLn(CurrToStr(C)); except on E: Exception do WriteLn('cur+dbl ', "
     "E.ClassName, ': ', E.Message); end;\n"
     "try D := 1e15; C := D; D := C; WriteLn(CurrToStr(C)); except on E: Exception do "
     "WriteLn('from dbl ', E.ClassName, ': ', E.Message); end;\n"
     "try L := High(Int64); C := L; D := C; WriteLn(CurrToStr(C)); except on E: Exception do "
     "WriteLn('from int64 ', E.ClassName, ': ', E.Message); end;\n"
     "WriteLn(CurrToStr(A + 0.5807));",
     "cur*cur EInvalidOp: Invalid floating point operation\ncur*int EInvalidOp: Invalid floating "
     "point operation\nmax+ EInvalidOp: Invalid floating point operation\nmin- EInvalidOp: Invalid "
     "floating point operation\ncur+int EInvalidOp: Invalid floating point operation\ncur+dbl "
     "EInvalidOp: Invalid floating point operation\nfrom dbl EInvalidOp: Invalid floating point "
     "operation\nfrom int64 EInvalidOp: Invalid floating point operation\n"
     "922337203685477,5807\n"},
    {"VariantDoublesConvertHalfToEven", "V: Variant; C: Currency;",
     "V := 0.00005; C := V; Write(CurrToStr(C), ' '); V := 0.00025; C := V; Write(CurrToStr(C), ' "
     "');\n"
     "V := 1.00005; C := V; Write(CurrToStr(C), ' '); V := -0.00005; C := V; "
     "WriteLn(CurrToStr(C));",
     "0 0,0002 1,0001 0\n"},
    // Variants with a Currency compute as Currency (a Currency divisor of
    // another number gives a Double).
    {"VariantsComputeAsCurrency", "V, W: Variant; A: Currency; D: Double;",
     "A := 922337203685.4775; V := A; W := 2; V := V * W; WriteLn(VarType(V), ' ', CurrToStr(V));\n"
     "A := 0.0003; V := A; W := 0.5; V := V * W; WriteLn(VarType(V), ' ', CurrToStr(V));\n"
     "A := 0.0001; V := A; W := 0.00005; V := V + W; WriteLn(VarType(V), ' ', CurrToStr(V));\n"
     "A := 1; V := A; W := 3; V := V / W; WriteLn(VarType(V), ' ', CurrToStr(V));\n"
     "V := 1; W := A * 3; V := V / W; D := V; WriteLn(VarType(V), ' ', FloatToStr(D));\n"
     "A := 100000000000000; V := A; W := A;\n"
     "try V := V * W; D := V; WriteLn(VarType(V)); except on E: Exception do WriteLn(E.ClassName, "
     "': ', E.Message); end;",
     "6 1844674407370,955\n6 0,0002\n6 0,0001\n6 0,3333\n5 0,333333333333333\nEInvalidOp: Invalid "
     "floating point operation\n"},
};

INSTANTIATE_TEST_SUITE_P(Currency, PlatformResults, ::testing::ValuesIn(CurrencyCases),
                         PlatformCaseName);

// A short string keeps as many bytes as its declaration says, however the
// text comes in.
const TPlatformCase ShortStringCases[] = {
    {"ShortStringsCutWhatIsStored",
     "S: string[3]; T: String; U: string[5]; A: array[0..1] of string[4]; V: Variant; C: Char;",
     "S := 'abcdef'; WriteLn(S, ' ', Length(S));\n"
     "T := 'hello world'; S := T; Write(S, ' '); S := S + 'zz'; Write(S, ' ');\n"
     "A[1] := 'qwertyu'; Write(A[1], ' '); U := 'abcdefgh'; S := U; Write(S, ' ');\n"
     "V := 'variant'; S := V; Write(S, ' '); C := 'q'; S := C; Write(S, ' ');\n"
     "S := ''; Write('[', S, '] '); U := 'ab'; S := U; T := S + S; WriteLn(T);",
     "abc 3\nhel hel qwer abc var q [] abab\n"},
};

// The row stores into a string[3] from a literal, a String, a longer short string, a Variant and a
// Char, since each may take its own conversion. S + 'zz' is 'helzz' and is cut back to 'hel' on
// storing. The limit belongs to the target, not to the expression: S + S with S = 'ab' reaches the
// String T as the full 'abab'.
INSTANTIATE_TEST_SUITE_P(ShortStrings, PlatformResults, ::testing::ValuesIn(ShortStringCases),
                         PlatformCaseName);

// Scripts cannot write an infinity, but a host value can bring one in: it
// goes on through + and *, and a NaN made out of it raises.
TEST(RealOperators, InfinitiesGoOnButInvalidResultsOfThemRaise) {
  // The operators are called directly, without a compiled program, and nothing is formatted, so
  // this test does without the fixture and its settings.
  const double Inf = std::numeric_limits<double>::infinity();
  EXPECT_THROW(OpSub::Do(Inf, Inf), EInvalidOp);
  // Only infinities of opposite sign cancel to a NaN here; this is the same case as the
  // subtraction above, reached through the other operator.
  EXPECT_THROW(OpAdd::Do(Inf, -Inf), EInvalidOp);
  // A zero factor makes the NaN; with the factor 2.0 below the infinity goes on.
  EXPECT_THROW(OpMul::Do(Inf, 0.0), EInvalidOp);
  // The divisor is not zero, so the error is EInvalidOp and not EZeroDivide.
  EXPECT_THROW(OpFDiv::Do(Inf, Inf), EInvalidOp);
  // An infinite result is not enough to raise: the operands count as well. Here one is already
  // infinite, so the sum passes, while 1e308 + 1e308 in OverflowRaises has finite operands and
  // raises EOverflow.
  EXPECT_EQ(OpAdd::Do(Inf, 1.0), Inf);
  EXPECT_EQ(OpMul::Do(Inf, 2.0), Inf);
  // A finite number divided by infinity is exactly zero, so comparing without a tolerance is
  // right.
  EXPECT_EQ(OpFDiv::Do(1.0, Inf), 0.0);
  // A NaN that comes in as an operand passes through; what raises is a NaN made out of operands
  // that were numbers or infinities. A check of the result alone would break this. std::isnan is
  // needed because a NaN never equals itself, so EXPECT_EQ would fail.
  EXPECT_TRUE(std::isnan(OpAdd::Do(std::nan(""), 1.0)));
}

} // namespace
} // namespace kx::pascal
