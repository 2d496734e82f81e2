// The login's own rules without a server: the password digest comparison,
// the user check against a design's users, the brake on repeated failures,
// and the call point of the start-up action list.
#include "SessionFixture.h"

#include "base/FileText.h"
#include "base/Logger.h"
#include "data/Session.h"
#include "model/KxUsers.h"
#include "server/Login.h"
#include "server/LoginThrottle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace kx {
namespace {

const std::string AdminDigest = "21232f297a57a5a743894a0e4a801fc3"; // md5("admin")

TEST(LoginDigest, OnlyTheExactLowerCaseDigestMatches) {
  struct TCase {
    std::string Stored;
    std::string Typed;
    bool Ok;
  } Cases[] = {
      {AdminDigest, "admin", true},
      {"21232F297A57A5A743894A0E4A801FC3", "admin", false}, // upper-case never matches
      {"21232f297a57a5a743894a0e4a801fC3", "admin", false},
      {AdminDigest, "Admin", false},
      {AdminDigest, "admin ", false},
      {AdminDigest.substr(0, 31), "admin", false},
      {AdminDigest + "0", "admin", false},
      {"", "", false},
      {"d41d8cd98f00b204e9800998ecf8427e", "", true}, // md5 of the empty text
      {Md5Hex("пароль"), "пароль", true},             // the UTF-8 bytes
  };
  for (auto& C : Cases)
    EXPECT_EQ(LoginDigestMatches(C.Stored, C.Typed), C.Ok) << C.Stored << " / " << C.Typed;
}

TEST(CheckUser, NamesIgnoreCaseAndDigestsDoNot) {
  TkxUserManager M;
  M.Users.LoadFromString("<users><user id=\"1\" name=\"admin\" password=\"" + AdminDigest +
                         "\" roleid=\"1\"/><user id=\"2\" name=\"Ölga\" password=\"" + Md5Hex("x") +
                         "\" roleid=\"2\"/><user id=\"3\" name=\"upper\" "
                         "password=\"21232F297A57A5A743894A0E4A801FC3\" roleid=\"2\"/></users>");
  struct TCase {
    const char* Name;
    const char* Pwd;
    int32_t Id;
  } Cases[] = {
      {"admin", "admin", 1},
      {"ADMIN", "admin", 1},
      {"admin", "ADMIN", LoginFailedId},
      {"ölga", "x", 2},
      {"ÖLGA", "x", 2},
      {"nobody", "admin", LoginFailedId},
      {"", "", LoginFailedId},
      {"upper", "admin", LoginFailedId},
  };
  for (auto& C : Cases)
    EXPECT_EQ(CheckUser(M, C.Name, C.Pwd), C.Id) << C.Name << " / " << C.Pwd;
}

TEST(CheckUser, ADesignWithoutUsersAdmitsAnyone) {
  TkxUserManager M;
  EXPECT_EQ(CheckUser(M, "", ""), AnonymousUserId);
  EXPECT_EQ(CheckUser(M, "whoever", "whatever"), AnonymousUserId);
}

using namespace std::chrono_literals;

TEST(LoginThrottle, DoublesUpToTheCapPerAddress) {
  TLoginThrottle T({200ms, 1000ms, 300s, 16});
  auto Now = TLoginThrottle::TClock::now();
  const std::chrono::milliseconds Expected[] = {200ms, 400ms, 800ms, 1000ms, 1000ms};
  for (auto E : Expected)
    EXPECT_EQ(T.Failed("10.0.0.1", Now), E);
  // Another address starts afresh.
  EXPECT_EQ(T.Failed("10.0.0.2", Now), 200ms);
  // A success forgets the address.
  T.Succeeded("10.0.0.1");
  EXPECT_EQ(T.Failed("10.0.0.1", Now), 200ms);
}

TEST(LoginThrottle, ForgetsQuietAddresses) {
  TLoginThrottle T({200ms, 3200ms, 300s, 16});
  auto Now = TLoginThrottle::TClock::now();
  T.Failed("a", Now);
  T.Failed("a", Now);
  EXPECT_EQ(T.Failed("a", Now + 299s), 800ms);
  EXPECT_EQ(T.Failed("a", Now + 299s + 300s), 200ms);
}

TEST(LoginThrottle, TheTableStaysBounded) {
  TLoginThrottle T({200ms, 3200ms, 300s, 8});
  auto Now = TLoginThrottle::TClock::now();
  for (int I = 0; I < 100; ++I)
    T.Failed("addr" + std::to_string(I), Now + std::chrono::seconds(I));
  EXPECT_LE(T.Count(), 8u);
  // The newest addresses are the ones kept.
  EXPECT_EQ(T.Failed("addr99", Now + 100s), 400ms);
  TLoginThrottle None({200ms, 3200ms, 300s, 0});
  EXPECT_EQ(None.Failed("x", Now), 200ms);
  EXPECT_EQ(None.Count(), 0u);
}

// The log's text; empty while nothing was written.
std::string ReadAll(const std::string& Path) {
  return TFileText::Read(Path).Text();
}

TEST(RunStartActions, OnlyAListWithTextIsReportedAsNotRun) {
  const char* T = std::getenv("KX_TEST_TMP");
  std::string Dir = std::string(T && *T ? T : "/tmp") + "/start-actions";
  std::filesystem::create_directories(Dir);
  std::string Log = Dir + "/log.txt";
  std::filesystem::remove(Log);
  std::string Old = Logger().FileName();
  Logger().SetFileName(Log);
  kxtest::LoadEngine(); // a session has its database engine
  TSession S("D2CD9697-37A1-496F-89C6-E66C06A2ACA6", "demo");
  RunStartActions(S, "");
  RunStartActions(S, " \n\t");
  EXPECT_EQ(ReadAll(Log), "");
  RunStartActions(S, "<actions><action/></actions>");
  std::string Text = ReadAll(Log);
  EXPECT_NE(Text.find("Connection demo: the database's start-up action list is not run"),
            std::string::npos)
      << Text;
  EXPECT_EQ(std::count(Text.begin(), Text.end(), '\n'), 1);
  Logger().SetFileName(Old);
}

} // namespace
} // namespace kx
