// What a drop-down list costs over HTTP: a logged-in session's record page
// asks the server (running in this process on a loopback port) for list
// pages of a lookup box over a 10,000-record source, with two typed words,
// at skip 0 and skip 5,000. The anchor runs the list select the command
// makes through the bare ISC fetch loop on the same database file. Command
// and anchor take turns; the medians are printed with their ratio (target
// at most 1.5).
// The anchor does: the list select through the bare ISC fetch loop. It
// does not do: the HTTP round trip, the session look-up and lock, the
// building of the list's SQL or the JSON answer.
//
//   bench_getlist [rounds, default 30] [scratch folder, default /tmp]
#include "bench/BenchReport.h"
#include "bench/db/BareFetch.h"
#include "bench/lists/LoopbackBrowser.h"

#include "base/AppPaths.h"
#include "base/AppSettings.h"
#include "base/Logger.h"
#include "data/AppDatabaseBuilder.h"
#include "data/DBEngine.h"
#include "data/MetaData.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "data/SqlLookups.h"
#include "db/FbClient.h"
#include "model/FormManager.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "server/MainServer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace kx;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using bench::FreePort;
using bench::Median;
using bench::StatusOf;
using bench::TBrowser;
using bench::TRunning;

constexpr int kSourceRows = 10000;
const char* const kTyped = "group north";

size_t CountOf(const std::string& Text, const std::string& Part) {
  size_t N = 0;
  for (size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1))
    ++N;
  return N;
}

} // namespace

int main(int argc, char** argv) {
  int Rounds = argc > 1 ? std::atoi(argv[1]) : 30;
  if (Rounds <= 0) {
    std::fprintf(stderr, "bench_getlist: the number of rounds must be positive\n");
    return 2;
  }
  char* Args[] = {argv[0], argc > 2 ? argv[2] : nullptr};
  std::string Base = bench::ScratchFolder(argc > 2 ? 2 : 1, Args, "getlist") + "/";
  int Status = 0;
  try {
    const std::string Path = Base + "getlist.fdb";
    const char* Lib = std::getenv("KX_FBCLIENT");
    auto Client = TFbClient::Load(Lib && *Lib ? Lib : "libfbclient.so.2");
    SetDBClient(Client);
    // The lists bench's design: form 1's lookup box 105 lists form 2.
    TAppDatabaseBuilder(Client, KX_BENCH_DESIGN_DIR).Build(Path);
    TFbConnection Conn(Client);
    Conn.DatabaseName = Path;
    Conn.Open();
    Conn.ExecuteDirect(
        "execute block as declare i integer = 1; begin while (i <= " + std::to_string(kSourceRows) +
        ") do begin insert into t2 (id, f201) values (:i, 'Group ' || "
        "mod(:i * 7919, " +
        std::to_string(kSourceRows) + ") || ' north'); i = i + 1; end end");
    Conn.ExecuteDirect("insert into t1 (id, f101, f105) values (1, 'The record', 1)");
    fs::copy(fs::path(KX_SOURCE_DIR) / "html", Base + "html", fs::copy_options::recursive);
    fs::create_directories(Base + "cache");
    const int Port = FreePort();
    const std::string Config = "[Server]\nPort=" + std::to_string(Port) +
                               "\nLanguage=en\n\n[bench]\nDatabase=" + Path + "\nSessionTime=60\n";
    std::ofstream(Base + "kxwebsrv.cfg") << Config;
    SetAppDir(Base);
    Logger().SetFileName(Base + "kxwebsrv.log");
    AppSettings().LoadFromText(Config);
    TMainServer Server(AppSettings(), Base);
    TRunning Running{Server, std::thread([&] { Server.Run(); })};
    TBrowser B{Port, ""};
    for (int I = 0;; ++I) {
      try {
        if (StatusOf(B.Request("GET", "/bench/")) == 200) break;
      } catch (const std::exception&) {
        if (I == 200) throw;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (StatusOf(B.Request("POST", "/bench/?login", "user=admin&pwd=admin")) != 222)
      throw std::runtime_error("the login was refused");
    // The record page: its record set is what getlist lists for.
    if (StatusOf(B.Request("GET", "/bench/?fm=1&rec=1")) != 200)
      throw std::runtime_error("no record page");

    // The list select the command runs, made by the builder as it makes it.
    TMetaManager Designs;
    TSession S("bench-anchor", "bench");
    S.OpenDesign(Designs, "bench");
    S.RoleId = 1;
    const TkxForm& Form = *S.GetFormMan().FindForm(1);
    const auto& Box = dynamic_cast<const TkxLookupComboBox&>(*Form.FindById(105));
    TSsRecordSet Record(S, nullptr);
    Record.InitTemporary(Form);
    TFbTransaction Trans(Conn);
    Trans.Params = {"read", "read_committed", "rec_version", "nowait"};
    Trans.StartTransaction();

    std::printf("rounds: %d, source rows: %d, words: \"%s\"\n", Rounds, kSourceRows, kTyped);
    for (int64_t Skip : {int64_t(0), int64_t(5000)}) {
      const std::string Sql = SqlLookupList(S, Record, Box, kTyped, 100, Skip);
      const std::string Body = "skip=" + std::to_string(Skip) + "&id=105&frags=group%20north";
      std::vector<double> Http, Bare;
      long Check = 0;
      for (int R = 0; R < Rounds; ++R) {
        auto T0 = Clock::now();
        std::string Reply = B.Request("POST", "/bench/?fm=1&rec=1&getlist", Body);
        Http.push_back(bench::Seconds(T0));
        if (StatusOf(Reply) != 222 || CountOf(Reply, "<tr key=") < 100)
          throw std::runtime_error("skip " + std::to_string(Skip) + ": no list page");
        long N = 0;
        Bare.push_back(bench::BareFetch(Conn, Trans, Sql, Check, N));
        if (N != 100) throw std::runtime_error("skip " + std::to_string(Skip) + ": bare rows");
      }
      double H = Median(Http), A = Median(Bare);
      std::printf("getlist skip %-6lld list %8.0f us, bare %8.0f us, ratio %.2f (target at most "
                  "1.5)\n",
                  static_cast<long long>(Skip), H * 1e6, A * 1e6, H / A);
      kxbench::ReportPair(("getlist skip " + std::to_string(Skip) + " vs bare select").c_str(),
                          H * 1e6, A * 1e6, "us", "<=1.5");
    }
    Trans.Commit();
    AppSettings().LoadFromText("");
    SetAppDir("");
  } catch (const std::exception& Err) {
    std::fprintf(stderr, "bench_getlist: %s\n", Err.what());
    Status = 1;
  }
  std::error_code Ec;
  fs::remove_all(Base, Ec);
  return Status;
}
