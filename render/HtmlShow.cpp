#include "render/HtmlShow.h"

#include "base/AppSettings.h"
#include "base/Formats.h"
#include "base/Logger.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "data/Session.h"
#include "model/FormManager.h"
#include "model/KxForm.h"
#include "model/KxUsers.h"
#include "render/PageTemplates.h"
#include "render/RenderMessages.h"

#include <algorithm>
#include <vector>

namespace kx {

std::string RefreshPageText(std::string_view Url) {
  std::string S = "<html><head><meta http-equiv=refresh content=\"1;url=";
  S += Url;
  S += "\"></head><body></body></html>";
  return S;
}

std::string THtmlShow::MenuButton() {
  return "<button id=menubn type=button onclick=\"menuClick(this)\"><img "
         "src=\"/img/menu.svg\"></button>";
}

void THtmlShow::ShowLoginPage(std::string& Html) {
  std::string Content = "<div id=msg>" + rswelcome.Text() + "</div><div>" + rsuser.Text() +
                        "</div><div><input type=text name=user autofocus></div><div>" +
                        rspassword.Text() +
                        "</div><div><input type=password name=pwd></div><div class=bn>"
                        "<div id=loader class=hide><div></div></div><button id=submit "
                        "type=submit><img src=\"/img/login.svg\"><span>" +
                        rslogin.Text() + "</span></button></div>";
  Html = FillTemplate("loginuser.html", {{"[lng]", AppSettings().Language},
                                         {"[title]", rslogintitle.Text()},
                                         {"[content]", Content}});
}

void THtmlShow::ShowConnectingPage(std::string& Html, std::string_view UserName) {
  std::string Content = "<div id=msg data-connecting>" + rsconnecting.Text() + "</div><div>" +
                        rsuser.Text() + "</div><div><input disabled type=text value=\"" +
                        StrToHtml(UserName) + "\"></div><div>" + rspassword.Text() +
                        "</div><div><input disabled type=password></div><div class=bn>"
                        "<div id=loader class=loader><div></div></div></div>";
  Html = FillTemplate("loginuser.html", {{"[lng]", AppSettings().Language},
                                         {"[title]", rslogintitle.Text()},
                                         {"[content]", Content}});
}

void THtmlShow::ShowIndexPage(std::string& Html) {
  std::string Content = Format(rsabouttext.Text(), {Variant(GetVersionText())});
  Html = FillTemplate("index.html", {{"[title]", rsserveritself.Text()}, {"[content]", Content}});
}

void THtmlShow::ShowPlainErrorPage(std::string& Html, std::string_view Title,
                                   std::string_view Text) {
  DebugLog("Error page 2. " + std::string(Text));
  Html = FillTemplate("error2.html",
                      {{"[title]", Title}, {"[err-title]", Title}, {"[err-text]", Text}});
}

void THtmlShow::ShowErrorPage(std::string& Html, std::string_view Title, std::string_view Text) {
  DebugLog("Error page. " + std::string(Text));
  Html = FillTemplate("error.html", {{"[title]", Title},
                                     {"[user]", ""},
                                     {"[sidebar]", ""},
                                     {"[tabs]", ""},
                                     {"[buttons]", MenuButton()},
                                     {"[err-title]", Title},
                                     {"[err-text]", Text}});
}

void THtmlShow::ShowFormNotFound(std::string& Html) {
  ShowErrorPage(Html, rsanyformnotfound.Text(), rsanyformnotfoundmsg.Text());
}

void THtmlShow::ShowAccessDenied(std::string& Html) {
  ShowErrorPage(Html, rsaccessdenied.Text(), rsaccessdenied.Text());
}

void THtmlShow::ShowRedirect(std::string& Html, std::string_view Url) {
  Html = RefreshPageText(Url);
}

void THtmlShow::RedirectToDefault(std::string& Html) {
  ShowRedirect(Html, GetDefaultUrl());
}

namespace {

int32_t StartFormId(const TSession& S) {
  const TMetaData* MD = S.MetaData();
  if (!MD) return 0;
  const TkxUserManager& Users = MD->UserMan();
  if (const TkxIntf* Intf = Users.GetIntf(S.RoleId)) {
    const TkxTabList& Tabs = Intf->Tabs;
    for (int I = 0; I < Tabs.Count(); ++I)
      if (Users.CheckFormVisible(S.RoleId, Tabs.GetTab(I))) return Tabs.GetTab(I);
    return Tabs.Count() > 0 ? Tabs.GetTab(Tabs.Count() - 1) : 0;
  }
  const TFormManager& Forms = MD->FormMan();
  std::vector<const TkxForm*> TopLevel;
  for (int I = 0; I < Forms.FormCount(); ++I)
    if (Forms.GetForms(I)->PId == 0) TopLevel.push_back(Forms.GetForms(I));
  std::stable_sort(TopLevel.begin(), TopLevel.end(),
                   [](const TkxForm* A, const TkxForm* B) { return A->Index < B->Index; });
  for (const TkxForm* F : TopLevel)
    if (F->AutoOpen && Users.CheckFormVisible(S.RoleId, F->Id)) return F->Id;
  return 0;
}

} // namespace

std::string THtmlShow::GetDefaultUrl() const {
  return "?fm=" + std::to_string(Session ? StartFormId(*Session) : 0);
}

} // namespace kx
