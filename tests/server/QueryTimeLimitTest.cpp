// One request's database time is bounded: a statement that runs past
// [Server] QueryTimeLimit is cancelled, the user reads why, and the
// session serves its next page.
#include "SessionFixture.h"

#include "TextChecks.h"
#include "data/DBEngine.h"
#include "data/SqlPorts.h"
#include "sql/SqlServices.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

namespace kxtest {
namespace {

// A report of the tests' own whose SQL counts the rows of a four-fold
// cross join of the system's type list: billions of rows, hours of a core.
void AddSlowReport(const std::string& Design) {
  std::ofstream(Design + "/reports/7-endless.xml") << R"(<?xml version="1.0" encoding="UTF-8"?>
<reportdata id="7" name="Endless" sortorder="" kind="1" datefield="-1" first="0" filter="" sql="select count(*) as n from rdb$types a, rdb$types b, rdb$types c, rdb$types d" sqlmode="1" version="1">
  <sources/>
  <sqlfields><sqlfield name="Count" field="n" tp="2" format=""/></sqlfields>
  <calcfields/>
  <grid><columns><column caption="Count" width="100" fieldname="n" index="0" visible="1"/></columns></grid>
</reportdata>
)";
}

class QueryTimeLimit : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    kx::SetSqlServices(&kx::SqlDialectServices()); // as start-up installs it
    const std::string Db = BuildDemoDatabase("query-time", true, [](const std::string& Design) {
      AddSlowReport(Design);
      AddProductsListColumn(Design);
    });
    {
      kx::TDBEngine E;
      E.SetDatabase(Db);
      E.Connect();
      // The products' list computes its column by counting that cross join,
      // for every row it lists.
      E.Execute("alter table t4 drop f499");
      E.Execute("alter table t4 add f499 computed by ((select count(*) from rdb$types a, "
                "rdb$types b, rdb$types c, rdb$types d))");
      E.Disconnect();
    }
    Server =
        new TInProcessServer("query-time", "[demo]\nDatabase=" + Db + "\n", "QueryTimeLimit=1\n");
  }
  static void TearDownTestSuite() {
    delete Server;
    Server = nullptr;
    kx::SetSqlServices(nullptr);
  }
  static TInProcessServer* Server;
};
TInProcessServer* QueryTimeLimit::Server = nullptr;

TEST_F(QueryTimeLimit, AStatementPastTheLimitIsStoppedAndTheSessionGoesOn) {
  TBrowser B(Server->Port());
  B.Get("/demo/");
  ASSERT_EQ(B.Login("demo", "admin", "admin").Status, 222);
  // Run: the parameters posted, then the page that reads the rows.
  ASSERT_EQ(B.Get("/demo/?rp=7").Status, 200);
  ASSERT_EQ(B.Post("/demo/?rp=7&exec", R"([{"period":0}])", "application/json").Status, 222);
  const THttpReply Run = B.Get("/demo/?rp=7");
  EXPECT_TRUE(Has(Run.Body, "The request was stopped: the database took longer than 1 s."))
      << Run.Status << ": " << Run.Body.substr(0, 4000);
  EXPECT_FALSE(Has(Run.Body, "Database error")) << "a clear error, not a numbered one";
  // The session is unlocked and its connection serves the next pages.
  for (const char* Page : {"/demo/?fm=2", "/demo/?fm=2&rec=1", "/demo/?rp=1"}) {
    const THttpReply Next = B.Get(Page);
    EXPECT_EQ(Next.Status, 200) << Page;
    EXPECT_TRUE(Has(Next.Body, "Corner Café")) << Page;
  }
  B.Post("/demo/?fm=2&rec=1&cancel", "");
  B.Get("/demo/?logout");
}

// Wherever the stopped statement was, the reply says why: a page with no
// failure handling of its own (a form list) answers the error page, not an
// empty 500; a record page its error text; a command of the page scripts
// the JSON error. The session goes on after each.
TEST_F(QueryTimeLimit, EveryStoppedReplySaysWhyAndTheSessionGoesOn) {
  TBrowser B(Server->Port());
  B.Get("/demo/");
  ASSERT_EQ(B.Login("demo", "admin", "admin").Status, 222);
  const std::string Stopped = "The request was stopped: the database took longer than 1 s.";
  const struct {
    const char* Name;
    const char* Target;
    bool Post;
    int Status;
  } Cases[] = {
      {"ListPage", "/demo/?fm=4", false, 503},
      {"RecordPage", "/demo/?fm=4&rec=1", false, 99}, // the failed record page
      {"DeleteFromTheList", "/demo/?fm=4&rec=1&formdel", true, 223},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const THttpReply R = C.Post ? B.Post(C.Target, "") : B.Get(C.Target);
    EXPECT_EQ(R.Status, C.Status) << R.Body.substr(0, 4000);
    if (C.Post) {
      EXPECT_EQ(ErrorCode(R), 99) << R.Body;
      EXPECT_TRUE(Has(ErrorText(R), Stopped)) << R.Body;
    } else {
      EXPECT_TRUE(Has(R.Header("Content-Type"), "text/html")) << R.Header("Content-Type");
      EXPECT_TRUE(Has(R.Body, Stopped)) << R.Body.substr(0, 4000);
    }
    const THttpReply Next = B.Get("/demo/?fm=2");
    EXPECT_EQ(Next.Status, 200);
    EXPECT_TRUE(Has(Next.Body, "Corner Café"));
  }
  EXPECT_TRUE(Has(Server->Folder().Log(),
                  "EStatementTimeLimit: The request was stopped: the database took longer"))
      << "the log keeps the line";
  // Nothing was deleted.
  EXPECT_EQ(B.Get("/demo/?fm=2&rec=1").Status, 200);
  B.Post("/demo/?fm=2&rec=1&cancel", "");
  B.Get("/demo/?logout");
}

} // namespace
} // namespace kxtest
