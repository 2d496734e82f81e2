// Login and logout of a browser session.
//
// A login creates its session at once, so that further requests of the same
// browser find it and get the connecting page while the database is
// connected and the design loaded; they come with the browser id the login
// started under. A successful login then moves the session to a new browser
// id, which its reply hands to the browser: an id known before the login
// (one planted in the browser, say) never names a logged-in session.
#include "server/Login.h"

#include "base/DateUtils.h"
#include "base/Exceptions.h"
#include "base/Formats.h"
#include "base/Logger.h"
#include "base/TextHelpers.h"
#include "base/Utf8.h"
#include "base/Variant.h"
#include "data/DBEngine.h"
#include "data/MetaData.h"
#include "data/ScriptPorts.h"
#include "data/Session.h"
#include "model/DesignSettings.h"
#include "model/KxUsers.h"
#include "render/HtmlShow.h"
#include "server/MainServer.h"
#include "server/ServerMessages.h"
#include "server/UrlGrammar.h"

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
  if (Trim(Actions).empty()) return;
  WriteLog("Connection " + Session.ConnectionName +
           ": the database's start-up action list is not run: this server does not run "
           "action lists yet");
}

void TMainServer::Login(THtmlShow& Show, TRequest& Req, TResponse& Res, const std::string& Conn,
                        const std::string& BrowserId) {
  Res.Code = 223; // every failure below leaves it
  const std::string User = FieldValue(Req.ContentFields, "user");
  const std::string Pwd = FieldValue(Req.ContentFields, "pwd");
  std::chrono::milliseconds FailDelay{0};
  {
    auto S = std::make_shared<TSession>(BrowserId, Conn);
    DebugLog("SS = nil Sessions.Lock");
    {
      std::lock_guard L(*FSessions);
      FSessions->AddSession(S);
      FLoggingIn[S.get()] = "";
    }
    DebugLog("SS = nil Sessions.Unlock");
    // Removes the session again after a failure: under the session's lock,
    // then the list's (the lock order).
    auto Drop = [&] {
      std::lock_guard L(*FSessions);
      FLoggingIn.erase(S.get());
      std::shared_ptr<TSession> Listed = S;
      FSessions->DeleteSession(Listed);
    };

    DebugLog("New session SS.LockSession Before");
    std::unique_lock SessionLock(*S);
    DebugLog("New session SS.LockSession After");
    Show.Session = S.get();
    try {
      DebugLog("ConnectDB", BrowserId);
      S->ConnectDB(Conn);
      const TDateTime Stamp = S->DBase().GetLastModified();
      DebugLog("ConnectDB MetaMan.Lock", BrowserId);
      S->SetMetaData(FMetaMan->Acquire(S->DBase().DatabasePath, Stamp, Conn, BrowserId));
      DebugLog("ConnectDB MetaMan.UnLock", BrowserId);
      TMetaData& MD = *S->MetaData();

      if (BeforeDesignLoad) BeforeDesignLoad(MD);
      DebugLog("LoadUsers MD.Lock", BrowserId);
      {
        std::lock_guard L(MD);
        if (!MD.UsersLoaded) {
          MD.LoadUsers(S->DBase());
          MD.UsersLoaded = true;
        }
      }
      DebugLog("LoadUsers MD.UnLock", BrowserId);

      const int32_t UserId = CheckUser(MD.UserMan(), User, Pwd);
      if (UserId == LoginFailedId) {
        DebugLog("Login failed Sessions.Lock", BrowserId);
        Drop();
        DebugLog("Login failed Sessions.UnLock");
        Res.Body = JsonError(jeWrongUserOrPassword, rsincorrectuserorpwd.Text());
        DebugLog("Login failed.");
        FailDelay = FLoginThrottle.Failed(Req.RemoteAddress);
      } else {
        S->UserId = UserId;
        const TkxUser* U = MD.UserMan().Users.FindUser(UserId);
        S->RoleId = U ? U->RoleId : -1;
        {
          std::lock_guard L(*FSessions);
          FLoggingIn[S.get()] = S->GetCurrentUser();
        }

        DebugLog("Load meta MD.Lock", BrowserId);
        {
          std::lock_guard L(MD);
          if (!MD.MetaLoaded) {
            MD.LoadMain(S->DBase());
            MD.LoadForms(S->DBase());
            MD.LoadReports(S->DBase());
            MD.LoadImages(S->DBase());
            MD.LoadScripts(S->DBase());
            MD.ScriptMan().CompileAll();
            MD.MetaLoaded = true;
          }
        }
        DebugLog("Load meta MD.UnLock", BrowserId);

        S->IP = Req.RemoteAddress;
        S->LastAccess.store(Now());
        const std::string CacheDir = S->GetCachePath(false);
        std::error_code Ec;
        if (!CacheDir.empty() && !std::filesystem::exists(CacheDir, Ec)) {
          std::filesystem::create_directories(CacheDir, Ec);
          if (Ec) DebugLog("Failed to create session directory " + CacheDir, BrowserId);
        }

        const bool CompileErrors = MD.ScriptMan().HasErrors();
        if (!CompileErrors) {
          S->ExtRunMan().Init();
          TRunScript& Run = S->RunScript();
          Run.Script = MD.ScriptMan().FindScriptByName("WebMain");
          if (Run.LoadBin()) Run.BindVars();
          S->Request = &Req;
          try {
            Variant Result;
            Run.TryRunProc("DATABASE_OPEN", {}, Result);
            RunStartActions(*S, MD.Main().Actions);
          } catch (const std::exception& E) {
            // Not an error of the login: the start page shows it.
            S->RuntimeError = GetExceptionText(E);
          }
          S->Request = nullptr;
        }

        std::string StartUrl;
        if (CompileErrors) {
          StartUrl = "?compileerror";
        } else if (!S->RuntimeError.empty()) {
          StartUrl = "?runtimeerror";
        } else {
          StartUrl = Req.GetCookie(Conn + "_starturl");
          // Only a query of URL characters may send the browser on.
          if (!IsSafeStartUrl(StartUrl)) StartUrl = Show.GetDefaultUrl();
        }

        const std::string NewId = CreateGUIDString();
        int Count = 0;
        {
          std::lock_guard L(*FSessions);
          S->BrowserId = NewId;
          FLoggingIn.erase(S.get());
          Count = FSessions->Count();
        }
        Res.SetCookie({Conn + "_browserid", NewId, Req.UseTls});
        FLoginThrottle.Succeeded(Req.RemoteAddress);
        Res.Body = JsonObjectText({{"url", StartUrl}});
        Res.Code = 222;
        DebugLog("Login [" + S->GetCurrentUser() +
                     "] complete. Session count: " + std::to_string(Count),
                 NewId);
      }
    } catch (const std::exception& E) {
      // The browser learns only that the database could not be used; the
      // reason (which may name paths, users or the server) goes to the log.
      WriteLog("Connect error. Connection " + Conn + ": " + ExceptionClassName(E) + ": " +
               E.what());
      Res.Body = JsonError(jeConnectFailed, rscannotconnectdb.Text());
      Res.Code = 223;
      DebugLog("Connect exception Sessions.Lock", BrowserId);
      Drop();
      DebugLog("Connect exception Sessions.UnLock");
    }
    Show.Session = nullptr;
    // The session's lock goes first; a dropped session is freed (database
    // disconnected, design released) when S goes at the end of this block.
  }
  // A failed login answers no sooner than this, later for every further
  // failure from the same address: guessing passwords gets slow.
  if (FailDelay.count() > 0) std::this_thread::sleep_for(FailDelay);
}

void TMainServer::Logout(THtmlShow& Show, TResponse& Res, std::shared_ptr<TSession> Session,
                         const std::string& Conn) {
  TSession& S = *Session;
  const std::string Bid = S.BrowserId;
  DebugLog("Logout begin", Bid);
  // The scripts' close events must not stop the logout; their errors are
  // logged.
  try {
    if (S.OnDatabaseClose) S.OnDatabaseClose(S);
  } catch (const std::exception& E) {
    WriteLog("Logout: OnDatabaseClose: " + std::string(ExceptionClassName(E)) + ": " + E.what());
  }
  try {
    Variant Result;
    S.RunScript().TryRunProc("DATABASE_CLOSE", {}, Result);
  } catch (const std::exception& E) {
    WriteLog("Logout: DATABASE_CLOSE: " + std::string(ExceptionClassName(E)) + ": " + E.what());
  }
  DebugLog("Logout Sessions.Lock", Bid);
  int Count = 0;
  {
    std::lock_guard L(*FSessions);
    // The request's pin keeps the session until the request ends; it is
    // freed then (database disconnected, cache folder deleted, design
    // released).
    FSessions->DeleteSession(Session);
    Count = FSessions->Count();
  }
  DebugLog("Logout Sessions.UnLock");
  Show.ShowRedirect(Res.Body, "/" + Conn + "/");
  Res.Code = 200;
  DebugLog("Logout complete. Session count: " + std::to_string(Count));
}

} // namespace kx
