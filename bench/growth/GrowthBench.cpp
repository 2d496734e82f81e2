// How the list page grows with its table: the demo's customers grown to
// 1,000, 100,000 or 1,000,000 rows (names indexed both ways, credit limits
// not), one logged-in session asking the server (running in this process
// on a loopback port) for the list's first page, page 500, the page after
// it (reached from page 500, as the pager's "next" does), the middle page
// and the last page; unsorted, sorted by the name (indexed), sorted by the
// credit limit (no index) and filtered by the saved filter "Active
// customers" (unsorted).
//
// The anchor of each page is the minimal SQL for the same 20 rows, written
// out here and run bare (prepared, run and fetched through the client
// library on an attachment of its own, on the same engine): the page's ids
// first (first/skip over the table in the page's order, ties broken by the
// id), then the page's columns joined to those ids, the city's tree path
// too. Printed beside: the count's time bare (the list's count, which the
// server reuses for its kept time while a session pages, and runs anew
// after it), and the machine's load. The server here keeps the count for
// the whole run (KeptStatementTime=3600), so that each page's figure is
// the page's alone, as a session pages; the first page of a session new to
// the list, which counts, is timed once apart ("first page, counted",
// beside the minimal SQL and the count bare). The anchor does: the page's rows. It
// does not do: HTTP, the session, the count, the rendering, and it reads by
// its skip where the server may read from a key or along an index.
//
// Pairs for bench/run-all: each page, ours against its anchor (target at
// most 1.2); at 1,000,000 rows also each page's own time (the counted
// first page's too), at most 1.5 s,
// but for the pages whose order the engine must sort the whole table for
// (by the credit limit, which has no index; the middle page, half a million
// rows from either end; the last page of an order by the id, which has no
// descending index), at most 10 s, a third of the time limit.
//
// The grown databases are kept under <build>/growth ($KX_BENCH_BUILD, else
// the build folder of this program), one a size, and used again while the
// demo's design folder and the growth below are unchanged: a million rows
// take a minute to make. The database is that file through the embedded
// engine, or through the private Firebird server of $KX_FIREBIRD_SERVER
// (see bench/BenchDatabase.h); the pairs' names say which.
//
// KX_BENCH_SHOW_SQL=1 prints the statements the counted first page
// prepares.
//
//   bench_growth [rows, default 100000] [rounds, default 3] [variant]
// (variant: only the lists whose name holds it, "filtered", "by name")
#include "SessionFixture.h"
#include "bench/BenchClient.h"
#include "bench/BenchDatabase.h"
#include "bench/BenchReport.h"

#include "base/AppSettings.h"
#include "base/Utf8.h"
#include "bench/db/BareFetch.h"
#include "data/AppDatabaseBuilder.h"
#include "data/DBEngine.h"
#include "data/MetaData.h"
#include "data/Session.h"
#include "data/SqlSelect.h"
#include "db/Connection.h"
#include "db/FbClient.h"
#include "db/Statement.h"
#include "db/Transaction.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The rows the demo's customers grow by: names scattered over the alphabet
// (a few alike), dates, half of them active, a city for nine of ten, credit
// limits of 500 values (ties), a Null for one in seventeen.
const char* const kGrowth =
    "execute block as declare i integer = 46; begin while (i <= %ROWS%) do begin "
    "insert into t2 (id, f201, f202, f204, f206, f205) values (:i, 'Customer ' || "
    "mod(:i * 7919, 1000003), dateadd(mod(:i, 3000) day to date '2010-01-01'), mod(:i, 2), "
    "case when mod(:i, 10) = 0 then null else mod(:i, 6) + 1 end, case when mod(:i, 17) = 0 "
    "then null else mod(:i * 37, 500) * 100 end); i = i + 1; end end";
const char* const kIndexes[] = {"create index kx_growth_name on t2 (f201)",
                                "create descending index kx_growth_name_desc on t2 (f201)"};

std::string RowsLabel(long Rows) {
  if (Rows % 1000000 == 0) return std::to_string(Rows / 1000000) + "M";
  if (Rows % 1000 == 0) return std::to_string(Rows / 1000) + "k";
  return std::to_string(Rows);
}

std::string ReadAll(const fs::path& P) {
  std::ifstream In(P, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

// What a grown database is made of: the demo's design folder (a digest of
// each file), the growth and the indexes.
std::string Identity(long Rows) {
  std::vector<std::string> Files;
  const fs::path Design = fs::path(KX_SOURCE_DIR) / "demo/app";
  for (const auto& E : fs::recursive_directory_iterator(Design)) {
    if (!E.is_regular_file()) continue;
    // FNV-1a: the same files give the same text wherever they lie.
    uint64_t Digest = 14695981039346656037ull;
    for (const char C : ReadAll(E.path()))
      Digest = (Digest ^ uint8_t(C)) * 1099511628211ull;
    Files.push_back(fs::relative(E.path(), Design).string() + "=" + std::to_string(Digest));
  }
  std::sort(Files.begin(), Files.end());
  std::string Id = std::to_string(Rows) + "\n" + kGrowth + "\n";
  for (const char* I : kIndexes)
    Id += std::string(I) + "\n";
  for (const std::string& F : Files)
    Id += F + "\n";
  return Id;
}

fs::path GrowthFolder() {
  const char* Build = std::getenv("KX_BENCH_BUILD");
  if (Build && *Build) return fs::path(Build) / "growth";
  // <build>/bench/growth/bench_growth
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path() / "growth";
}

// The demo's database grown to Rows customers, made when the kept one is
// missing or made of something else.
std::string GrownDatabase(long Rows) {
  const fs::path Dir = GrowthFolder();
  fs::create_directories(Dir);
  const fs::path File = Dir / ("demo-" + RowsLabel(Rows) + ".fdb");
  const fs::path Stamp = Dir / ("demo-" + RowsLabel(Rows) + ".identity");
  const std::string Id = Identity(Rows);
  if (fs::exists(File) && fs::exists(Stamp) && ReadAll(Stamp) == Id) return File.string();
  std::printf("growing the demo's customers to %ld rows in %s\n", Rows, File.c_str());
  std::fflush(stdout);
  const fs::path Part = Dir / ("demo-" + RowsLabel(Rows) + ".part.fdb");
  fs::remove(File);
  fs::remove(Stamp);
  fs::remove(Part);
  const auto T0 = Clock::now();
  kx::TAppDatabaseBuilder(kx::DBClient(), std::string(KX_SOURCE_DIR) + "/demo/app")
      .Build(Part.string());
  {
    kx::TFbConnection Conn(kx::DBClient());
    Conn.DatabaseName = Part.string();
    Conn.Open();
    Conn.ExecuteDirect(kx::StringReplaceAll(kGrowth, "%ROWS%", std::to_string(Rows)));
    for (const char* I : kIndexes)
      Conn.ExecuteDirect(I);
    Conn.Close();
  }
  fs::rename(Part, File);
  std::ofstream(Stamp) << Id;
  std::printf("grown in %.0f s\n", kx::bench::Seconds(T0));
  return File.string();
}

double LoadAverage() {
  double L[1] = {0};
  return ::getloadavg(L, 1) == 1 ? L[0] : 0;
}

// One list of the customers: how the session sets it up, and the order and
// condition of its minimal SQL.
struct TVariant {
  const char* Name;
  const char* SortPost;  // the sort command's fields, "" for none
  bool Filtered;         // the saved filter "Active customers"
  const char* KeyColumn; // the order before the id, "" for the id alone
  bool ScansAlways;      // no index serves the order
  bool DescIndexed;      // the order read backwards has an index
};

const TVariant kVariants[] = {
    {"unsorted", "", false, "", false, false},
    {"by name (indexed)", "id=201&order=&add=0", false, "f201", false, true},
    {"by credit limit (no index)", "id=205&order=&add=0", false, "f205", true, false},
    {"active customers (filtered)", "", true, "", false, false},
};

} // namespace

int main(int argc, char** argv) {
  const long Rows = argc > 1 ? std::atol(argv[1]) : 100000;
  const int Rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const std::string Only = argc > 3 ? argv[3] : "";
  if (Rows < 1000 || Rounds <= 0) {
    std::fprintf(stderr, "bench_growth: at least 1000 rows and one round\n");
    return 2;
  }
  try {
    kxtest::LoadEngine();
    const std::string Path = GrownDatabase(Rows);
    const kxbench::TBenchDatabase Db = kxbench::BenchDatabaseOf(Path);
    // The count kept for the whole run, so that each page's figure is the
    // page's as a session pages; the first page after a new order or
    // filter (which drop the count) is timed apart, with its count.
    kxtest::TInProcessServer Server("bench-growth", Db.Section("demo"), "KeptStatementTime=3600\n");
    // As the demo runs: the fixture turns the debug lines on for its tests.
    kx::AppSettings().DebugMode = false;
    kxbench::TBenchClient B(Server.Port(), false, kxbench::KeepConnections(), "127.0.0.2");
    if (!B.LogInToDemo()) throw std::runtime_error("the login was refused");

    // The page's columns as the list selects them, with the city's path.
    kx::TMetaManager Designs;
    kx::TSession S("bench-anchor", "demo");
    S.OpenDesign(Designs, "demo");
    const std::string Columns =
        "t2.id,t2.rdb$record_version as kx_recver,t2.f201,t2.f202,t2.f204,t2.f206,a0.f101 as "
        "f206l,t2.f205,t2.f203,t2.f207,t2.f207src,t2.f207dest,t2.f207thumb,0 as "
        "f207c,t2.f208,t2.f208src,t2.f208dest,t2.f208d,0 as f208c";
    const std::string City = kx::SqlObjectPath(S, 1, true);
    S.DBase().Disconnect();

    kx::TFbConnection Conn(kx::DBClient());
    Conn.DatabaseName = Db.Database;
    Conn.Password = Db.Password;
    Conn.Open();
    kx::TFbTransaction Trans(Conn);
    Trans.Params = {"read", "read_committed", "rec_version", "nowait"};
    Trans.StartTransaction();
    long Check = 0;
    auto Bare = [&](const std::string& Sql, long& Got) {
      return kx::bench::BareFetch(Conn, Trans, Sql, Check, Got);
    };

    std::printf("rows: %s, engine: %s, rounds: %d, load average %.1f\n", RowsLabel(Rows).c_str(),
                Db.Engine.c_str(), Rounds, LoadAverage());
    const bool Million = Rows >= 1000000;
    // The first page of a session new to the list, which counts its rows:
    // another browser (from an address of its own, beside the first
    // one's sessions) logs in, asks for it (with the filter, where the
    // variant has one) and logs out.
    const bool Keep = kxbench::KeepConnections();
    auto CountedFirstPage = [&](const TVariant& V) {
      kxbench::TBenchClient Fresh(Server.Port(), false, Keep, "127.0.0.3");
      if (!Fresh.LogInToDemo()) throw std::runtime_error("the second login was refused");
      std::optional<kxbench::TStatementLog> Log;
      if (std::getenv("KX_BENCH_SHOW_SQL")) Log.emplace(*kx::DBClient());
      const auto T0 = Clock::now();
      kxtest::THttpReply R = Fresh.Get(V.Filtered ? "/demo/?fm=2&fltpr=1" : "/demo/?fm=2");
      const double T = kx::bench::Seconds(T0);
      if (Log)
        for (const std::string& Sql : Log->Prepared())
          std::printf("  statement: %s\n", Sql.c_str());
      Log.reset();
      if (R.Status != 200 || R.Body.find("<tbody><tr") == std::string::npos)
        throw std::runtime_error(std::string(V.Name) + ": no first list page for a new session");
      Fresh.Get("/demo/?logout");
      return T;
    };
    bool Failed = false;
    for (const TVariant& V : kVariants) {
      if (std::string(V.Name).find(Only) == std::string::npos) continue;
      if (*V.SortPost && B.Post("/demo/?fm=2&sort", V.SortPost).Status != 222)
        throw std::runtime_error(std::string(V.Name) + ": the sort was refused");
      if (V.Filtered && B.Get("/demo/?fm=2&fltpr=1").Status != 200)
        throw std::runtime_error(std::string(V.Name) + ": the filter was refused");
      const std::string Where = V.Filtered ? " where t2.f204=1" : "";
      const std::string Key = *V.KeyColumn ? std::string("t2.") + V.KeyColumn : "";
      const std::string CountSql = "select count(t2.id) from t2" + Where;
      long One = 0;
      std::vector<double> CountTimes;
      long Count = 0;
      {
        kx::TFbStatement Probe(Conn);
        Probe.Prepare(Trans, CountSql);
        if (Probe.ExecuteForRow(Trans)) Count = long(Probe.GetValue(0).GetInt());
      }
      const long PageCount = (Count + 19) / 20;
      struct TCase {
        std::string Name;
        long Page;
        bool Next; // reached from the page before it
      };
      std::vector<TCase> Cases = {{"first page", 1, false}};
      if (PageCount >= 501) {
        Cases.push_back({"page 500", 500, false});
        Cases.push_back({"page 501 after 500", 501, true});
      }
      Cases.push_back({"middle page", std::max(1L, PageCount / 2), false});
      Cases.push_back({"last page", PageCount, false});
      std::printf("%s: %ld rows, %ld pages\n", V.Name, Count, PageCount);
      for (const TCase& C : Cases) {
        const std::string Url = "/demo/?fm=2&pg=" + std::to_string(C.Page);
        const std::string Before = "/demo/?fm=2&pg=" + std::to_string(C.Page - 1);
        const std::string Order = Key.empty() ? "t2.id" : Key + ",t2.id";
        const std::string Shown = Key.empty() ? "k.id" : "k." + std::string(V.KeyColumn) + ",k.id";
        const std::string Minimal = "select " + Columns + " from (select first 20 skip " +
                                    std::to_string((C.Page - 1) * 20) + " t2.id" +
                                    (Key.empty() ? "" : "," + Key) + " from t2" + Where +
                                    " order by " + Order +
                                    ") k inner join t2 on t2.id=k.id left join (" + City +
                                    ") a0 on t2.f206=a0.id order by " + Shown;
        // A page that is no list (the time limit stopped it) is named and
        // the others go on.
        std::string Failure;
        auto Ours = [&] {
          if (C.Next) B.Get(Before);
          const auto T0 = Clock::now();
          kxtest::THttpReply R = B.Get(Url);
          const double T = kx::bench::Seconds(T0);
          if (R.Status != 200 || R.Body.find("<tbody><tr") == std::string::npos)
            Failure = "status " + std::to_string(R.Status) + " after " +
                      std::to_string(int(T * 1000)) + " ms";
          return T;
        };
        auto Anchor = [&] {
          long Got = 0;
          const double T = Bare(Minimal, Got);
          if (Got < 1 || Got > 20)
            throw std::runtime_error(std::string(V.Name) + ", " + C.Name + ": the minimal SQL " +
                                     "read " + std::to_string(Got) + " rows");
          return T;
        };
        Ours();
        const double FirstAnchor = Anchor();
        if (C.Page == 1 && Failure.empty()) {
          const double Counted = CountedFirstPage(V);
          const double Bared = FirstAnchor + Bare(CountSql, One);
          std::printf("  %-20s ours %9.1f ms  minimal SQL and count %6.1f ms  (once)\n",
                      "first page, counted", Counted * 1e3, Bared * 1e3);
          if (Million)
            kxbench::ReportPair(
                Db.Name("growth " + RowsLabel(Rows) + ", " + V.Name + ", first page, counted")
                    .c_str(),
                Counted, Bared, "s", V.ScansAlways ? "<=10s" : "<=1.5s");
        }
        std::vector<double> O, A;
        for (int R = 0; R < Rounds && Failure.empty(); ++R) {
          O.push_back(Ours());
          A.push_back(Anchor());
          CountTimes.push_back(Bare(CountSql, One));
        }
        if (!Failure.empty()) {
          std::printf("  %-20s no list page: %s\n", C.Name.c_str(), Failure.c_str());
          Failed = true;
          continue;
        }
        const double Om = kxbench::Median(O), Am = kxbench::Median(A);
        std::printf("  %-20s ours %9.1f ms  minimal SQL %9.1f ms  ratio %5.2f  (load %.1f)\n",
                    C.Name.c_str(), Om * 1e3, Am * 1e3, Am > 0 ? Om / Am : 0, LoadAverage());
        const std::string Pair = "growth " + RowsLabel(Rows) + ", " + V.Name + ", " + C.Name;
        kxbench::ReportPair(Db.Name(Pair + " vs its ids-first SQL").c_str(), Om * 1e3, Am * 1e3,
                            "ms", "<=1.2");
        if (Million) {
          const bool Scans = V.ScansAlways || C.Name == "middle page" ||
                             (C.Page == PageCount && !V.DescIndexed && C.Page > 1);
          kxbench::ReportPair(Db.Name(Pair).c_str(), Om, Am, "s", Scans ? "<=10s" : "<=1.5s");
        }
      }
      std::printf("  %-20s %9.1f ms bare (median of %zu)\n", "the count",
                  kxbench::Median(CountTimes) * 1e3, CountTimes.size());
      // Back to the list as the demo has it.
      if (*V.SortPost) B.Post("/demo/?fm=2&sort", "id=201&order=1&add=0");
      if (V.Filtered) B.Get("/demo/?fm=2&fltclr");
    }
    Trans.Commit();
    Conn.Close();
    if (Failed) return 1;
  } catch (const std::exception& Err) {
    std::fprintf(stderr, "bench_growth: %s\n", Err.what());
    return 1;
  }
  return 0;
}
