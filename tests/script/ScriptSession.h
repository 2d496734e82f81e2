// A session of the script tests on a real database: one fixture database
// per suite (built from a design folder under data/), whose kx_scripts rows
// each case sets by SQL before it opens a session on a freshly loaded and
// compiled design. The script services are those installed at the time.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kx {
class TMetaManager;
class TSession;
class TkxForm;
} // namespace kx

namespace kx::test {

struct TScratchAppDir;

struct TScriptRow {
  int32_t FmId;
  int32_t Kind;
  std::string Name;
  std::string Source;
};

class TScriptSession {
public:
  // Replaces every kx_scripts row of the database with Rows, then logs a
  // session in the way the login does: design loaded and compiled, the
  // extension runners made when the design has no errors.
  TScriptSession(const std::string& DatabasePath, const std::vector<TScriptRow>& Rows);
  // The same with the database's own modules.
  explicit TScriptSession(const std::string& DatabasePath);
  ~TScriptSession();
  TScriptSession(const TScriptSession&) = delete;
  TScriptSession& operator=(const TScriptSession&) = delete;

  TSession& Session() { return *FSession; }
  const TkxForm& Design(int32_t FormId);

private:
  void LogIn(const std::string& DatabasePath);

  std::unique_ptr<TScratchAppDir> FAppDir;
  std::unique_ptr<TMetaManager> FDesigns;
  std::shared_ptr<TSession> FSession;
};

// The SQL text literal of S.
std::string SqlQuoted(const std::string& S);

} // namespace kx::test
