/*
 * Supplies tests with database files and application folders, all inside one scratch folder per
 * process. Everything starts from ScratchDir, which Client calls before loading the library.
 * BuildDatabaseFrom copies a built file and passes Build as the way to make it, while
 * BuildTestDatabaseAfresh runs Build directly.
 */
#include "data/TestDatabase.h"

#include "BuiltDatabases.h"
#include "base/AppPaths.h"
#include "data/AppDatabaseBuilder.h"
#include "data/DBEngine.h"
#include "db/FbClient.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace kx::test {

namespace fs = std::filesystem;

const std::string& ScratchDir() {
  static const std::string Dir = [] {
    const char* Env = std::getenv("KX_TEST_TMP");
    // An empty variable counts as unset. The process id keeps programs running in parallel apart:
    // /t and process 42 give /t/data-42.
    std::string D =
        std::string(Env && *Env ? Env : "/tmp/kx-test-data") + "/data-" + std::to_string(getpid());
    fs::create_directories(D + "/fb-lock");
    fs::create_directories(D + "/fb-tmp");
    // Read by the embedded engine when it starts, so set before the load.
    setenv("FIREBIRD_LOCK", (D + "/fb-lock").c_str(), 1);
    setenv("FIREBIRD_TMP", (D + "/fb-tmp").c_str(), 1);
    return D;
  }();
  return Dir;
}

std::shared_ptr<TFbClient> Client() {
  static std::shared_ptr<TFbClient> C = [] {
    ScratchDir();
    const char* Env = std::getenv("KX_FBCLIENT");
    auto L = TFbClient::Load(Env && *Env ? Env : "libfbclient.so.2");
    SetDBClient(L);
    return L;
  }();
  return C;
}

namespace {

std::string NewPath(const std::string& Stem) {
  static int Counter = 0;
  std::string Path = ScratchDir() + "/" + Stem + "-" + std::to_string(++Counter) + ".fdb";
  // Process ids recur, so an earlier run may have left a file of this name. The counter is shared
  // by all stems: store-1.fdb, then other-2.fdb.
  fs::remove(Path);
  return Path;
}

void Build(const std::string& Folder, const std::string& Path) {
  TAppDatabaseBuilder B(Client(), Folder);
  B.Build(Path);
}

} // namespace

std::string BuildDatabaseFrom(const std::string& Folder, const std::string& Stem) {
  std::string Path = NewPath(Stem);
  // Loads the client even when the copy needs no build.
  Client();
  CopyOfBuilt("design", {Folder}, Path, [&](const std::string& P) { Build(Folder, P); });
  return Path;
}

std::string BuildTestDatabase(const std::string& Fixture) {
  return BuildDatabaseFrom(std::string(KX_TEST_DATA_DIR) + "/" + Fixture, Fixture);
}

std::string BuildTestDatabaseAfresh(const std::string& Fixture) {
  std::string Path = NewPath(Fixture);
  Build(std::string(KX_TEST_DATA_DIR) + "/" + Fixture, Path);
  return Path;
}

TScratchAppDir::TScratchAppDir(const std::string& Prefix) {
  static int Counter = 0;
  Dir = ScratchDir() + "/" + Prefix + std::to_string(++Counter) + "/";
  fs::create_directories(Dir);
  SetAppDir(Dir);
}

TScratchAppDir::~TScratchAppDir() {
  // Clears the setting instead of restoring an earlier folder, so these objects must not be
  // nested. The folder stays on disk.
  SetAppDir("");
}

} // namespace kx::test
