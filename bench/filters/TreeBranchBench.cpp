// GetTreeBranchIds of the root of a 10 000-node tree of depth 12 (one root,
// 909 chains of 11 levels below it, so the branch is the whole tree) through
// a session, against the recursive select it reads fetched through the
// dataset layer alone, each row's chain read as text. The two take turns;
// the best of several rounds of each is printed with their ratio, which
// should stay within 1.3. A leaf's branch (one id) is timed the same way,
// since the whole tree is read for it too.
// The anchor does: the recursive select with each row's chain read as
// text through the dataset layer. It does not do: split the chains into
// ids or collect the branch.
//
//   bench_filters [rounds, default 20] [scratch folder, default $KX_BENCH_TMP or /tmp]
#include "bench/BenchReport.h"
#include "data/AppDatabaseBuilder.h"
#include "data/DBEngine.h"
#include "data/MetaData.h"
#include "data/Session.h"
#include "data/SqlLookups.h"
#include "db/Connection.h"
#include "db/FbClient.h"
#include "db/SqlQuery.h"
#include "db/Transaction.h"
#include "model/FormManager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace kx;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr int Nodes = 10000;
constexpr int Chains = 909; // nodes per level below the root; 11 levels

double Seconds(Clock::time_point Since) {
  return std::chrono::duration<double>(Clock::now() - Since).count();
}

void WriteDesign(const fs::path& Dir) {
  fs::create_directories(Dir / "forms");
  fs::create_directories(Dir / "data");
  std::ofstream(Dir / "forms" / "1-tree.lfm") << "object Tree: TkxForm\n"
                                                 "  Id = 1\n"
                                                 "  ParentField = 102\n"
                                                 "  LevelCount = 12\n"
                                                 "  object Edit1: TkxEdit\n"
                                                 "    Id = 101\n"
                                                 "    FieldName = 'Name'\n"
                                                 "    FieldSize = 20\n"
                                                 "  end\n"
                                                 "  object Parent: TkxLookupComboBox\n"
                                                 "    Id = 102\n"
                                                 "    FieldName = 'Parent'\n"
                                                 "    SourceTId = 1\n"
                                                 "    SourceFId = 101\n"
                                                 "  end\n"
                                                 "end\n";
  std::ofstream Csv(Dir / "data" / "t1.csv");
  Csv << "id,f101,f102\n1,Root,\n";
  for (int I = 2; I <= Nodes; ++I) {
    const int Parent = I - 1 <= Chains ? 1 : I - Chains;
    Csv << I << ",Node " << I << "," << Parent << "\n";
  }
}

// The bare read: the same select through a query of the dataset layer on a
// connection of its own, every chain read as text.
double Bare(TFbConnection& Conn, TFbTransaction& Trans, const std::string& Sql, size_t& Check) {
  auto Start = Clock::now();
  TSqlQuery Q;
  Q.Database = &Conn;
  Q.SetTransaction(&Trans);
  Q.SQL = Sql;
  Q.Open();
  for (; !Q.Eof(); Q.Next())
    Check += Q.Fields(0).AsString().size();
  Q.Close();
  return Seconds(Start);
}

double Branch(TSession& Session, const std::string& Id, size_t& Check) {
  auto Start = Clock::now();
  Check += GetTreeBranchIds(Session, 1, Id).size();
  return Seconds(Start);
}

} // namespace

int main(int Argc, char** Argv) {
  const int Rounds = Argc > 1 ? std::max(1, std::atoi(Argv[1])) : 20;
  const char* Env = std::getenv("KX_BENCH_TMP");
  fs::path Dir = std::string(Argc > 2      ? Argv[2]
                             : Env && *Env ? Env
                                           : "/tmp") +
                 "/kx-bench-filters-" + std::to_string(getpid());
  fs::create_directories(Dir / "lock");
  setenv("FIREBIRD_LOCK", (Dir / "lock").c_str(), 1);
  setenv("FIREBIRD_TMP", Dir.c_str(), 1);
  try {
    auto Client = TFbClient::Load("libfbclient.so.2");
    SetDBClient(Client);
    WriteDesign(Dir / "design");
    const std::string Path = (Dir / "bench.fdb").string();
    TAppDatabaseBuilder(Client, (Dir / "design").string()).Build(Path);

    TMetaManager Cache;
    {
      TSession Session;
      Session.DBase().SetDatabase(Path);
      Session.DBase().Connect();
      TMetaDataRef Design = Cache.Acquire(Path, 1, "Bench");
      Design->LoadForms(Session.DBase());
      Session.SetMetaData(std::move(Design));
      // Without an index on the parent column every step of the recursion
      // scans the whole table (seconds for this tree, for both sides alike).
      Session.DBase().Execute("create index t1_parent on t1 (f102)");
      const std::string Sql = SqlTreeBranchChains(*Session.GetFormMan().FindForm(1));

      TFbConnection Conn(Client);
      Conn.DatabaseName = Path;
      Conn.UserName = DBUserName();
      Conn.CharSet = "UTF8";
      Conn.Open();
      TFbTransaction Trans(Conn);
      Trans.Params = {"read", "read_committed", "rec_version", "nowait"};

      size_t Check = 0;
      if (GetTreeBranchIds(Session, 1, "1").size() < size_t(Nodes) * 2)
        throw std::runtime_error("the root's branch misses nodes");
      Bare(Conn, Trans, Sql, Check); // warm the page cache
      std::printf("tree: %d nodes, depth 12, best of %d rounds\n", Nodes, Rounds);
      for (const char* Id : {"1", "9999"}) {
        double B = 1e9, G = 1e9;
        for (int R = 0; R < Rounds; ++R) {
          B = std::min(B, Bare(Conn, Trans, Sql, Check));
          G = std::min(G, Branch(Session, Id, Check));
        }
        std::printf("branch of %s:\n", std::string(Id) == "1" ? "the root (every node)" : "a leaf");
        std::printf("  bare recursive select:  %8.2f ms\n", B * 1000);
        std::printf("  GetTreeBranchIds:       %8.2f ms\n", G * 1000);
        std::printf("  ratio:                  %8.2f (target <= 1.30)\n", G / B);
        kxbench::ReportPair(std::string(Id) == "1" ? "tree branch of the root vs bare select"
                                                   : "tree branch of a leaf vs bare select",
                            G * 1e3, B * 1e3, "ms", "<=1.3");
      }
      if (Check == 42) std::printf("\n"); // keeps the read values alive
      Trans.Commit();
      Conn.Close();
    }
  } catch (const std::exception& E) {
    std::fprintf(stderr, "bench_filters: %s\n", E.what());
    fs::remove_all(Dir);
    return 1;
  }
  fs::remove_all(Dir);
  return 0;
}
