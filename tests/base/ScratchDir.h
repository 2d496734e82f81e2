// A fresh scratch folder per test under KX_TEST_TMP (or the system's temp
// folder), removed when the test ends.
#pragma once

#include "base/FileText.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace kx::test {

class TScratchDir {
public:
  explicit TScratchDir(const std::string& Name) {
    const char* Root = std::getenv("KX_TEST_TMP");
    std::filesystem::path Base = Root && *Root ? Root : std::filesystem::temp_directory_path();
    FPath = Base / ("common-" + Name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(FPath);
    std::filesystem::create_directories(FPath);
  }
  ~TScratchDir() {
    std::error_code Ec;
    std::filesystem::remove_all(FPath, Ec);
  }
  // The folder with a trailing "/".
  std::string Dir() const { return FPath.string() + "/"; }
  std::string File(const std::string& Name) const { return (FPath / Name).string(); }
  std::string Write(const std::string& Name, const std::string& Text) const {
    std::string P = File(Name);
    std::filesystem::create_directories(std::filesystem::path(P).parent_path());
    std::ofstream(P, std::ios::binary) << Text;
    return P;
  }
  // The file's text; empty when it is missing (a log nothing was written to).
  static std::string Read(const std::string& Path) { return TFileText::Read(Path).Text(); }

private:
  std::filesystem::path FPath;
};

} // namespace kx::test
