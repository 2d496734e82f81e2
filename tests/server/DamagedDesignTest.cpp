// A damaged design row over HTTP: the demo database with one form's or one
// report's text cut short in the table, as a failed write or a careless
// update leaves it. Logins and the other pages serve; the damaged one's own
// pages answer that it is damaged, and the log names it once.
#include "SessionFixture.h"

#include "TextChecks.h"

#include "data/DBEngine.h"

#include <gtest/gtest.h>

#include <string>

namespace kxtest {
namespace {

struct TDamageCase {
  const char* Name;
  const char* Sql;         // what damages the row
  const char* DamagedPage; // a page of the damaged row
  const char* Message;     // what that page says
  const char* LogLine;     // the start of the load's log line
  const char* OtherPage;   // a page of the rest, which serves
};

class DamagedDesign : public ::testing::TestWithParam<TDamageCase> {};

TEST_P(DamagedDesign, CostsOnlyItsOwnPages) {
  const TDamageCase& C = GetParam();
  const std::string Db = BuildDemoDatabase(std::string("damaged-") + C.Name);
  {
    kx::TDBEngine E;
    E.SetDatabase(Db);
    E.Connect();
    E.Execute(C.Sql);
    E.Disconnect();
  }
  TInProcessServer Server(std::string("damaged-") + C.Name, "[demo]\nDatabase=" + Db + "\n",
                          "DebugMode=0\n");
  TBrowser Admin(Server.Port());
  ASSERT_EQ(LogInToDemo(Admin), "?fm=2");

  const THttpReply Damaged = Admin.Get(std::string("/demo/") + C.DamagedPage);
  EXPECT_EQ(Damaged.Status, 500);
  EXPECT_NE(Damaged.Body.find(C.Message), std::string::npos) << Damaged.Body;
  EXPECT_EQ(Damaged.Body.find("Unexpected"), std::string::npos) << "the page shows no detail";
  const THttpReply Other = Admin.Get(std::string("/demo/") + C.OtherPage);
  EXPECT_EQ(Other.Status, 200) << Other.Body;
  EXPECT_EQ(Admin.Get("/demo/?fm=2").Status, 200);

  // A second login finds the design loaded: the row is logged once.
  TBrowser Second(Server.Port(), "127.0.0.2");
  EXPECT_EQ(LogInToDemo(Second), "?fm=2");
  EXPECT_EQ(Second.Get(std::string("/demo/") + C.DamagedPage).Status, 500);
  const std::string Log = Server.Folder().Log();
  EXPECT_EQ(Occurrences(Log, C.LogLine), 1u) << Log;
  EXPECT_EQ(Log.find("Connect error"), std::string::npos) << Log;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DamagedDesign,
    ::testing::Values(
        // The orders' form, cut inside its components.
        TDamageCase{"TruncatedForm",
                    "update kx_forms set form = substring(form from 1 for 1000) "
                    "where id = 3",
                    "?fm=3", "The design of form 3 is damaged and does not load.",
                    "Connection demo: Form 3 does not load, its pages answer an error: ", "?fm=1"},
        TDamageCase{
            "TruncatedFormRecordPage",
            "update kx_forms set form = substring(form from 1 for 1000) where id = 3",
            "?fm=3&rec=1", "The design of form 3 is damaged and does not load.",
            "Connection demo: Form 3 does not load, its pages answer an error: ", "?fm=2&rec=1"},
        // Sales per customer, cut inside its sources.
        TDamageCase{"TruncatedReport",
                    "update kx_reports set data = substring(data from 1 for 600) where id = 1",
                    "?rp=1", "The design of report 1 is damaged and does not load.",
                    "Connection demo: Report 1 does not load, its pages answer an error: "
                    "EXmlReadError: ",
                    "?rp=11"}),
    [](const ::testing::TestParamInfo<TDamageCase>& I) { return std::string(I.param.Name); });

} // namespace
} // namespace kxtest
