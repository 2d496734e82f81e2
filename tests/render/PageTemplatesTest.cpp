// Page templates are kept in memory between pages: a template edited on disk
// is read anew, whether it grew, was replaced by another file of the same
// size, or was written over in place at the same size a moment later. The
// server looks at the file at most once a second, so an edit shows within
// that second: each case waits for it, as long as a loaded machine may take.
#include "render/PageTemplates.h"
#include "TestWaits.h"
#include "base/AppPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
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

// What FillTemplate makes of Name once it says Expected, or what it said
// last when that did not come within the wait (the cache's second is far
// inside it).
std::string FilledOnceIt(const std::string& Name, const std::string& Expected) {
  const auto End = std::chrono::steady_clock::now() + kx::test::Scaled(std::chrono::seconds(10));
  for (;;) {
    std::string Text = FillTemplate(Name, {{"[x]", "[x]=1"}});
    if (Text == Expected || std::chrono::steady_clock::now() >= End) return Text;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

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
    EXPECT_EQ(FilledOnceIt("page.html", C.Expected), C.Expected) << C.Name;
  }
  fs::remove(T);
  // Within the second the text read last may still answer.
  const auto End = std::chrono::steady_clock::now() + kx::test::Scaled(std::chrono::seconds(10));
  bool Raised = false;
  while (!Raised && std::chrono::steady_clock::now() < End) {
    try {
      FillTemplate("page.html", {});
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } catch (const std::exception&) {
      Raised = true;
    }
  }
  EXPECT_TRUE(Raised) << "a template gone raises its file error";
}

// A template the cache trusts (its file older than the clock's grain) is
// looked at once a second: an edit in place at the same size, the change a
// stat shows least, is still read within that second.
TEST_F(PageTemplateFiles, ASettledTemplateIsReadAnewAfterItsSecond) {
  const fs::path T = Dir / "html" / "settled.html";
  Write(T, "four [x]");
  struct stat St {};
  ASSERT_EQ(::stat(T.c_str(), &St), 0);
  // Until its times are older than the cache's grain, every page reads it.
  const auto Settled =
      std::chrono::steady_clock::now() + kx::test::Scaled(std::chrono::seconds(10));
  while (std::max(St.st_mtime, St.st_ctime) + 2 >= ::time(nullptr) &&
         std::chrono::steady_clock::now() < Settled)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_LT(std::max(St.st_mtime, St.st_ctime) + 2, ::time(nullptr));
  EXPECT_EQ(FillTemplate("settled.html", {{"[x]", "[x]=1"}}), "four [x]=1\n");
  Write(T, "FOUR [x]");
  EXPECT_EQ(FilledOnceIt("settled.html", "FOUR [x]=1\n"), "FOUR [x]=1\n");
}

} // namespace
} // namespace kx
