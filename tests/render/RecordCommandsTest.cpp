// The record editing commands and the page update on the demo database.
// One database for the suite; every case frees the record sets it opened
// and rolls back what it changed by cancelling.
#include "data/StoreSession.h"

#include "base/AppPaths.h"
#include "base/ReplyStatus.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "model/KxComponent.h"
#include "model/KxForm.h"
#include "model/KxUsers.h"
#include "render/HtmlShow.h"
#include "render/PageUpdate.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

namespace kx::test {
namespace {

using nlohmann::json;

// Builds the field list a command receives from the browser: "name=value" strings, kept in the
// order given.
TStringList Post(std::initializer_list<std::string> Items) {
  TStringList L;
  for (const auto& I : Items)
    L.Add(I);
  return L;
}

// Tests share the one session in Demo, so whatever they leave there is seen by the next one. A
// test moves the session to a record with OpenForEdit or Address, runs a command through a
// THtmlShow bound to that session, then checks the reply, the record sets still held and, where it
// matters, the row in the database.
class RecordCommands : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Demo = new TStoreSession(1, "demo");
    namespace fs = std::filesystem;
    fs::create_directories(GetHtmlPath());
    // Without overwrite_existing, fs::copy throws on the first file that is already there, so a
    // second run over the same directory would fail before any test starts.
    fs::copy(std::string(KX_SOURCE_DIR) + "/html", GetHtmlPath(),
             fs::copy_options::overwrite_existing | fs::copy_options::recursive);
  }
  static void TearDownTestSuite() {
    delete Demo;
    Demo = nullptr;
  }
  // Runs after a failed ASSERT too, so record sets and a clerk role never leak into the next test.
  // The address is not reset: a test whose command depends on it has to set it first.
  void TearDown() override {
    S().FormRecordSets().Clear();
    S().RoleId = 1;
  }
  static TSession& S() { return Demo->Session(); }
  // Sets all four parts at once. With the defaults, Address(2, 1) after Address(2, 1, 3, 2) also
  // puts the table and row back to 0, so the next command addresses the record itself and no
  // longer a sub-form row.
  void Address(int32_t FormId, int32_t RecId, int32_t TableId = 0, int32_t Row = 0) {
    S().FormId = FormId;
    S().RecId = RecId;
    S().TableId = TableId;
    S().Row = Row;
  }
  // The record page of the address, then the record in edit state with
  // the rights granted (as the record sets grant an editing role), so the
  // commands meet a record the page shows for editing.
  TSsRecordSet& OpenForEdit(int32_t Role, int32_t FormId, int32_t RecId) {
    // The role has to be in place before the page is rendered, and it stays set afterwards, so the
    // commands a test runs next act under the same role.
    S().RoleId = Role;
    Address(FormId, RecId);
    THtmlShow H;
    H.Session = &S();
    std::string Html;
    H.ShowEditForm(Html);
    // ShowEditForm leaves the record set in the session; table id 0 asks for the record's own set,
    // not a sub-form's. The session keeps it, so the returned reference is good only until
    // FormRecordSets().Clear() or a command that closes the record.
    TSsRecordSet* RS = S().FindRecordSet(FormId, RecId, 0);
    // ASSERT macros work only in functions returning void. The exception fails the test just as
    // well and shows the page that came back instead.
    if (!RS) throw std::runtime_error("no record set: " + Html);
    RS->Edit(); // starting to edit updates the rights: grant them after
    RS->SetAccessStatus(asOk, asOk);
    // Edit() ran after the page was rendered, so the shown state is brought in line with the real
    // one. Left different, BuildFormReply would answer with a reload instead of the changed
    // fields.
    RS->ShownState = int32_t(RS->Data().State());
    return *RS;
  }
  // Reads the token at the moment of the call. Build it anew for each command instead of keeping
  // the text, so that it matches what the record set holds by then.
  std::string Fresh(TSsRecordSet& RS) { return "fresh=" + std::to_string(RS.Fresh); }
  // Owned by the suite: created in SetUpTestSuite, deleted in TearDownTestSuite, valid for every
  // test in between.
  static TStoreSession* Demo;
};
TStoreSession* RecordCommands::Demo = nullptr;

// A reply that is not JSON, an empty one included, gives a null value, and calling value() on that
// throws. Such a reply therefore ends the test with an exception and is not mistaken for code 0,
// which value("code", 0) gives for an object without a code.
json ErrorOf(const std::string& Reply) {
  json J = json::parse(Reply, nullptr, false);
  return J.is_discarded() ? json() : J;
}

// The order of the checks shows in cases that break two rules at once. "x" without a record set
// must give 99 and not 1, so the token's form is checked first; a stale token on a record that is
// only viewed must give 8 and not 9, so the edit state is checked before the token's value.
TEST_F(RecordCommands, ChecksAnswerInTheirOrder) {
  // None leaves the session without a record set, Viewing has one that is not in edit state, and
  // Editing has one that is.
  enum TSetup { None, Viewing, Editing };
  const struct {
    const char* Name;
    const char* Command;
    TSetup Setup;
    // Counts only when Fresh is "" and a record set exists; otherwise the text in Fresh is sent as
    // it stands.
    bool GoodToken;
    std::string Fresh; // "" the record set's token
    int32_t Row;
    int Code;
  } Cases[] = {
      {"fieldchange: fresh not a number", "fieldchange", Editing, true, "12a", 0, 99},
      {"fieldchange: fresh checked before the record set", "fieldchange", None, true, "x", 0, 99},
      {"fieldchange: no record set", "fieldchange", None, true, "1", 0, 1},
      {"fieldchange: not editing beats a stale token", "fieldchange", Viewing, false, "", 0, 8},
      {"fieldchange: stale token", "fieldchange", Editing, false, "", 0, 9},
      {"post: fresh not a number", "post", Editing, true, "1e3", 0, 99},
      {"post: no record set", "post", None, true, "5", 0, 1},
      {"post: stale token", "post", Editing, false, "", 0, 9},
      {"del: stale token", "del", Editing, false, "", 0, 9},
      {"del: no record set", "del", None, true, "5", 0, 1},
      {"cancel: no record set", "cancel", None, true, "", 0, 1},
  };
  for (const auto& C : Cases) {
    S().FormRecordSets().Clear();
    TSsRecordSet* RS = nullptr;
    if (C.Setup == Editing) RS = &OpenForEdit(1, 2, 1);
    // Cancel() on the record set ends the edit state but leaves the set in the session. The
    // command then finds a record that is not being edited, which is code 8, instead of finding
    // none, which is code 1.
    if (C.Setup == Viewing) {
      RS = &OpenForEdit(1, 2, 1);
      RS->Cancel();
    }
    Address(2, 1, 0, C.Row);
    std::string FreshText = C.Fresh;
    // One less than the current token is still a well-formed number, so it passes the format check
    // and fails only the comparison: with a token of 7, "7" is good and "6" is stale. Without a
    // record set the text stays empty, which only the cancel case uses, and cancel takes no
    // fields.
    if (RS && FreshText.empty())
      FreshText = std::to_string(C.GoodToken ? RS->Fresh : RS->Fresh - 1);
    TStringList Fields = std::string(C.Command) == "fieldchange"
                             ? Post({"f201=Changed", "fresh=" + FreshText})
                             : Post({"fresh=" + FreshText});
    THtmlShow H;
    H.Session = &S();
    std::string Reply;
    const std::string Cmd = C.Command;
    if (Cmd == "fieldchange") H.ChangeField(Reply, Fields);
    if (Cmd == "post") H.PostRecord(Reply, Fields, 0, false);
    if (Cmd == "del") H.DeleteRecord(Reply, &Fields);
    if (Cmd == "cancel") H.CancelRecord(Reply);
    EXPECT_EQ(H.Code, stJsonError) << C.Name;
    EXPECT_EQ(ErrorOf(Reply).value("code", 0), C.Code) << C.Name << ": " << Reply;
  }
}

// A sub-form row command while the page addresses another row of it.
TEST_F(RecordCommands, RowCommandsNeedTheAddressedRow) {
  TSsRecordSet& RS = OpenForEdit(1, 2, 1);
  TSsRecordSet* Rows = RS.Forms().FindForm(3);
  ASSERT_NE(Rows, nullptr);
  ASSERT_EQ(Rows->GetRecId(), 1);
  // A fixed token lets the posts below use literal text: 77 matches and 76 is stale.
  Rows->Fresh = 77;
  // The sub-form's record set stands on row 1 while the address names row 2. That mismatch is what
  // code 4 reports.
  Address(2, 1, 3, 2);
  THtmlShow H;
  H.Session = &S();
  std::string Reply;
  H.PostRecord(Reply, Post({"fresh=77"}), 0, false);
  EXPECT_EQ(ErrorOf(Reply).value("code", 0), 4) << "post: " << Reply;
  // Cancel is given no token, so here only the row can be refused.
  H.CancelRecord(Reply);
  EXPECT_EQ(ErrorOf(Reply).value("code", 0), 4) << "cancel: " << Reply;
  // Both the token and the row are wrong now. Answering 9 instead of 4 shows which of the two is
  // checked first.
  H.PostRecord(Reply, Post({"fresh=76"}), 0, false);
  EXPECT_EQ(ErrorOf(Reply).value("code", 0), 9) << "the token comes before the row: " << Reply;
}

// Names the form cannot accept are refused with code 99. A well-formed name whose id matches no
// component is different: it is passed over with stJsonOk and an empty reply, so the page has
// nothing to update.
TEST_F(RecordCommands, FieldChangeRefusesWhatThePageDoesNotOffer) {
  const struct {
    const char* Name;
    int32_t Role;
    std::string Field;
    int Status;
    int Code; // 0: no error
  } Cases[] = {
      {"clerk's hidden credit limit", 2, "f205=9", stJsonError, 99},
      {"not f and digits", 1, "x201=a", stJsonError, 99},
      {"f without digits", 1, "f=a", stJsonError, 99},
      {"image field", 1, "f207=/etc/passwd", stJsonError, 99},
      {"no such component", 1, "f99999=a", stJsonOk, 0},
  };
  for (const auto& C : Cases) {
    S().FormRecordSets().Clear();
    TSsRecordSet& RS = OpenForEdit(C.Role, 2, 1);
    THtmlShow H;
    H.Session = &S();
    std::string Reply;
    H.ChangeField(Reply, Post({C.Field, Fresh(RS)}));
    EXPECT_EQ(H.Code, C.Status) << C.Name << ": " << Reply;
    // An empty reply is not JSON and ErrorOf(...).value would throw on it, so the case without an
    // error compares the text itself.
    if (C.Code)
      EXPECT_EQ(ErrorOf(Reply).value("code", 0), C.Code) << C.Name << ": " << Reply;
    else
      EXPECT_EQ(Reply, "") << C.Name;
  }
}

// Text that is no value of a typed field is refused, and the record keeps
// what it held: storing Null would silently clear it.
TEST_F(RecordCommands, FieldChangeRefusesTextThatIsNoValue) {
  const struct {
    const char* Name;
    std::string Field, Column;
  } Cases[] = {
      {"letters in a number", "f205=12abc", "f205"},
      {"a word for a date", "f202=tomorrow", "f202"},
      {"no such day", "f202=31.02.2021", "f202"},
      {"not a number", "f205=nan", "f205"},
      {"infinite", "f205=inf", "f205"},
      {"too many digits to keep", "f205=1e300", "f205"},
      {"a word for a check box", "f204=maybe", "f204"},
      {"a word for a lookup key", "f206=north", "f206"},
      {"markup for a date", "f202=<img src=x onerror=alert(1)>", "f202"},
  };
  for (const auto& C : Cases) {
    S().FormRecordSets().Clear();
    TSsRecordSet& RS = OpenForEdit(1, 2, 1);
    // A copy taken before the command, to compare with what the record holds afterwards.
    const Variant Before = RS.Data().FieldByName(C.Column).Value();
    // The column must start with a value. Were it Null already, a command that wrongly cleared it
    // would look as if it had changed nothing.
    ASSERT_FALSE(Before.IsNull()) << C.Name;
    THtmlShow H;
    H.Session = &S();
    std::string Reply;
    H.ChangeField(Reply, Post({C.Field, Fresh(RS)}));
    EXPECT_EQ(H.Code, stJsonError) << C.Name << ": " << Reply;
    EXPECT_EQ(ErrorOf(Reply).value("code", 0), 99) << C.Name << ": " << Reply;
    // The page shows the error as HTML: what was typed goes in as text.
    EXPECT_EQ(ErrorOf(Reply).value("error", "").find('<'), std::string::npos) << C.Name;
    EXPECT_EQ(RS.Data().FieldByName(C.Column).Value().AsString(), Before.AsString()) << C.Name;
  }
}

// Both cases change the same record set one after the other, without a cancel between them, so
// each change needs the token as it stands by then.
TEST_F(RecordCommands, FieldChangeAnswersThePageUpdate) {
  TSsRecordSet& RS = OpenForEdit(1, 2, 1);
  const struct {
    const char* Name;
    std::string Field;
    std::string Id, Value;
  } Cases[] = {
      {"name", "f201=Corner Shop", "f201", "Corner Shop"},
      {"grouped number", "f205=1 234,50", "f205", "1 234,50"},
  };
  for (const auto& C : Cases) {
    THtmlShow H;
    H.Session = &S();
    std::string Reply;
    H.ChangeField(Reply, Post({C.Field, Fresh(RS)}));
    ASSERT_EQ(H.Code, stJsonOk) << C.Name << ": " << Reply;
    json J = json::parse(Reply);
    // The parsed object sorts its keys: the order is checked on the text.
    EXPECT_LT(Reply.find("\"fields\""), Reply.find("\"images\"")) << C.Name;
    EXPECT_LT(Reply.find("\"pivots\""), Reply.find("\"errors\"")) << C.Name;
    bool Found = false;
    // The entry is looked up by its element id, so the test does not depend on its position or on
    // what else the update lists.
    for (const auto& F : J["fields"])
      if (F["field"] == C.Id) {
        Found = true;
        EXPECT_EQ(F["value"], C.Value) << C.Name;
      }
    EXPECT_TRUE(Found) << C.Name << ": " << Reply;
  }
  // The page gets the number back as display text, "1 234,50", while the record holds a plain
  // number that reads "1234,5": the group space and the trailing zero belong to the display only.
  EXPECT_EQ(RS.Data().FieldByName("f205").Value().AsString(), "1234,5");
}

TEST_F(RecordCommands, PageUpdateOfNoChangeAndOfNavigation) {
  TSsRecordSet& RS = OpenForEdit(1, 2, 1);
  // Drops whatever opening the record has marked as changed, so that the update has nothing to
  // report.
  RS.ClearChanges();
  THtmlShow H;
  H.Session = &S();
  H.RecordSet = &RS;
  std::string Json;
  BuildFormReply(H, Json, false);
  // Comparing the whole text also fixes that empty lists are sent, not left out, and in which
  // order they come.
  EXPECT_EQ(Json, "{\"fields\":[],\"images\":[],\"labels\":[],\"props\":[],\"tables\":[],"
                  "\"queries\":[],\"pivots\":[],\"errors\":[]}");

  // The page was rendered for another state: reload it in place.
  RS.ShownState = int32_t(dsBrowse);
  RS.DocUrl = "/cache/x.docx";
  BuildFormReply(H, Json, false);
  EXPECT_EQ(Json, "{\"gotoUrl\":\"?fm=2&rec=1\",\"gotoOption\":1,\"docUrl\":\"/cache/x.docx\"}");
  // Both are emptied so that neither can bring a navigation into the next reply; what remains to
  // be tested is the flag passed as true.
  RS.GotoUrl.clear();
  RS.DocUrl.clear();
  // ... unless the caller asks for none.
  BuildFormReply(H, Json, true);
  // rfind with position 0 matches only at the very start, so this is a "starts with" check; the
  // same form is used further down.
  EXPECT_EQ(Json.rfind("{\"fields\":", 0), 0u) << Json;

  // An empty dataset goes back, and a top-level record set goes with it.
  RS.Cancel();
  // No record has this id, so the dataset comes up empty.
  RS.OpenRecord(99999);
  // The option set here comes out as gotoOption 2; the reload above was sent with 1.
  RS.GotoOption = gtoNewTab;
  BuildFormReply(H, Json, false);
  EXPECT_EQ(Json, "{\"gotoUrl\":\"back\",\"gotoOption\":2}");
  // The record set has left the session and H.RecordSet was reset along with it. RS still names
  // the old object, so it must not be used from here on.
  EXPECT_EQ(H.RecordSet, nullptr);
  EXPECT_EQ(S().FormRecordSets().Count(), 0);
}

// A changed sub-form sends its grid's table, which the browser puts inside
// the grid's box.
TEST_F(RecordCommands, PageUpdateCarriesTheTableOfAChangedSubForm) {
  TSsRecordSet& RS = OpenForEdit(1, 2, 1);
  RS.ClearChanges();
  TSsRecordSet* Orders = RS.Forms().FindForm(3);
  ASSERT_NE(Orders, nullptr);
  // Marks the sub-form as changed by hand. As the changes were cleared just before, it must be the
  // only table in the update, addressed as "t3" after form id 3.
  RS.ChangedForms.AddUnique(Orders);
  THtmlShow H;
  H.Session = &S();
  H.RecordSet = &RS;
  std::string Json;
  BuildFormReply(H, Json, false);
  json J = json::parse(Json);
  ASSERT_EQ(J["tables"].size(), 1u) << Json;
  EXPECT_EQ(J["tables"][0]["table"], "t3");
  const std::string Html = J["tables"][0]["html"];
  // The html has to start with the table itself. If it carried the surrounding div too, putting it
  // inside the box would nest a second element with the id t3.
  EXPECT_EQ(Html.rfind("<table class=grid3 ", 0), 0u) << Html;
  EXPECT_EQ(Html.find("<div id=t3"), std::string::npos) << "the box stays the page's own";
}

// What the role does not see stays out of an update, even when a change
// recomputed it; what it sees is addressed by its element id.
TEST_F(RecordCommands, PageUpdateLeavesOutWhatTheRoleDoesNotSee) {
  const struct {
    const char* Name;
    int32_t Role;
    bool CreditLimit;
  } Cases[] = {{"admin", 1, true}, {"clerk", 2, false}};
  for (const auto& C : Cases) {
    S().FormRecordSets().Clear();
    TSsRecordSet& RS = OpenForEdit(C.Role, 2, 1);
    TkxForm& Form = *RS.OwnForm();
    // Sets the value on the record set directly. Through ChangeField the clerk's change to f205
    // would be refused with code 99 and there would be nothing to leave out.
    RS.ChangeFieldValue(*Form.FindById(205), Variant(4000.0));
    // The credit limit is now changed both as a value and as a property, so the search for "f205"
    // below covers both parts of the update.
    RS.ChangedProps.AddProp(dynamic_cast<TkxControl*>(Form.FindById(205)), "visible");
    RS.ChangedProps.AddProp(dynamic_cast<TkxControl*>(Form.FindById(201)), "color");
    THtmlShow H;
    H.Session = &S();
    H.RecordSet = &RS;
    std::string Json;
    BuildFormReply(H, Json, false);
    EXPECT_EQ(Json.find("\"f205\"") != std::string::npos, C.CreditLimit) << C.Name << ": " << Json;
    // f201 is visible to both roles. Finding it shows that the clerk's update is filtered and not
    // simply empty.
    EXPECT_NE(Json.find("{\"name\":\"f201\",\"type\":\"TkxEdit\",\"prop\":\"color\","),
              std::string::npos)
        << C.Name << ": " << Json;
    RS.Cancel();
  }
}

// The reload goes to the record set's own form, also when another form
// carries the same caption, and to the row URL for a sub-form row.
TEST_F(RecordCommands, PageUpdateReloadsTheRightForm) {
  TSsRecordSet& RS = OpenForEdit(1, 2, 1);
  RS.OwnForm()->FormCaption = "Products";
  // The record is in edit state, so a shown state of insert is a mismatch and calls for a reload.
  RS.ShownState = int32_t(dsInsert);
  THtmlShow H;
  H.Session = &S();
  H.RecordSet = &RS;
  std::string Json;
  BuildFormReply(H, Json, false);
  EXPECT_EQ(Json, "{\"gotoUrl\":\"?fm=2&rec=1\",\"gotoOption\":1}");

  TSsRecordSet* Rows = RS.Forms().FindForm(3);
  ASSERT_NE(Rows, nullptr);
  ASSERT_FALSE(Rows->Data().IsEmpty());
  Address(2, 1, 3, int32_t(Rows->GetRecId()));
  // The state is made to agree, so that the differing record id on the next line is the only
  // reason left to reload.
  Rows->ShownState = int32_t(Rows->Data().State());
  Rows->ShownRecId = Rows->GetRecId() + 1;
  H.RecordSet = Rows;
  BuildFormReply(H, Json, false);
  // With the sub-form on row 1 the address is "?fm=2&rec=1&tbl=3&row=1": the parent's form and
  // record first, then the sub-form and its row.
  EXPECT_EQ(Json, "{\"gotoUrl\":\"?fm=2&rec=1&tbl=3&row=" + std::to_string(Rows->GetRecId()) +
                      "\",\"gotoOption\":1}");
  EXPECT_EQ(S().FormRecordSets().Count(), 1) << "a sub-form's navigation keeps its record set";
}

TEST_F(RecordCommands, CancelClosesTheRecordWithoutAToken) {
  TSsRecordSet& RS = OpenForEdit(1, 2, 2);
  THtmlShow H;
  H.Session = &S();
  std::string Reply;
  H.ChangeField(Reply, Post({"f201=Never saved", Fresh(RS)}));
  ASSERT_EQ(H.Code, stJsonOk) << Reply;
  // CancelRecord gets no fields and finds the record by the session's address alone. It closes the
  // record set, so RS must not be used after the call.
  Address(2, 2);
  H.CancelRecord(Reply);
  EXPECT_EQ(H.Code, stJsonOk) << Reply;
  EXPECT_EQ(Reply, "");
  EXPECT_EQ(S().FormRecordSets().Count(), 0);
  // The new name was held only in the record set; the row in the database never received it.
  EXPECT_EQ(Demo->Query("select f201 from t2 where id = 2"), "Harbour Bakery");
}

TEST_F(RecordCommands, FormListCommandsRefuseBadRequests) {
  const struct {
    const char* Name;
    int32_t Role;
    std::string Id;
    int Status;
    // The whole message, compared for equality. The deletions below give only a part of theirs and
    // search for it.
    std::string Error;
  } Adds[] = {
      {"id not a number", 1, "2x", stJsonError, "Invalid form id."},
      {"no such form", 1, "99", stJsonError, "Form not found."},
      {"a sub-form", 1, "3", stJsonError, "Form not found."},
      {"clerk may not add products", 2, "4", stJsonError, "Access denied."},
  };
  for (const auto& C : Adds) {
    S().RoleId = C.Role;
    THtmlShow H;
    H.Session = &S();
    std::string Reply;
    H.AddFormRecord(Reply, Post({"id=" + C.Id}));
    EXPECT_EQ(H.Code, C.Status) << C.Name;
    EXPECT_EQ(ErrorOf(Reply).value("error", ""), C.Error) << C.Name << ": " << Reply;
    // A refused request must not leave a half-started record in the session.
    EXPECT_EQ(S().FormRecordSets().Count(), 0) << C.Name;
  }
  const struct {
    const char* Name;
    int32_t Role, FormId, RecId;
    std::string Error;
  } Dels[] = {
      {"no such record", 1, 2, 99999, "Record not found"},
      {"no such form", 1, 99, 1, "Form not found."},
      {"a sub-form", 1, 3, 1, "Form not found."},
      {"clerk may not delete", 2, 2, 1, "have been restricted"},
  };
  for (const auto& C : Dels) {
    S().RoleId = C.Role;
    Address(C.FormId, C.RecId);
    THtmlShow H;
    H.Session = &S();
    std::string Reply;
    H.DeleteFormRecord(Reply);
    EXPECT_EQ(H.Code, stJsonError) << C.Name;
    EXPECT_NE(ErrorOf(Reply).value("error", "").find(C.Error), std::string::npos)
        << C.Name << ": " << Reply;
    EXPECT_EQ(S().FormRecordSets().Count(), 0) << C.Name;
  }
}

TEST_F(RecordCommands, FormAddStartsANewRecordThePageFinds) {
  THtmlShow H;
  H.Session = &S();
  std::string Reply;
  H.AddFormRecord(Reply, Post({"id=2"}));
  ASSERT_EQ(H.Code, stJsonOk) << Reply;
  ASSERT_NE(H.RecordSet, nullptr);
  EXPECT_EQ(H.RecordSet->Data().State(), dsInsert);
  // The reply to an add is a bare address, not JSON. The new record has an id before it is saved,
  // and the page uses that id to find it.
  EXPECT_EQ(Reply, "?fm=2&rec=" + std::to_string(H.RecordSet->GetRecId()));
  EXPECT_GT(H.RecordSet->GetRecId(), 3);
  Address(2, int32_t(H.RecordSet->GetRecId()));
  // A second THtmlShow on the same session stands for the browser following the address in a
  // request of its own.
  THtmlShow Page;
  Page.Session = &S();
  std::string Html;
  Page.ShowEditForm(Html);
  EXPECT_EQ(Page.Code, 200) << Html;
  EXPECT_NE(Html.find("data-state=insert"), std::string::npos);
  // Still one: the page took up the record set that the add had started and did not open another.
  EXPECT_EQ(S().FormRecordSets().Count(), 1);
}

// A refused save answers the update with the errors and keeps the record
// being edited; the save after the fix closes the record set, writes the
// row and lists the record among the form's recent edits.
TEST_F(RecordCommands, PostAnswersTheErrorsThenSaves) {
  TSsRecordSet& RS = OpenForEdit(1, 2, 2);
  const TkxForm& Design = Demo->Design(2);
  const struct {
    const char* Name;
    std::string Field;
    std::string Error;
    int32_t FieldId;
  } Refusals[] = {
      {"empty name", "f201=", "Name", 201},
      {"negative credit limit", "f205=-5", "Credit limit must not be negative", 205},
  };
  for (const auto& C : Refusals) {
    THtmlShow H;
    H.Session = &S();
    std::string Reply;
    // The cases share one record set, and the first one left the name empty. Without a name put
    // back here, the post would answer two errors and the check for exactly one would fail.
    if (C.FieldId == 205) {
      H.ChangeField(Reply, Post({"f201=Harbour Bakery & Co", Fresh(RS)}));
      ASSERT_EQ(H.Code, stJsonOk) << C.Name << ": " << Reply;
    }
    // The change itself is accepted even when the value breaks a rule of the record; the refusal
    // comes only from PostRecord.
    H.ChangeField(Reply, Post({C.Field, Fresh(RS)}));
    ASSERT_EQ(H.Code, stJsonOk) << C.Name << ": " << Reply;
    Address(2, 2);
    H.PostRecord(Reply, Post({Fresh(RS)}), 0, false);
    EXPECT_EQ(H.Code, stRecordInvalid) << C.Name << ": " << Reply;
    json J = json::parse(Reply, nullptr, false);
    ASSERT_TRUE(J.is_object()) << C.Name << ": " << Reply;
    ASSERT_EQ(J["errors"].size(), 1u) << C.Name << ": " << Reply;
    EXPECT_NE(J["errors"][0]["msg"].get<std::string>().find(C.Error), std::string::npos)
        << C.Name << ": " << Reply;
    EXPECT_EQ(J["errors"][0]["id"], C.FieldId) << C.Name;
    // The very same object must still be there, since the page goes on editing it and its unsaved
    // values.
    ASSERT_EQ(S().FindRecordSet(2, 2, 0), &RS) << C.Name << ": the record set stays";
    EXPECT_TRUE(RS.IsEditing()) << C.Name;
    EXPECT_EQ(Demo->Query("select f201 from t2 where id = 2"), "Harbour Bakery") << C.Name;
  }
  THtmlShow H;
  H.Session = &S();
  std::string Reply;
  H.ChangeField(Reply, Post({"f205=1 500,25", Fresh(RS)}));
  ASSERT_EQ(H.Code, stJsonOk) << Reply;
  H.PostRecord(Reply, Post({Fresh(RS)}), 0, false);
  EXPECT_EQ(H.Code, stJsonOk) << Reply;
  EXPECT_EQ(Reply, "");
  // The save closed the record set, so RS must not be used after this.
  EXPECT_EQ(S().FindRecordSet(2, 2, 0), nullptr);
  EXPECT_EQ(Demo->Query("select f201 from t2 where id = 2"), "Harbour Bakery & Co");
  // Compared as a whole number of hundredths, 1500.25 * 100 = 150025, so the check does not depend
  // on how the database writes a decimal fraction.
  EXPECT_EQ(Demo->Query("select cast(f205 * 100 as integer) from t2 where id = 2"), "150025");
  // The latest edit is the last entry, and its text begins with the record's name.
  const TStringList& Last = S().GetFormData(Design).LastEdits;
  ASSERT_GT(Last.Count(), 0);
  EXPECT_EQ(Last.Strings(Last.Count() - 1).rfind("Harbour Bakery & Co", 0), 0u)
      << Last.Strings(Last.Count() - 1);
  // The save is final and no cancel can undo it. The row is put back by hand because other tests
  // expect record 2 to be named "Harbour Bakery".
  Demo->Exec("update t2 set f201 = 'Harbour Bakery', f205 = 1200 where id = 2");
}

// What a deletion refuses, and that a refused one leaves the row.
TEST_F(RecordCommands, DeleteRefusals) {
  // Points at the live right of role 1 on form 3, the orders, not at a copy. A change made through
  // it holds for the whole session until it is set back.
  TkxFormRight* OrderRights = nullptr;
  for (int I = 0; I < S().GetUserMan().Roles.Count(); ++I)
    if (S().GetUserMan().Roles.Items(I)->Id == 1)
      OrderRights = S().GetUserMan().Roles.Items(I)->FormRights.FindRight(3);
  ASSERT_NE(OrderRights, nullptr);
  const struct {
    const char* Name;
    int32_t Role, FormId, RecId;
    bool OrdersDeletable;
    // Code 2 means another record still refers to this one, 3 that its sub-form rows may not be
    // deleted by the role, and 99 that the role may not delete the record at all.
    int Code;
    const char* Table;
  } Cases[] = {
      {"a city a customer lives in", 1, 1, 3, true, 2, "t1"},
      {"orders the role may not delete", 1, 2, 1, false, 3, "t2"},
      {"the clerk deletes no customer", 2, 2, 1, true, 99, "t2"},
  };
  for (const auto& C : Cases) {
    S().FormRecordSets().Clear();
    OrderRights->Deleting = C.OrdersDeletable;
    TSsRecordSet& RS = OpenForEdit(C.Role, C.FormId, C.RecId);
    THtmlShow H;
    H.Session = &S();
    std::string Reply;
    const TStringList Fields = Post({Fresh(RS)});
    H.DeleteRecord(Reply, &Fields);
    // Set back directly after the command and before the checks, so that neither the next case nor
    // a later test meets the withdrawn right.
    OrderRights->Deleting = true;
    EXPECT_EQ(H.Code, stJsonError) << C.Name;
    EXPECT_EQ(ErrorOf(Reply).value("code", 0), C.Code) << C.Name << ": " << Reply;
    EXPECT_EQ(Demo->Query(std::string("select count(*) from ") + C.Table +
                          " where id = " + std::to_string(C.RecId)),
              "1")
        << C.Name;
  }
}

// A message box waiting for its answer goes first in the update.
TEST_F(RecordCommands, APendingMessageBoxComesBeforeTheFields) {
  TSsRecordSet& RS = OpenForEdit(1, 2, 1);
  // As a form module does: the message comes from the change itself.
  RS.OwnForm()->OnFieldChange = [&](TkxComponent*, TkxComponent*, const std::string&) {
    // The box stays pending on the record set until the reply of the same command picks it up. The
    // text is escaped on the way: "<name>" reaches the page as "&lt;name&gt;".
    RS.ShowMessage("Note", "Check the <name>", mtInformation, TMsgDlgButtons{mbOK});
  };
  THtmlShow H;
  H.Session = &S();
  std::string Reply;
  H.ChangeField(Reply, Post({"f201=Corner Shop", Fresh(RS)}));
  ASSERT_EQ(H.Code, stJsonOk) << Reply;
  EXPECT_EQ(Reply.rfind("{\"msgInfo\":{", 0), 0u) << Reply;
  EXPECT_LT(Reply.find("\"msgInfo\""), Reply.find("\"fields\"")) << Reply;
  json J = json::parse(Reply);
  EXPECT_EQ(J["msgInfo"]["msg"], "Check the &lt;name&gt;");
  EXPECT_EQ(J["msgInfo"]["buttons"], json::array({"ok"}));
}

// The list's delete icon: a record no page holds opens, goes, and leaves
// no record set behind.
TEST_F(RecordCommands, FormDelDeletesARecordOfTheList) {
  // Written straight to the table, so the session has no record set for it and the command has to
  // open the record itself.
  Demo->Exec("insert into t2 (id, f201, f204) values (1000, 'Pop-up Stand', 1)");
  Address(2, 1000);
  THtmlShow H;
  H.Session = &S();
  std::string Reply;
  H.DeleteFormRecord(Reply);
  EXPECT_EQ(H.Code, stJsonOk) << Reply;
  EXPECT_EQ(Reply, "");
  EXPECT_EQ(Demo->Query("select count(*) from t2 where id = 1000"), "0");
  EXPECT_EQ(S().FormRecordSets().Count(), 0);
  // Does nothing after a successful deletion. If the command failed, the EXPECT checks let the
  // test run on to here, and the extra customer is still removed for the tests that follow.
  Demo->Exec("delete from t2 where id = 1000");
}

// A refused delete from the list leaves no record set behind that only
// the delete opened: the record page would take it up later as it found
// it, without its sub-form rows.
TEST_F(RecordCommands, FormDelRefusedLeavesNoRecordSet) {
  const struct {
    const char* Name;
    int32_t FormId, RecId;
    int Code;
  } Cases[] = {
      {"a city a customer lives in", 1, 3, 2},
      {"no such record", 2, 99999, 99},
  };
  for (const auto& C : Cases) {
    // Starting from an empty list, a count of 0 afterwards proves that the command removed
    // whatever it opened itself.
    S().FormRecordSets().Clear();
    Address(C.FormId, C.RecId);
    THtmlShow H;
    H.Session = &S();
    std::string Reply;
    H.DeleteFormRecord(Reply);
    EXPECT_EQ(ErrorOf(Reply).value("code", 0), C.Code) << C.Name << ": " << Reply;
    EXPECT_EQ(S().FormRecordSets().Count(), 0) << C.Name;
  }
}

} // namespace
} // namespace kx::test
