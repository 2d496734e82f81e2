// nginx on a loopback port, serving a folder of files a benchmark writes, as
// the anchor of what an HTTP round trip costs: one worker, no access log, no
// keep-alive (each request on a connection of its own, as the benchmarks'
// browsers send theirs), the port drawn as the tests draw theirs. Started in
// the constructor, ended by its pid in the destructor.
#pragma once

#include "ServerHarness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace kxbench {

class TNginx {
public:
  // Serves Dir/html; its configuration, logs and pid go to Dir.
  explicit TNginx(const std::string& Dir) : FDir(Dir) {
    std::filesystem::create_directories(Dir + "/html");
    std::filesystem::create_directories(Dir + "/logs");
    std::filesystem::create_directories(Dir + "/tmp");
    // A port taken between the draw and nginx's bind ends nginx at once.
    for (int Attempt = 1; Attempt <= 3; ++Attempt) {
      FPort = kxtest::FreePort();
      WriteConfig();
      Start();
      if (WaitListening()) return;
      Stop();
    }
    throw std::runtime_error("nginx did not start; see " + Dir + "/logs/error.log");
  }
  ~TNginx() { Stop(); }
  TNginx(const TNginx&) = delete;
  TNginx& operator=(const TNginx&) = delete;

  int Port() const { return FPort; }
  // Writes a file of Size bytes at Dir/html/Name, served as /Name.
  void WriteFile(const std::string& Name, size_t Size) const {
    std::ofstream(FDir + "/html/" + Name, std::ios::binary) << std::string(Size, 'x');
  }

private:
  void WriteConfig() const {
    std::ofstream(FDir + "/nginx.conf")
        << "worker_processes 1;\ndaemon off;\npid " << FDir << "/nginx.pid;\n"
        << "error_log " << FDir << "/logs/error.log warn;\n"
        << "events { worker_connections 256; }\nhttp {\n  access_log off;\n  sendfile on;\n"
        << "  keepalive_timeout 0;\n  client_body_temp_path " << FDir << "/tmp;\n"
        << "  proxy_temp_path " << FDir << "/tmp;\n  fastcgi_temp_path " << FDir << "/tmp;\n"
        << "  uwsgi_temp_path " << FDir << "/tmp;\n  scgi_temp_path " << FDir << "/tmp;\n"
        << "  types { text/html html; application/json json; }\n"
        << "  server {\n    listen 127.0.0.1:" << FPort << ";\n    root " << FDir << "/html;\n"
        << "  }\n}\n";
  }
  void Start() {
    const std::string Exe =
        std::filesystem::exists("/usr/sbin/nginx") ? "/usr/sbin/nginx" : "nginx";
    const std::string Conf = FDir + "/nginx.conf";
    FPid = ::fork();
    if (FPid < 0) throw std::runtime_error("nginx: fork failed");
    if (FPid == 0) {
      const std::string Out = FDir + "/logs/nginx.out";
      if (std::FILE* F = std::freopen(Out.c_str(), "w", stderr)) (void)F;
      ::execlp(Exe.c_str(), Exe.c_str(), "-p", FDir.c_str(), "-c", Conf.c_str(),
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  // False when nginx ended (reaped here, so its pid is never signalled
  // after the system may have given it to another process) or did not
  // listen within 5 s.
  bool WaitListening() {
    for (int I = 0; I < 100; ++I) {
      int Status = 0;
      if (::waitpid(FPid, &Status, WNOHANG) == FPid) {
        FPid = -1;
        return false;
      }
      int Fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in A{};
      A.sin_family = AF_INET;
      A.sin_port = htons(uint16_t(FPort));
      A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      const bool Up = ::connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) == 0;
      ::close(Fd);
      if (Up) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Its master ends its worker on TERM.
  void Stop() {
    if (FPid <= 0) return;
    ::kill(FPid, SIGTERM);
    int Status = 0;
    ::waitpid(FPid, &Status, 0);
    FPid = -1;
  }

  std::string FDir;
  int FPort = 0;
  pid_t FPid = -1;
};

} // namespace kxbench
