// The server as its service runs it: a system user of its own, the demo laid
// out in a folder that user owns, started with "-r" under that user, and
// the embedded engine's lock folder belonging to the group firebird (mode
// 0770, as Debian makes it). That folder lies in a scratch folder under /tmp
// made for the test and removed after it, never in the checkout's, which
// the user may not reach (a checkout in root's home, mode 0700). In the group, a login and a save
// work; without it the login answers that the database cannot be reached and the log names the lock
// folder and the group. A TLS key or a configuration the user may not read stops the start.
// Creating users needs root (CI runs as root); elsewhere the suite is skipped.
#include "SessionFixture.h"
#include "TestWaits.h"

#include "base/FileText.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace kxtest {
namespace {

namespace fs = std::filesystem;

int RunQuietly(const std::string& Line) {
  const int Status = std::system((Line + " >/dev/null 2>&1").c_str());
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

// Runs Line until it succeeds or the exit status is another than Busy (the
// user database's lock held by another program: useradd and userdel give
// up at once then), for as long as a busy machine may hold that lock. The
// last exit status.
int RunWhileBusy(const std::string& Line, int Busy) {
  const auto End = std::chrono::steady_clock::now() + kx::test::Scaled(std::chrono::seconds(30));
  for (;;) {
    const int Status = RunQuietly(Line);
    if (Status != Busy || std::chrono::steady_clock::now() >= End) return Status;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

// The exit statuses of useradd and userdel while the user database is locked.
constexpr int kUserAddBusy = 10, kUserDelBusy = 10;

// A throwaway system user with a group of its own, in the group firebird;
// removed with the object (after the server that ran as it has ended). Its
// name is unique on the machine while the process lives: "kxsvc", the
// process id and the test's number; one a crashed process left is removed
// first.
class TServiceUser {
public:
  TServiceUser() : FName("kxsvc" + std::to_string(::getpid()) + "t" + std::to_string(++Made)) {
    if (::getpwnam(FName.c_str())) RunWhileBusy("userdel " + FName, kUserDelBusy);
    FStatus = RunWhileBusy("useradd --system --user-group --groups firebird --no-create-home "
                           "--home-dir /nonexistent --shell /usr/sbin/nologin " +
                               FName,
                           kUserAddBusy);
  }
  ~TServiceUser() {
    if (FStatus != 0) return;
    RunWhileBusy("userdel " + FName, kUserDelBusy);
    if (::getgrnam(FName.c_str())) RunQuietly("groupdel " + FName); // where userdel keeps it
  }
  bool Created() const { return FStatus == 0; }
  int Status() const { return FStatus; }
  const std::string& Name() const { return FName; }

private:
  static inline int Made = 0;
  std::string FName;
  int FStatus = -1;
};

// A folder under /tmp that every user may pass through (mode 0755), made
// for a test and removed with the object.
class TReachableScratch {
public:
  TReachableScratch() {
    std::string Template = "/tmp/kx-service-XXXXXX";
    if (::mkdtemp(Template.data())) {
      FDir = Template;
      ::chmod(FDir.c_str(), 0755);
    }
  }
  ~TReachableScratch() {
    std::error_code Ec;
    if (!FDir.empty() && !std::getenv("KX_KEEP_TEST_TMP")) fs::remove_all(FDir, Ec);
  }
  const std::string& Dir() const { return FDir; } // empty when it could not be made

private:
  std::string FDir;
};

bool HasProgram(const char* Path) {
  return ::access(Path, X_OK) == 0;
}

class ServiceAccount : public ::testing::Test {
protected:
  void SetUp() override {
    if (::geteuid() != 0)
      GTEST_SKIP() << "needs root: it creates a system user and runs the server as that user";
    if (!::getgrnam("firebird")) GTEST_SKIP() << "no group firebird (firebird3.0-common)";
    for (const char* P : {"/usr/sbin/useradd", "/usr/bin/setpriv"})
      if (!HasProgram(P)) GTEST_SKIP() << "needs " << P;
    User = std::make_unique<TServiceUser>();
    ASSERT_TRUE(User->Created()) << "useradd " << User->Name() << " failed: exit status "
                                 << User->Status();
    const std::string Db = BuildDemoDatabase("service");
    Port = FreePort();
    Scratch = std::make_unique<TReachableScratch>();
    ASSERT_FALSE(Scratch->Dir().empty()) << "no scratch folder under /tmp";
    Folder = std::make_unique<TAppFolder>("service",
                                          "[Server]\nPort=" + std::to_string(Port) +
                                              "\nLanguage=en\n\n[demo]\n"
                                              "Database=demo.fdb\nSessionTime=60\n",
                                          Scratch->Dir());
    fs::copy_file(Db, Folder->Dir() + "demo.fdb");
    // The service's folder belongs to its user: the log beside the
    // executable, the cache, the configuration, the database. (The
    // executable is a link to the build's: it keeps its owner.)
    const std::string Dir = "'" + Folder->Dir() + "'";
    ASSERT_EQ(RunQuietly("chown " + User->Name() + ": " + Dir + " && cd " + Dir +
                         " && mkdir fb-tmp && chown -R " + User->Name() +
                         ": cache tmp fb-tmp kxwebsrv.cfg demo.fdb"),
              0);
    // The engine's lock folder as Debian's firebird3.0-common makes it.
    LockDir = Folder->Dir() + "fb-lock";
    fs::create_directories(LockDir);
    ASSERT_EQ(RunQuietly("chown firebird:firebird '" + LockDir + "'"), 0);
    ::chmod(LockDir.c_str(), 0770);
  }

  // The server in daemon mode as the service's user, with its supplementary
  // groups (InGroup) or none.
  std::unique_ptr<TServerProcess> Start(bool InGroup) {
    const passwd* Pw = ::getpwnam(User->Name().c_str());
    EXPECT_NE(Pw, nullptr);
    if (!Pw) return nullptr;
    return std::make_unique<TServerProcess>(
        *Folder, std::vector<std::string>{"-r"},
        std::vector<std::string>{"/usr/bin/env", "FIREBIRD_LOCK=" + LockDir,
                                 "FIREBIRD_TMP=" + Folder->Dir() + "fb-tmp", "/usr/bin/setpriv",
                                 "--reuid=" + std::to_string(Pw->pw_uid),
                                 "--regid=" + std::to_string(Pw->pw_gid),
                                 InGroup ? "--init-groups" : "--clear-groups", "--"});
  }

  std::unique_ptr<TServiceUser> User;
  std::unique_ptr<TReachableScratch> Scratch; // holds Folder: declared first, removed last
  std::unique_ptr<TAppFolder> Folder;
  std::string LockDir;
  int Port = 0;
};

TEST_F(ServiceAccount, InTheGroupFirebirdALoginAndASaveWork) {
  {
    std::unique_ptr<TServerProcess> P = Start(true);
    ASSERT_TRUE(P && P->WaitListening(Port)) << (P ? P->Output() : "") << Folder->Log();
    TBrowser B(Port);
    ASSERT_FALSE(LogInToDemo(B).empty()) << Folder->Log();
    const std::string Url = "/demo/?fm=2&rec=3";
    const std::string Fresh = FreshOf(B.Get(Url).Body);
    ASSERT_FALSE(Fresh.empty());
    EXPECT_EQ(B.Post(Url + "&fieldchange", "f201=Saved by the service&fresh=" + Fresh).Status, 222);
    const THttpReply Saved = B.Post(Url + "&post", "fresh=" + Fresh);
    EXPECT_EQ(Saved.Status, 222) << Saved.Body << Folder->Log();
    EXPECT_NE(B.Get("/demo/?fm=2").Body.find("Saved by the service"), std::string::npos);
    EXPECT_EQ(P->StopWith(SIGTERM, 30000), 0);
  }
  // The server's files belong to its user.
  struct stat St {};
  ASSERT_EQ(::stat((Folder->Dir() + "kxwebsrv.log").c_str(), &St), 0);
  EXPECT_EQ(St.st_uid, ::getpwnam(User->Name().c_str())->pw_uid);
  EXPECT_EQ(FirstValueOf(Folder->Dir() + "demo.fdb", "select f201 from t2 where id=3"),
            "Saved by the service");
}

TEST_F(ServiceAccount, OutsideTheGroupTheLogNamesTheLockFolderAndTheGroup) {
  std::unique_ptr<TServerProcess> P = Start(false);
  ASSERT_TRUE(P && P->WaitListening(Port)) << (P ? P->Output() : "") << Folder->Log();
  TBrowser B(Port);
  B.Get("/demo/");
  const THttpReply R = B.Login("demo", "admin", "admin");
  EXPECT_EQ(ErrorCode(R), 10) << R.Body;
  EXPECT_EQ(ErrorText(R), "Cannot connect to the database");
  const std::string Log = Folder->Log();
  EXPECT_NE(Log.find("Permission denied"), std::string::npos) << Log;
  EXPECT_NE(Log.find("may not use its lock folder " + LockDir + " (Permission denied)"),
            std::string::npos)
      << Log;
  EXPECT_NE(Log.find("must be in the group firebird"), std::string::npos) << Log;
  EXPECT_EQ(P->StopWith(SIGTERM, 30000), 0);
}

// The configuration root's alone (mode 0600) and the server run as its
// user: the start stops with the file and the reason, rather than serve the
// defaults (port 80, nothing published).
TEST_F(ServiceAccount, AConfigurationTheUserCannotReadStopsTheStart) {
  const std::string Cfg = Folder->Dir() + "kxwebsrv.cfg";
  ASSERT_EQ(RunQuietly("chown root:root '" + Cfg + "' && chmod 600 '" + Cfg + "'"), 0);
  std::unique_ptr<TServerProcess> P = Start(true);
  ASSERT_TRUE(P);
  EXPECT_EQ(P->WaitExit(20000), 1) << P->Output() << Folder->Log();
  const std::string Reason = "Cannot read the configuration file " + Cfg +
                             ": Permission denied; the server does not start";
  EXPECT_EQ(P->Output(), "kxwebsrv: " + Reason + "\n");
  EXPECT_NE(Folder->Log().find(" " + Reason + "\n"), std::string::npos) << Folder->Log();
  EXPECT_EQ(Folder->Log().find("Daemon start"), std::string::npos) << Folder->Log();
}

// HTTPS with a key the service's user may not read (root's, mode 0600):
// the start fails with the file and the reason, and nothing listens.
TEST_F(ServiceAccount, AKeyTheUserCannotReadStopsTheStart) {
  fs::create_directories(Folder->Dir() + "tls");
  ASSERT_TRUE(MakeSelfSignedCertificate(Folder->Dir() + "tls/site.key",
                                        Folder->Dir() + "tls/site.pem", "service.test"));
  ::chmod((Folder->Dir() + "tls/site.key").c_str(), 0600);
  ::chmod((Folder->Dir() + "tls").c_str(), 0755);
  Folder->WriteFile("kxwebsrv.cfg", "[Server]\nPort=" + std::to_string(Port) +
                                        "\nLanguage=en\nUseSSL=1\nCertificate=tls/site.pem\n"
                                        "PrivateKey=tls/site.key\n");
  ASSERT_EQ(RunQuietly("chown " + User->Name() + ": '" + Folder->Dir() +
                       "kxwebsrv.cfg' && chmod 600 '" + Folder->Dir() + "kxwebsrv.cfg'"),
            0);
  std::unique_ptr<TServerProcess> P = Start(true);
  ASSERT_TRUE(P);
  EXPECT_EQ(P->WaitExit(20000), 1) << P->Output() << Folder->Log();
  const std::string Reason = "PrivateKey " + Folder->Dir() + "tls/site.key: Permission denied";
  EXPECT_NE(Folder->Log().find("Fatal error: UseSSL=1 but the TLS pair does not load: " + Reason),
            std::string::npos)
      << Folder->Log();
  EXPECT_NE(P->Output().find(Reason), std::string::npos) << P->Output();
}

} // namespace
} // namespace kxtest
