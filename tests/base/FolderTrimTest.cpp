// Trimming a folder of generated files to a size: which files go, in which
// order, and what stays.
#include "base/FolderTrim.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace kx {
namespace {

namespace fs = std::filesystem;

// One file to create before the trim. Name is relative to the scratch folder and may hold
// subfolders, as in "d1/old". Size is in bytes, and a larger AgeMinutes means an older file.
struct TFile {
  const char* Name;
  size_t Size;
  int AgeMinutes;
};

// Left is compared with a sorted listing, so it must be written in sorted order. It names
// surviving folders too: in EveryLevelCounts "d1" goes with its only file while "d2" stays.
// Removed is in bytes, not files.
struct TTrimCase {
  const char* Name;
  std::vector<TFile> Files;
  uintmax_t Limit;
  const char* Keep; // "" for none
  std::vector<std::string> Left;
  uintmax_t Removed;
};

class FolderTrim : public ::testing::TestWithParam<TTrimCase> {};

TEST_P(FolderTrim, RemovesTheOldestFirst) {
  const TTrimCase& C = GetParam();
  test::TScratchDir Tmp(std::string("trim-") + C.Name);
  // Taken once, so that all ages count back from the same moment.
  const auto Now = fs::file_time_type::clock::now();
  for (const TFile& F : C.Files) {
    const std::string P = Tmp.Write(F.Name, std::string(F.Size, 'x'));
    // Files written in one loop would have nearly equal times, so the age order has to be set by
    // hand.
    fs::last_write_time(P, Now - std::chrono::minutes(F.AgeMinutes));
  }
  const std::string Keep = *C.Keep ? Tmp.File(C.Keep) : std::string();
  // With three 10-byte files and a limit of 15, the total goes from 30 to 20 to 10 and the result
  // is 20.
  EXPECT_EQ(TrimFolderToSize(Tmp.Dir(), C.Limit, Keep), C.Removed);
  std::vector<std::string> Left;
  for (fs::recursive_directory_iterator It(Tmp.Dir()), End; It != End; ++It)
    Left.push_back(fs::relative(It->path(), Tmp.Dir()).string());
  // The directory iterator gives entries in no fixed order.
  std::sort(Left.begin(), Left.end());
  EXPECT_EQ(Left, C.Left);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderTrim,
    ::testing::Values(
        TTrimCase{"UnderTheLimitNothingGoes", {{"a", 10, 3}, {"b", 10, 1}}, 20, "", {"a", "b"}, 0},
        TTrimCase{"OldestGoesFirst",
                  {{"new", 10, 1}, {"old", 10, 9}, {"mid", 10, 5}},
                  20,
                  "",
                  {"mid", "new"},
                  10},
        TTrimCase{"AsManyAsNeeded",
                  {{"new", 10, 1}, {"old", 10, 9}, {"mid", 10, 5}},
                  15,
                  "",
                  {"new"},
                  20},
        TTrimCase{"EveryLevelCounts",
                  {{"d1/old", 10, 9}, {"d2/new", 10, 1}, {"top", 10, 5}},
                  20,
                  "",
                  {"d2", "d2/new", "top"},
                  10},
        TTrimCase{"TheKeptFileStaysWhenItAloneIsTooLarge",
                  {{"old", 10, 9}, {"d/just-written", 50, 0}},
                  20,
                  "d/just-written",
                  {"d", "d/just-written"},
                  10},
        TTrimCase{"TheKeptFileStaysThoughItIsTheOldest",
                  {{"kept", 10, 9}, {"other", 10, 1}},
                  15,
                  "kept",
                  {"kept"},
                  10}),
    [](const ::testing::TestParamInfo<TTrimCase>& I) { return std::string(I.param.Name); });

// The result is 0 bytes removed and no exception.
TEST(FolderTrimMissing, AMissingFolderIsNoError) {
  EXPECT_EQ(TrimFolderToSize("/nonexistent/kx-trim/", 0), 0u);
}

} // namespace
} // namespace kx
