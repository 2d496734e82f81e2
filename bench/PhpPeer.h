// PHP's built-in server running bench/php/list-page.php: the peer anchor of
// the list page. Started with its workers (PHP_CLI_SERVER_WORKERS), each
// with one attachment it keeps; stopped by its pid (its process group) with
// the object.
#pragma once

#include "ServerHarness.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace kxbench {

class TPhpPeer {
public:
  // Env: the page's settings (KX_PHP_*); Dir: a folder for its files.
  TPhpPeer(const std::string& Dir, int Workers, std::map<std::string, std::string> Env)
      : FPort(kxtest::FreePort()) {
    Env["PHP_CLI_SERVER_WORKERS"] = std::to_string(Workers);
    const std::string Script = std::string(KX_SOURCE_DIR) + "/bench/php/list-page.php";
    FPid = ::fork();
    if (FPid < 0) throw std::runtime_error("fork failed");
    if (FPid == 0) {
      ::setpgid(0, 0);
      for (const auto& [K, V] : Env)
        ::setenv(K.c_str(), V.c_str(), 1);
      const std::string Log = Dir + "/php.log";
      if (!std::freopen(Log.c_str(), "w", stderr) || !std::freopen("/dev/null", "w", stdout))
        ::_exit(127);
      const std::string Listen = "127.0.0.1:" + std::to_string(FPort);
      ::execlp("php", "php", "-d", "display_errors=stderr", "-S", Listen.c_str(), Script.c_str(),
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::setpgid(FPid, FPid);
    kxtest::TBrowser B(FPort);
    auto Answers = [&] {
      try {
        return B.Get("/").Status == 200;
      } catch (const std::exception&) {
        return false; // not listening yet
      }
    };
    if (!kxtest::WaitFor(Answers, 20000)) {
      Stop();
      std::ifstream In(Dir + "/php.log");
      std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
      throw std::runtime_error("the PHP peer did not answer: " + Text.substr(0, 2000));
    }
  }
  ~TPhpPeer() { Stop(); }
  TPhpPeer(const TPhpPeer&) = delete;
  TPhpPeer& operator=(const TPhpPeer&) = delete;
  int Port() const { return FPort; }

  // Whether php with PDO's Firebird driver is installed.
  static bool Available() {
    return std::system("php -r 'exit(extension_loaded(\"pdo_firebird\") ? 0 : 1);' 2>/dev/null") ==
           0;
  }

private:
  void Stop() {
    if (FPid <= 0) return;
    // The whole group, workers included: they keep nothing to write.
    ::kill(-FPid, SIGKILL);
    int Status = 0;
    ::waitpid(FPid, &Status, 0);
    FPid = -1;
  }
  int FPort;
  pid_t FPid = -1;
};

} // namespace kxbench
