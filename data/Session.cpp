/*
 * Carries a browser session from connecting its database to taking everything down in a fixed
 * order. OpenDesign connects and then acquires the shared design, whose managers answer the
 * look-ups made by forms and expressions; opened record sets stay in two lists between requests.
 * FreeForm sets a record set aside, and UnlockSession frees it before passing the lock on. The
 * busy, removed, waiter and hold states are atomics, so a sweep can read them without the
 * session's lock. TSessionList hands out shared references under its own lock and parks removed
 * sessions until unlock, while TSessionPin counts the requests that use one.
 */
#include "data/Session.h"

#include "base/AppPaths.h"
#include "base/AppSettings.h"
#include "base/DateUtils.h"
#include "base/Exceptions.h"
#include "base/FolderTrim.h"
#include "base/Logger.h"
#include "base/SharedLists.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "base/Utf8.h"
#include "data/DBEngine.h"
#include "data/DataMessages.h"
#include "data/DebugLines.h"
#include "data/ListPages.h"
#include "data/RecordSetPorts.h"
#include "data/ScriptPorts.h"
#include "data/SessionRecordSets.h"
#include "data/SqlPorts.h"
#include "data/SqlSelect.h"
#include "expr/ExprEval.h"
#include "model/FilterObject.h"
#include "model/FormManager.h"
#include "model/KxForm.h"
#include "model/KxReports.h"
#include "model/KxUsers.h"
#include "model/ModelMessages.h"
#include "model/ReportManager.h"

#include <openssl/rand.h>

#include <algorithm>
#include <exception>
#include <filesystem>

namespace kx {

namespace fs = std::filesystem;

namespace {

// A byte gives two digits, high half first: 0xA7 becomes "a" and then "7", so 16 bytes make 32
// characters. When the random source fails this throws, so no session starts with a guessable
// folder name.
std::string RandomHex32() {
  unsigned char B[16];
  if (RAND_bytes(B, sizeof(B)) != 1) throw Exception("TSession: no random data for the cache id");
  static const char Digits[] = "0123456789abcdef";
  std::string S;
  S.reserve(32);
  for (unsigned char C : B) {
    S += Digits[C >> 4];
    S += Digits[C & 15];
  }
  return S;
}

// Turns a missing design into EInvalidOperation, so the manager getters can use the result without
// a test. Callers that want an empty answer instead check MetaData() first.
TMetaData& NeedMeta(const TMetaData* M) {
  if (!M) throw EInvalidOperation("The session has no loaded design");
  return *const_cast<TMetaData*>(M);
}

// A dataset the session opened for an expression, owned by the view.
class TOwnedDataSetView final : public IExprDataSet {
public:
  explicit TOwnedDataSetView(std::unique_ptr<TkxDataSet> DataSet)
      : FDataSet(std::move(DataSet)), FView(*FDataSet) {}
  bool HasField(std::string_view Column) override { return FView.HasField(Column); }
  Variant FieldValue(std::string_view Column) override { return FView.FieldValue(Column); }

private:
  // Must stay declared before FView: the view is built on *FDataSet, and members are destroyed in
  // reverse order, so the view goes before the dataset it reads.
  std::unique_ptr<TkxDataSet> FDataSet;
  TDataSetView FView;
};

} // namespace

// --- TSsFormData / TSsFormList ---

TSsFormData::TSsFormData(const TkxForm& Form)
    : FormId(Form.Id), FFilter(std::make_unique<TFilterObject>(Form)),
      FList(std::make_unique<TListMemory>()) {}

// Defined here and not in the header, where TFilterObject and TListMemory are incomplete types
// that a unique_ptr could not delete.
TSsFormData::~TSsFormData() = default;

TSsFormList::TSsFormList() = default;

TSsFormList::~TSsFormList() = default;

// Items are held by pointer, so a returned reference stays good while the vector grows; it ends
// with Clear or with the list.
TSsFormData& TSsFormList::GetFormData(const TkxForm& Form) {
  for (const auto& D : FItems)
    if (D->FormId == Form.Id) return *D;
  auto D = std::make_unique<TSsFormData>(Form);
  // Loaded before the item joins the list: if the filter fails to load, the exception frees the
  // item and the next call starts afresh.
  if (Form.Filters.Count() > 0) D->Filter().Load(Form.Filters.ValueFromIndex(0));
  FItems.push_back(std::move(D));
  return *FItems.back();
}

TSsFormData& TSsFormList::Items(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EListError("Form data index out of range: " + std::to_string(Index));
  return *FItems[size_t(Index)];
}

void TSsFormList::Clear() {
  FItems.clear();
}

// --- TSession ---

TSession::TSession()
    : FCacheId(RandomHex32()), FFormList(std::make_unique<TSsFormList>()),
      FVarList(std::make_unique<TVarList>()), FFormRecordSets(std::make_unique<TSsRecordSets>()),
      FReportRecordSets(std::make_unique<TSsRecordSets>()), FDBase(std::make_unique<TDBEngine>()) {
  // The runners get a reference to this session, so they are made once the lists, variables and
  // engine exist. BrowserId and ConnectionName are still empty here, even for the two-argument
  // constructor, which assigns them after delegating.
  FRunScript = MakeRunScript(*this);
  FExtRunMan = MakeExtRunManager(*this);
}

TSession::TSession(std::string ABrowserId, std::string AConnectionName) : TSession() {
  BrowserId = std::move(ABrowserId);
  ConnectionName = std::move(AConnectionName);
}

TSession::~TSession() {
  auto Log = [this](std::string_view Msg) { DebugLog(Msg, BrowserId); };
  Log(DebugLines::DoneCriticalSection);
  Background.reset();
  Log(DebugLines::FRecordSetsFree);
  // Record sets parked by FreeForm go together with the listed ones, while the engine, runners and
  // variables still stand, because their destroy scripts may need all three.
  ReleaseFreedForms();
  FReportRecordSets.reset();
  FFormRecordSets.reset();
  Log(DebugLines::FExtRunManFree);
  FExtRunMan.reset();
  Log(DebugLines::FRunScriptFree);
  FRunScript.reset();
  Log(DebugLines::FVarListFree);
  FVarList.reset();
  Log(DebugLines::FFormListFree);
  FFormList.reset();
  // Needs both BrowserId and the design reference, since the folder's path is built from the
  // design; it therefore cannot move below the reset of FMetaData.
  DeleteCacheFolder();
  Log(DebugLines::FDBaseDisconnect);
  if (FDBase->Connected()) FDBase->Disconnect();
  Log(DebugLines::FDBaseFree);
  FDBase.reset();
  // Last: the folder deleted above lies inside the design's folder, which
  // goes with the design's last reference.
  FMetaData.Reset();
}

void TSession::DeleteCacheFolder() noexcept {
  // Only a login (which always has a browser id) makes a session folder.
  if (BrowserId.empty() || !FMetaData) return;
  std::string Dir;
  // The function is noexcept and runs inside the destructor, so an exception from building the
  // path would end the program; the folder is then left in place.
  try {
    Dir = GetCachePath(false);
  } catch (...) {
    return;
  }
  DebugLog("Delete session dir: " + Dir, BrowserId);
  std::error_code Ec;
  fs::remove_all(Dir, Ec);
  // An error alone is not reported: the folder must also still exist. The second call reuses Ec,
  // so the first error code is gone afterwards.
  if (Ec && fs::exists(Dir, Ec)) DebugLog("Can not delete session directory " + Dir, BrowserId);
}

TFormManager& TSession::GetFormMan() const {
  return NeedMeta(MetaData()).FormMan();
}

TImageManager& TSession::GetImageMan() const {
  return NeedMeta(MetaData()).ImageMan();
}

TReportManager& TSession::GetReportMan() const {
  return NeedMeta(MetaData()).ReportMan();
}

TkxUserManager& TSession::GetUserMan() const {
  return NeedMeta(MetaData()).UserMan();
}

TScriptManager& TSession::GetScriptMan() const {
  return NeedMeta(MetaData()).ScriptMan();
}

TSsFormData& TSession::GetFormData(const TkxForm& Form) {
  const TkxForm* Design = GetFormMan().FindForm(Form.Id);
  if (!Design)
    throw EListError("Form " + std::to_string(Form.Id) + " is not a form of the loaded design");
  return FFormList->GetFormData(*Design);
}

void TSession::ConnectDB(const std::string& AConnectionName) {
  const TDBItem* Item = AppSettings().DBList.FindItem(AConnectionName);
  if (!Item) throw Exception(Format(rsconnectionnotfound.Text(), {AConnectionName}));
  // Set before Connect can fail, so after a failed connect DBItem() already gives the new entry
  // while ConnectTime keeps its earlier value.
  FDBItem = Item;
  FDBase->SetDatabase(Item->Database);
  FDBase->Password = Item->DBPwd;
  FDBase->Connect();
  ConnectTime = Now();
}

bool TSession::ReconnectDB() {
  // Worked out before anything is freed, because the edits go with the record sets. Being in edit
  // mode is not enough: the data must also be modified or have updates pending.
  bool Unsaved = false;
  for (int I = 0; I < FFormRecordSets->Count(); ++I) {
    TSsRecordSet& RS = *FFormRecordSets->GetRecordSet(I);
    if (RS.IsEditing() && (RS.Data().Modified() || RS.Data().UpdatesPending())) Unsaved = true;
  }
  // The dead attachment's handles go first, so freeing the record sets
  // asks nothing of the server; their scripts then find the new one.
  if (FDBase->Connected()) FDBase->Disconnect();
  // The exception is kept rather than let through, so that the record sets of the lost attachment
  // are freed whether or not the new connection succeeds.
  std::exception_ptr Failed;
  try {
    FDBase->Connect();
    ConnectTime = Now();
  } catch (...) {
    Failed = std::current_exception();
  }
  ReleaseFreedForms();
  FReportRecordSets->Clear();
  FFormRecordSets->Clear();
  if (Failed) std::rethrow_exception(Failed);
  return Unsaved;
}

void TSession::OpenDesign(TMetaManager& Designs, const std::string& AConnectionName) {
  ConnectDB(AConnectionName);
  // The key of the design comes from the engine (path and last-modified value), so the connection
  // must be open first. The two loads then go through that same engine.
  SetMetaData(Designs.Acquire(FDBase->DatabasePath, FDBase->GetLastModified(), AConnectionName));
  FMetaData->LoadUsersOnce(*FDBase);
  FMetaData->LoadDesignOnce(*FDBase);
}

std::string TSession::GetTemplatesDir() const {
  const std::string Setting = FDBItem ? FDBItem->Templates : std::string();
  if (Setting.empty()) return GetAppDir() + "templates/";
  std::string Dir = GetAbsolutePath(Setting);
  if (Dir.back() != '/') Dir += '/';
  return Dir;
}

std::string TSession::GetCachePath(bool AsUrl) const {
  const TMetaData* M = MetaData();
  if (!M) return {};
  // The design's connection name, so the folder always lies in the
  // design's folder and goes with it.
  return kx::GetCachePath(M->ConnectionName, M->Id(), FCacheId, AsUrl);
}

void TSession::TrimCache(const std::string& Keep) const {
  const std::string Dir = GetCachePath(false);
  if (Dir.empty()) return;
  // The setting counts in units of 1,048,576 bytes: 50 gives 52,428,800. A zero or negative
  // setting is raised to 1. The cast comes before the shift so that a large setting does not
  // overflow int.
  const uintmax_t Limit = uintmax_t(std::max(1, AppSettings().SessionCacheLimit)) << 20;
  if (const uintmax_t Removed = TrimFolderToSize(Dir, Limit, Keep))
    DebugLog("Cache trimmed by " + std::to_string(Removed) + " bytes: " + Dir, BrowserId);
}

void TSession::LockSession() {
  FLock.lock();
  FLocked.store(true);
}

bool TSession::JoinWaiters(int Most, bool& FirstRefused) {
  // Raised first and taken back when over, so that requests joining at
  // once never pass Most between them. A burst of refusals is one: it ends
  // when a request finds nobody waiting.
  FirstRefused = false;
  // With Most = 2 and two already waiting, Before is 2: the count goes to 3 and back to 2, and the
  // caller is refused. The first such caller gets FirstRefused = true, later ones false, until a
  // request arrives with Before = 0 and clears the flag.
  if (const int Before = FWaiters.fetch_add(1); Before < Most) {
    if (Before == 0) FWaitersRefused.store(false);
    return true;
  }
  FWaiters.fetch_sub(1);
  FirstRefused = !FWaitersRefused.exchange(true);
  return false;
}

void TSession::UnlockSession() {
  // Still under the lock, since freeing a form's record set can run its scripts. It comes before
  // NoteHold so that the hold is judged after those record sets have gone.
  ReleaseFreedForms();
  NoteHold();
  // Cleared before the mutex is released. The other way round, the next holder could set it to
  // true and this thread then overwrite that with false, making a working session look idle.
  FLocked.store(false);
  FLock.unlock();
}

namespace {

int64_t SteadyNs(std::chrono::steady_clock::time_point T) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(T.time_since_epoch()).count();
}

} // namespace

// Stamps the end of a request, so the keep time counts from the latest one and starts again after
// every unlock.
void TSession::NoteHold() noexcept {
  // 0 stands for nothing held, so a clock at 0 counts as 1.
  FHoldIdleSince.store(FDBase && FDBase->Holds()
                           ? std::max<int64_t>(1, SteadyNs(std::chrono::steady_clock::now()))
                           : 0);
}

// Due once the full keep time has passed: a hold noted at 10 s with a KeepTime of 30 s is due from
// 40 s on. A stamp of 0 is never due.
bool TSession::HoldDueAt(std::chrono::steady_clock::time_point Now) const {
  const int64_t Since = FHoldIdleSince.load();
  return Since != 0 &&
         SteadyNs(Now) - Since >=
             std::chrono::duration_cast<std::chrono::nanoseconds>(FDBase->KeepTime()).count();
}

// A cheap look without the lock, whose answer may be out of date at once; ReleaseIdleHold
// therefore tests again after taking the lock.
bool TSession::HoldReleaseDue(std::chrono::steady_clock::time_point Now) const {
  return !Busy() && !FRemoved.load() && HoldDueAt(Now);
}

void TSession::ReleaseIdleHold(std::chrono::steady_clock::time_point Now) {
  // Tries the mutex instead of waiting, so the sweeping thread is not held up behind a long
  // request. It bypasses UnlockSession on purpose of effect: that would free parked forms, run
  // their scripts and stamp the hold anew.
  std::unique_lock L(FLock, std::try_to_lock);
  // A request has it: the session works, and the request's end notes anew.
  if (!L.owns_lock() || FRemoved.load() || !HoldDueAt(Now)) return;
  FLocked.store(true);
  // What is still held (a cursor too long to read on) waits for the next
  // request's end, not for the next tick.
  FDBase->ReleaseHold();
  FHoldIdleSince.store(0);
  FLocked.store(false);
}

void TSession::Debug(const Variant& Value) {
  const std::string Text = Value.AsString();
  // Tested before the panel is switched on, so the call that opens it adds to DebugText alone.
  // Starting hidden, Debug("a") and Debug("b") leave DebugMsg as "b" and DebugText as "a" and "b",
  // one per line.
  if (ShowDebug) DebugMsg += Text + "\n";
  DebugText += Text + "\n";
  ShowDebug = true;
}

std::string TSession::GetCurrentUser() const {
  const TMetaData* M = MetaData();
  if (!M) return {};
  // Looked up by id on each call, so the name follows the design in use; an id the design does not
  // know, such as the anonymous -1, gives an empty name.
  const TkxUser* U = M->UserMan().Users.FindUser(UserId);
  return U ? U->Name : std::string();
}

std::string TSession::GetCurrentRole() const {
  const TMetaData* M = MetaData();
  if (!M) return {};
  const TkxRole* R = M->UserMan().Roles.FindRole(RoleId);
  return R ? R->Name : std::string();
}

std::string TSession::GetCurrentDatabase() const {
  return FDBase->DatabasePath;
}

std::unique_ptr<TkxSQLQuery> TSession::SQLSelect(const std::string& Sql) {
  std::unique_ptr<TkxSQLQuery> Q = NewSQLQuery(*this, nullptr, Sql);
  Q->Open(); // a failure frees Q on the way out
  return Q;
}

void TSession::SQLExecute(const std::string& Sql) {
  FDBase->Execute(Sql);
}

// --- record sets ---

TSsRecordSet& TSession::AddRecordSet(const TkxForm& DesignForm) {
  auto RS = std::make_unique<TSsRecordSet>(*this, nullptr);
  // Initialised before it is added, so a form that fails to open leaves no half-made entry in the
  // list.
  RS->InitForm(DesignForm);
  return *FFormRecordSets->Add(std::move(RS));
}

TSsRecordSet* TSession::FindRecordSet(int32_t AFormId, int64_t ARecId, int32_t ATableId) {
  for (int I = 0; I < FFormRecordSets->Count(); ++I) {
    TSsRecordSet* RS = FFormRecordSets->GetRecordSet(I);
    const TkxForm* Fm = RS->OwnForm();
    // Active is tested before GetRecId, so closed data is not asked for its current record.
    if (!Fm || Fm->Id != AFormId || !RS->Data().Active() || RS->GetRecId() != ARecId) continue;
    // The first match ends the search: if it has no sub-form record set for ATableId, later record
    // sets of the same form and record are not tried.
    return ATableId > 0 ? RS->Forms().FindForm(ATableId) : RS;
  }
  return nullptr;
}

TSsRecordSet& TSession::AddReportRecordSet(const TReportData& ReportData) {
  auto RS = std::make_unique<TSsRecordSet>(*this, nullptr);
  RS->InitQuery(ReportData);
  return *FReportRecordSets->Add(std::move(RS));
}

TSsRecordSet* TSession::FindReportRecordSet(int32_t AReportId) {
  return FReportRecordSets->FindQuery(AReportId);
}

void TSession::FreeForm(TkxForm& Form) {
  if (Form.IsSubForm()) throw Exception(Format(rsinvalidmethotcall.Text(), {Form.FormCaption}));
  TSsRecordSet* Found = nullptr;
  // Matched by address, not by form id, because several record sets may hold copies of the same
  // design form.
  for (int I = 0; I < FFormRecordSets->Count(); ++I)
    if (FFormRecordSets->GetRecordSet(I)->OwnForm() == &Form)
      Found = FFormRecordSets->GetRecordSet(I);
  if (!Found) return;
  std::unique_ptr<TSsRecordSet> Gone = FFormRecordSets->ExtractRecordSet(Found);
  if (!Gone) return;
  // The sub-forms are detached along with the main form, since script handles may point at them
  // too. The objects themselves live on in FFreedForms, so a script still running in one of them
  // keeps valid memory.
  for (int I = 0; I < Gone->Forms().Count(); ++I)
    if (TkxForm* Sub = Gone->Forms().GetRecordSet(I)->OwnForm()) Sub->Detach();
  Form.Detach();
  FFreedForms.push_back(std::move(Gone));
}

void TSession::ReleaseFreedForms() {
  // Each goes out of the list before it is freed: its scripts may free more.
  while (!FFreedForms.empty()) {
    std::unique_ptr<TSsRecordSet> Gone = std::move(FFreedForms.back());
    FFreedForms.pop_back();
    Gone.reset();
  }
}

TkxForm& TSession::CreateForm(std::string_view FormName) {
  const TkxForm* Design = GetFormMan().FindFormByName(FormName);
  if (!Design) throw Exception(Format(rsformnotfound.Text(), {FormName}));
  if (Design->IsSubForm()) throw Exception(Format(rsinvalidmethotcall.Text(), {FormName}));
  return *AddRecordSet(*Design).OwnForm();
}

Variant TSession::EvalExpr(std::string_view Expr, TkxForm* Fm) {
  if (Fm) {
    // The form knows its record set only through a general port type. The cast gives null both for
    // a form without a record set and for one of another kind, and both end in the exception
    // below.
    auto* RS = dynamic_cast<TSsRecordSet*>(Fm->RecordSet);
    if (!RS)
      throw EInvalidOperation("EvalExpr: form " + std::to_string(Fm->Id) +
                              " has no record set of this session");
    return kx::EvalExpr(Expr, *RS);
  }
  // A local that is not added to FFormRecordSets, so FindForm and FormCount do not see it; it
  // lives until the result has been computed.
  TSsRecordSet Empty(*this, nullptr);
  return kx::EvalExpr(Expr, Empty);
}

TkxForm* TSession::FindForm(std::string_view FormName, int64_t ARecId) {
  for (int I = 0; I < FFormRecordSets->Count(); ++I) {
    TSsRecordSet* RS = FFormRecordSets->GetRecordSet(I);
    TkxForm* Fm = RS->OwnForm();
    if (Fm && RS->Data().Active() && Utf8CompareText(Fm->FormCaption, FormName) == 0 &&
        RS->GetRecId() == ARecId)
      return Fm;
  }
  return nullptr;
}

int TSession::FormCount() const {
  return FFormRecordSets->Count();
}

TkxForm& TSession::Forms(int Index) const {
  TkxForm* Fm = FFormRecordSets->GetRecordSet(Index)->OwnForm();
  if (!Fm) throw EListError("Record set " + std::to_string(Index) + " has no form");
  return *Fm;
}

// --- what the form copies reach ---

const TkxForm* TSession::FindForm(int32_t AFormId) {
  // These look-ups test for a design first because GetFormMan and its siblings throw without one,
  // while callers here expect a plain "not found".
  return MetaData() ? GetFormMan().FindForm(AFormId) : nullptr;
}

const TkxForm* TSession::FindFormByCaption(std::string_view Caption) {
  return MetaData() ? GetFormMan().FindFormByName(Caption) : nullptr;
}

bool TSession::FindReport(std::string_view Name, int32_t& AReportId) {
  const TReportData* R = MetaData() ? GetReportMan().FindReportByName(Name) : nullptr;
  if (!R) return false;
  // Written on success alone; after a false return the caller's variable keeps its value.
  AReportId = R->Id;
  return true;
}

std::string TSession::EmbeddedImagesPath(bool AsUrl) {
  return MetaData() ? MetaData()->EmbeddedImagesPath(AsUrl) : std::string();
}

std::string TSession::ImagesCachePath(bool AsUrl) {
  return MetaData() ? MetaData()->ImagesPath(AsUrl) : std::string();
}

bool TSession::FindAppImage(std::string_view Name, std::string& Ext) {
  const TImageData* I = MetaData() ? GetImageMan().FindImage(Name) : nullptr;
  if (!I) return false;
  Ext = I->Ext;
  return true;
}

// --- what expressions reach ---

std::unique_ptr<IExprDataSet> TSession::OpenDataSet(const std::string& Sql) {
  // The engine's dataset passes into the view, so the caller closes it by dropping the returned
  // pointer.
  return std::make_unique<TOwnedDataSetView>(FDBase->OpenDataSet(Sql));
}

std::string TSession::TreePathSelect(const TkxForm& Form) {
  return SqlObjectPath(*this, Form.Id, true);
}

int TSession::FindExtFunc(std::string_view Name) {
  return MetaData() ? GetScriptMan().IndexOfName(Name) : -1;
}

const TExprExtFunc& TSession::ExtFunc(int Index) {
  // FindExtFunc returns -1 without a design, so no index can be valid then; this reports it as a
  // range error rather than as a missing design.
  if (!MetaData())
    throw EListError("Extension function index out of range: " + std::to_string(Index));
  return GetScriptMan().ExtFunc(Index);
}

TExtCallStatus TSession::CallExtFunc(int Index, TkxForm* Self, std::span<const Variant> Args,
                                     Variant& Result) {
  return FExtRunMan->CallExtFunc(Index, Self, Args, Result);
}

std::optional<std::string> TSession::ScriptErrorText(const std::exception& E) {
  // The extension runner is asked first, and the general translation applies when it does not
  // recognise the exception.
  if (std::optional<std::string> T = FExtRunMan->ScriptErrorText(E)) return T;
  return kx::ScriptErrorText(E);
}

IExprSession& TSession::ExprSession() {
  return *this;
}

// --- TSessionPin ---

TSessionPin::TSessionPin(std::shared_ptr<TSession> Session) : FSession(std::move(Session)) {
  // An empty pin is allowed and counts nothing. The count is separate from the lock, so a request
  // still waiting for the lock already makes the session Busy.
  if (FSession) ++FSession->FBusyCount;
}

TSessionPin& TSessionPin::operator=(TSessionPin&& Other) noexcept {
  if (this == &Other) return *this;
  // The session held so far is let go first, so its count drops. The moved-in session's count
  // stays as it is: Other already raised it and is left empty, so it is lowered once.
  Reset();
  FSession = std::move(Other.FSession);
  return *this;
}

void TSessionPin::Reset() noexcept {
  if (!FSession) return;
  --FSession->FBusyCount;
  FSession.reset();
}

// --- TSessionList ---

void TSessionList::AddSession(std::shared_ptr<TSession> Session) {
  if (Session) FItems.push_back(std::move(Session));
}

std::shared_ptr<TSession> TSessionList::FindSession(std::string_view ABrowserId,
                                                    std::string_view AConnectionName) const {
  for (const auto& S : FItems)
    if (S->BrowserId == ABrowserId && Utf8CompareText(S->ConnectionName, AConnectionName) == 0)
      return S;
  return nullptr;
}

void TSessionList::DeleteSession(std::shared_ptr<TSession>& Session) {
  // Taken into a local first, so the caller's variable is empty while the session itself stays
  // alive through the steps below.
  std::shared_ptr<TSession> S = std::move(Session);
  Session.reset();
  if (!S) return;
  auto It = std::find(FItems.begin(), FItems.end(), S);
  if (It != FItems.end()) {
    // This is the session's own flag, set under the list's lock; the FRemoved below is the list's
    // vector of references waiting for unlock. A request that found the session earlier sees the
    // flag once it has the session's lock.
    S->FRemoved.store(true);
    FItems.erase(It);
  }
  FRemoved.push_back(std::move(S));
  DebugLog(DebugLines::DeleteSessionPass);
}

void TSessionList::unlock() {
  // Moved out while the lock is still held, because another thread may add to FRemoved as soon as
  // it is released.
  std::vector<std::shared_ptr<TSession>> Gone = std::move(FRemoved);
  FRemoved.clear();
  FLock.unlock();
  Gone.clear(); // the last reference frees its session here, outside the lock
}

std::shared_ptr<TSession> TSessionList::GetSession(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EListError("Session index out of range: " + std::to_string(Index));
  return FItems[size_t(Index)];
}

void TSessionList::Clear() {
  // The guard calls this class's own lock and unlock, so leaving the function is what frees the
  // sessions collected here. Calling it with the list already locked would deadlock, as the mutex
  // is not recursive.
  std::lock_guard<TSessionList> G(*this);
  for (auto& S : FItems)
    S->FRemoved.store(true);
  // Freed after the lock, the last added first.
  FRemoved.insert(FRemoved.end(), std::make_move_iterator(FItems.rbegin()),
                  std::make_move_iterator(FItems.rend()));
  FItems.clear();
}

} // namespace kx
