// Sessions and the session list: finding a session, connecting it, the
// addressing fields, the debug panel, the per-form data, what the end of a
// session removes, and the rule that a session a request holds outlives its
// removal from the list and is then seen as removed.
#include "data/DesignDatabase.h"
#include "data/TestDatabase.h"

#include "base/AppPaths.h"
#include "base/AppSettings.h"
#include "base/Exceptions.h"
#include "base/SharedLists.h"
#include "data/DBEngine.h"
#include "data/MetaData.h"
#include "data/ScriptPorts.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "data/SqlPorts.h"
#include "model/FilterObject.h"
#include "model/FormManager.h"
#include "model/KxForm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace kx::test {
namespace {

namespace fs = std::filesystem;

// Sessions make a database engine, which needs the client library.
std::shared_ptr<TSession> NewSession(const std::string& BrowserId, const std::string& Conn) {
  // The result is dropped; the call is made for its effect and has to come before the constructor
  // on the next line, which builds the engine.
  Client();
  return std::make_shared<TSession>(BrowserId, Conn);
}

// An application folder and a design cache of their own.
struct TDesignCache : TScratchAppDir {
  // The manager is a member and so is destroyed before the base. A test declares this fixture
  // ahead of its sessions, so that they let go of their designs while the manager still exists.
  TDesignCache() : TScratchAppDir("sessions-") {}
  // The arguments are the same at each call, so a second call while the first reference lives
  // gives another reference to the same design, not a second design.
  TMetaDataRef Design() { return Man.Acquire("/db/shop.fdb", 1, "Shop"); }
  TMetaManager Man;
};

// The parent folders come first because an ofstream does not create them and would fail without a
// word. The temporary stream closes at the end of its statement, so the file is complete on
// return.
void Touch(const std::string& File) {
  fs::create_directories(fs::path(File).parent_path());
  std::ofstream(File) << "x";
}

TEST(SessionList, FindsByExactBrowserIdAndAnyCaseOfConnection) {
  TSessionList List;
  // The list itself is the lockable object. The tests hold it around look-ups, additions and
  // removals.
  std::lock_guard L(List);
  auto A = NewSession("AAAA-1", "Shop");
  auto B = NewSession("AAAA-1", "Other"); // one browser, two connections
  auto C = NewSession("BBBB-2", "Shop");  // two browsers, one connection
  auto D = NewSession("CCCC-3", "Продажи");
  for (const auto& S : {A, B, C, D})
    List.AddSession(S);
  // The browser id must match exactly, so "aaaa-1" finds nothing, while the connection is matched
  // without case, Cyrillic included. The whole name counts: "Shop2" does not find "Shop".
  struct {
    const char* BrowserId;
    const char* Conn;
    TSession* Found;
  } Cases[] = {
      {"AAAA-1", "Shop", A.get()}, {"AAAA-1", "SHOP", A.get()}, {"AAAA-1", "other", B.get()},
      {"aaaa-1", "Shop", nullptr}, {"BBBB-2", "shop", C.get()}, {"CCCC-3", "ПРОДАЖИ", D.get()},
      {"DDDD-4", "Shop", nullptr}, {"", "Shop", nullptr},       {"AAAA-1", "Shop2", nullptr},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(List.FindSession(Case.BrowserId, Case.Conn).get(), Case.Found)
        << Case.BrowserId << " " << Case.Conn;
  EXPECT_EQ(List.Count(), 4);
  // Indexes start at 0 and follow the order of adding, so 2 is the third session, C, and 4, equal
  // to the count, is already out of range.
  EXPECT_EQ(List.GetSession(2), C);
  EXPECT_THROW(List.GetSession(4), EListError);
}

TEST(Session, AddressingFields) {
  auto S = NewSession("B", "Shop");
  EXPECT_EQ(S->Page, 1);
  // Any non-zero value will do here: it makes the reset to 0 below visible.
  S->FormId = S->RecId = S->TableId = S->Row = S->ComponentId = S->ReportId = S->FilterFormId = 7;
  S->Page = 3;
  S->TemplateIndex = 2;
  S->FilterPreset = 4;
  S->ClearRequestParams();
  for (int V :
       {S->FormId, S->RecId, S->TableId, S->Row, S->ComponentId, S->ReportId, S->FilterFormId})
    EXPECT_EQ(V, 0);
  EXPECT_EQ(S->Page, 1);
  EXPECT_EQ(S->TemplateIndex, 2); // print and filter presets keep the last choice
  EXPECT_EQ(S->FilterPreset, 4);

  // A non-zero TableId moves the address from the form and record to the table and row. With table
  // 6 and row 0 the current record is 0; it does not fall back to RecId 12.
  struct {
    int FormId, RecId, TableId, Row, CurrentForm, CurrentRec;
  } Cases[] = {{5, 12, 0, 3, 5, 12}, {5, 12, 6, 3, 6, 3}, {5, 12, 6, 0, 6, 0}};
  for (const auto& C : Cases) {
    S->FormId = C.FormId;
    S->RecId = C.RecId;
    S->TableId = C.TableId;
    S->Row = C.Row;
    EXPECT_EQ(S->GetCurrentFormId(), C.CurrentForm);
    EXPECT_EQ(S->GetCurrentRecId(), C.CurrentRec);
  }
}

TEST(Session, DebugPanelOpensOnTheFirstCall) {
  auto S = NewSession("B", "Shop");
  // The steps run on one session and build on each other, so their order matters. DebugMsg grows
  // as DebugText does, but lacks what came while the panel was closed; a null value adds just a
  // line end.
  struct {
    Variant Value;
    const char* Msg;  // DebugMsg afterwards
    const char* Text; // DebugText afterwards
  } Steps[] = {
      {Variant("one"), "", "one\n"}, // the panel was closed: only the whole text
      {Variant(2), "2\n", "one\n2\n"},
      {Variant::Null(), "2\n\n", "one\n2\n\n"},
  };
  for (const auto& Step : Steps) {
    S->Debug(Step.Value);
    EXPECT_TRUE(S->ShowDebug);
    EXPECT_EQ(S->DebugMsg, Step.Msg);
    EXPECT_EQ(S->DebugText, Step.Text);
  }
}

TEST(Session, CacheFolderIsNamedByItsOwnToken) {
  TDesignCache Cache;
  auto A = NewSession("0123ABCD-SECRET", "Shop");
  // Both sessions have the same browser id and connection, so a difference between their cache ids
  // can come only from the sessions themselves.
  auto B = NewSession("0123ABCD-SECRET", "Shop");
  EXPECT_EQ(A->GetCacheDir(), ""); // no design yet
  A->SetMetaData(Cache.Design());
  ASSERT_EQ(A->CacheId().size(), 32u);
  EXPECT_EQ(A->CacheId().find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(A->CacheId(), B->CacheId());
  EXPECT_EQ(A->GetCacheDir(), A->MetaData()->CachePath(false) + A->CacheId() + "/");
  // The browser id identifies the session in look-ups, so no part of it may show up in a path.
  EXPECT_EQ(A->GetCachePath(true).find("SECRET"), std::string::npos);
}

TEST(Session, EndDeletesItsFolderAndReleasesItsDesign) {
  // A session with an empty browser id leaves its folder behind when it ends. The folder then goes
  // with the design's folder, which the second half of the loop checks.
  struct {
    const char* BrowserId;
    bool FolderDeleted;
  } Cases[] = {{"0123ABCD", true}, {"", false}};
  for (const auto& C : Cases) {
    TDesignCache Cache;
    TMetaDataRef Other = Cache.Design(); // another session's reference
    auto S = NewSession(C.BrowserId, "Shop");
    S->SetMetaData(Cache.Design());
    EXPECT_EQ(Other->RefCount(), 2);
    // The path is kept as a copy because the session that can tell it is gone after the reset. The
    // file written next makes sure there is a folder to delete.
    const std::string Dir = S->GetCacheDir();
    Touch(Dir + "print.docx");
    S.reset();
    EXPECT_EQ(fs::exists(Dir), !C.FolderDeleted) << C.BrowserId;
    EXPECT_EQ(Other->RefCount(), 1) << C.BrowserId;
    EXPECT_TRUE(fs::exists(Other->CachePath(false)));

    // The last session of a design takes the design and its folder with it.
    auto Last = NewSession(C.BrowserId, "Shop");
    // The reference is moved, not copied, so the session becomes the sole holder. A reference left
    // in Other would keep the design in the manager and its folder on disk.
    Last->SetMetaData(std::move(Other));
    const std::string DesignDir = Last->MetaData()->CachePath(false);
    Last.reset();
    EXPECT_FALSE(fs::exists(DesignDir));
    EXPECT_EQ(Cache.Man.Count(), 0);
  }
}

TEST(Session, HeldSessionOutlivesItsRemoval) {
  TDesignCache Cache;
  TSessionList List;
  // A weak pointer sees whether the session is alive without keeping it alive, which a shared
  // pointer would.
  std::weak_ptr<TSession> Watch;
  TSessionPin Pin;
  {
    // S ends with this block, so from then on just the list and the pin hold the session.
    auto S = NewSession("0123ABCD", "Shop");
    S->SetMetaData(Cache.Design());
    Watch = S;
    std::lock_guard L(List);
    List.AddSession(S);
    EXPECT_FALSE(S->Busy());
    // A request's look-up pins what it found before the list lock goes.
    Pin = TSessionPin(List.FindSession("0123ABCD", "shop"));
  }
  EXPECT_TRUE(Pin->Busy()); // the idle sweep passes it by
  EXPECT_EQ(Pin->BusyCount(), 1);
  {
    std::lock_guard L(List);
    std::shared_ptr<TSession> Found = List.FindSession("0123ABCD", "Shop");
    // The call takes the pointer by reference and empties it, so the caller cannot keep the
    // session alive by accident. The pin is now the last holder.
    List.DeleteSession(Found); // logout of another request, or expiry
    EXPECT_EQ(Found, nullptr);
    EXPECT_EQ(List.Count(), 0);
  }
  ASSERT_FALSE(Watch.expired());
  EXPECT_TRUE(Pin->Removed());
  EXPECT_EQ(Cache.Man.Count(), 1); // its design stays while the session lives
  // Dropping the last pin destroys the session at once, and with it goes the last reference to the
  // design: the manager's count falls from 1 to 0.
  Pin.Reset();
  EXPECT_TRUE(Watch.expired());
  EXPECT_EQ(Cache.Man.Count(), 0);
}

TEST(Session, WaiterOnTheLockSeesTheRemoval) {
  TDesignCache Cache;
  TSessionList List;
  auto S = NewSession("0123ABCD", "Shop");
  S->SetMetaData(Cache.Design());
  std::weak_ptr<TSession> Watch = S;
  {
    std::lock_guard L(List);
    List.AddSession(S);
  }
  // This thread holds the session's lock from here until the removal is done, which forces the
  // waiter to block on it.
  S->LockSession(); // the request that logs out
  EXPECT_TRUE(S->Busy());

  std::atomic<bool> Pinned{false}, SawRemoved{false};
  // The waiter pins under the list lock, lets that lock go and only then waits for the session.
  // Waiting with the list lock held would be a deadlock: the removal below needs the list before
  // this thread unlocks the session. P is declared before the session lock, so the unlock comes
  // before the pin is dropped.
  std::thread Waiter([&] {
    TSessionPin P;
    {
      std::lock_guard L(List);
      P = TSessionPin(List.FindSession("0123ABCD", "Shop"));
    }
    Pinned = true;
    std::lock_guard SessionLock(*P); // waits for the logout to finish
    SawRemoved = P->Removed();
  });
  // The removal must not start before the pin is taken, or the waiter's look-up would find no
  // session.
  while (!Pinned)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  {
    std::lock_guard L(List);
    // S is empty after this call, so the waiter's pin alone keeps the session, and its locked
    // mutex, in existence.
    List.DeleteSession(S);
  }
  // The weak pointer is the one way left to reach the session here. The temporary shared pointer
  // lasts until the unlock has returned, and the unlock happens on the thread that locked.
  Watch.lock()->UnlockSession();
  // The join has to precede the checks: the flag is set and the pin dropped in the waiter, so
  // before it ends the session may still be alive.
  Waiter.join();
  EXPECT_TRUE(SawRemoved);
  EXPECT_TRUE(Watch.expired());
  EXPECT_EQ(Cache.Man.Count(), 0);
}

TEST(SessionList, RemovedSessionsAreFreedAfterTheLock) {
  TSessionList List;
  auto Kept = NewSession("A", "Shop");
  std::weak_ptr<TSession> Listed, Stray;
  {
    std::lock_guard L(List);
    List.AddSession(Kept);
    auto S = NewSession("B", "Shop");
    List.AddSession(S);
    Listed = S;
    List.DeleteSession(S);
    EXPECT_EQ(S, nullptr);
    // This session has the same browser id and connection as Kept. Removal goes by the object and
    // not by its key, so Kept must stay listed and unmarked.
    auto U = NewSession("A", "Shop"); // never listed
    Stray = U;
    List.DeleteSession(U);
    // An empty pointer is accepted and changes nothing.
    std::shared_ptr<TSession> None;
    List.DeleteSession(None);
    // Freeing disconnects and runs scripts: not while every look-up waits.
    EXPECT_FALSE(Listed.expired());
    EXPECT_EQ(List.Count(), 1);
  }
  EXPECT_TRUE(Listed.expired());
  EXPECT_TRUE(Stray.expired());
  EXPECT_FALSE(Kept->Removed());
  List.Clear();
  // The test's own reference keeps the object, so it can still be asked after the list has dropped
  // it.
  EXPECT_TRUE(Kept->Removed());
  EXPECT_EQ(List.Count(), 0);
}

TEST(Session, FormDataBindsTheDesignForm) {
  TDesignCache Cache;
  auto S = NewSession("A", "Shop");
  S->SetMetaData(Cache.Design());
  EXPECT_THROW(S->GetFormData(TkxForm()), EListError); // id 0 is no design form

  auto Design = std::make_unique<TkxForm>();
  Design->Id = 3;
  Design->Filters.Add("Mine=FILTER:301|1|0|abc;def");
  Design->Filters.Add("All=FILTER:302|0|0|x");
  // The manager takes ownership; the raw pointer is kept to compare addresses below.
  const TkxForm* D = S->GetFormMan().AddForm(std::move(Design));
  {
    TkxForm Copy; // a record set's private copy, freed long before the session
    Copy.Id = 3;
    // The data is found by the copy's id but bound to the manager's form. Binding to Copy would
    // leave a dangling reference once this block ends.
    TSsFormData& F = S->GetFormData(Copy);
    EXPECT_EQ(F.FormId, 3);
    EXPECT_EQ(&F.Filter().Form(), D);
    ASSERT_EQ(F.Filter().Count(), 1); // the first preset
    EXPECT_TRUE(F.Filter().Fields(0)->IsNot);
    EXPECT_EQ(F.Filter().Fields(0)->Values.Count(), 2);
    // Clearing leaves a trace: if the next call built the item anew, the preset would be loaded
    // again and the count would be 1, not 0.
    F.Filter().Clear();
  }
  EXPECT_EQ(S->GetFormData(*D).Filter().Count(), 0); // the same item, not loaded again
  EXPECT_EQ(S->FormList().Count(), 1);
}

TEST(Session, ManagersNeedADesign) {
  auto S = NewSession("A", "Shop");
  // Without a design the managers throw, whereas the user and role below are plain empty strings.
  EXPECT_THROW(S->GetFormMan(), EInvalidOperation);
  EXPECT_THROW(S->GetScriptMan(), EInvalidOperation);
  EXPECT_EQ(S->GetCurrentUser(), "");
  EXPECT_EQ(S->GetCurrentRole(), "");
}

// --- the neighbouring services ---

struct TCountingQuery : TkxSQLQuery {
  // The counter belongs to the services object and is held by reference, so it can still be read
  // after the query is gone. It returns to 0 only if each query made was destroyed.
  explicit TCountingQuery(int& Alive) : FAlive(Alive) { ++FAlive; }
  ~TCountingQuery() override { --FAlive; }
  // The failure comes after construction, when the caller already owns the query and has to free
  // it while the exception passes.
  void Open() override { throw EDatabaseError("Column unknown F99"); }
  TDataSet& DataSet() override { throw Exception("not opened"); }
  void Append() override {}
  void Delete() override {}
  void ApplyUpdates() override {}
  void CancelUpdates() override {}
  bool UseExecuteBlock() const override { return true; }
  void SetUseExecuteBlock(bool) override {}
  int& FAlive;
};

struct TFakeSql : ISqlServices {
  int Alive = 0;
  std::string TranslateSQL(const std::string& Sql, TSession&, TSsRecordSet*) override {
    return Sql;
  }
  std::unique_ptr<TkxSQLQuery> NewSQLQuery(TSession&, TSsRecordSet*, const std::string&) override {
    return std::make_unique<TCountingQuery>(Alive);
  }
};

TEST(Session, SqlSelectNeedsTheDialectAndFreesAQueryThatFailsToOpen) {
  auto S = NewSession("A", "Shop");
  EXPECT_THROW(S->SQLSelect("select [Name] from [Items]"), ESqlServicesMissing);
  EXPECT_THROW(TranslateSQL("select 1", *S, nullptr), ESqlServicesMissing);
  TFakeSql Sql;
  // The services are registered as a raw pointer for the whole process, so they are taken out
  // again before the local object ends and before other tests run.
  SetSqlServices(&Sql);
  EXPECT_THROW(S->SQLSelect("select [F99] from [Items]"), EDatabaseError);
  SetSqlServices(nullptr);
  EXPECT_EQ(Sql.Alive, 0);
}

struct TMarkedRunner : TRunScript {
  using TRunScript::TRunScript;
  bool TryRunProc(std::string_view Name, const std::vector<Variant>&, Variant& Result,
                  uint32_t) override {
    // Handing back the procedure's name shows that this runner answered, as the base runner
    // returns false.
    Result = Variant(std::string(Name));
    return true;
  }
};

struct TFakeScripts : IScriptServices {
  std::unique_ptr<TScriptManager> NewScriptManager(TMetaData& M) override {
    return std::make_unique<TScriptManager>(&M);
  }
  std::unique_ptr<TRunScript> NewRunScript(TSession& S) override {
    return std::make_unique<TMarkedRunner>(S);
  }
  std::unique_ptr<TExtRunManager> NewExtRunManager(TSession&) override {
    return std::make_unique<TExtRunManager>();
  }
};

TEST(Session, RunnersComeFromTheScriptServices) {
  Variant R;
  {
    // No services are registered yet, so this session gets the base runners. They still point back
    // to their session.
    auto S = NewSession("A", "Shop"); // the inert bases: nothing runs
    EXPECT_FALSE(S->RunScript().TryRunProc("DATABASE_OPEN", {}, R));
    EXPECT_FALSE(S->ExtRunMan().TryRunFunc(0, "F", {}, R));
    EXPECT_EQ(S->ExtRunMan().Session, S.get());
    EXPECT_EQ(&S->RunScript().Session(), S.get());
  }
  TFakeScripts Scripts;
  SetScriptServices(&Scripts);
  auto S = NewSession("A", "Shop");
  // The services are withdrawn before the runners are used. That the calls below still reach the
  // marked runner shows that a session picks its runners when it is constructed.
  SetScriptServices(nullptr);
  EXPECT_TRUE(S->RunScript().TryRunProc("DATABASE_OPEN", {}, R));
  EXPECT_EQ(R.AsString(), "DATABASE_OPEN");
  // The fake makes its manager without passing the session on, so the session must have set this
  // link itself.
  EXPECT_EQ(S->ExtRunMan().Session, S.get());
}

// --- with a database ---

TEST(SessionDatabase, ConnectsByConfiguredName) {
  TDesignDatabase Db;
  auto S = NewSession("A", "Shop");
  // The error is caught by hand because its message is checked too. The name in it is the one
  // asked for.
  try {
    S->ConnectDB("nosuch");
    FAIL() << "no error";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "Connection nosuch not found.");
  }
  EXPECT_EQ(S->DBItem(), nullptr);
  // The name matches without case, and the item found keeps the spelling of the settings. The
  // failed attempt before does not hinder this one.
  S->ConnectDB("SHOP");
  ASSERT_NE(S->DBItem(), nullptr);
  EXPECT_EQ(S->DBItem()->Name, "Shop");
  EXPECT_TRUE(S->DBase().Connected());
  EXPECT_GT(S->ConnectTime, 0);
  EXPECT_EQ(S->GetCurrentDatabase(), Db.Path());
  // A real statement proves that the connection works; an error would throw and fail the test.
  S->SQLExecute("update kx_main set lastmodified = lastmodified + 1");
}

TEST(SessionDatabase, TemplatesFolder) {
  TDesignDatabase Db;
  // An empty setting gives the default folder, an absolute path is kept and a relative one is
  // placed under the application folder. The result ends in exactly one slash, whether or not the
  // setting had it.
  struct {
    std::string Setting, Expected;
  } Cases[] = {
      {"", GetAppDir() + "templates/"},
      {"/srv/tpl", "/srv/tpl/"},
      {"/srv/tpl/", "/srv/tpl/"},
      {"print", GetAppDir() + "print/"},
  };
  for (const auto& C : Cases) {
    // The settings are replaced before the session connects, since the folder is taken from the
    // connection's entry. Until then even a configured session answers with the default.
    AppSettings().LoadFromText("[Shop]\nDatabase=" + Db.Path() + "\nTemplates=" + C.Setting + "\n");
    auto S = NewSession("A", "Shop");
    EXPECT_EQ(S->GetTemplatesDir(), GetAppDir() + "templates/"); // not connected yet
    S->ConnectDB("Shop");
    EXPECT_EQ(S->GetTemplatesDir(), C.Expected) << C.Setting;
  }
}

} // namespace
} // namespace kx::test
