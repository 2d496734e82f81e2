// What the form list and grid tests share: one database built from the
// "lists" design and a program folder with the real page templates.
//
// Forms: 1 Items (a list column of every cell kind, a hidden, a zero-width
// and a stale column, three sort columns, a colour rule, saved filters;
// sub-form grids for 2 and 5 and five query grids), 2 Lines (sub-form of
// Items: item 1 has 100 lines, item 2 101, item 3 two with a picture and
// an empty number), 3 Kinds (the lookup source), 4 Settings (a simple
// form), 5 Parts (a second sub-form). Queries 1-5 (simple, with totals,
// empty, a colour rule that raises on a row, all lines), reports 6 and 7
// (99 and 100 lines by their source filters).
//
// Roles: 1 Administrators (everything); 2 Clerks (Items: no adding or
// deleting, edSecret hidden; Lines: no deleting; Kinds: only seeing);
// 3 Outsiders (neither Items nor Kinds).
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

class TListsDatabase {
public:
  // Builds the database; ProgramDir, when given, becomes the program
  // folder as it is (a running server's, whose templates are in place),
  // else a scratch folder with a copy of the page templates is made.
  explicit TListsDatabase(const std::string& ProgramDir = "");
  ~TListsDatabase();
  TListsDatabase(const TListsDatabase&) = delete;
  TListsDatabase& operator=(const TListsDatabase&) = delete;

  // A new session logged in with that role; BrowserId names its cache folder.
  std::unique_ptr<TSession> NewSession(int32_t RoleId, const std::string& BrowserId);
  void Exec(const std::string& Sql);

  std::string DatabasePath;
  std::string AppDir; // ends in "/"

private:
  std::unique_ptr<TScratchAppDir> FAppDir;
  std::unique_ptr<TMetaManager> FDesigns;
};

} // namespace kx::test
