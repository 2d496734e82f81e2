/*
 * Builds one test database, points the process-wide settings at it and keeps the design cache that
 * its sessions load from. NewSession opens the design from that cache, and Open then adds a record
 * set to the session it is given. The session owns that record set, so the returned reference must
 * not outlive it.
 */
#include "render/ControlsFixture.h"

#include "data/TestDatabase.h"

#include "base/AppPaths.h"
#include "base/AppSettings.h"
#include "base/Exceptions.h"
#include "data/DBEngine.h"
#include "data/MetaData.h"
#include "data/Session.h"
#include "model/FormManager.h"

namespace kx::test {

TControlsDatabase::TControlsDatabase(const std::string& ProgramDir) {
  Client();
  DatabasePath = BuildTestDatabase("controls");
  if (ProgramDir.empty()) {
    FAppDir = std::make_unique<TScratchAppDir>("controls-");
    AppDir = FAppDir->Dir;
  } else {
    SetAppDir(ProgramDir);
    AppDir = GetAppDir();
  }
  // The section name is the design name that NewSession passes to the session and to OpenDesign,
  // so the two must stay the same.
  AppSettings().LoadFromText("[Controls]\nDatabase=" + DatabasePath + "\nSessionTime=5\n");
  FDesigns = std::make_unique<TMetaManager>();
}

TControlsDatabase::~TControlsDatabase() {
  FDesigns.reset();
  AppSettings().LoadFromText("");
}

std::unique_ptr<TSession> TControlsDatabase::NewSession(int32_t RoleId,
                                                        const std::string& BrowserId) {
  auto S = std::make_unique<TSession>(BrowserId, "Controls");
  S->OpenDesign(*FDesigns, "Controls");
  S->UserId = 1;
  S->RoleId = RoleId;
  return S;
}

TStatusRecordSet& TControlsDatabase::Open(TSession& Session, int32_t FormId, int64_t RecId,
                                          TAccessStatus Status) {
  const TkxForm* Design = Session.GetFormMan().FindForm(FormId);
  if (!Design) throw Exception("The controls design has no form " + std::to_string(FormId));
  auto RS = std::make_unique<TStatusRecordSet>(Session, nullptr);
  // Set before InitForm and OpenRecord, so an EditStatus call made during either already gets the
  // test's choice.
  RS->Status = Status;
  RS->InitForm(*Design);
  RS->OpenRecord(RecId);
  auto* Made = static_cast<TStatusRecordSet*>(Session.FormRecordSets().Add(std::move(RS)));
  Session.FormId = FormId;
  Session.RecId = int32_t(RecId);
  return *Made;
}

void TControlsDatabase::Exec(const std::string& Sql) {
  auto E = std::make_unique<TDBEngine>(Client());
  E->SetDatabase(DatabasePath);
  E->Connect();
  E->Execute(Sql);
}

} // namespace kx::test
