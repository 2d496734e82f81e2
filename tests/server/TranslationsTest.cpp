// The shipped Russian message table: every message the program declares has
// a translation of its current English text, with the same placeholders and
// the same markup, so a formatted message neither loses a value nor reads a
// missing argument, and no page shows half its texts in English.
#include "base/FileText.h"
#include "base/Messages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>

namespace kx {
namespace {

namespace fs = std::filesystem;

std::string AsciiLower(std::string S) {
  for (char& C : S)
    if (C >= 'A' && C <= 'Z') C = char(C - 'A' + 'a');
  return S;
}

// Every identifier declared with KX_RESOURCESTRING in the program's sources
// (tests, benchmarks and fuzz targets are not the program). Scanned rather
// than taken from the registry alone: a message whose file this test program
// does not link is declared all the same.
std::set<std::string> DeclaredIds() {
  static const std::regex Decl(R"(KX_RESOURCESTRING\(\s*(rs\w+)\s*,)");
  static const std::set<std::string> NotProgram = {"tests", "bench", "fuzz", "languages", "html"};
  std::set<std::string> Ids;
  const fs::path Root = KX_SOURCE_DIR;
  for (auto It = fs::recursive_directory_iterator(Root); It != fs::recursive_directory_iterator();
       ++It) {
    const std::string Name = It->path().filename().string();
    if (It->is_directory() && It.depth() == 0 &&
        (NotProgram.count(Name) || Name.starts_with("build") || Name.starts_with("."))) {
      It.disable_recursion_pending();
      continue;
    }
    const std::string Ext = It->path().extension().string();
    if (!It->is_regular_file() || (Ext != ".cpp" && Ext != ".h")) continue;
    const std::string Text = ReadFileText(It->path().string());
    for (std::sregex_iterator M(Text.begin(), Text.end(), Decl), End; M != End; ++M)
      Ids.insert(AsciiLower((*M)[1].str()));
  }
  return Ids;
}

// The format placeholders of a text, in order ("%s", "%d", "%.2f", "%%").
std::vector<std::string> Placeholders(const std::string& Text) {
  static const std::regex Spec(R"(%[-0-9.*:]*[a-zA-Z%])");
  std::vector<std::string> Out;
  for (std::sregex_iterator M(Text.begin(), Text.end(), Spec), End; M != End; ++M)
    Out.push_back(M->str());
  return Out;
}

// The markup tags of a text, in order ("<ol>", "<li>", "</li>").
std::vector<std::string> Tags(const std::string& Text) {
  static const std::regex Tag(R"(</?[a-zA-Z][a-zA-Z0-9]*[^>]*>)");
  std::vector<std::string> Out;
  for (std::sregex_iterator M(Text.begin(), Text.end(), Tag), End; M != End; ++M)
    Out.push_back(M->str());
  return Out;
}

struct TTranslation {
  std::string MsgId;
  std::string MsgStr;
  bool Fuzzy = false;
};

std::map<std::string, TTranslation> RussianById() {
  const std::string Po =
      ReadFileText((fs::path(KX_SOURCE_DIR) / "languages" / "kxwebsrv.ru.po").string());
  std::map<std::string, TTranslation> Out;
  for (const TPoEntry& E : ParsePoText(Po)) {
    for (const std::string& Ref : E.References) {
      const size_t Dot = Ref.rfind('.');
      Out[AsciiLower(Dot == std::string::npos ? Ref : Ref.substr(Dot + 1))] = {E.MsgId, E.MsgStr,
                                                                               E.Fuzzy};
    }
  }
  return Out;
}

std::string Join(const std::vector<std::string>& V) {
  std::string S;
  for (const std::string& X : V)
    S += (S.empty() ? "" : " ") + X;
  return S;
}

TEST(RussianMessages, EveryDeclaredMessageIsTranslatedWithItsPlaceholdersAndMarkup) {
  const std::set<std::string> Ids = DeclaredIds();
  ASSERT_FALSE(Ids.empty()) << "no message declarations found under " << KX_SOURCE_DIR;
  const std::map<std::string, TTranslation> Ru = RussianById();
  for (const std::string& Id : Ids) {
    SCOPED_TRACE(Id);
    auto It = Ru.find(Id);
    if (It == Ru.end()) {
      ADD_FAILURE() << Id << ": no entry \"#: kxwebsrv." << Id << "\" in kxwebsrv.ru.po";
      continue;
    }
    const TTranslation& T = It->second;
    EXPECT_FALSE(T.MsgStr.empty()) << Id << ": empty translation";
    EXPECT_FALSE(T.Fuzzy) << Id << ": the translation is marked fuzzy";
    EXPECT_EQ(Join(Placeholders(T.MsgStr)), Join(Placeholders(T.MsgId)))
        << Id << ": placeholders differ from the English text";
    EXPECT_EQ(Join(Tags(T.MsgStr)), Join(Tags(T.MsgId))) << Id << ": markup differs";
  }
}

// An entry translates the English text of its time: once a default changes,
// its msgid no longer matches and the translation must be looked at again.
TEST(RussianMessages, EachEntryTranslatesTheCurrentEnglishText) {
  ResetResourceStrings(); // the English defaults, whatever an earlier test loaded
  const std::map<std::string, TTranslation> Ru = RussianById();
  for (const std::string& Id : ResourceIds()) {
    const std::string Lower = AsciiLower(Id);
    if (Lower.starts_with("rstest")) continue;
    auto It = Ru.find(Lower);
    if (It == Ru.end()) continue; // reported by the test above
    EXPECT_EQ(It->second.MsgId, ResourceText(Id))
        << Id << ": the English text changed since it was translated";
  }
}

} // namespace
} // namespace kx
