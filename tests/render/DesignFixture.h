// What the renderer's tests share: the page templates of the source tree as
// the program's html folder, and a design made in memory (forms, reports,
// roles and interfaces) with sessions on it. Sessions need the database
// client loaded, so the fixture loads it; nothing here opens a database.
#pragma once

#include "data/MetaData.h"
#include "data/TestDatabase.h"
#include "model/KxReports.h"

#include <memory>
#include <string>
#include <string_view>

namespace kx {
class TkxForm;
class TSession;
} // namespace kx

namespace kx::test {

// A scratch program folder whose html/ is the source tree's templates.
struct TTemplatesAppDir : TScratchAppDir {
  TTemplatesAppDir();
};

class TFixtureDesign {
public:
  TFixtureDesign();
  ~TFixtureDesign();
  TFixtureDesign(const TFixtureDesign&) = delete;
  TFixtureDesign& operator=(const TFixtureDesign&) = delete;

  TMetaData& Design() { return *FRef; }
  TkxForm& AddForm(int32_t Id, std::string_view Caption, int32_t Index, bool AutoOpen,
                   int32_t PId = 0);
  TReportData& AddReport(int32_t Id, std::string_view Name, TReportKind Kind = rkReport);
  void SetUsers(std::string_view UsersXml, std::string_view RolesXml, std::string_view IntfsXml);
  // A new session of the design, logged in with that role and user.
  std::unique_ptr<TSession> NewSession(int32_t RoleId, int32_t UserId = -1);

private:
  std::unique_ptr<TMetaManager> FCache;
  TMetaDataRef FRef;
  std::string FPath;
};

} // namespace kx::test
