// The start URL of a session's role: the interface's tabs when the role has
// an interface, else the top-level forms marked to open by themselves.
#include "SessionFixture.h"

#include "data/MetaData.h"
#include "data/Session.h"
#include "model/FormManager.h"
#include "model/KxForm.h"
#include "model/KxUsers.h"
#include "render/HtmlShow.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

// Role 1 sees forms 1 and 3, role 2 sees none; interface 1 has the tabs
// 2, 3, 1 (role 1), interface 2 the tabs 4, 2 (role 2), interface 3 none
// (role 3). Role 4 names an interface that does not exist and there is no
// default one, so it has none.
constexpr std::string_view Roles =
    "<roles><role id=\"1\" intfid=\"1\"><fright form=\"1\" visible=\"1\"/>"
    "<fright form=\"2\" visible=\"0\"/><fright form=\"3\" visible=\"1\"/>"
    "<fright form=\"4\" visible=\"0\"/><fright form=\"5\" visible=\"0\"/></role>"
    "<role id=\"2\" intfid=\"2\"><fright form=\"1\" visible=\"0\"/><fright form=\"2\" "
    "visible=\"0\"/><fright form=\"3\" visible=\"0\"/><fright form=\"4\" visible=\"0\"/>"
    "<fright form=\"5\" visible=\"0\"/></role>"
    "<role id=\"3\" intfid=\"3\"/><role id=\"4\" intfid=\"9\"><fright form=\"4\" "
    "visible=\"0\"/></role></roles>";
constexpr std::string_view Intfs =
    "<intfs><interface id=\"1\"><tab fmid=\"2\"/><tab fmid=\"3\"/><tab fmid=\"1\"/></interface>"
    "<interface id=\"2\"><tab fmid=\"4\"/><tab fmid=\"2\"/></interface>"
    "<interface id=\"3\"/></intfs>";

struct TFormSpec {
  int32_t Id, PId, Index;
  bool AutoOpen;
};

TEST(DefaultUrl, FromTheInterfaceOrTheFormsThatOpenThemselves) {
  kxtest::LoadEngine(); // a session has its database engine
  TMetaManager Cache;
  TSession S("D2CD9697-37A1-496F-89C6-E66C06A2ACA6", "demo");
  THtmlShow Show;
  Show.Session = &S;
  EXPECT_EQ(Show.GetDefaultUrl(), "?fm=0") << "no design yet";
  EXPECT_EQ(THtmlShow().GetDefaultUrl(), "?fm=0") << "no session";

  S.SetMetaData(Cache.Acquire("/default-url.fdb", 0, "demo"));
  TMetaData& MD = *S.MetaData();
  MD.UserMan().Roles.LoadFromString(Roles);
  MD.UserMan().Intfs.LoadFromString(Intfs);
  // Form 5 is a sub-form; forms 4 and 3 open themselves, 4 first by Index.
  for (TFormSpec F : {TFormSpec{1, 0, 1, false}, TFormSpec{3, 0, 5, true}, TFormSpec{4, 0, 2, true},
                      TFormSpec{5, 1, 0, true}, TFormSpec{2, 0, 3, false}}) {
    auto Form = std::make_unique<TkxForm>();
    Form->Id = F.Id;
    Form->PId = F.PId;
    Form->Index = F.Index;
    Form->AutoOpen = F.AutoOpen;
    MD.FormMan().AddForm(std::move(Form));
  }
  const std::pair<int32_t, const char*> Cases[] = {
      {1, "?fm=3"},  // the first tab the role may view (2 is hidden)
      {2, "?fm=2"},  // no tab may be viewed: the last tab
      {3, "?fm=0"},  // an interface without tabs
      {4, "?fm=3"},  // no interface: form 4 would open first but is hidden
      {-1, "?fm=4"}, // no role, no interface: the first form by Index that opens itself
  };
  for (auto& [Role, Url] : Cases) {
    S.RoleId = Role;
    EXPECT_EQ(Show.GetDefaultUrl(), Url) << "role " << Role;
  }
  std::string Html;
  Show.RedirectToDefault(Html);
  EXPECT_EQ(Html, RefreshPageText("?fm=4"));
}

} // namespace
} // namespace kx
