// 2,000 sequential GETs of a 1 KB body over one loopback keep-alive
// connection, made by a script's THttpClient against a bare libcurl loop,
// both against the same local server in the same run. Prints both times
// and their ratio (target: the script at most 1.5 times the bare loop).
// The anchor does: the same GETs through one reused libcurl easy handle.
// It does not do: the script calls, the client's request and response
// objects, its headers or cookies.
#include "bench/BenchReport.h"
#include "script/LocalHttpServer.h"

#include "script/HttpClient.h"

#include "pascal/Compiler.h"
#include "pascal/Runner.h"
#include "script/ScriptRegistration.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Requests = 2000;
constexpr int Rounds = 9;

double Seconds(Clock::duration D) {
  return std::chrono::duration<double>(D).count();
}

size_t Append(char* Data, size_t Size, size_t N, void* User) {
  static_cast<std::string*>(User)->append(Data, Size * N);
  return Size * N;
}

// The bare loop: one easy handle reused, so its connection is kept.
size_t BareLoop(const std::string& Url) {
  CURL* E = curl_easy_init();
  std::string Body;
  size_t Total = 0;
  curl_easy_setopt(E, CURLOPT_URL, Url.c_str());
  curl_easy_setopt(E, CURLOPT_WRITEFUNCTION, &Append);
  curl_easy_setopt(E, CURLOPT_WRITEDATA, &Body);
  curl_easy_setopt(E, CURLOPT_NOSIGNAL, 1L);
  for (int I = 0; I < Requests; ++I) {
    Body.clear();
    if (curl_easy_perform(E) != CURLE_OK) std::fprintf(stderr, "bare request failed\n");
    Total += Body.size();
  }
  curl_easy_cleanup(E);
  return Total;
}

} // namespace

int main() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const std::string Kilobyte(1024, 'x');
  kxtest::TLocalHttpServer Server(
      [&](const kxtest::TSeenRequest&) { return kxtest::Answer(200, Kilobyte); });
  const std::string Url = Server.Url("/kb");

  kx::pascal::Compiler C;
  C.SetUsesHandler([](kx::pascal::Compiler& Co, const std::string& Unit) {
    if (Unit == "SYSTEM") kx::RegisterScriptDeclarations(Co);
    return true;
  });
  if (!C.Compile("function Run(const Url: String; N: Integer): Integer;\n"
                 "var Client: THttpClient; I: Integer;\n"
                 "begin Client := THttpClient.Create; Result := 0;\n"
                 "  for I := 1 to N do begin Client.Send('GET', Url);\n"
                 "    Result := Result + Length(Client.Content); end;\n"
                 "  Client.Free; end;")) {
    for (const auto& M : C.Messages())
      std::fprintf(stderr, "%s\n", M.ToString().c_str());
    return 1;
  }
  kx::pascal::Runner R(C.Output());

  double Script = 1e9, Bare = 1e9, Cpp = 1e9;
  size_t ScriptBytes = 0, BareBytes = 0;
  const int ConnectionsBefore = Server.Connections();
  for (int Round = 0; Round < Rounds; ++Round) {
    auto T0 = Clock::now();
    BareBytes = BareLoop(Url);
    auto T1 = Clock::now();
    kx::Variant Out;
    R.TryCall("Run", {kx::Variant(Url), kx::Variant(int64_t(Requests))}, &Out);
    ScriptBytes = size_t(Out.AsInteger());
    auto T2 = Clock::now();
    // The client's own share: the same loop in C++ without the script.
    kx::THttpClient Client;
    for (int I = 0; I < Requests; ++I)
      Client.Perform("GET", Url);
    auto T3 = Clock::now();
    Cpp = std::min(Cpp, Seconds(T3 - T2));
    Bare = std::min(Bare, Seconds(T1 - T0));
    Script = std::min(Script, Seconds(T2 - T1));
  }
  const int Connections = Server.Connections() - ConnectionsBefore;
  std::printf("%d GETs of %zu bytes, best of %d rounds; %d connections in all (one per loop)\n",
              Requests, Kilobyte.size(), Rounds, Connections);
  std::printf("script THttpClient: %.1f ms (%zu bytes)\n", Script * 1e3, ScriptBytes);
  std::printf("the same client from C++: %.1f ms\n", Cpp * 1e3);
  std::printf("bare libcurl loop: %.1f ms (%zu bytes)\n", Bare * 1e3, BareBytes);
  std::printf("ratio: %.2f (target at most 1.5)\n", Script / Bare);
  kxbench::ReportPair("script HTTP client vs libcurl", Script * 1e3, Bare * 1e3, "ms", "<=1.5");
  curl_global_cleanup();
  return 0;
}
