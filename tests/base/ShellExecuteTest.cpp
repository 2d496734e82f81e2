// Starting programs for scripts: the split of a parameter text, the exit
// status as the answer, the working directory of the child only, and a
// child that inherits neither the server's signal settings nor its open
// descriptors.
#include "base/ShellExecute.h"

#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <map>
#include <pthread.h>
#include <sstream>
#include <unistd.h>

namespace kx::test {
namespace {

std::string ReadAll(const std::string& Path) {
  std::ifstream In(Path);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

TEST(ShellExecute, SplitsParameterTexts) {
  struct {
    const char* Name;
    const char* Text;
    std::vector<std::string> Items;
  } Cases[] = {
      {"BlanksAndAQuotedItem", "-a  \"b c\" d", {"-a", "b c", "d"}},
      {"Unterminated", "\"unterminated", {}},
      {"UnterminatedAfterAnItem", "x \"y z", {"x"}},
      {"OnlyBlanks", "   ", {}},
      {"Empty", "", {}},
      {"AQuoteEndsAnItemInside", "a\"b\" c", {"a\"b\"", "c"}},
      {"TextRightAfterAClosingQuote", "\"b\"c", {"b", "c"}},
      {"AnEmptyQuotedItem", "x \"\" y", {"x", "", "y"}},
      {"ShellCharactersAreText", "; rm -rf $HOME | `x`", {";", "rm", "-rf", "$HOME", "|", "`x`"}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(SplitCommandParams(C.Text), C.Items);
  }
}

TEST(ShellExecute, StripsOnePairOfQuotes) {
  EXPECT_EQ(StripQuotes("\"true\""), "true");
  EXPECT_EQ(StripQuotes("\"\"a\"\""), "\"a\"");
  EXPECT_EQ(StripQuotes("\"half"), "\"half");
  EXPECT_EQ(StripQuotes("\""), "\"");
}

TEST(ShellExecute, AnswersByTheExitStatus) {
  struct {
    const char* Name;
    const char* Program;
    const char* Params;
    bool Result;
  } Cases[] = {
      {"True", "true", "", true},
      {"False", "false", "", false},
      {"Missing", "/no/such/program", "", false},
      {"QuotedName", "\"true\"", "", true},
      {"ArgumentsReachIt", "sh", "-c \"exit 0\"", true},
      {"ExitStatusThree", "sh", "-c \"exit 3\"", false},
      {"KilledBySignal", "sh", "-c \"kill -9 $$\"", false},
      {"EmptyName", "", "", false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(ShellExecute("open", C.Program, C.Params, "", 1), C.Result);
  }
}

TEST(ShellExecute, RunsInTheWorkingDirectoryOnly) {
  TScratchDir Dir("shellexec");
  char Before[4096];
  ASSERT_NE(getcwd(Before, sizeof Before), nullptr);
  EXPECT_TRUE(ShellExecute("", "sh", "-c \"pwd > here.txt\"", Dir.Dir(), 0));
  char After[4096];
  ASSERT_NE(getcwd(After, sizeof After), nullptr);
  EXPECT_EQ(std::string(After), std::string(Before));
  EXPECT_EQ(ReadAll(Dir.File("here.txt")), std::filesystem::canonical(Dir.Dir()).string() + "\n");
  EXPECT_FALSE(ShellExecute("", "true", "", Dir.File("missing"), 0));
}

TEST(ShellExecute, TheChildInheritsNoSignalsAndNoDescriptors) {
  TScratchDir Dir("shellexec-child");
  // As the server runs: its stop signals blocked, SIGPIPE ignored, files open.
  sigset_t Stop, Old;
  sigemptyset(&Stop);
  sigaddset(&Stop, SIGTERM);
  sigaddset(&Stop, SIGINT);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &Stop, &Old), 0);
  struct sigaction Ignore {
  }, OldPipe{};
  Ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &Ignore, &OldPipe);
  int Held = fcntl(open("/dev/null", O_RDONLY), F_DUPFD, 200); // no close-on-exec
  ASSERT_GE(Held, 200);

  // cp copies its own status (a shell would clear its mask itself); the
  // shell lists its descriptors.
  EXPECT_TRUE(ShellExecute("", "cp", "/proc/self/status status.txt", Dir.Dir(), 0));
  EXPECT_TRUE(ShellExecute("", "sh", "-c \"ls /proc/$$/fd > fds.txt; true\"", Dir.Dir(), 0));

  close(Held);
  sigaction(SIGPIPE, &OldPipe, nullptr);
  pthread_sigmask(SIG_SETMASK, &Old, nullptr);
  std::istringstream Status(ReadAll(Dir.File("status.txt")));
  std::map<std::string, uint64_t> Masks;
  for (std::string Line; std::getline(Status, Line);)
    for (const char* Name : {"SigBlk:", "SigIgn:"})
      if (Line.rfind(Name, 0) == 0) Masks[Name] = std::stoull(Line.substr(7), nullptr, 16);
  ASSERT_EQ(Masks.size(), 2u);
  EXPECT_EQ(Masks["SigBlk:"], 0u);
  // Signals 32 and 33 belong to the C library, which keeps them ignored
  // across a spawn; every other one has its default.
  EXPECT_EQ(Masks["SigIgn:"] & ~((uint64_t(1) << 31) | (uint64_t(1) << 32)), 0u);
  // Beyond the three standard streams only the shell's own descriptor
  // (dash keeps 10) may be open.
  std::istringstream Fds(ReadAll(Dir.File("fds.txt")));
  std::vector<int> Extra;
  for (int Fd; Fds >> Fd;)
    if (Fd > 2 && Fd != 10) Extra.push_back(Fd);
  EXPECT_EQ(Extra, std::vector<int>{});
}

} // namespace
} // namespace kx::test
