/*
 * Checks the log of the process from the text of one line to the file it ends up in. LogLineText
 * builds the line from time and message and escapes control characters, LogClientText shortens
 * long texts, and WriteLog appends to the file named by SetFileName. WriteLog swallows its
 * failures, so the tests read the file back or ask Check for the reason. DebugLog writes to the
 * same log only in debug mode, while DebugFile writes to a file of its own and raises on failure.
 */
#include "ScratchDir.h"
#include "ServerFormats.h"

#include "base/AppSettings.h"
#include "base/DateUtils.h"
#include "base/Exceptions.h"
#include "base/FormatSettings.h"
#include "base/Logger.h"
#include "base/Variant.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>

namespace kx {
namespace {

// The logger and the settings are shared by the whole process, so TearDown takes the file name and
// the debug mode back. It runs before the members are destroyed, so the logger has let go of the
// path by then.
class LoggerTest : public ::testing::Test {
protected:
  void SetUp() override { Logger().SetFileName(LogFile); }
  void TearDown() override {
    Logger().SetFileName("");
    AppSettings().DebugMode = false;
  }
  std::string Log() const { return test::TScratchDir::Read(LogFile); }
  test::TServerFormats Formats;
  test::TScratchDir Tmp{"logger"};
  // Built from Tmp, so it must stay declared after it.
  std::string LogFile = Tmp.File("kxwebsrv.log");
};

// At exactly midnight the time is left out and the date is followed by the message. An empty
// message still leaves the blank after the time.
TEST_F(LoggerTest, LineFormat) {
  struct Case {
    TDateTime D;
    std::string Msg, Line;
  } Cases[] = {
      {EncodeDateTime(2024, 5, 14, 13, 7, 45, 0), "Daemon start",
       "14.05.2024 13:07:45 Daemon start\n"},
      {EncodeDate(2024, 5, 14), "midnight", "14.05.2024 midnight\n"},
      {EncodeDateTime(2024, 5, 14, 0, 0, 1, 0), "", "14.05.2024 00:00:01 \n"},
      {EncodeDateTime(2025, 1, 5, 9, 0, 0, 0), "Ж", "05.01.2025 09:00:00 Ж\n"},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(LogLineText(C.D, C.Msg), C.Line);
}

// CR and LF become \r and \n, other control characters \x with two uppercase hexadecimal digits. A
// message that holds what looks like a second entry therefore stays inside its own line.
TEST_F(LoggerTest, ControlCharactersAreEscapedSoOneEntryIsOneLine) {
  const TDateTime D = EncodeDateTime(2024, 5, 14, 13, 7, 45, 0);
  struct Case {
    std::string Msg, Line;
  } Cases[] = {
      {"a\r\nb", "a\\r\\nb"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"tab\tbell\a\x1b\x7f", "tab\\x09bell\\x07\\x1B\\x7F"},
      {"x\n14.05.2024 13:07:46 MainServer error: forged",
       "x\\n14.05.2024 13:07:46 MainServer error: forged"},
      {"Ж\\n stays", "Ж\\n stays"}, // a backslash of the text is the text's
      // Whole UTF-8: what is no text of it is written as its bytes.
      {"f201=\xFF"
       "ab\xC3",
       "f201=\\xFFab\\xC3"},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(LogLineText(D, C.Msg), "14.05.2024 13:07:45 " + C.Line + "\n") << C.Line;
  WriteLog("one\ntwo\r\0three");
  std::string L = Log();
  // The one line feed is the end of the entry.
  EXPECT_EQ(std::count(L.begin(), L.end(), '\n'), 1) << L;
}

// The dots come on top of the 256 bytes, so a result can be 259 bytes long; a text of exactly 256
// bytes stays as it is. When a character crosses the limit, the cut moves back to its start, here
// to 255 bytes.
TEST_F(LoggerTest, ClientTextIsCutTo256Bytes) {
  struct Case {
    std::string Text, Logged;
  } Cases[] = {
      {"", ""},
      {std::string(256, 'a'), std::string(256, 'a')},
      {std::string(257, 'a'), std::string(256, 'a') + "..."},
      {std::string(60000, 'a'), std::string(256, 'a') + "..."},
      // Not inside a character: "Ж" is two bytes, the 256th and 257th.
      {std::string(255, 'a') + "Ж" + "b", std::string(255, 'a') + "..."},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(LogClientText(C.Text), C.Logged) << C.Text.size();
}

TEST_F(LoggerTest, AppendsLinesAndCreatesTheFileWithMode0640) {
  WriteLog("one");
  WriteLog("");
  std::string L = Log();
  // "dd.mm.yyyy hh:nn:ss " or, at exactly midnight, "dd.mm.yyyy ".
  auto IsLine = [](std::string_view Line, std::string_view Msg) {
    // The date takes ten characters and a blank, so the rest starts at position 11.
    if (Line.size() < 11 || Line[2] != '.' || Line[5] != '.' || Line[10] != ' ') return false;
    std::string_view Rest = Line.substr(11);
    // The time and its blank are nine characters. They are skipped only when the colons are there,
    // so a line written at midnight passes too.
    if (Rest.size() >= 9 + Msg.size() && Rest[2] == ':' && Rest[5] == ':' && Rest[8] == ' ')
      Rest = Rest.substr(9);
    return Rest == Msg;
  };
  size_t Eol = L.find('\n');
  ASSERT_NE(Eol, std::string::npos);
  EXPECT_TRUE(IsLine(std::string_view(L).substr(0, Eol), "one")) << L;
  // The length leaves out the final line feed. With times in both lines Eol is 23 and the size 45,
  // so 45 - 23 - 2 = 20 characters are left: date, time and blank.
  EXPECT_TRUE(IsLine(std::string_view(L).substr(Eol + 1, L.size() - Eol - 2), "")) << L;
  EXPECT_EQ(L.back(), '\n');
  struct stat St {};
  ASSERT_EQ(::stat(LogFile.c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777 & ~0640u, 0u); // never more than 0640 (the umask may take more)
  // A logger that went on writing to the removed file would lose the next line.
  std::remove(LogFile.c_str());              // a deleted log is created again
  WriteLog("again");
  EXPECT_NE(Log().find("again"), std::string::npos);
}

// Each line must end in a blank and 500 times "x". A line broken into by another thread would have
// other characters there or a different length, and the total must be 4 * 50 = 200.
TEST_F(LoggerTest, LinesOfManyThreadsNeverInterleave) {
  const std::string Msg(500, 'x');
  std::vector<std::thread> Threads;
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back([&] {
      for (int I = 0; I < 50; ++I)
        WriteLog(Msg);
    });
  for (auto& T : Threads)
    T.join();
  std::string L = Log();
  size_t Lines = 0;
  for (size_t Pos = 0; Pos < L.size(); ++Lines) {
    size_t Eol = L.find('\n', Pos);
    ASSERT_NE(Eol, std::string::npos);
    EXPECT_EQ(L.substr(Eol - Msg.size() - 1, Msg.size() + 1), " " + Msg);
    Pos = Eol + 1;
  }
  EXPECT_EQ(Lines, 200u);
}

// Neither a folder that does not exist nor an empty file name may disturb the caller.
TEST_F(LoggerTest, FailuresAreSwallowed) {
  Logger().SetFileName(Tmp.File("missing/dir/x.log"));
  EXPECT_NO_THROW(WriteLog("lost"));
  Logger().SetFileName("");
  EXPECT_NO_THROW(WriteLog("lost too"));
}

// A log that is a link (or another file's second name) is not written
// through, and the start-up check says why; once a file of its own takes
// its place the lines go there.
TEST_F(LoggerTest, ALinkInThePlaceOfTheLogIsNotWrittenThrough) {
  const std::string Victim = Tmp.Write("victim.txt", "precious\n");
  std::filesystem::create_symlink(Victim, LogFile);
  WriteLog("into the link");
  EXPECT_EQ(test::TScratchDir::Read(Victim), "precious\n");
  EXPECT_EQ(Logger().Check(), "the log file " + LogFile + " is a symbolic link; it must be a file");
  std::filesystem::remove(LogFile);
  // A hard link looks like an ordinary file, so only its link count of 2 gives it away.
  std::filesystem::create_hard_link(Victim, LogFile);
  WriteLog("into the hard link");
  EXPECT_EQ(test::TScratchDir::Read(Victim), "precious\n");
  EXPECT_NE(Logger().Check().find("has 2 links"), std::string::npos) << Logger().Check();
  std::filesystem::remove(LogFile);
  EXPECT_EQ(Logger().Check(), "") << "a missing log is made";
  WriteLog("own");
  EXPECT_NE(Log().find(" own\n"), std::string::npos);
}

// At most eight characters of the id are shown, and a shorter id is shown whole. Without an id
// there are no brackets: the first "[" in the log belongs to the "abc" entry, which comes after
// "plain".
TEST_F(LoggerTest, DebugLogPrefixesTheBrowserId) {
  DebugLog("off");
  EXPECT_EQ(Log(), "");
  AppSettings().DebugMode = true;
  DebugLog("plain");
  DebugLog("short", "abc");
  DebugLog("long", "0123456789ABCDEF-0123-4567-89AB-CDEF01234567");
  std::string L = Log();
  EXPECT_NE(L.find(" plain\n"), std::string::npos);
  EXPECT_NE(L.find(" [abc] short\n"), std::string::npos);
  EXPECT_NE(L.find(" [01234567] long\n"), std::string::npos);
  EXPECT_EQ(L.find('['), L.find("[abc]"));
}

// Each call adds the text of the value and a line feed, with no time in front; Null gives an empty
// line. Debug mode is off here and the values are written all the same.
TEST_F(LoggerTest, DebugFileAppendsTextOfValues) {
  std::string F = Tmp.File("debug.txt");
  DebugFile(F, Variant("first"));
  DebugFile(F, Variant::Null());
  DebugFile(F, Variant(int64_t(42)));
  EXPECT_EQ(test::TScratchDir::Read(F), "first\n\n42\n");
  EXPECT_THROW(DebugFile(Tmp.File("no/such/dir.txt"), Variant(1)), Exception);
}

} // namespace
} // namespace kx
