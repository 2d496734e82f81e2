// The texts the page scripts show come from the message table: every key a
// script or a template asks for is in the messages object the templates
// carry, that object is JSON that may stand in a script element, every
// template that runs scripts carries it, and no script asks the browser's
// own dialogs (whose words are the browser's, not the server's language).
#include "base/FileText.h"
#include "render/PageScriptMessages.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

namespace kx {
namespace {

namespace fs = std::filesystem;

const fs::path HtmlDir() {
  return fs::path(KX_SOURCE_DIR) / "html";
}

std::set<std::string> FilesOf(const char* Ext) {
  std::set<std::string> Out;
  for (const auto& E : fs::directory_iterator(HtmlDir()))
    if (E.path().extension() == Ext) Out.insert(E.path().filename().string());
  return Out;
}

TEST(PageScriptTexts, TheMessagesAreOneJsonObjectThatCannotEndItsScriptElement) {
  const std::string Json = PageScriptMessages();
  EXPECT_EQ(Json.find('<'), std::string::npos) << Json;
  const nlohmann::json Parsed = nlohmann::json::parse(Json);
  ASSERT_TRUE(Parsed.is_object());
  for (const auto& [Key, Text] : Parsed.items()) {
    EXPECT_TRUE(Text.is_string()) << Key;
    EXPECT_FALSE(Text.get<std::string>().empty()) << Key;
  }
}

// The keys the scripts name: kxText("key", ...), say("key", ...),
// word("key", ...), text("key", ...), and the templates' data-text,
// data-label and data-text-empty attributes.
TEST(PageScriptTexts, EveryKeyTheScriptsAndTemplatesNameIsAMessage) {
  const nlohmann::json Messages = nlohmann::json::parse(PageScriptMessages());
  static const std::regex Call(R"re(\b(?:kxText|say|word|text)\(\s*"([A-Za-z]+)")re");
  static const std::regex Attr(R"re(data-(?:text|label|text-empty)="([A-Za-z]+)")re");
  std::set<std::string> Named;
  for (const char* Ext : {".js", ".html"}) {
    for (const std::string& Name : FilesOf(Ext)) {
      const std::string Text = ReadFileText((HtmlDir() / Name).string());
      for (const std::regex* R : {&Call, &Attr})
        for (std::sregex_iterator M(Text.begin(), Text.end(), *R), End; M != End; ++M) {
          Named.insert((*M)[1].str());
          EXPECT_TRUE(Messages.contains((*M)[1].str()))
              << Name << " names \"" << (*M)[1].str() << "\", which the messages do not hold";
        }
    }
  }
  EXPECT_GT(Named.size(), 20u) << "the pattern finds the scripts' keys";
}

TEST(PageScriptTexts, EveryTemplateThatRunsScriptsCarriesTheMessages) {
  for (const std::string& Name : FilesOf(".html")) {
    const std::string Text = ReadFileText((HtmlDir() / Name).string());
    if (Text.find("<script src=") == std::string::npos) continue;
    EXPECT_NE(Text.find("<script id=\"kx-messages\" type=\"application/json\">[messages]</script>"),
              std::string::npos)
        << Name;
  }
}

TEST(PageScriptTexts, NoScriptUsesTheBrowsersOwnDialogs) {
  static const std::regex Dialog(R"((?:^|[^.\w])(?:alert|confirm|prompt)\s*\()");
  for (const std::string& Name : FilesOf(".js")) {
    const std::string Text = ReadFileText((HtmlDir() / Name).string());
    EXPECT_FALSE(std::regex_search(Text, Dialog)) << Name;
  }
}

} // namespace
} // namespace kx
