// Host binding (functions, classes with methods and properties, exceptions in
// both directions) and the runner facade (calls by name with Variants,
// globals, limits, one program shared by runners on several threads).
#include "pascal/Compiler.h"
#include "pascal/Errors.h"
#include "pascal/Runner.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <thread>

namespace kx::pascal {
namespace {

// A host object of the tests: a counter with a list of values.
struct Counter {
  int64_t Value = 0;
  std::vector<std::string> Items{"zero", "one", "two"};
};

// The object a script holds for a Counter. It shares ownership of the counter, while the class
// information is just pointed to and must outlive the object.
struct CounterRef : ObjectRef {
  const ClassInfo* Cls;
  std::shared_ptr<Counter> C;
  // Cleared by Kill to play a host object that was freed while a script still refers to it; Alive
  // then tells the runner to refuse access.
  bool Live = true;
  CounterRef(const ClassInfo* K, std::shared_ptr<Counter> X) : Cls(K), C(std::move(X)) {}
  const ClassInfo* Class() const override { return Cls; }
  bool Alive() const override { return Live; }
};

// Finds the counter behind the object a member was called on. The cast is unchecked, so this may
// be used just in members of TCounter, whose constructor makes a CounterRef; it must not be called
// from the constructor itself, which builds its object first.
Counter& Of(HostCall& H) {
  return *static_cast<CounterRef*>(H.Self->P)->C;
}

// Declares a small host API before each test. Run can be called repeatedly in one test: the
// declarations stay with the compiler, while every call gets a new runner and therefore fresh
// globals.
struct HostFixture : ::testing::Test {
  Compiler C;
  std::string Out;
  void SetUp() override {
    C.DeclareType("TMode", "(mdOff, mdOn)");
    C.DeclareConst("Answer", "42");
    C.DeclareConst("Greeting", "String", "'hi'");
    C.DeclareConst("Newline", "String", "#10");
    C.DeclareFunction("function Twice(X: Integer): Integer",
                      [](HostCall& H) { H.Result = Value::Int(H.Arg(0).I * 2); });
    // For var parameters the arguments stand for the script's own variables, so swapping them here
    // changes A and B in the script.
    C.DeclareFunction("procedure Swap(var A, B: String)",
                      [](HostCall& H) { std::swap(H.Arg(0), H.Arg(1)); });
    C.DeclareFunction("function Describe(V: Variant): String", [](HostCall& H) {
      H.SetResult(Variant(std::string(H.ArgVariant(0).TypeName())));
    });
    C.DeclareFunction("procedure Boom(const Msg: String)",
                      [](HostCall& H) { throw EConvertError(StrOf(H.Arg(0))); });
    // Declared without a function: scripts that call it compile, and the call fails at run time.
    C.DeclareFunction("procedure Unbound", {});
    C.DeclareClass("TCounter", "TObject");
    // H.Class is the class the script named, not the one that declares the constructor.
    // TBigCounter inherits this constructor, and its objects still report TBigCounter as their
    // class.
    C.DeclareMethod("TCounter", "constructor Create(Start: Integer)", [](HostCall& H) {
      auto X = std::make_shared<Counter>();
      X->Value = H.Arg(0).I;
      H.Result = Value::Heap(VK::Obj, new CounterRef(H.Class, X));
    });
    C.DeclareMethod("TCounter", "procedure Add(N: Integer)",
                    [](HostCall& H) { Of(H).Value += H.Arg(0).I; });
    C.DeclareMethod("TCounter", "procedure Kill",
                    [](HostCall& H) { static_cast<CounterRef*>(H.Self->P)->Live = false; });
    C.DeclareProperty(
        "TCounter", "property Value: Integer read write",
        [](HostCall& H) { H.Result = Value::Int(Of(H).Value); },
        [](HostCall& H) { Of(H).Value = H.Arg(0).I; });
    C.DeclareProperty("TCounter", "property Count: Integer read",
                      [](HostCall& H) { H.Result = Value::Int(int64_t(Of(H).Items.size())); });
    // For an indexed property the index comes first and the new value second, whereas the setter
    // of Value finds the new value at 0. The bounds-checked at() throws a standard C++ exception
    // for a bad index, which the test with C[7] depends on.
    C.DeclareProperty(
        "TCounter", "property Items[Index: Integer]: String read write; default",
        [](HostCall& H) { H.Result = MakeStr(Of(H).Items.at(size_t(H.Arg(0).I))); },
        [](HostCall& H) { Of(H).Items.at(size_t(H.Arg(0).I)) = StrOf(H.Arg(1)); });
    C.DeclareClass("TBigCounter", "TCounter");
    // No value is ever bound to it, so scripts see nil.
    C.DeclareVar("Shared", "TCounter");
  }
  // Returns the first compile error, or what was printed. If the run fails, the output so far is
  // followed by "!", the exception's class, its message and the position as "@line:column", so one
  // string comparison covers it all.
  std::string Run(const std::string& Src) {
    Out.clear();
    if (!C.Compile(Src, "T")) return C.Messages().at(0).ToString();
    Runner R(C.Output());
    R.Output = [&](std::string_view S) { Out += S; };
    try {
      R.RunMain();
    } catch (const std::exception& E) {
      return Out + "!" + ExceptionClassName(E) + ": " + E.what() + " @" +
             std::to_string(R.ErrorAt().Pos.Line) + ":" + std::to_string(R.ErrorAt().Pos.Col);
    }
    return Out;
  }
};

TEST_F(HostFixture, FunctionsTypesAndConstants) {
  // Twice(42) prints 84, the swapped strings print as y and x, and mdOn is the second value of its
  // type, so its ordinal is 1.
  EXPECT_EQ(Run("var A, B: String; M: TMode;\nbegin A := 'x'; B := 'y'; Swap(A, B); M := mdOn;\n"
                "WriteLn(Twice(Answer), A, B, Ord(M), Describe(1.5), Describe('s'), "
                "Describe(Null)); end."),
            "84yx1DoubleStringNull\n");
}

TEST_F(HostFixture, TypedStringConstantsCompare) {
  // 'hi' plus the line break has length 3. A Char compares with a String as a text of one
  // character: 'h' differs from 'hi' and sorts before it.
  EXPECT_EQ(
      Run("var Ch: Char;\n"
          "begin Ch := 'h'; WriteLn(Greeting = 'hi', ' ', Greeting <> 'ho', ' ', 'hi' = Greeting,\n"
          "  ' ', Newline = #10, ' ', #10 = Newline, ' ', Length(Greeting + Newline), ' ',\n"
          "  Greeting < 'hj', ' ', Greeting = Ch, ' ', Ch < Greeting); end."),
      "TRUE TRUE TRUE TRUE TRUE 3 TRUE FALSE TRUE\n");
}

TEST_F(HostFixture, ClassesWithPropertiesAndDefaultProperty) {
  // The counter goes from 5 to 8 with Add, then doubles to 16; inside the with block it becomes
  // 17. C[1] and C.Items[2] reach the same property, the first through its default marking.
  EXPECT_EQ(Run("var C: TCounter; B: TCounter;\n"
                "begin C := TCounter.Create(5); C.Add(3); C.Value := C.Value * 2;\n"
                "  C[1] := 'uno'; WriteLn(C.Value, ' ', C.Count, ' ', C[1], ' ', C.Items[2], ' ', "
                "C.ClassName);\n"
                "  B := TBigCounter.Create(1); WriteLn(B is TBigCounter, ' ', C is TBigCounter, ' "
                "', B.ClassName);\n"
                "  with C do begin Add(1); WriteLn(Value); end;\n"
                "  WriteLn(Assigned(Shared), ' ', C <> nil, ' ', C = C);\n"
                "end."),
            "16 3 uno two TCounter\nTRUE FALSE TBigCounter\n17\nFALSE TRUE TRUE\n");
}

TEST_F(HostFixture, MisusedObjectsAreScriptErrors) {
  EXPECT_EQ(Run("begin\n  Shared.Add(1);\nend."),
            "!EAccessViolation: Access violation: nil object used for 'Add' @2:3");
  // C is not nil here; the access fails because the object is no longer alive, and the message
  // names the member that was used.
  EXPECT_EQ(
      Run("var C: TCounter;\nbegin C := TCounter.Create(0); C.Kill;\n  WriteLn(C.Value); end."),
      "!EAccessViolation: Access to a freed object ('Value') @3:3");
  // Any C++ exception of the host is an Exception to scripts.
  EXPECT_EQ(Run("var C: TCounter;\nbegin C := TCounter.Create(0);\n  try WriteLn(C[7]); except on "
                "E: Exception do WriteLn(E.ClassName); end; end."),
            "Exception\n");
  EXPECT_EQ(Run("begin\n  Unbound;\nend."),
            "!EScriptError: 'Unbound' is declared but not bound to the host @2:3");
  // This and the next case are refused by the compiler, so the result has no "!". The cast with
  // "as" compiles, because a TCounter variable could hold a TBigCounter, and fails when it runs.
  EXPECT_EQ(Run("var C: TCounter; begin C := TCounter.Create(0); C.Count := 1; end."),
            "[Error] T(1:49): Property 'Count' is read-only");
  EXPECT_EQ(Run("var C: TBigCounter; begin C := TCounter.Create(0); end."),
            "[Error] T(1:41): Incompatible types: 'TCounter' and 'TBigCounter'");
  EXPECT_EQ(Run("var C: TCounter; X: TBigCounter; begin C := TCounter.Create(0);\n X := C as "
                "TBigCounter; end."),
            "!EInvalidCast: Invalid class typecast: TCounter is not TBigCounter @2:2");
}

TEST_F(HostFixture, ExceptionsCrossTheHostBoundary) {
  EXPECT_EQ(Run("begin try Boom('bad'); except on E: EConvertError do WriteLn('caught ', "
                "E.Message, ' ', E.ClassName); end; end."),
            "caught bad EConvertError\n");
  EXPECT_EQ(Run("begin try Boom('x'); except on E: EDivByZero do WriteLn('no'); else WriteLn('else "
                "branch'); end; end."),
            "else branch\n");
  // The exception a script raises reaches the host as that very C++ class.
  ASSERT_TRUE(C.Compile(
      "procedure P; begin try raise EConvertError.Create('from script'); except raise; end; end;",
      "T"));
  // The name is looked up without regard to case, but the error place gives the routine as it was
  // declared.
  Runner R(C.Output());
  try {
    R.TryCall("p", {});
    FAIL();
  } catch (const EConvertError& E) {
    EXPECT_STREQ(E.what(), "from script");
    EXPECT_EQ(R.ErrorAt().Routine, "P");
  }
  // A re-raised exception keeps its identity, also when raised as "raise E".
  EXPECT_EQ(Run("var Kept: Exception;\nbegin\n try\n  try Boom('one'); except on E: Exception do "
                "begin Kept := E; raise E; end; end;\n"
                " except on E: Exception do WriteLn(E = Kept, ' ', E.Message); end; end."),
            "TRUE one\n");
}

TEST(Runner, CallsByNameWithVariants) {
  Compiler C;
  ASSERT_TRUE(C.Compile(
      "var Total: Integer; Name: String;\n"
      "function Add(A, B: Integer): Integer; begin Result := A + B; Total := Total + Result; end;\n"
      "function Half(X: Double): Double; begin Result := X / 2; end;\n"
      "function Today: TDateTime; begin Result := 45000.5; end;\n"
      "procedure Greet(const Who: String; Times: Integer = 2); var I: Integer;\n"
      "begin for I := 1 to Times do Name := Name + Who; end;",
      "T"));
  Runner R(C.Output());
  Variant V;
  // Arguments are converted to the declared parameter types, so the text "40" counts as a number;
  // the "x" at the end cannot be converted and throws.
  ASSERT_TRUE(R.TryCall("ADD", {Variant(2), Variant("40")}, &V));
  EXPECT_EQ(V.AsInteger(), 42);
  ASSERT_TRUE(R.TryCall("half", {Variant(5)}, &V));
  EXPECT_DOUBLE_EQ(V.AsDouble(), 2.5);
  // The declared type TDateTime decides the kind of the Variant: 45000.5 comes back as a date, not
  // as a plain number.
  ASSERT_TRUE(R.TryCall("Today", {}, &V));
  EXPECT_TRUE(V.IsDate());
  // Times is left out and takes its default 2, so Name becomes "abab". Globals keep their values
  // between the calls of one runner, which is also why the total is still 42.
  ASSERT_TRUE(R.TryCall("Greet", {Variant("ab")}, nullptr));
  EXPECT_FALSE(R.TryCall("Missing", {}, &V));
  Value G;
  ASSERT_TRUE(R.GetGlobal("total", G));
  EXPECT_EQ(G.I, 42);
  ASSERT_TRUE(R.GetGlobal("Name", G));
  EXPECT_EQ(StrOf(G), "abab");
  EXPECT_TRUE(R.SetGlobal("Name", MakeStr("z")));
  EXPECT_FALSE(R.SetGlobal("Nope", Value::Int(1)));
  ASSERT_TRUE(R.TryCall("Greet", {Variant("y"), Variant(1)}, nullptr));
  ASSERT_TRUE(R.GetGlobal("Name", G));
  EXPECT_EQ(StrOf(G), "zy");
  EXPECT_THROW(R.TryCall("Add", {Variant("x"), Variant(1)}, &V), EVariantError);
}

TEST(Runner, RunawayScriptsAreScriptErrors) {
  Compiler C;
  ASSERT_TRUE(
      C.Compile("function Deep(N: Integer): Integer; begin Result := Deep(N + 1) + 1; end;\n"
                "procedure Grow; var A: array of Integer; begin SetLength(A, 2000000000); end;\n"
                "procedure Long; var S: String; begin S := 'x'; while True do S := S + S; end;\n"
                "function Ok: Integer; begin Result := 1; end;",
                "T"));
  RunLimits L;
  // About a million characters. The string in Long starts with one and doubles, so it meets the
  // limit after some twenty rounds instead of filling the memory.
  L.MaxStringLength = 1 << 20;
  Runner R(C.Output(), L);
  EXPECT_THROW(R.TryCall("Deep", {Variant(0)}), EStackOverflow);
  // The failed call must have unwound all its frames, or later calls would start with part of the
  // depth used up.
  EXPECT_EQ(R.Depth, 0);
  EXPECT_THROW(R.TryCall("Grow", {}), EOutOfMemory);
  EXPECT_THROW(R.TryCall("Long", {}), EOutOfMemory);
  Variant V;
  ASSERT_TRUE(R.TryCall("Ok", {}, &V)); // the runner is still usable after the errors
  EXPECT_EQ(V.AsInteger(), 1);
}

TEST(Runner, TypedConstantsOfTextsAreSharedAndFreedOnce) {
  // The texts inside a typed constant (and inside its nested arrays) belong to
  // the compiled program: runners of several sessions use them at once without
  // counting them, and the program frees each of them once, when it goes.
  Compiler C;
  ASSERT_TRUE(C.Compile("type TRec = record Name: String; Tags: array[0..1] of String; end;\n"
                        "const Names: array[0..2] of String = ('alpha', 'beta', 'gamma');\n"
                        "  Rec: TRec = (Name: 'rec'; Tags: ('x', 'y'));\n"
                        "function Work(N: Integer): Integer; var I: Integer; S: String;\n"
                        "begin Result := 0; for I := 1 to N do begin S := Names[I mod 3];\n"
                        "  S := Rec.Tags[I mod 2]; Result := Result + Length(S) + Length(Rec.Name);"
                        " end; end;",
                        "T"));
  std::shared_ptr<const Program> P = C.Output();
  // One element per thread, sized beforehand, so the threads write without a lock; they are joined
  // before the results are read.
  std::vector<int64_t> Results(4);
  std::vector<std::thread> Threads;
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back([&, T] {
      for (int K = 0; K < 20; ++K) {
        Runner R(P);
        Variant V;
        R.TryCall("Work", {Variant(3000)}, &V);
        Results[size_t(T)] = V.AsInteger();
      }
    });
  for (auto& T : Threads)
    T.join();
  // Each pass adds 1 for the tag and 3 for 'rec', so 3000 passes give 12000 and the 3 passes below
  // give 12.
  for (int64_t X : Results)
    EXPECT_EQ(X, 12000);
  // The program outlives its runners: its constants are whole.
  Runner R(P);
  Variant V;
  ASSERT_TRUE(R.TryCall("Work", {Variant(3)}, &V));
  EXPECT_EQ(V.AsInteger(), 12);
}

TEST(Runner, DeepRecursionOnAThreadWithASmallStackIsAnError) {
  // Scripts also run on threads with smaller stacks than the runner's limit
  // (a server thread that frees an expired session runs its FORM_DESTROY).
  Compiler C;
  ASSERT_TRUE(
      C.Compile("function Deep(N: Integer): Integer; begin Result := Deep(N + 1) + 1; end;", "T"));
  // Carries the program into the thread and the findings out. Depth starts at -1, so the expected
  // 0 can come just from a body that ran to its end.
  struct Job {
    std::shared_ptr<const Program> Prog;
    std::string Caught;
    int Depth = -1;
  } J{C.Output(), "", -1};
  pthread_attr_t Attr;
  pthread_attr_init(&Attr);
  pthread_attr_setstacksize(&Attr, 1u << 20);
  pthread_t T;
  auto Body = [](void* P) -> void* {
    auto& X = *static_cast<Job*>(P);
    Runner R(X.Prog);
    // The exception has to be caught in the thread's own function: one that left it would end the
    // whole process.
    try {
      R.TryCall("Deep", {Variant(0)});
    } catch (const std::exception& E) {
      X.Caught = ExceptionClassName(E);
    }
    X.Depth = R.Depth;
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&T, &Attr, Body, &J), 0);
  pthread_attr_destroy(&Attr);
  // J is a local that the thread writes to, so it may be read, or go out of scope, just after the
  // join.
  pthread_join(T, nullptr);
  EXPECT_EQ(J.Caught, "EStackOverflow");
  EXPECT_EQ(J.Depth, 0);
}

TEST(Runner, OneProgramManyRunnersOnThreads) {
  Compiler C;
  ASSERT_TRUE(C.Compile("const Prefix = 'n'; var Count: Integer; S: String;\n"
                        "function Work(N: Integer): String; var I: Integer;\n"
                        "begin for I := 1 to N do begin Inc(Count); S := S + Prefix; end; Result "
                        ":= S + IntToStr(Count); end;",
                        "T"));
  std::shared_ptr<const Program> P = C.Output();
  std::vector<std::string> Results(4);
  std::vector<std::thread> Threads;
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back([&, T] {
      Runner R(P);
      Variant V;
      for (int K = 0; K < 50; ++K)
        R.TryCall("Work", {Variant(10)}, &V);
      // Fifty calls of ten passes add 500 letters to S and count to 500. Cutting off the first 500
      // characters leaves the count, which would not be exact if the runners shared their globals.
      Results[size_t(T)] = V.AsString().substr(500);
    });
  for (auto& T : Threads)
    T.join();
  for (const std::string& S : Results)
    EXPECT_EQ(S, "500");
}

} // namespace
} // namespace kx::pascal
