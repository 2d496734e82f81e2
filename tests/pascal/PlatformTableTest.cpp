// The runtime routines scripts call, row by row against the platform's
// answers. fpc/answers.txt holds thousands of calls (strings, conversions,
// Format, FormatFloat, FloatToStrF, dates, FormatDateTime, variants, math,
// rounding of halves, currency, language rules, conversion messages, weighed
// points) with what Free Pascal 3.2.2 in Delphi mode answered under the
// server's format settings; fpc/generate.py made it and says how to make it
// again. Each family runs as a few compiled programs, each row in an
// exception frame printing its value or "!" and the exception's class (and
// its message in the families of messages). The server's own date routines
// run in test_script (ServerDatesTableTest.cpp). A row that differs must stand in fpc/decided.txt:
// with a reason (a line of docs/DEPARTURES.md) and our answer, which must not move; or
// as pending, a known fault that is being mended elsewhere, which may match or not.
// KX_PLATFORM_DIFFS=file collects the differing rows.
#include "TextChecks.h"

#include "pascal/Compiler.h"
#include "pascal/Runner.h"

#include "base/Exceptions.h"
#include "base/FileText.h"
#include "base/FormatSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace kx::pascal {
namespace {

const std::string Dir = std::string(KX_SOURCE_DIR) + "/tests/pascal/fpc/";

struct Row {
  std::string Name, Call, Platform;
};

struct Decision {
  std::string Key;  // "pending" or the reason's key
  std::string Ours; // our answer as decided; empty for pending rows
};

// Rows by family (the name's first part), in the table's order.
const std::map<std::string, std::vector<Row>>& Families() {
  static const auto All = [] {
    std::map<std::string, std::vector<Row>> M;
    std::istringstream In(ReadFileText(Dir + "answers.txt"));
    for (std::string Line; std::getline(In, Line);) {
      if (Line.empty() || Line[0] == '#') continue;
      std::vector<std::string> F = kxtest::TabFields(Line);
      if (F.size() != 3) throw std::runtime_error("answers.txt: bad row: " + Line);
      M[F[0].substr(0, F[0].find('.'))].push_back(Row{F[0], F[1], F[2]});
    }
    return M;
  }();
  return All;
}

// decided.txt: "name<TAB>key<TAB>our answer"; "name<TAB>pending<TAB>item".
const std::map<std::string, Decision>& Decisions() {
  static const auto All = [] {
    std::map<std::string, Decision> M;
    std::istringstream In(ReadFileText(Dir + "decided.txt"));
    for (std::string Line; std::getline(In, Line);) {
      if (Line.empty() || Line[0] == '#') continue;
      std::vector<std::string> F = kxtest::TabFields(Line);
      if (F.size() != 3) throw std::runtime_error("decided.txt: bad row: " + Line);
      bool Pending = F[1].rfind("pending", 0) == 0;
      M[F[0]] = Decision{F[1], Pending ? std::string() : F[2]};
    }
    return M;
  }();
  return All;
}

// Families whose rows that raise print the message beside the class, as
// generate.py's MESSAGE_FAMILIES.
const std::set<std::string>& MessageFamilies() {
  static const std::set<std::string> F{"convmsg"};
  return F;
}

// Families that run with other separators than the server's, as
// generate.py's FAMILY_SEPARATORS: the decimal and the thousand separator.
const std::map<std::string, std::pair<char, char>>& FamilySeparators() {
  static const std::map<std::string, std::pair<char, char>> F{{"plainformatdot", {'.', ','}},
                                                              {"plainformatapos", {'.', '\''}},
                                                              {"plainformatcomma", {',', '.'}}};
  return F;
}

// The families of routines only the server registers ("server...") run in
// the script layer's tests, which have them.
std::vector<std::string> FamilyNames() {
  std::vector<std::string> N;
  for (const auto& [Name, Rows] : Families())
    if (Name.rfind("server", 0) != 0) N.push_back(Name);
  return N;
}

class PlatformTable : public ::testing::TestWithParam<std::string> {
protected:
  void SetUp() override {
    FSaved = DefaultFormatSettings();
    SetDefaultFormatSettings(ServerFormatSettings());
  }
  void TearDown() override { SetDefaultFormatSettings(*FSaved); }

  // Appends to Out the printed line of each of Rows[From, To), run as one
  // program. A row the engine does not compile is answered by its compile
  // message and the program compiled again without it, so that one row does
  // not hide the others; a program that ends early leaves its error as the
  // line of every row it did not reach.
  static void RunRows(const std::vector<Row>& Rows, size_t From, size_t To,
                      std::vector<std::string>& Out, bool Messages) {
    static const std::string Prelude = ReadFileText(Dir + "prelude.pas");
    constexpr size_t PerRoutine = 100;
    std::map<size_t, std::string> Refused; // row -> compile message
    for (;;) {
      std::string Src = "program PlatformRows;\n" + Prelude + "\n";
      int Line = int(std::count(Src.begin(), Src.end(), '\n')) + 1;
      std::map<int, size_t> RowAt; // source line -> row
      std::vector<size_t> Run;
      std::string Main = "begin\n";
      size_t Part = 0, InPart = 0;
      for (size_t I = From; I < To; ++I) {
        if (Refused.count(I)) continue;
        if (InPart == 0) {
          Src += "procedure Part" + std::to_string(Part) + ";\nbegin\n";
          Line += 2;
          Main += "  Part" + std::to_string(Part) + ";\n";
        }
        Src += "  try Put(" + Rows[I].Call + ") except on E: Exception do Put('!' + E.ClassName" +
               (Messages ? " + ': ' + E.Message" : "") + ") end;\n";
        RowAt[Line++] = I;
        Run.push_back(I);
        if (++InPart == PerRoutine || I + 1 == To) {
          Src += "end;\n";
          ++Line;
          ++Part;
          InPart = 0;
        }
      }
      if (InPart != 0) Src += "end;\n";
      Src += Main + "end.\n";
      Compiler C;
      if (!C.Compile(Src, "PlatformRows")) {
        const CompilerMessage& M = C.Messages().at(0);
        auto At = RowAt.find(M.Line);
        if (At != RowAt.end() && !Refused.count(At->second)) {
          Refused[At->second] = "(does not compile: " + M.ToString() + ")";
          continue;
        }
        for (size_t I = From; I < To; ++I)
          Out.push_back(Refused.count(I) ? Refused[I] : "(does not compile: " + M.ToString() + ")");
        return;
      }
      std::string Text;
      Runner R(C.Output());
      R.Output = [&](std::string_view S) { Text += S; };
      std::string Ended = "(no line: the program ended before)";
      try {
        R.RunMain();
      } catch (const std::exception& E) {
        Ended = std::string("(no line: the program ended with ") + ExceptionClassName(E) + ": " +
                E.what() + ")";
      }
      std::map<size_t, std::string> Printed;
      std::istringstream In(Text);
      std::string L;
      for (size_t I : Run)
        Printed[I] = std::getline(In, L) ? L : Ended;
      for (size_t I = From; I < To; ++I)
        Out.push_back(Refused.count(I) ? Refused[I] : Printed[I]);
      return;
    }
  }

  TFormatSettingsPtr FSaved;
};

TEST_P(PlatformTable, RowsAnswerAsThePlatformOrAsDecided) {
  const std::vector<Row>& Rows = Families().at(GetParam());
  if (auto Sep = FamilySeparators().find(GetParam()); Sep != FamilySeparators().end()) {
    TFormatSettings Settings = ServerFormatSettings();
    Settings.DecimalSeparator = Sep->second.first;
    Settings.ThousandSeparator = Sep->second.second;
    SetDefaultFormatSettings(Settings);
  }
  constexpr size_t PerProgram = 1000;
  std::vector<std::string> Ours;
  for (size_t I = 0; I < Rows.size(); I += PerProgram)
    RunRows(Rows, I, std::min(Rows.size(), I + PerProgram), Ours,
            MessageFamilies().count(GetParam()) != 0);
  const auto& Decided = Decisions();
  // With KX_PLATFORM_DIFFS naming a file, every differing row is appended to
  // it ("name<TAB>call<TAB>platform<TAB>ours"), the material for deciding them.
  std::ofstream Diffs;
  if (const char* F = std::getenv("KX_PLATFORM_DIFFS")) Diffs.open(F, std::ios::app);
  size_t Same = 0, ByDecision = 0, Pending = 0, PendingSame = 0;
  for (size_t I = 0; I < Rows.size(); ++I) {
    const Row& R = Rows[I];
    auto D = Decided.find(R.Name);
    if (Diffs.is_open() && Ours[I] != R.Platform)
      Diffs << R.Name << '\t' << R.Call << '\t' << R.Platform << '\t' << Ours[I] << '\n';
    std::string Where =
        R.Name + ": " + R.Call + "\n  platform: " + R.Platform + "\n  ours:     " + Ours[I];
    if (D == Decided.end()) {
      if (Ours[I] == R.Platform)
        ++Same;
      else
        ADD_FAILURE() << "differs from the platform and is not decided\n" << Where;
      continue;
    }
    if (D->second.Key.rfind("pending", 0) == 0) {
      ++Pending;
      if (Ours[I] == R.Platform) ++PendingSame;
      continue;
    }
    ++ByDecision;
    if (Ours[I] == R.Platform)
      ADD_FAILURE() << "matches the platform now; take it out of decided.txt\n" << Where;
    else if (Ours[I] != D->second.Ours)
      ADD_FAILURE() << "differs (" << D->second.Key << ") but not as decided: " << D->second.Ours
                    << "\n"
                    << Where;
  }
  RecordProperty("rows", int(Rows.size()));
  RecordProperty("decided", int(ByDecision));
  RecordProperty("pending", int(Pending));
  std::printf("%s: %zu rows, %zu as the platform, %zu differ by decision, %zu pending (%zu of "
              "them as the platform)\n",
              GetParam().c_str(), Rows.size(), Same + PendingSame, ByDecision, Pending,
              PendingSame);
}

INSTANTIATE_TEST_SUITE_P(Families, PlatformTable, ::testing::ValuesIn(FamilyNames()),
                         [](const auto& Info) { return Info.param; });

// Every decided row names a row of the table: a renamed or dropped row must
// not leave a decision that silently covers nothing.
TEST(PlatformTableDecisions, NameRowsOfTheTable) {
  std::set<std::string> Names;
  for (const auto& [F, Rows] : Families())
    for (const Row& R : Rows)
      Names.insert(R.Name);
  for (const auto& [Name, D] : Decisions())
    EXPECT_TRUE(Names.count(Name)) << "decided.txt names no row of the table: " << Name;
}

} // namespace
} // namespace kx::pascal
