// A script that reads a JSON text of about 5 MB with ReadJSONFromString and
// writes it with FormatJSON, against nlohmann-json parsing and dumping the
// same text alone, in the same run. Prints both times and their ratio
// (target: the script at most 3 times nlohmann-json).
#include "pascal/Compiler.h"
#include "pascal/Runner.h"
#include "script/ScriptRegistration.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <string>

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

int main() {
  const std::string Text = SampleJson();
  constexpr int Rounds = 5;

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
  auto T0 = Clock::now();
  for (int I = 0; I < Rounds; ++I) {
    kx::Variant Out;
    R.TryCall("Run", {kx::Variant(Text)}, &Out);
    ScriptLen = size_t(Out.AsInteger());
  }
  auto T1 = Clock::now();
  for (int I = 0; I < Rounds; ++I)
    LibLen = nlohmann::json::parse(Text).dump(2).size();
  auto T2 = Clock::now();

  double Script = Seconds(T1 - T0) / Rounds, Lib = Seconds(T2 - T1) / Rounds;
  std::printf("JSON text: %.1f MB (script output %zu bytes, library output %zu bytes)\n",
              double(Text.size()) / 1e6, ScriptLen, LibLen);
  std::printf("script read + FormatJSON: %.1f ms\n", Script * 1e3);
  std::printf("nlohmann-json parse + dump: %.1f ms\n", Lib * 1e3);
  std::printf("ratio: %.2f (target at most 3)\n", Script / Lib);
  return 0;
}
