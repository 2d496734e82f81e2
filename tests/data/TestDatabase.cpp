#include "data/TestDatabase.h"

#include "base/AppPaths.h"
#include "data/AppDatabaseBuilder.h"
#include "data/DBEngine.h"
#include "db/FbClient.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

namespace kx::test {

namespace fs = std::filesystem;

const std::string& ScratchDir() {
  static const std::string Dir = [] {
    const char* Env = std::getenv("KX_TEST_TMP");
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

// Each test case runs in its own process, and building a fixture database
// takes seconds; so a built database is kept beside the scratch folders and
// copied. Its name carries what it was built from: the fixture folder, the
// newest file in it and the test program, whose build holds the builder.
std::string CachedDatabaseName(const std::string& Folder, const std::string& Stem) {
  fs::file_time_type Newest = fs::last_write_time(fs::read_symlink("/proc/self/exe"));
  for (const auto& E : fs::recursive_directory_iterator(Folder))
    Newest = std::max(Newest, E.last_write_time());
  std::string Key = Folder + "|" + fs::read_symlink("/proc/self/exe").string() + "|" +
                    std::to_string(Newest.time_since_epoch().count());
  return Stem + "-" + std::to_string(std::hash<std::string>{}(Key)) + ".fdb";
}

} // namespace

std::string BuildDatabaseFrom(const std::string& Folder, const std::string& Stem) {
  static int Counter = 0;
  std::string Path = ScratchDir() + "/" + Stem + "-" + std::to_string(++Counter) + ".fdb";
  fs::remove(Path);
  const char* Env = std::getenv("KX_TEST_TMP");
  std::string CacheDir = std::string(Env && *Env ? Env : "/tmp/kx-test-data") + "/built";
  fs::create_directories(CacheDir);
  std::string Cached = CacheDir + "/" + CachedDatabaseName(Folder, Stem);
  // One process builds, the others wait for it on the lock.
  int Lock = open((Cached + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  if (Lock < 0 || flock(Lock, LOCK_EX) != 0) throw std::runtime_error("Cannot lock " + Cached);
  try {
    if (!fs::exists(Cached)) {
      std::string Part = Cached + ".part";
      fs::remove(Part);
      TAppDatabaseBuilder B(Client(), Folder);
      B.Build(Part);
      fs::rename(Part, Cached);
    }
  } catch (...) {
    close(Lock);
    throw;
  }
  close(Lock);
  Client(); // the engine's environment, as a build would have set it
  fs::copy_file(Cached, Path);
  return Path;
}

std::string BuildTestDatabase(const std::string& Fixture) {
  return BuildDatabaseFrom(std::string(KX_TEST_DATA_DIR) + "/" + Fixture, Fixture);
}

TScratchAppDir::TScratchAppDir(const std::string& Prefix) {
  static int Counter = 0;
  Dir = ScratchDir() + "/" + Prefix + std::to_string(++Counter) + "/";
  fs::create_directories(Dir);
  SetAppDir(Dir);
}

TScratchAppDir::~TScratchAppDir() {
  SetAppDir("");
}

} // namespace kx::test
