// A script that reads a JSON text of about 5 MB with ReadJSONFromString and
// writes it with FormatJSON, against nlohmann-json parsing and dumping the
// same text alone. The two take turns round by round in one process and
// the medians are printed with their ratio (target: the script at most 1.5
// times nlohmann-json).
// The anchor does: nlohmann-json's parse into its tree and dump with an
// indent of 2. It does not do: the script call and its string argument,
// the script-side object classes, or this system's number format.
//
//   bench_script_json [rounds, default 7]
#include "bench/BenchReport.h"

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

double Seconds(Clock::duration D) {
  return std::chrono::duration<double>(D).count();
}

} // namespace

int main(int argc, char** argv) {
  const std::string Text = SampleJson();
  const int Rounds = argc > 1 ? std::atoi(argv[1]) : 7;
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

  size_t ScriptLen = 0, LibLen = 0;
  std::vector<double> ScriptTimes, LibTimes;
  for (int I = 0; I < Rounds; ++I) {
    auto T0 = Clock::now();
    kx::Variant Out;
    R.TryCall("Run", {kx::Variant(Text)}, &Out);
    ScriptLen = size_t(Out.AsInteger());
    auto T1 = Clock::now();
    LibLen = nlohmann::json::parse(Text).dump(2).size();
    auto T2 = Clock::now();
    ScriptTimes.push_back(Seconds(T1 - T0));
    LibTimes.push_back(Seconds(T2 - T1));
  }
  const double Script = kxbench::Median(ScriptTimes), Lib = kxbench::Median(LibTimes);
  std::printf("JSON text: %.1f MB (script output %zu bytes, library output %zu bytes)\n",
              double(Text.size()) / 1e6, ScriptLen, LibLen);
  std::printf("script read + FormatJSON: %.1f ms\n", Script * 1e3);
  std::printf("nlohmann-json parse + dump: %.1f ms\n", Lib * 1e3);
  std::printf("ratio: %.2f (target at most 1.5; medians of %d rounds)\n", Script / Lib, Rounds);
  kxbench::ReportPair("script JSON read + format vs nlohmann", Script * 1e3, Lib * 1e3, "ms",
                      "<=1.5");
  return 0;
}
