// Databases built once per test run and copied for each test. Building a
// design's database takes seconds (more under the sanitizers), and every
// suite of a test program runs as a process of its own: the first process
// that needs a design's database builds it into the run's scratch folder
// (KX_TEST_TMP) under a lock that the others wait on, and every test takes a
// copy of that file. The builder has detached from the file before it is
// renamed into place, so a copy is only ever taken of a file no process has
// open, as the embedded engine needs.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kx::test {

namespace built_detail {

namespace fs = std::filesystem;

inline std::string Stat(const fs::path& P) {
  struct stat S {};
  if (::stat(P.c_str(), &S) != 0) return "-";
  return std::to_string(S.st_size) + ":" + std::to_string(S.st_mtim.tv_sec) + "." +
         std::to_string(S.st_mtim.tv_nsec);
}

// What the build depends on: this test program (its builder code and the
// edits it makes) and every file of the folders.
inline std::string Identity(const std::vector<std::string>& Folders) {
  std::string Id = Stat("/proc/self/exe");
  for (const std::string& F : Folders) {
    std::vector<std::string> Files;
    for (const auto& E : fs::recursive_directory_iterator(F))
      if (E.is_regular_file())
        Files.push_back(fs::relative(E.path(), F).string() + "=" + Stat(E.path()));
    std::sort(Files.begin(), Files.end());
    Id += '|';
    Id += fs::absolute(F).lexically_normal().string();
    for (const std::string& S : Files) {
      Id += ';';
      Id += S;
    }
  }
  return Id;
}

// Whether this process still holds Path open.
inline bool HeldOpen(const fs::path& Path) {
  std::error_code Ec;
  const fs::path Want = fs::canonical(Path, Ec);
  if (Ec) return false;
  for (const auto& E : fs::directory_iterator("/proc/self/fd", Ec)) {
    std::error_code LinkEc;
    if (fs::read_symlink(E.path(), LinkEc) == Want) return true;
  }
  return false;
}

struct TLock {
  explicit TLock(const std::string& Path) : Fd(::open(Path.c_str(), O_CREAT | O_RDWR, 0644)) {
    if (Fd < 0 || ::flock(Fd, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + Path);
  }
  ~TLock() { ::close(Fd); }
  TLock(const TLock&) = delete;
  TLock& operator=(const TLock&) = delete;
  int Fd;
};

} // namespace built_detail

// Copies to Target (an old file there is replaced) the database that
// Build(path) makes, built once per run for Name and the contents of Folders
// (the design folders Build reads). Name tells apart the builds of one
// program that read the same folders, e.g. a design changed in code.
inline void CopyOfBuilt(const std::string& Name, const std::vector<std::string>& Folders,
                        const std::string& Target,
                        const std::function<void(const std::string& Path)>& Build) {
  namespace fs = std::filesystem;
  const char* Env = std::getenv("KX_TEST_TMP");
  const fs::path Dir = fs::path(Env && *Env ? Env : "/tmp/kx-test-data") / "built";
  fs::create_directories(Dir);
  std::string Stem = Name;
  for (char& C : Stem)
    if (!std::isalnum(static_cast<unsigned char>(C))) C = '-';
  char Hash[17];
  std::snprintf(Hash, sizeof Hash, "%016zx",
                std::hash<std::string>{}(Name + "\n" + built_detail::Identity(Folders)));
  const fs::path Built = Dir / (Stem + "-" + Hash + ".fdb");
  if (!fs::exists(Built)) {
    built_detail::TLock Lock((Dir / (Stem + "-" + Hash + ".lock")).string());
    if (!fs::exists(Built)) {
      const fs::path Temp = Dir / (Stem + "-" + Hash + "-" + std::to_string(::getpid()) + ".fdb");
      fs::remove(Temp);
      try {
        Build(Temp.string());
      } catch (...) {
        fs::remove(Temp);
        throw;
      }
      if (built_detail::HeldOpen(Temp))
        throw std::runtime_error(Temp.string() + " is still open after its build");
      fs::rename(Temp, Built);
    }
  }
  fs::copy_file(Built, Target, fs::copy_options::overwrite_existing);
}

} // namespace kx::test
