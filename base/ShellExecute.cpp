/*
 * Splits a parameter text into arguments, starts the program with posix_spawnp and blocks until
 * the child ends. ShellExecute strips the quotes from the name, builds the argument vector over
 * strings it owns, then fills the file actions and attributes that shape the child. A setup step
 * that fails makes it return false before a child exists, and TSpawnSetup releases whatever was
 * initialised by then.
 */
#include "base/ShellExecute.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace kx {

namespace {

bool IsBlank(char C) {
  return C == ' ' || C == '\t' || C == '\r' || C == '\n';
}

std::string_view TrimBlanks(std::string_view S) {
  while (!S.empty() && IsBlank(S.front()))
    S.remove_prefix(1);
  while (!S.empty() && IsBlank(S.back()))
    S.remove_suffix(1);
  return S;
}

// Frees what posix_spawn needs on every way out.
struct TSpawnSetup {
  posix_spawn_file_actions_t Actions;
  posix_spawnattr_t Attr;
  // Each flag is set only after its init call succeeded, so the destructor never destroys an
  // uninitialised object.
  bool HasActions = false, HasAttr = false;
  ~TSpawnSetup() {
    if (HasActions) posix_spawn_file_actions_destroy(&Actions);
    if (HasAttr) posix_spawnattr_destroy(&Attr);
  }
};

} // namespace

std::string StripQuotes(std::string_view S) {
  // The size test keeps a lone quote from counting as both the opening and the closing one.
  if (S.size() >= 2 && S.front() == '"' && S.back() == '"')
    return std::string(S.substr(1, S.size() - 2));
  return std::string(S);
}

// A closing quote ends its item even with no blank after it: a "b c"d gives a, b c and d, and ""
// gives an empty item. A quote inside an unquoted item is an ordinary character.
std::vector<std::string> SplitCommandParams(std::string_view S) {
  std::vector<std::string> Items;
  for (;;) {
    S = TrimBlanks(S);
    if (S.empty()) break;
    if (S.front() == '"') {
      S.remove_prefix(1);
      size_t Close = S.find('"');
      if (Close == std::string_view::npos) break; // unterminated: the rest is dropped
      Items.emplace_back(S.substr(0, Close));
      S.remove_prefix(Close + 1);
    } else {
      size_t End = 0;
      while (End < S.size() && !IsBlank(S[End]))
        ++End;
      Items.emplace_back(S.substr(0, End));
      S.remove_prefix(End);
    }
  }
  return Items;
}

bool ShellExecute(std::string_view Operation, std::string_view FileName, std::string_view Params,
                  std::string_view WorkDir, int ShowCmd) {
  (void)Operation;
  (void)ShowCmd;
  const std::string Program = StripQuotes(FileName);
  if (Program.empty()) return false;
  std::vector<std::string> Args = SplitCommandParams(Params);
  std::vector<char*> Argv;
  // Argv only borrows its pointers: Program and Args must stay alive and unmodified until the
  // spawn call returns.
  Argv.push_back(const_cast<char*>(Program.c_str()));
  for (std::string& A : Args)
    Argv.push_back(A.data());
  Argv.push_back(nullptr);

  TSpawnSetup Setup;
  if (posix_spawn_file_actions_init(&Setup.Actions) != 0) return false;
  Setup.HasActions = true;
  for (int Fd = 0; Fd <= 2; ++Fd)
    if (posix_spawn_file_actions_addopen(&Setup.Actions, Fd, "/dev/null",
                                         Fd == 0 ? O_RDONLY : O_WRONLY, 0) != 0)
      return false;
  // Nothing the server holds open (sockets, database files) reaches the child.
  if (posix_spawn_file_actions_addclosefrom_np(&Setup.Actions, 3) != 0) return false;
  const std::string Dir(WorkDir);
  // The directory changes in the child only: other requests' threads keep
  // the server's.
  if (!Dir.empty() && posix_spawn_file_actions_addchdir_np(&Setup.Actions, Dir.c_str()) != 0)
    return false;
  if (posix_spawnattr_init(&Setup.Attr) != 0) return false;
  Setup.HasAttr = true;
  // The server blocks its stop signals and ignores SIGPIPE; a child starts
  // with neither.
  sigset_t None, All;
  sigemptyset(&None);
  sigfillset(&All);
  if (posix_spawnattr_setsigmask(&Setup.Attr, &None) != 0 ||
      posix_spawnattr_setsigdefault(&Setup.Attr, &All) != 0 ||
      posix_spawnattr_setflags(&Setup.Attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) != 0)
    return false;

  pid_t Pid = 0;
  if (posix_spawnp(&Pid, Program.c_str(), &Setup.Actions, &Setup.Attr, Argv.data(), environ) != 0)
    return false;
  int Status = 0;
  // A signal can interrupt the wait with EINTR; waiting again keeps the child from being left
  // unreaped.
  for (;;) {
    pid_t R = waitpid(Pid, &Status, 0);
    if (R == Pid) break;
    if (R < 0 && errno != EINTR) return false;
  }
  // A child killed by a signal has no exit status and counts as failure.
  return WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

} // namespace kx
