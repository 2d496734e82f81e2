// What a logged-in session costs: the memory each one holds and the time of
// a login after the first, on the demo database through the server running
// in this process on a loopback port (each browser from an address of its
// own, so no user reaches the sessions allowed per address).
//
// Memory: the process's resident size after N sessions less before, per
// session. A session is what a browser leaves behind: its login and the
// start page the login's reply names (the start form's list, its record
// set, statements and scripts). The N logins come first and the N start
// pages after them; what the monitoring snapshot read between the two steps
// takes is left out. The anchor is N bare attachments of the same database,
// measured the same way just before, each of which ran the statements a
// login and its start page prepare (their texts taken from the client
// library's entry points during a session made for it, parameters bound as
// nulls, each prepared, run, fetched and freed): the client library's
// connection and what the engine keeps of an attachment and of the
// statements it compiled, which every session holds as well. The figure of
// the pair is a session's memory over such an attachment's: our own
// objects (target at most 64 KB); the engine's own memory is not ours to
// cut, and is printed beside it. Time: a login (its POST, the design already loaded) followed by a
// logout that is not timed, in turns with a bare attachment that reads the
// design version and detaches.
// The anchor does: attach the database with the server's parameters, read
// "select lastmodified from kx_main", detach. It does not do: HTTP, the
// session, the password check, the scripts' runners, DATABASE_OPEN, the
// start-up actions, the session's cache folder or (for the memory) the
// start page.
// The sessions keep their statements as the server does by default (their
// engine memory counts as the session's); $KX_BENCH_KEPT_STATEMENT_TIME sets
// the server's KeptStatementTime (0: none kept).
// Targets: at most 64 KB per session over the bare attachment and 8 ms per
// login (bounds on our figures; the anchors are there for scale).
// Besides the pairs it prints the engine's own memory (MON$MEMORY_USAGE) of
// the last session's attachment and of a fresh one before and after its
// first statement, and the times of attaching, of the first statement and
// of detaching: what any session pays to the engine. And where a session's
// memory goes, per step (the logins, then the start pages): the resident
// size, the allocator's bytes in use (our objects and the client library's
// own allocations; the engine's pools are mapped apart from it) and the
// engine's memory averaged over the sessions' attachments against the bare
// ones'.
//
//   bench_sessions [sessions, default 40] [login rounds, default 60]
//                  [scratch folder, default $KX_BENCH_TMP or /tmp]
#include "SessionFixture.h"
#include "bench/BenchDatabase.h"
#include "bench/BenchReport.h"

#include "data/DBEngine.h"
#include "data/KxConnection.h"
#include "data/KxDataSet.h"
#include "db/FbClient.h"
#include "db/FbError.h"
#include "db/Transaction.h"

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::time_point Since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - Since).count();
}

// Resident bytes of the process, after the allocator gave back what it can.
double ResidentBytes() {
  malloc_trim(0);
  std::ifstream F("/proc/self/statm");
  long Size = 0, Resident = 0;
  F >> Size >> Resident;
  return double(Resident) * double(sysconf(_SC_PAGESIZE));
}

// Bytes the allocator has handed out and not got back, over all arenas.
double HeapBytes() {
  const struct mallinfo2 M = mallinfo2();
  return double(M.uordblks + M.hblkhd);
}

// The attachment of an engine, as the monitoring tables name it.
int64_t AttachmentId(kx::TDBEngine& E) {
  std::unique_ptr<kx::TkxDataSet> D = E.OpenDataSet("select current_connection from rdb$database");
  return int64_t(D->Fields(0).Value().AsDouble());
}

struct TEngineMemory {
  int Attachments = 0;
  double Used = 0, Allocated = 0; // per attachment, bytes
};

// The engine's memory averaged over the attachments whose ids lie in
// (After, Upto]; Upto 0 means no upper bound.
TEngineMemory EngineMemory(kx::TDBEngine& Probe, int64_t After, int64_t Upto) {
  if (Probe.ReadTrans().Active()) Probe.ReadTrans().Commit();
  std::unique_ptr<kx::TkxDataSet> D = Probe.OpenDataSet(
      "select count(*), avg(m.mon$memory_used), avg(m.mon$memory_allocated) "
      "from mon$attachments a join mon$memory_usage m on m.mon$stat_id = a.mon$stat_id "
      "where a.mon$attachment_id > " +
      std::to_string(After) +
      (Upto > 0 ? " and a.mon$attachment_id <= " + std::to_string(Upto) : std::string()));
  TEngineMemory M;
  M.Attachments = int(D->Fields(0).Value().AsDouble());
  if (M.Attachments > 0) {
    M.Used = D->Fields(1).Value().AsDouble();
    M.Allocated = D->Fields(2).Value().AsDouble();
  }
  return M;
}

void PrintEngineMemory(const char* What, const TEngineMemory& M) {
  std::printf("  engine, %-30s %.3f MB used, %.3f MB allocated per attachment (%d)\n", What,
              M.Used / 1e6, M.Allocated / 1e6, M.Attachments);
}

std::string AddressOf(int I) {
  return "127.0." + std::to_string(1 + I / 200) + "." + std::to_string(2 + I % 200);
}

// The start page the login names ("?fm=2" and the like).
std::string LogIn(kxtest::TBrowser& B) {
  kxtest::THttpReply R = B.Login("demo", "admin", "admin");
  if (R.Status != 222) throw std::runtime_error("the login answered " + std::to_string(R.Status));
  nlohmann::json J = kxtest::JsonOf(R);
  return J.is_object() ? J.value("url", "") : "";
}

std::unique_ptr<kx::TDBEngine> Attach(const std::string& Path) {
  auto E = std::make_unique<kx::TDBEngine>(kx::DBClient());
  E->SetDatabase(Path);
  E->Connect();
  if (E->GetLastModified() == 0) throw std::runtime_error("no design version");
  return E;
}

// An XSQLDA of N columns with a buffer for each.
struct TBareRow {
  std::vector<char> Mem;
  std::vector<std::vector<char>> Data;
  std::vector<short> Ind;
  XSQLDA* Da() { return reinterpret_cast<XSQLDA*>(Mem.data()); }
  explicit TBareRow(short N) : Mem(XSQLDA_LENGTH(N < 1 ? 1 : N), 0) {
    Da()->version = SQLDA_VERSION1;
    Da()->sqln = N < 1 ? 1 : N;
  }
  void Bind() {
    XSQLDA* D = Da();
    Data.assign(size_t(D->sqld), {});
    Ind.assign(size_t(D->sqld), -1); // a parameter stays null
    for (int I = 0; I < D->sqld; ++I) {
      Data[size_t(I)].resize(size_t(D->sqlvar[I].sqllen) + 2);
      D->sqlvar[I].sqldata = Data[size_t(I)].data();
      D->sqlvar[I].sqlind = &Ind[size_t(I)];
      D->sqlvar[I].sqltype |= 1;
    }
  }
};

// Prepares Sql bare in Trans, runs it with every parameter null, fetches
// every row it gives and frees it; false (nothing raised) when the engine
// refuses it.
bool RunBare(kx::TFbConnection& Conn, kx::TFbTransaction& Trans, const std::string& Sql) {
  const kx::TFbClient& Api = Conn.Client();
  ISC_STATUS_ARRAY Status;
  isc_stmt_handle Stmt = 0;
  if (Api.isc_dsql_allocate_statement(Status, Conn.Handle(), &Stmt))
    kx::RaiseFbError(Api, Status, "bare allocate: ");
  TBareRow Out(1), In(1);
  bool Ok = Api.isc_dsql_prepare(Status, Trans.Handle(), &Stmt, 0, Sql.c_str(), SQL_DIALECT_V6,
                                 Out.Da()) == 0;
  if (Ok && Out.Da()->sqld > Out.Da()->sqln) {
    Out = TBareRow(Out.Da()->sqld);
    Ok = Api.isc_dsql_describe(Status, &Stmt, SQL_DIALECT_V6, Out.Da()) == 0;
  }
  if (Ok) Ok = Api.isc_dsql_describe_bind(Status, &Stmt, SQL_DIALECT_V6, In.Da()) == 0;
  if (Ok && In.Da()->sqld > In.Da()->sqln) {
    In = TBareRow(In.Da()->sqld);
    Ok = Api.isc_dsql_describe_bind(Status, &Stmt, SQL_DIALECT_V6, In.Da()) == 0;
  }
  if (Ok) {
    Out.Bind();
    In.Bind();
    Ok = Api.isc_dsql_execute(Status, Trans.Handle(), &Stmt, SQL_DIALECT_V6,
                              In.Da()->sqld ? In.Da() : nullptr) == 0;
  }
  if (Ok && Out.Da()->sqld > 0)
    while (Api.isc_dsql_fetch(Status, &Stmt, SQL_DIALECT_V6, Out.Da()) == 0) {
    }
  Api.isc_dsql_free_statement(Status, &Stmt, DSQL_drop);
  return Ok;
}

// A bare attachment that ran Statements, as the sessions' attachments did;
// what it changed is rolled back.
std::unique_ptr<kx::TDBEngine> AttachAndRun(const std::string& Path,
                                            const std::vector<std::string>& Statements,
                                            int* Refused = nullptr) {
  std::unique_ptr<kx::TDBEngine> E = Attach(Path);
  kx::TFbTransaction Trans(E->Connection());
  Trans.Params = {"write", "read_committed", "rec_version", "nowait"};
  Trans.StartTransaction();
  for (const std::string& Sql : Statements)
    if (!RunBare(E->Connection(), Trans, Sql) && Refused) ++*Refused;
  Trans.Rollback();
  return E;
}

// The engine's memory of the newest attachment, as Probe sees it.
void PrintAttachmentMemory(kx::TDBEngine& Probe, const char* What) {
  // The monitoring tables are a snapshot taken once per transaction.
  if (Probe.ReadTrans().Active()) Probe.ReadTrans().Commit();
  std::unique_ptr<kx::TkxDataSet> D = Probe.OpenDataSet(
      "select first 1 m.mon$memory_used, m.mon$memory_allocated from mon$attachments a "
      "join mon$memory_usage m on m.mon$stat_id = a.mon$stat_id "
      "order by a.mon$attachment_id desc");
  if (D->IsEmpty()) return;
  std::printf("engine memory of %-34s %.3f MB used, %.3f MB allocated\n", What,
              D->Fields(0).Value().AsDouble() / 1e6, D->Fields(1).Value().AsDouble() / 1e6);
}

// Where an attachment's own memory in the engine comes from: attaching,
// then the first statement (the design version).
void PrintAttachMemory(const std::string& Path, kx::TDBEngine& Probe) {
  auto E = std::make_unique<kx::TDBEngine>(kx::DBClient());
  E->SetDatabase(Path);
  E->Connect();
  PrintAttachmentMemory(Probe, "a fresh attachment:");
  E->GetLastModified();
  PrintAttachmentMemory(Probe, "it after the design-version select:");
}

// Medians of attaching, of the first and the second design-version select,
// and of detaching, over fresh attachments.
void PrintAttachTimes(const std::string& Path, int Rounds) {
  std::vector<double> Connect, First, Second, Detach;
  for (int I = 0; I < Rounds; ++I) {
    auto T0 = Clock::now();
    auto E = std::make_unique<kx::TDBEngine>(kx::DBClient());
    E->SetDatabase(Path);
    E->Connect();
    Connect.push_back(Ms(T0));
    T0 = Clock::now();
    E->GetLastModified();
    First.push_back(Ms(T0));
    T0 = Clock::now();
    E->GetLastModified();
    Second.push_back(Ms(T0));
    T0 = Clock::now();
    E.reset();
    Detach.push_back(Ms(T0));
  }
  std::printf("attach %.2f ms, first design-version select %.2f ms, the same again %.2f ms, "
              "detach %.2f ms (medians of %d)\n",
              kxbench::Median(Connect), kxbench::Median(First), kxbench::Median(Second),
              kxbench::Median(Detach), Rounds);
}

} // namespace

int main(int argc, char** argv) {
  const int Sessions = argc > 1 ? std::atoi(argv[1]) : 40;
  const int Rounds = argc > 2 ? std::atoi(argv[2]) : 60;
  if (Sessions <= 0 || Rounds <= 0) {
    std::fprintf(stderr, "bench_sessions: the counts must be positive\n");
    return 2;
  }
  const char* Env = std::getenv("KX_BENCH_TMP");
  const std::filesystem::path Scratch = std::string(argc > 3      ? argv[3]
                                                    : Env && *Env ? Env
                                                                  : "/tmp") +
                                        "/kx-bench-sessions-" + std::to_string(getpid());
  // The fixture's databases, engine lock and temporary files go there.
  setenv("KX_TEST_TMP", Scratch.c_str(), 1);
  int Status = 0;
  try {
    const std::string Path = kxtest::BuildDemoDatabase("bench-sessions");
    const char* Kept = std::getenv("KX_BENCH_KEPT_STATEMENT_TIME");
    kxtest::TInProcessServer Server("bench-sessions", "[demo]\nDatabase=" + Path + "\n",
                                    Kept && *Kept ? "KeptStatementTime=" + std::string(Kept) + "\n"
                                                  : std::string());
    int Address = 0;
    // The first login loads the design; it is not what a session costs.
    kxtest::TBrowser First(Server.Port(), AddressOf(Address++));
    const std::string Start = LogIn(First);
    if (Start.empty()) throw std::runtime_error("the login named no start page");
    First.Get("/demo/" + Start);
    // The statements a session's login and start page prepare, noted from
    // a session made for it, which also warms the engine and the allocator.
    std::vector<std::string> Statements;
    {
      kxtest::TBrowser B(Server.Port(), AddressOf(Address++));
      {
        kxbench::TStatementLog Log(*kx::DBClient());
        B.Get("/demo/" + LogIn(B));
        Statements = Log.Prepared();
      }
      B.Get("/demo/?logout");
      AttachAndRun(Path, Statements).reset();
    }
    for (const std::string& Sql : Statements)
      std::printf("statement of a session: %s\n", Sql.c_str());
    int Refused = 0;

    const double R0 = ResidentBytes();
    std::vector<std::unique_ptr<kx::TDBEngine>> Bare;
    for (int I = 0; I < Sessions; ++I)
      Bare.push_back(AttachAndRun(Path, Statements, &Refused));
    const double R1 = ResidentBytes(), H1 = HeapBytes();
    // The logins first, then the start pages, so that each step shows.
    std::vector<kxtest::TBrowser> Browsers;
    std::vector<std::string> Pages;
    for (int I = 0; I < Sessions; ++I) {
      Browsers.emplace_back(Server.Port(), AddressOf(Address++));
      Pages.push_back(LogIn(Browsers.back()));
    }
    const double R2 = ResidentBytes(), H2 = HeapBytes();
    // The attachments made after the last bare one are the sessions'.
    kx::TDBEngine& Probe = *Bare.front();
    const int64_t ProbeId = AttachmentId(Probe), LastBareId = AttachmentId(*Bare.back());
    const TEngineMemory EngineBare = EngineMemory(Probe, ProbeId, LastBareId);
    const TEngineMemory EngineLoggedIn = EngineMemory(Probe, LastBareId, 0);
    // What the monitoring snapshot itself took is no session's.
    const double R3 = ResidentBytes(), H3 = HeapBytes();
    for (int I = 0; I < Sessions; ++I) {
      kxtest::THttpReply Page = Browsers[size_t(I)].Get("/demo/" + Pages[size_t(I)]);
      if (Page.Status != 200)
        throw std::runtime_error("the start page answered " + std::to_string(Page.Status));
    }
    const double R4 = ResidentBytes(), H4 = HeapBytes();
    const TEngineMemory EngineStartPage = EngineMemory(Probe, LastBareId, 0);
    const double BareMB = (R1 - R0) / Sessions / 1e6;
    const double LoginMB = (R2 - R1) / Sessions / 1e6, PageMB = (R4 - R3) / Sessions / 1e6;
    const double SessionMB = LoginMB + PageMB;
    std::printf("where a session's memory goes (per session):\n");
    std::printf("  the login:      %.3f MB resident, of it %.3f MB allocator bytes in use\n",
                LoginMB, (H2 - H1) / Sessions / 1e6);
    std::printf("  the start page: %.3f MB resident, of it %.3f MB allocator bytes in use\n",
                PageMB, (H4 - H3) / Sessions / 1e6);
    PrintEngineMemory("bare attachment:", EngineBare);
    PrintEngineMemory("session after its login:", EngineLoggedIn);
    PrintEngineMemory("session after its start page:", EngineStartPage);
    PrintAttachmentMemory(Probe, "the last session's attachment:");
    PrintAttachMemory(Path, Probe);
    std::vector<double> Login, Anchor;
    for (int I = 0; I < Rounds; ++I) {
      kxtest::TBrowser B(Server.Port(), AddressOf(Address++));
      auto TimeLogin = [&] {
        auto T0 = Clock::now();
        LogIn(B);
        Login.push_back(Ms(T0));
        B.Get("/demo/?logout");
      };
      auto TimeAttach = [&] {
        auto T0 = Clock::now();
        Attach(Path).reset();
        Anchor.push_back(Ms(T0));
      };
      if (I % 2) {
        TimeAttach();
        TimeLogin();
      } else {
        TimeLogin();
        TimeAttach();
      }
    }
    PrintAttachTimes(Path, Rounds);
    const double LoginMs = kxbench::Median(Login), AnchorMs = kxbench::Median(Anchor);
    std::printf("sessions:                    %d (login and start page %s)\n", Sessions,
                Start.c_str());
    const double OwnKB = (SessionMB - BareMB) * 1e3;
    std::printf("memory per session:          %.3f MB\n", SessionMB);
    std::printf("memory per bare attachment:  %.3f MB (it ran the session's %zu statements, "
                "%d of them refused with null parameters)\n",
                BareMB, Statements.size(), Refused / Sessions);
    std::printf("our own objects per session: %.1f KB (the session over the bare attachment; "
                "target at most 64)\n",
                OwnKB);
    std::printf("login after the first:       %.2f ms (median of %d; target at most 8)\n", LoginMs,
                Rounds);
    std::printf("bare attach + read + detach: %.2f ms\n", AnchorMs);
    kxbench::ReportPair("a session's own memory over a bare attachment's", OwnKB, BareMB * 1e3,
                        "KB", "<=64KB");
    kxbench::ReportPair("login after the first vs a bare attach", LoginMs, AnchorMs, "ms", "<=8ms");
  } catch (const std::exception& Err) {
    std::fprintf(stderr, "bench_sessions: %s\n", Err.what());
    Status = 1;
  }
  std::error_code Ec;
  std::filesystem::remove_all(Scratch, Ec);
  return Status;
}
