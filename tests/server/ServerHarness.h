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

// The embedded engine's folders of this test process (below KX_TEST_TMP):
// Dir + "/fb-lock" and Dir + "/fb-tmp".
const std::string& EngineDir();
// Points FIREBIRD_LOCK and FIREBIRD_TMP at EngineDir(), for the engine of
// this process and of every server it starts: without them the engine
// takes /tmp/firebird, which every other program on the machine shares
// (other test runs, their servers, a Firebird service). Set once, before
// the engine loads.
void UseOwnEngineFolders();

// The application folder: the executable, html/, img/, cache/, languages/,
// tmp/ (the server's temporary folder), the client library link and the
// configuration file; in the tests' scratch folder, or in Root when given.
class TAppFolder {
public:
  TAppFolder(const std::string& Name, const std::string& Config, const std::string& Root = "");
  ~TAppFolder();
  const std::string& Dir() const { return FDir; } // ends in "/"
  void WriteFile(const std::string& Rel, const std::string& Content) const;
  std::string ReadFile(const std::string& Rel) const;
  std::string Log() const { return ReadFile("kxwebsrv.log"); }

private:
  std::string FDir;
};

// kxwebsrv started with Args from the folder; stopped (SIGTERM) and reaped
// by the destructor. Runner, when given, is a command line that execs the
// server in its place (setpriv as another user, env with other variables),
// so that the pid stays the server's.
class TServerProcess {
public:
  TServerProcess(const TAppFolder& Folder, std::vector<std::string> Args = {},
                 std::vector<std::string> Runner = {});
  ~TServerProcess();
  // Waits until the port accepts connections; false after the time-out or
  // when the process has ended. Every time-out here is scaled to the
  // machine (TestWaits.h). A sanitized server starting beside other
  // suites may take most of the default.
  bool WaitListening(int Port, int TimeoutMs = 30000);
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
// addresses, or to ::1 from ::1 (a listener on "::" or "::1"); closed with
// the object.
class TRawConnection {
public:
  // ReceiveBuffer: the socket's receive buffer in bytes (0: the system's).
  explicit TRawConnection(int Port, const std::string& Source = "127.0.0.1", int ReceiveBuffer = 0);
  ~TRawConnection();
  TRawConnection(const TRawConnection&) = delete;
  TRawConnection& operator=(const TRawConnection&) = delete;
  // False when the server has closed or reset the connection.
  bool Send(const std::string& Data);
  // Ends the sending side (shutdown SHUT_WR), as a client that closes or
  // half-closes; true once the server's system has acknowledged the end
  // (the server sees it from then on), false when it did not within
  // TimeoutMs (scaled). The connection still reads what the server sends.
  bool EndSending(int TimeoutMs);
  // What the server sent until it closed, or until TimeoutMs (scaled to the
  // machine) passed.
  std::string ReadUntilClosed(int TimeoutMs);
  // What has arrived by now (never waits); Closed() tells whether the end
  // came with it.
  std::string ReadAvailable();
  // One whole reply (by its length; a reply without one ends at the close),
  // or what came until TimeoutMs (scaled) passed; what came after it stays
  // for the next call. Head: the reply to a HEAD request, without a body.
  std::string ReadReply(int TimeoutMs, bool Head = false);
  // Reads until the server closes; false when it did not within TimeoutMs.
  bool WaitClosed(int TimeoutMs);
  bool Closed() const { return FClosed; }

private:
  int FFd = -1;
  bool FClosed = false;
  std::string FAhead; // read past the last whole reply
};

// The status code of a raw reply ("HTTP/1.1 408 ..."); 0 when none.
int StatusOf(const std::string& Raw);
// The bytes of the first whole reply in Raw (its interim 100s with it),
// framed by its length; 0 while it is not whole, or has no length (it ends
// with the close).
size_t WholeReplySize(const std::string& Raw, bool Head = false);
// A whole raw reply read into its parts.
THttpReply ParseRawReply(const std::string& Raw);

// One request on a connection of its own; Raw is sent as it stands. Tls
// uses TLS without certificate checks. Returns the whole reply (by its
// length, or up to the close).
THttpReply SendRaw(int Port, const std::string& Raw, bool Tls = false);
THttpReply Get(int Port, const std::string& Target,
               const std::vector<std::string>& ExtraHeaders = {}, bool Tls = false);
THttpReply Post(int Port, const std::string& Target, const std::string& ContentType,
                const std::string& Body, bool Tls = false);
// The subject line of the certificate the TLS server presents.
std::string PeerCertificateSubject(int Port);
// Makes a self-signed certificate (CN=Cn) and its key with the openssl
// command; false when that fails.
bool MakeSelfSignedCertificate(const std::string& KeyFile, const std::string& CertFile,
                               const std::string& Cn);

// nginx run from Dir (its configuration, pid, logs and temporary folders
// there) on a loopback port drawn as the tests draw theirs; Config makes
// the text of nginx.conf for a port. A port taken between the draw and
// nginx's bind ends nginx at once: it is tried three times. Stopped by its
// pid in the destructor.
class TNginxProcess {
public:
  TNginxProcess(const std::string& Dir, const std::function<std::string(int Port)>& Config);
  ~TNginxProcess();
  TNginxProcess(const TNginxProcess&) = delete;
  TNginxProcess& operator=(const TNginxProcess&) = delete;
  int Port() const { return FPort; }
  bool Running() const { return FPid > 0; }
  // The lines every configuration needs: pid, error log, temporary folders
  // under Dir, no access log; the "http" block's part after "http {".
  static std::string CommonLines(const std::string& Dir);

private:
  bool WaitListening();
  void Stop();
  std::string FDir;
  int FPort = 0;
  pid_t FPid = -1;
};

// Polls Pred every 50 ms up to TimeoutMs (scaled to the machine).
bool WaitFor(const std::function<bool()>& Pred, int TimeoutMs);

} // namespace kxtest
