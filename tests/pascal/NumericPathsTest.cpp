// Integer, Int64, Double and Currency arithmetic where the interpreter takes
// its shortest paths: variables read in place, stores fused with the
// operation, plain frames of numbers for calls. Each case runs with its
// variables in three places, which take different paths (the main block's
// globals, a routine's locals, globals used inside a routine), and must print
// the same. Then recursion: the depth limit and a deep recursion whose value
// stack grows while frames refer into the frames below them.
#include "RunProgram.h"
#include "pascal/Compiler.h"
#include "pascal/Runner.h"

#include "base/Exceptions.h"

#include <gtest/gtest.h>

namespace kx::pascal {
namespace {

// Routines every case may call.
constexpr const char* Prelude = R"(
procedure Bump(var X: Integer); begin X := X + 1; end;
procedure BumpL(var X: Int64); begin X := X + 1; end;
procedure Scale(var X: Double); begin X := X * 2; end;
function Twice(X: Integer): Integer; begin Result := X * 2; end;
function Half(X: Double): Double; begin Result := X / 2; end;
function Code(B: Boolean; C: Char; W: Byte): Integer;
begin Result := Ord(B) * 1000 + Ord(C) * 10 + W mod 10; end;
function CountUp(N: Integer): Integer;
var X: Integer;
  procedure Step; begin X := X + N; end;
begin X := 0; Step; Step; Result := X; end;
function Inverse(N: Integer): Integer; begin Result := 100 div N; end;
)";

// One script text serves all three placements. Body goes between a begin and an end in each of
// them, so a case that needs a routine takes it from Prelude.
struct TNumericCase {
  const char* Name;
  // Source puts a single "var " in front, so several declarations simply follow one another here,
  // each closed by its own semicolon.
  const char* Vars; // declarations of a var section
  // Values are put into variables before they are used, since constant operands alone would not
  // exercise reading variables in place. Code(True, 'A', 300) shows the narrowing of an argument:
  // W receives 300 - 256 = 44, so the result is 1000 + 650 + 4 = 1654, where an unnarrowed 300
  // would give 1650.
  const char* Body;
  // The exact output in every placement. If the body ends in an uncaught exception, as
  // DivAndModByZero does through Inverse(0), the text closes with "!Class: message" and no line
  // break.
  const char* Expected;
};

// CaseName uses the numeric value as an index into its list of names, so a new enumerator needs an
// entry there at the same position, a branch in Source and a value in the instantiation.
enum class TPlace { MainBlock, RoutineLocals, GlobalsInRoutine };

// Wraps a case into a complete program. Only the position of the var section and the presence of
// Run differ between placements, so a difference in output points to the path taken for the
// variables and not to the script.
std::string Source(const TNumericCase& C, TPlace Place) {
  const std::string Vars = std::string("var ") + C.Vars + "\n";
  switch (Place) {
  case TPlace::MainBlock:
    return Prelude + Vars + "begin\n" + C.Body + "\nend.";
  case TPlace::RoutineLocals:
    // The var section stands between Run's header and its begin, which makes the variables locals.
    // Prelude is turned into a std::string first because two character pointers cannot be added.
    return std::string(Prelude) + "procedure Run;\n" + Vars + "begin\n" + C.Body +
           "\nend;\nbegin Run; end.";
  case TPlace::GlobalsInRoutine:
    // Here the var section comes before Run, so the variables are globals while the code using
    // them runs in a routine's frame.
    return Prelude + Vars + "procedure Run;\nbegin\n" + C.Body + "\nend;\nbegin Run; end.";
  }
  // Reached only if Place holds none of the enumerators; it gives the function a value on every
  // path.
  return "";
}

using test::RunProgram;

class NumericPaths : public ::testing::TestWithParam<std::tuple<TNumericCase, TPlace>> {};

TEST_P(NumericPaths, PrintTheSameWhereverTheVariablesLive) {
  const auto& [C, Place] = GetParam();
  EXPECT_EQ(RunProgram(Source(C, Place)), C.Expected);
}

// Expected values follow from two's complement wrapping at the operands' width. 100000 * 30000 is
// 3000000000, less 2^32 gives -1294967296. MaxInt + 1 wraps before it is widened to Int64, whereas
// Int64(I) + 1 does not. Loops ending at a type's highest value must stop without stepping past
// it: ForLoopsAtTheLimits counts 3 * 1 + 3 * 10 + 2 * 100 + 3 * 1000 = 3233, and its empty loop
// from 1 to 0 must not run, or N would become -1.
const TNumericCase NumericCases[] = {
    {"IntegerOverflowWraps", "I: Integer;",
     "I := MaxInt; I := I + 1; WriteLn(I);\n"
     "I := -MaxInt - 1; I := I - 1; WriteLn(I);\n"
     "I := 65536; I := I * I; WriteLn(I);\n"
     "I := 100000; I := I * 30000; WriteLn(I);",
     "-2147483648\n2147483647\n0\n-1294967296\n"},
    {"NarrowOperandsWrapBeforeWidening", "I: Integer; L: Int64;",
     "I := MaxInt; L := I + 1; WriteLn(L);\n"
     "L := Int64(I) + 1; WriteLn(L);\n"
     "L := I; L := L * 4; WriteLn(L);",
     "-2147483648\n2147483648\n8589934588\n"},
    {"Int64Limits", "L: Int64; M: Int64;",
     "L := 9223372036854775807; L := L + 1; WriteLn(L);\n"
     "L := L - 1; WriteLn(L);\n"
     "L := -9223372036854775807 - 1; M := -1;\n"
     "WriteLn(L div M, ' ', L mod M, ' ', -L);",
     "-9223372036854775808\n9223372036854775807\n-9223372036854775808 0 -9223372036854775808\n"},
    {"NarrowTypesWrapWhenStored", "B: Byte; S: ShortInt; W: Word; C: Cardinal;",
     "B := 250; B := B + 10; S := 127; S := S + 1; W := 0; W := W - 1; C := 0; C := C - 1;\n"
     "WriteLn(B, ' ', S, ' ', W, ' ', C);",
     "4 -128 65535 4294967295\n"},
    {"IntegerAndDoubleMix", "I: Integer; D: Double;",
     "I := 7; D := I / 2; WriteLn(D:0:2);\n"
     "D := I * 0.5 + I; WriteLn(D:0:2);\n"
     "WriteLn(I < D, ' ', D > 10, ' ', I = 7.0);\n"
     "D := -I; WriteLn(D:0:1, ' ', Trunc(D / 2), ' ', Round(D / 2));",
     "3.50\n10.50\nTRUE TRUE TRUE\n-7.0 -3 -4\n"},
    {"DivAndModByZero", "I: Integer; L: Int64; D: Double;",
     "I := 0; L := 0;\n"
     "try I := 5 div I; except on E: EDivByZero do WriteLn('div: ', E.Message); end;\n"
     "try L := 5 mod L; except on E: EDivByZero do WriteLn('mod: ', E.Message); end;\n"
     "D := 0;\n"
     "try D := 1 / D; except on E: EZeroDivide do WriteLn('1/0: ', E.Message); end;\n"
     "try D := D / D; except on E: EInvalidOp do WriteLn('0/0: ', E.Message); end;\n"
     "WriteLn(Inverse(4)); WriteLn(Inverse(I));",
     "div: Division by zero\nmod: Division by zero\n1/0: Floating point division by zero\n"
     "0/0: Invalid floating point operation\n25\n!EDivByZero: Division by zero"},
    {"VarParamsOfTypedVariables", "I: Integer; L: Int64; D: Double;",
     "I := 1; Bump(I); Bump(I); L := 9223372036854775807; BumpL(L);\n"
     "D := 1.25; Scale(D); Scale(D);\n"
     "I := MaxInt; Bump(I); WriteLn(I, ' ', L, ' ', D:0:2);",
     "-2147483648 -9223372036854775808 5.00\n"},
    {"ForLoopsAtTheLimits", "I: Integer; L: Int64; B: Byte; N: Integer;",
     "N := 0; for I := MaxInt - 2 to MaxInt do N := N + 1;\n"
     "for I := -MaxInt + 1 downto -MaxInt - 1 do N := N + 10;\n"
     "for L := 9223372036854775806 to 9223372036854775807 do N := N + 100;\n"
     "for B := 253 to 255 do N := N + 1000;\n"
     "for I := 1 to 0 do N := -1;\n"
     "WriteLn(N);",
     "3233\n"},
    {"ForLoopBoundsAreReadOnce", "I: Integer; N: Integer; Steps: Integer;",
     "N := 3; Steps := 0; for I := 1 to N do begin N := N + 1; Steps := Steps + 1; end;\n"
     "WriteLn(Steps, ' ', N);",
     "3 6\n"},
    {"CurrencyKeepsFourDecimals", "C: Currency; D: Double; I: Integer;",
     "C := 1.5; I := 2; C := C + I; C := C * 3; D := C; WriteLn(C:0:4, ' ', D:0:2);\n"
     "C := 0.00005; C := C + 0; WriteLn(C:0:4);\n" // a half goes to the even neighbour
     "D := 2.71828; C := D; WriteLn(C:0:4);",
     "10.5000 10.50\n0.0000\n2.7183\n"},
    // Shifts count modulo their operand's width, as Free Pascal's do; an
    // Integer shifts in 32 bits and reads as signed again.
    {"IntegerShiftsStayIn32Bits", "I: Integer; N: Integer;",
     "I := -7; N := 0; WriteLn(I shr N, ' ', I shl N, ' ', I shr 0);\n"
     "N := 1; WriteLn(I shr N, ' ', I shl N);\n"
     "N := 31; WriteLn(I shr N, ' ', I shl N);\n"
     "N := 32; WriteLn(I shr N, ' ', I shl N, ' ', I shr 32);\n"
     "N := 33; WriteLn(I shr N, ' ', I shl N);\n"
     "N := -1; WriteLn(I shr N, ' ', I shl N);\n"
     "I := 5; N := 31; WriteLn(I shr N, ' ', I shl N);",
     "-7 -7 -7\n2147483644 -14\n1 -2147483648\n-7 -7 -7\n2147483644 -14\n1 -2147483648\n"
     "0 -2147483648\n"},
    {"NarrowOperandsShiftAsIntegers", "B: Byte; S: ShortInt; W: Word;",
     "B := 200; S := -7; W := 65535;\n"
     "WriteLn(B shl 1, ' ', B shr 1, ' ', S shr 1, ' ', S shr 0, ' ', W shl 8);",
     "400 100 2147483644 -7 16776960\n"},
    {"CardinalShiftsIn32UnsignedBits", "C: Cardinal; N: Integer;",
     "C := 4294967289; N := 0; WriteLn(C shr N, ' ', C shl N);\n"
     "N := 1; WriteLn(C shr N, ' ', C shl N);\n"
     "N := 31; WriteLn(C shr N, ' ', C shl N);\n"
     "N := 32; WriteLn(C shr N, ' ', C shl N);\n"
     "N := 33; WriteLn(C shr N, ' ', C shl N);",
     "4294967289 4294967289\n2147483644 4294967282\n1 2147483648\n4294967289 4294967289\n"
     "2147483644 4294967282\n"},
    {"Int64ShiftsCountModulo64", "L: Int64; N: Integer;",
     "L := -7; N := 0; WriteLn(L shr N, ' ', L shl N);\n"
     "N := 1; WriteLn(L shr N, ' ', L shl N);\n"
     "N := 31; WriteLn(L shr N, ' ', L shl N);\n"
     "N := 32; WriteLn(L shr N, ' ', L shl N);\n"
     "N := 33; WriteLn(L shr N, ' ', L shl N);\n"
     "N := 63; WriteLn(L shr N, ' ', L shl N);\n"
     "N := 64; WriteLn(L shr N, ' ', L shl N);\n"
     "N := 65; WriteLn(L shr N, ' ', L shl N);",
     "-7 -7\n9223372036854775804 -14\n8589934591 -15032385536\n4294967295 -30064771072\n"
     "2147483647 -60129542144\n1 -9223372036854775808\n-7 -7\n9223372036854775804 -14\n"},
    // Succ, Pred, Abs and Sqr wrap to their type's width as + and * do.
    {"OrdinalRoutinesWrapToTheirWidth",
     "I: Integer; B: Byte; W: Word; S: ShortInt; C: Cardinal; L: Int64;",
     "I := MaxInt; WriteLn(Succ(I), ' ', Pred(Succ(I)), ' ', Abs(Succ(I)));\n"
     "I := 46341; Write(Sqr(I), ' '); I := -I; WriteLn(Sqr(I), ' ', Abs(-5));\n"
     "B := 255; W := 65535; S := 127; C := 4294967295;\n"
     "WriteLn(Succ(B), ' ', Succ(W), ' ', Succ(S), ' ', Succ(C), ' ', Pred(B - B));\n"
     "S := -128; C := 65536; WriteLn(Abs(S), ' ', Sqr(C));\n"
     "L := High(Int64); WriteLn(Succ(L), ' ', Abs(Succ(L)));\n"
     "L := 3037000500; WriteLn(Sqr(L));",
     "-2147483648 2147483647 -2147483648\n-2147479015 -2147479015 5\n"
     "0 0 -128 0 -1\n128 4294967296\n"
     "-9223372036854775808 -9223372036854775808\n-9223372036709301616\n"},
    // Currency out of range raises (the platform's invalid operation) in
    // every path, never wrapping.
    {"CurrencyOverflowRaises", "C: Currency; K: Currency; I: Integer; D: Double;",
     "K := 900000000000000; I := 100;\n"
     "try C := K + K; D := C; except on E: Exception do WriteLn('add ', E.ClassName); end;\n"
     "try C := -K - K; D := C; except on E: Exception do WriteLn('sub ', E.ClassName); end;\n"
     "try C := K * I; D := C; except on E: Exception do WriteLn('mul ', E.ClassName); end;\n"
     "try C := K * K; D := C; except on E: Exception do WriteLn('cur ', E.ClassName); end;\n"
     "C := K - K + K; WriteLn(C:0:4);",
     "add EInvalidOp\nsub EInvalidOp\nmul EInvalidOp\ncur EInvalidOp\n900000000000000.0000\n"},
    {"ArgumentsFitTheirParameters", "I: Integer; B: Boolean; Ch: Char; D: Double;",
     "I := 300; B := True; Ch := 'A';\n"
     "WriteLn(Code(True, 'A', 300), ' ', Code(B, Ch, I), ' ', Code(I > 1000, Ch, I + 1));\n"
     "D := 5; WriteLn(Twice(I), ' ', Half(D):0:2, ' ', Half(I):0:1, ' ', Twice(Twice(I)));\n"
     "WriteLn(CountUp(5), ' ', CountUp(I));",
     "1654 1654 655\n600 2.50 150.0 1200\n10 600\n"},
    {"BranchesOnComparisonsAndCopiesOfVariables",
     "I: Integer; J: Integer; D: Double; E: Double; B: Boolean; C: Currency; K: Currency; W: Byte;",
     "I := 3; D := 2.5; B := I > 2; J := I; E := D; K := 1.25; C := K; W := 7;\n"
     "if I < 2 then WriteLn('lt') else WriteLn('ge');\n"
     "if D >= 2.5 then WriteLn('d>=') else WriteLn('d<');\n"
     "if E < 1 then WriteLn('e<1');\n"
     "if I = J then if D <> E then WriteLn('ne') else WriteLn('eq');\n"
     "I := W; J := I; W := J; WriteLn(J, ' ', W, ' ', E:0:2, ' ', B, ' ', C:0:4);\n"
     "if I > 0 then I := 10 div (I - 7);",
     "ge\nd>=\neq\n7 7 2.50 TRUE 1.2500\n!EDivByZero: Division by zero"},
};

// GoogleTest requires parameterised names to be unique and made of letters, digits and
// underscores, so each Name in the table must be distinct and free of spaces.
std::string CaseName(const ::testing::TestParamInfo<std::tuple<TNumericCase, TPlace>>& Info) {
  static const char* const Places[] = {"MainBlock", "RoutineLocals", "GlobalsInRoutine"};
  return std::string(std::get<0>(Info.param).Name) + "_" + Places[int(std::get<1>(Info.param))];
}

// Combine pairs every case with every placement, so a row added to the table is run three times
// without further changes.
INSTANTIATE_TEST_SUITE_P(Engine, NumericPaths,
                         ::testing::Combine(::testing::ValuesIn(NumericCases),
                                            ::testing::Values(TPlace::MainBlock,
                                                              TPlace::RoutineLocals,
                                                              TPlace::GlobalsInRoutine)),
                         CaseName);

// Recursion: the runner's depth limit, and a deep one that grows the value
// stack chunk by chunk while each frame's local is the var parameter of the
// call above it (and every other frame also holds a text).
constexpr const char* Recursive = R"(
function Depth(N: Integer): Integer;
begin if N = 0 then Result := 0 else Result := Depth(N - 1) + 1; end;
procedure Down(var Total: Integer; N: Integer);
var Mine: Integer; Pad1, Pad2, Pad3: Double;
begin
  Mine := 0; Pad1 := N; Pad2 := Pad1 * 2; Pad3 := Pad2 + Pad1;
  if N > 0 then Down(Mine, N - 1);
  Total := Total + Mine + Trunc(Pad3 - 3 * N) + 1;
end;
function Spell(N: Integer): String;
var S: String; Count: Integer;
begin
  S := IntToStr(N mod 10); Count := 0;
  if N > 0 then Result := Spell(N - 1) + S else Result := S;
  Down(Count, 2);
  if Count <> 3 then Result := 'lost';
end;
)";

struct TRecursionCase {
  const char* Name;
  // Handed to the runner through RunLimits. It has to exceed the nesting the body needs, except
  // where reaching the limit is the point of the case.
  int MaxDepth;
  // Runs as the main block after the routines in Recursive, with T and S declared for it as
  // globals.
  const char* Body;
  const char* Expected;
};

class Recursion : public ::testing::TestWithParam<TRecursionCase> {};

TEST_P(Recursion, FollowsTheLimitsAndKeepsEveryFrame) {
  const TRecursionCase& C = GetParam();
  RunLimits L;
  L.MaxDepth = C.MaxDepth;
  // The limits apply to the whole program, so the main block and the routines it calls share one
  // depth allowance.
  EXPECT_EQ(
      RunProgram(std::string(Recursive) + "var T: Integer; S: String;\nbegin\n" + C.Body + "\nend.",
                 L),
      C.Expected);
}

// Down adds Mine + 1 at each level, and its Pad3 term is 3 * N - 3 * N = 0 unless a local was
// damaged, so levels 1500 to 0 yield 1501. Spell puts the last digit of N after the text from the
// level below: 701 characters starting 0123456789 and then 01. Each of its levels also checks that
// Down(Count, 2) still gives 3 and answers 'lost' otherwise. In the case past the limit, Depth(3)
// shows that the runner is usable again after the overflow was caught.
INSTANTIATE_TEST_SUITE_P(
    Engine, Recursion,
    ::testing::Values(TRecursionCase{"WithinTheDepthLimit", 600, "WriteLn(Depth(590));", "590\n"},
                      TRecursionCase{"PastTheDepthLimitIsCaught", 600,
                                     "try WriteLn(Depth(700)); except on E: EStackOverflow do "
                                     "WriteLn('caught: ', E.Message); end; WriteLn(Depth(3));",
                                     "caught: Stack overflow\n3\n"},
                      TRecursionCase{"VarParametersAcrossAGrowingStack", 4000,
                                     "T := 0; Down(T, 1500); WriteLn(T);", "1501\n"},
                      TRecursionCase{"TextsAndNumbersAcrossAGrowingStack", 4000,
                                     "S := Spell(700); WriteLn(Length(S), ' ', Copy(S, 1, 12));",
                                     "701 012345678901\n"}),
    [](const ::testing::TestParamInfo<TRecursionCase>& I) { return std::string(I.param.Name); });

TEST(ValueStack, GrowsOnDemandAndGivesBackWhatARunGrew) {
  Compiler C;
  // The source holds routines only and no main block, so they are reached by name through TryCall.
  ASSERT_TRUE(C.Compile(Recursive, "T"));
  Runner R(C.Output());
  // A runner that has run nothing holds no stack at all, one that ran
  // shallow calls its small first chunk.
  EXPECT_EQ(R.Stack().Capacity(), 0u);
  Variant V;
  ASSERT_TRUE(R.TryCall("Depth", {Variant(3)}, &V));
  EXPECT_EQ(V.AsInteger(), 3);
  // Four nested calls, for N from 3 to 0, fit in the first chunk, so no growth is expected.
  EXPECT_EQ(R.Stack().Capacity(), ValueStack::FirstChunk);
  // The deep call grows it by chunks; once the run is over the chunks beyond
  // the first are freed.
  ASSERT_TRUE(R.TryCall("Depth", {Variant(2000)}, &V));
  // This needs 2001 nested calls, and the runner was given no limits of its own, so the default
  // depth has to allow for them. Lowering that default below this figure would fail here and not
  // in the Recursion cases, which set theirs.
  EXPECT_EQ(V.AsInteger(), 2000);
  // The first chunk is kept and not freed with the rest, so the capacity returns to FirstChunk and
  // not to zero.
  EXPECT_EQ(R.Stack().Capacity(), ValueStack::FirstChunk);
  // A depth left above zero would shorten the recursion available to the next call on the same
  // runner.
  EXPECT_EQ(R.Depth, 0);
}

} // namespace
} // namespace kx::pascal
