// The search words of a drop-down list and their marking in its cells.
#include "render/HighlightWords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx::test {
namespace {

using TWords = std::vector<std::string>;

// The vectors are compared in order. Length counts characters, not bytes: ééé has six bytes in
// UTF-8 but three characters, and so comes after abcd.
TEST(SearchWords, SplitLowerAndSortLongestFirst) {
  const struct {
    const char* Name;
    std::string Typed;
    TWords Words;
  } Cases[] = {
      {"nothing typed", "", {}},
      {"blanks only make no words", "   ", {}},
      {"runs of blanks", "  ab   cd ", {"ab", "cd"}},
      {"longest first, ties kept in order", "a bbb cc dd", {"bbb", "cc", "dd", "a"}},
      {"lower-cased", "ABC Äpfel", {"äpfel", "abc"}},
      // One character stays one character, so positions stay comparable.
      {"dotted capital I", "İzmir", {"izmir"}},
      {"lengths in characters", "ééé abcd", {"abcd", "ééé"}},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(SearchWords(C.Typed), C.Words) << C.Name;
}

// Words are given in lower case, as SearchWords returns them. Matching goes by the raw text, not
// its escaped form, so amp finds nothing in a lone ampersand. With bc, ab and cd in abcd the
// ranges 1-3, 0-2 and 2-4 overlap and merge; ab and cd alone merely meet at 2 and stay two runs.
TEST(HighlightWords, MarksEveryOccurrenceInTheTextsOwnLetters) {
  const struct {
    const char* Name;
    std::string Text;
    TWords Words;
    std::string Html;
  } Cases[] = {
      {"no words: escaped only", "a<b", {}, "a&lt;b"},
      {"letter case kept", "xABCx", {"abc"}, "x<b>ABC</b>x"},
      {"overlapping words make one run", "abcd", {"bc", "ab", "cd"}, "<b>abcd</b>"},
      {"touching words stay apart", "abcd", {"ab", "cd"}, "<b>ab</b><b>cd</b>"},
      {"every occurrence", "banana", {"an"}, "b<b>an</b><b>an</b>a"},
      {"an occurrence is searched after the last", "aaaa", {"aa"}, "<b>aa</b><b>aa</b>"},
      {"a less-than sign", "1 < 2", {"<"}, "1 <b>&lt;</b> 2"},
      {"a word never splits an escape",
       "a<b & \"c\"",
       {"lt", "amp", "quot"},
       "a&lt;b &amp; &quot;c&quot;"},
      {"an ampersand", "R&D", {"&d"}, "R<b>&amp;D</b>"},
      {"dotted capital I", "İzmir und Istanbul", {"izmir"}, "<b>İzmir</b> und Istanbul"},
      {"after the dotted I", "İİ ab", {"ab"}, "İİ <b>ab</b>"},
      {"German sharp s", "Straße", {"straße"}, "<b>Straße</b>"},
      {"no match", "abc", {"x"}, "abc"},
      {"an empty word is ignored", "abc", {""}, "abc"},
      {"the whole text", "Ab", {"ab"}, "<b>Ab</b>"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(HighlightWords(C.Text, C.Words), C.Html) << C.Name;
}

TEST(HighlightWords, RunsAndTheTailAreBounded) {
  // 1200 separate occurrences: the first 1000 are marked.
  std::string Text;
  for (int I = 0; I < 1200; ++I)
    Text += "x.";
  const std::string Html = HighlightWords(Text, {"x"});
  size_t Runs = 0;
  for (size_t At = Html.find("<b>"); At != std::string::npos; At = Html.find("<b>", At + 1))
    ++Runs;
  EXPECT_EQ(Runs, 1000u);
  // What follows the 1000th run is its own dot and the 200 pairs left over, 401 characters in all,
  // so the limit on the tail does not cut it.
  std::string Unmarked = ".";
  for (int I = 0; I < 200; ++I)
    Unmarked += "x.";
  EXPECT_EQ(Html.substr(Html.rfind("</b>") + 4), Unmarked);

  // At most 8096 characters follow the last run.
  const std::string Long = "key" + std::string(9000, 'y');
  // The 9000 letters after key exceed the limit, so 904 are dropped; the marked run itself does
  // not count towards it.
  const std::string Cut = HighlightWords(Long, {"key"});
  EXPECT_EQ(Cut, "<b>key</b>" + std::string(8096, 'y'));
}

} // namespace
} // namespace kx::test
