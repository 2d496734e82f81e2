// One browser's session with one connection (TSession) and the list of all
// sessions of the server (TSessionList). A session holds the user and role,
// its own database engine, one counted reference to the design version in
// use, the record sets of the forms and queries the browser opened, per-form
// data that outlives a record set (user filter, recent edits), the script
// runners, the script variables, the debug text, the addressing fields of
// the current request and the event handlers scripts set. Renderer and
// scripts touch a session only while its lock is held.
//
// Lifetime: sessions are held by shared ownership. The list holds one
// reference; a request that found a session holds another (with a
// TSessionPin), so a session removed meanwhile (logout, expiry, the idle
// sweep) is freed only when the last request lets go of it, never while a
// request holds or waits for its lock. Removal sets Removed() under the
// list's lock; a request that then gets the session's lock must check it
// and answer as without a session.
//
// The design reference is the session's own (a TMetaDataRef): it is
// released when the session is destroyed, after its cache folder is gone.
// Whoever removes a session therefore never releases the design itself.
//
// The session's cache folder is named by CacheId, a random token of its
// own, not by the browser id: folder names appear in URLs, and the browser
// id is the session's credential.
#pragma once

#include "base/HostObject.h"
#include "base/StringList.h"
#include "data/AddressFields.h"
#include "data/MetaData.h"
#include "expr/ExprPorts.h"
#include "model/RecordSetPort.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class IExprSession;
class TDBEngine;
class TExtRunManager;
class TFilterObject;
class TFormManager;
class TkxForm;
class TkxSQLQuery;
class TkxUserManager;
class TReportManager;
struct TListMemory;
class TRequest;  // the server's request; never dereferenced here
class TResponse; // the server's response; never dereferenced here
class TRunScript;
class TReportData;
class TScriptManager;
class TSession;
class TSsRecordSet;
class TSsRecordSets;
class TVarList;
class Variant;
struct TDBItem;

// Script-set events. (The model's TCreateFormEvent has a component as its
// sender; the session's form events have the session.)
using TSessionFormEvent = std::function<void(TSession& Session, TkxForm& Form)>;
using TSessionNotifyEvent = std::function<void(TSession& Sender)>;
// True: the handler wrote the reply into the response.
using TWebServerRequestHandler =
    std::function<bool(TSession& Sender, TRequest& Request, TResponse& Response)>;

// Work other threads leave for a session: the script layer's background
// HTTP requests, whose events must run as the session's own script code.
// The script layer makes it on first use, under the session's lock.
class ISessionBackground {
public:
  virtual ~ISessionBackground() = default; // stops and joins what still runs
  // Runs what the threads left; the caller holds the session's lock and no
  // script code of the session is running.
  virtual void RunQueued() = 0;
};

// Per session and form: what outlives the form's record sets.
class TSsFormData {
public:
  // Form must outlive this item: a design form of the session's design.
  explicit TSsFormData(const TkxForm& Form);
  TSsFormData(const TSsFormData&) = delete;
  TSsFormData& operator=(const TSsFormData&) = delete;
  ~TSsFormData();

  int32_t FormId = 0;
  TFilterObject& Filter() const { return *FFilter; } // the session's user filter of the form
  // Recently edited records: text = caption, object = record id; at most
  // 10, the oldest first.
  TStringList LastEdits;
  // What the session remembers of the form's list between its pages.
  TListMemory& List() const { return *FList; }

private:
  std::unique_ptr<TFilterObject> FFilter;
  std::unique_ptr<TListMemory> FList;
};

class TSsFormList {
public:
  TSsFormList();
  TSsFormList(const TSsFormList&) = delete;
  TSsFormList& operator=(const TSsFormList&) = delete;
  ~TSsFormList();

  // The item of Form's Id; when none, a new one whose filter is made for
  // Form and loaded with the first of Form's saved filters (when it has
  // any). Form must outlive the list: pass the design form.
  TSsFormData& GetFormData(const TkxForm& Form);
  int Count() const { return int(FItems.size()); }
  TSsFormData& Items(int Index) const; // EListError outside the list
  void Clear();

private:
  std::vector<std::unique_ptr<TSsFormData>> FItems;
};

// The addressing fields of the current request are the session's own
// (TAddressFields): the URL grammar fills them, commands read them. The
// session is also what the form copies (ISessionPort) and the expressions
// (IExprSession) of its record sets reach, and scripts hold it as their
// "Session" (HostObject).
class TSession : public TAddressFields,
                 public ISessionPort,
                 public IExprSession,
                 public HostObject {
public:
  // Creates the form list, variables, record-set lists, database engine,
  // the WebMain runner and the extension runners (from the script
  // services), and draws CacheId.
  TSession();
  TSession(std::string ABrowserId, std::string AConnectionName);
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;
  // Frees the record sets (reports, then forms), the runners, variables,
  // form data; deletes the session's cache folder (when BrowserId is not
  // empty and a design is set); disconnects and frees the engine; then
  // releases the design reference. Each step writes its debug line.
  virtual ~TSession();

  // --- identity ---
  std::string BrowserId;                                  // the browser-id cookie; compared exactly
  std::string ConnectionName;                             // compared case-insensitively
  const std::string& CacheId() const { return FCacheId; } // 32 hex digits; names the cache folder
  std::string IP;
  int32_t UserId = -1; // -1: anonymous
  int32_t RoleId = -1; // -1: no role (no restrictions)
  TDateTime ConnectTime = 0;
  // Written by requests, read by the idle sweep without the session's lock.
  // On the monotonic clock: a step of the wall clock (a corrected clock, an
  // administrator's date) must neither end idle sessions nor keep them.
  std::atomic<std::chrono::steady_clock::time_point> LastAccess{};

  // --- debug and errors ---
  std::string DebugMsg;     // added since the last reply
  std::string DebugText;    // all of the session
  bool ShowDebug = false;   // the debug panel is shown
  std::string RuntimeError; // page text of a start-up script error

  // --- record pages ---
  // The last fresh-page token given to any record page of the session: a
  // new one is above it, so tokens never repeat within a second, across
  // browser tabs or across a record set freed and opened again.
  int64_t LastFresh = 0;
  // A one-time notice for the next record page (after a redirect), shown
  // at the end of its errors block and then emptied.
  std::string PageNotice;
  // The pictures and thumbnails written into the cache folder, by file
  // name: the size and a digest of the stored bytes they were written from
  // (one that has not changed is not decoded, scaled or written again).
  std::map<std::string, std::string> CachedPictures;

  TRequest* Request = nullptr; // the request being served; not owned
  // The scripts' object of Request (Session.Request), made by the script
  // layer on first use; it goes with the request, so a script that keeps it
  // gets an error afterwards instead of a dangling object.
  std::unique_ptr<HostObject> RequestObject;
  // Request := R, dropping the scripts' object of the one before.
  void SetRequest(TRequest* R) {
    Request = R;
    RequestObject.reset();
  }

  // What other requests (the user monitor) may read of this session: the
  // fields above are written under the session's own lock, so the login
  // copies them here under the session list's lock as it ends. Guarded by
  // the list's lock; Done stays false while the login runs.
  struct TListedLogin {
    bool Done = false;
    const TDBItem* DBItem = nullptr;
    bool HasUser = false; // UserName is the user's name in the design
    int32_t UserId = 0;
    std::string UserName;
    std::string IP;
    TDateTime ConnectTime = 0;
  };
  TListedLogin Listed;

  // --- script events ---
  TSessionFormEvent OnCreateForm;
  TSessionFormEvent OnDestroyForm;
  TSessionNotifyEvent OnDatabaseClose;
  TWebServerRequestHandler OnHandleRequest;
  // OnDatabaseClose and "DATABASE_CLOSE" have run (a logout): they run
  // once. Under the session's lock.
  bool CloseEventsRun = false;
  // Freed first when the session goes, so nothing it runs outlives the
  // runners; null until the scripts start background work.
  std::unique_ptr<ISessionBackground> Background;
  // The background work's events, with the session's lock held (the
  // dispatcher, before a request's command).
  void RunBackgroundEvents() {
    if (Background) Background->RunQueued();
  }

  // --- owned parts ---
  TDBEngine& DBase() const { return *FDBase; }
  TSsFormList& FormList() const { return *FFormList; }
  TVarList& VarList() const { return *FVarList; }
  TSsRecordSets& FormRecordSets() const { return *FFormRecordSets; }
  TSsRecordSets& ReportRecordSets() const { return *FReportRecordSets; }
  TRunScript& RunScript() const { return *FRunScript; }
  TExtRunManager& ExtRunMan() const { return *FExtRunMan; }
  const TDBItem* DBItem() const { return FDBItem; } // after ConnectDB; not owned

  // --- design ---
  TMetaData* MetaData() const { return FMetaData.get(); }
  // Takes over one counted reference (an earlier one is released).
  void SetMetaData(TMetaDataRef Ref) { FMetaData = std::move(Ref); }
  // The managers of the design; EInvalidOperation without one.
  TFormManager& GetFormMan() const;
  TImageManager& GetImageMan() const;
  TReportManager& GetReportMan() const;
  TkxUserManager& GetUserMan() const;
  TScriptManager& GetScriptMan() const;
  // The item of the design form with Form's Id (the filter bound to the
  // shared design form, which outlives the session, not to a private copy).
  TSsFormData& GetFormData(const TkxForm& Form);

  // DBItem := the configured connection of that name (case-insensitive),
  // else "Connection %s not found."; then the engine's database and
  // password from it, Connect, ConnectTime := now.
  void ConnectDB(const std::string& AConnectionName);
  // After the engine found its connection lost (the database server went
  // down or restarted): the record sets and the forms set aside are freed,
  // since their datasets and statements belong to the lost attachment, and
  // the engine connects afresh with the same database and password. The
  // design, the user, the variables and the filters stay. True when one of
  // the freed record sets held a record with changes not saved. A failed
  // connect propagates with the engine disconnected and the record sets
  // gone all the same.
  bool ReconnectDB();
  // ConnectDB, then the design of that database from Designs, its users and
  // forms loaded once: a session ready for a user, as tools, benchmarks and
  // tests open one (a login adds its checks between the steps).
  void OpenDesign(TMetaManager& Designs, const std::string& AConnectionName);

  // The connection's Templates setting resolved: empty -> the program
  // folder + "templates/"; absolute -> itself; else under the program
  // folder; always ending in "/". Without DBItem: as for an empty setting.
  std::string GetTemplatesDir() const;
  // The session's cache folder (design folder + CacheId); "" without a design.
  std::string GetCachePath(bool AsUrl) const;
  std::string GetCacheDir() const { return GetCachePath(false); }
  // Keeps the cache folder within [Server] SessionCacheLimit: its oldest
  // files go first, but Keep (the file just written for this reply).
  void TrimCache(const std::string& Keep) const;

  // --- the request lock ---
  void LockSession();            // enters the lock
  void UnlockSession();          // leaves the lock
  void lock() { LockSession(); } // so std::lock_guard / std::unique_lock work
  void unlock() { UnlockSession(); }
  // A request holds the lock or has the session pinned.
  bool Busy() const { return FLocked.load() || FBusyCount.load() > 0; }
  int BusyCount() const { return FBusyCount.load(); }
  // Takes a place among the requests waiting for the lock, unless Most of
  // them wait already: then false, and FirstRefused says whether this is
  // the first refusal since a request last found nobody waiting (the one
  // to log).
  bool JoinWaiters(int Most, bool& FirstRefused);
  // The lock obtained, or the wait given up.
  void LeaveWaiters() { FWaiters.fetch_sub(1); }
  int Waiters() const { return FWaiters.load(); }
  // Set when the session left the list; a request that got the lock of a
  // removed session must not use it.
  bool Removed() const { return FRemoved.load(); }

  // --- what the engine holds between requests (TDBEngine::KeepTime) ---
  // The session's last request ended at least its engine's KeepTime()
  // before Now with statements or the read transaction kept, and no request
  // holds or waits for it. Read without the lock.
  bool HoldReleaseDue(std::chrono::steady_clock::time_point Now) const;
  // Lets go of that hold (TDBEngine::ReleaseHold) when it is still due at
  // Now and no request has the lock; from any thread but a request's.
  void ReleaseIdleHold(std::chrono::steady_clock::time_point Now);

  // --- script members ---
  // Appends the value's text and LF to DebugText, and to DebugMsg when the
  // panel is already shown; then shows the panel.
  void Debug(const Variant& Value);
  std::string GetCurrentUser() const; // "" when none
  std::string GetCurrentRole() const; // "" when none
  std::string GetCurrentDatabase() const;
  // A new query object of the dialect for this session (no form), opened;
  // freed again when opening fails. ESqlServicesMissing without the dialect.
  std::unique_ptr<TkxSQLQuery> SQLSelect(const std::string& Sql);
  // Runs the text as an SQL script on the engine and commits.
  void SQLExecute(const std::string& Sql);
  // A new record set of the design form FormName (FindFormByName): "Form
  // [%s] not found" when none, "Invalid method call child form: %s" for a
  // sub-form; its form copy is returned.
  TkxForm& CreateForm(std::string_view FormName);
  // Evaluates Expr on Fm's record set; without Fm on a new empty record set
  // of this session, freed afterwards. Errors pass to the caller.
  Variant EvalExpr(std::string_view Expr, TkxForm* Fm);
  // The form of the first open form record set with that caption
  // (Utf8CompareText) whose current record is RecId; null when none.
  TkxForm* FindForm(std::string_view FormName, int64_t RecId);
  // A script's Free of a form: a sub-form raises "Invalid method call
  // child form: %s"; a form not in FormRecordSets is left alone. Otherwise
  // its record set leaves the list at once (OnDestroy, OnDestroyForm), the
  // form copy and its sub-forms are gone for every script handle, and the
  // record set itself ("FORM_DESTROY") is freed when the request releases
  // the session: the running script may be the form's own.
  void FreeForm(TkxForm& Form);
  // Frees the record sets FreeForm set aside (UnlockSession does).
  void ReleaseFreedForms();
  int FormCount() const;
  TkxForm& Forms(int Index) const; // the form of form record set Index

  // --- record sets ---
  // A new top-level record set of a private copy of DesignForm, appended
  // to FormRecordSets.
  TSsRecordSet& AddRecordSet(const TkxForm& DesignForm);
  // The first open form record set of form FormId whose current record is
  // RecId; with TableId > 0 its sub-form record set of that form instead.
  // Null when none.
  TSsRecordSet* FindRecordSet(int32_t FormId, int64_t RecId, int32_t TableId);
  // A new record set of a private copy of the report or query design,
  // appended to ReportRecordSets.
  TSsRecordSet& AddReportRecordSet(const TReportData& ReportData);
  TSsRecordSet* FindReportRecordSet(int32_t ReportId);

  // --- what the form copies reach (ISessionPort) ---
  const TkxForm* FindForm(int32_t FormId) override;
  const TkxForm* FindFormByCaption(std::string_view Caption) override;
  bool FindReport(std::string_view Name, int32_t& ReportId) override;
  std::string TemplatesDir() override { return GetTemplatesDir(); }
  std::string CachePath(bool AsUrl) override { return GetCachePath(AsUrl); }
  std::string EmbeddedImagesPath(bool AsUrl) override;
  std::string ImagesCachePath(bool AsUrl) override;
  bool FindAppImage(std::string_view Name, std::string& Ext) override;

  // --- what expressions reach (IExprSession) ---
  const TFormManager& Forms() override { return GetFormMan(); }
  std::unique_ptr<IExprDataSet> OpenDataSet(const std::string& Sql) override;
  std::string TreePathSelect(const TkxForm& Form) override;
  // Extension functions come from the script layer's modules; until it
  // lists them the session knows none.
  int FindExtFunc(std::string_view Name) override;
  const TExprExtFunc& ExtFunc(int Index) override;
  TExtCallStatus CallExtFunc(int Index, TkxForm* Self, std::span<const Variant> Args,
                             Variant& Result) override;
  std::optional<std::string> ScriptErrorText(const std::exception& E) override;
  // data/ExprSessionPorts.cpp
  TVarList& Variables() override { return *FVarList; }
  std::string UserName() override { return GetCurrentUser(); }
  std::string RoleName() override { return GetCurrentRole(); }
  std::unique_ptr<IExprDataSet> OpenReport(const TReportData& Design,
                                           IExprRecordSet* Parent) override;
  std::unique_ptr<IExprDataSet> OpenDataSetWith(const std::string& Sql,
                                                const TExprParams& Params) override;

  // The session as the expression language sees it (its design's forms,
  // its database, the extension functions): what expressions without a
  // form, such as the braces of a script's dialect query, are evaluated
  // against: the session itself (virtual for tests that give expressions an
  // in-memory session).
  virtual IExprSession& ExprSession();

private:
  friend class TSessionList;
  friend class TSessionPin;
  void DeleteCacheFolder() noexcept;

  std::string FCacheId;
  const TDBItem* FDBItem = nullptr;
  TMetaDataRef FMetaData;
  std::unique_ptr<TSsFormList> FFormList;
  std::unique_ptr<TVarList> FVarList;
  std::unique_ptr<TSsRecordSets> FFormRecordSets;
  std::vector<std::unique_ptr<TSsRecordSet>> FFreedForms; // by FreeForm
  std::unique_ptr<TSsRecordSets> FReportRecordSets;
  std::unique_ptr<TDBEngine> FDBase;
  std::unique_ptr<TRunScript> FRunScript;
  std::unique_ptr<TExtRunManager> FExtRunMan;
  std::mutex FLock;
  std::atomic<bool> FLocked{false};
  std::atomic<int> FBusyCount{0};
  std::atomic<int> FWaiters{0};
  std::atomic<bool> FWaitersRefused{false}; // since a request found nobody waiting
  std::atomic<bool> FRemoved{false};
  // Steady-clock nanoseconds when the last request ended holding something;
  // 0 when nothing is held.
  std::atomic<int64_t> FHoldIdleSince{0};
  void NoteHold() noexcept;
  bool HoldDueAt(std::chrono::steady_clock::time_point Now) const;
};

// Holds a session busy for one request: raises its busy count while alive
// (the idle sweep skips it) and keeps it from being freed. Take it under the
// list's lock, right after FindSession; release the session's lock before
// the pin goes.
class TSessionPin {
public:
  TSessionPin() = default;
  explicit TSessionPin(std::shared_ptr<TSession> Session);
  TSessionPin(TSessionPin&& Other) noexcept = default;
  TSessionPin& operator=(TSessionPin&& Other) noexcept;
  TSessionPin(const TSessionPin&) = delete;
  TSessionPin& operator=(const TSessionPin&) = delete;
  ~TSessionPin() { Reset(); }

  TSession* get() const { return FSession.get(); }
  TSession* operator->() const { return FSession.get(); }
  TSession& operator*() const { return *FSession; }
  explicit operator bool() const { return bool(FSession); }
  const std::shared_ptr<TSession>& Session() const { return FSession; }
  void Reset() noexcept; // lowers the count and lets go

private:
  std::shared_ptr<TSession> FSession;
};

// Every session of the server, with its lock. A session that leaves the
// list while the lock is held is freed (when nothing else holds it) only
// after the lock is released: freeing runs form-destroy scripts and
// disconnects the database, which must not stall every other request's
// look-up, nor meet a script that needs the list.
class TSessionList {
public:
  TSessionList() = default;
  TSessionList(const TSessionList&) = delete;
  TSessionList& operator=(const TSessionList&) = delete;
  ~TSessionList() { Clear(); }

  void Lock() { lock(); }
  void UnLock() { unlock(); }
  void lock() { FLock.lock(); } // so std::lock_guard / std::unique_lock work
  void unlock();                // frees the sessions removed meanwhile after leaving

  // The operations below expect the caller to hold the list's lock.
  void AddSession(std::shared_ptr<TSession> Session);
  // The first session whose BrowserId equals exactly and whose
  // ConnectionName equals under Utf8CompareText; null when none.
  std::shared_ptr<TSession> FindSession(std::string_view ABrowserId,
                                        std::string_view AConnectionName) const;
  // Removes the session from the list, marks it Removed and resets the
  // variable; the session is freed when the lock is released, or later when
  // a request still holds it. Debug line "DeleteSession pass.". Nothing but
  // the reset when it is not listed.
  void DeleteSession(std::shared_ptr<TSession>& Session);
  int Count() const { return int(FItems.size()); }
  std::shared_ptr<TSession> GetSession(int Index) const; // EListError outside the list
  // Takes the lock itself: removes every session (each freed when no
  // request holds it).
  void Clear();

private:
  std::mutex FLock;
  std::vector<std::shared_ptr<TSession>> FItems;
  std::vector<std::shared_ptr<TSession>> FRemoved; // freed by unlock
};

} // namespace kx
