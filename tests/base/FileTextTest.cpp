// The one whole-file reader. Before it, five copies read files with five kinds
// of error handling; the rows below are the cases where they differed. A
// missing file failed in all of them (the designer tool threw, the script tool
// and the translations gave up, the configuration logged). A folder or a read
// that failed half-way gave an empty or short text as if all was well in the
// script tool, the designer tool and the translations, while the configuration
// logged it: the configuration's way won, since a text cut short is read as a
// wrong design or script with no hint why.
#include "ScratchDir.h"

#include "base/Exceptions.h"
#include "base/FileText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>

namespace kx {
namespace {

struct TReadCase {
  const char* Name;
  // Makes what the row reads inside the scratch folder and gives its path.
  std::function<std::string(const test::TScratchDir&)> Make;
  int Error;              // expected errno, 0: read
  std::string Text;       // expected bytes when read
  const char* MessageEnd; // expected end of Message() after the quoted path
};

std::string Big() {
  std::string S;
  for (int I = 0; I < 50000; ++I)
    S += char('a' + I % 26) + std::string(1, char(I % 251));
  return S;
}

const TReadCase ReadCases[] = {
    {"EmptyFile", [](const test::TScratchDir& D) { return D.Write("empty", ""); }, 0, "", ""},
    {"BytesKeptExactly",
     [](const test::TScratchDir& D) { return D.Write("bytes", std::string("a\0b\r\n\xff", 6)); }, 0,
     std::string("a\0b\r\n\xff", 6), ""},
    {"LongerThanOneRead", [](const test::TScratchDir& D) { return D.Write("big", Big()); }, 0,
     Big(), ""},
    {"MissingFile", [](const test::TScratchDir& D) { return D.File("none.txt"); }, ENOENT, "",
     "\": No such file or directory"},
    {"FileUsedAsFolder",
     [](const test::TScratchDir& D) { return D.Write("plain", "x") + "/inner"; }, ENOTDIR, "",
     "\": Not a directory"},
    {"FolderIsNoText",
     [](const test::TScratchDir& D) {
       std::filesystem::create_directories(D.File("folder"));
       return D.File("folder");
     },
     EISDIR, "", "\": Is a directory"},
};

class FileTextRead : public ::testing::TestWithParam<TReadCase> {};

TEST_P(FileTextRead, GivesTheBytesOrTheErrorNamingTheFile) {
  const TReadCase& C = GetParam();
  test::TScratchDir Dir{"filetext"};
  const std::string Path = C.Make(Dir);
  TFileText R = TFileText::Read(Path);
  EXPECT_EQ(bool(R), C.Error == 0);
  EXPECT_EQ(R.Error(), C.Error);
  EXPECT_EQ(R.Path(), Path);
  EXPECT_EQ(R.Text(), C.Text);
  if (C.Error == 0) {
    EXPECT_EQ(R.Message(), "");
    EXPECT_EQ(ReadFileText(Path), C.Text);
    return;
  }
  // Opening fails for a missing path; a folder opens and fails on reading.
  const std::string Verb = C.Error == EISDIR ? "Cannot read file \"" : "Cannot open file \"";
  EXPECT_EQ(R.Message(), Verb + Path + C.MessageEnd);
  try {
    ReadFileText(Path);
    ADD_FAILURE() << "no exception for " << Path;
  } catch (const EFOpenError& E) {
    EXPECT_EQ(E.Message(), R.Message());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FileTextRead, ::testing::ValuesIn(ReadCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
} // namespace kx
