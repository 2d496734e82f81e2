/*
 * Gives each database test a Firebird database of its own, created in SetUp and dropped in
 * TearDown. Every path lies under one scratch directory per process, and one client library,
 * loaded on first use, serves all connections.
 */
#include "FbTestEnv.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace kx::test {

namespace fs = std::filesystem;

const std::string& ScratchDir() {
  // Runs once per process: with KX_TEST_TMP unset or empty and process id 42, the result is
  // "/tmp/kx-test-db/db-42".
  static const std::string Dir = [] {
    const char* Env = std::getenv("KX_TEST_TMP");
    std::string D = Env && *Env ? Env : "/tmp/kx-test-db";
    D += "/db-" + std::to_string(getpid());
    fs::create_directories(D + "/fb-lock");
    fs::create_directories(D + "/fb-tmp");
    // Read by the engine when it starts, so set before the library loads.
    setenv("FIREBIRD_LOCK", (D + "/fb-lock").c_str(), 1);
    setenv("FIREBIRD_TMP", (D + "/fb-tmp").c_str(), 1);
    return D;
  }();
  return Dir;
}

std::shared_ptr<TFbClient> Client() {
  static std::shared_ptr<TFbClient> C = [] {
    // Called for its side effect: the FIREBIRD_ variables must be set before Load.
    ScratchDir();
    const char* Env = std::getenv("KX_FBCLIENT");
    return TFbClient::Load(Env && *Env ? Env : "libfbclient.so.2");
  }();
  return C;
}

std::string NewDatabasePath(const std::string& Stem) {
  static int Counter = 0;
  std::string P = ScratchDir() + "/" + Stem + "-" + std::to_string(++Counter) + ".fdb";
  // Process ids recur, so a file from an earlier run may hold this name; a missing file is no
  // error.
  fs::remove(P);
  return P;
}

void TDbTest::SetUp() {
  const auto* Info = ::testing::UnitTest::GetInstance()->current_test_info();
  Path = NewDatabasePath(std::string(Info->test_suite_name()) + "-" + Info->name());
  Conn = std::make_unique<TFbConnection>(Client());
  Conn->DatabaseName = Path;
  Conn->CreateDatabase();
  ReadTrans = std::make_unique<TFbTransaction>(*Conn);
  ReadTrans->Params = {"isc_tpb_read", "isc_tpb_read_committed", "isc_tpb_rec_version",
                       "isc_tpb_nowait"};
  WriteTrans = std::make_unique<TFbTransaction>(*Conn);
  WriteTrans->Params = {"isc_tpb_write", "isc_tpb_read_committed", "isc_tpb_nowait",
                        "isc_tpb_rec_version"};
}

void TDbTest::TearDown() {
  // Both transactions were built on *Conn, so they go first.
  WriteTrans.reset();
  ReadTrans.reset();
  // Conn is null or unconnected if SetUp failed early.
  if (Conn && Conn->Connected()) Conn->DropDatabase();
  Conn.reset();
}

void TDbTest::Exec(const std::string& Sql) {
  Conn->ExecuteDirect(Sql);
}

std::unique_ptr<TFbConnection> TDbTest::Attach() const {
  auto C = std::make_unique<TFbConnection>(Client());
  C->DatabaseName = Path;
  C->Open();
  return C;
}

} // namespace kx::test
