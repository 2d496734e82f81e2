// The process as a whole: console and daemon mode with their signals, the
// usage text, a port in use, a client library that cannot be loaded, and
// HTTPS with certificates made by the openssl command and replaced while
// the server runs (under load too), with the suites it offers.
#include "ServerHarness.h"
#include "TestWaits.h"

#include "base/FileText.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace kxtest {
namespace {

std::string ServerConfig(int Port, const std::string& Extra = "") {
  return "[Server]\nPort=" + std::to_string(Port) + "\nLanguage=en\n" + Extra + "\n[sales]\n";
}

TEST(Process, ConsoleModePrintsBannerAndStopsOnSignal) {
  for (int Sig : {SIGINT, SIGTERM, SIGQUIT}) {
    SCOPED_TRACE(Sig);
    int Port = FreePort();
    TAppFolder Folder("console", ServerConfig(Port));
    TServerProcess P(Folder);
    ASSERT_TRUE(P.WaitListening(Port)) << P.Output();
    EXPECT_EQ(Get(Port, "/").Status, 200);
    EXPECT_EQ(P.StopWith(Sig), 0);
    EXPECT_EQ(P.Output().find("Kexora Web Server is working...\nVersion: 24.5.14\n"), 0u)
        << P.Output();
  }
}

// The signal the server wakes its signal thread with at the end may also
// come from outside (kill -USR2): the server goes on serving and still stops
// on SIGTERM afterwards, in both modes.
TEST(Process, AStrayWakeSignalKeepsTheStopSignalsWorking) {
  const struct {
    const char* Name;
    std::vector<std::string> Args;
  } Modes[] = {{"Console", {}}, {"Daemon", {"-r"}}};
  for (const auto& M : Modes) {
    SCOPED_TRACE(M.Name);
    int Port = FreePort();
    TAppFolder Folder("stray", ServerConfig(Port));
    TServerProcess P(Folder, M.Args);
    ASSERT_TRUE(P.WaitListening(Port)) << P.Output();
    ASSERT_EQ(::kill(P.Pid(), SIGUSR2), 0);
    std::this_thread::sleep_for(kx::test::Scaled(std::chrono::milliseconds(300)));
    EXPECT_EQ(Get(Port, "/").Status, 200);
    EXPECT_EQ(P.StopWith(SIGTERM, 5000), 0);
  }
}

TEST(Process, DaemonRunsUntilSigterm) {
  int Port = FreePort();
  TAppFolder Folder("daemon", ServerConfig(Port));
  TServerProcess P(Folder, {"-r"});
  ASSERT_TRUE(P.WaitListening(Port)) << P.Output();
  EXPECT_EQ(Get(Port, "/sales/").Status, 200);
  EXPECT_EQ(P.StopWith(SIGTERM), 0);
  std::string Log = Folder.Log();
  EXPECT_NE(Log.find(" Daemon start\n"), std::string::npos) << Log;
  EXPECT_NE(Log.find(" Daemon stop\n"), std::string::npos) << Log;
  EXPECT_EQ(P.Output().find("Kexora Web Server is working"), std::string::npos);
  // The listener is closed.
  int Fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_port = htons(static_cast<uint16_t>(Port));
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_NE(::connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A), 0);
  ::close(Fd);
}

TEST(Process, DaemonCommandsAndUsage) {
  TAppFolder Folder("usage", ServerConfig(FreePort()));
  {
    TServerProcess P(Folder, {"--bogus"});
    EXPECT_EQ(P.WaitExit(10000), 1);
    EXPECT_EQ(P.Output().find("Usage: kxwebsrv [command]\n"), 0u) << P.Output();
  }
  {
    TServerProcess P(Folder, {"-i"});
    EXPECT_EQ(P.WaitExit(10000), 0);
  }
  {
    TServerProcess P(Folder, {"--uninstall"});
    EXPECT_EQ(P.WaitExit(10000), 0);
  }
  EXPECT_NE(Folder.Log().find(" Daemon install\n"), std::string::npos);
  EXPECT_NE(Folder.Log().find(" Daemon uninstall\n"), std::string::npos);
}

TEST(Process, PortInUse) {
  int Blocker = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(::bind(Blocker, reinterpret_cast<sockaddr*>(&A), sizeof A), 0);
  ::listen(Blocker, 1);
  socklen_t L = sizeof A;
  ::getsockname(Blocker, reinterpret_cast<sockaddr*>(&A), &L);
  int Port = ntohs(A.sin_port);
  TAppFolder Folder("portinuse", ServerConfig(Port));
  TServerProcess P(Folder);
  EXPECT_EQ(P.WaitExit(10000), 1);
  ::close(Blocker);
  std::string Log = Folder.Log();
  EXPECT_NE(Log.find("MainServer error: Could not bind socket. Address: 0.0.0.0, port: " +
                     std::to_string(Port)),
            std::string::npos)
      << Log;
}

TEST(Process, ClientLibraryFailures) {
  const std::pair<const char*, const char*> Cases[] = {
      {"Firebird=3", "FBLoader. Exception: Unknown Firebird version specified."},
      {"Firebird=5", "FBLoader. EDatabaseError: Can not load the Firebird client library "},
  };
  for (auto& [Setting, Line] : Cases) {
    SCOPED_TRACE(Setting);
    int Port = FreePort();
    TAppFolder Folder("fbloader", ServerConfig(Port, Setting));
    TServerProcess P(Folder);
    EXPECT_EQ(P.WaitExit(10000), 1);
    std::string Log = Folder.Log();
    EXPECT_NE(Log.find(Line), std::string::npos) << Log;
    EXPECT_NE(P.Output().find(Line + 10), std::string::npos) << P.Output();
    EXPECT_EQ(Log.find("MainServer"), std::string::npos);
  }
}

// Makes a self-signed certificate and key with the openssl command.
bool MakeCertificate(const TAppFolder& Folder, const std::string& Name, const std::string& Cn) {
  std::string Cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" + Cn +
                    " -keyout '" + Folder.Dir() + Name + ".key' -out '" + Folder.Dir() + Name +
                    ".pem' >/dev/null 2>&1";
  return std::system(Cmd.c_str()) == 0;
}

void Install(const TAppFolder& Folder, const std::string& Name) {
  // Key first, then certificate, each replaced whole as a renewal would.
  Folder.WriteFile("tls/site.key", Folder.ReadFile(Name + ".key"));
  Folder.WriteFile("tls/site.pem", Folder.ReadFile(Name + ".pem"));
}

TEST(Process, HttpsWithCertificateReload) {
  int Port = FreePort();
  TAppFolder Folder("https", ServerConfig(Port, "UseSSL=1\nCertificate=tls/site.pem\n"
                                                "PrivateKey=tls/site.key\n"));
  ASSERT_TRUE(MakeCertificate(Folder, "first", "first.test"));
  ASSERT_TRUE(MakeCertificate(Folder, "second", "second.test"));
  Install(Folder, "first");
  TServerProcess P(Folder);
  ASSERT_TRUE(P.WaitListening(Port)) << P.Output() << Folder.Log();

  THttpReply R = Get(Port, "/sales/?fm=5", {}, true);
  EXPECT_EQ(R.Status, 200);
  for (auto& C : R.AllHeaders("Set-Cookie"))
    EXPECT_NE(C.find("; Secure"), std::string::npos) << C;
  EXPECT_EQ(PeerCertificateSubject(Port), "/CN=first.test");

  Install(Folder, "second");
  EXPECT_EQ(PeerCertificateSubject(Port), "/CN=second.test");

  // A broken certificate is reported and the last good pair stays in use.
  Folder.WriteFile("tls/site.pem",
                   "-----BEGIN CERTIFICATE-----\nbroken\n-----END CERTIFICATE-----\n");
  EXPECT_EQ(PeerCertificateSubject(Port), "/CN=second.test");
  EXPECT_EQ(Get(Port, "/", {}, true).Status, 200);
  EXPECT_NE(Folder.Log().find("LoadCertificate. "), std::string::npos) << Folder.Log();

  // A key that does not fit the certificate is refused the same way.
  Folder.WriteFile("tls/site.pem", Folder.ReadFile("first.pem"));
  EXPECT_EQ(PeerCertificateSubject(Port), "/CN=second.test");
  Install(Folder, "first");
  EXPECT_EQ(PeerCertificateSubject(Port), "/CN=first.test");

  // Plain HTTP is not served on the TLS port.
  EXPECT_NE(Get(Port, "/").Status, 200);
}

// The TLS server on a fresh folder with the certificate "first" installed.
struct THttpsServer {
  int Port = FreePort();
  TAppFolder Folder{"https", ServerConfig(Port, "UseSSL=1\nCertificate=tls/site.pem\n"
                                                "PrivateKey=tls/site.key\n")};
  std::unique_ptr<TServerProcess> Server;
  bool Start() {
    if (!MakeCertificate(Folder, "first", "first.test") ||
        !MakeCertificate(Folder, "second", "second.test"))
      return false;
    Install(Folder, "first");
    Server = std::make_unique<TServerProcess>(Folder);
    return Server->WaitListening(Port);
  }
};

// Whether the openssl command's client gets a session with Args (a protocol
// and a cipher), and the cipher it got.
std::string NegotiatedCipher(int Port, const std::string& Args) {
  const std::string Out = "/tmp/kx-s_client-" + std::to_string(::getpid()) + ".txt";
  std::string Cmd = "timeout 10 openssl s_client -connect 127.0.0.1:" + std::to_string(Port) + " " +
                    Args + " </dev/null >'" + Out + "' 2>&1";
  int Rc = std::system(Cmd.c_str());
  const std::string Text = kx::TFileText::Read(Out).Text();
  std::filesystem::remove(Out);
  size_t P = Text.find(", Cipher is ");
  if (Rc != 0 || P == std::string::npos) return "";
  size_t E = Text.find('\n', P);
  std::string Cipher = Text.substr(P + 12, E - P - 12);
  return Cipher == "(NONE)" ? "" : Cipher;
}

TEST(Process, TlsOffersForwardSecrecyAndAuthenticatedEncryptionOnly) {
  THttpsServer S;
  ASSERT_TRUE(S.Start()) << (S.Server ? S.Server->Output() : "no certificates") << S.Folder.Log();
  const struct {
    const char* Suite;
    bool Offered;
  } Cases[] = {
      {"ECDHE-RSA-AES128-GCM-SHA256", true},
      {"ECDHE-RSA-AES256-GCM-SHA384", true},
      {"ECDHE-RSA-CHACHA20-POLY1305", true},
      {"AES128-GCM-SHA256", false}, // static RSA key exchange
      {"AES256-GCM-SHA384", false},
      {"AES128-SHA", false},
      {"AES256-SHA256", false},
      {"ECDHE-RSA-AES128-SHA", false}, // CBC
      {"ECDHE-RSA-AES256-SHA384", false},
      {"DHE-RSA-AES128-GCM-SHA256", false}, // finite-field DH
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Suite);
    // The client's own security level must not be what refuses a suite.
    std::string Got =
        NegotiatedCipher(S.Port, std::string("-tls1_2 -cipher '") + C.Suite + ":@SECLEVEL=0'");
    EXPECT_EQ(Got, C.Offered ? C.Suite : "");
  }
  EXPECT_EQ(NegotiatedCipher(S.Port, "-tls1_3").rfind("TLS_", 0), 0u) << "TLS 1.3 as defaulted";
  EXPECT_EQ(NegotiatedCipher(S.Port, "-tls1_1 -cipher 'ALL:@SECLEVEL=0'"), "");
}

// Renewals while clients connect all the time: every connection gets one
// whole pair, the old or the new (the reload runs on the accepting thread
// only, and a connection keeps the context it was given).
TEST(Process, CertificateRenewalsUnderLoad) {
  THttpsServer S;
  ASSERT_TRUE(S.Start()) << (S.Server ? S.Server->Output() : "no certificates") << S.Folder.Log();
  std::atomic<bool> Stop{false};
  std::atomic<int> Ok{0}, Bad{0};
  std::vector<std::thread> Clients;
  for (int T = 0; T < 4; ++T)
    Clients.emplace_back([&] {
      while (!Stop) {
        try {
          (Get(S.Port, "/", {}, true).Status == 200 ? Ok : Bad)++;
        } catch (const std::exception&) {
          ++Bad;
        }
      }
    });
  std::set<std::string> Seen;
  for (int Round = 0; Round < 12; ++Round) {
    Install(S.Folder, Round % 2 ? "first" : "second");
    std::this_thread::sleep_for(kx::test::Scaled(std::chrono::milliseconds(150)));
    Seen.insert(PeerCertificateSubject(S.Port));
  }
  Stop = true;
  for (auto& C : Clients)
    C.join();
  EXPECT_GT(Ok.load(), 20);
  EXPECT_EQ(Bad.load(), 0);
  EXPECT_EQ(Seen, (std::set<std::string>{"/CN=first.test", "/CN=second.test"}));
  EXPECT_EQ(S.Server->WaitExit(0), -1) << "the server is still running";
}

TEST(Process, HttpsNeedsBothFiles) {
  int Port = FreePort();
  TAppFolder Folder("nokey", ServerConfig(Port, "UseSSL=1\nCertificate=tls/site.pem\n"
                                                "PrivateKey=tls/missing.key\n"));
  ASSERT_TRUE(MakeCertificate(Folder, "first", "first.test"));
  Folder.WriteFile("tls/site.pem", Folder.ReadFile("first.pem"));
  TServerProcess P(Folder);
  ASSERT_TRUE(P.WaitListening(Port)) << P.Output();
  EXPECT_EQ(Get(Port, "/").Status, 200);
}

} // namespace
} // namespace kxtest
