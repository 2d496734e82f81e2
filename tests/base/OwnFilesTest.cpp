// The files the server writes into (log, pid file) are opened only as
// regular files of one link that belong to the server's user, never
// through a link: whatever was planted in their place is left as it is.
#include "ScratchDir.h"

#include "base/OwnFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace kx {
namespace {

namespace fs = std::filesystem;

TEST(OwnFiles, OnlyARegularFileOfOneLinkOfTheServersUserIsOpened) {
  test::TScratchDir Tmp("ownfiles");
  const std::string Victim = Tmp.Write("victim.txt", "precious\n");
  const struct {
    const char* Name;
    std::function<void(const std::string& Path)> Plant; // makes Path
    const char* Problem; // "" when it opens; else a part of the reason
    bool Created;
    bool NeedsRoot; // to give the file to another user
  } Rows[] = {
      {"Missing", [](const std::string&) {}, "", true, false},
      {"Regular",
       [&](const std::string& P) { Tmp.Write(fs::path(P).filename().string(), "old\n"); }, "",
       false, false},
      {"SymbolicLinkToAFile", [&](const std::string& P) { fs::create_symlink(Victim, P); },
       " is a symbolic link; it must be a file", false, false},
      {"DanglingSymbolicLink",
       [&](const std::string& P) { fs::create_symlink(Tmp.File("nowhere.txt"), P); },
       " is a symbolic link; it must be a file", false, false},
      {"HardLinkToAFile", [&](const std::string& P) { fs::create_hard_link(Victim, P); },
       " has 2 links (a hard link to another file?); it must have one", false, false},
      {"Directory", [](const std::string& P) { fs::create_directory(P); }, "Is a directory", false,
       false},
      {"Fifo", [](const std::string& P) { ::mkfifo(P.c_str(), 0600); }, "No such device or address",
       false, false},
      {"AnotherUsersFile",
       [&](const std::string& P) {
         Tmp.Write(fs::path(P).filename().string(), "old\n");
         ASSERT_EQ(::chown(P.c_str(), 65534, 65534), 0);
       },
       " belongs to the user with id 65534, not to the server's user (id 0)", false, true},
  };
  for (const auto& R : Rows) {
    SCOPED_TRACE(R.Name);
    if (R.NeedsRoot && ::geteuid() != 0) continue;
    const std::string Path = Tmp.File(std::string(R.Name) + ".log");
    R.Plant(Path);
    TOwnFile F = OpenOwnFile(Path, O_WRONLY | O_APPEND, 0640, "the log file");
    if (*R.Problem == 0) {
      EXPECT_TRUE(F.Fd);
      EXPECT_EQ(F.Problem, "");
      EXPECT_EQ(F.Created, R.Created);
      EXPECT_EQ(::write(F.Fd.Get(), "x\n", 2), 2);
      continue;
    }
    EXPECT_FALSE(F.Fd);
    EXPECT_NE(F.Problem.find(R.Problem), std::string::npos) << F.Problem;
    EXPECT_NE(F.Problem.find(Path), std::string::npos) << "the reason names the file";
    EXPECT_EQ(test::TScratchDir::Read(Victim), "precious\n");
    EXPECT_FALSE(fs::exists(Tmp.File("nowhere.txt")));
  }
}

} // namespace
} // namespace kx
