// The design cache and the loading of a design: sharing by path and
// timestamp, counted references and the cache folders, and the loads from a
// real "shop" database whose design rows each test changes with SQL.
#include "data/DesignDatabase.h"
#include "data/TestDatabase.h"

#include "base/AppPaths.h"
#include "base/Exceptions.h"
#include "data/DBEngine.h"
#include "data/MetaData.h"
#include "data/ScriptPorts.h"
#include "model/DesignSettings.h"
#include "model/FilterObject.h"
#include "model/FormManager.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "model/KxReports.h"
#include "model/KxUsers.h"
#include "model/ReportManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

namespace kx::test {
namespace {

namespace fs = std::filesystem;

// An application folder of its own for the tests that need no database.
struct TScratchApp : TScratchAppDir {
  TScratchApp() : TScratchAppDir("meta-") {}
};

// Missing parent folders are made first, because an ofstream does not create folders and its
// failed open would pass unnoticed. The stream is a temporary, so the file is closed when the
// statement ends and can be checked at once.
void Touch(const std::string& File) {
  fs::create_directories(fs::path(File).parent_path());
  std::ofstream(File) << "x";
}

// Lists regular files at every depth, by their path relative to Dir. An empty folder leaves no
// trace in the result, and the set makes comparisons independent of the order in which the folder
// is read.
std::set<std::string> FilesIn(const std::string& Dir) {
  std::set<std::string> Names;
  // The iterator throws on a missing folder, so a missing folder is taken as an empty one here.
  if (!fs::exists(Dir)) return Names;
  for (const auto& E : fs::recursive_directory_iterator(Dir))
    if (E.is_regular_file()) Names.insert(fs::relative(E.path(), Dir).string());
  return Names;
}

TEST(MsgButtonNames, ByIndex) {
  const char* Expected[] = {"yes",    "no",  "ok",      "cancel",   "abort", "retry",
                            "ignore", "all", "noToAll", "yesToAll", "help",  "close"};
  for (int I = 0; I < 12; ++I)
    EXPECT_EQ(MsgButtonName(I), Expected[I]) << I;
  // The valid indexes are 0 ("yes") to 11 ("close"); -1 and 12 are the nearest values outside and
  // must give an empty text.
  EXPECT_EQ(MsgButtonName(-1), "");
  EXPECT_EQ(MsgButtonName(12), "");
}

TEST(MetaCache, SharesByExactPathAndStamp) {
  TScratchApp App;
  TMetaManager Man;
  TMetaDataRef A = Man.Acquire("/db/shop.fdb", 10.5, "Shop");
  struct {
    const char* Path;
    double Stamp;
    bool Shares;
  } Cases[] = {
      {"/db/shop.fdb", 10.5, true},      {"/db/./x/../shop.fdb", 10.5, true}, // the same file
      {"/db/SHOP.fdb", 10.5, false},  // another file on Linux
      {"/db/shop.fdb", 10.25, false}, // the design was saved again
      {"srv:/db/shop.fdb", 10.5, false},
  };
  // A is held through the whole loop, while B is released at the end of each pass. So every case
  // starts again from one design with one reference.
  for (const auto& C : Cases) {
    TMetaDataRef B = Man.Acquire(C.Path, C.Stamp, "Shop");
    EXPECT_EQ(B.get() == A.get(), C.Shares) << C.Path;
    EXPECT_EQ(A->RefCount(), C.Shares ? 2 : 1) << C.Path;
    // A miss leaves two designs in the manager, A's and B's. The count of 1 after the loop then
    // shows that a design leaves the manager with its last reference.
    if (!C.Shares) {
      EXPECT_NE(B->Id(), A->Id()) << C.Path;
      EXPECT_EQ(B->RefCount(), 1);
      EXPECT_EQ(Man.Count(), 2);
    }
  }
  EXPECT_EQ(A->RefCount(), 1);
  EXPECT_EQ(Man.Count(), 1);
  EXPECT_EQ(Man.FindMetaData("/db/x/../shop.fdb", 10.5), A.get());
  EXPECT_EQ(A->DatabasePath, "/db/shop.fdb");
  EXPECT_EQ(A->ConnectionName, "Shop");
}

// NaN is unequal to everything, itself included, so no comparison of stamps can match it. Two
// requests for one path give two designs, and a lookup finds neither.
TEST(MetaCache, UnorderedStampNeverMatches) {
  TScratchApp App;
  TMetaManager Man;
  TMetaDataRef A = Man.Acquire("/db/shop.fdb", std::nan(""), "Shop");
  TMetaDataRef B = Man.Acquire("/db/shop.fdb", std::nan(""), "Shop");
  EXPECT_NE(A.get(), B.get());
  EXPECT_EQ(Man.FindMetaData("/db/shop.fdb", std::nan("")), nullptr);
}

TEST(MetaCache, LastReleaseDeletesTheFolderOnce) {
  TScratchApp App;
  TMetaManager Man;
  TMetaDataRef A = Man.Acquire("/db/shop.fdb", 1, "Shop");
  TMetaDataRef B = Man.Acquire("/db/shop.fdb", 1, "Shop");
  // The path is kept in a string of its own, because it is still checked after every reference to
  // the design has gone.
  const std::string Dir = A->CachePath(false);
  // The folder name joins the database's file name, without its extension, and the design's id: an
  // id of 012345 would give cache/shop012345/.
  EXPECT_EQ(Dir, App.Dir + "cache/shop" + A->Id() + "/");
  Touch(Dir + "0123abcd/report.html"); // a session's file
  Touch(A->ImagesPath(false) + "logo.png");

  // A move hands the reference over without counting it again, so the count stays at 2: one for A
  // and one for Moved.
  TMetaDataRef Moved = std::move(B);
  B.Reset(); // moved from: holds nothing, releases nothing
  EXPECT_EQ(A->RefCount(), 2);
  A.Reset();
  // The second Reset finds an empty reference and must release nothing. If it counted down again,
  // the count would fall from 1 to 0 and the folder would go while Moved still holds the design.
  A.Reset();
  EXPECT_TRUE(fs::exists(Dir + "0123abcd/report.html"));
  EXPECT_EQ(Moved->RefCount(), 1);
  Moved.Reset();
  EXPECT_FALSE(fs::exists(Dir));
  EXPECT_EQ(Man.Count(), 0);
}

TEST(MetaCache, IdsHaveSixDigitsAndDifferAmongLoadedDesigns) {
  TScratchApp App;
  TMetaManager Man;
  // Keeping the references keeps all 300 designs loaded, which is the condition under which their
  // ids must differ. The stamps 0 to 299 make each request a miss.
  std::vector<TMetaDataRef> Refs;
  std::set<std::string> Ids;
  for (int I = 0; I < 300; ++I) {
    Refs.push_back(Man.Acquire("/db/shop.fdb", I, "Shop"));
    const std::string& Id = Refs.back()->Id();
    // This one is an assertion because the next line reads the first character.
    ASSERT_EQ(Id.size(), 6u);
    EXPECT_EQ(Id[0], '0');
    EXPECT_EQ(Id.find_first_not_of("0123456789"), std::string::npos) << Id;
    Ids.insert(Id);
  }
  EXPECT_EQ(Ids.size(), 300u);
}

TEST(ScriptModules, FoundByNameAndForm) {
  TScriptManager Man(nullptr);
  Man.AddScript(0, "ВебМодуль", "")->Kind = skWebMain;
  Man.AddScript(7, "Items", "")->Kind = skWebForm;
  Man.AddScript(7, "Second", "")->Kind = skWebExpr;
  struct {
    const char* Name;
    // Names match without regard to case, in Cyrillic too, but only as a whole: "Item" does not
    // find "Items", and an empty name finds nothing.
    int Found; // index, -1 none
  } ByName[] = {{"вебмодуль", 0}, {"ITEMS", 1}, {"", -1}, {"Item", -1}};
  for (const auto& C : ByName)
    EXPECT_EQ(Man.FindScriptByName(C.Name), C.Found < 0 ? nullptr : Man.GetScripts(C.Found))
        << C.Name;
  EXPECT_EQ(Man.FindScriptByFmId(7), Man.GetScripts(1)); // the first, whatever its kind
  EXPECT_EQ(Man.FindScriptByFmId(8), nullptr);
  // Three modules have the indexes 0 to 2, so 3 is the first past the end. An index out of range
  // throws, whereas the searches by name and form answer a miss with nullptr.
  EXPECT_THROW(Man.GetScripts(3), EListError);
  // The inert base compiles and runs nothing.
  Man.CompileAll();
  EXPECT_FALSE(Man.HasErrors());
}

// --- loading from a database ---

class DesignLoad : public ::testing::Test {
protected:
  TDesignDatabase Db;
  TMetaManager Man;
  // Members are initialized in the order of their declaration, so Db must stay above Engine, which
  // connects to it. They are destroyed in reverse, which closes the connection before the database
  // object goes.
  std::unique_ptr<TDBEngine> Engine = Db.Connect();

  // Calls that see the same path and stamp return the same design as long as a reference to it is
  // held, so a test that needs a second object must change the stamp first.
  TMetaDataRef NewDesign() {
    return Man.Acquire(Engine->DatabasePath, Engine->GetLastModified(), "Shop");
  }
  // The loads in the order of a login.
  void LoadAll(TMetaData& M) {
    M.LoadUsers(*Engine);
    M.LoadMain(*Engine);
    M.LoadForms(*Engine);
    M.LoadReports(*Engine);
    M.LoadImages(*Engine);
    M.LoadScripts(*Engine);
  }
};

TEST_F(DesignLoad, EveryPartOnceAlsoWhenLoadedAgain) {
  TMetaDataRef M = NewDesign();
  // The second round loads into the same object, so each load has to replace what it finds. A load
  // that appended would give 2 users and 4 forms.
  for (int Round = 0; Round < 2; ++Round) {
    LoadAll(*M);
    ASSERT_EQ(M->UserMan().Users.Count(), 1);
    EXPECT_EQ(M->UserMan().Users.Items(0)->Name, "admin");
    ASSERT_EQ(M->FormMan().FormCount(), 2);
    EXPECT_EQ(M->FormMan().FindForm(2)->FormCaption, "Notes");
    EXPECT_EQ(M->ReportMan().ReportCount(), 1);
    ASSERT_EQ(M->ImageMan().Count(), 1);
    EXPECT_EQ(M->ImageMan().GetImage(0).Ext, "png");
    EXPECT_EQ(M->ScriptMan().Count(), 1);
    EXPECT_EQ(M->ScriptMan().GetScripts(0)->Kind, skWebMain);
    EXPECT_EQ(M->Main().DesignTimePPI, 96);
    EXPECT_EQ(M->Main().LastModified, Engine->GetLastModified());
  }
  EXPECT_TRUE(fs::exists(M->ImagesPath(false) + "dot.png"));
  EXPECT_TRUE(fs::is_directory(M->EmbeddedImagesPath(false)));
  EXPECT_NE(M->ImageMan().FindImage("dot"), nullptr);
  EXPECT_EQ(M->ImageMan().FindImage("DOT"), nullptr); // image names are exact
}

TEST_F(DesignLoad, UserRows) {
  struct {
    const char* Sql;
    int Users, Roles;
  } Cases[] = {
      {"delete from kx_users", 0, 0}, // no row: a design without users
      {"insert into kx_users (id, users, roles) values (1, '<users><user id=\"4\" name=\"bob\" "
       "password=\"\" roleid=\"2\"/></users>', '<roles><role id=\"2\" name=\"Clerk\"/></roles>')",
       1, 1},
      {"update kx_users set roles = null, intfs = null", 1, 0}, // nothing to read
  };
  for (const auto& C : Cases) {
    Db.Exec(C.Sql);
    // A new object for each case, so no users or roles of the case before can be counted.
    TMetaData M;
    M.LoadUsers(*Engine);
    EXPECT_EQ(M.UserMan().Users.Count(), C.Users) << C.Sql;
    EXPECT_EQ(M.UserMan().Roles.Count(), C.Roles) << C.Sql;
    EXPECT_EQ(M.UserMan().Intfs.Count(), 0) << C.Sql;
  }
}

TEST_F(DesignLoad, ScriptRows) {
  // Each case replaces the rows of kx_scripts: id, fmid, name, kind.
  struct {
    std::vector<const char*> Rows;
    // In the first case the rows of kinds 1 and 2 are dropped, and "Lost" stays without a form
    // because there is no form 99. With no row of kind 5, a "WebMain" module is added at the end;
    // in the second case the row "webmain" fills that place and keeps its spelling.
    std::vector<std::string> Modules; // name/kind/id of the linked form (0: none)
  } Cases[] = {
      {{"1, 0, 'Desk', 1", "2, 1, 'DeskForm', 2", "3, 0, 'Lib', 3", "4, 1, 'ItemsWeb', 6",
        "5, 99, 'Lost', 6", "6, 0, 'Ext', 7"},
       {"Lib/3/0", "ItemsWeb/6/1", "Lost/6/0", "Ext/7/0", "WebMain/5/0"}},
      {{"1, 0, 'webmain', 5", "2, 0, 'Desk', 1"}, {"webmain/5/0"}},
      {{}, {"WebMain/5/0"}},
  };
  for (const auto& C : Cases) {
    std::string Sql = "delete from kx_scripts;";
    for (const char* Row : C.Rows)
      Sql += std::string("insert into kx_scripts (id, fmid, name, kind, script) values (") + Row +
             ", 'begin end.');";
    Db.Exec(Sql);
    TMetaData M;
    // The forms come first because the scripts are linked to loaded forms: fmid 1 of "ItemsWeb"
    // becomes a pointer to form 1.
    M.LoadForms(*Engine);
    M.LoadScripts(*Engine);
    std::vector<std::string> Got;
    for (int I = 0; I < M.ScriptMan().Count(); ++I) {
      const TScriptData* S = M.ScriptMan().GetScripts(I);
      Got.push_back(S->Name + "/" + std::to_string(S->Kind) + "/" +
                    std::to_string(S->Form ? S->Form->Id : 0));
    }
    EXPECT_EQ(Got, C.Modules) << C.Modules.front();
    // This also finds the "webmain" of the second case, since the search ignores case.
    const TScriptData* Main = M.ScriptMan().FindScriptByName("WebMain");
    ASSERT_NE(Main, nullptr);
    EXPECT_EQ(Main->FmId, 0);
  }
}

TEST_F(DesignLoad, ImageRows) {
  const std::string Png = PngLiteral();
  Db.Exec("delete from kx_images;"
          "insert into kx_images (name, img_100) values ('logo', " +
          Png +
          ");"
          "insert into kx_images (name, img_100) values ('junk', x'00010203');"
          "insert into kx_images (name, img_100) values ('sub/logo', " +
          Png +
          ");"
          "insert into kx_images (name, img_100) values ('../../up', " +
          Png +
          ");"
          "insert into kx_images (name, img_100) values ('a..b', " +
          Png + ");");
  TMetaDataRef M = NewDesign();
  M->LoadImages(*Engine);
  // Of the five rows only "logo" is taken. The four bytes of "junk" are no picture, two names hold
  // a slash, and "a..b" holds two dots in a row.
  ASSERT_EQ(M->ImageMan().Count(), 1);
  EXPECT_EQ(M->ImageMan().GetImage(0).Name, "logo");
  // Nothing else was written, inside the cache or beside it.
  EXPECT_EQ(FilesIn(Db.AppDir()), std::set<std::string>{"cache/shop" + M->Id() + "/img/logo.png"});
}

TEST_F(DesignLoad, NoImageRowsNoImagesFolder) {
  Db.Exec("delete from kx_images");
  TMetaDataRef M = NewDesign();
  M->LoadImages(*Engine);
  EXPECT_EQ(M->ImageMan().Count(), 0);
  // The path is asked for before the check, so this also requires that ImagesPath(false) does not
  // create the folder.
  EXPECT_FALSE(fs::exists(M->ImagesPath(false)));
}

TEST_F(DesignLoad, SavedDesignGivesNewLoginsANewObject) {
  TMetaDataRef First = NewDesign();
  TMetaDataRef Second = NewDesign(); // same timestamp: shared
  EXPECT_EQ(First.get(), Second.get());
  EXPECT_EQ(First->RefCount(), 2);
  LoadAll(*First);

  Db.Exec("update kx_main set lastmodified = lastmodified + 1");
  // The stamp is read through a new connection, so the test does not depend on what Engine, opened
  // before the update, reports.
  TMetaDataRef Third = Man.Acquire(Engine->DatabasePath, Db.Connect()->GetLastModified(), "Shop");
  ASSERT_NE(Third.get(), First.get());
  EXPECT_NE(Third->Id(), First->Id());
  EXPECT_EQ(Third->RefCount(), 1);
  LoadAll(*Third);
  EXPECT_NE(Third->CachePath(false), First->CachePath(false));
  EXPECT_TRUE(fs::exists(Third->ImagesPath(false) + "dot.png"));

  // Copied now, because neither First nor Second can be asked for the path once it is reset.
  const std::string OldDir = First->CachePath(false);
  First.Reset();
  EXPECT_TRUE(fs::exists(OldDir)); // the second session still uses it
  Second.Reset();
  EXPECT_FALSE(fs::exists(OldDir));
  EXPECT_TRUE(fs::exists(Third->CachePath(false)));
  EXPECT_EQ(Man.Count(), 1);
}

// A row that does not load costs its own form or report only: the others
// load, the row is noted with its error, and a load after its repair takes it.
TEST_F(DesignLoad, BrokenRowsAreLeftOutNotedAndLoadAfterTheirRepair) {
  // "x" is no number for Id, so reading this form raises the EConvertError looked for below.
  Db.Exec("insert into kx_forms (id, form) values (4, 'object Form4: TkxForm\n  Id = x\nend')");
  // The text stops inside the source tag, so the closing tags are missing; the noted error names
  // "</reportdata>".
  Db.Exec("insert into kx_reports (id, data) values (7, '<reportdata id=\"7\" name=\"Cut\">"
          "<sources><source kind=\"0\" id=\"1\"')");
  TMetaDataRef M = NewDesign();
  M->LoadMain(*Engine);
  M->LoadForms(*Engine);
  M->LoadReports(*Engine);
  EXPECT_EQ(M->FormMan().FormCount(), 2);
  EXPECT_EQ(M->FormMan().FindForm(4), nullptr);
  ASSERT_NE(M->DamagedForm(4), nullptr);
  EXPECT_NE(M->DamagedForm(4)->find("EConvertError"), std::string::npos) << *M->DamagedForm(4);
  EXPECT_EQ(M->DamagedForm(1), nullptr);
  EXPECT_EQ(M->ReportMan().ReportCount(), 1);
  ASSERT_NE(M->DamagedReport(7), nullptr);
  EXPECT_NE(M->DamagedReport(7)->find("</reportdata>"), std::string::npos) << *M->DamagedReport(7);
  try {
    M->CreateForm(4);
    FAIL() << "a damaged form made a copy";
  } catch (const Exception& E) {
    // The whole message is compared: it names the form and points to the log, while the conversion
    // error itself stays in the note of DamagedForm.
    EXPECT_EQ(std::string(E.Message()), "The design of form 4 is damaged and does not load. "
                                        "The server log holds the details.");
  }

  Db.Exec("update kx_forms set form = 'object Form4: TkxForm\n  Id = 4\nend' where id = 4");
  // The appended text closes the tag that was cut off and then its two parents, which makes the
  // stored report complete.
  Db.Exec("update kx_reports set data = data || '/></sources></reportdata>' where id = 7");
  M->LoadForms(*Engine);
  M->LoadReports(*Engine);
  EXPECT_EQ(M->FormMan().FormCount(), 3);
  EXPECT_EQ(M->DamagedForm(4), nullptr);
  EXPECT_EQ(M->ReportMan().ReportCount(), 2);
  EXPECT_EQ(M->DamagedReport(7), nullptr);
}

TEST_F(DesignLoad, TheLoginLoadsRunOnceAndAFailedOneAgain) {
  TMetaDataRef M = NewDesign();
  M->LoadUsersOnce(*Engine);
  EXPECT_TRUE(M->UsersLoaded);
  // A design table the load cannot read fails the whole load (read on an
  // attachment of its own, gone before the table is put back).
  Db.Exec("alter table kx_reports alter column data to data_old");
  {
    // With its column renamed, the reports table cannot be read as the load expects, and the
    // database error reaches the caller instead of being noted like a damaged row.
    std::unique_ptr<TDBEngine> Other = Db.Connect();
    EXPECT_THROW(M->LoadDesignOnce(*Other), EDatabaseError);
  }
  EXPECT_FALSE(M->MetaLoaded) << "a failed load leaves the design to be loaded again";

  Db.Exec("alter table kx_reports alter column data_old to data");
  M->LoadDesignOnce(*Engine);
  EXPECT_TRUE(M->MetaLoaded);
  // The counts are those of a single load, so nothing the failed attempt may have read is there
  // twice.
  EXPECT_EQ(M->FormMan().FormCount(), 2);
  EXPECT_EQ(M->ReportMan().ReportCount(), 1);
  EXPECT_EQ(M->ImageMan().Count(), 1);
  EXPECT_NE(M->ScriptMan().FindScriptByName("WebMain"), nullptr);

  // Loaded is loaded: a later change of the rows reaches new objects only.
  Db.Exec("delete from kx_forms where id = 2; delete from kx_users");
  // Both calls return without reading the rows: form 2 and the user are deleted in the database
  // but still present in the design.
  M->LoadDesignOnce(*Engine);
  M->LoadUsersOnce(*Engine);
  EXPECT_EQ(M->FormMan().FormCount(), 2);
  EXPECT_EQ(M->UserMan().Users.Count(), 1);
}

TEST_F(DesignLoad, FormCopiesMadeAtOnceAreComplete) {
  // Quotes are doubled for SQL only. The form has two saved filters, "Mine" and "All", so that the
  // check below can tell which one a copy starts with.
  Db.Exec("insert into kx_forms (id, form) values (3, 'object Form3: TkxForm\n  Id = 3\n"
          "  FormCaption = ''Orders''\n  Filters.Strings = (\n    ''Mine=FILTER:301|0|0|abc''\n"
          "    ''All=FILTER:301|1|0|x''\n    )\n"
          "  object Edit1: TkxEdit\n    Id = 301\n    FieldName = ''Customer''\n  end\n"
          "  object Edit2: TkxEdit\n    Id = 302\n    FieldName = ''City''\n  end\nend')");
  TMetaDataRef M = NewDesign();
  M->LoadMain(*Engine);
  M->LoadForms(*Engine);
  const int Ids[] = {1, 2, 3};

  std::atomic<int> Bad{0};
  std::vector<std::thread> Threads;
  for (int T = 0; T < 6; ++T)
    Threads.emplace_back([&, T] {
      for (int I = 0; I < 30; ++I) {
        // Each thread starts at a different place: thread 0 makes forms 1, 2, 3 and thread 1 makes
        // 2, 3, 1. With six threads and three forms, copies of the same form are also made at the
        // same time.
        const int Id = Ids[(T + I) % 3];
        std::unique_ptr<TkxForm> F = M->CreateForm(Id);
        const TkxForm* D = M->FormMan().FindForm(Id);
        // The null test must come first, as the others read through F. The threads only count
        // mismatches; the expectation is checked after all have been joined.
        if (!F || F->Id != Id || F->FormCaption != D->FormCaption ||
            F->ComponentCount() != D->ComponentCount())
          ++Bad;
      }
    });
  for (auto& T : Threads)
    T.join();
  EXPECT_EQ(Bad.load(), 0);

  // The copy starts with the first saved filter; the design form keeps none.
  std::unique_ptr<TkxForm> F = M->CreateForm(3);
  // "Mine=FILTER:301|0|0|abc" gives one condition on field 301, not negated, with the value "abc";
  // a copy that took "All" would hold "x".
  ASSERT_EQ(F->Filter.Count(), 1);
  EXPECT_EQ(F->Filter.Fields(0)->FieldId, 301);
  EXPECT_FALSE(F->Filter.Fields(0)->IsNot);
  EXPECT_EQ(F->Filter.Fields(0)->Values.Strings(0), "abc");
  EXPECT_EQ(M->FormMan().FindForm(3)->Filter.Count(), 0);

  // An unknown id ends in an exception that names the form, not in a null pointer.
  try {
    M->CreateForm(99);
    FAIL() << "no error";
  } catch (const Exception& E) {
    EXPECT_NE(E.Message().find("Form 99"), std::string::npos) << E.Message();
  }
}

// The sort command changes the shared design's list grid; a record set's
// copy still starts from the design's own order, as a read of its text does.
TEST_F(DesignLoad, SortChangeOfTheSharedListGridStaysOutOfNewCopies) {
  Db.Exec("insert into kx_forms (id, form) values (3, 'object Form3: TkxForm\n  Id = 3\n"
          "  object Grid: TkxGrid\n    AllowChangeSort = True\n    SortCols = ''1;1''\n"
          "    Columns = <\n      item\n        Tag = 301\n      end\n      item\n"
          "        Tag = 302\n      end>\n  end\n"
          "  object Edit1: TkxEdit\n    Id = 301\n  end\n"
          "  object Edit2: TkxEdit\n    Id = 302\n  end\nend')");
  TMetaDataRef M = NewDesign();
  M->LoadMain(*Engine);
  M->LoadForms(*Engine);
  // The pointer belongs to the design's form, which lives as long as M holds the design.
  TkxGrid* Shared = M->FormMan().FindForm(3)->Grid.get();
  ASSERT_TRUE(Shared);
  // The stored order "1;1" means column 1, descending. The shared grid is switched to column 0, so
  // a copy taken from its present state would show 0 below instead of 1.
  Shared->ChangeSortCols([](TkxSortColList& L) {
    L.Clear();
    L.AddCol()->ColIndex = 0;
  });

  std::unique_ptr<TkxForm> F = M->CreateForm(3);
  ASSERT_TRUE(F->Grid);
  EXPECT_NE(F->Grid.get(), Shared);
  ASSERT_EQ(F->Grid->SortCols.Count(), 1);
  EXPECT_EQ(F->Grid->SortCols.Items(0)->ColIndex, 1);
  EXPECT_TRUE(F->Grid->SortCols.Items(0)->Desc);
  // The copied grid must belong to the copied form; a parent left pointing at the design's form
  // would tie the copy to the shared object.
  EXPECT_EQ(F->Grid->Parent(), F.get());
  EXPECT_EQ(F->Grid->Columns.Count(), 2);
}

} // namespace
} // namespace kx::test
