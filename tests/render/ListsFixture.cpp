/*
 * Builds the "lists" test database, sets the program folder and the settings to go with it, adds
 * 201 lines and then opens sessions on one shared design manager. The settings section, the design
 * name and the sessions' database name are all "Lists" and have to stay the same. Folder and
 * settings are process-wide, so two of these objects alive at once would overwrite each other's.
 */
#include "render/ListsFixture.h"

#include "data/TestDatabase.h"

#include "base/AppPaths.h"
#include "base/AppSettings.h"
#include "data/DBEngine.h"
#include "data/MetaData.h"
#include "data/Session.h"

#include <filesystem>

namespace kx::test {

namespace fs = std::filesystem;

TListsDatabase::TListsDatabase(const std::string& ProgramDir) {
  Client();
  DatabasePath = BuildTestDatabase("lists");
  if (ProgramDir.empty()) {
    FAppDir = std::make_unique<TScratchAppDir>("lists-");
    AppDir = FAppDir->Dir;
    fs::copy(fs::path(KX_SOURCE_DIR) / "html", fs::path(AppDir) / "html",
             fs::copy_options::recursive);
  } else {
    SetAppDir(ProgramDir);
    // Reads the folder back instead of keeping the argument, so AppDir is the form the program
    // itself uses.
    AppDir = GetAppDir();
  }
  AppSettings().LoadFromText("[Lists]\nDatabase=" + DatabasePath + "\nSessionTime=5\n");
  FDesigns = std::make_unique<TMetaManager>();
  // Lines 1-100 belong to item 1, 101-201 to item 2; Qty is the line's id.
  std::string Sql;
  for (int Id = 1; Id <= 201; ++Id)
    Sql += "insert into t2 (id, pid, f201, f202, f204) values (" + std::to_string(Id) + ", " +
           (Id <= 100 ? "1" : "2") + ", " + std::to_string(Id) + ", 'line " + std::to_string(Id) +
           "', 0);\n";
  Exec(Sql);
}

TListsDatabase::~TListsDatabase() {
  FDesigns.reset();
  AppSettings().LoadFromText("");
}

std::unique_ptr<TSession> TListsDatabase::NewSession(int32_t RoleId, const std::string& BrowserId) {
  auto S = std::make_unique<TSession>(BrowserId, "Lists");
  S->OpenDesign(*FDesigns, "Lists");
  // There is no login step: user and role are set directly.
  S->UserId = 1;
  S->RoleId = RoleId;
  return S;
}

void TListsDatabase::Exec(const std::string& Sql) {
  auto E = std::make_unique<TDBEngine>(Client());
  E->SetDatabase(DatabasePath);
  E->Connect();
  E->Execute(Sql);
}

} // namespace kx::test
