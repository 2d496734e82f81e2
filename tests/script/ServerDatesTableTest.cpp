// The date routines only the server registers (AddDay, EndWeek, YearsBetween
// and their kin), row by row against the platform's answers: the
// "serverdates" family of tests/pascal/fpc/answers.txt, made by generate.py
// from Free Pascal's nearest DateUtils routines. The rows run as one WebMain
// module, each in an exception frame; a row that differs must stand in
// fpc/decided.txt with our answer, as PlatformTableTest asks of the others.
#include "ScriptApiRun.h"
#include "TextChecks.h"

#include "base/FileText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace kx::test {
namespace {

const std::string Dir = std::string(KX_SOURCE_DIR) + "/tests/pascal/fpc/";

// "name" -> (call, platform) of one family; "name" -> (key, ours) decided.
std::vector<std::vector<std::string>> Rows(const std::string& File, const std::string& Prefix) {
  std::vector<std::vector<std::string>> Out;
  std::istringstream In(ReadFileText(Dir + File));
  for (std::string Line; std::getline(In, Line);)
    if (Line.rfind(Prefix, 0) == 0) Out.push_back(kxtest::TabFields(Line));
  return Out;
}

TEST(ServerDatesTable, RowsAnswerAsThePlatformOrAsDecided) {
  const auto Table = Rows("answers.txt", "serverdates.");
  ASSERT_FALSE(Table.empty());
  std::map<std::string, std::vector<std::string>> Decided;
  for (auto& D : Rows("decided.txt", "serverdates."))
    Decided[D[0]] = D;
  // The prelude prints through Trace, the module's output.
  std::string Prelude = ReadFileText(Dir + "prelude.pas");
  const std::string Put = "WriteLn(Esc(S));";
  ASSERT_NE(Prelude.find(Put), std::string::npos);
  Prelude.replace(Prelude.find(Put), Put.size(), "Trace(Esc(S));");
  std::string Src = Prelude + "\n";
  std::string Main = "procedure Main;\nbegin\n";
  constexpr size_t PerPart = 100;
  for (size_t I = 0; I < Table.size(); ++I) {
    if (I % PerPart == 0) Src += "procedure Part" + std::to_string(I / PerPart) + ";\nbegin\n";
    Src += "  try Put(" + Table[I][1] + ") except on E: Exception do Put('!' + E.ClassName) end;\n";
    if (I % PerPart == PerPart - 1 || I + 1 == Table.size()) {
      Src += "end;\n";
      Main += "  Part" + std::to_string(I / PerPart) + ";\n";
    }
  }
  Src += Main + "end;\n";
  const std::string Out = RunApiScript(Src);
  ASSERT_NE(Out.rfind("compile:", 0), 0u) << Out;
  std::istringstream Lines(Out);
  // KX_PLATFORM_DIFFS collects the differing rows, as in PlatformTableTest.
  std::ofstream Diffs;
  if (const char* F = std::getenv("KX_PLATFORM_DIFFS")) Diffs.open(F, std::ios::app);
  size_t Same = 0, ByDecision = 0;
  for (const auto& R : Table) {
    std::string Ours;
    if (!std::getline(Lines, Ours)) Ours = "(no line)";
    const std::string Where =
        R[0] + ": " + R[1] + "\n  platform: " + R[2] + "\n  ours:     " + Ours;
    if (Diffs.is_open() && Ours != R[2])
      Diffs << R[0] << '\t' << R[1] << '\t' << R[2] << '\t' << Ours << '\n';
    auto D = Decided.find(R[0]);
    if (D == Decided.end()) {
      if (Ours == R[2])
        ++Same;
      else
        ADD_FAILURE() << "differs from the platform and is not decided\n" << Where;
    } else if (Ours == R[2]) {
      ADD_FAILURE() << "matches the platform now; take it out of decided.txt\n" << Where;
    } else if (Ours != D->second[2]) {
      ADD_FAILURE() << "differs (" << D->second[1] << ") but not as decided: " << D->second[2]
                    << "\n"
                    << Where;
    } else {
      ++ByDecision;
    }
  }
  std::printf("serverdates: %zu rows, %zu as the platform, %zu differ by decision\n", Table.size(),
              Same, ByDecision);
}

} // namespace
} // namespace kx::test
