// The lexer, the preprocessor and the compile errors with their positions.
#include "pascal/Compiler.h"
#include "pascal/Errors.h"
#include "pascal/Lexer.h"
#include "pascal/Preprocessor.h"
#include "pascal/Runner.h"
#include "tests/pascal/RunProgram.h"

#include <gtest/gtest.h>

#include <map>

namespace kx::pascal {
namespace {

// Returns the tokens before the end marker, so the sizes the tests expect do not count it. Module
// is static because the lexer gets its address and the callers still read the tokens' positions
// after this function has returned.
std::vector<Token> Lex(const std::string& Text) {
  static const std::string Module = "M";
  Lexer L(Text, &Module);
  std::vector<Token> Out;
  for (Token T = L.Next(); T.Kind != Tok::Eof; T = L.Next())
    Out.push_back(T);
  return Out;
}

TEST(Lexer, ReadsLiteralsAndSymbols) {
  auto T = Lex(
      "x := $1F + 10 * 2.5e1; // comment\n{ block } (* other *) s := 'it''s'#13#10'x' <> <= .. @P");
  ASSERT_EQ(T.size(), 16u);
  EXPECT_EQ(T[0].Kind, Tok::Ident);
  EXPECT_EQ(T[1].Kind, Tok::Assign);
  EXPECT_EQ(T[2].IntVal, 31);
  EXPECT_EQ(T[4].IntVal, 10);
  EXPECT_EQ(T[6].Kind, Tok::FloatLit);
  EXPECT_DOUBLE_EQ(T[6].FloatVal, 25.0);
  // Quoted parts and character codes that touch form one literal, and a doubled quote stands for
  // one: 'it''s', #13, #10 and 'x' become a single token.
  EXPECT_EQ(T[10].Text, "it's\r\nx");
  EXPECT_EQ(T[11].Kind, Tok::Ne);
  EXPECT_EQ(T[12].Kind, Tok::Le);
  EXPECT_EQ(T[13].Kind, Tok::DotDot);
  EXPECT_EQ(T[14].Kind, Tok::At);
  EXPECT_EQ(T[8].Pos.Line, 2);
  EXPECT_EQ(T[8].Pos.Col, 23);
}

// The dot after the 1 must not start a fraction: "1..10" gives an integer, a range symbol and an
// integer, which makes six tokens with BEGIN, End and the character code.
TEST(Lexer, KeywordsIgnoreCaseAndRangesAreNotReals) {
  auto T = Lex("BEGIN End 1..10 #$20AC");
  ASSERT_EQ(T.size(), 6u);
  EXPECT_EQ(T[0].Kind, Tok::KwBegin);
  EXPECT_EQ(T[1].Kind, Tok::KwEnd);
  EXPECT_EQ(T[2].Kind, Tok::IntLit);
  EXPECT_EQ(T[3].Kind, Tok::DotDot);
  EXPECT_EQ(T[5].Text, "\xE2\x82\xAC"); // characters above 255 are written as UTF-8
}

// An unterminated string or comment is reported where it opens, not where the text ends: the quote
// in the first case is in column 6, the brace in the second at 2:3.
TEST(Lexer, ReportsBadInputWithPosition) {
  struct Case {
    const char* Text;
    const char* Message;
  } Cases[] = {
      {"x := 'open", "M(1:6): Unterminated string"},
      {"\n  { never closed", "M(2:3): Unterminated comment"},
      {"a ? b", "M(1:3): Unexpected character '?'"},
      {"#", "M(1:1): Invalid character code"},
  };
  for (const Case& C : Cases) {
    try {
      Lex(C.Text);
      ADD_FAILURE() << C.Text;
    } catch (const ECompileError& E) {
      EXPECT_STREQ(E.what(), C.Message);
    }
  }
}

// Names comes before P because the preprocessor is constructed with a reference to it, and members
// are initialised in the order of their declaration. A deque can grow at its end without moving
// the strings it already holds.
struct PreprocessorFixture : ::testing::Test {
  std::deque<std::string> Names;
  Preprocessor P{Names};
  std::map<std::string, std::string> Files;
  std::vector<std::string> IncludedFrom;
  void SetUp() override {
    P.SetIncludeHandler(
        [this](const std::string& From, const std::string& Name, std::string& Text) {
          // The request is logged before the lookup, so a file that is not found leaves an entry
          // as well. Returning false is what becomes the "Unable to find file" error.
          IncludedFrom.push_back(From + "->" + Name);
          auto It = Files.find(Name);
          if (It == Files.end()) return false;
          Text = It->second;
          return true;
        });
  }
  // Writes the identifiers as "name@module:line " and drops the other tokens, so one string shows
  // both what survived the conditionals and where it came from.
  std::string Idents(const std::string& Text) {
    std::string S;
    for (const Token& T : P.Run(Text, "Main"))
      if (T.Kind == Tok::Ident)
        S += T.Text + "@" + T.Pos.ModuleName() + ":" + std::to_string(T.Pos.Line) + " ";
    return S;
  }
};

TEST_F(PreprocessorFixture, ConditionalsFollowTheDefines) {
  P.Define("LINUX");
  EXPECT_EQ(Idents("{$IFDEF LINUX} a {$ELSE} b {$ENDIF} {$IFNDEF LINUX} c {$ENDIF}"), "a@Main:1 ");
  // Symbols ignore case, so X satisfies the test for x. Y is not defined, which selects the inner
  // else branch, and after the UNDEF the last block is skipped.
  EXPECT_EQ(Idents("{$DEFINE X} {$IFDEF x} {$IFDEF Y} no {$ELSE} yes {$ENDIF} {$ENDIF} {$UNDEF X} "
                   "{$IFDEF X} z {$ENDIF}"),
            "yes@Main:1 ");
  // The include sits in a skipped branch and must not be carried out, as the file does not exist
  // and the run would fail. Switches such as R+ and MODE are passed over without an error.
  EXPECT_EQ(Idents("{$IFDEF NOPE} {$I missing} {$ENDIF} ok {$R+} {$MODE DELPHI}"), "ok@Main:1 ");
}

TEST_F(PreprocessorFixture, IncludedTokensKeepTheirModule) {
  Files["lib"] = "\n  inlib {$I deeper}";
  Files["deeper"] = "deep";
  EXPECT_EQ(Idents("first\n{$I lib}\n{$INCLUDE 'lib'} last"),
            "first@Main:1 inlib@lib:2 deep@deeper:1 inlib@lib:2 deep@deeper:1 last@Main:3 ");
  EXPECT_EQ(IncludedFrom[0], "Main->lib");
  EXPECT_EQ(IncludedFrom[1], "lib->deeper");
}

// The cases share one preprocessor, so a run must start with clean state even after an error: the
// first case leaves a conditional open, and if that survived, the ENDIF of the second case would
// close it and no error would come. The self-including file is reported in module self, where the
// include that went too deep stands, not in Main.
TEST_F(PreprocessorFixture, ReportsDirectiveErrors) {
  Files["self"] = "{$I self}";
  struct Case {
    const char* Text;
    const char* Message;
  } Cases[] = {
      {"{$IFDEF A} x", "Main(1:1): Missing {$ENDIF}"},
      {"x {$ENDIF}", "Main(1:3): {$ENDIF} without {$IFDEF}"},
      {"{$ELSE}", "Main(1:1): {$ELSE} without {$IFDEF}"},
      {"\n {$I nothing}", "Main(2:2): Unable to find file 'nothing'"},
      {"{$I self}", "self(1:1): Includes nested too deeply: self"},
  };
  for (const Case& C : Cases) {
    try {
      P.Run(C.Text, "Main");
      ADD_FAILURE() << C.Text;
    } catch (const ECompileError& E) {
      EXPECT_STREQ(E.what(), C.Message);
    }
  }
}

TEST_F(PreprocessorFixture, HandlerErrorsBecomeMessagesAtTheDirective) {
  P.SetIncludeHandler([](const std::string&, const std::string& Name, std::string&) -> bool {
    throw Exception("Module \"" + Name + "\" already included in \"B\"");
  });
  try {
    P.Run("\n{$I C}", "A");
    FAIL();
  } catch (const ECompileError& E) {
    EXPECT_EQ(E.Text(), "Module \"C\" already included in \"B\"");
    EXPECT_EQ(E.Pos().Line, 2);
  }
}

// Compile errors: the first error ends the compilation with one message.
TEST(CompileErrors, CarryTextTypeAndPosition) {
  // Positions point at the token that decides the error. A wrong type of a whole expression is
  // reported at its operator: in "  i := 'a' + 'b'" that is the plus in column 12, and in "1 div
  // 0" it is the div in column 13. A literal of one character has the type Char, hence 'Char' and
  // not 'String' in the array case.
  struct Case {
    const char* Source;
    const char* Message;
  } Cases[] = {
      {"begin x := 1; end.", "[Error] T(1:7): Unknown identifier 'x'"},
      {"var i: Integer;\nbegin\n  i := 'a' + 'b';\nend.",
       "[Error] T(3:12): Incompatible types: 'String' and 'Integer'"},
      {"var i: Integer; i: String;", "[Error] T(1:17): Duplicate identifier 'i'"},
      {"begin WriteLn(1) WriteLn(2) end.",
       "[Error] T(1:18): ';' expected but identifier 'WriteLn' found"},
      {"procedure P(var X: Integer); begin end;\nbegin P(3); end.",
       "[Error] T(2:9): Variable required for parameter 'X' of 'P'"},
      {"function F(A: Integer): Integer; begin end;\nbegin F; end.",
       "[Error] T(2:7): Not enough actual parameters for 'F'"},
      {"begin Break; end.", "[Error] T(1:7): BREAK or CONTINUE outside of loop"},
      {"procedure P(const S: String); begin S := ''; end;",
       "[Error] T(1:37): Constant object cannot be passed as var parameter or assigned to"},
      {"const C = 1 div 0;", "[Error] T(1:13): Division by zero"},
      {"type T = array[1..2] of Integer; var A: T; begin A[1] := 'x'; end.",
       "[Error] T(1:58): Incompatible types: 'Char' and 'Integer'"},
      {"procedure P; forward;\nprocedure P(A: Integer); begin end;",
       "[Error] T(2:11): Declaration of 'P' differs from previous declaration"},
      {"procedure X; external 'x@lib.so';",
       "[Error] T(1:14): Calls into shared libraries are not enabled ('X')"},
      {"var c: TUnknown;", "[Error] T(1:8): Unknown type 'TUnknown'"},
      {"begin if 1 then ; end.", "[Error] T(1:10): Incompatible types: 'Integer' and 'Boolean'"},
      {"begin try except on E: Integer do ; end; end.", "[Error] T(1:24): Class type expected"},
  };
  for (const Case& C : Cases) {
    // A fresh compiler per case keeps declarations and messages of one source out of the next.
    Compiler Comp;
    EXPECT_FALSE(Comp.Compile(C.Source, "T")) << C.Source;
    ASSERT_EQ(Comp.Messages().size(), 1u) << C.Source;
    EXPECT_EQ(Comp.Messages()[0].ToString(), C.Message) << C.Source;
    EXPECT_EQ(Comp.Messages()[0].Type, "Error");
    // A failed compilation leaves no program to run.
    EXPECT_EQ(Comp.Output(), nullptr);
  }
}

// Calls of the compiler's own routines: the argument count comes from their
// table row, and a message names the routine as the script called it; a
// count error is reported where the argument list ends.
struct TIntrinsicErrorCase {
  // Becomes part of the test's name in gtest, so it has to be unique and free of spaces and
  // punctuation.
  const char* Name;
  const char* Source;
  const char* Message;
};

// The end of the argument list means the token after the closing parenthesis: in the Trim case the
// parenthesis is in column 36 and the error in column 37. A refused argument type is reported at
// the routine's name instead, column 28 for Length, and a missing variable at the argument itself,
// column 11 for the 1 in Inc(1).
const TIntrinsicErrorCase IntrinsicErrorCases[] = {
    {"TooFewNamesTheRoutine", "var X: Double; begin X := Sqrt(); end.",
     "[Error] T(1:33): Not enough actual parameters for 'Sqrt'"},
    {"TooManyNamesTheRoutine", "var S: String; begin S := Trim(S, S); end.",
     "[Error] T(1:37): Too many actual parameters for 'Trim'"},
    {"AliasNamedAsCalled",
     "var A: array of Integer; I: Integer; begin I := GetArrayLength(A, A); end.",
     "[Error] T(1:69): Too many actual parameters for 'GetArrayLength'"},
    {"SecondRowOfASharedCheck", "var I: Integer; begin I := StrToIntDef('1'); end.",
     "[Error] T(1:44): Not enough actual parameters for 'StrToIntDef'"},
    {"StatementRoutineInAnExpression", "var I: Integer; begin I := WriteLn; end.",
     "[Error] T(1:28): Statement intrinsic used in an expression"},
    {"CheckRefusesTheArgumentType", "var I: Integer; begin I := Length(1.5); end.",
     "[Error] T(1:28): Length: string or array expected"},
    {"VariableRequired", "begin Inc(1); end.", "[Error] T(1:11): Variable required"},
};

class IntrinsicErrors : public ::testing::TestWithParam<TIntrinsicErrorCase> {};

TEST_P(IntrinsicErrors, ReportTheRoutineAndPosition) {
  const TIntrinsicErrorCase& C = GetParam();
  Compiler Comp;
  EXPECT_FALSE(Comp.Compile(C.Source, "T"));
  ASSERT_EQ(Comp.Messages().size(), 1u);
  EXPECT_EQ(Comp.Messages()[0].ToString(), C.Message);
}

INSTANTIATE_TEST_SUITE_P(Table, IntrinsicErrors, ::testing::ValuesIn(IntrinsicErrorCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The compiler has to stop at its own nesting limit, long before 5000 open parentheses could use
// up the native stack.
TEST(CompileErrors, DeepNestingIsAnErrorNotACrash) {
  Compiler Comp;
  std::string Deep = "var x: Integer; begin x := " + std::string(5000, '(') + "1" +
                     std::string(5000, ')') + "; end.";
  EXPECT_FALSE(Comp.Compile(Deep, "T"));
  EXPECT_EQ(Comp.Messages().at(0).Text, "Program nested too deeply");
}

TEST(CompileErrors, LongOperatorChainsAreBoundedNotACrash) {
  // A chain of operators makes a tree as deep as it is long, which the
  // interpreter would walk (and free) recursively.
  auto Chain = [](const char* Item, const char* Op, int N) {
    // Joins N items with N - 1 operators: Chain("x", "+", 3) gives "x+x+x".
    std::string S = Item;
    for (int I = 1; I < N; ++I)
      S += std::string(Op) + Item;
    return S;
  };
  // Deep through parentheses and calls: each level adds its own chain.
  std::string Parens = "x", Calls = "x";
  // A chain of 100 items is well within what is accepted, as the 900 further down show. Here every
  // level adds 100 operators on top of the one inside it, so 100 levels come to 10000, and the
  // limit must add up the depth across parentheses and call arguments.
  for (int I = 0; I < 100; ++I) {
    Parens = "(" + Parens + "+" + Chain("x", "+", 100) + ")";
    Calls = "F(" + Calls + "+" + Chain("x", "+", 100) + ")";
  }
  // A run of "not" nests as it is parsed, one operand inside the other, so it meets the nesting
  // limit and gets that message rather than the one for long chains.
  struct Case {
    const char* Name;
    std::string Expr;
    const char* Message;
  } TooDeep[] = {
      {"sum", Chain("x", "+", 10000), "Expression too complex"},
      {"or", "Ord(" + Chain("(x = 1)", " or ", 10000) + ")", "Expression too complex"},
      {"parentheses", Parens, "Expression too complex"},
      {"calls", Calls, "Expression too complex"},
      {"not", "Ord(" + Chain("not", " ", 10000) + " (x = 1))", "Program nested too deeply"},
  };
  for (const Case& C : TooDeep) {
    SCOPED_TRACE(C.Name);
    Compiler Comp;
    EXPECT_FALSE(
        Comp.Compile("var x: Integer;\nfunction F(A: Integer): Integer; begin Result := A; "
                     "end;\nbegin x := " +
                         C.Expr + "; end.",
                     "T"));
    ASSERT_FALSE(Comp.Messages().empty());
    EXPECT_EQ(Comp.Messages()[0].Text, C.Message);
  }
  // Chains of a length scripts write run, and concatenations are flat.
  Compiler Comp;
  // The sum of 900 ones makes x 900, so every comparison with 1 is false and the whole "or" chain
  // has to be evaluated to give FALSE. The 20000 pieces of two characters give 40000, with twice
  // as many items as the sum that was refused above.
  ASSERT_TRUE(Comp.Compile(
      "var x: Integer; s: String; b: Boolean;\nbegin x := 1; x := " + Chain("x", "+", 900) +
          "; b := " + Chain("(x = 1)", " or ", 900) + "; s := " + Chain("'ab'", "+", 20000) +
          "; WriteLn(x, ' ', b, ' ', Length(s)); end.",
      "T"))
      << Comp.Messages().at(0).ToString();
  Runner R(Comp.Output());
  std::string Out;
  R.Output = [&](std::string_view S) { Out += S; };
  R.RunMain();
  EXPECT_EQ(Out, "900 FALSE 40000\n");
}

// The program header, the main block and even its closing "end" may be missing: a block cut off by
// the end of the text compiles without a message.
TEST(Compile, EmptyModulesAndOptionalFrame) {
  for (const char* Src :
       {"", "  { only a comment }", "program P; begin end.", "begin", "var X: Integer;",
        "uses Anything, Other.Units; begin end.", "begin WriteLn('no end')"}) {
    Compiler Comp;
    EXPECT_TRUE(Comp.Compile(Src, "T"))
        << Src << ": " << (Comp.Messages().empty() ? "" : Comp.Messages()[0].ToString());
  }
}

TEST(Compile, HandlersSeeUnitsAndFunctionStarts) {
  Compiler Comp;
  std::vector<std::string> Units;
  // Unit names arrive in upper case, and SYSTEM is announced first although no script names it.
  // That makes it the place to register functions before the script's text is compiled. Returning
  // false refuses the unit, and the message then shows the name as the script spelled it.
  Comp.SetUsesHandler([&](Compiler& C, const std::string& Unit) {
    Units.push_back(Unit);
    if (Unit == "SYSTEM")
      C.DeclareFunction("function Twice(X: Integer): Integer",
                        [](HostCall& H) { H.Result = Value::Int(H.Arg(0).I * 2); });
    return Unit != "FORBIDDEN";
  });
  // An empty result lets the function be declared; other text becomes the compile error. The
  // script's "twice" is recognised as the host's "Twice", since the lookup ignores case.
  Comp.SetFunctionStartHandler([&](const std::string& Name) -> std::string {
    std::string U = Name;
    for (char& Ch : U)
      Ch = char(std::toupper(static_cast<unsigned char>(Ch)));
    if (Comp.IsHostFunction(Name)) return "A registered function named '" + U + "' already exists.";
    return "";
  });
  EXPECT_TRUE(Comp.Compile("uses Classes; begin WriteLn(Twice(2)); end.", "T"));
  // Compared before the next compilations, because the list is not cleared and the refused unit
  // would be appended to it.
  EXPECT_EQ(Units, (std::vector<std::string>{"SYSTEM", "CLASSES"}));
  EXPECT_FALSE(Comp.Compile("function twice(A: Integer): Integer; begin end;", "T"));
  EXPECT_EQ(Comp.Messages().at(0).Text, "A registered function named 'TWICE' already exists.");
  EXPECT_FALSE(Comp.Compile("uses Forbidden;", "T"));
  EXPECT_EQ(Comp.Messages().at(0).ToString(), "[Error] T(1:6): Unknown unit 'Forbidden'");
}

// Declaring the name again is not reported at once: the error waits for the next Compile, even of
// an empty program, and shows the second spelling.
TEST(Compile, HostDeclaredTwiceIsADuplicate) {
  Compiler Comp;
  Comp.DeclareFunction("procedure Ping", {});
  Comp.DeclareFunction("procedure PING", {});
  EXPECT_FALSE(Comp.Compile("begin end.", "T"));
  EXPECT_EQ(Comp.Messages().at(0).Text, "Duplicate identifier 'PING'");
}

// A function's name read inside its body calls the function again; only
// "Name := ..." writes its result. A script that meant the result there
// recurses until the stack limit stops it, which it can catch.
struct TOwnNameCase {
  const char* Name;
  const char* Src;
  const char* Expected;
};

class OwnName : public ::testing::TestWithParam<TOwnNameCase> {};

// RunProgram returns what the script printed or, as the last case relies on, the text of the
// compile error.
TEST_P(OwnName, ReadCallsTheFunctionAssignedSetsTheResult) {
  EXPECT_EQ(test::RunProgram(GetParam().Src), GetParam().Expected);
}

// In the first case n falls from 5 to 0 over five calls; the innermost returns 100 and the four
// others add 1 each, giving 104. In the last case the F that is read has no arguments, which is
// noticed at the token after it, the plus in column 60.
INSTANTIATE_TEST_SUITE_P(
    Parser, OwnName,
    ::testing::Values(
        TOwnNameCase{"RecursesByItsName",
                     "var n: Integer;\nfunction D: Integer;\nbegin\n  Dec(n);\n"
                     "  if n <= 0 then Result := 100 else Result := D + 1;\nend;\n"
                     "begin n := 5; WriteLn(D); end.",
                     "104\n"},
        TOwnNameCase{"AssignedByItsName",
                     "function F: Integer; begin F := 7; end;\n"
                     "begin WriteLn(F); end.",
                     "7\n"},
        TOwnNameCase{"AssignedByItsNameFromANestedRoutine",
                     "function F: Integer;\n  procedure Inner; begin F := 5; end;\n"
                     "begin Inner; end;\nbegin WriteLn(F); end.",
                     "5\n"},
        TOwnNameCase{"ExitValueAndResultRead",
                     "function F: String; begin F := 'a'; Result := Result + 'b'; end;\n"
                     "begin WriteLn(F); end.",
                     "ab\n"},
        TOwnNameCase{"ResultMeantRecursesVisibly",
                     "function F: Integer; begin F := 1; F := F + 1; end;\n"
                     "begin try WriteLn(F); except on E: EStackOverflow do "
                     "WriteLn('caught: ', E.Message); end; end.",
                     "caught: Stack overflow\n"},
        TOwnNameCase{"WithParametersNeedsThem",
                     "function F(A: Integer): Integer; begin F := A; Result := F + 1; end;\n"
                     "begin WriteLn(F(1)); end.",
                     "[Error] T(1:60): Not enough actual parameters for 'F'"}),
    [](const ::testing::TestParamInfo<TOwnNameCase>& I) { return std::string(I.param.Name); });

} // namespace
} // namespace kx::pascal
