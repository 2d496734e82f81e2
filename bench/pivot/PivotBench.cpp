// Computes and writes a pivot table of 100 000 sales rows (20 regions, 50
// products, 12 months) from a dataset that already holds them, against
// Firebird grouping the same rows itself ("group by region, product,
// month"), prepared, executed and fetched by a bare ISC loop. Rounds of
// the two alternate in one run; the best of five of each is printed with
// their ratio (target: at most 1). A wide shape (1 000 products by 100
// columns) is printed beside it.
// The anchor does: Firebird grouping the rows from its own pages, and the
// bare fetch of the groups. It does not do: the cross-tabulation, the
// totals or any HTML; the pivot reads a dataset already in memory.
//
// Usage: bench_pivot [scratch folder] [client library]
// (defaults: $KX_BENCH_TMP or /tmp, and libfbclient.so.2)
#include "bench/BenchReport.h"
#include "bench/db/BareFetch.h"
#include "db/Connection.h"
#include "db/FbClient.h"
#include "db/FbError.h"
#include "db/SqlQuery.h"
#include "db/Transaction.h"
#include "model/KxPivotGrid.h"
#include "render/PivotHtml.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kx;

namespace {

constexpr int Rows = 100000;
constexpr int Rounds = 5;

// Table Name with Rows rows: Regions regions, Products products and
// Columns months, each combination occurring about equally often (the row
// number i read in mixed radix: region, then product, then month).
void CreateTable(TFbConnection& Conn, const std::string& Name, int Regions, int Products,
                 int Columns) {
  Conn.ExecuteDirect("create table " + Name +
                     " (region varchar(20), product varchar(20), sale_month integer, "
                     "amount numeric(15,2), qty integer)");
  const std::string R = std::to_string(Regions), P = std::to_string(Products),
                    M = std::to_string(Columns);
  Conn.ExecuteDirect("execute block as declare i integer = 0; begin while (i < " +
                     std::to_string(Rows) + ") do begin insert into " + Name +
                     " values ('Region ' || mod(:i, " + R + "), 'Product ' || mod(:i / " + R +
                     ", " + P + "), 1 + mod(:i / (" + R + " * " + P + "), " + M +
                     "), mod(:i, 977) / 4.0, mod(:i, 13)); i = i + 1; end end");
}

TFieldItem* Add(TFieldCollection& List, const char* Column, TRpFieldType Type,
                TRpTotalFunc Func = tfNone) {
  TFieldItem* I = List.AddField();
  I->FieldName = Column;
  I->DataType = Type;
  I->Func = Func;
  I->Caption = Column;
  return I;
}

// Build and ToHtml on rows already fetched.
double PivotRound(TkxPivotGrid& G, long& Check) {
  auto Start = std::chrono::steady_clock::now();
  G.Build();
  std::string Html = ToHtml(G);
  double T = bench::Seconds(Start);
  Check += long(Html.size());
  return T;
}

struct TShape {
  const char* Name;
  std::string Table;
  bool OuterRegion; // rows region (with totals) and product; else product alone
  std::string GroupBy;
};

void Run(TFbConnection& Conn, TFbTransaction& Trans, const TShape& S, long& Check) {
  TSqlQuery Q;
  Q.Database = &Conn;
  Q.SetTransaction(&Trans);
  Q.SQL = "select region, product, sale_month, amount, qty from " + S.Table;
  Q.Open();
  Q.FetchAll();
  TkxPivotGrid G;
  if (S.OuterRegion) Add(G.RowFields, "region", flText)->ShowTotal = true;
  Add(G.RowFields, "product", flText);
  Add(G.ColFields, "sale_month", flNumber);
  Add(G.DataFields, "amount", flNumber, tfSum);
  Add(G.DataFields, "qty", flCounter, tfCount);
  G.ShowGrandTotalX = G.ShowGrandTotalY = true;
  G.DataSet = &Q;
  double Bare = 1e9, Pivot = 1e9;
  long Groups = 0;
  for (int R = 0; R < Rounds; ++R) {
    Bare = std::min(Bare, bench::BareFetch(Conn, Trans, S.GroupBy, Check, Groups));
    Pivot = std::min(Pivot, PivotRound(G, Check));
  }
  std::printf("%s: %d x %d cells, %ld groups\n", S.Name, G.ColCount(), G.RowCount(), Groups);
  std::printf("  Firebird group by, bare fetch: %8.1f ms\n", Bare * 1000);
  std::printf("  pivot Build + ToHtml:          %8.1f ms\n", Pivot * 1000);
  std::printf("  ratio pivot/group by:          %8.2f\n", Pivot / Bare);
  kxbench::ReportPair((std::string("pivot ") + S.Table + " vs Firebird group by").c_str(),
                      Pivot * 1e3, Bare * 1e3, "ms", "<=1");
}

} // namespace

int main(int Argc, char** Argv) {
  const std::string Dir = bench::ScratchFolder(Argc, Argv, "pivot");
  try {
    auto Client = TFbClient::Load(Argc > 2 ? Argv[2] : "libfbclient.so.2");
    TFbConnection Conn(Client);
    Conn.DatabaseName = Dir + "/bench.fdb";
    Conn.CreateDatabase();
    CreateTable(Conn, "sales", 20, 50, 12);
    CreateTable(Conn, "wide", 1, 1000, 100);
    TFbTransaction Trans(Conn);
    Trans.Params = {"read", "read_committed", "rec_version", "nowait"};
    long Check = 0;
    std::printf("rows: %d, best of %d interleaved rounds (target: ratio <= 1)\n", Rows, Rounds);
    Run(Conn, Trans,
        {"sales (rows region with totals and product, column month)", "sales", true,
         "select region, product, sale_month, sum(amount), count(qty) from sales group by 1, 2, 3"},
        Check);
    Run(Conn, Trans,
        {"wide (rows product, 1 000 values; column of 100 values)", "wide", false,
         "select product, sale_month, sum(amount), count(qty) from wide group by 1, 2"},
        Check);
    if (Check == 42) std::printf("\n"); // keeps the results alive
    Trans.Commit();
    Conn.DropDatabase();
  } catch (const std::exception& E) {
    std::fprintf(stderr, "bench_pivot: %s\n", E.what());
    std::filesystem::remove_all(Dir);
    return 1;
  }
  std::filesystem::remove_all(Dir);
  return 0;
}
