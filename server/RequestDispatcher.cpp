// The road of one request: static files, the information page, the path
// checks, the cookies and, without a session, the login page.
#include "base/AppSettings.h"
#include "base/Exceptions.h"
#include "base/Logger.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "render/HtmlShow.h"
#include "server/MainServer.h"
#include "server/ServerMessages.h"
#include "server/StaticFiles.h"
#include "server/UrlCoding.h"
#include "server/UrlGrammar.h"

namespace kx {

namespace {

constexpr std::string_view NoStore = "no-store, no-cache, must-revalidate";

} // namespace

void TMainServer::HandleRequest(TRequest& Req, TResponse& Res) {
  if (!FCacheCleared.load()) ClearCache();
  THtmlShow Show;
  try {
    if (ServeStaticRequest(Req, Res, FAppDir)) return;
    DebugLog(Req.RemoteAddress + ": " + Req.Url);
    if (Req.Url == "/") {
      Show.ShowIndexPage(Res.Body);
      Res.Code = 200;
      return;
    }
    HandleApplicationRequest(Show, Req, Res);
  } catch (const std::exception& E) {
    WriteLog(std::string("HandleRequest exception. ") + ExceptionClassName(E) + ": " + E.what());
    // An error with no status of its own is a server fault, not a page.
    if (Res.Code == 200) {
      Res.Code = 500;
      Res.Body.clear();
      Res.ContentFile.clear();
    }
  }
}

void TMainServer::PlainErrorReply(THtmlShow& Show, TResponse& Res, const std::string& Text) {
  Show.ShowPlainErrorPage(Res.Body, rserror.Text(), Text);
  Res.Code = 200;
}

void TMainServer::HandleApplicationRequest(THtmlShow& Show, TRequest& Req, TResponse& Res) {
  const std::string& Path = Req.PathPart;
  if (Path.empty()) return PlainErrorReply(Show, Res, rsnoconnectionname.Text());
  // "//host/..." would make the refresh page below an open redirect.
  if (Path.size() >= 2 && Path[0] == '/' && Path[1] == '/')
    return PlainErrorReply(Show, Res, Format(rsinvalidconnectionname.Text(), {StrToHtml(Path)}));
  if (Path.back() != '/') {
    std::string Target = Path + "/";
    if (!Req.QueryString.empty()) Target += "?" + Req.QueryString;
    Show.ShowRedirect(Res.Body, StrToHtml(Target));
    Res.Code = 200;
    return;
  }
  std::string Name;
  if (!CheckConnectionName(Path, Name))
    return PlainErrorReply(Show, Res, Format(rsinvalidconnectionname.Text(), {StrToHtml(Path)}));
  if (!FSettings.DBList.FindItem(Name))
    return PlainErrorReply(Show, Res, Format(rsconnectionnotfound.Text(), {StrToHtml(Name)}));

  // The browser id names the browser's session; anything but a GUID text is
  // replaced, so that no chosen value can reach the session list.
  std::string BrowserId = Req.GetCookie(Name + "_browserid");
  if (!IsGuidText(BrowserId)) {
    BrowserId = CreateGUIDString();
    Res.AddCookie({Name + "_browserid", BrowserId, Req.UseTls});
  }

  // Without a session: a POST is refused, any other request gets the login
  // page and the start URL to return to after login.
  if (Req.Method == "POST") {
    Res.Code = 401;
    Res.Body.clear();
    return;
  }
  std::string StartUrl = StartUrlFromQuery(Req.QueryFields);
  Res.AddCookie({Name + "_starturl", PercentEncode(StartUrl, "?=&"), Req.UseTls});
  Show.ShowLoginPage(Res.Body);
  Res.SetHeader("Cache-Control", NoStore);
  Res.Code = 200;
}

} // namespace kx
