// The road of one request: static files, the information page, the path
// checks, the cookies, the session look-up, and then either the login (page,
// 401 or the login itself) or, inside the session and under its lock, the
// command.
#include "base/AppSettings.h"
#include "base/DateUtils.h"
#include "base/Exceptions.h"
#include "base/Formats.h"
#include "base/Logger.h"
#include "base/ReplyStatus.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "base/UrlCoding.h"
#include "base/Utf8.h"
#include "base/Variant.h"
#include "data/DBEngine.h"
#include "data/DataMessages.h"
#include "data/DebugLines.h"
#include "data/Session.h"
#include "db/FbError.h"
#include "db/StatementTimer.h"
#include "render/HtmlShow.h"
#include "render/RenderMessages.h"
#include "server/CommandRouting.h"
#include "server/CommandTable.h"
#include "server/ConnectErrors.h"
#include "server/MainServer.h"
#include "server/RequestOrigin.h"
#include "server/RequestText.h"
#include "server/ServerMessages.h"
#include "server/StaticFiles.h"
#include "server/UrlGrammar.h"

#include <chrono>

namespace kx {

namespace {

constexpr std::string_view NoStore = "no-store, no-cache, must-revalidate";

// The page scripts tell a command's outcome by its status alone; a reply
// of those statuses whose body is a JSON object or array (a page update, a
// JSON error, the login's answer) says so, so that no browser opened on it
// takes it for a page. Fragments and URL texts keep the default type.
void MarkJsonReply(TResponse& Res) {
  if (Res.Code != stJsonOk && Res.Code != stJsonError && Res.Code != stRecordInvalid) return;
  if (Res.HeadersSent || !Res.ContentFile.empty() || !Res.GetHeader("Content-Type").empty()) return;
  const std::string_view Body = TrimLeft(Res.Body);
  if (Body.empty() || (Body.front() != '{' && Body.front() != '[')) return;
  Res.SetHeader("Content-Type", "application/json;charset=UTF-8");
}

void TimeLimitReply(const TRequest& Req, TResponse& Res, const EStatementTimeLimit& E);
void OutOfMemoryReply(const TRequest& Req, TResponse& Res, const std::exception& E);

} // namespace

void TMainServer::HandleRequest(TRequest& Req, TResponse& Res) {
  if (!FCacheCleared.load()) ClearCache();
  THtmlShow Show;
  Show.Sessions = FSessions.get();
  try {
    // A browser that once reached the server by TLS uses nothing else.
    if (Req.UseTls) Res.SetHeader("Strict-Transport-Security", "max-age=31536000");
    if (ServeStaticRequest(Req, Res, FAppDir, FCacheDir)) return;
    DebugLog(Req.RemoteAddress + ": " + LogClientText(Req.Url));
    // The pages may be framed by the server's own pages only: another site
    // must not lay them under its own buttons.
    Res.SetHeader("Content-Security-Policy", "frame-ancestors 'self'");
    // A page of another site may make the browser post here, with the
    // session's cookie: such a request changes nothing.
    if (Req.Method == "POST" && IsCrossSiteRequest(Req)) {
      DebugLog("Cross-site POST refused. Origin: " +
               LogClientText(Req.GetHeader("Origin") + " Referer: " + Req.GetHeader("Referer")));
      Res.Code = 403;
      Res.Body.clear();
      return;
    }
    if (Req.Url == "/") {
      Show.ShowIndexPage(Res.Body);
      Res.Code = 200;
      return;
    }
    HandleApplicationRequest(Show, Req, Res);
    MarkJsonReply(Res);
  } catch (const std::exception& E) {
    if (IsOutOfMemory(E)) return OutOfMemoryReply(Req, Res, E);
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
  if (Path.back() != '/') {
    // "//host" or "/\host" would make the refresh page an open redirect.
    if (!IsLocalPath(Path))
      return PlainErrorReply(Show, Res, Format(rsinvalidconnectionname.Text(), {StrToHtml(Path)}));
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

  TSessionPin Pin;
  std::string ConnectingUser;
  switch (LookUpSession(BrowserId, Name, Pin, ConnectingUser)) {
  case TLookUp::Connecting:
    Show.ShowConnectingPage(Res.Body, ConnectingUser);
    Res.Code = 200;
    return;
  case TLookUp::Found:
    if (SessionRequest(Show, Req, Res, Name, Pin)) return;
    break; // removed while this request waited for it: as without a session
  case TLookUp::None:
    break;
  }
  NoSessionReply(Show, Req, Res, Name, BrowserId);
}

void TMainServer::NoSessionReply(THtmlShow& Show, TRequest& Req, TResponse& Res,
                                 const std::string& Conn, const std::string& BrowserId) {
  if (Req.QueryString == "login") {
    if (RefuseBadLoginText(Req, Res)) return;
    return Login(Show, Req, Res, Conn, BrowserId);
  }
  // Any other POST is refused; any other request gets the login page and
  // the start URL to return to after login.
  if (Req.Method == "POST") {
    Res.Code = 401;
    Res.Body.clear();
    return;
  }
  std::string StartUrl = StartUrlFromQuery(Req.QueryFields);
  Res.AddCookie({Conn + "_starturl", PercentEncode(StartUrl, "?=&"), Req.UseTls});
  Show.ShowLoginPage(Res.Body, TakeEndedByNewerLogin(BrowserId, Conn));
  Res.SetHeader("Cache-Control", NoStore);
  Res.Code = 200;
}

namespace {

// The session's lock for the whole request, with its debug lines; the
// request object the scripts read is the session's only meanwhile.
class TSessionRequestLock {
public:
  TSessionRequestLock(TSession& S, const std::string& BrowserId)
      : FS(S), FLock(S, DebugLines::SessionExists, BrowserId) {}
  ~TSessionRequestLock() { FS.SetRequest(nullptr); }
  TSessionRequestLock(const TSessionRequestLock&) = delete;
  TSessionRequestLock& operator=(const TSessionRequestLock&) = delete;

private:
  TSession& FS;
  TLoggedLock<TSession> FLock;
};

// A place among the requests waiting for a session's lock, for the wait.
class TWaiterPlace {
public:
  TWaiterPlace(TSession& S, bool& FirstRefused)
      : FS(S), FHeld(S.JoinWaiters(TMainServer::MaxSessionWaiters, FirstRefused)) {}
  ~TWaiterPlace() { Leave(); }
  TWaiterPlace(const TWaiterPlace&) = delete;
  TWaiterPlace& operator=(const TWaiterPlace&) = delete;
  explicit operator bool() const { return FHeld; }
  void Leave() {
    if (FHeld) FS.LeaveWaiters();
    FHeld = false;
  }

private:
  TSession& FS;
  bool FHeld;
};

bool ClientGone(const TRequest& Req) {
  return Req.ClientGone && Req.ClientGone();
}

// A request of a client that left: nothing more is done for it, and
// nothing is written.
void DropRequest(TResponse& Res, const std::string& Bid) {
  DebugLog("The client has gone: its request is dropped", Bid);
  Res.Dropped = true;
}

// The refusal of a request past the session's waiters: at once, with the
// reason for the user, and one log line for a burst of them.
void WaitersFullReply(const TRequest& Req, TResponse& Res, const std::string& Conn,
                      bool FirstRefused) {
  if (FirstRefused)
    WriteLog("Session busy: a session of " + Conn + " from " + LogClientText(Req.RemoteAddress) +
             " has " + std::to_string(TMainServer::MaxSessionWaiters) +
             " requests waiting for its lock; more are refused (503) until they are served");
  const std::string Text = Format(rssessionbusy.Text(), {Variant(TMainServer::MaxSessionWaiters)});
  Res.Code = 503;
  if (Req.Method == "POST") {
    Res.Body = Text;
    Res.SetHeader("Content-Type", "text/plain;charset=UTF-8");
    return;
  }
  THtmlShow Show;
  Show.ShowErrorPage(Res.Body, rserror.Text(), StrToHtml(Text));
}

} // namespace

bool TMainServer::SessionRequest(THtmlShow& Show, TRequest& Req, TResponse& Res,
                                 const std::string& Conn, TSessionPin& Pin) {
  TSession& S = *Pin;
  const std::string Bid = S.BrowserId;
  DebugLog(Req.RemoteAddress + ": " + LogClientText(Req.Url), Bid);
  // Neither a wait nor a statement for a client that left: a browser
  // that gave up a page, or a client that repeats what it does not get,
  // would otherwise have every page it left made in turn, each holding the
  // session (and a core) from the ones still read.
  if (ClientGone(Req)) {
    DropRequest(Res, Bid);
    return true;
  }
  bool FirstRefused = false;
  TWaiterPlace Place(S, FirstRefused);
  if (!Place) {
    WaitersFullReply(Req, Res, Conn, FirstRefused);
    return true;
  }
  {
    TSessionRequestLock Lock(S, Bid);
    Place.Leave();
    if (ClientGone(Req)) {
      DropRequest(Res, Bid);
      return true;
    }
    if (!S.Removed()) {
      S.LastAccess.store(std::chrono::steady_clock::now());
      Show.Session = &S;
      S.SetRequest(&Req);
      Res.SetHeader("Cache-Control", NoStore);
      if (Req.QueryFields.empty()) {
        Show.RedirectToDefault(Res.Body);
        Res.Code = Show.Code;
      } else {
        std::string Word;
        ParseQuery(S, Req.QueryFields, Word);
        try {
          RunSessionCommand(Show, Req, Res, Pin, Conn, Word);
        } catch (const EStatementTimeLimit& E) {
          TimeLimitReply(Req, Res, E);
        }
      }
      if (Res.Code == stJsonError) DebugLog(Res.Body, Bid);
      Show.Session = nullptr;
      return true;
    }
  }
  // Logged out, expired or swept while this request waited: the session
  // must not be used.
  Pin.Reset();
  return false;
}

namespace {

// The reply of a command that cannot be carried out: the JSON error of
// JsonCode for a command a page script sends, the error page for a page.
void FailureReply(const TRequest& Req, TResponse& Res, int JsonCode, const std::string& Text) {
  if (Req.Method == "POST") {
    Res.Code = stJsonError;
    Res.Body = JsonError(JsonCode, Text);
    return;
  }
  THtmlShow Show;
  Show.ShowErrorPage(Res.Body, rserror.Text(), Text);
  Res.Code = 503;
}

void DatabaseFailureReply(const TRequest& Req, TResponse& Res, const std::string& Text) {
  FailureReply(Req, Res, jeConnectFailed, Text);
}

// What a first run of the command left in the reply, gone before it runs
// again.
void ResetReply(TResponse& Res) {
  Res.Code = 200;
  Res.Reason.clear();
  Res.Body.clear();
  Res.ContentLength = -1;
  Res.ContentFile.clear();
  Res.ReleaseContentFd();
  Res.RemoveHeader("Content-Type");
  Res.RemoveHeader("Content-Disposition");
}

// A statement stopped at QueryTimeLimit, wherever in the command: the user
// reads why, as the JSON error of a page script's command or as the error
// page of a page, and the log keeps the line of any failed request. The
// session's lock and its connection are the caller's to go on with.
void TimeLimitReply(const TRequest& Req, TResponse& Res, const EStatementTimeLimit& E) {
  WriteLog(std::string("HandleRequest exception. ") + ExceptionClassName(E) + ": " + E.what());
  if (Res.HeadersSent) return; // a script's reply, partly sent: its own
  ResetReply(Res);
  FailureReply(Req, Res, jeOther, StrToHtml(E.what()));
}

// A session whose connection gave up a call: the database did not answer
// it. The log names the connection, which is dropped rather than made again
// now: the database may still not answer, and this request has waited its
// bound already. The session's next request attaches afresh, as after a
// lost connection.
void DropUnansweredConnection(TSession& S, const std::string& Conn) {
  WriteLog("Connection " + Conn + ": the database did not answer within " +
           std::to_string(S.DBase().NoAnswerSeconds()) +
           " s; the session's connection was given up and is made again at its next request");
  S.DBase().Disconnect();
}

// Memory ran out somewhere in the request (in the server or in the
// embedded engine, which shares the process's): what the request held is
// freed by now, and the next may well be served. The user reads that the
// server was short of memory, the log keeps the line.
void OutOfMemoryReply(const TRequest& Req, TResponse& Res, const std::exception& E) {
  WriteLog("Out of memory: " + Req.Method + " " + LogClientText(Req.Url) + " from " +
           Req.RemoteAddress + " answered 503: " + ExceptionClassName(E) + ": " + E.what());
  if (Res.HeadersSent) return;
  ResetReply(Res);
  FailureReply(Req, Res, jeOther, rsoutofmemory.Text());
  Res.Code = 503;
}

} // namespace

bool TMainServer::ReconnectSession(TSession& S, TRequest& Req, TResponse& Res,
                                   const std::string& Conn, bool* Unsaved) {
  try {
    const bool Dropped = S.ReconnectDB();
    if (Unsaved) *Unsaved = Dropped;
    WriteLog("Connection " + Conn + ": connected again after the connection was lost");
    return true;
  } catch (const std::exception& E) {
    LogConnectError(Conn, E);
    ResetReply(Res);
    DatabaseFailureReply(Req, Res, rscannotconnectdb.Text());
    return false;
  }
}

void TMainServer::RunSessionCommand(THtmlShow& Show, TRequest& Req, TResponse& Res,
                                    TSessionPin& Pin, const std::string& Conn,
                                    const std::string& Word) {
  TSession& S = *Pin;
  const TCommandInfo& Info = FindCommand(Word);
  // Given up between requests, by the release of an idle session's hold.
  if (S.DBase().NoAnswer()) DropUnansweredConnection(S, Conn);
  // A logout needs no database; any other command of a session whose last
  // connect failed tries again first.
  if (Info.Command != TCommand::Logout && !S.DBase().Connected() &&
      !ReconnectSession(S, Req, Res, Conn, nullptr))
    return;
  std::string Failure;
  try {
    RunCommand(Show, Req, Res, Pin, Conn, Word);
  } catch (const std::exception& E) {
    if (S.Removed() || !S.DBase().ConnectionLost()) throw;
    Failure = std::string(": ") + ExceptionClassName(E) + ": " + E.what();
  }
  if (S.Removed() || !S.DBase().ConnectionLost() || Res.HeadersSent) return;
  if (S.DBase().NoAnswer()) {
    const int Seconds = S.DBase().NoAnswerSeconds();
    DropUnansweredConnection(S, Conn);
    ResetReply(Res);
    return DatabaseFailureReply(Req, Res, Format(rsdatabasenoanswer.Text(), {Variant(Seconds)}));
  }
  WriteLog("Connection " + Conn + ": the connection to the database was lost" + Failure);
  bool Unsaved = false;
  if (!ReconnectSession(S, Req, Res, Conn, &Unsaved)) return;
  // Only a page or a view runs again: any other command may have changed
  // data before the connection went, and what it did is not known.
  if (Info.ChangesData || Info.Command == TCommand::Unknown || Req.Method != "GET") {
    ResetReply(Res);
    return DatabaseFailureReply(Req, Res, rsconnectionlost.Text());
  }
  if (Unsaved && Info.Command == TCommand::ShowEditForm) S.PageNotice = rsconnectionlost.Text();
  ResetReply(Res);
  THtmlShow Again;
  Again.Sessions = Show.Sessions;
  Again.Session = &S;
  try {
    RunCommand(Again, Req, Res, Pin, Conn, Word);
  } catch (const std::exception&) {
    if (!S.DBase().ConnectionLost()) throw;
  }
  Again.Session = nullptr;
  // Lost again at once: the server is going down; the next request tries.
  if (S.DBase().ConnectionLost()) {
    S.DBase().Disconnect();
    ResetReply(Res);
    DatabaseFailureReply(Req, Res, rscannotconnectdb.Text());
  }
}

void TMainServer::RunCommand(THtmlShow& Show, TRequest& Req, TResponse& Res, TSessionPin& Pin,
                             const std::string& Conn, const std::string& Word) {
  TSession& S = *Pin;
  // A link or an image tag on another site must not be able to change data.
  if (!CommandMethodAllowed(Word, Req.Method)) {
    Show.ShowErrorPage(Res.Body, rserror.Text(), rsmethodnotallowed.Text());
    Res.SetHeader("Allow", "POST");
    Res.Code = 405;
    return;
  }
  TCommand Command = FindCommand(Word).Command;
  if (Command == TCommand::Logout) {
    // A link or an image tag on another site must not end the session and
    // the edits in it: the user is asked to use the page's own Exit.
    if (IsForeignRequest(Req)) {
      DebugLog("Logout from another site refused. Sec-Fetch-Site: " +
                   LogClientText(Req.GetHeader("Sec-Fetch-Site") + " Origin: " +
                                 Req.GetHeader("Origin") + " Referer: " + Req.GetHeader("Referer")),
               S.BrowserId);
      Show.ShowErrorPage(Res.Body, rsexit.Text(),
                         "<p>" + rslogoutfromothersite.Text() + "</p><p><a href=?logout>" +
                             rsexit.Text() + "</a></p>");
      Res.Code = 403;
      return;
    }
    return Logout(Show, Res, Pin.Session(), Conn);
  }
  // Bytes that are no text reach no command, record or log line.
  if (RefuseBadText(Show, Req, Res, Command)) return;
  // Statements kept from earlier requests are checked against the design's
  // stamp before anything may run them.
  S.DBase().BeginRequest();
  // What the session's background HTTP requests left runs now, under the
  // session's lock and before the command, never inside other script code.
  S.RunBackgroundEvents();
  if (Command != TCommand::Unknown) return RouteCommand(Show, Command, Req, Res);
  // Commands of the session's scripts, and queries that fit no command.
  // The server's own pages after a handler: what the handler set for its
  // reply (type, status text, length, file) is not this page's.
  auto HandlerErrorPage = [&](const std::string& Title, const std::string& Text, int Code) {
    ResetReply(Res);
    Show.ShowErrorPage(Res.Body, Title, Text);
    Res.SetHeader("Content-Type", "text/html"); // as every page
    Res.Code = Code;
  };
  if (S.OnHandleRequest) {
    try {
      if (S.OnHandleRequest(S, Req, Res)) return;
    } catch (const std::exception& E) {
      return HandlerErrorPage(rserror.Text(), GetExceptionText(E), Show.Code);
    }
  }
  HandlerErrorPage(rsunknownrequest.Text(), rsunknownrequestmsg.Text(), 400);
}

} // namespace kx
