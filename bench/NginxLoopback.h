// nginx on a loopback port, serving a folder of files a benchmark writes, as
// the anchor of what an HTTP round trip costs: one worker, no access log,
// without keep-alive (each request on a connection of its own, as the
// benchmarks' browsers send theirs) or, Keep, with nginx's default one
// (KX_BENCH_KEEP=1: the client keeps its connection as well), the port drawn
// as the tests draw theirs. Started in
// the constructor, ended by its pid in the destructor (TNginxProcess).
#pragma once

#include "ServerHarness.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

namespace kxbench {

class TNginx {
public:
  // Serves Dir/html; its configuration, logs and pid go to Dir.
  TNginx(const std::string& Dir, bool Keep) : FDir(Dir) {
    std::filesystem::create_directories(Dir + "/html");
    FProcess = std::make_unique<kxtest::TNginxProcess>(Dir, [&](int Port) {
      return "worker_processes 1;\ndaemon off;\npid " + Dir + "/nginx.pid;\nerror_log " + Dir +
             "/logs/error.log warn;\nevents { worker_connections 256; }\nhttp {\n" +
             kxtest::TNginxProcess::CommonLines(Dir) + "  sendfile on;\n" +
             (Keep ? "" : "  keepalive_timeout 0;\n") +
             "  types { text/html html; application/json json; }\n"
             "  server {\n    listen 127.0.0.1:" +
             std::to_string(Port) + ";\n    root " + Dir + "/html;\n  }\n}\n";
    });
    if (!FProcess->Running())
      throw std::runtime_error("nginx did not start; see " + Dir + "/logs/error.log");
  }
  TNginx(const TNginx&) = delete;
  TNginx& operator=(const TNginx&) = delete;

  int Port() const { return FProcess->Port(); }
  // Writes a file of Size bytes at Dir/html/Name, served as /Name.
  void WriteFile(const std::string& Name, size_t Size) const {
    std::ofstream(FDir + "/html/" + Name, std::ios::binary) << std::string(Size, 'x');
  }

private:
  std::string FDir;
  std::unique_ptr<kxtest::TNginxProcess> FProcess;
};

} // namespace kxbench
