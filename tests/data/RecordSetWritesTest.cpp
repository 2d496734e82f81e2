// What a record set lets the role do, how it checks a record, and how it
// writes and deletes a record with its sub-form rows: one unit each, the
// database untouched after a failure, lock conflicts replayed whole, and a
// failed save still editing. On the "depot" design: 1 Depots with the
// sub-forms 2 Items, 3 Parts and 4 Tags (and 6 Notes, which has no grid),
// 5 Shipments with a lookup into Depots.
#include "data/StoreSession.h"
#include "data/TestDatabase.h"

#include "base/Exceptions.h"
#include "base/FileText.h"
#include "base/Logger.h"
#include "base/SharedLists.h"
#include "base/StringList.h"
#include "data/DBEngine.h"
#include "data/KxDataSet.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "model/KxFields.h"
#include "model/KxForm.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace kx::test {
namespace {

// Another attachment holds rows locked by an update it has not committed.
struct TLockHolder {
  std::unique_ptr<TDBEngine> Engine;
  // The statement runs in this engine's own write transaction and is not committed, so the row it
  // updates stays locked after the constructor returns. The lock lasts until Release, or as long
  // as the engine keeps the transaction open.
  TLockHolder(const std::string& Path, const std::string& Sql)
      : Engine(std::make_unique<TDBEngine>(Client())) {
    Engine->SetDatabase(Path);
    Engine->Connect();
    auto D = Engine->OpenDataSet("select 1 as x from rdb$database");
    D->SQL = Sql;
    D->SetTransaction(&Engine->WriteTrans());
    D->ExecSQL();
  }
  // Rolling back frees the lock and also undoes the holder's own update, so the text 'held' does
  // not reach the stored row.
  void Release() { Engine->WriteTrans().Rollback(); }
};

// The lines the server logged while Work ran.
std::string LoggedDuring(const std::function<void()>& Work) {
  // The log goes to a fresh file while Work runs. The file name is reset on both ways out, or
  // later tests would go on writing here; an exception from Work is passed on after that.
  const std::string LogFile = ScratchDir() + "/collisions.log";
  std::filesystem::remove(LogFile);
  Logger().SetFileName(LogFile);
  try {
    Work();
  } catch (...) {
    Logger().SetFileName("");
    throw;
  }
  Logger().SetFileName("");
  return std::filesystem::exists(LogFile) ? ReadFileText(LogFile) : "";
}

// The next search starts one character after the last hit, so overlapping matches count too: "aa"
// is found twice in "aaa".
size_t CountOf(const std::string& Text, const std::string& Part) {
  size_t N = 0;
  for (size_t P = Text.find(Part); P != std::string::npos; P = Text.find(Part, P + 1))
    ++N;
  return N;
}

// The tests share one store on the "depot" design, built once for the suite. A test that changes
// sample rows or constraints therefore has to put them back, as the counts expected elsewhere rely
// on them.
class RecordSetWrites : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Store = new TStoreSession(-1, "depot"); }
  static void TearDownTestSuite() {
    delete Store;
    Store = nullptr;
  }
  // Drops the record sets a test opened and resets what it set on the session. OnRetry has to go
  // because its handlers capture locals of the test by reference, which are gone once the test has
  // returned.
  void TearDown() override {
    S().FormRecordSets().Clear();
    S().RoleId = -1;
    S().DBase().OnRetry = nullptr;
  }

  static TSession& S() { return Store->Session(); }
  static TSsRecordSet& Open(int32_t FormId, int64_t RecId) { return Store->Record(FormId, RecId); }
  // Opens the form on id 0 and appends. The result is a record in insert state with its new id
  // already set, of which the database knows nothing until Post.
  static TSsRecordSet& NewRecord(int32_t FormId) {
    TSsRecordSet& RS = S().AddRecordSet(Store->Design(FormId));
    RS.OpenRecord(0);
    RS.Append();
    return RS;
  }
  // TryOpen runs on every call, so a test can ask for the same sub-form again after a Cancel and
  // look at its rows then.
  static TSsRecordSet& Sub(TSsRecordSet& RS, int32_t FormId) {
    TSsRecordSet* Child = RS.Forms().FindForm(FormId);
    EXPECT_NE(Child, nullptr);
    Child->TryOpen();
    return *Child;
  }
  static void Set(TSsRecordSet& RS, int32_t FieldId, const Variant& V) {
    RS.SetFieldValue(*RS.OwnForm()->FindById(FieldId), V);
  }
  // Posting the row puts it into the sub-form's own data. The table receives it when the main
  // record is posted.
  static void AddRow(TSsRecordSet& Child, int32_t FieldId, const std::string& Text) {
    Child.Append();
    Set(Child, FieldId, Variant(Text));
    Child.Post();
  }
  // Reads the database itself, past the record sets, so a check sees what was really written. A
  // null column comes back as empty text.
  static std::string Q(const std::string& Sql) { return Store->Query(Sql); }
  static std::vector<std::string> Msgs(TSsRecordSet& RS) {
    std::vector<std::string> Out;
    const TStringList& M = RS.OwnForm()->Msgs;
    for (int I = 0; I < M.Count(); ++I)
      Out.push_back(M[I]);
    return Out;
  }

  static TStoreSession* Store;
};

TStoreSession* RecordSetWrites::Store = nullptr;

// --- access ---

constexpr int Raises = -1;

// Asks for the rights of nine roles, first with the main record browsed and then with it edited.
// What may be done with rows depends on both the role and the state of the main record.
TEST_F(RecordSetWrites, AccessByRightsAndConditions) {
  struct {
    const char* Name;
    int32_t RoleId;
    int MainAppend, MainEdit, MainDelete;
    int SubAppendBrowsing, SubEditBrowsing; // the main record only browsed
    int SubAppend, SubEdit, SubDelete;      // the main record edited
  } Cases[] = {
      {"NoRole", -1, asOk, asOk, asOk, asOk, asCantEdit, asOk, asOk, asOk},
      {"NoRightRecord", 1, asOk, asOk, asOk, asOk, asCantEdit, asOk, asOk, asOk},
      {"NoRights", 2, asCantAppend, asCantEdit, asCantDelete, asCantAppend, asCantEdit,
       asCantAppend, asCantEdit, asCantDelete},
      {"ConditionTrue", 3, asOk, asOk, asOk, asOk, asCantEdit, asOk, asOk, asOk},
      {"ConditionNumber", 4, asOk, asCantEdit, asCantDelete, asCantAppend, asCantEdit, asOk,
       asCantEdit, asCantDelete},
      {"ConditionText", 5, asOk, asCantEdit, asCantDelete, asCantAppend, asCantEdit, asOk,
       asCantEdit, asCantDelete},
      {"ConditionRaises", 6, asOk, Raises, Raises, Raises, Raises, asOk, Raises, Raises},
      // Rows may be added under a main record the role cannot edit, once
      // it is being edited; changing rows needs the main form's edit right.
      {"RowsOnly", 7, asCantAppend, asCantEdit, asCantDelete, asCantAppend, asCantEdit, asOk,
       asCantEdit, asCantDelete},
      {"EditWithoutDelete", 8, asOk, asOk, asCantDelete, asOk, asCantEdit, asOk, asOk, asOk},
  };
  using TAsk = std::function<TAccessStatus()>;
  // Turns an exception into the value Raises, so a condition that cannot be evaluated fits into
  // the same table as the statuses.
  auto Status = [](const TAsk& Ask) {
    try {
      return int(Ask());
    } catch (const std::exception&) {
      return Raises;
    }
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Opened without a role, so that few rights cannot spoil the set-up; the role under test is
    // set just around the questions.
    S().RoleId = -1;
    TSsRecordSet& RS = Open(1, 1);
    TSsRecordSet& Items = Sub(RS, 2);
    S().RoleId = C.RoleId;
    EXPECT_EQ(Status([&] { return RS.CanAppend(); }), C.MainAppend);
    EXPECT_EQ(Status([&] { return RS.GetEditStatus(); }), C.MainEdit);
    EXPECT_EQ(Status([&] { return RS.GetDeleteStatus(); }), C.MainDelete);
    EXPECT_EQ(Status([&] { return Items.CanAppend(); }), C.SubAppendBrowsing);
    EXPECT_EQ(Status([&] { return Items.GetEditStatus(); }), C.SubEditBrowsing);
    // Roles such as 2 may not edit the main record, so editing starts without a role. Then the
    // sub-form is asked again: role 7 goes from asCantAppend to asOk for a new row, while changing
    // one stays refused.
    S().RoleId = -1;
    RS.Edit();
    S().RoleId = C.RoleId;
    EXPECT_EQ(Status([&] { return Items.CanAppend(); }), C.SubAppend);
    EXPECT_EQ(Status([&] { return Items.GetEditStatus(); }), C.SubEdit);
    EXPECT_EQ(Status([&] { return Items.GetDeleteStatus(); }), C.SubDelete);
    S().RoleId = -1;
    RS.Cancel();
    S().FormRecordSets().Clear();
  }
}

// Reads the kept statuses instead of asking anew. UpdateAccessStatus is called once while
// browsing; after that, Edit on the main record alone has to bring those of the open sub-form up
// to date.
TEST_F(RecordSetWrites, StatusOfOpenSubFormsFollowsTheMainRecord) {
  TSsRecordSet& RS = Open(1, 1);
  TSsRecordSet& Items = Sub(RS, 2);
  Items.UpdateAccessStatus();
  EXPECT_EQ(RS.EditStatus(), asOk);
  EXPECT_EQ(Items.EditStatus(), asCantEdit); // rows change only under an edited record
  EXPECT_EQ(Items.DeleteStatus(), asCantDelete);
  RS.Edit();
  EXPECT_EQ(Items.EditStatus(), asOk);
  EXPECT_EQ(Items.DeleteStatus(), asOk);
  RS.Cancel();
  TSsRecordSet& New = NewRecord(1);
  TSsRecordSet& NewItems = Sub(New, 2);
  NewItems.UpdateAccessStatus();
  EXPECT_EQ(NewItems.EditStatus(), asOk); // under a new record everything goes
  EXPECT_EQ(NewItems.DeleteStatus(), asOk);
  New.Cancel();
}

// --- validation ---

TEST_F(RecordSetWrites, ValidationOfRequiredFieldsAndChecks) {
  // One record runs through all the steps, each building on the values left by the one before, so
  // their order matters.
  TSsRecordSet& RS = NewRecord(1);
  struct {
    const char* Name;
    std::function<void()> Change;
    bool Valid;
    std::vector<std::string> Lines;
  } Steps[] = {
      {"TwoEmptyRequiredFields",
       [] {},
       false,
       {"Name: value is required", "Code: value is required"}},
      // Checks run only once every required field has a value, and only the
      // first failing one is reported.
      {"OnlyTheFirstFailingCheck",
       [&] {
         // Fills both required fields and breaks two checks at once, Budget with -1 and Limit with
         // 500. One line is expected, for Budget; Limit shows up in the next step, once Budget is
         // 1.
         Set(RS, 101, Variant("Harbour"));
         Set(RS, 102, Variant("H"));
         Set(RS, 103, Variant(-1.0));
         Set(RS, 104, Variant(500.0));
       },
       false,
       {"Budget: Budget below zero"}},
      {"TheNextCheck", [&] { Set(RS, 103, Variant(1.0)); }, false, {"Limit: Limit too high"}},
      // Code's check gives an empty text, Note's gives Null: both pass.
      {"EmptyTextAndNullPass", [&] { Set(RS, 104, Variant(1.0)); }, true, {}},
      {"AnyTextIsTheMessage", [&] { Set(RS, 105, Variant("odd")); }, false, {"Note: odd"}},
      {"OnValidateRefuses",
       [&] {
         // Note is cleared first, so the refusal comes from the handler alone. Setting Ok to false
         // fails the record without adding a message.
         Set(RS, 105, Variant::Null());
         RS.OwnForm()->OnValidate = [](TkxComponent*, bool& Ok) { Ok = false; };
       },
       false,
       {}},
  };
  for (const auto& St : Steps) {
    SCOPED_TRACE(St.Name);
    St.Change();
    EXPECT_EQ(RS.Validate(), St.Valid);
    // Comparing the full list also shows that Validate drops the messages of the step before.
    EXPECT_EQ(Msgs(RS), St.Lines);
  }
  // A check that raises reports its error the same way and ends the checks.
  RS.OwnForm()->OnValidate = nullptr;
  auto* Limit = dynamic_cast<TkxCalcEdit*>(RS.OwnForm()->FindById(104));
  ASSERT_NE(Limit, nullptr);
  // Limit now raises, and Note would fail as well with "odd". The single message expected below
  // shows that the error ended the run.
  Limit->CheckExpression = "1 / 0";
  Set(RS, 105, Variant("odd"));
  EXPECT_FALSE(RS.Validate());
  ASSERT_EQ(RS.OwnForm()->Msgs.Count(), 1);
  EXPECT_EQ(RS.OwnForm()->Msgs[0].rfind("Limit: ", 0), 0u) << RS.OwnForm()->Msgs[0];
  Limit->CheckExpression.clear();
  Set(RS, 105, Variant::Null());
  // The messages name their fields.
  Set(RS, 101, Variant::Null());
  EXPECT_FALSE(RS.Validate());
  ASSERT_EQ(RS.OwnForm()->Msgs.Count(), 1);
  // The message carries the field's id in its object slot as a pointer-sized number, so it can be
  // matched to its field without parsing the text.
  EXPECT_EQ(reinterpret_cast<intptr_t>(RS.OwnForm()->Msgs.Objects(0)), 101);
  RS.Cancel();
  EXPECT_TRUE(RS.Validate()); // nothing is checked in browse state
}

// Validating the main record validates its open sub-form too. The message stays with the sub-form
// and is repeated on the main form behind the sub-form's name.
TEST_F(RecordSetWrites, AFailingSubFormFailsItsMainRecord) {
  TSsRecordSet& RS = NewRecord(1);
  Set(RS, 101, Variant("Harbour"));
  Set(RS, 102, Variant("H"));
  TSsRecordSet& Items = Sub(RS, 2);
  Items.Append(); // no Item
  EXPECT_FALSE(RS.Validate());
  EXPECT_EQ(Msgs(Items), std::vector<std::string>{"Item: value is required"});
  EXPECT_EQ(Msgs(RS), std::vector<std::string>{"Items: Item: value is required"});
  EXPECT_EQ(Items.Data().State(), dsInsert); // nothing was posted
  Set(Items, 201, Variant("hook"));
  EXPECT_TRUE(RS.Validate());
  EXPECT_EQ(Items.Data().State(), dsBrowse); // a passing sub-form row is posted
  RS.Cancel();
}

// --- saving ---

TEST_F(RecordSetWrites, ANewRecordIsSavedWithItsSubFormRows) {
  TSsRecordSet& RS = NewRecord(1);
  const std::string Id = std::to_string(RS.GetRecId());
  Set(RS, 101, Variant("Harbour"));
  Set(RS, 102, Variant("H"));
  TSsRecordSet& Items = Sub(RS, 2);
  TSsRecordSet& Parts = Sub(RS, 3);
  AddRow(Items, 201, "a");
  AddRow(Items, 201, "b");
  AddRow(Items, 201, "c");
  AddRow(Parts, 301, "p1");
  // Changes a row that was added but not yet written; it must arrive in the table once, as "bb".
  ASSERT_TRUE(Items.Data().Locate("f201", Variant("b")));
  Items.Edit();
  Set(Items, 201, Variant("bb"));
  Items.Post();
  // This row is added and deleted before any save, so it may leave no trace: three rows added, one
  // removed, two stored.
  ASSERT_TRUE(Items.Data().Locate("f201", Variant("c")));
  EXPECT_EQ(Items.Delete(), asOk);
  // The stored-values copy follows every post and delete.
  ASSERT_NE(Items.RowsCopyData(), nullptr);
  EXPECT_EQ(Items.RowsCopyData()->RecordCount(), 2);
  EXPECT_TRUE(Items.RowsCopyData()->Locate("f201", Variant("bb")));
  EXPECT_EQ(Q("select count(*) from t2 where pid=" + Id), "0"); // nothing written yet
  ASSERT_TRUE(RS.Validate());
  RS.Post();
  EXPECT_EQ(Q("select f101 from t1 where id=" + Id), "Harbour");
  EXPECT_EQ(Q("select list(f201, ',') from (select f201 from t2 where pid=" + Id + " order by id)"),
            "a,bb");
  EXPECT_EQ(Q("select list(f301) from t3 where pid=" + Id), "p1");
  EXPECT_EQ(Q("select count(*) from t4 where pid=" + Id), "0");
  Store->Exec("delete from t2 where pid=" + Id + "; delete from t3 where pid=" + Id +
              "; delete from t1 where id=" + Id);
}

// A row posted in a sub-form changes none of the main record's own fields, yet it has to mark that
// record as modified and list the sub-form among the changed forms.
TEST_F(RecordSetWrites, AMainRecordChangesWithItsSubFormRows) {
  TSsRecordSet& RS = Open(1, 1);
  RS.Edit();
  EXPECT_FALSE(RS.Data().Modified());
  TSsRecordSet& Tags = Sub(RS, 4);
  RS.ClearChanges();
  AddRow(Tags, 401, "new");
  EXPECT_TRUE(RS.Data().Modified()); // a move would save, not drop, the row
  EXPECT_EQ(RS.ChangedForms.IndexOf(&Tags), 0);
  RS.Cancel();
}

TEST_F(RecordSetWrites, AFailedSaveLeavesTheDatabaseAndKeepsEditing) {
  // Validate knows nothing of this constraint and passes, so the failure comes during the save,
  // with a main change and an Items row in the same unit.
  Store->Exec("alter table t4 add constraint ck_tag check (f401 <> 'bad')");
  TSsRecordSet& RS = Open(1, 2);
  RS.Edit();
  Set(RS, 101, Variant("South 2"));
  AddRow(Sub(RS, 2), 201, "x");
  TSsRecordSet& Tags = Sub(RS, 4);
  AddRow(Tags, 401, "bad");
  ASSERT_TRUE(RS.Validate());
  EXPECT_THROW(RS.Post(), EDatabaseError);
  EXPECT_EQ(Q("select f101 from t1 where id=2"), "South");
  EXPECT_EQ(Q("select count(*) from t2 where pid=2"), "0");
  EXPECT_EQ(RS.Data().State(), dsEdit);
  EXPECT_TRUE(RS.WriteFailed());
  // Posting again does not pretend: it fails the same way.
  EXPECT_THROW(RS.Post(), EDatabaseError);
  EXPECT_EQ(RS.Data().State(), dsEdit);
  // Mended, every change is written once.
  ASSERT_TRUE(Tags.Data().Locate("f401", Variant("bad")));
  // Just the tag is corrected. The main change and the Items row are not entered again, so they
  // must still be pending after two failed saves.
  Tags.Edit();
  Set(Tags, 401, Variant("good"));
  Tags.Post();
  ASSERT_TRUE(RS.Validate());
  RS.Post();
  EXPECT_FALSE(RS.WriteFailed());
  EXPECT_EQ(RS.Data().State(), dsBrowse);
  EXPECT_EQ(Q("select f101 from t1 where id=2"), "South 2");
  EXPECT_EQ(Q("select count(*) from t2 where pid=2"), "1");
  EXPECT_EQ(Q("select list(f401) from t4 where pid=2"), "good");
  Store->Exec("alter table t4 drop constraint ck_tag; delete from t2 where pid=2;"
              "delete from t4 where pid=2; update t1 set f101='South' where id=2");
}

// Modified must survive a refused save: if it were cleared, the unsaved changes would look like
// none.
TEST_F(RecordSetWrites, AFailedSaveKeepsTheMarkOfChanges) {
  Store->Exec("alter table t4 add constraint ck_tag3 check (f401 <> 'bad')");
  TSsRecordSet& RS = Open(1, 2);
  RS.Edit();
  Set(RS, 101, Variant("South 3"));
  AddRow(Sub(RS, 4), 401, "bad");
  ASSERT_TRUE(RS.Data().Modified());
  EXPECT_THROW(RS.Post(), EDatabaseError);
  EXPECT_EQ(RS.Data().State(), dsEdit);
  EXPECT_TRUE(RS.Data().Modified());
  // A second failure keeps it too.
  EXPECT_THROW(RS.Post(), EDatabaseError);
  EXPECT_TRUE(RS.Data().Modified());
  RS.Cancel();
  Store->Exec("alter table t4 drop constraint ck_tag3");
}

// A failed save could leak in three directions: into another record's save, into the record's own
// data after Cancel, and into a later save of the same record. Each is checked in turn.
TEST_F(RecordSetWrites, CancelAfterAFailedSaveDropsEveryChange) {
  Store->Exec("alter table t4 add constraint ck_tag2 check (f401 <> 'bad')");
  TSsRecordSet& RS = Open(1, 5);
  RS.Edit();
  Set(RS, 101, Variant("Changed"));
  AddRow(Sub(RS, 4), 401, "bad");
  EXPECT_THROW(RS.Post(), EDatabaseError);
  // Another record saves alone: the failed one does not ride along.
  TSsRecordSet& Other = Open(1, 1);
  // Saved while record 5 still holds its failed changes; if those were left in a shared
  // transaction, they would be stored along with this one.
  Other.Edit();
  Set(Other, 105, Variant("seen"));
  Other.Post();
  EXPECT_EQ(Q("select f105 from t1 where id=1"), "seen");
  EXPECT_EQ(Q("select f101 from t1 where id=5"), "Spare");
  EXPECT_EQ(Q("select count(*) from t4 where pid=5"), "0");
  // Cancel has to reset the failure mark, the main fields and the pending rows of the sub-form. A
  // tag left pending would be sent with the next save.
  RS.Cancel();
  EXPECT_EQ(RS.Data().State(), dsBrowse);
  EXPECT_FALSE(RS.WriteFailed());
  EXPECT_EQ(RS.Data().FieldByName("f101").AsString(), "Spare");
  TSsRecordSet& Tags = Sub(RS, 4);
  EXPECT_EQ(Tags.Data().RecordCount(), 0);
  EXPECT_FALSE(Tags.Data().UpdatesPending());
  // A later save of the same record writes only what it changes then.
  RS.Edit();
  Set(RS, 105, Variant("later"));
  RS.Post();
  EXPECT_EQ(Q("select f101 || '/' || f105 from t1 where id=5"), "Spare/later");
  EXPECT_EQ(Q("select count(*) from t4 where pid=5"), "0");
  Store->Exec("alter table t4 drop constraint ck_tag2;"
              "update t1 set f105=null where id in (1, 5)");
}

// A save that meets a lock is undone and run again from the start, with three attempts in all. One
// case frees the lock after the first attempt, the other holds it through the last.
TEST_F(RecordSetWrites, LockConflictsReplayTheWholeSave) {
  struct {
    const char* Name;
    bool ReleaseOnRetry; // else the lock is held through every attempt
  } Cases[] = {{"ReleasedAfterTheFirstConflict", true}, {"HeldThroughThreeAttempts", false}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Row 3 of Parts belongs to depot 4 and is held by another attachment.
    TLockHolder Holder(Store->DatabasePath, "update t3 set f301='held' where id=3");
    int Retries = 0;
    // Called between two attempts, so a release in here lets the second one through.
    S().DBase().OnRetry = [&](int, const std::exception&) {
      ++Retries;
      if (C.ReleaseOnRetry) Holder.Release();
    };
    TSsRecordSet& RS = Open(1, 4);
    RS.Edit();
    // The save consists of three writes: this main field, a new row in t2 and the locked row in
    // t3. The first two must be repeated with the third, without being stored twice.
    Set(RS, 105, Variant("locked"));
    AddRow(Sub(RS, 2), 201, "new");
    TSsRecordSet& Parts = Sub(RS, 3);
    ASSERT_TRUE(Parts.Data().Locate("id", Variant(3)));
    Parts.Edit();
    Set(Parts, 301, Variant("coil"));
    Parts.Post();
    if (C.ReleaseOnRetry) {
      RS.Post();
      EXPECT_EQ(Retries, 1);
    } else {
      // The user is told what happened, the log names the record once.
      const std::string Log = LoggedDuring([&] {
        try {
          RS.Post();
          // Without this line a save that succeeds would go unnoticed, as there would be no
          // exception to catch.
          ADD_FAILURE() << "the save went through a held lock";
        } catch (const EWriteCollision& E) {
          EXPECT_EQ(std::string(E.what()), rssavecollision.Text());
        }
      });
      EXPECT_EQ(CountOf(Log, "\n"), 1u) << Log;
      EXPECT_EQ(CountOf(Log, " Form 1 (Depots), record 4: the save met another transaction's "
                             "lock on each of its 3 tries: EIBDatabaseError: "),
                1u)
          << Log;
      EXPECT_EQ(Retries, 2); // three attempts in all
      EXPECT_EQ(Q("select f105 from t1 where id=4"), "");
      EXPECT_EQ(RS.Data().State(), dsEdit);
      // With the lock gone the record is posted again as it stands, so the entered values must
      // have survived the failure.
      Holder.Release();
      S().DBase().OnRetry = nullptr;
      RS.Post();
    }
    EXPECT_EQ(Q("select f105 from t1 where id=4"), "locked");
    // A count of two would mean that a repeated attempt had added the row again.
    EXPECT_EQ(Q("select count(*) from t2 where pid=4 and f201='new'"), "1");
    EXPECT_EQ(Q("select f301 from t3 where id=3"), "coil");
    S().FormRecordSets().Clear();
    Store->Exec("delete from t2 where pid=4 and f201='new'; update t1 set f105=null where id=4;"
                "update t3 set f301='spring' where id=3");
  }
}

// In three of the cases the row is already posted or deleted in its sub-form, so cancelling the
// main record has to reach down and undo that too.
TEST_F(RecordSetWrites, ACancelledEditWritesNoneOfItsSubFormRows) {
  struct {
    const char* Name;
    std::function<void(TSsRecordSet& Items)> Change;
  } Cases[] = {
      {"ARowAdded", [](TSsRecordSet& Items) { AddRow(Items, 201, "dropped"); }},
      {"ARowChanged",
       [](TSsRecordSet& Items) {
         ASSERT_TRUE(Items.Data().Locate("f201", Variant("bolt")));
         Items.Edit();
         Set(Items, 201, Variant("dropped"));
         Items.Post();
       }},
      {"ARowDeleted",
       [](TSsRecordSet& Items) {
         ASSERT_TRUE(Items.Data().Locate("f201", Variant("nut")));
         EXPECT_EQ(Items.Delete(), asOk);
       }},
      {"ARowStillBeingAdded",
       [](TSsRecordSet& Items) {
         // This row is still in insert state when the main record is cancelled, and has to vanish
         // like the posted ones.
         Items.Append();
         Set(Items, 201, Variant("dropped"));
       }},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSsRecordSet& RS = Open(1, 1);
    RS.Edit();
    C.Change(Sub(RS, 2));
    RS.Cancel();
    // The next save of the record writes what it changes then, nothing more.
    RS.Edit();
    Set(RS, 105, Variant("kept"));
    RS.Post();
    EXPECT_EQ(Q("select f105 from t1 where id=1"), "kept");
    EXPECT_EQ(Q("select list(f201, ',') from (select f201 from t2 where pid=1 order by id)"),
              "bolt,nut");
    S().FormRecordSets().Clear();
    // Both rows are rebuilt with their ids and values whatever the case did to them, so a failing
    // case does not affect the next.
    Store->Exec("update t1 set f105=null where id=1; delete from t2 where pid=1;"
                "insert into t2 (id, pid, f201, f202) values (1, 1, 'bolt', 2);"
                "insert into t2 (id, pid, f201, f202) values (2, 1, 'nut', 7)");
  }
}

// The list keeps ten entries, oldest first. The test covers that limit, the move of a record
// edited again, the shortened texts and the removal of a deleted record.
TEST_F(RecordSetWrites, RecentlyEditedRecords) {
  std::string Sql;
  for (int I = 101; I <= 111; ++I)
    Sql += "insert into t5 (id, f502) values (" + std::to_string(I) + ", 'R" + std::to_string(I) +
           "');";
  // Two rows that look up depot 2, "South", to test the length of an entry: 6 characters for the
  // name and the blank, plus 30 and 19 of their own.
  Sql += "insert into t5 (id, f501, f502) values (120, 2, 'äöüäöüäöüäöüäöüäöüäöüäöüäöüäöü');"
         "insert into t5 (id, f501, f502) values (121, 2, '1234567890123456789');";
  Store->Exec(Sql);
  TSsRecordSet& RS = S().AddRecordSet(Store->Design(5));
  RS.OpenRecords();
  TStringList& Last = S().GetFormData(Store->Design(5)).LastEdits;
  Last.Clear();
  auto Visit = [&](int64_t Id) {
    // AddLastEditRecord takes the current row, so the cursor has to stand on the record first.
    ASSERT_TRUE(RS.Data().Locate("id", Variant(Id)));
    RS.AddLastEditRecord();
  };
  auto Ids = [&] {
    std::vector<int64_t> Out;
    for (int I = 0; I < Last.Count(); ++I)
      Out.push_back(reinterpret_cast<intptr_t>(Last.Objects(I)));
    return Out;
  };
  for (int64_t Id = 101; Id <= 111; ++Id)
    Visit(Id);
  // The eleventh pushes the oldest out.
  EXPECT_EQ(Ids(), (std::vector<int64_t>{102, 103, 104, 105, 106, 107, 108, 109, 110, 111}));
  EXPECT_EQ(Last[0], "R102");
  Visit(105); // saved again: moved to the end
  EXPECT_EQ(Ids(), (std::vector<int64_t>{102, 103, 104, 106, 107, 108, 109, 110, 111, 105}));
  // The lookup's text, a blank and the reference: 36 characters are cut to
  // 22 and "...", 25 stay whole (characters, not bytes).
  Visit(120);
  EXPECT_EQ(Last[Last.Count() - 1], "South äöüäöüäöüäöüäöüä...");
  Visit(121);
  EXPECT_EQ(Last[Last.Count() - 1], "South 1234567890123456789");
  EXPECT_EQ(Last.Count(), 10);
  // A deleted record leaves the list.
  ASSERT_TRUE(RS.Data().Locate("id", Variant(int64_t(121))));
  EXPECT_EQ(RS.Delete(), asOk);
  EXPECT_EQ(Ids().back(), 120);
  Last.Clear();
  Store->Exec("delete from t5 where id > 100");
}

// A lock row names a user, a form and a record. Record 1 is locked by a known user, record 2 by an
// id without a user, and record 3 has no lock row; the last two both give an empty answer.
TEST_F(RecordSetWrites, WhoEditsARecord) {
  Store->Exec("insert into kx_lock (uid, fmid, recid) values (2, 1, 1);"
              "insert into kx_lock (uid, fmid, recid) values (99, 1, 2)");
  TSsRecordSet& RS = Open(1, 1);
  EXPECT_EQ(RS.WhoEdit(1), "clerk");
  EXPECT_EQ(RS.WhoEdit(2), ""); // no such user
  EXPECT_EQ(RS.WhoEdit(3), ""); // no lock
  Store->Exec("delete from kx_lock");
}

TEST_F(RecordSetWrites, PendingMessageAsJson) {
  TSsRecordSet& RS = Open(1, 1);
  RS.ShowMessage("Tom & Jerry", "a<b\nnext", mtConfirmation, {mbCancel, mbOK});
  // Special characters are escaped in both texts, and the line break becomes a tag. The escaping
  // has to come first, or the tag itself would be escaped. The buttons come out as ok, cancel
  // although they were passed the other way round.
  EXPECT_EQ(RS.MsgToJson(),
            R"({ "type" : 3, "msg" : "a&lt;b<br>next", "title" : "Tom &amp; Jerry", )"
            R"("buttons" : ["ok", "cancel"] })");
}

// --- deleting ---

TEST_F(RecordSetWrites, DeletingARecordEmptiesEverySubForm) {
  // Depot 3 has a row in each of the four sub-forms and no lookup pointing to it, so nothing
  // stands in the way of the delete.
  TSsRecordSet& RS = Open(1, 3);
  EXPECT_TRUE(RS.CanDeleteChildren());
  EXPECT_TRUE(RS.IsNotReferenced());
  EXPECT_EQ(RS.Delete(), asOk);
  EXPECT_EQ(Q("select count(*) from t1 where id=3"), "0");
  for (const char* Table : {"t2", "t3", "t4", "t6"}) {
    SCOPED_TRACE(Table);
    EXPECT_EQ(Q(std::string("select count(*) from ") + Table + " where pid=3"), "0");
  }
  Store->Exec("insert into t1 (id, f101, f102, f103, f104) values (3, 'East', 'E', 30, 5);"
              "insert into t2 (id, pid, f201, f202) values (3, 3, 'gear', 1);"
              "insert into t3 (id, pid, f301) values (2, 3, 'wheel');"
              "insert into t4 (id, pid, f401) values (2, 3, 'blue');"
              "insert into t6 (id, pid, f601) values (1, 3, 'remember')");
}

// Checks the answer per role, and that the scan puts the cursor back however it ends, even by an
// exception.
TEST_F(RecordSetWrites, RowsThatMayNotGoKeepTheirRecord) {
  struct {
    const char* Name;
    int32_t RoleId;
    int Result; // 1 true, 0 false, Raises
  } Cases[] = {
      {"EveryRight", -1, 1},
      {"NoRightsOnASubForm", 2, 0},
      {"ARowFailsTheDeleteCondition", 8, 0}, // nut has 7, the condition wants below 5
      {"AConditionRaises", 6, Raises},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSsRecordSet& RS = Open(1, 1);
    TSsRecordSet& Items = Sub(RS, 2);
    ASSERT_TRUE(Items.Data().Locate("f201", Variant("bolt")));
    const int RecNo = Items.Data().RecNo();
    S().RoleId = C.RoleId;
    int Got;
    try {
      Got = RS.CanDeleteChildren() ? 1 : 0;
    } catch (const std::exception&) {
      Got = Raises;
    }
    S().RoleId = -1;
    EXPECT_EQ(Got, C.Result);
    // The scan leaves the rows where they were, scroll events on.
    EXPECT_EQ(Items.Data().RecNo(), RecNo);
    // The count has to be back at zero even in the case that raises; a leftover would keep the
    // sub-form's scroll events off.
    EXPECT_EQ(Items.ScrollOffCount(), 0);
    EXPECT_TRUE(Items.ScrollEventsEnabled());
    S().FormRecordSets().Clear();
  }
}

TEST_F(RecordSetWrites, RowsThatCannotBeReadKeepTheirRecord) {
  // The Tags rows cannot be selected: unchecked, they may not go with it.
  Store->Redesign("alter table t4 alter column f401 to f401x");
  TSsRecordSet& RS = Open(1, 1);
  // Starts as true, so a call that gave no answer could not pass for the expected false.
  bool Deletable = true;
  EXPECT_NO_THROW(Deletable = RS.CanDeleteChildren());
  EXPECT_FALSE(Deletable);
  // Asked again, the failed open is not taken for rows already checked.
  EXPECT_NO_THROW(Deletable = RS.CanDeleteChildren());
  EXPECT_FALSE(Deletable);
  S().FormRecordSets().Clear();
  Store->Redesign("alter table t4 alter column f401x to f401");
}

// A failed save leaves its changes pending, and deleting the record must end that in both cases:
// the new record is given up, the stored one is removed from the database.
TEST_F(RecordSetWrites, DeletingARecordWhoseSaveFailedEndsTheFailedSave) {
  struct {
    const char* Name;
    bool New; // else the stored record 31
  } Cases[] = {{"ANewRecord", true}, {"AStoredRecord", false}};
  Store->Exec("alter table t4 add constraint ck_tag3 check (f401 <> 'bad')");
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    if (!C.New) Store->Exec("insert into t1 (id, f101, f102) values (31, 'Temp', 'T')");
    TSsRecordSet& RS = C.New ? NewRecord(1) : Open(1, 31);
    if (!C.New) RS.Edit();
    const std::string Id = std::to_string(RS.GetRecId());
    Set(RS, 101, Variant("Harbour"));
    Set(RS, 102, Variant("H"));
    AddRow(Sub(RS, 2), 201, "x");
    AddRow(Sub(RS, 4), 401, "bad");
    EXPECT_THROW(RS.Post(), EDatabaseError);
    ASSERT_TRUE(RS.WriteFailed());
    EXPECT_EQ(RS.Delete(), asOk);
    EXPECT_FALSE(RS.WriteFailed());
    // Zero in all three tables: not even the valid Items row "x" may have been written on the way.
    for (const std::string& Sql :
         {"select count(*) from t1 where id=" + Id, "select count(*) from t2 where pid=" + Id,
          "select count(*) from t4 where pid=" + Id}) {
      SCOPED_TRACE(Sql);
      EXPECT_EQ(Q(Sql), "0");
    }
    S().FormRecordSets().Clear();
  }
  Store->Exec("alter table t4 drop constraint ck_tag3");
}

// The reference test finds the lookup that points to depot 2. Delete then returns asHasRef instead
// of raising, and the record stays both stored and current.
TEST_F(RecordSetWrites, ARecordALookupPointsToIsNotDeleted) {
  TSsRecordSet& RS = Open(1, 2);
  EXPECT_FALSE(RS.IsNotReferenced());
  EXPECT_EQ(RS.Delete(), asHasRef);
  EXPECT_EQ(Q("select count(*) from t1 where id=2"), "1");
  EXPECT_EQ(RS.GetRecId(), 2);
}

TEST_F(RecordSetWrites, AFailingMainDeleteKeepsTheSubFormRows) {
  // This foreign key sits in a table outside the design. Delete gets past its own reference test
  // and is refused by the database, so it raises instead of returning asHasRef.
  Store->Exec("create table x_ref (id integer, depot integer references t1 (id))");
  Store->Exec("insert into x_ref values (1, 4)");
  TSsRecordSet& RS = Open(1, 4);
  EXPECT_THROW(RS.Delete(), EDatabaseError);
  EXPECT_EQ(Q("select count(*) from t1 where id=4"), "1");
  EXPECT_EQ(Q("select count(*) from t2 where pid=4"), "1");
  EXPECT_EQ(Q("select count(*) from t3 where pid=4"), "1");
  EXPECT_EQ(Q("select count(*) from t4 where pid=4"), "1");
  ASSERT_TRUE(RS.Data().Active());
  EXPECT_EQ(RS.GetRecId(), 4); // still the current row
  // A delete left pending here would be sent by a later save of the record.
  EXPECT_FALSE(RS.Data().UpdatesPending());
  S().FormRecordSets().Clear();
  Store->Exec("drop table x_ref");
}

// Two failures on one record: the constraint refuses the save, then the foreign key refuses the
// delete. Afterwards the record must be as stored, not back in its failed edit.
TEST_F(RecordSetWrites, AFailedDeleteAfterAFailedSaveLeavesTheRecordAsStored) {
  Store->Exec("alter table t4 add constraint ck_tag4 check (f401 <> 'bad')");
  Store->Exec("create table x_ref2 (id integer, depot integer references t1 (id))");
  Store->Exec("insert into x_ref2 values (1, 4)");
  TSsRecordSet& RS = Open(1, 4);
  RS.Edit();
  Set(RS, 105, Variant("changed"));
  AddRow(Sub(RS, 2), 201, "stale");
  AddRow(Sub(RS, 4), 401, "bad");
  EXPECT_THROW(RS.Post(), EDatabaseError);
  EXPECT_THROW(RS.Delete(), EDatabaseError);
  // Neither happened: the record is as stored, its sub-forms too.
  EXPECT_EQ(RS.Data().State(), dsBrowse);
  EXPECT_FALSE(RS.WriteFailed());
  EXPECT_EQ(RS.Data().FieldByName("f105").AsString(), "");
  // With the constraint gone even the refused tag could be stored, so the next save will show
  // whether it is still pending.
  Store->Exec("alter table t4 drop constraint ck_tag4");
  // So a later save writes only what it changes then.
  RS.Edit();
  Set(RS, 105, Variant("later"));
  RS.Post();
  EXPECT_EQ(Q("select f105 from t1 where id=4"), "later");
  EXPECT_EQ(Q("select count(*) from t2 where pid=4"), "1");
  EXPECT_EQ(Q("select count(*) from t4 where pid=4"), "1");
  S().FormRecordSets().Clear();
  Store->Exec("drop table x_ref2");
  Store->Exec("update t1 set f105=null where id=4; delete from t2 where f201='stale';"
              "delete from t4 where f401='bad'");
}

// The delete treats the main record and its sub-form rows as one unit. A locked row in t3 makes
// the first attempt fail; after the release the second has to empty all four tables.
TEST_F(RecordSetWrites, ADeleteReplaysAfterALockConflict) {
  Store->Exec("insert into t1 (id, f101, f102) values (30, 'Temp', 'T');"
              "insert into t2 (id, pid, f201) values (30, 30, 'i');"
              "insert into t3 (id, pid, f301) values (30, 30, 'p');"
              "insert into t4 (id, pid, f401) values (30, 30, 't')");
  TLockHolder Holder(Store->DatabasePath, "update t3 set f301='held' where id=30");
  int Retries = 0;
  S().DBase().OnRetry = [&](int, const std::exception&) {
    ++Retries;
    Holder.Release();
  };
  TSsRecordSet& RS = Open(1, 30);
  EXPECT_EQ(RS.Delete(), asOk);
  EXPECT_EQ(Retries, 1);
  for (const char* Sql :
       {"select count(*) from t1 where id=30", "select count(*) from t2 where pid=30",
        "select count(*) from t3 where pid=30", "select count(*) from t4 where pid=30"}) {
    SCOPED_TRACE(Sql);
    EXPECT_EQ(Q(Sql), "0");
  }
}

TEST_F(RecordSetWrites, ADeleteHeldThroughEveryTryIsToldAndKeepsTheRecord) {
  Store->Exec("insert into t1 (id, f101, f102) values (31, 'Temp', 'T');"
              "insert into t2 (id, pid, f201) values (31, 31, 'i');"
              "insert into t3 (id, pid, f301) values (31, 31, 'p')");
  auto Holder =
      std::make_unique<TLockHolder>(Store->DatabasePath, "update t3 set f301='held' where id=31");
  TSsRecordSet& RS = Open(1, 31);
  const std::string Log = LoggedDuring([&] {
    try {
      RS.Delete();
      ADD_FAILURE() << "the delete went through a held lock";
    } catch (const EWriteCollision& E) {
      EXPECT_EQ(std::string(E.what()), rsdeletecollision.Text());
    }
  });
  EXPECT_EQ(CountOf(Log, " Form 1 (Depots), record 31: the delete met another transaction's "
                         "lock on each of its 3 tries: "),
            1u)
      << Log;
  Holder->Release();
  // Nothing went: the record stays current as stored, with its rows.
  EXPECT_EQ(RS.GetRecId(), 31);
  EXPECT_EQ(Q("select count(*) from t1 where id=31"), "1");
  EXPECT_EQ(Q("select count(*) from t2 where pid=31"), "1");
  EXPECT_EQ(Q("select f301 from t3 where pid=31"), "p");
  EXPECT_EQ(RS.Delete(), asOk);
  // The two counts are joined as text, so "00" means zero in each table.
  EXPECT_EQ(Q("select count(*) from t1 where id=31") + Q("select count(*) from t3 where pid=31"),
            "00");
}

// A record that was not posted has no row to delete, so Delete gives up the insert, returns asOk
// and leaves the database alone.
TEST_F(RecordSetWrites, DeletingANewRecordCancelsIt) {
  TSsRecordSet& RS = NewRecord(1);
  const std::string Id = std::to_string(RS.GetRecId());
  EXPECT_EQ(RS.Delete(), asOk);
  EXPECT_EQ(RS.Data().State(), dsBrowse);
  EXPECT_EQ(Q("select count(*) from t1 where id=" + Id), "0");
}

// Deleting a sub-form row takes it out of the record set at once, but out of the table only with
// the Post of its main record.
TEST_F(RecordSetWrites, ASubFormRowDeleteIsWrittenWithItsMainRecord) {
  TSsRecordSet& RS = Open(1, 1);
  RS.Edit();
  TSsRecordSet& Items = Sub(RS, 2);
  ASSERT_TRUE(Items.Data().Locate("f201", Variant("nut")));
  RS.ClearChanges();
  EXPECT_EQ(Items.Delete(), asOk); // no reference test for rows
  EXPECT_EQ(RS.ChangedForms.IndexOf(&Items), 0);
  EXPECT_EQ(Q("select count(*) from t2 where f201='nut'"), "1");
  RS.Post();
  EXPECT_EQ(Q("select count(*) from t2 where f201='nut'"), "0");
  EXPECT_EQ(Q("select count(*) from t2 where f201='bolt'"), "1");
  Store->Exec("insert into t2 (id, pid, f201, f202) values (2, 1, 'nut', 7)");
}

// The handler runs inside Delete and moves the cursor. Delete must remember the row it was asked
// for and return to it, or it would remove whichever row the handler stopped on.
TEST_F(RecordSetWrites, AHandlerThatWalksTheRowsDeletesTheRowAskedFor) {
  TSsRecordSet& RS = Open(1, 1);
  RS.Edit();
  TSsRecordSet& Items = Sub(RS, 2);
  // Say a script that sums the rows before one goes.
  Items.OwnForm()->OnBeforeDelete = [&](TkxComponent*) {
    TkxDataSet& D = Items.Data();
    for (D.First(); !D.Eof(); D.Next()) {
    }
  };
  ASSERT_TRUE(Items.Data().Locate("f201", Variant("bolt")));
  EXPECT_EQ(Items.Delete(), asOk);
  EXPECT_FALSE(Items.Data().Locate("f201", Variant("bolt")));
  EXPECT_TRUE(Items.Data().Locate("f201", Variant("nut")));
  EXPECT_TRUE(Items.RowsCopyData()->Locate("f201", Variant("nut")));
  RS.Post();
  EXPECT_EQ(Q("select list(f201) from t2 where pid=1"), "nut");
  S().FormRecordSets().Clear();
  Store->Exec("delete from t2 where pid=1;"
              "insert into t2 (id, pid, f201, f202) values (1, 1, 'bolt', 2);"
              "insert into t2 (id, pid, f201, f202) values (2, 1, 'nut', 7)");
}

} // namespace
} // namespace kx::test
