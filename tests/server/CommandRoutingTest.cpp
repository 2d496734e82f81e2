// Every command word of a session over real HTTP, by GET and by POST: words
// that change data refuse GET with 405, the debug commands answer 222, the
// error pages 200, and a command with nothing to run on an empty 200. The
// server runs in this process on a demo database; one login serves every
// request of a test.
#include "SessionFixture.h"

#include "server/CommandTable.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <ostream>
#include <set>
#include <string>

namespace kxtest {
namespace {

struct TWordCase {
  const char* Word;
  int Get;          // the status of GET ?<word>
  int Post;         // the status of POST ?<word>
  const char* Text; // in both bodies; "" for an empty body
};
// Rows print as their names (ctest lists them so).
void PrintTo(const TWordCase& C, std::ostream* Os) {
  *Os << C.Word;
}

// The debug and error pages, the form list; nothing to run: the
// uploads without a file, print, sort and getlist without an addressed page;
// the record page and the record commands refuse a request that addresses no
// form or record.
const TWordCase Words[] = {
    // No form addressed: the list page asks for one.
    {"fm", 200, 200, "Select any form."},
    {"pg", 200, 200, "Select any form."},
    {"formadd", 405, 223, "Invalid form id."},
    {"rec", 404, 404, "Form not found"},
    {"row", 404, 404, "Form not found"},
    {"tableadd", 405, 223, "Invalid table id"},
    {"tableedit", 405, 223, "Invalid table id"},
    {"tabledel", 405, 223, "Invalid table id"},
    {"tablescroll", 405, 223, "Invalid table id"},
    {"tablefetch", 405, 223, "Invalid table id"},
    {"post", 405, 223, "Invalid fresh value."},
    {"imgup", 405, 200, ""},
    {"imgvw", 200, 200, "The record cannot be edited."}, // the picture view is always a 200 page
    {"imgclr", 405, 223, "Invalid fresh value."},
    {"flup", 405, 200, ""},
    {"fldl", 223, 223, "Invalid fresh value."},
    {"flclr", 405, 223, "Invalid fresh value."},
    {"del", 405, 223, "Invalid fresh value."},
    {"formdel", 405, 223, "Form not found."},
    {"flt", 404, 404, "Can not show filter, form not found."},
    {"fltok", 405, 223, "Fm=nil"},
    {"fltpr", 404, 404, "Can not apply filter, form not found."},
    {"fltclr", 404, 404, "this form no longer exists"},
    {"print", 405, 200, ""},
    {"rp", 404, 404, "this report no longer exists"},
    {"rpfetch", 405, 223, "Invalid skip value"},
    {"exec", 405, 223, "RS=nil"},
    {"sort", 405, 200, ""},
    {"fieldchange", 405, 223, "Invalid fresh value."},
    {"queryscroll", 405, 223, "Invalid query id"},
    {"getlist", 405, 200, ""},
    {"cancel", 405, 223, "\"code\" : 1,"},
    {"setpage", 405, 223, "Invalid index value."},
    {"queryadd", 405, 223, "Invalid fresh value."},
    {"queryedit", 405, 223, "Invalid query id"},
    {"querydel", 405, 223, "Invalid query id"},
    {"queryfetch", 405, 223, "Invalid query id"},
    {"objadd", 405, 223, "\"code\" : 1,"},
    {"objedit", 405, 223, "\"code\" : 1,"},
    {"dup", 405, 223, "Invalid fresh value."},
    {"dupall", 405, 223, "Invalid fresh value."},
    {"bnclick", 405, 223, "Invalid fresh value."},
    {"msgbnclick", 405, 223, "Invalid fresh value."},
    {"usermon", 200, 200, "<span id=pagetitle role=heading aria-level=1>User monitor</span>"},
    {"showdbg", 222, 222, "<div id=debug-block class=debug>"},
    {"closedbg", 405, 222, ""},
    {"cleardbg", 405, 222, ""},
    {"compileerror", 200, 200, "<h1>Compile error</h1>"},
    {"runtimeerror", 200, 200, "<h1>Runtime error</h1>"},
};

class SessionCommands : public ::testing::TestWithParam<TWordCase> {
protected:
  static void SetUpTestSuite() {
    Server = std::make_unique<TInProcessServer>(
        "commands", "[demo]\nDatabase=" + BuildDemoDatabase("commands") + "\n");
    Browser = std::make_unique<TBrowser>(Server->Port());
    Browser->Get("/demo/");
    THttpReply R = Browser->Login("demo", "admin", "admin");
    ASSERT_EQ(R.Status, 222) << R.Body;
  }
  static void TearDownTestSuite() {
    Browser.reset();
    Server.reset();
  }
  static std::unique_ptr<TInProcessServer> Server;
  static std::unique_ptr<TBrowser> Browser;
};

std::unique_ptr<TInProcessServer> SessionCommands::Server;
std::unique_ptr<TBrowser> SessionCommands::Browser;

TEST_P(SessionCommands, ReachTheirOperationOrAreRefused) {
  const TWordCase& C = GetParam();
  const std::string Url = "/demo/?" + std::string(C.Word);
  THttpReply Get = Browser->Get(Url);
  EXPECT_EQ(Get.Status, C.Get) << "GET";
  THttpReply Post = Browser->Post(Url, "");
  EXPECT_EQ(Post.Status, C.Post) << "POST";
  if (C.Get == 405) {
    EXPECT_EQ(Get.Header("Allow"), "POST");
    EXPECT_NE(Get.Body.find("must be sent as POST"), std::string::npos) << Get.Body;
  }
  for (const THttpReply* R : {&Get, &Post}) {
    if (R->Status == 405) continue;
    if (*C.Text) {
      EXPECT_NE(R->Body.find(C.Text), std::string::npos) << R->Body;
    } else {
      EXPECT_EQ(R->Body, "");
    }
  }
  // The session is still there: no command above logs out.
  EXPECT_EQ(Browser->Get("/demo/?compileerror").Status, 200);
}

INSTANTIATE_TEST_SUITE_P(EveryWord, SessionCommands, ::testing::ValuesIn(Words),
                         [](const auto& Info) { return std::string(Info.param.Word); });

TEST(SessionCommandTable, TheTableAboveHoldsEveryWordButLogout) {
  std::set<std::string> Listed;
  for (const TWordCase& C : Words)
    Listed.insert(C.Word);
  std::set<std::string> Known;
  for (const kx::TCommandInfo& I : kx::AllCommands())
    if (I.Word != "logout") Known.insert(std::string(I.Word));
  EXPECT_EQ(Listed, Known);
}

TEST_F(SessionCommands, AnUnknownWordAnswersTheUnknownRequestPage) {
  for (const char* Method : {"GET", "POST"}) {
    THttpReply R = std::string(Method) == "GET" ? Browser->Get("/demo/?nosuchword")
                                                : Browser->Post("/demo/?nosuchword", "");
    EXPECT_EQ(R.Status, 400) << Method;
    EXPECT_NE(R.Body.find("<h1>Unknown request</h1>"), std::string::npos) << Method;
    EXPECT_NE(R.Body.find("admin - Exit"), std::string::npos) << Method;
  }
}

// Two tabs of one session on the same record: the page rendered first
// holds an older token, so its change is refused with code 9 and the newer
// page's goes through.
TEST_F(SessionCommands, TheOlderPageOfARecordIsStale) {
  auto Token = [](const std::string& Html) { return FreshOf(Html); };
  const THttpReply Older = Browser->Get("/demo/?fm=2&rec=2");
  const THttpReply Newer = Browser->Get("/demo/?fm=2&rec=2");
  ASSERT_EQ(Older.Status, 200) << Older.Body;
  const std::string OldToken = Token(Older.Body), NewToken = Token(Newer.Body);
  ASSERT_FALSE(OldToken.empty()) << Older.Body;
  ASSERT_NE(OldToken, NewToken);
  THttpReply R = Browser->Post("/demo/?fm=2&rec=2&fieldchange", "f201=Stale&fresh=" + OldToken);
  EXPECT_EQ(R.Status, 223);
  const auto Error = nlohmann::json::parse(R.Body, nullptr, false);
  EXPECT_EQ(Error.is_object() ? Error.value("code", 0) : 0, 9) << R.Body;
  R = Browser->Post("/demo/?fm=2&rec=2&fieldchange", "f201=Fresh&fresh=" + NewToken);
  EXPECT_EQ(R.Status, 222) << R.Body;
  EXPECT_NE(R.Body.find("\"Fresh\""), std::string::npos) << R.Body;
  EXPECT_EQ(Browser->Post("/demo/?fm=2&rec=2&cancel", "").Status, 222);
}

} // namespace
} // namespace kxtest
