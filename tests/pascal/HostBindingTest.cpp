// The host binding seen from C++: the error hook and where errors arose,
// events the host fires (var arguments, handlers of runners that are gone),
// re-entrant runs, globals holding host objects, the Variant conversions of
// calls by name, unbound members and calls into shared libraries.
#include "TestHost.h"
#include "pascal/Errors.h"
#include "pascal/Runner.h"

#include <gtest/gtest.h>

namespace kx::pascal {
namespace {

using testhost::Scene;

// Gives each test its own host scene, compiler and output buffer, since GoogleTest builds a new
// fixture object per test. Runners are locals of the test bodies and so are destroyed before the
// form and the buffer they refer to; one kept beyond its test would be left with dangling
// references.
struct Bound : ::testing::Test {
  Scene Host;
  Compiler C;
  std::string Out;
  void SetUp() override { testhost::Register(C, &Host); }
  // A failed compile is recorded as a test failure without stopping, and null comes back when
  // there is no output, so callers assert the result before using it. The module name "M" given
  // here is what error places such as "M(2:3)" begin with.
  std::unique_ptr<Runner> Load(const std::string& Src) {
    EXPECT_TRUE(C.Compile(Src, "M")) << (C.Messages().empty() ? "" : C.Messages()[0].ToString());
    if (!C.Output()) return nullptr;
    auto R = std::make_unique<Runner>(C.Output());
    // Scripts work on the fixture's own form, so tests can check effects directly on Host.Form,
    // and runners loaded by one test share it.
    R->SetGlobalObject("Form", &Host.Form);
    R->Output = [this](std::string_view S) { Out += S; };
    return R;
  }
};

// Expected places count lines and columns within the script text: Inner's raise stands on the
// second line after two spaces, hence M(2:3). Moving a line or changing an indentation here means
// updating the table below.
TEST_F(Bound, ErrorHookTellsWhereARunFailed) {
  auto R = Load("procedure Inner; begin\n  raise EConvertError.Create('inner');\nend;\n"
                "procedure ByScript; begin Inner; end;\n"
                "procedure ByHost; var L: TStrings; begin L := TStrings.Create;\n"
                "  L[3] := 'x'; end;\n"
                "procedure ByHandler(Sender: TObject); begin\n"
                "  HostFail('in handler'); end;\n"
                "procedure ByEvent; begin Form.OnClick := ByHandler; Form.Click; end;\n"
                "procedure Handled; begin try Inner; except end; end;\n");
  ASSERT_TRUE(R);
  int Calls = 0;
  std::exception_ptr Seen;
  ErrorPlace At;
  // Holding the exception_ptr keeps the exception object alive after the hook returns, so its
  // address can still be compared in the catch block.
  R->OnError = [&](const std::exception_ptr& E, const ErrorPlace& P) {
    ++Calls;
    Seen = E;
    At = P;
  };
  struct Case {
    const char* Proc;
    const char* Class;
    const char* Place; // ErrorPlace::ToString
    // Empty when the script raised the error itself, otherwise the host function or property that
    // was running when it arose.
    const char* Host;
  } Cases[] = {
      {"ByScript", "EConvertError", "M(2:3) in Inner", ""},
      {"ByHost", "EListError", "M(6:3) in ByHost", "TStrings.Strings"},
      {"ByEvent", "EHostError", "M(8:3) in ByHandler", "HostFail"},
  };
  // ByEvent is the demanding row: the error rises from a handler through the host's Click into the
  // script that called it, and must still be reported once, with the innermost place. Calls is
  // cleared per row so that the count belongs to a single run.
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Proc);
    Calls = 0;
    try {
      R->TryCall(K.Proc, {});
      ADD_FAILURE() << "no error";
    } catch (const Exception& E) {
      EXPECT_STREQ(E.ClassName(), K.Class);
      EXPECT_EQ(Calls, 1);
      // The hook sees the very object that reaches the caller.
      try {
        std::rethrow_exception(Seen);
      } catch (const Exception& Same) {
        // Addresses are compared, so a copy made on the way would fail here. This presumes a
        // standard library whose rethrow_exception throws the stored object and not a copy of it.
        EXPECT_EQ(&Same, &E);
      }
      EXPECT_EQ(At.ToString(), K.Place);
      EXPECT_EQ(At.Module(), "M");
      EXPECT_EQ(At.Host, K.Host);
      EXPECT_EQ(R->ErrorAt().ToString(), K.Place);
    }
  }
  Calls = 0;
  // The script's own except handles the error, so the hook stays silent. ErrorAt must be invalid
  // again as well, although the ByEvent run before this one left a place behind.
  EXPECT_TRUE(R->TryCall("Handled", {}));
  EXPECT_EQ(Calls, 0);
  EXPECT_FALSE(R->ErrorAt().Valid);
}

TEST_F(Bound, HostFiresEventsWithVarArguments) {
  auto R = Load("var Seen: String;\n"
                "procedure Check(Sender: TObject; var Ok: Boolean);\n"
                "begin Seen := TControl(Sender).Name; Ok := not Ok; end;\n"
                "procedure Hook; begin Form.OnValidate := @Check; end;");
  ASSERT_TRUE(R);
  EXPECT_FALSE(Host.Form.OnValidate.Assigned());
  std::vector<EventArg> None{&Host.Form, true};
  EXPECT_FALSE(Host.Form.OnValidate.Invoke(None)); // nothing assigned: nothing runs
  R->TryCall("Hook", {});
  ASSERT_TRUE(Host.Form.OnValidate.Assigned());
  EXPECT_EQ(Host.Form.OnValidate.Target(), R.get());
  std::vector<EventArg> A{&Host.Form, true};
  EXPECT_TRUE(Host.Form.OnValidate.Invoke(A));
  // Ok went in as true and Check negates it. The new value of a var parameter comes back in the
  // caller's vector, in the element it was passed in.
  EXPECT_FALSE(A[1].V.AsBoolean());
  Value Seen;
  R->GetGlobal("Seen", Seen);
  EXPECT_EQ(StrOf(Seen), "Form");
  std::vector<EventArg> Wrong{&Host.Form};
  EXPECT_THROW(Host.Form.OnValidate.Invoke(Wrong), EScriptError);
  // The runner goes; the handler it left in the host object is skipped.
  R.reset();
  // No script cleared the property. The form outlives the runner, so the stored handler itself has
  // to reflect that its target is gone; Late[1] keeping its true shows that nothing ran.
  EXPECT_FALSE(Host.Form.OnValidate.Assigned());
  std::vector<EventArg> Late{&Host.Form, true};
  EXPECT_FALSE(Host.Form.OnValidate.Invoke(Late));
  EXPECT_TRUE(Late[1].V.AsBoolean());
}

TEST_F(Bound, AHandlerReadBackByAnotherModuleIsNotCalledOnItsGlobals) {
  // Two modules of one session see the same host object. The handler one of
  // them stored is its own: the other may read the property (and hand it back
  // to the host), but calling it would run it on foreign globals.
  auto Setter = Load("var A, B, C, D, E, F, G, H: String; Log: String;\n"
                     "procedure Clicked(Sender: TObject; var Ok: Boolean);\n"
                     "begin Log := Log + TControl(Sender).Name; Ok := not Ok; end;\n"
                     "procedure Hook; begin Form.OnValidate := @Clicked; end;");
  // This source declares no globals, while Log in the other module comes after eight strings.
  // Running Clicked on this module's globals would reach for a variable that its source never
  // declared.
  auto Caller = Load("procedure Direct; var Ok: Boolean; begin Form.OnValidate(Form, Ok); end;\n"
                     "procedure ByVar; var Ok: Boolean; P: TValidateEvent;\n"
                     "begin P := Form.OnValidate; P(Form, Ok); end;\n"
                     "procedure Keep; begin Form.OnClick := nil; Form.OnValidate := "
                     "Form.OnValidate; end;");
  ASSERT_TRUE(Setter && Caller);
  Setter->TryCall("Hook", {});
  // Two routes lead to the same call: straight through the property, and through a local variable
  // that took the handler first. Both must be refused.
  for (const char* Proc : {"Direct", "ByVar"}) {
    SCOPED_TRACE(Proc);
    EXPECT_THROW(Caller->TryCall(Proc, {}), EScriptError);
  }
  EXPECT_TRUE(Caller->TryCall("Keep", {}));
  std::vector<EventArg> A{&Host.Form, true};
  EXPECT_TRUE(Host.Form.OnValidate.Invoke(A)); // the host still fires it in its module
  Value Log;
  Setter->GetGlobal("Log", Log);
  EXPECT_EQ(StrOf(Log), "Form");
  // Its own module calls it; once that module's runner is gone nobody does.
  auto Own = Load("var Log: String;\nprocedure Clicked(Sender: TObject; var Ok: Boolean);\n"
                  "begin Log := 'own'; end;\n"
                  "procedure Run; var Ok: Boolean; begin Form.OnValidate := @Clicked;\n"
                  "  Form.OnValidate(Form, Ok); end;");
  ASSERT_TRUE(Own);
  EXPECT_TRUE(Own->TryCall("Run", {}));
  Own->GetGlobal("Log", Log);
  EXPECT_EQ(StrOf(Log), "own");
  Own.reset();
  // Setter is still alive, but Own's assignment replaced its handler in the shared form, so with
  // Own gone the property has nothing left to run.
  EXPECT_THROW(Caller->TryCall("Direct", {}), EScriptError);
}

TEST_F(Bound, ReentrantRunsShareTheRunner) {
  // script -> host function -> script function by name -> host event -> script.
  Runner* Active = nullptr;
  // Declared before Load because the script must find the name when it is compiled. The runner
  // does not exist yet at that moment, so the lambda captures Active by reference and reads the
  // pointer that is assigned after loading.
  C.DeclareFunction("function Reenter(const Name: String; N: Integer): Integer", [&](HostCall& H) {
    Variant V;
    EXPECT_EQ(&H.Run, Active);
    H.Run.TryCall(StrOf(H.Arg(0)), {Variant(H.Arg(1).I)}, &V);
    H.Result = Value::Int(V.AsInteger());
  });
  auto R = Load("var Clicks: Integer;\n"
                "procedure Clicked(Sender: TObject); begin Inc(Clicks); end;\n"
                "function Down(N: Integer): Integer; begin\n"
                "  Form.Click;\n"
                "  if N = 0 then Result := 0 else Result := N + Reenter('Down', N - 1); end;\n"
                "function Start: Integer; begin Form.OnClick := Clicked; Result := Down(4); end;");
  ASSERT_TRUE(R);
  Active = R.get();
  Variant V;
  ASSERT_TRUE(R->TryCall("Start", {}, &V));
  // Down runs for N = 4, 3, 2, 1 and 0, which adds up to 10. Each of these five calls clicks the
  // form once, so the script's counter and the form's own both end at 5.
  EXPECT_EQ(V.AsInteger(), 10);
  Value Clicks;
  R->GetGlobal("Clicks", Clicks);
  EXPECT_EQ(Clicks.I, 5);
  // Every nested run has to give back the depth it took, or repeated re-entry would eat into the
  // recursion limit.
  EXPECT_EQ(R->Depth, 0);
  EXPECT_EQ(Host.Form.Clicks, 5);
}

TEST_F(Bound, GlobalsHoldHostObjects) {
  C.DeclareVar("Self", "TControl");
  C.DeclareVar("Count", "Integer");
  C.DeclareVar("Btn", "TButton");
  auto R = Load("function Caption: String; begin Result := Self.Caption; end;");
  ASSERT_TRUE(R);
  EXPECT_TRUE(R->SetGlobalObject("self", &Host.Form));
  Variant V;
  R->TryCall("Caption", {}, &V);
  EXPECT_EQ(V.AsString(), "Main form");
  EXPECT_FALSE(R->SetGlobalObject("Count", &Host.Form));   // not a class
  EXPECT_FALSE(R->SetGlobalObject("Missing", &Host.Form)); // not declared
  EXPECT_FALSE(R->SetGlobalObject("Btn", &Host.Form));     // a TControl is no TButton
  EXPECT_TRUE(R->SetGlobalObject("Btn", Host.Ok.get()));
  // Nil is accepted for a class variable; the error comes only when the script reads a member
  // through it.
  EXPECT_TRUE(R->SetGlobalObject("Self", nullptr));
  EXPECT_THROW(R->TryCall("Caption", {}, &V), EAccessViolation);
  // The text is converted to the variable's declared type when it is stored, so it reads back as
  // an integer and not as a string.
  EXPECT_TRUE(R->SetGlobalVariant("Count", Variant("12")));
  ASSERT_TRUE(R->GetGlobalVariant("count", V));
  EXPECT_STREQ(V.TypeName(), "Int64");
  EXPECT_EQ(V.AsInteger(), 12);
  EXPECT_THROW(R->SetGlobalVariant("Btn", Variant(1)), EVariantError);
}

// The object a method returns keeps its own class, whatever the class of
// the object the method was called on: a button's plain child control is no
// button, and a cast applies to the child.
TEST_F(Bound, AMethodsResultKeepsItsOwnClass) {
  // B is a TButton and its child X a plain TControl, so the receiver's class and the result's
  // class differ. Taking the class from the receiver would report TButton and let CastToButton
  // through.
  auto R = Load(
      "var B: TButton;\n"
      "procedure Make; var X: TControl; begin\n"
      "  B := TButton.Create(Form); X := TControl.Create(B); X.Name := 'Inner';\n"
      "  X.Caption := 'inner caption';\n"
      "end;\n"
      "function ClassOfChild: String; begin Result := B.FindControl('Inner').ClassName; end;\n"
      "function ChildIsButton: Boolean; begin Result := B.FindControl('Inner') is TButton; end;\n"
      "function CastChild: String; begin\n"
      "  Result := TControl(B.FindControl('Inner')).Caption;\n"
      "end;\n"
      "function CastToButton: Integer; begin\n"
      "  Result := TButton(B.FindControl('Inner')).Clicks;\n"
      "end;");
  ASSERT_TRUE(R);
  // Fills the global B that the later calls read; globals keep their values between calls on one
  // runner.
  R->TryCall("Make", {});
  Variant V;
  R->TryCall("ClassOfChild", {}, &V);
  EXPECT_EQ(V.AsString(), "TControl");
  R->TryCall("ChildIsButton", {}, &V);
  EXPECT_FALSE(V.AsBoolean());
  R->TryCall("CastChild", {}, &V);
  EXPECT_EQ(V.AsString(), "inner caption");
  EXPECT_THROW(R->TryCall("CastToButton", {}, &V), EInvalidCast);
}

TEST_F(Bound, UnboundMembersFailWhenTheyRun) {
  // An empty callable declares the name without giving it code, so a script using it compiles and
  // the error waits until the call runs.
  C.DeclareFunction("function NotThere: Integer", {});
  auto R =
      Load("procedure A; begin NotThere; end;\n"
           "procedure B; var L: TStrings; begin L := TStrings.Create; L.SaveToFile('x'); end;\n"
           "procedure D; var L: TStrings; begin L := TStrings.Create; L.Capacity := 4; end;\n"
           "function E: Integer; var L: TStrings; begin L := TStrings.Create;\n"
           "  Result := L.Capacity; end;\n"
           "procedure F; var P: TPersistent; begin P := TPersistent.Create; end;");
  ASSERT_TRUE(R);
  // E has no row because reading Capacity works; only assigning it, as D does, fails.
  struct Case {
    const char* Proc;
    const char* Text;
  } Cases[] = {
      {"A", "'NotThere' is declared but not bound to the host"},
      {"B", "'TStrings.SaveToFile' is declared but not bound to the host"},
      {"D", "'TStrings.Capacity' is declared but not bound to the host"},
      {"F", "Class 'TPersistent' has no constructor bound to the host"},
  };
  for (const Case& K : Cases) {
    try {
      R->TryCall(K.Proc, {});
      ADD_FAILURE() << K.Proc;
    } catch (const EScriptError& X) {
      EXPECT_STREQ(X.what(), K.Text);
    }
  }
  EXPECT_TRUE(R->TryCall("E", {}));
  // The host can tell such a member before any script writes it.
  const ClassInfo* K = C.Output()->FindClass("TStrings");
  ASSERT_NE(K, nullptr);
  const PropertyInfo* Capacity = K->FindProperty("Capacity");
  ASSERT_NE(Capacity, nullptr);
  EXPECT_TRUE(Capacity->SetUnbound);
  EXPECT_FALSE(K->FindProperty("Count")->SetUnbound);
}

// Each row: a function of one parameter returning it, the argument, and the
// result it must give (compared by Variant type and text).
TEST(RunnerVariants, ArgumentsAndResultsConvert) {
  Compiler C;
  C.DeclareType("TColour", "(Red, Green, Blue)");
  ASSERT_TRUE(
      C.Compile("function FInt(X: Integer): Integer; begin Result := X; end;\n"
                "function FByte(X: Byte): Byte; begin Result := X; end;\n"
                "function FI64(X: Int64): Int64; begin Result := X; end;\n"
                "function FBool(X: Boolean): Boolean; begin Result := X; end;\n"
                "function FChar(X: Char): Char; begin Result := X; end;\n"
                "function FDbl(X: Double): Double; begin Result := X; end;\n"
                "function FCur(X: Currency): Currency; begin Result := X; end;\n"
                "function FStr(X: String): String; begin Result := X; end;\n"
                "function FDate(X: TDateTime): TDateTime; begin Result := X; end;\n"
                "function FVar(X: Variant): Variant; begin Result := X; end;\n"
                "function FEnum(X: TColour): TColour; begin Result := X; end;\n"
                "function FArr(X: array of Integer): Integer; var I: Integer;\n"
                "  begin Result := 0; for I := 0 to High(X) do Result := Result + X[I]; end;\n"
                "function FObj(X: TObject): Boolean; begin Result := X = nil; end;\n",
                "T"));
  Runner R(C.Output());
  Currency OneQuarter;
  // Scaled counts ten-thousandths, so 12500 is the 1.25 that the FCur row passes in as a Double.
  OneQuarter.Scaled = 12500;
  // Conversion follows the declared parameter type: 2.6 is rounded to 3 for an Integer, 300 keeps
  // its low eight bits as a Byte (300 - 256 = 44), a Char takes the first character of a text, and
  // an enumeration travels as its ordinal number.
  struct Case {
    const char* Fn;
    Variant Arg, Want;
  } Cases[] = {
      {"FInt", Variant("42"), Variant(42)},
      {"FInt", Variant(2.6), Variant(3)},
      {"FByte", Variant(300), Variant(44)}, // stored to the type's width
      {"FI64", Variant(int64_t(1) << 40), Variant(int64_t(1) << 40)},
      {"FBool", Variant(1), Variant(true)},
      {"FChar", Variant("xyz"), Variant("x")},
      {"FDbl", Variant(7), Variant(7.0)},
      {"FCur", Variant(1.25), Variant(OneQuarter)},
      {"FStr", Variant(12), Variant("12")},
      {"FDate", Variant::FromDateTime(45000.5), Variant::FromDateTime(45000.5)},
      {"FDate", Variant(45000.0), Variant::FromDateTime(45000.0)},
      {"FVar", Variant::Null(), Variant::Null()},
      {"FVar", Variant("s"), Variant("s")},
      {"FEnum", Variant(2), Variant(2)},
      {"FArr", Variant(TVariantArray{Variant(1), Variant("2"), Variant(3)}), Variant(6)},
      {"FObj", Variant::Null(), Variant(true)},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Fn);
    Variant V;
    ASSERT_TRUE(R.TryCall(K.Fn, {K.Arg}, &V));
    // The text alone could not tell the number 12 from the string "12", so the type is compared
    // too.
    EXPECT_STREQ(V.TypeName(), K.Want.TypeName());
    EXPECT_EQ(V.AsString(), K.Want.AsString());
  }
  Variant V;
  EXPECT_THROW(R.TryCall("FInt", {Variant("abc")}, &V), EVariantError);
  EXPECT_THROW(R.TryCall("FObj", {Variant(1)}, &V), EVariantError);
  EXPECT_THROW(R.TryCall("FInt", {Variant(1), Variant(2)}, &V), EScriptError);
}

TEST(RunnerVariants, VarParametersComeBack) {
  Compiler C;
  ASSERT_TRUE(C.Compile("procedure Swap(var A, B: Integer; Tag: String; out S: String);\n"
                        "var T: Integer; begin T := A; A := B; B := T; S := Tag + '!'; end;",
                        "T"));
  Runner R(C.Output());
  // One element per parameter is needed, the out parameter included; its slot starts empty and is
  // filled by the call.
  std::vector<Variant> Args{Variant(1), Variant(2), Variant("t"), Variant()};
  ASSERT_TRUE(R.TryCallRef("swap", Args));
  EXPECT_EQ(Args[0].AsInteger(), 2);
  EXPECT_EQ(Args[1].AsInteger(), 1);
  EXPECT_EQ(Args[3].AsString(), "t!");
}

TEST(External, LibraryCallsNeedTheSetting) {
  // The part before '@' is the symbol and the part after it the library, optionally followed by a
  // calling convention. The library behind gone does not exist, yet the source compiles: loading
  // is attempted only when the function is called.
  const std::string Src = "function labs(X: Int64): Int64; external 'labs@libc.so.6';\n"
                          "function strlen(S: String): Int64; external 'strlen@libc.so.6 cdecl';\n"
                          "function cos(X: Double): Double; external 'cos@libm.so.6';\n"
                          "function gone(X: Integer): Integer; external 'gone@libnothere.so';\n"
                          "function Errno: Integer; begin UnloadDll('libm.so.6');\n"
                          "  Result := DllGetLastError; end;\n";
  Compiler C;
  EXPECT_FALSE(C.Compile(Src, "T"));
  EXPECT_EQ(C.Messages().at(0).ToString(),
            "[Error] T(1:33): Calls into shared libraries are not enabled ('labs')");
  C.SetAllowExternal(true);
  ASSERT_TRUE(C.Compile(Src, "T")) << C.Messages().at(0).ToString();
  Runner R(C.Output());
  Variant V;
  R.TryCall("labs", {Variant(-5)}, &V);
  EXPECT_EQ(V.AsInteger(), 5);
  R.TryCall("strlen", {Variant("hello")}, &V);
  EXPECT_EQ(V.AsInteger(), 5);
  R.TryCall("cos", {Variant(0.0)}, &V);
  EXPECT_DOUBLE_EQ(V.AsDouble(), 1.0);
  // The cos call above has already used libm, so the script unloads a library that was in use and
  // then finds no error recorded.
  R.TryCall("Errno", {}, &V);
  EXPECT_EQ(V.AsInteger(), 0);
  try {
    R.TryCall("gone", {Variant(1)}, &V);
    FAIL();
  } catch (const EScriptError& E) {
    EXPECT_NE(std::string(E.what()).find("Cannot load library 'libnothere.so'"), std::string::npos);
  }
  // Both are rejected at compile time even with external calls enabled: the first for its var
  // parameter, the second because its text has no '@' and names no library.
  for (const char* Bad : {"procedure P(var X: Integer); external 'p@libc.so.6';",
                          "procedure P; external 'nolibrary';"}) {
    EXPECT_FALSE(C.Compile(Bad, "T")) << Bad;
  }
}

} // namespace
} // namespace kx::pascal
