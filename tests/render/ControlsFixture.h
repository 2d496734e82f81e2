// What the control markup tests (and the browser test's page maker) share:
// one database built from the "controls" design (1 Sources, 2 Controls
// with a control of every class, 3 Notes, a simple form), sessions of
// each of its roles on it, and record sets whose edit right the test
// chooses (the role's record rights are decided elsewhere).
//
// Roles: 1 Administrators (everything), 2 Clerks (edSecret, lblTotal and
// TabSheet2 hidden, edLocked not editable), 3, 4 and 5 with none, the seeing, and
// the seeing and editing right on the source form 1.
#pragma once

#include "data/SessionRecordSets.h"

#include <memory>
#include <string>

namespace kx {
class TMetaManager;
class TSession;
} // namespace kx

namespace kx::test {

struct TScratchAppDir;

// A form record set whose edit status is set by the test.
class TStatusRecordSet : public TSsRecordSet {
public:
  using TSsRecordSet::TSsRecordSet;
  TAccessStatus EditStatus() override { return Status; }
  TAccessStatus Status = asOk;
};

class TControlsDatabase {
public:
  // Builds the database file and makes a scratch program folder current,
  // or the given one (a running server's, whose static handler then serves
  // the pictures the pages refer to).
  explicit TControlsDatabase(const std::string& ProgramDir = "");
  ~TControlsDatabase();
  TControlsDatabase(const TControlsDatabase&) = delete;
  TControlsDatabase& operator=(const TControlsDatabase&) = delete;

  // A new session logged in with that role (user 1), its cache folder not
  // made yet; BrowserId names the folder.
  std::unique_ptr<TSession> NewSession(int32_t RoleId, const std::string& BrowserId);
  // A new record set of the form in the session, opened on RecId, with
  // that edit status.
  static TStatusRecordSet& Open(TSession& Session, int32_t FormId, int64_t RecId,
                                TAccessStatus Status = asOk);
  // Runs SQL on the database through an engine of its own and commits.
  void Exec(const std::string& Sql);

  std::string DatabasePath;
  std::string AppDir; // ends in "/"

private:
  std::unique_ptr<TScratchAppDir> FAppDir;
  std::unique_ptr<TMetaManager> FDesigns;
};

} // namespace kx::test
