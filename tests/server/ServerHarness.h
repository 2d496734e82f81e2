// Runs the built kxwebsrv from a temporary application folder on a free
// loopback port, and talks to it with a small HTTP(S) client of raw
// sockets, so the tests see exactly the bytes a browser sees.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kxtest {

struct THttpReply {
  int Status = 0;
  std::string StatusLine;
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string Body;
  std::string Raw;

  // First header value by name (ASCII case-insensitive); empty when absent.
  std::string Header(const std::string& Name) const;
  std::vector<std::string> AllHeaders(const std::string& Name) const;
  bool HasHeader(const std::string& Name) const;
};

// A free TCP port on 127.0.0.1 (bound, then released).
int FreePort();

// The application folder: the executable, html/, img/, cache/, languages/,
// tmp/ (the server's temporary folder), the client library link and the
// configuration file.
class TAppFolder {
public:
  TAppFolder(const std::string& Name, const std::string& Config);
  ~TAppFolder();
  const std::string& Dir() const { return FDir; } // ends in "/"
  void WriteFile(const std::string& Rel, const std::string& Content) const;
  std::string ReadFile(const std::string& Rel) const;
  std::string Log() const { return ReadFile("kxwebsrv.log"); }

private:
  std::string FDir;
};

// kxwebsrv started with Args from the folder; stopped (SIGTERM) and reaped
// by the destructor.
class TServerProcess {
public:
  TServerProcess(const TAppFolder& Folder, std::vector<std::string> Args = {});
  ~TServerProcess();
  // Waits until the port accepts connections; false after the time-out or
  // when the process has ended. Every time-out here is scaled to the
  // machine (TestWaits.h).
  bool WaitListening(int Port, int TimeoutMs = 10000);
  // Sends Sig and waits for the exit; the exit status (or 128 + signal).
  int StopWith(int Sig, int TimeoutMs = 10000);
  // Waits for the process to end by itself; -1 on time-out.
  int WaitExit(int TimeoutMs);
  pid_t Pid() const { return FPid; }
  std::string Output() const; // standard output and error

private:
  pid_t FPid = -1;
  int FStatus = -1;
  std::string FOutFile;
};

// A raw connection to the server on 127.0.0.1 from a loopback address of
// the client's choice (any 127.x.y.z), so tests can play several client
// addresses; closed with the object.
class TRawConnection {
public:
  explicit TRawConnection(int Port, const std::string& Source = "127.0.0.1");
  ~TRawConnection();
  TRawConnection(const TRawConnection&) = delete;
  TRawConnection& operator=(const TRawConnection&) = delete;
  // False when the server has closed or reset the connection.
  bool Send(const std::string& Data);
  // What the server sent until it closed, or until TimeoutMs (scaled to the
  // machine) passed.
  std::string ReadUntilClosed(int TimeoutMs);
  // What has arrived by now (never waits); Closed() tells whether the end
  // came with it.
  std::string ReadAvailable();
  bool Closed() const { return FClosed; }

private:
  int FFd = -1;
  bool FClosed = false;
};

// The status code of a raw reply ("HTTP/1.1 408 ..."); 0 when none.
int StatusOf(const std::string& Raw);
// A whole raw reply read into its parts.
THttpReply ParseRawReply(const std::string& Raw);

// One request; Raw is sent as it stands. Tls uses TLS without certificate
// checks. Returns the whole reply (the server closes after each).
THttpReply SendRaw(int Port, const std::string& Raw, bool Tls = false);
THttpReply Get(int Port, const std::string& Target,
               const std::vector<std::string>& ExtraHeaders = {}, bool Tls = false);
THttpReply Post(int Port, const std::string& Target, const std::string& ContentType,
                const std::string& Body, bool Tls = false);
// The subject line of the certificate the TLS server presents.
std::string PeerCertificateSubject(int Port);

// Polls Pred every 50 ms up to TimeoutMs (scaled to the machine).
bool WaitFor(const std::function<bool()>& Pred, int TimeoutMs);

} // namespace kxtest
