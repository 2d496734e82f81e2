// Results at the edges where Free Pascal's runtime (the platform of the
// scripts) is the reference: Variant comparisons with Null and Unassigned,
// Variant integer overflow, float errors, currency arithmetic. Every row's
// expected text is what the same program prints under "fpc -Mdelphi" with
// the server's format settings (decimal ",", dates dd.mm.yyyy); an error that
// ends the program prints as "!Class: message".
#include "pascal/Compiler.h"
#include "pascal/Runner.h"

#include "base/Exceptions.h"
#include "base/FormatSettings.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace kx::pascal
