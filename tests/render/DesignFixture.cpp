/*
 * Keeps a design in a cache of its own and lets tests fill it piece by piece. The constructor
 * takes a reference to the design under a made-up path, the Add methods and SetUsers write into
 * it, and NewSession acquires it again by that path for each session.
 */
#include "DesignFixture.h"

#include "base/AppPaths.h"
#include "data/Session.h"
#include "model/FormManager.h"
#include "model/KxForm.h"
#include "model/KxUsers.h"
#include "model/ReportManager.h"

#include <filesystem>

namespace kx::test {

TTemplatesAppDir::TTemplatesAppDir() : TScratchAppDir("render-app") {
  // Dir is joined without a slash, so it must end in one. The link call throws if html already
  // exists there.
  std::filesystem::create_directory_symlink(std::string(KX_SOURCE_DIR) + "/html", Dir + "html");
}

TFixtureDesign::TFixtureDesign() : FCache(std::make_unique<TMetaManager>()) {
  Client(); // sessions have a database engine
  static int Counter = 0;
  // The counter gives each fixture its own path, the first /render-fixture-1.fdb, the next
  // /render-fixture-2.fdb.
  FPath = "/render-fixture-" + std::to_string(++Counter) + ".fdb";
  FRef = FCache->Acquire(FPath, 0, "demo");
}

TFixtureDesign::~TFixtureDesign() = default;

TkxForm& TFixtureDesign::AddForm(int32_t Id, std::string_view Caption, int32_t Index, bool AutoOpen,
                                 int32_t PId) {
  auto F = std::make_unique<TkxForm>();
  F->Id = Id;
  F->PId = PId;
  F->Index = Index;
  F->AutoOpen = AutoOpen;
  F->FormCaption = std::string(Caption);
  // The design takes ownership and hands back a const form; the cast lets the test go on filling
  // it.
  return const_cast<TkxForm&>(*Design().FormMan().AddForm(std::move(F)));
}

TReportData& TFixtureDesign::AddReport(int32_t Id, std::string_view Name, TReportKind Kind) {
  auto R = std::make_unique<TReportData>();
  R->Id = Id;
  R->Name = std::string(Name);
  R->Kind = Kind;
  return const_cast<TReportData&>(*Design().ReportMan().AddReport(std::move(R)));
}

void TFixtureDesign::SetUsers(std::string_view UsersXml, std::string_view RolesXml,
                              std::string_view IntfsXml) {
  TkxUserManager& U = Design().UserMan();
  U.Users.LoadFromString(UsersXml);
  U.Roles.LoadFromString(RolesXml);
  U.Intfs.LoadFromString(IntfsXml);
}

std::unique_ptr<TSession> TFixtureDesign::NewSession(int32_t RoleId, int32_t UserId) {
  auto S = std::make_unique<TSession>("D2CD9697-37A1-496F-89C6-E66C06A2ACA6", "demo");
  // The same three arguments as in the constructor, so that the session gets the design the test
  // has filled.
  S->SetMetaData(FCache->Acquire(FPath, 0, "demo"));
  S->RoleId = RoleId;
  S->UserId = UserId;
  return S;
}

} // namespace kx::test
