// How a failed run came about (the interpreter's own error, a host member's
// exception, a script's raise of an object), the host's conversion of what
// leaves a run, the run-time limit and the native stack measured across
// nested runners.
#include "pascal/Compiler.h"
#include "pascal/Errors.h"
#include "pascal/Runner.h"
#include "pascal/Value.h"

#include <gtest/gtest.h>

namespace kx::pascal {
namespace {

// Compiles Src with a host procedure Boom that throws a C++ exception. The program is shared, so
// it outlives the local compiler. A failed compilation is recorded with its first message but does
// not stop the test.
std::shared_ptr<const Program> Build(const std::string& Src) {
  Compiler C;
  C.DeclareFunction("procedure Boom", [](HostCall&) { throw EConvertError("host said no"); });
  EXPECT_TRUE(C.Compile(Src, "T")) << (C.Messages().empty() ? "" : C.Messages()[0].ToString());
  return C.Output();
}

struct TSourceCase {
  const char* Name;
  const char* Body;
  ErrorSource Source;
  const char* Routine;
};

class ErrorSources : public ::testing::TestWithParam<TSourceCase> {};

TEST_P(ErrorSources, PlaceSaysHowTheErrorCameAbout) {
  const TSourceCase& C = GetParam();
  // The body runs in Inner while the host calls Outer, so the expected routine "Inner" shows that
  // the place names the routine that failed and not the one the host entered.
  Runner R(Build(std::string("procedure Inner; var I: Integer; begin ") + C.Body +
                 " end;\nprocedure Outer; begin Inner; end;"));
  ErrorPlace Seen;
  R.OnError = [&](const std::exception_ptr&, const ErrorPlace& At) { Seen = At; };
  EXPECT_ANY_THROW(R.TryCall("Outer", {}));
  EXPECT_TRUE(Seen.Valid);
  EXPECT_EQ(int(Seen.Source), int(C.Source));
  EXPECT_EQ(Seen.Routine, C.Routine);
}

// A standard function such as StrToInt counts as host code, while RaiseException counts as the
// interpreter's own error. The last two cases guard the remembered state: a bare raise keeps the
// source of the first error, and a handled host error must not colour the next one.
INSTANTIATE_TEST_SUITE_P(
    Engine, ErrorSources,
    ::testing::Values(
        TSourceCase{"DivisionByZero", "I := 0; I := 1 div I;", ErrorSource::Interpreter, "Inner"},
        TSourceCase{"RaiseException", "RaiseException(erCustomError, 'x');",
                    ErrorSource::Interpreter, "Inner"},
        TSourceCase{"HostMember", "Boom;", ErrorSource::Host, "Inner"},
        TSourceCase{"StrToInt", "I := StrToInt('x');", ErrorSource::Host, "Inner"},
        TSourceCase{"ScriptRaise", "raise Exception.Create('mine');", ErrorSource::Script, "Inner"},
        TSourceCase{"ReRaiseKeepsSource", "try Boom; except raise; end;", ErrorSource::Host,
                    "Inner"},
        TSourceCase{"HandledThenInterpreter", "try Boom; except end; I := 0; I := 1 div I;",
                    ErrorSource::Interpreter, "Inner"}),
    [](const ::testing::TestParamInfo<TSourceCase>& I) { return std::string(I.param.Name); });

TEST(ConvertError, ReplacesWhatLeavesTheRun) {
  Runner R(Build("procedure P; begin RaiseException(erCustomError, 'inner'); end;"));
  // The exception returned here is thrown from TryCall in place of the script's own error.
  R.ConvertError = [](const std::exception_ptr&, const ErrorPlace& At) {
    return std::make_exception_ptr(EAbort("converted in " + At.Routine));
  };
  try {
    R.TryCall("P", {});
    ADD_FAILURE() << "no error";
  } catch (const EAbort& E) {
    EXPECT_STREQ(E.what(), "converted in P");
  }
}

// The loop ends after about one second. The log must read just "finally": the script's except
// block is passed over, or a script could swallow the limit and go on, but its finally block still
// runs.
TEST(RunTimeLimit, StopsALoopThatExceptCannotCatch) {
  RunLimits L;
  L.MaxRunTime = 1;
  Runner R(Build("var Log: String;\n"
                 "procedure P; begin\n"
                 "  try try while True do; except Log := Log + 'except'; end;\n"
                 "  finally Log := Log + 'finally'; end;\n"
                 "end;"),
           L);
  try {
    R.TryCall("P", {});
    ADD_FAILURE() << "no error";
  } catch (const ERunTimeLimit& E) {
    EXPECT_STREQ(E.what(), "Script run time limit of 1 s exceeded");
  }
  Variant Log;
  ASSERT_TRUE(R.GetGlobalVariant("Log", Log));
  EXPECT_EQ(Log.AsString(), "finally");
  // The next run has its own time again.
  Runner Quick(Build("function F: Integer; begin Result := 7; end;"), L);
  Variant V;
  EXPECT_TRUE(Quick.TryCall("F", {}, &V));
  EXPECT_EQ(V.AsInteger(), 7);
}

// The host function is declared before the runners exist, so it finds them through these globals.
Runner* RunA = nullptr;
Runner* RunB = nullptr;

TEST(NativeStack, NestingAcrossRunnersOverflowsCleanly) {
  Compiler C;
  // Each runner's script calls the other runner through host code, so each
  // runner alone stays shallow while the thread's stack grows.
  C.DeclareFunction("procedure CallOther",
                    [](HostCall& H) { (&H.Run == RunA ? RunB : RunA)->TryCall("Ping", {}); });
  ASSERT_TRUE(C.Compile("procedure Ping; begin CallOther; end;", "T"));
  Runner A(C.Output()), B(C.Output());
  RunA = &A;
  RunB = &B;
  try {
    A.TryCall("Ping", {});
    ADD_FAILURE() << "no error";
  } catch (const EStackOverflow& E) {
    EXPECT_STREQ(E.what(), "Stack overflow");
  }
  // Both runners are locals of this test, so the pointers must not outlive it.
  RunA = RunB = nullptr;
}

} // namespace
} // namespace kx::pascal
