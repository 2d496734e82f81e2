// What a form list page costs over HTTP: a logged-in session asks the
// server (running in this process on a loopback port) for 20 rows of a
// 100,000-row table with text, date, number, check box, lookup and memo
// columns, on page 1 and on a deep page, unsorted (form 1) and sorted by
// the text column (form 3, the same rows). The anchor runs the page's
// statement (made by the SQL builder as the page makes it: the same page
// asked again is read by its skip) through the bare ISC fetch loop on the
// same database file. The page counts its rows once in the kept statement
// time (KeptStatementTime, 5 s by default) and uses the count again while
// the session pages; the anchor never counts. Page and anchor take turns;
// the medians of each case are printed with their ratio (target at most
// 1.5). The anchor does: the page statement through the bare ISC fetch
// loop. It does not do: HTTP, the session look-up and lock, the count, the
// building of the SQL, display formats or the page's HTML.
//
//   bench_lists [rounds, default 30] [scratch folder, default /tmp]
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
#include "data/SqlListPage.h"
#include "db/FbClient.h"
#include "model/FormManager.h"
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

constexpr int kRows = 100000;

std::string Rows(int32_t FormId) {
  const std::string T = "t" + std::to_string(FormId);
  const std::string F = "f" + std::to_string(FormId) + "0"; // then the field number
  return "execute block as declare i integer = 1; begin while (i <= " + std::to_string(kRows) +
         ") do begin insert into " + T + " (id, " + F + "1, " + F + "2, " + F + "3, " + F + "4, " +
         F + "5, " + F + "6) values (:i, 'Name ' || mod(:i * 7919, " + std::to_string(kRows) +
         "), dateadd(mod(:i, 3000) day to date '2000-01-01'), :i / 7.0, mod(:i, 2), mod(:i, 50) "
         "+ 1, 'Notes of record ' || :i); i = i + 1; end end";
}

struct TCase {
  const char* Name;
  int32_t FormId;
  int32_t Page;
};

} // namespace

int main(int argc, char** argv) {
  int Rounds = argc > 1 ? std::atoi(argv[1]) : 30;
  if (Rounds <= 0) {
    std::fprintf(stderr, "bench_lists: the number of rounds must be positive\n");
    return 2;
  }
  char* Args[] = {argv[0], argc > 2 ? argv[2] : nullptr};
  std::string Base = bench::ScratchFolder(argc > 2 ? 2 : 1, Args, "lists") + "/";
  int Status = 0;
  try {
    const std::string Path = Base + "lists.fdb";
    const char* Lib = std::getenv("KX_FBCLIENT");
    auto Client = TFbClient::Load(Lib && *Lib ? Lib : "libfbclient.so.2");
    SetDBClient(Client);
    TAppDatabaseBuilder(Client, KX_BENCH_DESIGN_DIR).Build(Path);
    // The anchor's connection, on the bare ISC API; it also writes the rows.
    TFbConnection Conn(Client);
    Conn.DatabaseName = Path;
    Conn.Open();
    Conn.ExecuteDirect("execute block as declare i integer = 1; begin while (i <= 50) do begin "
                       "insert into t2 (id, f201) values (:i, 'Group ' || :i); i = i + 1; end end");
    Conn.ExecuteDirect(Rows(1));
    Conn.ExecuteDirect(Rows(3));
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
    // The login page, once the server listens; it sets the browser id.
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

    // The statements each page runs, made by the builder as the page makes
    // them, for the anchor.
    TMetaManager Designs;
    TSession S("bench-anchor", "bench");
    S.OpenDesign(Designs, "bench");
    S.RoleId = 1;
    TFbTransaction Trans(Conn);
    Trans.Params = {"read", "read_committed", "rec_version", "nowait"};
    Trans.StartTransaction();

    const TCase Cases[] = {{"page 1, unsorted", 1, 1},
                           {"page 4000, unsorted", 1, 4000},
                           {"page 1, sorted by text", 3, 1},
                           {"page 4000, sorted by text", 3, 4000}};
    std::printf("rounds: %d, rows: %d\n", Rounds, kRows);
    for (const TCase& C : Cases) {
      const TkxForm& Form = *S.GetFormMan().FindForm(C.FormId);
      TSsRecordSet List(S, nullptr);
      List.InitTemporary(Form);
      TListWindow Window;
      Window.Skip = int64_t(C.Page - 1) * 20;
      const std::string Page = TListQuery(List, nullptr, true).PageSql(Window);
      const std::string Url =
          "/bench/?fm=" + std::to_string(C.FormId) + "&pg=" + std::to_string(C.Page);
      std::vector<double> Http, Bare;
      long Check = 0;
      for (int R = 0; R < Rounds; ++R) {
        auto T0 = Clock::now();
        std::string Reply = B.Request("GET", Url);
        Http.push_back(bench::Seconds(T0));
        if (StatusOf(Reply) != 200 || Reply.find("<tbody><tr") == std::string::npos)
          throw std::runtime_error(std::string(C.Name) + ": no list page");
        long M = 0;
        Bare.push_back(bench::BareFetch(Conn, Trans, Page, Check, M));
        if (M != 20) throw std::runtime_error(std::string(C.Name) + ": bare rows");
      }
      double H = Median(Http), A = Median(Bare);
      std::printf("%-28s page %8.0f us, bare %8.0f us, ratio %.2f (target at most 1.5)\n", C.Name,
                  H * 1e6, A * 1e6, H / A);
      kxbench::ReportPair((std::string("list ") + C.Name + " vs its bare select").c_str(), H * 1e6,
                          A * 1e6, "us", "<=1.5");
    }
    Trans.Commit();
    AppSettings().LoadFromText("");
    SetAppDir("");
  } catch (const std::exception& Err) {
    std::fprintf(stderr, "bench_lists: %s\n", Err.what());
    Status = 1;
  }
  std::error_code Ec;
  fs::remove_all(Base, Ec);
  return Status;
}
