// The advice a failed connect adds to the log when the embedded engine's
// lock folder refused the server's user, and its absence for every other
// reason.
#include "server/ConnectErrors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using kx::LockFolderAdvice;

// Passes literal engine error texts and a lock folder path to LockFolderAdvice and checks the text
// it returns, so no database or server has to run. The rows of AdviceCases drive one parameterized
// test, in which Advised decides between the full advice and an empty string. A separate test
// checks where EmbeddedLockFolder takes the folder from, by changing the process's environment.
struct TAdviceCase {
  const char* Name;
  const char* Reason; // as the engine's status lines read
  const char* LockFolder;
  bool Advised;
};

class LockFolderAdviceCases : public ::testing::TestWithParam<TAdviceCase> {};

TEST_P(LockFolderAdviceCases, NamesTheFolderAndTheGroupOnlyForTheLockFolder) {
  const TAdviceCase& C = GetParam();
  const std::string Advice = LockFolderAdvice(C.Reason, C.LockFolder);
  if (!C.Advised) {
    EXPECT_EQ(Advice, "");
    return;
  }
  // The blank after the path matters: the row that sets "/tmp/firebird/" must still be named
  // without its final slash. The path is fixed here, so an advised row has to use this folder.
  EXPECT_NE(Advice.find("lock folder /tmp/firebird "), std::string::npos) << Advice;
  EXPECT_NE(Advice.find("in the group firebird"), std::string::npos) << Advice;
  EXPECT_NE(Advice.find("SupplementaryGroups=firebird"), std::string::npos) << Advice;
}

// Advice needs both a denial and a path inside the folder. "/tmp/firebird-old/" begins with
// "/tmp/firebird", so a bare prefix comparison would wrongly advise there.
const TAdviceCase AdviceCases[] = {
    {"FolderItself", "operating system directive access failed\nPermission denied\n/tmp/firebird/",
     "/tmp/firebird", true},
    {"FolderSetWithSlash",
     "operating system directive access failed\nPermission denied\n/tmp/firebird/",
     "/tmp/firebird/", true},
    {"LockFileInIt",
     "I/O error during \"open\" operation for file \"/tmp/firebird/fb_init\"\nError while trying "
     "to open file\nPermission denied",
     "/tmp/firebird", true},
    {"DatabaseFileDenied",
     "I/O error during \"open\" operation for file \"/srv/kexora/shop.fdb\"\nError while trying "
     "to open file\nPermission denied",
     "/tmp/firebird", false},
    {"AFolderThatOnlyStartsSo",
     "operating system directive access failed\nPermission denied\n/tmp/firebird-old/",
     "/tmp/firebird", false},
    {"LockFolderMissing",
     "operating system directive access failed\nNo such file or directory\n/tmp/firebird/",
     "/tmp/firebird", false},
    {"WrongPassword", "Your user name and password are not defined.", "/tmp/firebird", false},
    {"NoLockFolderKnown", "Permission denied\n/tmp/firebird/", "", false},
};

// The names become part of the test names, so they must be unique and hold no blanks or dashes.
INSTANTIATE_TEST_SUITE_P(ConnectErrors, LockFolderAdviceCases, ::testing::ValuesIn(AdviceCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(ConnectErrors, LockFolderIsFirebirdLockOrDebiansDefault) {
  const char* Saved = std::getenv("FIREBIRD_LOCK");
  // Copied because setenv and unsetenv may invalidate the pointer getenv returned.
  const std::string Keep = Saved ? Saved : "";
  ::setenv("FIREBIRD_LOCK", "/var/lock/kexora-fb", 1);
  EXPECT_EQ(kx::EmbeddedLockFolder(), "/var/lock/kexora-fb");
  ::unsetenv("FIREBIRD_LOCK");
  EXPECT_EQ(kx::EmbeddedLockFolder(), "/tmp/firebird");
  // If the variable was not set at the start, the unsetenv above has already restored that state.
  if (Saved) ::setenv("FIREBIRD_LOCK", Keep.c_str(), 1);
}

} // namespace
