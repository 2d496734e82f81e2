// Attacks of logged-in users and of other sites, over real HTTP on a demo
// database: text that users type or the design holds reaching pages as
// markup, stored text taken for a spreadsheet's cell marks, one user
// filling the server's sessions, and pages of other sites posting with the
// session's cookie. Each is refused as described, and nothing is lost.
#include "SessionFixture.h"

#include "OdfTemplates.h"
#include "TextChecks.h"
#include "base/FileText.h"
#include "base/UrlCoding.h"
#include "data/PrintPorts.h"
#include "data/Session.h"
#include "render/PrintToTemplate.h"
#include "render/ZipPackage.h"
#include "script/ScriptOptions.h"
#include "script/ScriptServices.h"
#include "server/Login.h"
#include "server/MainServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace kxtest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The demo's design with markup in what the pages show of it: captions,
// names, a saved filter, a menu heading, report and query texts, a fixed
// combo item and a user's name; the customers' module shows each record's
// name as its caption (as scripts do with what users typed); the database
// module notes every session's end in closed.txt; the customers form offers
// a spreadsheet template.
void MarkUpTheDesign(const std::string& D) {
  const std::string Customers = D + "/forms/2-customers.lfm";
  ReplaceInFile(Customers, "RecordsCaption = 'Customers'",
                "RecordsCaption = 'Customers <x>list</x>'");
  ReplaceInFile(
      Customers, "  ViewType = vtGridTop\n",
      "  ViewType = vtGridTop\n  Filters.Strings = (\n    '<x>saved</x>=FILTER:204|0|0|1'\n  )\n");
  ReplaceInFile(Customers, "    'letter.docx'\n", "    'letter.docx'\n    'sheet.ods'\n");
  ReplaceInFile(D + "/forms/4-products.lfm", "      'm'\n", "      'm'\n      '<x>item</x>'\n");
  ReplaceInFile(D + "/scripts/Customers.pas", "procedure FORM_CREATE;\nbegin\n",
                "procedure CustomerShown(Sender: TObject);\nbegin\n"
                "  Self.RecordCaption := Self.AsS['Name'];\nend;\n\n"
                "procedure FORM_CREATE;\nbegin\n  Self.OnShowForm := @CustomerShown;\n");
  ReplaceInFile(D + "/scripts/WebMain.pas", "procedure DATABASE_CLOSE;\nbegin\n",
                "procedure DATABASE_CLOSE;\nbegin\n"
                "  DebugFile(GetAppDir + 'closed.txt', Session.GetCurrentUser);\n");
  // md5("eve")
  ReplaceInFile(D + "/users/users.xml", "</users>",
                "  <user id=\"3\" name=\"&lt;x&gt;eve&lt;/x&gt;\" "
                "password=\"fa6a91ef9baa242de0b354a212e8cf82\" roleid=\"2\"/>\n</users>");
  ReplaceInFile(D + "/users/intfs.xml", "    <menuitem kind=\"2\" caption=\"Cities\" id=\"1\"/>\n",
                "    <menuitem kind=\"0\" caption=\"&lt;x&gt;menu&lt;/x&gt;\" id=\"0\">\n"
                "      <menuitem kind=\"2\" caption=\"Cities\" id=\"1\"/>\n    </menuitem>\n");
  // The report XML keeps these texts raw: "<" may stand in them as it is.
  const std::string Sales = D + "/reports/1-sales-per-customer.xml";
  ReplaceInFile(Sales, "name=\"Sales per customer\"", "name=\"Sales <x>report</x>\"");
  ReplaceInFile(Sales, "caption=\"Total sales\"", "caption=\"Total <x>total</x>\"");
  ReplaceInFile(Sales, "caption=\"Customer\"", "caption=\"Customer <x>column</x>\"");
  ReplaceInFile(D + "/reports/2-order-lines.xml", "caption=\"Quantity\"",
                "caption=\"Quantity <x>qcol</x>\"");
}

// A spreadsheet whose one cell prints the customer's name.
void WriteSheetTemplate(const std::string& Path) {
  const std::string Content =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content "
      "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\"><office:body>"
      "<office:spreadsheet><table:table table:name=\"S\"><table:table-row><table:table-cell "
      "office:value-type=\"string\"><text:p>[Name]</text:p></table:table-cell></table:table-row>"
      "</table:table></office:spreadsheet></office:body></office:document-content>";
  WriteOdfPackage(Path, "application/vnd.oasis.opendocument.spreadsheet", Content);
}

const char* const EndedByNewerLogin =
    "<div id=notice role=status>Your session was ended by a newer login of your user from this "
    "address.</div>";

bool IsLoginPage(const THttpReply& R) {
  return Has(R.Body, "<input type=password name=pwd aria-label=\"Password\">");
}

class PageSafety : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    kx::InstallScriptServices(kx::TScriptOptions{});
    kx::SetPrintServices(&kx::TemplatePrintServices());
    const std::string Db = BuildDemoDatabase("safety", true, MarkUpTheDesign);
    // Few sessions, so that one user could fill them all.
    Server = new TInProcessServer("safety", "[demo]\nDatabase=" + Db + "\n", "MaxSessions=6\n");
    const std::string Templates = Server->Folder().Dir() + "templates/";
    fs::create_directories(Templates);
    WriteSheetTemplate(Templates + "sheet.ods");
  }
  static void TearDownTestSuite() {
    delete Server;
    Server = nullptr;
    kx::UninstallScriptServices();
    kx::SetPrintServices(nullptr);
  }
  void TearDown() override {
    // Every test ends the sessions it made.
    for (auto& B : Browsers)
      B->Get("/demo/?logout");
    Browsers.clear();
  }

  static int Port() { return Server->Port(); }
  static kx::TMainServer& Srv() { return Server->Server(); }

  // A browser at Address, logged in as User (password = name, "eve" for
  // the user whose name is markup); ended with the test.
  TBrowser& LoggedIn(const std::string& User, const std::string& Address = "") {
    Browsers.push_back(std::make_unique<TBrowser>(Port(), Address));
    TBrowser& B = *Browsers.back();
    B.Get("/demo/");
    const std::string Name = User == "eve" ? "<x>eve</x>" : User;
    THttpReply R = B.Post("/demo/?login", LoginBody(Name, User));
    EXPECT_EQ(R.Status, 222) << User << ": " << R.Body;
    return B;
  }
  static std::shared_ptr<kx::TSession> SessionOf(const TBrowser& B) {
    std::lock_guard L(Srv().Sessions());
    return Srv().Sessions().FindSession(B.Cookie("demo_browserid"), "demo");
  }
  static int SessionCount() {
    std::lock_guard L(Srv().Sessions());
    return Srv().Sessions().Count();
  }
  static std::string Closed() { return kx::ReadFileText(Server->Folder().Dir() + "closed.txt"); }

  // The page of customer Rec and the value of its name input.
  static std::string NameOnPage(const std::string& Page) {
    std::smatch M;
    static const std::regex Input("id=f201[^>]* value=\"([^\"]*)\"");
    return std::regex_search(Page, M, Input) ? M[1].str() : "";
  }
  // Renames customer Rec through its page, as the browser does; the reply
  // of the save.
  static THttpReply Rename(TBrowser& B, int Rec, const std::string& Name) {
    const std::string Url = "/demo/?fm=2&rec=" + std::to_string(Rec);
    const std::string Token = FreshOf(B.Get(Url).Body);
    THttpReply R =
        B.Post(Url + "&fieldchange", "f201=" + kx::PercentEncode(Name, "") + "&fresh=" + Token);
    EXPECT_EQ(R.Status, 222) << R.Body;
    return B.Post(Url + "&post", "fresh=" + Token);
  }

  static TInProcessServer* Server;
  std::vector<std::unique_ptr<TBrowser>> Browsers;
};
TInProcessServer* PageSafety::Server = nullptr;

// --- text reaches pages as text ---

TEST_F(PageSafety, ARecordCaptionFromTypedTextIsEscaped) {
  TBrowser& Clerk = LoggedIn("clerk");
  const std::string Original = NameOnPage(Clerk.Get("/demo/?fm=2&rec=4").Body);
  ASSERT_FALSE(Original.empty());
  Clerk.Post("/demo/?fm=2&rec=4&cancel", "");
  const std::string Script = "<img src=x onerror=alert(1)>";
  ASSERT_EQ(Rename(Clerk, 4, Script).Status, 222);

  TBrowser& Admin = LoggedIn("admin");
  const std::string Page = Admin.Get("/demo/?fm=2&rec=4").Body;
  EXPECT_FALSE(Has(Page, Script)) << Page;
  EXPECT_TRUE(Has(Page, "<title>&lt;img src=x onerror=alert(1)&gt;")) << Page;
  EXPECT_TRUE(Has(Page, "editrec.svg\" alt=\"\">&lt;img src=x onerror=alert(1)&gt;</span>"))
      << Page;
  Admin.Post("/demo/?fm=2&rec=4&cancel", "");
  // The name itself is kept as typed.
  EXPECT_EQ(NameOnPage(Clerk.Get("/demo/?fm=2&rec=4").Body), "&lt;img src=x onerror=alert(1)&gt;");
  Clerk.Post("/demo/?fm=2&rec=4&cancel", "");
  EXPECT_EQ(Rename(Clerk, 4, Original).Status, 222);
}

// Design texts and names of users on every page that shows them: the
// markup arrives as text, never as elements.
TEST_F(PageSafety, DesignTextsAndUserNamesAreEscaped) {
  const struct {
    const char* Name;
    const char* User;
    const char* Target;
    const char* Raw;
    const char* Escaped;
  } Cases[] = {
      {"UserBlock", "eve", "/demo/?fm=2", "<x>eve</x>",
       "<a href=?logout>&lt;x&gt;eve&lt;/x&gt; - Exit</a>"},
      {"UserMonitorName", "admin", "/demo/?usermon", "<x>eve</x>",
       "<td>&lt;x&gt;eve&lt;/x&gt;</td><td>127.0.0.1</td>"},
      {"ListCaption", "admin", "/demo/?fm=2", "<x>list</x>",
       "aria-level=1>Customers &lt;x&gt;list&lt;/x&gt;</span>"},
      {"ListTitle", "admin", "/demo/?fm=2", "<x>list</x>",
       "Customers &lt;x&gt;list&lt;/x&gt;</title>"},
      {"FilterMenuLink", "admin", "/demo/?fm=2", "<x>list</x>",
       "&flt=2\">Customers &lt;x&gt;list&lt;/x&gt;</a>"},
      {"SavedFilterName", "admin", "/demo/?fm=2", "<x>saved</x>",
       "&fltpr=0\">&lt;x&gt;saved&lt;/x&gt;</a>"},
      {"Tab", "admin", "/demo/?fm=4", "<x>list</x>",
       "<a href=\"?fm=2\">Customers &lt;x&gt;list&lt;/x&gt;</a></span>"},
      {"MenuLink", "admin", "/demo/?fm=4", "<x>list</x>",
       " href=\"?fm=2\">Customers &lt;x&gt;list&lt;/x&gt;</a></li>"},
      {"MenuHeading", "admin", "/demo/?fm=4", "<x>menu</x>", "<b>&lt;x&gt;menu&lt;/x&gt;</b>"},
      {"MenuReport", "admin", "/demo/?fm=4", "<x>report</x>",
       "href=\"?rp=1\">Sales &lt;x&gt;report&lt;/x&gt;</a>"},
      {"ReportName", "admin", "/demo/?rp=1", "<x>report</x>",
       "<span id=rptitle role=heading aria-level=1>Sales &lt;x&gt;report&lt;/x&gt;</span>"},
      {"ReportTotal", "admin", "/demo/?rp=1", "<x>total</x>",
       "<td>Total &lt;x&gt;total&lt;/x&gt;:</td>"},
      {"ReportColumn", "admin", "/demo/?rp=1", "<x>column</x>",
       ">Customer &lt;x&gt;column&lt;/x&gt;</span></th>"},
      {"ReportHeaderAttributeQuoted", "admin", "/demo/?rp=1", "data-fid=f1 ", "data-fid=\"f1\""},
      {"QueryGridColumn", "admin", "/demo/?fm=4&rec=1", "<x>qcol</x>",
       ">Quantity &lt;x&gt;qcol&lt;/x&gt;</span></th>"},
      {"FilterComboItem", "admin", "/demo/?fm=4&flt=4", "<x>item</x>",
       "<tr><td>&lt;x&gt;item&lt;/x&gt;</td></tr>"},
      {"RecordComboItem", "admin", "/demo/?fm=4&rec=1", "<x>item</x>",
       "<tr><td>&lt;x&gt;item&lt;/x&gt;</td></tr>"},
  };
  TBrowser& Eve = LoggedIn("eve");
  TBrowser& Admin = LoggedIn("admin");
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBrowser& B = std::string(C.User) == "eve" ? Eve : Admin;
    THttpReply R = B.Get(C.Target);
    EXPECT_EQ(R.Status, 200);
    EXPECT_FALSE(Has(R.Body, C.Raw)) << R.Body;
    EXPECT_TRUE(Has(R.Body, C.Escaped)) << R.Body;
  }
  Admin.Post("/demo/?fm=4&rec=1&cancel", "");
}

// --- stored text prints exactly ---

TEST_F(PageSafety, StoredTextLikeACellMarkPrintsUnchanged) {
  TBrowser& Admin = LoggedIn("admin");
  const std::string Original = NameOnPage(Admin.Get("/demo/?fm=2&rec=3").Body);
  Admin.Post("/demo/?fm=2&rec=3&cancel", "");
  ASSERT_EQ(Rename(Admin, 3, "@@@n2;5").Status, 222);
  const std::string Token = FreshOf(Admin.Get("/demo/?fm=2&rec=3").Body);
  THttpReply R = Admin.Post("/demo/?fm=2&rec=3&print=2", "fresh=" + Token);
  ASSERT_EQ(R.Status, 222) << R.Body;
  const std::string File = JsonOf(R).value("file", "");
  ASSERT_FALSE(File.empty()) << R.Body;
  EXPECT_FALSE(JsonOf(R).contains("errors")) << R.Body;
  const std::string Content =
      kx::TZipPackage(Server->Folder().Dir() + File.substr(1)).Read("content.xml");
  EXPECT_TRUE(Has(Content, "<table:table-cell office:value-type=\"string\"><text:p>@@@n2;5"
                           "</text:p></table:table-cell>"))
      << Content;
  EXPECT_FALSE(Has(Content, "float")) << Content;
  Admin.Post("/demo/?fm=2&rec=3&cancel", "");
  EXPECT_EQ(Rename(Admin, 3, Original).Status, 222);
}

// --- one user cannot fill the server ---

TEST_F(PageSafety, OneUserFromOneAddressHoldsAtMostFourSessions) {
  ASSERT_EQ(kx::MaxSessionsPerUserAndAddress, 4);
  const std::string Before = Closed();
  // Six clerk logins from one address: the two oldest end, without the
  // close events of a logout (their DATABASE_CLOSE does not run).
  std::vector<TBrowser*> Clerks;
  for (int I = 0; I < 6; ++I)
    Clerks.push_back(&LoggedIn("clerk", "127.0.0.3"));
  EXPECT_EQ(Closed(), Before);
  for (int I = 0; I < 6; ++I) {
    SCOPED_TRACE("clerk login " + std::to_string(I + 1));
    const THttpReply Page = Clerks[I]->Get("/demo/?fm=2");
    EXPECT_EQ(IsLoginPage(Page), I < 2);
    EXPECT_EQ(Has(Page.Body, EndedByNewerLogin), I < 2) << Page.Body;
  }
  // The line is said once; the login page stays.
  THttpReply Again = Clerks[0]->Get("/demo/?fm=2");
  EXPECT_TRUE(IsLoginPage(Again));
  EXPECT_FALSE(Has(Again.Body, EndedByNewerLogin));
  EXPECT_EQ(Clerks[1]->Post("/demo/?fm=2&rec=1&post", "fresh=1").Status, 401);
  EXPECT_EQ(SessionCount(), 4);
  // The administrator still gets in (the server allows six).
  TBrowser& Admin = LoggedIn("admin");
  EXPECT_FALSE(IsLoginPage(Admin.Get("/demo/?fm=2")));
  // The pair is per address: the clerk elsewhere is another pair.
  TBrowser& Elsewhere = LoggedIn("clerk", "127.0.0.4");
  EXPECT_FALSE(IsLoginPage(Clerks[2]->Get("/demo/?fm=2")));
  EXPECT_EQ(SessionCount(), 6);
  // MaxSessions stays the server's cap, and the refusal says so...
  TBrowser Eve(Port(), "127.0.0.5");
  Eve.Get("/demo/");
  THttpReply Refused = Eve.Post("/demo/?login", LoginBody("<x>eve</x>", "eve"));
  EXPECT_EQ(Refused.Status, 223);
  EXPECT_EQ(ErrorCode(Refused), 10);
  EXPECT_EQ(JsonOf(Refused).value("error", ""),
            "The server holds as many sessions as it allows (6). Try again later.");
  // ...but a full server still takes the pair's next login in place of its
  // oldest session.
  TBrowser& Seventh = LoggedIn("clerk", "127.0.0.3");
  const THttpReply Ended = Clerks[2]->Get("/demo/?fm=2");
  EXPECT_TRUE(IsLoginPage(Ended));
  EXPECT_TRUE(Has(Ended.Body, EndedByNewerLogin));
  EXPECT_FALSE(IsLoginPage(Seventh.Get("/demo/?fm=2")));
  EXPECT_FALSE(IsLoginPage(Elsewhere.Get("/demo/?fm=2")));
  EXPECT_EQ(SessionCount(), 6);
  EXPECT_EQ(Closed(), Before);
  // A logout still runs them.
  EXPECT_EQ(Seventh.Get("/demo/?logout").Status, 200);
  EXPECT_EQ(Closed(), Before + "clerk\n");
}

// A session that a request holds is never freed under it: the login that
// ends it does not wait for the request, and runs none of its close events.
TEST_F(PageSafety, ASessionEndedByANewerLoginIsKeptForItsRequest) {
  std::vector<TBrowser*> Clerks;
  for (int I = 0; I < 4; ++I)
    Clerks.push_back(&LoggedIn("clerk", "127.0.0.6"));
  const std::string Before = Closed();
  std::shared_ptr<kx::TSession> Oldest = SessionOf(*Clerks[0]);
  ASSERT_TRUE(Oldest);
  // A request of its own is running: it holds the session's lock.
  struct TRunning {
    kx::TSession& S;
    bool Held = true;
    void End() {
      if (Held) S.UnlockSession();
      Held = false;
    }
    ~TRunning() { End(); }
  } Request{*Oldest};
  Oldest->LockSession();
  TBrowser& New = LoggedIn("clerk", "127.0.0.6");
  EXPECT_TRUE(Oldest->Removed());
  EXPECT_EQ(Oldest->GetCurrentUser(), "clerk") << "the session is whole";
  Request.End();
  Oldest.reset();
  EXPECT_EQ(Closed(), Before);
  const THttpReply Ended = Clerks[0]->Get("/demo/?fm=2");
  EXPECT_TRUE(IsLoginPage(Ended));
  EXPECT_TRUE(Has(Ended.Body, EndedByNewerLogin));
  EXPECT_FALSE(IsLoginPage(New.Get("/demo/?fm=2")));
}

// --- pages of other sites ---

TEST_F(PageSafety, PostsFromOtherSitesAreRefused) {
  const std::string Host = "Host: 127.0.0.1:" + std::to_string(Port());
  const std::string Own = "http://127.0.0.1:" + std::to_string(Port());
  const struct {
    const char* Name;
    std::vector<std::string> Headers;
    int Status;
  } Cases[] = {
      {"ForeignOrigin", {"Origin: http://evil.example"}, 403},
      {"ForeignRefererWithoutOrigin", {"Referer: http://evil.example/page"}, 403},
      {"ForeignOriginOwnReferer",
       {"Origin: http://evil.example", "Referer: " + Own + "/demo/"},
       403},
      {"NullOrigin", {"Origin: null"}, 403},
      {"LookAlikeHost", {"Origin: http://127.0.0.1.evil.example"}, 403},
      {"SameHostOtherPort", {Host, "Origin: http://127.0.0.1:1"}, 403},
      {"SameHostOtherScheme", {Host, "Origin: https://127.0.0.1:" + std::to_string(Port())}, 403},
      {"HttpsDefaultPortOnPlainServer", {"Host: 127.0.0.1:443", "Origin: https://127.0.0.1"}, 403},
      {"SameOrigin", {Host, "Origin: " + Own}, 222},
      {"SameOriginDefaultPort", {"Origin: http://127.0.0.1"}, 222},
      {"SameOriginCapitals", {Host, "Origin: HTTP://127.0.0.1:" + std::to_string(Port())}, 222},
      {"OwnReferer", {Host, "Referer: " + Own + "/demo/?fm=2&rec=2"}, 222},
      {"NeitherOriginNorReferer", {}, 222},
  };
  TBrowser& Admin = LoggedIn("admin");
  const std::string Url = "/demo/?fm=2&rec=2";
  const std::string Original = NameOnPage(Admin.Get(Url).Body);
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Token = FreshOf(Admin.Get(Url).Body);
    THttpReply R = Admin.Post(Url + "&fieldchange", "f201=Taken&fresh=" + Token,
                              "application/x-www-form-urlencoded", C.Headers);
    EXPECT_EQ(R.Status, C.Status) << R.Body;
    // A refused change leaves the record as it was.
    EXPECT_EQ(NameOnPage(Admin.Get(Url).Body), C.Status == 403 ? Original : "Taken");
    Admin.Post(Url + "&cancel", "");
  }
  EXPECT_EQ(NameOnPage(Admin.Get(Url).Body), Original);
  Admin.Post(Url + "&cancel", "");

  // A login posted by another site makes no session.
  TBrowser Other(Port());
  Other.Get("/demo/");
  const int Count = SessionCount();
  EXPECT_EQ(Other
                .Post("/demo/?login", LoginBody("admin", "admin"),
                      "application/x-www-form-urlencoded", {"Origin: http://evil.example"})
                .Status,
            403);
  EXPECT_EQ(SessionCount(), Count);
}

// The GETs of the URL grammar that show pages stay as they are, whatever
// page links to them.
TEST_F(PageSafety, GetsAreAnsweredFromAnyReferer) {
  TBrowser& Admin = LoggedIn("admin");
  const std::vector<std::string> Foreign = {"Referer: http://evil.example/"};
  EXPECT_EQ(Admin.Get("/demo/?fm=2&fltpr=0", Foreign).Status, 200);
  EXPECT_EQ(Admin.Get("/demo/?fm=2&fltclr", Foreign).Status, 200);
  EXPECT_FALSE(IsLoginPage(Admin.Get("/demo/?fm=2", Foreign)));
}

// A logout that another site's link or image asks for ends nothing: the
// page asks the user to click Exit, and that click (from the server's own
// page) ends the session. A browser that says nothing of where the request
// came from is believed, as a bookmark or a typed address is.
TEST_F(PageSafety, ALogoutFromAnotherSiteAsksForAClickOnThePage) {
  const std::string Host = "Host: 127.0.0.1:" + std::to_string(Port());
  const std::string Own = "http://127.0.0.1:" + std::to_string(Port());
  const struct {
    const char* Name;
    std::vector<std::string> Headers;
    bool Ends;
  } Cases[] = {
      {"CrossSite", {"Sec-Fetch-Site: cross-site"}, false},
      {"SameSiteOtherHost", {"Sec-Fetch-Site: same-site"}, false},
      {"CrossSiteWithOwnReferer",
       {"Sec-Fetch-Site: cross-site", "Referer: " + Own + "/demo/"},
       false},
      {"ForeignRefererOfAnOlderBrowser", {"Referer: http://evil.example/page"}, false},
      {"ForeignOriginOfAnOlderBrowser", {"Origin: http://evil.example"}, false},
      {"OwnPage", {"Sec-Fetch-Site: same-origin", "Referer: " + Own + "/demo/?fm=2"}, true},
      {"BookmarkOrTypedAddress", {"Sec-Fetch-Site: none"}, true},
      {"OwnRefererOfAnOlderBrowser", {Host, "Referer: " + Own + "/demo/?fm=2"}, true},
      {"NothingSaid", {}, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBrowser& Admin = LoggedIn("admin");
    const THttpReply R = Admin.Get("/demo/?logout", C.Headers);
    EXPECT_EQ(IsLoginPage(Admin.Get("/demo/?fm=2")), C.Ends);
    if (C.Ends) {
      EXPECT_EQ(R.Status, 200);
      continue;
    }
    EXPECT_EQ(R.Status, 403);
    EXPECT_TRUE(Has(R.Body, "A page of another site asked to end your session. Your session goes "
                            "on; to end it, click Exit."))
        << R.Body;
    EXPECT_TRUE(Has(R.Body, "<a href=?logout>Exit</a>")) << R.Body;
    // The click on the page is a request of the page's own origin.
    EXPECT_EQ(Admin.Get("/demo/?logout", {"Sec-Fetch-Site: same-origin"}).Status, 200);
    EXPECT_TRUE(IsLoginPage(Admin.Get("/demo/?fm=2")));
  }
}

TEST_F(PageSafety, PagesMayBeFramedByTheServersOwnPagesOnly) {
  TBrowser& Admin = LoggedIn("admin");
  TBrowser Anonymous(Port());
  for (THttpReply R : {Admin.Get("/demo/?fm=2"), Admin.Get("/demo/?fm=2&rec=1"),
                       Admin.Get("/demo/?rp=1"), Anonymous.Get("/demo/"), Anonymous.Get("/")}) {
    EXPECT_EQ(R.Header("Content-Security-Policy"), "frame-ancestors 'self'") << R.StatusLine;
    EXPECT_FALSE(R.HasHeader("Strict-Transport-Security")) << "plain HTTP";
  }
  Admin.Post("/demo/?fm=2&rec=1&cancel", "");
}

// Every HTTPS reply tells the browser to keep to HTTPS.
TEST(PageSafetyTls, HttpsRepliesCarryStrictTransportSecurity) {
  const int Port = FreePort();
  TAppFolder Folder("hsts", "[Server]\nPort=" + std::to_string(Port) +
                                "\nUseSSL=1\nCertificate=site.pem\nPrivateKey=site.key\n");
  const std::string Cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=hsts.test"
                          " -keyout '" +
                          Folder.Dir() + "site.key' -out '" + Folder.Dir() +
                          "site.pem' >/dev/null 2>&1";
  ASSERT_EQ(std::system(Cmd.c_str()), 0);
  TServerProcess P(Folder);
  ASSERT_TRUE(P.WaitListening(Port)) << P.Output() << Folder.Log();
  for (const char* Target : {"/", "/img/ok.svg", "/demo/"}) {
    SCOPED_TRACE(Target);
    THttpReply R = Get(Port, Target, {}, true);
    EXPECT_EQ(R.Header("Strict-Transport-Security"), "max-age=31536000");
  }
}

} // namespace
} // namespace kxtest
