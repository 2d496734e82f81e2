// The renderer frame: the placeholder filler and the pages outside a
// session, filled from the project's own templates.
#include "render/HtmlShow.h"
#include "base/AppPaths.h"
#include "base/Exceptions.h"
#include "base/Utf8.h"
#include "render/PageTemplates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kx {
namespace {

// The print menu: entries that would read alike show their whole name.
TEST(TemplateMenuNames, AlikeEntriesShowFolderAndExtension) {
  // Backslashes become slashes before the path is taken apart, because on POSIX systems
  // std::filesystem reads a backslash as part of the file name. "b\inv.docx" then has the stem
  // "inv", the same as "a/inv.docx".
  auto Stem = [](const std::string& E) {
    return std::filesystem::path(StringReplaceAll(E, "\\", "/")).stem().string();
  };
  // A lambda converts to a plain function pointer only while it captures nothing, so Stem has to
  // stay without captures.
  std::string (*StemOf)(const std::string&) = Stem;
  // Entries are alike when their stems are equal. Both "inv" entries then show folder and
  // extension, with slashes, while "x.html" in the same list keeps its short "x". The "Escaped"
  // row clashes on the stem "<b>", so it shows that whole names are HTML-escaped too.
  struct TCase {
    const char* Name;
    std::vector<std::string> Entries, Shown;
  } Cases[] = {
      {"AllApart", {"a/inv.docx", "letter.odt"}, {"inv", "letter"}},
      {"OneNameInTwoFolders",
       {"a/inv.docx", "b\\inv.docx", "x.html"},
       {"a/inv.docx", "b/inv.docx", "x"}},
      {"OneNameTwoExtensions", {"inv.docx", "inv.odt"}, {"inv.docx", "inv.odt"}},
      {"Escaped", {"<b>.html", "a/<b>.odt"}, {"&lt;b&gt;.html", "a/&lt;b&gt;.odt"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TStringList L;
    for (const std::string& E : C.Entries)
      L.Add(E);
    EXPECT_EQ(THtmlShow::TemplateNames(L, StemOf), C.Shown);
  }
}

// The values are applied one after another, and each replaces the first match in the text as it
// stands by then. In the second row "[title]" gives "<a[content]b><[content]>", so "[content]"
// then hits the copy that came in with the title and the template's own stays. The third row shows
// that a later value may match further left than an earlier one.
TEST(PageTemplates, FirstOccurrenceInOrder) {
  const struct {
    const char* Template;
    std::initializer_list<TPlaceholderValue> Values;
    const char* Result;
  } Cases[] = {
      {"[title]-[title]", {{"[title]", "T"}}, "T-[title]"},
      {"<[title]><[content]>",
       {{"[title]", "a[content]b"}, {"[content]", "C"}},
       "<aCb><[content]>"},
      {"[content][title]", {{"[title]", "T"}, {"[content]", "C"}}, "CT"},
      {"[Title] [title]", {{"[title]", "T"}}, "[Title] T"},
      {"no placeholders", {{"[title]", "T"}}, "no placeholders"},
      {"[a]", {{"[a]", ""}}, ""},
      {"[lng][lng]", {{"[lng]", "[lng]"}, {"[lng]", "en"}}, "en[lng]"},
  };
  for (auto& C : Cases) {
    std::string Text = C.Template;
    FillPlaceholders(Text, C.Values);
    EXPECT_EQ(Text, C.Result) << C.Template;
  }
}

class Pages : public ::testing::Test {
protected:
  // The pages are filled from the html templates of the source tree, so a change of markup there
  // can fail the exact strings below.
  void SetUp() override { SetAppDir(std::string(KX_SOURCE_DIR) + "/"); }
  // The program folder outlives a test, so it is put back here, also after a test that pointed it
  // elsewhere itself.
  void TearDown() override { SetAppDir(""); }
};

TEST_F(Pages, LoginAndConnecting) {
  THtmlShow Show;
  std::string Html;
  Show.ShowLoginPage(Html);
  EXPECT_NE(Html.find("<title>Login</title>"), std::string::npos);
  EXPECT_NE(
      Html.find("<div id=msg role=heading aria-level=1>Welcome!</div><div>User</div><div><input "
                "type=text name=user aria-la"
                "bel=\"User\" autofocus></div><div>Password</div><div><input type=password name=p"
                "wd aria-label=\"Password\"></div><div class=bn><div id=loader class=hide><div></"
                "div></div><button id=submit type=submit><img src=\"/img/login.svg\" alt=\"\"><sp"
                "an>Login</span></button></div>"),
      std::string::npos);
  EXPECT_NE(Html.find("action=\"?login\""), std::string::npos);
  // The name holds both angle brackets and quotes because it lands inside a quoted attribute: an
  // unescaped quote would end the value early.
  Show.ShowConnectingPage(Html, "Ann <\"admin\">");
  EXPECT_NE(
      Html.find("<div id=msg data-connecting role=heading aria-level=1>Connecting...</div><div>"
                "User</div><div><input disabl"
                "ed type=text aria-label=\"User\" value=\"Ann &lt;&quot;admin&quot;&gt;\"></div>"),
      std::string::npos)
      << Html;
  EXPECT_NE(Html.find("<div id=loader class=loader><div></div></div></div>"), std::string::npos);
  EXPECT_EQ(Show.Code, 200);
}

TEST_F(Pages, InfoAndErrorPages) {
  THtmlShow Show;
  std::string Html;
  Show.ShowIndexPage(Html);
  EXPECT_NE(Html.find("<title>Server itself</title>"), std::string::npos);
  EXPECT_NE(Html.find("Version: 24.5.14"), std::string::npos);
  Show.ShowPlainErrorPage(Html, "Error", "Connection x not found.");
  EXPECT_NE(Html.find("<title>Error</title>"), std::string::npos);
  EXPECT_NE(Html.find("<h1>Error</h1>"), std::string::npos);
  EXPECT_NE(Html.find("Connection x not found."), std::string::npos);
  // The error text contains a placeholder's name on purpose. It must reach the page as written,
  // not be replaced by the title.
  Show.ShowErrorPage(Html, "Unknown request", "Text [title]");
  EXPECT_NE(Html.find("<h1>Unknown request</h1>"), std::string::npos);
  EXPECT_NE(Html.find(THtmlShow::MenuButton()), std::string::npos);
  EXPECT_NE(Html.find("Text [title]"), std::string::npos);
  Show.ShowFormNotFound(Html);
  EXPECT_NE(Html.find("this form no longer exists."), std::string::npos);
  EXPECT_EQ(Show.Code, 200);
  // This looks at the last page alone, and for a placeholder standing directly before a tag:
  // "[title]<" fails, "[title] and more" would pass.
  for (auto Ph : {"[title]", "[err-title]", "[err-text]", "[content]", "[lng]", "[buttons]"})
    EXPECT_EQ(Html.find(std::string(Ph) + "<"), std::string::npos) << Ph;
}

TEST_F(Pages, RedirectBytesAndMissingTemplate) {
  THtmlShow Show;
  std::string Html;
  Show.ShowRedirect(Html, "?fm=5");
  EXPECT_EQ(Html, "<html><head><meta http-equiv=refresh content=\"1;url=?fm=5\"></head><body>"
                  "</body></html>");
  // With no such folder the template cannot be opened, and the page method lets that exception
  // through to its caller.
  SetAppDir("/nonexistent-kx-dir/");
  EXPECT_THROW(Show.ShowLoginPage(Html), EFOpenError);
}

} // namespace
} // namespace kx
