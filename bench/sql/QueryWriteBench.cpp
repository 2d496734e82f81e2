// Writing 2,000 changed rows (700 deletes, 650 updates, 650 inserts) through
// the scripts' query object against the same changes run as bare prepared
// statements in one transaction, and against one EXECUTE BLOCK script with
// every value written into its text (the script the object's write replaced:
// built block by block as the designer's format has it and run through the
// engine). Each path takes its turn on rows of its own, for several rounds;
// medians are printed with the ratios. The object should stay within 1.3
// times the bare statements.
// The anchors do: the same changes as bare prepared statements in one
// transaction, and one EXECUTE BLOCK with every value in its text. They
// do not do: the query object's change log, generated statements or
// value conversion.
//
//   bench_query_write [rounds, default 9] [scratch folder, default /tmp]
#include "bench/BenchReport.h"
#include "data/AppDatabaseBuilder.h"
#include "data/DBEngine.h"
#include "data/KxConnection.h"
#include "data/KxDataSet.h"
#include "data/Session.h"
#include "data/SqlPorts.h"
#include "db/FbClient.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "sql/SqlServices.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kx;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int Deletes = 700, Updates = 650, Inserts = 650, RowsPerPath = Deletes + Updates;

double Seconds(Clock::time_point Since) {
  return std::chrono::duration<double>(Clock::now() - Since).count();
}

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V[V.size() / 2];
}

// The values of one written row.
struct TRow {
  int64_t Id;
  std::string S;
  double F;
  int D; // days after 2024-01-01
  int N;
};

TRow Changed(int64_t Id) {
  return {Id, "changed text of row " + std::to_string(Id) + " with a quote ' in it", double(Id) / 8,
          int(Id % 300), int(Id % 1000)};
}

// The rows Base+1 .. Base+RowsPerPath, as the database has them before a turn.
void Populate(TDBEngine& E, int64_t Base) {
  TFbStatement S(E.Connection());
  S.Prepare(E.WriteTrans(), "insert into bench (id, s, f, d, n) values (:id, :s, :f, "
                            "dateadd(:d day to date '2024-01-01'), :n)");
  for (int64_t Id = Base + 1; Id <= Base + RowsPerPath; ++Id) {
    S.Params()[0].Value = Variant(Id);
    S.Params()[1].Value = Variant("row " + std::to_string(Id));
    S.Params()[2].Value = Variant(double(Id));
    S.Params()[3].Value = Variant(int(Id % 365));
    S.Params()[4].Value = Variant(int(Id));
    S.Execute(E.WriteTrans());
  }
  E.Commit();
}

// Through the query object: the changes are made in memory first, only the
// write is timed.
double ObjectTurn(TSession& Session, int64_t Base) {
  auto Q = Session.SQLSelect("select id, s, f, d, n from bench where id > " + std::to_string(Base) +
                             " and id <= " + std::to_string(Base + RowsPerPath) + " order by id");
  Q->UseGenerator = ugNotUse;
  Q->MoveFirst();
  for (int I = 0; I < Deletes; ++I)
    Q->Delete();
  for (; !Q->Eof(); Q->MoveNext()) {
    TRow R = Changed(Q->GetFields("id").AsInteger());
    Q->Edit();
    Q->SetAsS("s", R.S);
    Q->SetAsF("f", R.F);
    Q->SetAsDT("d", 45292 + R.D); // 2024-01-01 + D
    Q->SetAsI("n", R.N);
    Q->Post();
  }
  for (int64_t Id = Base + 100001; Id <= Base + 100000 + Inserts; ++Id) {
    TRow R = Changed(Id);
    Q->Append();
    Q->SetFields("id", Variant(Id));
    Q->SetAsS("s", R.S);
    Q->SetAsF("f", R.F);
    Q->SetAsDT("d", 45292 + R.D);
    Q->SetAsI("n", R.N);
    Q->Post();
  }
  auto Start = Clock::now();
  Q->ApplyUpdates();
  return Seconds(Start);
}

// The same changes as three prepared statements in one transaction.
double BareTurn(TDBEngine& E, int64_t Base) {
  std::vector<TRow> Changes;
  for (int64_t Id = Base + Deletes + 1; Id <= Base + RowsPerPath; ++Id)
    Changes.push_back(Changed(Id));
  for (int64_t Id = Base + 100001; Id <= Base + 100000 + Inserts; ++Id)
    Changes.push_back(Changed(Id));
  auto Start = Clock::now();
  TFbTransaction& T = E.WriteTrans();
  TFbStatement Del(E.Connection()), Upd(E.Connection()), Ins(E.Connection());
  Del.Prepare(T, "delete from bench where id=:id");
  Upd.Prepare(T, "update bench set id=:id,s=:s,f=:f,d=:d,n=:n where id=:id");
  Ins.Prepare(T, "insert into bench (id,s,f,d,n) values (:id,:s,:f,:d,:n)");
  for (int64_t Id = Base + 1; Id <= Base + Deletes; ++Id) {
    Del.Params()[0].Value = Variant(Id);
    Del.Execute(T);
  }
  for (size_t I = 0; I < Changes.size(); ++I) {
    const TRow& R = Changes[I];
    TFbStatement& S = I < size_t(Updates) ? Upd : Ins;
    S.Params()[0].Value = Variant(R.Id);
    S.Params()[1].Value = Variant(R.S);
    S.Params()[2].Value = Variant(R.F);
    S.Params()[3].Value = Variant::FromDateTime(45292 + R.D);
    S.Params()[4].Value = Variant(R.N);
    S.Execute(T);
  }
  E.Commit();
  return Seconds(Start);
}

// One row's statement with its ":name" parameters replaced by literals, as
// the designer's script writes them.
std::string ReplaceParams(const std::string& Text, const TRow& R) {
  auto Literal = [&](const std::string& Name) -> std::string {
    if (Name == "id") return std::to_string(R.Id);
    if (Name == "n") return std::to_string(R.N);
    if (Name == "f") {
      char Buf[64];
      std::snprintf(Buf, sizeof Buf, "%.15g", R.F);
      return Buf;
    }
    if (Name == "d") {
      char Buf[32];
      int Y = 2024, M = 1, Day = 1 + R.D;
      static const int Len[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
      while (Day > Len[M - 1])
        Day -= Len[M++ - 1];
      std::snprintf(Buf, sizeof Buf, "'%04d-%02d-%02d'", Y, M, Day);
      return Buf;
    }
    std::string Q = "'";
    for (char C : R.S)
      Q += C == '\'' ? std::string("''") : std::string(1, C);
    return Q + "'";
  };
  std::string Out, Name;
  bool InName = false;
  for (char C : Text) {
    if (!InName) {
      if (C == ':')
        InName = true, Name.clear();
      else
        Out += C;
      continue;
    }
    if (static_cast<unsigned char>(C) <= 32 || C == ')' || C == ',') {
      Out += Literal(Name);
      Out += C;
      InName = false;
    } else {
      Name += C;
    }
  }
  return Out;
}

// The script of the designer's format: at most 254 deletes a block, inserts
// weighing 1 and updates 2 against 253, and a block closed past 60 000 bytes.
double ExecuteBlockTurn(TDBEngine& E, int64_t Base) {
  auto Start = Clock::now();
  const std::string Delete = "delete from bench where id=:id\n";
  const std::string Update = "update bench set id=:id,s=:s,f=:f,d=:d,n=:n where id=:id\n";
  const std::string Insert = "insert into bench (id,s,f,d,n) values (:id,:s,:f,:d,:n)\n";
  const std::string Next = " END~ EXECUTE BLOCK AS BEGIN ";
  std::string Script = "SET TERM ~;EXECUTE BLOCK AS BEGIN ";
  int N = 1;
  size_t L = 0;
  for (int64_t Id = Base + 1; Id <= Base + Deletes; ++Id) {
    if (N == 255) {
      Script += Next;
      N = 1;
    }
    std::string S = Delete;
    S.replace(S.find(":id"), 3, std::to_string(Id));
    S += ";";
    Script += S;
    ++N;
    L += S.size();
  }
  --N;
  auto Add = [&](const std::string& Text, const TRow& R, int Weight) {
    std::string S = ReplaceParams(Text, R) + ";";
    N += Weight;
    L += S.size();
    if (N >= 254 || L > 60000) {
      Script += Next;
      N = 1;
      L = 0;
    }
    Script += S;
  };
  for (int64_t Id = Base + Deletes + 1; Id <= Base + RowsPerPath; ++Id)
    Add(Update, Changed(Id), 2);
  for (int64_t Id = Base + 100001; Id <= Base + 100000 + Inserts; ++Id)
    Add(Insert, Changed(Id), 1);
  Script += " END~";
  E.Execute(Script);
  return Seconds(Start);
}

int64_t CountRows(TDBEngine& E, const std::string& Where) {
  return E.OpenDataSet("select count(*) from bench where " + Where)->Fields(0).AsInteger();
}

} // namespace

int main(int argc, char** argv) {
  int Rounds = argc > 1 ? std::atoi(argv[1]) : 9;
  std::string Dir = argc > 2 ? argv[2] : "/tmp";
  if (Rounds <= 0) {
    std::fprintf(stderr, "bench_query_write: the number of rounds must be positive\n");
    return 2;
  }
  std::string Path = Dir + "/kx-bench-query-" + std::to_string(getpid()) + ".fdb";
  try {
    const char* Lib = std::getenv("KX_FBCLIENT");
    auto Client = TFbClient::Load(Lib && *Lib ? Lib : "libfbclient.so.2");
    SetDBClient(Client);
    SetSqlServices(&SqlDialectServices());
    TAppDatabaseBuilder(Client, KX_DEMO_APP_DIR).Build(Path);
    double Bare = 0, Object = 0, Block = 0;
    {
      TSession Session("bench", "bench");
      TDBEngine& E = Session.DBase();
      E.SetDatabase(Path);
      E.Connect();
      E.Execute("create table bench (id bigint not null primary key, s varchar(100), "
                "f double precision, d date, n integer)");
      std::vector<double> BareTimes, ObjectTimes, BlockTimes;
      // A warm-up round, not counted.
      for (int Round = 0; Round <= Rounds; ++Round) {
        const int64_t Base = int64_t(Round) * 1000000;
        for (int64_t P = 0; P < 3; ++P)
          Populate(E, Base + P * 200000);
        // Who goes first meets the freshly written pages: the order rotates.
        double B = 0, O = 0, X = 0;
        for (int Turn = 0; Turn < 3; ++Turn) {
          switch ((Turn + Round) % 3) {
          case 0:
            B = BareTurn(E, Base);
            break;
          case 1:
            O = ObjectTurn(Session, Base + 200000);
            break;
          default:
            X = ExecuteBlockTurn(E, Base + 400000);
          }
        }
        if (Round == 0) continue;
        BareTimes.push_back(B);
        ObjectTimes.push_back(O);
        BlockTimes.push_back(X);
      }
      // Every path must have written the same: the updated and inserted rows.
      const int64_t Expected = int64_t(Rounds + 1) * 3 * (Updates + Inserts);
      if (CountRows(E, "s starting with 'changed'") != Expected ||
          CountRows(E, "1 = 1") != Expected)
        throw std::runtime_error("the three paths did not write the same rows");
      Bare = Median(BareTimes);
      Object = Median(ObjectTimes);
      Block = Median(BlockTimes);
      E.Disconnect();
    }
    const int Changes = Deletes + Updates + Inserts;
    std::printf("changed rows per write:     %d (%d deletes, %d updates, %d inserts), %d rounds\n",
                Changes, Deletes, Updates, Inserts, Rounds);
    std::printf("bare prepared statements:   %.1f ms (median)\n", Bare * 1e3);
    std::printf("query object:               %.1f ms (median)\n", Object * 1e3);
    std::printf("inlined EXECUTE BLOCK:      %.1f ms (median)\n", Block * 1e3);
    std::printf("object / bare:              %.2f (target at most 1.30)\n", Object / Bare);
    std::printf("EXECUTE BLOCK / bare:       %.2f\n", Block / Bare);
    kxbench::ReportPair("query object writes vs bare statements", Object * 1e3, Bare * 1e3, "ms",
                        "<=1.3");
    std::filesystem::remove(Path);
    return 0;
  } catch (const std::exception& Err) {
    std::fprintf(stderr, "bench_query_write: %s\n", Err.what());
    std::error_code Ec;
    std::filesystem::remove(Path, Ec);
    return 1;
  }
}
