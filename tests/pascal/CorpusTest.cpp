// Runs every script of the corpus (data/*.pas) and compares what it prints
// with data/<name>.out. Scripts that are valid Free Pascal too have outputs
// made by "fpc -Mdelphi"; the others were checked by hand. A script that fails
// ends its output with the error line kxpascal would print. Included modules
// live in data/inc. Every script sees the test host's API (TestHost.h) with
// its form bound to the global "Form"; the host_*.pas scripts use it.
#include "TestHost.h"
#include "base/FileText.h"
#include "pascal/Compiler.h"
#include "pascal/Runner.h"

#include "base/Exceptions.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kx::pascal {
namespace {

namespace fs = std::filesystem;

std::string RunScript(const fs::path& File) {
  TFileText Source = TFileText::Read(File);
  if (!Source) return Source.Message();
  const std::string& Text = Source.Text();
  // The test host's API comes with the unit SYSTEM, as the server's does.
  testhost::Scene Host;
  Compiler C;
  C.SetUsesHandler([&](Compiler& Comp, const std::string& Unit) {
    if (Unit == "SYSTEM") testhost::Register(Comp, &Host);
    return true;
  });
  C.Define("LINUX");
  fs::path Inc = fs::path(KX_TEST_DATA_DIR) / "inc";
  C.SetIncludeHandler([&](const std::string&, const std::string& Name, std::string& Out) {
    TFileText F = TFileText::Read(Inc / (Name + ".pas"));
    if (F) Out = std::move(F).Text();
    return bool(F);
  });
  if (!C.Compile(Text, File.stem().string())) return C.Messages().at(0).ToString() + "\n";
  std::string Out;
  Runner R(C.Output());
  R.SetGlobalObject("Form", &Host.Form);
  R.Output = [&](std::string_view S) { Out += S; };
  try {
    R.RunMain();
  } catch (const std::exception& E) {
    const ErrorPlace& At = R.ErrorAt();
    Out += std::string("Runtime error: ") + ExceptionClassName(E) + ": " + E.what();
    if (At.Valid) {
      Out += " at " + At.Pos.ModuleName() + "(" + std::to_string(At.Pos.Line) + ":" +
             std::to_string(At.Pos.Col) + ")";
      if (!At.Routine.empty()) Out += " in " + At.Routine;
    }
    Out += "\n";
  }
  return Out;
}

std::vector<std::string> CorpusNames() {
  std::vector<std::string> Names;
  for (const auto& E : fs::directory_iterator(KX_TEST_DATA_DIR))
    if (E.path().extension() == ".pas") Names.push_back(E.path().stem().string());
  std::sort(Names.begin(), Names.end());
  return Names;
}

class Corpus : public ::testing::TestWithParam<std::string> {};

TEST_P(Corpus, PrintsExpectedOutput) {
  fs::path Dir = KX_TEST_DATA_DIR;
  EXPECT_EQ(RunScript(Dir / (GetParam() + ".pas")), ReadFileText(Dir / (GetParam() + ".out")));
}

INSTANTIATE_TEST_SUITE_P(Scripts, Corpus, ::testing::ValuesIn(CorpusNames()),
                         [](const auto& Info) { return Info.param; });

} // namespace
} // namespace kx::pascal
