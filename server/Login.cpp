// Login and logout of a browser session.
//
// A login creates its session at once, so that further requests of the same
// browser find it and get the connecting page while the database is
// connected and the design loaded; they come with the browser id the login
// started under. A successful login then moves the session to a new browser
// id, which its reply hands to the browser: an id known before the login
// (one planted in the browser, say) never names a logged-in session.
#include "server/Login.h"

#include "base/AppSettings.h"
#include "base/Exceptions.h"
#include "base/Formats.h"
#include "base/Logger.h"
#include "base/ReplyStatus.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "base/Utf8.h"
#include "base/Variant.h"
#include "data/DBEngine.h"
#include "data/DebugLines.h"
#include "data/MetaData.h"
#include "data/ScriptPorts.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "db/FbError.h"
#include "model/DesignSettings.h"
#include "model/KxForm.h"
#include "model/KxUsers.h"
#include "render/HtmlShow.h"
#include "server/ClientAddress.h"
#include "server/ConnectErrors.h"
#include "server/MainServer.h"
#include "server/ServerMessages.h"
#include "server/UrlGrammar.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

namespace kx {

bool LoginDigestMatches(std::string_view StoredHex, std::string_view Password) {
  const std::string Typed = Md5Hex(Password);
  // Every byte is compared whatever the outcome, so the time taken tells
  // nothing about how much of the digest matched.
  unsigned char Diff = StoredHex.size() == Typed.size() ? 0 : 1;
  for (size_t I = 0; I < Typed.size(); ++I)
    Diff |= static_cast<unsigned char>(Typed[I] ^ (I < StoredHex.size() ? StoredHex[I] : 0));
  return Diff == 0;
}

int32_t CheckUser(const TkxUserManager& Users, std::string_view Name, std::string_view Password) {
  if (Users.Users.Count() == 0) return AnonymousUserId;
  const TkxUser* U = Users.Users.FindUserByName(Name);
  if (!U) {
    // The same work as for a known name, so the answer's time does not tell
    // which names exist.
    LoginDigestMatches(std::string(32, '0'), Password);
    return LoginFailedId;
  }
  return LoginDigestMatches(U->Password, Password) ? U->Id : LoginFailedId;
}

void RunStartActions(TSession& Session, const std::string& Actions) {
  if (Actions.empty()) return;
  // The list runs on a blank form that no design holds, so it is bound as
  // it is rather than copied from a stored design; a stop (a message box or
  // a page to go to) ends the list for good, as the scratch record set goes
  // with it.
  TkxForm Blank;
  Blank.Id = -1;
  auto RS = std::make_unique<TSsRecordSet>(Session, nullptr);
  RS->InitTemporary(Blank);
  Variant Result;
  RunActions(Result, Actions, *RS);
}

namespace {

// How long after a connection found a design current a login trusts its
// users without connecting: a user added or a password changed in the
// designer counts for logins at most this much later.
constexpr std::chrono::seconds UsersTrustedFor{30};

// Every refused login leaves one line, whatever DebugMode says: who (the
// name as typed), from where and why, for an administrator and for tools
// that watch the log for guessing. The address comes before the name,
// which is quoted with its quotes and backslashes escaped (the log escapes
// control characters), so no name can pass for another address or reason.
void LogRefusedLogin(const std::string& Conn, const std::string& Address, const std::string& User,
                     const std::string& Reason) {
  std::string Name;
  for (char C : LogClientText(User)) {
    if (C == '"' || C == '\\') Name += '\\';
    Name += C;
  }
  WriteLog("Login refused. Connection " + Conn + ", address " + Address + ", user \"" + Name +
           "\": " + Reason);
}

// Why CheckUser refused a name and password (the log's word; the browser
// is told the same for both).
std::string FailedLoginReason(const TkxUserManager& Users, const std::string& User) {
  return Users.Users.FindUserByName(User) ? "wrong password" : "unknown user";
}

// The session's cache folder; a failure is only noted (the session works
// without it until something needs to write there).
void MakeSessionFolder(const TSession& S) {
  const std::string Dir = S.GetCachePath(false);
  std::error_code Ec;
  if (Dir.empty() || std::filesystem::exists(Dir, Ec)) return;
  std::filesystem::create_directories(Dir, Ec);
  if (Ec) DebugLog("Failed to create session directory " + Dir, S.BrowserId);
}

// The extension runners, the WebMain runner with DATABASE_OPEN, then the
// database's start-up action list. Their errors are not the login's: the
// start page shows them.
void StartSessionScripts(TSession& S, const TMetaData& MD, TRequest& Req) {
  S.ExtRunMan().Init();
  TRunScript& Run = S.RunScript();
  Run.Script = MD.ScriptMan().FindScriptByName("WebMain");
  if (Run.LoadBin()) Run.BindVars();
  S.SetRequest(&Req);
  try {
    Variant Result;
    Run.TryRunProc("DATABASE_OPEN", {}, Result);
    RunStartActions(S, MD.Main().Actions);
  } catch (const std::exception& E) {
    S.RuntimeError = GetExceptionText(E);
  }
  S.SetRequest(nullptr);
}

// The session's close events, once: OnDatabaseClose, then "DATABASE_CLOSE".
// They must not stop the session's end; their errors are logged with Why.
// Under the session's lock.
void RunCloseEvents(TSession& S, const std::string& Why) {
  if (S.CloseEventsRun) return;
  S.CloseEventsRun = true;
  try {
    if (S.OnDatabaseClose) S.OnDatabaseClose(S);
  } catch (const std::exception& E) {
    WriteLog(Why + ": OnDatabaseClose: " + ExceptionClassName(E) + ": " + E.what());
  }
  try {
    Variant Result;
    S.RunScript().TryRunProc("DATABASE_CLOSE", {}, Result);
  } catch (const std::exception& E) {
    WriteLog(Why + ": DATABASE_CLOSE: " + ExceptionClassName(E) + ": " + E.what());
  }
}

// Where the browser goes after the login.
std::string LoginStartUrl(THtmlShow& Show, const TSession& S, const TRequest& Req,
                          const std::string& Conn, bool CompileErrors) {
  if (CompileErrors) return "?compileerror";
  if (!S.RuntimeError.empty()) return "?runtimeerror";
  std::string Url = Req.GetCookie(Conn + "_starturl");
  // Only a query of URL characters may send the browser on.
  return IsSafeStartUrl(Url) ? Url : Show.GetDefaultUrl();
}

} // namespace

void TMainServer::Login(THtmlShow& Show, TRequest& Req, TResponse& Res, const std::string& Conn,
                        const std::string& BrowserId) {
  Res.Code = stJsonError; // every failure below leaves it
  const std::string User = FieldValue(Req.ContentFields, "user");
  const std::string Pwd = FieldValue(Req.ContentFields, "pwd");
  const std::string& Address = Req.RemoteAddress;
  // Where the connection's design is loaded and a connection found it
  // current lately, its users are known before connecting: a wrong
  // password or a name that is no user's then costs no connection.
  TMetaDataRef Known = FMetaMan->AcquireConfirmed(Conn, UsersTrustedFor);
  // Asked before anything costs: while this user's last login from this
  // address is being checked, this one waits for its outcome (bounded), so
  // parallel logins get one check at a time; inside the delay after a
  // failure it is refused at once, its password unchecked. The pair is the
  // name as typed whether a user has it or not, so that neither the answer
  // nor its delay tells which names exist.
  TLoginThrottle::TAttempt Attempt = FLoginThrottle.BeginWaiting(Address, User);
  if (!Attempt) {
    LogRefusedLogin(Conn, Address, User,
                    "throttled (failed logins of this name from this address)");
    DebugLog("Login throttled.");
    Res.Body = JsonError(jeWrongUserOrPassword, rstoomanylogins.Text());
    return;
  }
  if (Known && CheckUser(Known->UserMan(), User, Pwd) == LoginFailedId) {
    LogRefusedLogin(Conn, Address, User, FailedLoginReason(Known->UserMan(), User));
    Known.Reset();
    Res.Body = JsonError(jeWrongUserOrPassword, rsincorrectuserorpwd.Text());
    DebugLog("Login failed.");
    WaitAfterFailedLogin(Attempt.Failed());
    return;
  }
  Known.Reset();
  std::chrono::milliseconds FailDelay{0};
  TEndedSession Replaced;
  {
    std::shared_ptr<TSession> S = ListLoginSession(Conn, BrowserId, User, Address);
    if (!S) {
      LogRefusedLogin(Conn, Address, User,
                      "server full (the server holds the most sessions allowed, MaxSessions=" +
                          std::to_string(FSettings.MaxSessions) + ")");
      Res.Body =
          JsonError(jeConnectFailed, Format(rsserverfull.Text(), {Variant(FSettings.MaxSessions)}));
      return;
    }
    TLoggedLock SessionLock(*S, DebugLines::NewSession);
    Show.Session = S.get();
    try {
      TMetaData& MD = ConnectLoginSession(*S, Conn, BrowserId);
      const int32_t UserId = CheckUser(MD.UserMan(), User, Pwd);
      if (UserId == LoginFailedId) {
        LogRefusedLogin(Conn, Address, User, FailedLoginReason(MD.UserMan(), User));
        DropLoginSession(S, DebugLines::LoginFailed, BrowserId);
        Res.Body = JsonError(jeWrongUserOrPassword, rsincorrectuserorpwd.Text());
        DebugLog("Login failed.");
        FailDelay = Attempt.Failed();
      } else {
        Replaced = CompleteLogin(Show, Req, Res, *S, Conn, UserId);
        Attempt.Succeeded();
      }
    } catch (const std::exception& E) {
      // Out of memory is no fault of the database: the request's handler
      // answers it, once the half-made session is gone.
      if (IsOutOfMemory(E)) {
        Show.Session = nullptr;
        DropLoginSession(S, DebugLines::ConnectException, BrowserId);
        throw;
      }
      // The browser learns only that the database could not be used; the
      // reason (which may name paths, users or the server) goes to the log.
      LogConnectError(Conn, E);
      Res.Body = JsonError(jeConnectFailed, rscannotconnectdb.Text());
      Res.Code = stJsonError;
      DropLoginSession(S, DebugLines::ConnectException, BrowserId);
    }
    Show.Session = nullptr;
    // The session's lock goes first; a dropped session is freed (database
    // disconnected, design released) when S goes at the end of this block.
  }
  // A session a newer login took out of the list runs no close events
  // (they are a logout's); it is freed when the last request holding it
  // ends, and its browser's next page says why it is gone.
  if (Replaced.Session) {
    const std::string& Ended = Replaced.Session->BrowserId;
    if (Replaced.FromTheAddress) {
      DebugLog("Session ended: its user logged in again from the same address.", Ended);
      NoteEndedByNewerLogin(Ended, Conn, rsendedbynewerlogin.Text());
    } else {
      DebugLog("Session ended: its user logged in again and holds the most sessions allowed "
               "(MaxSessionsPerUser=" +
                   std::to_string(FSettings.MaxSessionsPerUser) + ").",
               Ended);
      NoteEndedByNewerLogin(Ended, Conn, rsendedbyuserslogin.Text());
    }
  }
  // A failed login answers no sooner than this, later for every further
  // failure of the same name from the same address: guessing gets slow.
  if (FailDelay.count() > 0) WaitAfterFailedLogin(FailDelay);
}

void TMainServer::WaitAfterFailedLogin(std::chrono::milliseconds Delay) {
  if (FailedLoginWait)
    FailedLoginWait(Delay);
  else
    std::this_thread::sleep_for(Delay);
}

std::vector<std::shared_ptr<TSession>>
TMainServer::UserSessions(const std::string& Conn, const std::string* Address, int32_t UserId,
                          const std::string* TypedName) const {
  // Counted per client as the throttle counts it: an IPv6 user changing
  // addresses in its /64 is one user at one address.
  const std::string Key = Address ? AddressCountKey(*Address) : std::string();
  std::vector<std::shared_ptr<TSession>> List;
  for (int I = 0; I < FSessions->Count(); ++I) {
    std::shared_ptr<TSession> S = FSessions->GetSession(I);
    const TSession::TListedLogin& L = S->Listed;
    if (!L.Done || Utf8CompareText(S->ConnectionName, Conn) != 0) continue;
    if (Address && AddressCountKey(L.IP) != Key) continue;
    // Before the password check only the name typed is known; a design
    // without users has one anonymous user, whatever the name, who from
    // many addresses is many visitors.
    const bool Same =
        TypedName ? !L.HasUser || Utf8CompareText(L.UserName, *TypedName) == 0 : L.UserId == UserId;
    if (Same && (Address || L.HasUser)) List.push_back(std::move(S));
  }
  return List;
}

std::shared_ptr<TSession> TMainServer::ListLoginSession(const std::string& Conn,
                                                        const std::string& BrowserId,
                                                        const std::string& User,
                                                        const std::string& Address) {
  auto S = std::make_shared<TSession>(BrowserId, Conn);
  TLoggedLock L(*FSessions, DebugLines::SessionNil);
  // Every session holds a database connection: their number is capped
  // (sessions still logging in count). A user already at their most
  // sessions from this address, or in all, may still log in: success ends
  // one of them, and the throttle lets the pair run one login at a time.
  if (FSettings.MaxSessions > 0 && FSessions->Count() >= FSettings.MaxSessions &&
      UserSessions(Conn, &Address, 0, &User).size() < size_t(MaxSessionsPerUserAndAddress) &&
      (FSettings.MaxSessionsPerUser <= 0 ||
       UserSessions(Conn, nullptr, 0, &User).size() < size_t(FSettings.MaxSessionsPerUser)))
    return nullptr;
  FSessions->AddSession(S);
  FLoggingIn[S.get()] = "";
  return S;
}

TMetaData& TMainServer::ConnectLoginSession(TSession& S, const std::string& Conn,
                                            const std::string& BrowserId) {
  DebugLog(DebugLines::ConnectDB, BrowserId);
  S.ConnectDB(Conn);
  const TDateTime Stamp = S.DBase().GetLastModified();
  S.SetMetaData(FMetaMan->Acquire(S.DBase().DatabasePath, Stamp, Conn, BrowserId));
  TMetaData& MD = *S.MetaData();
  if (BeforeDesignLoad) BeforeDesignLoad(MD);
  MD.LoadUsersOnce(S.DBase(), BrowserId);
  MD.Confirm();
  return MD;
}

TMainServer::TEndedSession TMainServer::CompleteLogin(THtmlShow& Show, TRequest& Req,
                                                      TResponse& Res, TSession& S,
                                                      const std::string& Conn, int32_t UserId) {
  TMetaData& MD = *S.MetaData();
  S.UserId = UserId;
  const TkxUser* U = MD.UserMan().Users.FindUser(UserId);
  S.RoleId = U ? U->RoleId : -1;
  {
    std::lock_guard L(*FSessions);
    FLoggingIn[&S] = S.GetCurrentUser();
  }
  MD.LoadDesignOnce(S.DBase(), S.BrowserId);
  S.IP = Req.RemoteAddress;
  S.LastAccess.store(std::chrono::steady_clock::now());
  MakeSessionFolder(S);
  const bool CompileErrors = MD.ScriptMan().HasErrors();
  if (!CompileErrors) StartSessionScripts(S, MD, Req);
  const std::string StartUrl = LoginStartUrl(Show, S, Req, Conn, CompileErrors);

  // The session moves to a new browser id, which only this reply hands out.
  const std::string NewId = CreateGUIDString();
  int Count = 0;
  TEndedSession Ended;
  {
    std::lock_guard L(*FSessions);
    // The user's sessions from this address, this one about to join them:
    // at the most already, the oldest leaves the list (the first listed of
    // equal connect times); else the same for the user's sessions from
    // every address. Each login ends one at most, so neither cap is passed.
    auto EndOldest = [&](const std::vector<std::shared_ptr<TSession>>& Mine, bool FromTheAddress) {
      std::shared_ptr<TSession> Oldest = Mine.front();
      for (const std::shared_ptr<TSession>& P : Mine)
        if (P->Listed.ConnectTime < Oldest->Listed.ConnectTime) Oldest = P;
      Ended = {Oldest, FromTheAddress};
      FSessions->DeleteSession(Oldest);
    };
    const std::vector<std::shared_ptr<TSession>> Pair = UserSessions(Conn, &S.IP, UserId, nullptr);
    if (Pair.size() >= size_t(MaxSessionsPerUserAndAddress)) {
      EndOldest(Pair, true);
    } else if (FSettings.MaxSessionsPerUser > 0) {
      const std::vector<std::shared_ptr<TSession>> All =
          UserSessions(Conn, nullptr, UserId, nullptr);
      if (All.size() >= size_t(FSettings.MaxSessionsPerUser)) EndOldest(All, false);
    }
    S.BrowserId = NewId;
    FLoggingIn.erase(&S);
    S.Listed.DBItem = S.DBItem();
    S.Listed.HasUser = U != nullptr;
    S.Listed.UserId = UserId;
    S.Listed.UserName = U ? U->Name : std::string();
    S.Listed.IP = S.IP;
    S.Listed.ConnectTime = S.ConnectTime;
    S.Listed.Done = true;
    Count = FSessions->Count();
  }
  Res.SetCookie({Conn + "_browserid", NewId, Req.UseTls});
  Res.Body = JsonObjectText({{"url", StartUrl}});
  Res.Code = stJsonOk;
  DebugLog("Login [" + S.GetCurrentUser() + "] complete. Session count: " + std::to_string(Count),
           NewId);
  return Ended;
}

void TMainServer::DropLoginSession(std::shared_ptr<TSession> S, const TLockLines& Lines,
                                   const std::string& BrowserId) {
  TLoggedLock L(*FSessions, Lines, BrowserId);
  FLoggingIn.erase(S.get());
  FSessions->DeleteSession(S);
  L.DropPrefix(); // the session is gone
}

namespace {
std::string EndedKey(const std::string& BrowserId, const std::string& Conn) {
  return Utf8LowerCase(Conn) + '\n' + BrowserId;
}
// Enough for every session a server holds to be ended in a row.
constexpr size_t MaxEndedNotes = 4096;
} // namespace

void TMainServer::NoteEndedByNewerLogin(const std::string& BrowserId, const std::string& Conn,
                                        std::string Line) {
  std::lock_guard L(FEndedLock);
  if (FEnded.size() >= MaxEndedNotes) FEnded.pop_front();
  FEnded.emplace_back(EndedKey(BrowserId, Conn), std::move(Line));
}

std::string TMainServer::TakeEndedByNewerLogin(const std::string& BrowserId,
                                               const std::string& Conn) {
  const std::string Key = EndedKey(BrowserId, Conn);
  std::lock_guard L(FEndedLock);
  auto It =
      std::find_if(FEnded.begin(), FEnded.end(), [&](const auto& E) { return E.first == Key; });
  if (It == FEnded.end()) return {};
  std::string Line = std::move(It->second);
  FEnded.erase(It);
  return Line;
}

void TMainServer::Logout(THtmlShow& Show, TResponse& Res, std::shared_ptr<TSession> Session,
                         const std::string& Conn) {
  TSession& S = *Session;
  const std::string Bid = S.BrowserId;
  DebugLog("Logout begin", Bid);
  RunCloseEvents(S, "Logout");
  int Count = 0;
  {
    TLoggedLock L(*FSessions, DebugLines::Logout, Bid);
    // The request's pin keeps the session until the request ends; it is
    // freed then (database disconnected, cache folder deleted, design
    // released).
    FSessions->DeleteSession(Session);
    Count = FSessions->Count();
    L.DropPrefix();
  }
  Show.ShowLogoutPage(Res.Body, "/" + Conn + "/");
  Res.Code = 200;
  DebugLog("Logout complete. Session count: " + std::to_string(Count));
}

} // namespace kx
