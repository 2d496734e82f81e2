/*
 * Writes a test's script rows into a database, then opens a session on the design held there. The
 * rows go in before LogIn, since the design is loaded from that same database. LogIn replaces the
 * process-wide settings, so two of these sessions alive at once would share and overwrite them.
 */
#include "ScriptSession.h"

#include "data/TestDatabase.h"

#include "base/AppSettings.h"
#include "base/Exceptions.h"
#include "data/DBEngine.h"
#include "data/MetaData.h"
#include "data/ScriptPorts.h"
#include "data/Session.h"
#include "model/FormManager.h"

#include <filesystem>

namespace kx::test {

// Doubles each quote inside the text, so it's becomes 'it''s'; empty text gives ''.
std::string SqlQuoted(const std::string& S) {
  std::string R = "'";
  for (char C : S)
    R += C == '\'' ? std::string("''") : std::string(1, C);
  return R + "'";
}

TScriptSession::TScriptSession(const std::string& DatabasePath,
                               const std::vector<TScriptRow>& Rows) {
  {
    TDBEngine E(Client());
    E.SetDatabase(DatabasePath);
    E.Connect();
    std::string Sql = "delete from kx_scripts;\n";
    // Ids follow the order of Rows, starting at 1.
    int Id = 0;
    for (const TScriptRow& R : Rows)
      Sql += "insert into kx_scripts (id, fmid, name, script, kind) values (" +
             std::to_string(++Id) + ", " + std::to_string(R.FmId) + ", " + SqlQuoted(R.Name) +
             ", " + SqlQuoted(R.Source) + ", " + std::to_string(R.Kind) + ");\n";
    E.Execute(Sql);
    E.Disconnect();
  }
  LogIn(DatabasePath);
}

TScriptSession::TScriptSession(const std::string& DatabasePath) {
  LogIn(DatabasePath);
}

void TScriptSession::LogIn(const std::string& DatabasePath) {
  FAppDir = std::make_unique<TScratchAppDir>("script-");
  AppSettings().LoadFromText("[Club]\nDatabase=" + DatabasePath + "\nSessionTime=5\n");
  FDesigns = std::make_unique<TMetaManager>();
  FSession = std::make_shared<TSession>("browser-1", "Club");
  TSession& S = *FSession;
  S.OpenDesign(*FDesigns, "Club");
  S.UserId = 1;
  S.RoleId = -1;
  std::filesystem::create_directories(S.GetCacheDir());
  // A design with script errors still yields a session, but without initialised extension runners.
  if (!S.GetScriptMan().HasErrors()) S.ExtRunMan().Init();
}

TScriptSession::~TScriptSession() {
  // The session goes first because it was opened on FDesigns.
  FSession.reset();
  FDesigns.reset();
  AppSettings().LoadFromText("");
}

const TkxForm& TScriptSession::Design(int32_t FormId) {
  const TkxForm* F = FSession->GetFormMan().FindForm(FormId);
  if (!F) throw Exception("The club design has no form " + std::to_string(FormId));
  return *F;
}

} // namespace kx::test
