// Page templates are kept in memory between pages: a template edited on disk
// is read anew, whether it grew, was replaced by another file of the same
// size, or was written over in place at the same size a moment later.
#include "render/PageTemplates.h"
#include "base/AppPaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

namespace kx {
namespace {

namespace fs = std::filesystem;

class PageTemplateFiles : public ::testing::Test {
protected:
  void SetUp() override {
    const char* Tmp = std::getenv("KX_TEST_TMP");
    Dir = fs::path(Tmp && *Tmp ? Tmp : fs::temp_directory_path().string()) /
          ("page-templates-" + std::to_string(::getpid()));
    fs::remove_all(Dir);
    fs::create_directories(Dir / "html");
    SetAppDir(Dir.string());
  }
  void TearDown() override {
    SetAppDir("");
    std::error_code Ec;
    fs::remove_all(Dir, Ec);
  }
  void Write(const fs::path& Path, const std::string& Text) {
    std::ofstream(Path, std::ios::binary | std::ios::trunc) << Text;
  }
  fs::path Dir;
};

TEST_F(PageTemplateFiles, AnEditedTemplateIsReadAnew) {
  const fs::path T = Dir / "html" / "page.html";
  struct {
    const char* Name;
    std::function<void()> Edit;
    const char* Expected;
  } Cases[] = {
      {"FirstRead", [] {}, "one [x]=1\n"},
      {"ReadAgainUnchanged", [] {}, "one [x]=1\n"},
      {"GrownInPlace", [&] { Write(T, "three [x]"); }, "three [x]=1\n"},
      {"SameSizeInPlace", [&] { Write(T, "THREE [x]"); }, "THREE [x]=1\n"},
      {"ReplacedBySameSize",
       [&] {
         Write(Dir / "html" / "new.html", "tHREE [x]");
         fs::rename(Dir / "html" / "new.html", T);
       },
       "tHREE [x]=1\n"},
  };
  Write(T, "one [x]");
  for (auto& C : Cases) {
    C.Edit();
    EXPECT_EQ(FillTemplate("page.html", {{"[x]", "[x]=1"}}), C.Expected) << C.Name;
  }
  fs::remove(T);
  EXPECT_ANY_THROW(FillTemplate("page.html", {})) << "a template gone raises its file error";
}

} // namespace
} // namespace kx
