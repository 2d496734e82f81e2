// A script that reads a JSON text of about 5 MB with ReadJSONFromString,
// writes it with FormatJSON (two blanks of indent) and frees the tree,
// against nlohmann-json parsing the same text into its DOM, dumping it with
// the same indent and freeing it. The two sides run in turns in one process
// (which goes first alternates), so a busy machine slows both alike; the
// figures are medians over the rounds.
//
// The anchor does: parse into nlohmann::json, dump(2), destroy. It does not:
// cross a script call, keep members in their given order (std::map sorts
// them), reject duplicate members, give nodes script handles or write the
// FormatJSON float text; its output is smaller (": " against " : ").
// Besides the script's total the run also shows our three steps called from
// C++ (ParseJson, FormatJSON, destroying the tree) beside the anchor's.
// Target: the script at most 1.5 times nlohmann-json.
//
//   bench_script_json [rounds, default 7]
#include "bench/BenchReport.h"

#include "base/JsonTree.h"
#include "pascal/Compiler.h"
#include "pascal/Runner.h"
#include "script/ScriptRegistration.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Records of several kinds of value, about 5 MB in all.
std::string SampleJson() {
  std::string S = "{\"items\": [";
  for (int I = 0; I < 40000; ++I) {
    if (I) S += ", ";
    S += "{\"id\": " + std::to_string(I) + ", \"name\": \"item number " + std::to_string(I) +
         "\", \"price\": " + std::to_string(I * 1.25) +
         ", \"tags\": [\"a\", \"b\", \"c\"], \"active\": " + (I % 2 ? "true" : "false") +
         ", \"note\": null}";
  }
  return S + "]}";
}

double Ms(Clock::time_point A, Clock::time_point B) {
  return std::chrono::duration<double, std::milli>(B - A).count();
}

struct TSide {
  std::vector<double> Total, Parse, Format, Free;
  size_t Len = 0;
};

void RunOurs(kx::pascal::Runner& R, const std::string& Text, TSide& S) {
  auto T0 = Clock::now();
  kx::Variant Out;
  R.TryCall("Run", {kx::Variant(Text)}, &Out);
  auto T1 = Clock::now();
  S.Total.push_back(Ms(T0, T1));
  S.Len = size_t(Out.AsInteger());

  auto P0 = Clock::now();
  std::unique_ptr<kx::TJSONData> D = kx::ParseJson(Text);
  auto P1 = Clock::now();
  size_t Len = D->FormatJSON(0, 2).size();
  auto P2 = Clock::now();
  D.reset();
  auto P3 = Clock::now();
  S.Parse.push_back(Ms(P0, P1));
  S.Format.push_back(Ms(P1, P2));
  S.Free.push_back(Ms(P2, P3));
  if (Len != S.Len) std::fprintf(stderr, "script and C++ output differ in length\n");
}

void RunLib(const std::string& Text, TSide& S) {
  auto T0 = Clock::now();
  auto J = nlohmann::json::parse(Text);
  auto T1 = Clock::now();
  S.Len = J.dump(2).size();
  auto T2 = Clock::now();
  J = nullptr;
  auto T3 = Clock::now();
  S.Total.push_back(Ms(T0, T3));
  S.Parse.push_back(Ms(T0, T1));
  S.Format.push_back(Ms(T1, T2));
  S.Free.push_back(Ms(T2, T3));
}

} // namespace

int main(int Argc, char** Argv) {
  const std::string Text = SampleJson();
  const int Rounds = Argc > 1 ? std::atoi(Argv[1]) : 7;
  if (Rounds <= 0) {
    std::fprintf(stderr, "bench_script_json: the number of rounds must be positive\n");
    return 2;
  }

  kx::pascal::Compiler C;
  C.SetUsesHandler([](kx::pascal::Compiler& Co, const std::string& Unit) {
    if (Unit == "SYSTEM") kx::RegisterScriptDeclarations(Co);
    return true;
  });
  if (!C.Compile("function Run(const S: String): Integer; var D: TJSONData; "
                 "begin D := ReadJSONFromString(S); Result := Length(D.FormatJSON([], 2)); "
                 "D.Free; end;")) {
    for (const auto& M : C.Messages())
      std::fprintf(stderr, "%s\n", M.ToString().c_str());
    return 1;
  }
  kx::pascal::Runner R(C.Output());

  TSide Ours, Lib;
  for (int I = 0; I < Rounds; ++I) {
    if (I % 2) {
      RunLib(Text, Lib);
      RunOurs(R, Text, Ours);
    } else {
      RunOurs(R, Text, Ours);
      RunLib(Text, Lib);
    }
  }

  auto Row = [](const char* Name, const std::vector<double>& A, const std::vector<double>& B) {
    const double X = kxbench::Median(A), Y = kxbench::Median(B);
    std::printf("%-28s %9.1f ms %9.1f ms %7.2f\n", Name, X, Y, X / Y);
  };
  std::printf("JSON text: %.1f MB; output: ours %zu bytes, nlohmann-json %zu bytes; %d rounds\n",
              double(Text.size()) / 1e6, Ours.Len, Lib.Len, Rounds);
  std::printf("%-28s %12s %12s %7s\n", "median of", "ours", "nlohmann", "ratio");
  Row("script read+format+free", Ours.Total, Lib.Total);
  Row("  C++ ParseJson / parse", Ours.Parse, Lib.Parse);
  Row("  C++ FormatJSON / dump(2)", Ours.Format, Lib.Format);
  Row("  C++ free the tree", Ours.Free, Lib.Free);
  const double OursMs = kxbench::Median(Ours.Total), LibMs = kxbench::Median(Lib.Total);
  std::printf("ratio: %.2f (target at most 1.5)\n", OursMs / LibMs);
  kxbench::ReportPair("script JSON read + format vs nlohmann", OursMs, LibMs, "ms", "<=1.5");
  return 0;
}
