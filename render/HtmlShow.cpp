/*
 * Builds the pages that show no record (login, connecting, index, error, logout and the page
 * without a form) together with pieces that pages share, such as the menu button, the user block
 * and the debug panel. Each page method puts its markup together as strings and lets FillTemplate
 * set them into a named template, leaving the result in the caller's Html. Session decides how
 * much is shown: the error page drops its side parts without one, while the three debug replies at
 * the end need one. The reply status travels separately in Code, which just the damaged-design
 * page and the debug replies set here, so other callers keep the status they chose.
 */
#include "render/HtmlShow.h"

#include "base/AppSettings.h"
#include "base/Formats.h"
#include "base/Logger.h"
#include "base/ReplyStatus.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "base/Utf8.h"
#include "base/Variant.h"
#include "data/DataMessages.h"
#include "data/MetaData.h"
#include "data/ScriptPorts.h"
#include "data/Session.h"
#include "model/FormManager.h"
#include "model/KxUsers.h"
#include "render/FilterMessages.h"
#include "render/PageTemplates.h"
#include "render/RenderMessages.h"

#include <algorithm>

namespace kx {

// The content value "1;url=..." makes the browser wait one second and then load Url, so the
// redirect works through the page body and not through a status or header.
std::string RefreshPageText(std::string_view Url) {
  std::string S = "<html><head><meta http-equiv=refresh content=\"1;url=";
  S += Url;
  S += "\"></head><body></body></html>";
  return S;
}

// The icon's alt is empty because the button's aria-label already names it; a text in both places
// would be read out twice.
std::string THtmlShow::MenuButton() {
  return "<button id=menubn type=button" + AriaLabelAttr(rsmenu.Text()) +
         " onclick=\"menuClick(this)\"><img src=\"/img/menu.svg\" alt=\"\"></button>";
}

// Returns the opening tag alone: the caller adds the title and closes the span. Id stands unquoted
// in the tag, so it must hold no blank.
std::string THtmlShow::TitleStart(std::string_view Id) {
  return "<span id=" + std::string(Id) + " role=heading aria-level=1>";
}

// Tied by ids to the menu of TemplateMenu: aria-controls names its "templates" div, and that div
// is labelled by "printbn". Renaming one id means changing both methods. The button starts with
// aria-expanded=false because the menu starts hidden.
std::string THtmlShow::PrintButton() {
  return "<button type=button id=printbn" + AriaLabelAttr(rsprint.Text()) +
         " aria-haspopup=menu aria-expanded=false aria-controls=templates"
         " onclick=\"printClick()\"><img src=\"/img/print.svg\" alt=\"\"></button>";
}

std::string THtmlShow::TemplateMenu(const std::vector<std::string>& Names) {
  // A menu the keyboard moves in (page.js): its entries are no stops of
  // their own.
  std::string Html =
      "<div id=templates role=menu aria-labelledby=printbn style=\"display: none;\">";
  // data-index is the entry's position from 0, so Names must keep the order of the template list.
  // The names go in as they are; TemplateNames has already escaped them.
  for (size_t I = 0; I < Names.size(); ++I)
    Html += "<a data-index=" + std::to_string(I) +
            " role=menuitem tabindex=-1 onclick=\"templateClick(this)\">" + Names[I] + "</a>";
  return Html + "</div>";
}

// Works in two passes, since whether a name is unique is known only once all are collected. The
// result has one entry for each template, in the same order, which the menu's data-index depends
// on.
std::vector<std::string> THtmlShow::TemplateNames(const TStringList& Templates,
                                                  std::string (*Shown)(const std::string& Entry)) {
  std::vector<std::string> Names;
  for (int I = 0; I < Templates.Count(); ++I)
    Names.push_back(Shown(Templates[I]));
  std::vector<std::string> Result(Names.size());
  for (size_t I = 0; I < Names.size(); ++I) {
    // The count includes the entry itself, so more than 1 means another template shows the same
    // name.
    const bool Alike = std::count_if(Names.begin(), Names.end(),
                                     [&](const std::string& N) { return N == Names[I]; }) > 1;
    // If "a\x" and "b\x" are both shown as "x", they become "a/x" and "b/x", while a name that
    // occurs once stays short. Escaping comes last, so the comparison above works on the plain
    // names.
    Result[I] = StrToPageText(Alike ? StringReplaceAll(Templates[I], "\\", "/") : Names[I]);
  }
  return Result;
}

// Notice is plain text and is escaped here; an empty one leaves out its element altogether.
void THtmlShow::ShowLoginPage(std::string& Html, const std::string& Notice) {
  std::string Content = "<div id=msg role=heading aria-level=1>" + rswelcome.Text() + "</div>";
  if (!Notice.empty()) Content += "<div id=notice role=status>" + StrToHtml(Notice) + "</div>";
  Content += "<div>" + rsuser.Text() + "</div><div><input type=text name=user" +
             AriaLabelAttr(rsuser.Text()) + " autofocus></div><div>" + rspassword.Text() +
             "</div><div><input type=password name=pwd" + AriaLabelAttr(rspassword.Text()) +
             "></div><div class=bn>"
             "<div id=loader class=hide><div></div></div><button id=submit "
             "type=submit><img src=\"/img/login.svg\" alt=\"\"><span>" +
             rslogin.Text() + "</span></button></div>";
  Html = FillTemplate("loginuser.html", {{"[lng]", AppSettings().Language},
                                         {"[title]", rslogintitle.Text()},
                                         {"[content]", Content}});
}

// Fills the same template as the login page, but with both inputs disabled, no submit button and
// the loader showing. The user name is repeated, escaped for its quoted attribute; the password
// box stays empty, so the password is not sent back to the browser.
void THtmlShow::ShowConnectingPage(std::string& Html, std::string_view UserName) {
  std::string Content = "<div id=msg data-connecting role=heading aria-level=1>" +
                        rsconnecting.Text() + "</div><div>" + rsuser.Text() +
                        "</div><div><input disabled type=text" + AriaLabelAttr(rsuser.Text()) +
                        " value=\"" + StrToHtml(UserName) + "\"></div><div>" + rspassword.Text() +
                        "</div><div><input disabled " + "type=password" +
                        AriaLabelAttr(rspassword.Text()) +
                        "></div><div class=bn>"
                        "<div id=loader class=loader><div></div></div></div>";
  Html = FillTemplate("loginuser.html", {{"[lng]", AppSettings().Language},
                                         {"[title]", rslogintitle.Text()},
                                         {"[content]", Content}});
}

void THtmlShow::ShowIndexPage(std::string& Html) {
  std::string Content = Format(rsabouttext.Text(), {Variant(GetVersionText())});
  Html = FillTemplate("index.html", {{"[lng]", AppSettings().Language},
                                     {"[title]", rsserveritself.Text()},
                                     {"[content]", Content}});
}

// Reads no session, so it can also be shown where there is none. Title serves as both the window
// title and the heading.
void THtmlShow::ShowPlainErrorPage(std::string& Html, std::string_view Title,
                                   std::string_view Text) {
  DebugLog("Error page 2. " + std::string(Text));
  Html = FillTemplate("error2.html", {{"[lng]", AppSettings().Language},
                                      {"[title]", Title},
                                      {"[err-title]", Title},
                                      {"[err-text]", Text}});
}

void THtmlShow::ShowErrorPage(std::string& Html, std::string_view Title, std::string_view Text) {
  DebugLog("Error page. " + std::string(Text), Session ? std::string_view(Session->BrowserId) : "");
  std::string User, Sidebar, Tabs;
  // Without a session the three strings stay empty, and the template's places for them are filled
  // with nothing.
  if (Session) {
    GetUserBlock(User);
    Sidebar = ShowSidebar();
    Tabs = ShowTabs(false);
  }
  Html = FillTemplate("error.html", {{"[lng]", AppSettings().Language},
                                     {"[title]", Title},
                                     {"[user]", User},
                                     {"[sidebar]", Sidebar},
                                     {"[tabs]", Tabs},
                                     {"[buttons]", MenuButton()},
                                     {"[err-title]", Title},
                                     {"[err-text]", Text}});
}

void THtmlShow::ShowFormNotFound(std::string& Html) {
  ShowErrorPage(Html, rsanyformnotfound.Text(), rsanyformnotfoundmsg.Text());
}

// False means Html is untouched and the caller should go on; true means a page has been written,
// either the refusal or the damage message. Report chooses whether Id is looked up among reports
// or forms.
bool THtmlShow::ShowDamagedDesign(std::string& Html, bool Report, int32_t Id) {
  const TMetaData* MD = Session ? Session->MetaData() : nullptr;
  if (!MD || !(Report ? MD->DamagedReport(Id) : MD->DamagedForm(Id))) return false;
  // Visibility is checked before the damage is reported, so a role that may not see the design
  // does not learn of its state.
  const TkxUserManager& Users = MD->UserMan();
  if (!(Report ? Users.CheckReportVisible(Session->RoleId, Id)
               : Users.CheckFormVisible(Session->RoleId, Id))) {
    ShowAccessDenied(Html);
    return true;
  }
  Code = 500;
  ShowErrorPage(Html, rserror.Text(),
                Format((Report ? rsreportdamaged : rsformdamaged).Text(), {Variant(int64_t(Id))}));
  return true;
}

void THtmlShow::ShowAccessDenied(std::string& Html) {
  ShowErrorPage(Html, rsaccessdenied.Text(), rsaccessdenied.Text());
}

void THtmlShow::ShowNoFormPage(std::string& Html) {
  // The order of the tests matters: the form manager is asked only once a session with metadata is
  // known to exist. Lacking either counts as having no forms.
  bool NoForms = !Session || !Session->MetaData() || Session->GetFormMan().FormCount() == 0;
  std::string User, Debug;
  GetUserBlock(User);
  std::string Sidebar = ShowSidebar(), Tabs = ShowTabs(false);
  GetDebugBlock(Debug);
  // Nothing was rendered, so there are no style rules.
  Html = FillTemplate("form.html",
                      {{"[lng]", AppSettings().Language},
                       {"[css]", ""},
                       {"[title]", rsformnotsel.Text()},
                       {"[user]", User},
                       {"[sidebar]", Sidebar},
                       {"[tabs]", Tabs},
                       {"[buttons]", MenuButton()},
                       {"[lasteditrecords]", ""},
                       {"[pages]", ""},
                       {"[content]", NoForms ? rsnoformindb.Text() : rsselectanyform.Text()},
                       {"[debug]", Debug}});
}

void THtmlShow::ShowRedirect(std::string& Html, std::string_view Url) {
  Html = RefreshPageText(Url);
}

void THtmlShow::ShowLogoutPage(std::string& Html, std::string_view Url) {
  const std::string Content = "<h1>" + rsloggedout.Text() + "</h1><p><a href=\"" +
                              std::string(Url) + "\">" + rslogin.Text() + "</a></p>";
  Html = FillTemplate("logout.html", {{"[lng]", AppSettings().Language},
                                      {"[url]", Url},
                                      {"[title]", rsexit.Text()},
                                      {"[content]", Content}});
}

void THtmlShow::RedirectToDefault(std::string& Html) {
  ShowRedirect(Html, GetDefaultUrl());
}

// The logout link is written in every case; the name precedes it only if the session's user is
// found.
void THtmlShow::GetUserBlock(std::string& Html) const {
  const TkxUser* User = nullptr;
  if (Session && Session->MetaData()) User = Session->GetUserMan().Users.FindUser(Session->UserId);
  Html = "<div><img src=\"/img/logout.svg\" alt=\"\"></div><div><a href=?logout>";
  if (User) Html += StrToPageText(User->Name) + " - ";
  Html += rsexit.Text();
  Html += "</a></div><div><button type=button" + AriaLabelAttr(rsclose.Text()) +
          " onclick=\"closeSidebarClick(this)\"><img src=/img/close.svg alt=\"\"></button></div>";
}

// Gives an empty string while the panel is off. Rendering also empties the session's pending
// messages, so call it only for a reply that is really sent.
void THtmlShow::GetDebugBlock(std::string& Html) {
  Html.clear();
  if (!Session || !Session->ShowDebug) return;
  Html = "<div id=debug-block class=debug><div class=debug-title><span>" + rsoutput.Text() +
         "</span><button type=button" + AriaLabelAttr(rsclear.Text()) +
         " onclick=\"clearDebug()\"><img src=/img/clear.svg alt=\"\"></button><button type=button" +
         AriaLabelAttr(rsclose.Text()) +
         " onclick=\"closeDebug()\"><img src=/img/close.svg alt=\"\"></button></div>"
         "<div id=debug-body class=debug-body>" +
         StrToHtml(Session->DebugText, true) + "</div></div>";
  // The panel now shows everything, the pending part included.
  Session->DebugMsg.clear();
}

void THtmlShow::ShowDebug(std::string& Html) {
  // The flag must be set first, as GetDebugBlock returns nothing while it is off.
  Session->ShowDebug = true;
  GetDebugBlock(Html);
  Code = stJsonOk;
}

void THtmlShow::CloseDebug(std::string& Html) {
  // DebugText is kept, so opening the panel again shows the earlier output.
  Session->ShowDebug = false;
  Html.clear();
  Code = stJsonOk;
}

void THtmlShow::ClearDebug(std::string& Html) {
  // ShowDebug stays on, so the panel is still part of the next page.
  Session->DebugText.clear();
  Html.clear();
  Code = stJsonOk;
}

void THtmlShow::ShowCompileErrors(std::string& Html) {
  TStringList Lines;
  if (Session && Session->MetaData()) Session->GetScriptMan().GetMessages(Lines, true);
  std::string Text;
  for (int I = 0; I < Lines.Count(); ++I) {
    // The break goes between messages: two give "A<br>B", with none at the end. Within a message,
    // escaping has to precede NewLineToBr, or the inserted breaks would be escaped too.
    if (I > 0) Text += "<br>";
    // Module names and messages quote the design's text, which is no markup.
    Text += NewLineToBr(StrToHtml(Lines[I]));
  }
  ShowErrorPage(Html, rscompileerror.Text(), Text);
}

} // namespace kx
