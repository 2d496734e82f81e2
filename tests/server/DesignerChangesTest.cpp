// A designer changes a table beside sessions that keep statements, on the
// embedded engine and on a private Firebird server. A save after a change
// without a new design stamp writes the table as it is now: a column added
// since keeps its value, a trigger created since runs, a column dropped
// since is refused with the database's error and nothing is stored, and a
// new record gets the default of a column added since. A change committed
// with a new stamp reaches every session's next page, also a session that
// read the table while the change was on its way to the commit.
#include "DatabaseServers.h"
#include "SessionFixture.h"
#include "TextChecks.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace kxtest {
namespace {

// --- saves after a change the stamp does not tell ---

struct TSaveCase {
  const char* Name;
  // Each save adds a new customer (its insert) rather than changing
  // customer 5 (its update).
  bool NewRecord;
  // The field the first and the second save change besides the name
  // ("f205=3000"; "" none).
  const char* FirstChange;
  const char* SecondChange;
  const char* Ddl;  // the designer's, committed between the two saves
  const char* Then; // the designer's next statement, committed ("": none)
  // Of the second save's record: a column read back, and its value; for a
  // refused save, what the log's line of its error names.
  const char* Column;
  const char* Expected;
  bool Refused;
};

void PrintTo(const TSaveCase& C, std::ostream* Out) {
  *Out << C.Name;
}

// Each case on both engines, named by the engine and the case.
template <class TCase>
using TOnEngine = std::tuple<TEngine, TCase>;

template <class TCase>
std::string CaseName(const ::testing::TestParamInfo<TOnEngine<TCase>>& Info) {
  return std::string(std::get<0>(Info.param) == TEngine::Embedded ? "Embedded" : "Server") +
         std::get<1>(Info.param).Name;
}

class DatabaseServerDesignerSaves : public TDatabaseServerSuite<TOnEngine<TSaveCase>> {};

// Saves a customer's name (and the field Change) through its record page:
// customer Rec, or a new one when Rec is 0. The reply of the save; Rec is
// then the record's id.
THttpReply SaveCustomer(TBrowser& B, int& Rec, const std::string& Name, const std::string& Change) {
  if (Rec == 0) {
    const THttpReply Added = B.Post("/demo/?formadd", "id=2");
    if (Added.Status != 222 || Added.Body.rfind("?fm=2&rec=", 0) != 0) return Added;
    Rec = std::stoi(Added.Body.substr(10));
  }
  TCustomerEdit Edit{B, Rec, ""};
  const THttpReply Page = Edit.Open();
  if (Page.Status != 200) return Page;
  for (const std::string& Field : {"f201=" + Name, Change}) {
    if (Field.empty()) continue;
    const THttpReply Changed = Edit.Change(Field);
    if (Changed.Status != 222) return Changed;
  }
  return Edit.Save();
}

// The session keeps the statements of its first save's page for a minute;
// the designer changes the customers' table (t2) and commits, the design's
// stamp unchanged; the session's second save comes within that minute.
TEST_P(DatabaseServerDesignerSaves, WriteTheTableAsItIsNow) {
  const auto& [Engine, C] = GetParam();
  const std::string Stem = std::string("designer-saves-") + C.Name;
  const TCaseDatabase Db = DatabaseOn(Engine, BuildDemoDatabase(Stem), "designer-saves");
  TInProcessServer Web(Stem, Db.Section(), "KeptStatementTime=60\n");
  TBrowser A(Web.Port());
  ASSERT_EQ(LogInToDemo(A), "?fm=2");
  int First = C.NewRecord ? 0 : 5;
  const THttpReply FirstSave = SaveCustomer(A, First, "First save", C.FirstChange);
  ASSERT_EQ(FirstSave.Status, 222) << FirstSave.Body;

  TDesigner D(Db);
  D.RunAndCommit(C.Ddl);
  if (*C.Then) D.RunAndCommit(C.Then);

  int Second = C.NewRecord ? 0 : 5;
  const THttpReply SecondSave = SaveCustomer(A, Second, "Second save", C.SecondChange);
  const std::string Id = std::to_string(Second);
  if (C.Refused) {
    EXPECT_EQ(SecondSave.Status, 223) << "refused, not saved: " << SecondSave.Body;
    EXPECT_TRUE(Has(Web.Folder().Log(), C.Expected)) << C.Expected << " in " << Web.Folder().Log();
    EXPECT_EQ(D.Value("select f201 from t2 where id = " + Id), "First save") << "nothing stored";
    return;
  }
  ASSERT_EQ(SecondSave.Status, 222) << SecondSave.Body;
  EXPECT_EQ(D.Value(std::string("select ") + C.Column + " from t2 where id = " + Id), C.Expected);
  if (C.NewRecord) {
    EXPECT_NE(Second, First);
    EXPECT_EQ(D.Value("select f201 from t2 where id = " + Id), "Second save");
  }
}

constexpr const char* AddColumn = "alter table t2 add aw1 varchar(10)";
constexpr const char* FillColumn = "update t2 set aw1 = 'VAL'";
constexpr const char* CreateTrigger = "create trigger t2_designer for t2 before update as "
                                      "begin new.f201 = 'T-' || new.f201; end";
constexpr const char* DropLimit = "alter table t2 drop f205";
constexpr const char* AddWithDefault = "alter table t2 add aw2 varchar(10) default 'DFLT'";

const TSaveCase SaveCases[] = {
    {"AddedColumnKeepsItsValue", false, "", "", AddColumn, FillColumn, "aw1", "VAL", false},
    {"CreatedTriggerRuns", false, "", "", CreateTrigger, "", "f201", "T-Second save", false},
    {"DroppedColumnIsRefused", false, "f205=3000", "f205=4000", DropLimit, "", "", "Column unknown",
     true},
    {"NewRecordGetsTheAddedDefault", true, "", "", AddWithDefault, "", "aw2", "DFLT", false},
};

INSTANTIATE_TEST_SUITE_P(, DatabaseServerDesignerSaves,
                         ::testing::Combine(::testing::Values(TEngine::Embedded, TEngine::Server),
                                            ::testing::ValuesIn(SaveCases)),
                         CaseName<TSaveCase>);

// --- a change committed with a new stamp ---

struct TDefinitionCase {
  const char* Name;
  int KeptTime; // the web server's KeptStatementTime, seconds
  const char* Ddl;
};

void PrintTo(const TDefinitionCase& C, std::ostream* Out) {
  *Out << C.Name;
}

class DatabaseServerCommittedDefinition : public TDatabaseServerSuite<TOnEngine<TDefinitionCase>> {
};

// Sessions browse the products; the designer changes the column their list
// shows (f403) and the design's stamp in one transaction. Before it commits
// every session opens a product's record page, which reads the products'
// table as committed then; the engine had heard of the change as it ran and
// took the old definition again for that attachment. After the commit every
// session's next list page is the one the table now gives: an error page
// naming the column the session's design still asks for, never the list
// with the column's old values.
TEST_P(DatabaseServerCommittedDefinition, ReachesEverySessionsNextPage) {
  const auto& [Engine, C] = GetParam();
  const std::string Stem = std::string("committed-definition-") + C.Name;
  const TCaseDatabase Db = DatabaseOn(Engine, BuildDemoDatabase(Stem), "committed-definition");
  TInProcessServer Web(Stem, Db.Section(),
                       "KeptStatementTime=" + std::to_string(C.KeptTime) + "\n");
  const std::string List = "/demo/?fm=4", Record = "/demo/?fm=4&rec=1";
  std::vector<std::unique_ptr<TBrowser>> Sessions;
  for (int I = 0; I < 4; ++I) {
    Sessions.push_back(std::make_unique<TBrowser>(Web.Port()));
    ASSERT_EQ(LogInToDemo(*Sessions.back()), "?fm=2");
    const THttpReply Page = Sessions.back()->Get(List);
    ASSERT_TRUE(Has(Page.Body, "Espresso beans 1 kg")) << Page.Body;
  }

  TDesigner D(Db);
  D.Run(C.Ddl);
  D.Run("update kx_main set lastmodified = lastmodified + 1");
  for (auto& B : Sessions) {
    const THttpReply Page = B->Get(Record);
    ASSERT_EQ(Page.Status, 200) << "the table as committed: " << Page.Body;
  }
  D.Commit();

  for (size_t I = 0; I < Sessions.size(); ++I) {
    const THttpReply Next = Sessions[I]->Get(List);
    EXPECT_EQ(Next.Status, 99) << "session " << I << ": " << Next.Body.substr(0, 300);
    EXPECT_TRUE(Has(Next.Body, "Database error")) << "session " << I;
    EXPECT_FALSE(Has(Next.Body, "Espresso beans 1 kg")) << "session " << I << ": the old column";
  }
  EXPECT_TRUE(Has(Web.Folder().Log(), "Column unknown")) << Web.Folder().Log();
}

constexpr const char* RenameUnit = "alter table t4 alter column f403 to f403_unit";
constexpr const char* DropUnit = "alter table t4 drop f403";

const TDefinitionCase DefinitionCases[] = {
    {"RenameNothingKept", 0, RenameUnit},
    {"DropNothingKept", 0, DropUnit},
    {"RenameKept", 60, RenameUnit},
};

INSTANTIATE_TEST_SUITE_P(, DatabaseServerCommittedDefinition,
                         ::testing::Combine(::testing::Values(TEngine::Embedded, TEngine::Server),
                                            ::testing::ValuesIn(DefinitionCases)),
                         CaseName<TDefinitionCase>);

} // namespace
} // namespace kxtest
