// The frame pages and blocks of a session: the user block, the debug panel
// and its commands, the no-form page, the compile-error page, the error
// page's blocks, and the templates themselves.
#include "DesignFixture.h"

#include "TextChecks.h"
#include "base/AppPaths.h"
#include "base/StringList.h"
#include "data/ScriptPorts.h"
#include "data/Session.h"
#include "render/HtmlShow.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

using kxtest::Has;

using test::TFixtureDesign;
using test::TTemplatesAppDir;

// The exact close button that ends the user block. The two literals join into one string, so the
// break inside onclick leaves no gap in the expected markup.
const std::string CloseButton =
    "<div><button type=button aria-label=\"Close\" onclick=\"closeSidebarClick(this)"
    "\"><img src=/img/close.svg alt=\"\"></button></div>";

// The whole block is compared, so a changed attribute or order fails as well as a wrong name. Id
// 99 is not in the user list, and the link then falls back to the bare word Exit.
TEST(UserBlock, NamesTheUserWhenTheDesignKnowsTheId) {
  TFixtureDesign D;
  D.SetUsers("<users><user id=\"1\" name=\"Ann <Admin>\" roleid=\"1\"/></users>", "<roles/>",
             "<intfs/>");
  const struct {
    int32_t UserId;
    std::string Link;
  } Cases[] = {
      {1, "Ann &lt;Admin&gt; - Exit"}, // a name is text, markup characters included
      {99, "Exit"},
  };
  for (auto& C : Cases) {
    auto S = D.NewSession(1, C.UserId);
    // Show keeps a plain pointer to the session, so S has to be declared first and outlive it.
    THtmlShow Show;
    Show.Session = S.get();
    std::string Html;
    Show.GetUserBlock(Html);
    EXPECT_EQ(Html, "<div><img src=\"/img/logout.svg\" alt=\"\"></div><div><a href=?logout>" +
                        C.Link + "</a></div>" + CloseButton)
        << C.UserId;
  }
  std::string Html;
  THtmlShow().GetUserBlock(Html);
  EXPECT_TRUE(Has(Html, "<a href=?logout>Exit</a>")) << "no session";
}

TEST(DebugBlock, ShowsAllTheTextOnlyWhenOn) {
  TFixtureDesign D;
  auto S = D.NewSession(1);
  S->DebugText = "a<b>\nc & d";
  S->DebugMsg = "c & d";
  THtmlShow Show;
  Show.Session = S.get();
  // The old text shows that the method replaces its argument: with the panel off it must come back
  // empty, not untouched.
  std::string Html = "old";
  Show.GetDebugBlock(Html);
  EXPECT_EQ(Html, "");
  EXPECT_EQ(S->DebugMsg, "c & d") << "nothing was shown";

  S->ShowDebug = true;
  // The block is built from DebugText: markup characters are escaped and the line end becomes a
  // break. DebugMsg holds just the last part of that text, so a block built from it would lack the
  // first line.
  Show.GetDebugBlock(Html);
  EXPECT_EQ(Html, "<div id=debug-block class=debug><div class=debug-title><span>Output</span><butto"
                  "n type=button aria-label=\"Clear\" onclick=\"clearDebug()\"><img src=/img/clear."
                  "svg alt=\"\"></button><button type=button aria-label=\"Close\" onclick=\"closeDe"
                  "bug()\"><img src=/img/close.svg alt=\"\"></button></div><div id=debug-body class"
                  "=debug-body>a&lt;b&gt;<br>c &amp; d</div></div>");
  // The block already contains the pending message, so emptying DebugMsg keeps it from being shown
  // twice. DebugText stays, and a later page can show it again.
  EXPECT_EQ(S->DebugMsg, "");
  EXPECT_EQ(S->DebugText, "a<b>\nc & d");
}

TEST(DebugCommands, Answer222EvenWithNothingToShow) {
  TFixtureDesign D;
  auto S = D.NewSession(1);
  const struct {
    const char* Name;
    // A pointer to member lets one loop run all three commands. In the call below the parentheses
    // around Show.*C.Command are needed, because a call binds tighter than the .* operator.
    void (THtmlShow::*Command)(std::string&);
    bool ShownBefore, ShownAfter;
    bool ReplyIsBlock;
  } Cases[] = {
      {"showdbg", &THtmlShow::ShowDebug, false, true, true},
      {"showdbg again", &THtmlShow::ShowDebug, true, true, true},
      {"closedbg", &THtmlShow::CloseDebug, true, false, false},
      {"closedbg when closed", &THtmlShow::CloseDebug, false, false, false},
      {"cleardbg", &THtmlShow::ClearDebug, true, true, false},
      {"cleardbg when closed", &THtmlShow::ClearDebug, false, false, false},
  };
  for (auto& C : Cases) {
    // The cases share one session, so its three debug fields are set anew each time; otherwise a
    // case would start from what the one before it left.
    S->ShowDebug = C.ShownBefore;
    S->DebugText.clear();
    // Only DebugMsg has text here. The empty body expected for showdbg thus proves that the panel
    // is filled from DebugText, while the pending message is still dropped.
    S->DebugMsg = "pending";
    THtmlShow Show;
    Show.Session = S.get();
    std::string Reply = "old";
    (Show.*C.Command)(Reply);
    EXPECT_EQ(Show.Code, 222) << C.Name;
    EXPECT_EQ(S->ShowDebug, C.ShownAfter) << C.Name;
    if (C.ReplyIsBlock) {
      EXPECT_TRUE(Has(Reply, "<div id=debug-body class=debug-body></div>")) << C.Name;
      EXPECT_EQ(S->DebugMsg, "") << C.Name;
    } else {
      EXPECT_EQ(Reply, "") << C.Name;
    }
  }
  S->DebugText = "all";
  S->DebugMsg = "all";
  THtmlShow Show;
  Show.Session = S.get();
  std::string Reply;
  Show.ClearDebug(Reply);
  EXPECT_EQ(S->DebugText, "");
  EXPECT_EQ(S->DebugMsg, "all") << "only the panel's text goes";
}

TEST(NoFormPage, SaysWhetherTheDesignHasForms) {
  TTemplatesAppDir App;
  const struct {
    bool WithForm;
    const char* Text;
  } Cases[] = {{false, "There are no forms in the database."}, {true, "Select any form."}};
  for (auto& C : Cases) {
    TFixtureDesign D;
    if (C.WithForm) D.AddForm(1, "Cities", 1, true);
    auto S = D.NewSession(1);
    // With the panel off its block is an empty string, so it is turned on to prove that the page
    // includes it.
    S->ShowDebug = true;
    THtmlShow Show;
    Show.Session = S.get();
    std::string Html;
    Show.ShowNoFormPage(Html);
    EXPECT_TRUE(Has(Html, "<div class=data>" + std::string(C.Text) + "</div>")) << C.Text;
    EXPECT_TRUE(Has(Html, "<title>Form not selected</title>"));
    EXPECT_TRUE(Has(Html, THtmlShow::MenuButton()));
    EXPECT_TRUE(Has(Html, "<a href=?logout>Exit</a>"));
    EXPECT_TRUE(Has(Html, "<div id=debug-block class=debug>"));
    EXPECT_TRUE(Has(Html, "<style>\n\n</style>")) << "no style rules";
    EXPECT_TRUE(Has(Html, "<html lang=\"ru\">")) << "the configured language";
    EXPECT_EQ(Show.Code, 200);
  }
}

// A script manager with fixed compiler messages that remembers what it was
// asked for.
class TMessagesManager : public TScriptManager {
public:
  using TScriptManager::TScriptManager;
  void GetMessages(TStringList& List, bool OnlyErrors) const override {
    AskedOnlyErrors = OnlyErrors;
    List.Clear();
    List.Add("WebMain: [Error] (3:1): Unknown identifier 'x'");
    // If the page asked for more than errors, this hint would appear in its text and break the
    // exact match in the test.
    if (!OnlyErrors) List.Add("WebMain: [Hint] (9:1): Variable 'y' never used");
    List.Add("Customers: <b>bad</b>\nsecond line");
  }
  // Mutable because GetMessages is const. It starts as false, so a true value later can only come
  // from a call that asked for errors alone.
  mutable bool AskedOnlyErrors = false;
};

// Replaces just the script manager; the other two factories return the plain base classes. Each
// result belongs to the caller.
struct TMessagesServices : IScriptServices {
  std::unique_ptr<TScriptManager> NewScriptManager(TMetaData& MD) override {
    return std::make_unique<TMessagesManager>(&MD);
  }
  std::unique_ptr<TRunScript> NewRunScript(TSession& S) override {
    return std::make_unique<TRunScript>(S);
  }
  std::unique_ptr<TExtRunManager> NewExtRunManager(TSession&) override {
    return std::make_unique<TExtRunManager>();
  }
};

TEST(CompileErrorPage, ShowsTheErrorsOfTheDesignsModules) {
  TTemplatesAppDir App;
  TMessagesServices Services;
  // The design takes its script manager while it is being constructed, so the services are
  // installed for that one line alone. Taking them out again right after keeps the installed
  // pointer from outliving the local Services object.
  SetScriptServices(&Services);
  TFixtureDesign D;
  SetScriptServices(nullptr);
  auto S = D.NewSession(1);
  THtmlShow Show;
  Show.Session = S.get();
  std::string Html;
  Show.ShowCompileErrors(Html);
  // The cast is unchecked. It holds because the design was built while TMessagesServices was
  // installed.
  auto& M = static_cast<TMessagesManager&>(D.Design().ScriptMan());
  EXPECT_TRUE(M.AskedOnlyErrors);
  EXPECT_TRUE(Has(Html, "<h1>Compile error</h1>"));
  // The compiler's texts quote the design's text, which is no markup; line
  // ends become breaks.
  EXPECT_TRUE(Has(Html, "<div class=\"error-text\">WebMain: [Error] (3:1): Unknown identifier "
                        "'x'<br>Customers: &lt;b&gt;bad&lt;/b&gt;<br>second line</div>"))
      << Html;
  EXPECT_EQ(Show.Code, 200);
}

TEST(CompileErrorPage, TheInertScriptManagerHasNoMessages) {
  TTemplatesAppDir App;
  TFixtureDesign D;
  auto S = D.NewSession(1);
  THtmlShow Show;
  Show.Session = S.get();
  std::string Html;
  Show.ShowCompileErrors(Html);
  EXPECT_TRUE(Has(Html, "<div class=\"error-text\"></div>"));
}

TEST(ErrorPage, CarriesTheSessionsBlocks) {
  TTemplatesAppDir App;
  TFixtureDesign D;
  D.AddForm(2, "Customers", 1, true);
  D.SetUsers("<users><user id=\"1\" name=\"admin\" roleid=\"1\"/></users>",
             "<roles><role id=\"1\"/></roles>", "<intfs/>");
  auto S = D.NewSession(1, 1);
  // The same link appears in two places: in a span on the tab bar and in a list item of the menu.
  // Checking the wrappers too tells which of the two is missing.
  const std::string Tab = "<span><a href=\"?fm=2\">Customers</a></span>";
  const std::string Menu = "<li><a href=\"?fm=2\">Customers</a></li>";
  const struct {
    const char* Name;
    TSession* Session;
    bool Blocks;
  } Cases[] = {{"in a session", S.get(), true}, {"without a session", nullptr, false}};
  for (auto& C : Cases) {
    THtmlShow Show;
    Show.Session = C.Session;
    std::string Html;
    // The title fills both the page title and the heading. The text goes in as markup, its bold
    // tag intact, whereas ShowCompileErrors escapes the compiler's messages.
    Show.ShowErrorPage(Html, "Unknown request", "Text <b>as given</b>");
    EXPECT_TRUE(Has(Html, "<title>Unknown request</title>")) << C.Name;
    EXPECT_TRUE(Has(Html, "<h1>Unknown request</h1>")) << C.Name;
    EXPECT_TRUE(Has(Html, "Text <b>as given</b>")) << C.Name;
    EXPECT_TRUE(Has(Html, THtmlShow::MenuButton())) << C.Name;
    // Comparing with Blocks checks both ways: these three must be there with a session and absent
    // without one, while the checks above hold in both cases.
    EXPECT_EQ(Has(Html, "admin - Exit"), C.Blocks) << C.Name;
    EXPECT_EQ(Has(Html, Tab), C.Blocks) << C.Name;
    EXPECT_EQ(Has(Html, Menu), C.Blocks) << C.Name;
    EXPECT_EQ(Show.Code, 200) << C.Name;
  }
}

// Every template holds each of its placeholders exactly once, so that each
// value lands where the page expects it.
TEST(Templates, HoldEachOfTheirPlaceholdersOnce) {
  // The brackets are part of each searched text, so [title] is not found inside [err-title].
  const struct {
    const char* Name;
    std::vector<std::string> Placeholders;
  } Cases[] = {
      {"loginuser.html", {"[lng]", "[title]", "[content]"}},
      {"index.html", {"[title]", "[content]"}},
      {"error.html",
       {"[title]", "[user]", "[sidebar]", "[tabs]", "[buttons]", "[err-title]", "[err-text]"}},
      {"error2.html", {"[title]", "[err-title]", "[err-text]"}},
      {"form.html",
       {"[lng]", "[css]", "[title]", "[user]", "[sidebar]", "[tabs]", "[buttons]",
        "[lasteditrecords]", "[pages]", "[content]", "[debug]"}},
      {"editform.html",
       {"[lng]", "[css]", "[javascript]", "[title]", "[user]", "[sidebar]", "[tabs]", "[buttons]",
        "[errors]", "[content]", "[debug]"}},
      {"report.html",
       {"[lng]", "[css]", "[tabs]", "[title]", "[javascript]", "[user]", "[sidebar]", "[buttons]",
        "[filter]", "[totals]", "[content]"}},
      {"filterform.html",
       {"[lng]", "[title]", "[javascript]", "[user]", "[sidebar]", "[tabs]", "[buttons]",
        "[controls]", "[fields]", "[content]"}},
      {"usermon.html", {"[title]", "[user]", "[sidebar]", "[tabs]", "[buttons]", "[content]"}},
      {"imgview.html", {"[content]"}},
  };
  for (auto& C : Cases) {
    std::string Text = LoadTextFile(std::string(KX_SOURCE_DIR) + "/html/" + C.Name);
    for (const std::string& P : C.Placeholders) {
      size_t First = Text.find(P);
      EXPECT_NE(First, std::string::npos) << C.Name << " lacks " << P;
      // EXPECT_NE does not end the test, so a missing placeholder gets here too. The second search
      // needs a real first position, since npos + 1 wraps to 0.
      if (First != std::string::npos) {
        EXPECT_EQ(Text.find(P, First + 1), std::string::npos) << C.Name << " repeats " << P;
      }
    }
  }
}

} // namespace
} // namespace kx
