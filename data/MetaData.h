// One loaded version of an application design (TMetaData: forms, reports,
// users, named images, script modules and design settings read from the
// design tables of one database) and the server-wide cache of them
// (TMetaManager), keyed by database path and design timestamp. Sessions of
// one database that logged in while the design had the same timestamp share
// one object and only read it; a saved design (new timestamp) gives new
// logins a new object while open sessions keep theirs. Each object has a
// cache folder (cache/<connection><Id>/) with its images and the sessions'
// folders; the last reference to go deletes the object and its folder.
//
// References are counted by TMetaDataRef: TMetaManager::Acquire hands out
// one counted reference, and dropping it (its destructor or Reset) releases
// it exactly once; nobody calls DecRef by hand, so a reference can neither
// be released twice nor too early.
//
// Database paths are compared exactly, after a path of the local file
// system is made absolute and normal ("a/../b" = "b"). Letter case counts:
// on Linux two paths that differ only in case are two databases and must not
// share one design.
#pragma once

#include "base/Variant.h" // TDateTime

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class TDBEngine;
class TFormManager;
class TkxForm;
class TkxUserManager;
class TKXMain;
class TMetaManager;
class TReportManager;
class TScriptManager;

// The words a pending message box is sent with, by TMsgDlgBtn: 0 "yes",
// 1 "no", 2 "ok", 3 "cancel", 4 "abort", 5 "retry", 6 "ignore", 7 "all",
// 8 "noToAll", 9 "yesToAll", 10 "help", 11 "close"; "" for any other index.
std::string MsgButtonName(int Button);

struct TImageData {
  std::string Name; // the image's name in the design
  std::string Ext;  // file extension without the dot
};

// The named images of a design; the file of one is the design's images
// folder + Name + "." + Ext.
class TImageManager {
public:
  TImageData& AddImage(std::string_view Name, std::string_view Ext);
  // The first image whose Name equals Name exactly; null when none.
  const TImageData* FindImage(std::string_view Name) const;
  int Count() const { return int(FImages.size()); }
  const TImageData& GetImage(int Index) const; // EListError outside the list
  void Clear() { FImages.clear(); }

private:
  std::vector<std::unique_ptr<TImageData>> FImages;
};

class TMetaData {
public:
  // Id: six characters; the cache draws a unique one (DrawId when empty).
  explicit TMetaData(std::string AId = {});
  TMetaData(const TMetaData&) = delete;
  TMetaData& operator=(const TMetaData&) = delete;
  ~TMetaData();

  // A random whole number 0..99999 written with leading zeros to six
  // characters (the first is always "0").
  static std::string DrawId();

  // Set by the creator before the object is shared.
  std::string ConnectionName; // names the cache folder (lower-cased there)
  std::string DatabasePath;   // first half of the cache key
  TDateTime LastModified = 0; // second half of the cache key

  // The one-time loads are done; set under Lock by LoadUsersOnce and
  // LoadDesignOnce.
  bool UsersLoaded = false;
  bool MetaLoaded = false;

  // The users are loaded (UserMan() is then never changed): readable
  // without the object's lock.
  bool UsersReady() const { return FUsersReady.load(); }
  // A connection to the design's database found this object current (its
  // key read from the database): noted by that login, asked by a later one
  // that would check a password before connecting.
  void Confirm() {
    FConfirmedAt.store(std::chrono::steady_clock::now().time_since_epoch().count());
  }
  std::chrono::steady_clock::time_point ConfirmedAt() const {
    return std::chrono::steady_clock::time_point(
        std::chrono::steady_clock::duration(FConfirmedAt.load()));
  }

  const std::string& Id() const { return FId; }
  int RefCount() const { return FRefCount.load(); } // changed only under the cache's lock

  TKXMain& Main() const { return *FMain; }
  TFormManager& FormMan() const { return *FFormMan; }
  TReportManager& ReportMan() const { return *FReportMan; }
  TkxUserManager& UserMan() const { return *FUserMan; }
  TImageManager& ImageMan() const { return *FImageMan; }
  TScriptManager& ScriptMan() const { return *FScriptMan; }

  // Serialises the one-time loads and CreateForm's look-up of a loaded form.
  void Lock() { FLock.lock(); }
  void UnLock() { FLock.unlock(); }
  void lock() { FLock.lock(); } // so std::lock_guard / std::unique_lock work
  void unlock() { FLock.unlock(); }

  // What a login loads, each once per object, under the object's lock (so
  // concurrent logins to one design wait and find it loaded), with the lock's
  // debug lines (prefixed with BrowserId when given). A load that raises
  // leaves its flag False: the next login tries again from scratch.
  // The users, roles and interfaces (UsersLoaded), needed before a password
  // can be checked.
  void LoadUsersOnce(TDBEngine& Engine, std::string_view BrowserId = {});
  // The design after a successful password check (MetaLoaded): the main
  // record, the forms, reports, images and script modules, then every
  // module compiled.
  void LoadDesignOnce(TDBEngine& Engine, std::string_view BrowserId = {});

  // The loads, each through Engine's read transaction. Each starts from an
  // empty manager, so a load repeated after a failure does not duplicate.
  // "select id, users, roles, intfs from kx_users": no row, no users.
  void LoadUsers(TDBEngine& Engine);
  // kx_main row 1: actions, settings, lastmodified into Main().
  void LoadMain(TDBEngine& Engine);
  // Every row of kx_forms parsed into FormMan() (pictures into the
  // embedded-images folder), with a copy of each as loaded for CreateForm.
  // A row whose text does not load is left out and noted (DamagedForm),
  // with one log line; the other forms load. A database error stops the load.
  void LoadForms(TDBEngine& Engine);
  // Every row of kx_reports read into ReportMan(); a row that does not load
  // is left out and noted as LoadForms does (DamagedReport).
  void LoadReports(TDBEngine& Engine);
  // kx_images written to the images folder as <name>.<ext>; rows of an
  // unknown picture format, and names holding "/", "..", NUL or nothing,
  // are skipped.
  void LoadImages(TDBEngine& Engine);
  // kx_scripts without kinds 1 and 2 into ScriptMan(); an empty "WebMain"
  // module (kind 5) is added when there is none.
  void LoadScripts(TDBEngine& Engine);

  // Why the row of kx_forms (kx_reports) Id did not load; null when it
  // loaded or there is no such row. Set by the loads, then only read.
  const std::string* DamagedForm(int64_t Id) const;
  const std::string* DamagedReport(int64_t Id) const;

  // A new private instance of the design form FormId (default filter
  // loaded, scaled to 96 pixels per inch), owned by the caller: a copy of
  // the form as LoadForms read it (CopyForm), which is what reading its text
  // again gives. Takes the object's lock itself (do not hold it). Raises
  // when kx_forms had no such row or its text gave no form.
  std::unique_ptr<TkxForm> CreateForm(int32_t FormId);

  // The object's cache folder, its images and embedded-images folders
  // (AppPaths), file form or URL form, each ending in "/".
  std::string CachePath(bool AsUrl) const;
  std::string ImagesPath(bool AsUrl) const;
  std::string EmbeddedImagesPath(bool AsUrl) const;

private:
  friend class TMetaManager;

  std::string FId;
  std::atomic<int> FRefCount{1};
  std::atomic<bool> FUsersReady{false};
  std::atomic<std::chrono::steady_clock::rep> FConfirmedAt{0};
  std::mutex FLock;
  std::unique_ptr<TKXMain> FMain;
  std::unique_ptr<TFormManager> FFormMan;
  std::unique_ptr<TReportManager> FReportMan;
  std::unique_ptr<TkxUserManager> FUserMan;
  std::unique_ptr<TImageManager> FImageMan;
  std::unique_ptr<TScriptManager> FScriptMan;
  // By kx_forms row id, each form as loaded (null: the text gave none).
  // Unlike the forms of FormMan(), whose list grid's sort order requests
  // change, these are never changed: CreateForm copies them.
  std::map<int64_t, std::unique_ptr<const TkxForm>> FLoadedForms;
  // The rows left out by LoadForms and LoadReports, with their errors.
  std::map<int64_t, std::string> FDamagedForms;
  std::map<int64_t, std::string> FDamagedReports;
};

// One counted reference to a cached design; releases it when dropped.
class TMetaDataRef {
public:
  TMetaDataRef() = default;
  TMetaDataRef(TMetaDataRef&& Other) noexcept;
  TMetaDataRef& operator=(TMetaDataRef&& Other) noexcept;
  TMetaDataRef(const TMetaDataRef&) = delete;
  TMetaDataRef& operator=(const TMetaDataRef&) = delete;
  ~TMetaDataRef() { Reset(); }

  TMetaData* get() const { return FMeta; }
  TMetaData* operator->() const { return FMeta; }
  TMetaData& operator*() const { return *FMeta; }
  explicit operator bool() const { return FMeta != nullptr; }

  // Releases the reference now (TMetaManager::DeleteMetaData); nothing when empty.
  void Reset() noexcept;

private:
  friend class TMetaManager;
  TMetaDataRef(TMetaManager* Manager, TMetaData* Meta) : FManager(Manager), FMeta(Meta) {}

  TMetaManager* FManager = nullptr;
  TMetaData* FMeta = nullptr;
};

// The cache of loaded designs. It must outlive every reference it handed
// out (the server destroys its sessions before the cache).
class TMetaManager {
public:
  TMetaManager();
  TMetaManager(const TMetaManager&) = delete;
  TMetaManager& operator=(const TMetaManager&) = delete;
  ~TMetaManager(); // frees whatever is left

  // Under the cache's lock: the object of (DatabasePath, LastModified) with
  // its count raised, or a new one (count 1, an Id no loaded object has,
  // the three key fields set) added to the cache with the debug line
  // "Add metadata. Count: " + count. The lock's lines and that one carry
  // the prefix of BrowserId when given.
  TMetaDataRef Acquire(const std::string& DatabasePath, TDateTime LastModified,
                       const std::string& ConnectionName, std::string_view BrowserId = {});

  // Takes the cache's lock itself. The first object whose path equals the
  // normal form of DatabasePath exactly and whose LastModified is equal (a
  // NaN never matches); null when none. Not counted: for inspection only.
  TMetaData* FindMetaData(const std::string& DatabasePath, TDateTime LastModified) const;
  // Counted: of the objects of ConnectionName (compared as connection names
  // are) whose users are loaded, the one confirmed last, when that was no
  // longer ago than MaxAge; empty otherwise.
  TMetaDataRef AcquireConfirmed(const std::string& ConnectionName,
                                std::chrono::steady_clock::duration MaxAge);
  int Count() const;

  // The key form of a database path: a local path made absolute and normal,
  // anything else ("host:path") unchanged.
  static std::string NormalDatabasePath(const std::string& Path);

private:
  friend class TMetaDataRef;
  // Releases one reference; at 0 deletes the object's cache folder (a
  // failure is only logged) and frees it. Never raises.
  void DeleteMetaData(TMetaData& Meta) noexcept;
  TMetaData* FindLocked(const std::string& NormalPath, TDateTime LastModified) const;

  mutable std::mutex FLock;
  std::vector<std::unique_ptr<TMetaData>> FItems;
};

} // namespace kx
