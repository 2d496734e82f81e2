/*
 * Loads designs (users, main record, forms, reports, images, scripts) from the database and shares
 * each loaded one among its holders by a reference count. Acquire finds or adds a design by
 * database path and modification stamp and returns a counted reference; the design then fills
 * itself through LoadUsersOnce and LoadDesignOnce, each doing its work once. The manager's lock
 * guards the list and the counts, each design's own lock its loading, so a slow load does not hold
 * up the list. When the last reference is reset, the design leaves the list and its cache folder
 * is deleted.
 */
#include "data/MetaData.h"

#include "base/AppPaths.h"
#include "base/Exceptions.h"
#include "base/Logger.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "base/Utf8.h"
#include "data/DBEngine.h"
#include "data/DataMessages.h"
#include "data/DebugLines.h"
#include "data/KxDataSet.h"
#include "data/ScriptPorts.h"
#include "model/DesignSettings.h"
#include "model/FormCopy.h"
#include "model/FormLayout.h"
#include "model/FormManager.h"
#include "model/KxForm.h"
#include "model/KxReports.h"
#include "model/KxUsers.h"
#include "model/LfmParser.h"
#include "model/Pictures.h"
#include "model/ReportManager.h"

#include <openssl/rand.h>

#include <filesystem>
#include <sstream>

namespace kx {

namespace fs = std::filesystem;

namespace {

// Prefixes the message of an error raised while loading one design row, so
// the login's error names the row; the exception keeps its class.
template <class F>
void WithContext(const std::string& Where, F&& Body) {
  try {
    Body();
  } catch (Exception& E) {
    E.SetMessage(Where + ": " + E.Message());
    throw;
  }
}

// Loads one design row (Kind "Form" or "Report", its Id): a row whose text
// does not load is noted in Damaged with its error and logged once, and the
// rows after it load all the same, so a damaged form costs only its own
// pages. What the database raises (the connection, the blob) is no fault of
// the row and stops the load; so does running out of memory.
template <class F>
void LoadRow(const std::string& Conn, const char* Kind, int64_t Id,
             std::map<int64_t, std::string>& Damaged, F&& Body) {
  // The two rethrowing handlers must stay ahead of the general one, which would otherwise note a
  // lost connection or exhausted memory as a damaged row.
  try {
    Body();
  } catch (const EDatabaseError&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& E) {
    const std::string Why = std::string(ExceptionClassName(E)) + ": " + E.what();
    WriteLog("Connection " + Conn + ": " + Kind + " " + std::to_string(Id) +
             " does not load, its pages answer an error: " + Why);
    Damaged[Id] = Why;
  }
}

// Null means the row is not noted as damaged. The pointer leads into the map, so it holds only
// until the map is cleared by the next load.
const std::string* FindDamaged(const std::map<int64_t, std::string>& Damaged, int64_t Id) {
  auto It = Damaged.find(Id);
  return It == Damaged.end() ? nullptr : &It->second;
}

// A text column of a design row; a Null value reads as empty.
std::string TextOf(TDataSet& DS, std::string_view Column) {
  return DS.FieldByName(Column).AsString();
}

// Names from kx_images become file names in the images folder: one that
// could leave the folder or cut the name short is never written.
bool IsSafeImageName(std::string_view Name) {
  // Two dots are refused anywhere in the name, so "a..b" is skipped just as "../a" is.
  return !Name.empty() && Name.find('/') == std::string_view::npos &&
         Name.find('\0') == std::string_view::npos && Name.find("..") == std::string_view::npos;
}

void CreateFolder(const std::string& Dir) {
  std::error_code Ec;
  fs::create_directories(Dir, Ec);
  // An error counts only when the folder is not there afterwards.
  if (Ec && !fs::is_directory(Dir))
    throw EInOutError("Cannot create folder " + Dir + ": " + Ec.message());
}

// The position is the button's number, so the order must not change: 0 is "yes", 3 is "cancel", 11
// is "close".
const char* const ButtonNames[] = {"yes",    "no",  "ok",      "cancel",   "abort", "retry",
                                   "ignore", "all", "noToAll", "yesToAll", "help",  "close"};

} // namespace

std::string MsgButtonName(int Button) {
  // A number outside the table, such as -1 or 12, gives an empty name.
  if (Button < 0 || Button >= int(std::size(ButtonNames))) return {};
  return ButtonNames[Button];
}

// --- TImageManager ---

TImageData& TImageManager::AddImage(std::string_view Name, std::string_view Ext) {
  auto D = std::make_unique<TImageData>();
  D->Name = std::string(Name);
  D->Ext = std::string(Ext);
  // The list holds pointers, so the returned reference stays good when later images make the list
  // grow.
  FImages.push_back(std::move(D));
  return *FImages.back();
}

// Compares names exactly, and of two images with the same name the one added first is found.
const TImageData* TImageManager::FindImage(std::string_view Name) const {
  for (const auto& D : FImages)
    if (D->Name == Name) return D.get();
  return nullptr;
}

const TImageData& TImageManager::GetImage(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EListError("Image index out of range: " + std::to_string(Index));
  return *FImages[size_t(Index)];
}

// --- TMetaData ---

TMetaData::TMetaData(std::string AId)
    : FId(AId.empty() ? DrawId() : std::move(AId)), FMain(std::make_unique<TKXMain>()),
      FFormMan(std::make_unique<TFormManager>()), FReportMan(std::make_unique<TReportManager>()),
      FUserMan(std::make_unique<TkxUserManager>()), FImageMan(std::make_unique<TImageManager>()) {
  // Made in the body because it is handed this object, whose other managers exist by now.
  FScriptMan = MakeScriptManager(*this);
}

TMetaData::~TMetaData() {
  // Scripts refer to forms, so they go first.
  FScriptMan.reset();
  FImageMan.reset();
  FUserMan.reset();
  FReportMan.reset();
  FFormMan.reset();
  FMain.reset();
  FLoadedForms.clear();
}

std::string TMetaData::DrawId() {
  // Rejection keeps every value equally likely.
  constexpr uint32_t Range = 100000;
  // UINT32_MAX % 100000 is 67295, so Limit is 4294900000, a whole multiple of Range. Draws from
  // there up are repeated; without that the remainders 0 to 67295 would come up slightly more
  // often than the rest.
  constexpr uint32_t Limit = UINT32_MAX - UINT32_MAX % Range;
  uint32_t V = 0;
  do {
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&V), sizeof(V)) != 1)
      throw Exception("TMetaData: no random data for the design id");
  } while (V >= Limit);
  return FillZeros(double(V % Range), 6);
}

// The folder depends on ConnectionName as well as on the id, so the name must be set before a path
// is asked for; Acquire sets it before it hands out the design.
std::string TMetaData::CachePath(bool AsUrl) const {
  return GetMetaCachePath(ConnectionName, FId, AsUrl);
}

std::string TMetaData::ImagesPath(bool AsUrl) const {
  return GetImagesCachePath(ConnectionName, FId, AsUrl);
}

std::string TMetaData::EmbeddedImagesPath(bool AsUrl) const {
  return GetEmbeddedImagesPath(ConnectionName, FId, AsUrl);
}

void TMetaData::LoadUsersOnce(TDBEngine& Engine, std::string_view BrowserId) {
  TLoggedLock G(FLock, DebugLines::LoadUsers, BrowserId);
  // Checked under the lock, so a second login waits for the first one's load and then finds it
  // done. If LoadUsers raises, the flag stays false and the next caller tries again.
  if (UsersLoaded) return;
  LoadUsers(Engine);
  UsersLoaded = true;
  // Stored last, so that AcquireConfirmed, which does not take this design's lock, passes over the
  // design until its users are in place.
  FUsersReady.store(true);
}

// Loads everything but the users. MetaLoaded is set only after the last step, so an error on the
// way makes the next call start over from LoadMain; each loader begins with a fresh manager, so
// nothing is loaded twice into the same list.
void TMetaData::LoadDesignOnce(TDBEngine& Engine, std::string_view BrowserId) {
  TLoggedLock G(FLock, DebugLines::LoadMeta, BrowserId);
  if (MetaLoaded) return;
  // Forms and reports are scaled by the main record's settings, and script
  // modules of forms are linked to the forms: the order matters.
  LoadMain(Engine);
  LoadForms(Engine);
  LoadReports(Engine);
  LoadImages(Engine);
  LoadScripts(Engine);
  // Compiling waits until every script is in the manager, including the WebMain that LoadScripts
  // may add.
  FScriptMan->CompileAll();
  MetaLoaded = true;
}

void TMetaData::LoadUsers(TDBEngine& Engine) {
  // Replaced before the query, so a repeated load does not add to the lists of a failed one.
  FUserMan = std::make_unique<TkxUserManager>();
  std::unique_ptr<TkxDataSet> DS =
      Engine.OpenDataSet("select id, users, roles, intfs from kx_users");
  // No row: the design has no users, and the login admits anyone.
  if (DS->IsEmpty()) return;
  // An empty blob holds nothing to read (a design saved before it had roles).
  auto Read = [&](std::string_view Column, auto& List) {
    const std::string Xml = TextOf(*DS, Column);
    if (Xml.empty()) return;
    WithContext("kx_users." + std::string(Column), [&] {
      std::istringstream In(Xml);
      List.LoadFromStream(In);
    });
  };
  Read("users", FUserMan->Users);
  Read("roles", FUserMan->Roles);
  Read("intfs", FUserMan->Intfs);
}

void TMetaData::LoadMain(TDBEngine& Engine) {
  FMain = std::make_unique<TKXMain>();
  std::unique_ptr<TkxDataSet> DS =
      Engine.OpenDataSet("select actions, settings, lastmodified from kx_main where id=1");
  // Without the row the new main record keeps its initial values, and forms and reports are scaled
  // by those.
  if (DS->IsEmpty()) return;
  WithContext("kx_main", [&] {
    FMain->LoadActions(TextOf(*DS, "actions"));
    std::string Settings = TextOf(*DS, "settings");
    if (!Settings.empty()) FMain->LoadSettings(Settings);
    const Variant& V = DS->FieldByName("lastmodified").Value();
    // The column may arrive as a date or as a plain number; both are stored as the same kind of
    // day value. A Null leaves the field alone.
    if (!V.IsEmptyOrNull()) FMain->LastModified = V.IsDate() ? V.GetDate() : V.AsDouble();
  });
}

// Keeps each form twice: one in the form manager, which scripts are linked to, and an untouched
// copy in FLoadedForms, from which CreateForm makes further copies.
void TMetaData::LoadForms(TDBEngine& Engine) {
  FFormMan = std::make_unique<TFormManager>();
  FLoadedForms.clear();
  const std::string ImagesDir = EmbeddedImagesPath(false);
  CreateFolder(ImagesDir);
  std::unique_ptr<TkxDataSet> DS = Engine.OpenDataSet("select id, form from kx_forms");
  TLfmParser Parser;
  Parser.ImagesDir = ImagesDir;
  FDamagedForms.clear();
  for (DS->First(); !DS->Eof(); DS->Next()) {
    const int64_t Id = DS->FieldByName("id").AsInteger();
    const std::string Text = TextOf(*DS, "form");
    LoadRow(ConnectionName, "Form", Id, FDamagedForms, [&] {
      std::unique_ptr<TkxForm> Form = Parser.Parse(Text);
      if (!Form) {
        // Leaves a null entry under this id, by which CreateForm tells a row without a form from
        // an id that has no row.
        FLoadedForms[Id];
        return;
      }
      Form->ExtractGridAndTree();
      ScaleFormDesign(*Form, FMain->DesignTimePPI);
      // Copied after extraction and scaling, so forms made by CreateForm need neither, and before
      // the move below, which gives the original away.
      std::unique_ptr<const TkxForm> Loaded = CopyForm(*Form);
      // Both lists take the form, or neither does.
      FFormMan->AddForm(std::move(Form));
      FLoadedForms[Id] = std::move(Loaded);
    });
  }
}

// Takes no lock: CreateForm calls it while holding FLock, a std::mutex that one thread must not
// lock twice.
const std::string* TMetaData::DamagedForm(int64_t Id) const {
  return FindDamaged(FDamagedForms, Id);
}

const std::string* TMetaData::DamagedReport(int64_t Id) const {
  return FindDamaged(FDamagedReports, Id);
}

// Returns a new form that belongs to the caller. A damaged row, a missing row and a row without a
// form each raise their own message.
std::unique_ptr<TkxForm> TMetaData::CreateForm(int32_t FormId) {
  const TkxForm* Loaded = nullptr;
  std::string Where = "Form " + std::to_string(FormId);
  {
    std::lock_guard<std::mutex> G(FLock);
    auto It = FLoadedForms.find(FormId);
    if (It == FLoadedForms.end()) {
      if (DamagedForm(FormId))
        throw Exception(Format(rsformdamaged.Text(), {Variant(int64_t(FormId))}));
      throw Exception(Where + ": no design row");
    }
    Loaded = It->second.get();
  }
  // The loaded forms are only read from now on, so the copy needs no lock.
  if (!Loaded) throw Exception(Where + ": the design text holds no form");
  std::unique_ptr<TkxForm> Form;
  WithContext(Where, [&] {
    Form = CopyForm(*Loaded);
    // The first entry of Filters becomes the current filter, in the copy only; the loaded form
    // stays as it was.
    if (Form->Filters.Count() > 0) Form->Filter.Load(Form->Filters.ValueFromIndex(0));
  });
  return Form;
}

void TMetaData::LoadReports(TDBEngine& Engine) {
  FReportMan = std::make_unique<TReportManager>();
  std::unique_ptr<TkxDataSet> DS = Engine.OpenDataSet("select id, data from kx_reports");
  FDamagedReports.clear();
  for (DS->First(); !DS->Eof(); DS->Next()) {
    const int64_t Id = DS->FieldByName("id").AsInteger();
    const std::string Text = TextOf(*DS, "data");
    LoadRow(ConnectionName, "Report", Id, FDamagedReports, [&] {
      std::istringstream In(Text);
      auto Report = std::make_unique<TReportData>();
      Report->LoadFromStream(In);
      Report->Grid.SortColumns();
      ScaleReportGrid(*Report, FMain->DesignTimePPI, 96);
      // Added as the last step, so a report that fails in parsing or scaling is noted as damaged
      // and never reaches the manager.
      FReportMan->AddReport(std::move(Report));
    });
  }
}

void TMetaData::LoadImages(TDBEngine& Engine) {
  FImageMan = std::make_unique<TImageManager>();
  std::unique_ptr<TkxDataSet> DS = Engine.OpenDataSet("select name, img_100 from kx_images");
  if (DS->IsEmpty()) return;
  const std::string Dir = ImagesPath(false);
  CreateFolder(Dir);
  for (DS->First(); !DS->Eof(); DS->Next()) {
    const std::string Name = TextOf(*DS, "name");
    if (!IsSafeImageName(Name)) {
      DebugLog("Image name skipped: " + Name);
      continue;
    }
    const std::string Bytes = TextOf(*DS, "img_100");
    // The extension comes from the bytes themselves; a picture whose format yields none is left
    // out of both the folder and the list.
    const std::string Ext = PictureFormatExt(DetectPictureFormat(Bytes));
    if (Ext.empty()) continue;
    // Dir is joined to the name with no separator, so the path must already end in one. An error
    // raised here stops the whole design load, unlike a damaged form or report. The image is
    // listed only after its file is written.
    WithContext("Image " + Name, [&] { WriteFileReplacing(Dir + Name + "." + Ext, Bytes); });
    FImageMan->AddImage(Name, Ext);
  }
}

void TMetaData::LoadScripts(TDBEngine& Engine) {
  FScriptMan = MakeScriptManager(*this);
  // Scripts of the kinds skMain and skForm are left in the database and get no entry here.
  std::unique_ptr<TkxDataSet> DS = Engine.OpenDataSet(
      Format("select id, fmid, name, script, kind from kx_scripts where kind<>%0:d and kind<>%1:d",
             {Variant(int64_t(skMain)), Variant(int64_t(skForm))}));
  for (DS->First(); !DS->Eof(); DS->Next()) {
    TScriptData* S = FScriptMan->AddScript(int32_t(DS->FieldByName("fmid").AsInteger()),
                                           TextOf(*DS, "name"), TextOf(*DS, "script"));
    S->Kind = TScriptKind(DS->FieldByName("kind").AsInteger());
    if (S->Kind == skWebForm) S->Form = FFormMan->FindForm(S->FmId);
  }
  // Guarantees that a WebMain script exists after loading, even if an empty one.
  if (!FScriptMan->FindScriptByName("WebMain"))
    FScriptMan->AddScript(0, "WebMain", "")->Kind = skWebMain;
}

// --- TMetaDataRef ---

TMetaDataRef::TMetaDataRef(TMetaDataRef&& Other) noexcept
    : FManager(Other.FManager), FMeta(Other.FMeta) {
  // The count moves with the pointers; were the source left set, resetting it would give back the
  // same reference a second time.
  Other.FManager = nullptr;
  Other.FMeta = nullptr;
}

TMetaDataRef& TMetaDataRef::operator=(TMetaDataRef&& Other) noexcept {
  // Without this check a self-move would give up its own reference and might free the design it is
  // about to keep.
  if (this == &Other) return *this;
  Reset();
  FManager = Other.FManager;
  FMeta = Other.FMeta;
  Other.FManager = nullptr;
  Other.FMeta = nullptr;
  return *this;
}

// The members are cleared before the count is given back, so a second Reset finds nothing to do.
void TMetaDataRef::Reset() noexcept {
  TMetaData* M = FMeta;
  TMetaManager* Man = FManager;
  FMeta = nullptr;
  FManager = nullptr;
  if (M && Man) Man->DeleteMetaData(*M);
}

// --- TMetaManager ---

TMetaManager::TMetaManager() = default;

TMetaManager::~TMetaManager() = default;

// Brings different spellings of a path to one key: "/data/x/../a.fdb" becomes "/data/a.fdb". This
// is done on the text alone, so symbolic links are not followed.
std::string TMetaManager::NormalDatabasePath(const std::string& Path) {
  if (!Path.empty() && Path[0] == '/') return fs::path(Path).lexically_normal().string();
  if (IsRelative(Path)) return fs::path(GetAppDir() + Path).lexically_normal().string();
  return Path; // a server form "host:path" names a file only the server knows
}

// The caller must hold FLock. The stamp has to match exactly, so a design with a newer stamp gets
// its own object while the older one lives on for those who hold it.
TMetaData* TMetaManager::FindLocked(const std::string& NormalPath, TDateTime LastModified) const {
  for (const auto& M : FItems)
    if (M->DatabasePath == NormalPath && M->LastModified == LastModified) return M.get();
  return nullptr;
}

// Does not raise the count, so the pointer is good only as long as some reference keeps the design
// in the list.
TMetaData* TMetaManager::FindMetaData(const std::string& DatabasePath,
                                      TDateTime LastModified) const {
  std::lock_guard<std::mutex> G(FLock);
  return FindLocked(NormalDatabasePath(DatabasePath), LastModified);
}

// Gives the most recently confirmed design of the connection, or an empty reference when that one
// was confirmed longer than MaxAge ago.
TMetaDataRef TMetaManager::AcquireConfirmed(const std::string& ConnectionName,
                                            std::chrono::steady_clock::duration MaxAge) {
  const auto Now = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> G(FLock);
  TMetaData* Best = nullptr;
  for (const auto& M : FItems) {
    if (!M->UsersReady() || Utf8CompareText(M->ConnectionName, ConnectionName) != 0) continue;
    if (!Best || M->ConfirmedAt() > Best->ConfirmedAt()) Best = M.get();
  }
  // Zero marks a design never confirmed and needs its own test: where the steady clock counts from
  // startup, 40 seconds after it a zero would look only 40 seconds old and pass a MaxAge of 60.
  if (!Best || Best->FConfirmedAt.load() == 0 || Now - Best->ConfirmedAt() > MaxAge) return {};
  // Raised while the lock is held, so DeleteMetaData cannot drop the design between the search and
  // the return.
  ++Best->FRefCount;
  return TMetaDataRef(this, Best);
}

int TMetaManager::Count() const {
  std::lock_guard<std::mutex> G(FLock);
  return int(FItems.size());
}

TMetaDataRef TMetaManager::Acquire(const std::string& DatabasePath, TDateTime LastModified,
                                   const std::string& ConnectionName, std::string_view BrowserId) {
  const std::string Path = NormalDatabasePath(DatabasePath);
  TLoggedLock G(FLock, DebugLines::ConnectDBMetaMan, BrowserId);
  // Search and insertion share one lock, so two logins with the same path and stamp end up with
  // the same object.
  if (TMetaData* M = FindLocked(Path, LastModified)) {
    ++M->FRefCount;
    return TMetaDataRef(this, M);
  }
  // The Id names the cache folder, so no two loaded designs may share one.
  std::string Id;
  for (int Try = 0;; ++Try) {
    // Tries 0 to 999 each draw an id; after a thousand taken ones the call gives up instead of
    // looping on.
    if (Try == 1000) throw Exception("TMetaManager: no free design id");
    Id = TMetaData::DrawId();
    bool Taken = false;
    for (const auto& M : FItems)
      Taken = Taken || M->Id() == Id;
    if (!Taken) break;
  }
  // The id is passed in because the constructor would draw an unchecked one for an empty id.
  auto M = std::make_unique<TMetaData>(Id);
  M->DatabasePath = Path;
  M->LastModified = LastModified;
  M->ConnectionName = ConnectionName;
  FItems.push_back(std::move(M));
  DebugLog("Add metadata. Count: " + std::to_string(FItems.size()), BrowserId);
  return TMetaDataRef(this, FItems.back().get());
}

// Gives back one reference: a count of 2 drops to 1 and nothing else happens, a count of 1 drops
// to 0 and the design goes.
void TMetaManager::DeleteMetaData(TMetaData& Meta) noexcept {
  std::unique_ptr<TMetaData> Freed;
  size_t Left = 0;
  {
    TLoggedLock G(FLock, DebugLines::DeleteMetaData);
    DebugLog(DebugLines::MDDecRef);
    if (--Meta.FRefCount <= 0) {
      // Under the lock: once the object leaves the list its Id may be drawn
      // again, and the new design must not find a folder being deleted.
      const std::string Dir = Meta.CachePath(false);
      DebugLog("Delete meta dir: " + Dir);
      std::error_code Ec;
      // Uses an error code because the function is noexcept; a folder that cannot be removed is
      // logged and the design is dropped anyway.
      fs::remove_all(Dir, Ec);
      if (Ec && fs::exists(Dir, Ec)) DebugLog("Can not delete metadata directory " + Dir);
      DebugLog(DebugLines::RemoveMD);
      for (auto It = FItems.begin(); It != FItems.end(); ++It)
        if (It->get() == &Meta) {
          // Ownership moves out first, so erasing the entry destroys only an empty pointer and not
          // the design.
          Freed = std::move(*It);
          FItems.erase(It);
          break;
        }
      Left = FItems.size();
    }
  }
  if (!Freed) return;
  // The design is destroyed after the lock is released, so freeing all its forms and scripts does
  // not hold up other logins.
  Freed.reset();
  DebugLog("Delete metadata. Count: " + std::to_string(Left));
}

} // namespace kx
