/*
 * Checks small text utilities: escaping and unescaping for XML, HTML and page templates, URL
 * decoding, splitting, reading of browser input, rounding, GUIDs and byte order marks. Most tests
 * walk a table of inputs with exact expected results, so odd outcomes in a row are part of the
 * contract that callers see. The tests of browser input share a fixture, and the others need no
 * set-up. The exception test installs a hook that later calls consult, and takes it out again
 * before it ends.
 */
#include "base/TextHelpers.h"
#include "ServerFormats.h"

#include "base/Exceptions.h"
#include "base/FormatSettings.h"
#include "base/StringList.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <set>
#include <sstream>

namespace kx {
namespace {

// An input with its expected result, shared by the tests whose function takes one string and
// returns one.
struct TextCase {
  std::string In, Out;
};

// Decoding replaces one entity after another over the whole text, so what one replacement produces
// is seen by the next: "&amp;quot;" becomes "&quot;" and then a plain quote. Changing the order
// changes these results. The apostrophe is not escaped.
TEST(TextHelpers, XmlEscapes) {
  const std::string Q = "\"";
  EXPECT_EQ(StrToXml("a&b<c>d" + Q + "e'f"), "a&amp;b&lt;c&gt;d&quot;e'f");
  const TextCase Decode[] = {
      {"a&amp;b&lt;c&gt;d&quot;", "a&b<c>d" + Q},
      {"&amp;quot;", Q}, // "&amp;" goes first
      {"&amp;lt;", "<"},
      {"&gr;", ">"},      // the misspelt entity of old designs
      {"&AMP;", "&AMP;"}, // case-sensitive
  };
  for (const TextCase& C : Decode)
    EXPECT_EQ(XmlToStr(C.In), C.Out) << C.In;

  // Holds an entity typed as text, which the two pairs treat differently. StrToXml makes
  // "&amp;lt;" of it and XmlToStr decodes that down to "<", so the entity is lost; the
  // KeepEntities pair gives the text back unchanged.
  const std::string Help = "x &lt; y & \"z\"";
  EXPECT_EQ(XmlToStrKeepEntities(StrToXmlKeepEntities(Help)), Help);
  EXPECT_EQ(XmlToStr(StrToXml(Help)), "x < y & \"z\"");
}

// Plain substitutions without regard to context. NewLineToBr replaces the line feed and leaves a
// carriage return standing, quotes that are already doubled are doubled again, and "#5" stays
// because only the full "#59" stands for a semicolon.
TEST(TextHelpers, SmallReplacements) {
  EXPECT_EQ(NewLineToBr("a\nb\r\n"), "a<br>b\r<br>");
  EXPECT_EQ(EscapeSQuotes("O'Brien''s"), "O''Brien''''s");
  EXPECT_EQ(UnescapeSemicolon("a#59b#5"), "a;b#5");
  EXPECT_EQ(UnescapeListValue("a&00A6b&003Bc"), "a|b;c");
}

// With Br set, a CR LF pair, a lone CR and a lone LF each give one break. "a\r\r\nb" therefore has
// two: the first CR alone, then the pair. Without Br the line ends pass through untouched.
TEST(TextHelpers, StrToHtml) {
  struct Case {
    std::string In;
    bool Br, NbSp;
    std::string Out;
  } Cases[] = {
      {"<a href=\"x\">&'", false, false, "&lt;a href=&quot;x&quot;&gt;&amp;'"},
      {"a\r\nb", true, false, "a<br>b"},
      {"a\r\r\nb", true, false, "a<br><br>b"},
      {"a\rb", true, false, "a<br>b"},
      {"a\nb\n", true, false, "a<br>b<br>"},
      {"a\r", true, false, "a<br>"},
      {"a\r\nb", false, false, "a\r\nb"},
      {"a b", false, true, "a&nbsp;b"},
      {"ж ж", false, false, "ж ж"},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(StrToHtml(C.In, C.Br, C.NbSp), C.Out) << C.In;
}

// A percent sign without two hex digits behind it is dropped and reading goes on with the next
// character, so "%zz" gives "zz" and in "%%41" the second sign still starts a valid escape. "+" is
// not turned into a blank. Escapes yield bytes: %D0%96 together form one UTF-8 letter.
TEST(TextHelpers, DecodeURLElement) {
  const TextCase Cases[] = {
      {"%41%4a%zz%4", "AJzz4"}, {"a+b", "a+b"}, {"%", ""},     {"", ""},
      {"%D0%96", "Ж"},          {"50%", "50"},  {"%%41", "A"},
  };
  for (const TextCase& C : Cases)
    EXPECT_EQ(DecodeURLElement(C.In), C.Out) << C.In;
}

// The usual text is the escaped message followed by the class name, where a standard exception and
// the base class both show as "Exception". Text from the hook replaces all of that, class line
// included.
TEST(TextHelpers, GetExceptionText) {
  EXPECT_EQ(GetExceptionText(EConvertError("bad <value>")),
            "bad &lt;value&gt;<br><br>Exception class: EConvertError");
  EXPECT_EQ(GetExceptionText(std::runtime_error("x")), "x<br><br>Exception class: Exception");
  // Answers for EAbort alone; nullopt tells the caller to fall back to the usual text. The markup
  // and the line feed show that GetExceptionText escapes the hook's answer while ScriptErrorText
  // hands it over raw.
  SetScriptErrorTextHook([](const std::exception& E) -> std::optional<std::string> {
    if (dynamic_cast<const EAbort*>(&E)) return std::string("script\n<error> & [x]");
    return std::nullopt;
  });
  EXPECT_EQ(GetExceptionText(EAbort("a")), "script<br>&lt;error&gt; &amp; [x]");
  EXPECT_EQ(ScriptErrorText(EAbort("a")), "script\n<error> & [x]");
  EXPECT_EQ(ScriptErrorText(Exception("b")), std::nullopt);
  EXPECT_EQ(GetExceptionText(Exception("b")), "b<br><br>Exception class: Exception");
  // The hook stays in force between calls, so it is removed here, and the last two checks confirm
  // that EAbort is back to the usual text.
  SetScriptErrorTextHook(nullptr);
  EXPECT_EQ(GetExceptionText(EAbort("a")), "a<br><br>Exception class: EAbort");
  EXPECT_EQ(ScriptErrorText(EAbort("a")), std::nullopt);
}

// Only the opening bracket is encoded. Its "&#91;" must be added after the ampersands are escaped,
// or it would itself come out as "&amp;#91;".
TEST(TextHelpers, StrToPageText) {
  const struct {
    const char* In;
    bool Br;
    const char* Out;
  } Cases[] = {
      {"[content]", false, "&#91;content]"},
      {"<a href=\"x\">&amp;</a>", false, "&lt;a href=&quot;x&quot;&gt;&amp;amp;&lt;/a&gt;"},
      {"a\nb [c", true, "a<br>b &#91;c"},
      {"", false, ""},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(StrToPageText(C.In, C.Br), C.Out) << C.In;
}

// The delimiter is matched as a whole string, and n delimiters give n + 1 items, so ";" alone
// gives two empty ones. The empty string is the exception and gives none.
TEST(TextHelpers, SplitString) {
  struct Case {
    std::string S, Delim;
    std::vector<std::string> Items;
  } Cases[] = {
      {"a;b;", ";", {"a", "b", ""}}, {"", ";", {}},         {"a||b", "||", {"a", "b"}},
      {";", ";", {"", ""}},          {"abc", ",", {"abc"}},
  };
  for (const Case& C : Cases) {
    TStringList L;
    // An earlier entry that must be gone afterwards: SplitString replaces the contents of the list
    // and does not append.
    L.Add("old");
    SplitString(C.S, C.Delim, L);
    std::vector<std::string> Got;
    for (const auto& I : L)
      Got.push_back(I.Str);
    EXPECT_EQ(Got, C.Items) << C.S;
  }
}

// The first character stays in the prefix even when it is a digit, so "123" splits into "1" and
// 23. A number too large for int32_t gives 0, though its digits are still cut from the prefix.
TEST(TextHelpers, SplitTrailingNumber) {
  struct Case {
    std::string S, Prefix;
    int32_t N;
  } Cases[] = {
      {"Module12", "Module", 12}, {"Module", "Module", 0}, {"123", "1", 23}, {"", "", 0},
      {"M99999999999", "M", 0},   {"7", "7", 0},
  };
  for (const Case& C : Cases) {
    std::string P;
    // Not an expected value, so the rows with 0 prove that N was written.
    int32_t N = -1;
    SplitTrailingNumber(C.S, P, N);
    EXPECT_EQ(P, C.Prefix) << C.S;
    EXPECT_EQ(N, C.N) << C.S;
  }
}

// Nothing but the exact text "1" counts as true, not even with a blank in front.
TEST(TextHelpers, Booleans) {
  EXPECT_EQ(Bool2Str(true), "1");
  EXPECT_EQ(Bool2Str(false), "0");
  EXPECT_TRUE(Str2Bool("1"));
  for (const char* S : {"0", "true", "11", " 1", ""})
    EXPECT_FALSE(Str2Bool(S)) << S;
}

class BrowserInput : public ::testing::Test {
protected:
  // Lives exactly as long as one test body. The tests do not name it, so they depend on what its
  // construction and destruction do.
  test::TServerFormats Formats;
};

// A blank may stand for the decimal separator, so "3 5" is 3.5; "1 2 3" would then have two
// separators and fails.
TEST_F(BrowserInput, TryTextToFloat) {
  struct Case {
    const char* S;
    bool Ok;
    double V;
  } Cases[] = {
      {"3 5", true, 3.5}, {"3,5", true, 3.5}, {"3.5", false, 0},   {"-12", true, -12},
      {"abc", false, 0},  {"", false, 0},     {"1 2 3", false, 0},
  };
  for (const Case& C : Cases) {
    double V = 0;
    EXPECT_EQ(TryTextToFloat(C.S, V), C.Ok) << C.S;
    if (C.Ok) {
      EXPECT_DOUBLE_EQ(V, C.V) << C.S;
    }
  }
}

// Blanks stand for the separators here too. A date is a count of days from 1899-12-30 and a time
// is a fraction of a day, so 13:30 is 13.5 / 24 = 0.5625.
TEST_F(BrowserInput, TryTextToDateAndTime) {
  TDateTime D = 0;
  ASSERT_TRUE(TryTextToDate("05 01 2025", D));
  EXPECT_DOUBLE_EQ(D, 45662); // 2025-01-05
  ASSERT_TRUE(TryTextToDate("05.01.2025", D));
  EXPECT_DOUBLE_EQ(D, 45662);
  EXPECT_FALSE(TryTextToDate("32.01.2025", D));
  EXPECT_FALSE(TryTextToDate("", D));
  ASSERT_TRUE(TryTextToTime("13 30", D));
  EXPECT_NEAR(D, 13.5 / 24, 1e-9);
  ASSERT_TRUE(TryTextToTime("13:30:15", D));
  EXPECT_NEAR(D, (13 * 3600 + 30 * 60 + 15) / 86400.0, 1e-9);
  EXPECT_FALSE(TryTextToTime("25:00", D));
}

// Positive Digits count decimals and negative ones powers of ten: 1250 at -2 gives 1300. Halves go
// away from zero as the decimal number reads, so 1.005 gives 1.01 although the double lies
// slightly below the half.
TEST(TextHelpers, RoundTo) {
  struct Case {
    double V;
    int Digits;
    double R;
  } Cases[] = {
      {2.675, 2, 2.68},   {1234.5, 0, 1235},  {1250, -2, 1300}, {-0.001, 2, 0},
      {2.5, 0, 3},        {-2.5, 0, -3},      {0.125, 2, 0.13}, {1.005, 2, 1.01},
      {-1250, -2, -1300}, {1.2345, 3, 1.235}, {0.5, 0, 1},      {123.456, -1, 120},
  };
  for (const Case& C : Cases) {
    double R = RoundTo(C.V, C.Digits);
    EXPECT_DOUBLE_EQ(R, C.R) << C.V << " " << C.Digits;
  }
  // The comparison above takes -0.0 and 0.0 as equal, so the missing sign needs a check of its
  // own.
  EXPECT_FALSE(std::signbit(RoundTo(-0.001, 2)));
}

// The fraction is cut off, not rounded, and zeros fill the text on the left up to N characters.
// The minus sign counts as one of them, which turns -5 at width 4 into "00-5". Longer numbers are
// not shortened.
TEST(TextHelpers, FillZeros) {
  struct Case {
    double E;
    int N;
    const char* Out;
  } Cases[] = {
      {7, 3, "007"},   {1234, 3, "1234"},    {-5, 4, "00-5"}, {7.9, 3, "007"},
      {-0.5, 2, "00"}, {12345, 6, "012345"}, {0, 0, "0"},     {1e20, 3, "100000000000000000000"},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(FillZeros(C.E, C.N), C.Out) << C.E;
}

// A Null condition and a condition that is not a boolean fail with different messages; the number
// 1 does not pass for true.
TEST(TextHelpers, IIF) {
  EXPECT_EQ(IIF(true, 1, 2).AsInteger(), 1);
  EXPECT_EQ(IIF(false, 1, "two").AsString(), "two");
  try {
    IIF(Variant::Null(), 1, 2);
    FAIL();
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), rsiifnulldetect.Text());
    // The leading blank belongs to the message, so trimming it would break this check.
    EXPECT_EQ(E.Message()[0], ' ');
  }
  try {
    IIF(1, 1, 2);
    FAIL();
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), rsiifparamnotlogic.Text());
  }
}

TEST(TextHelpers, CreateGUIDString) {
  // Accepts upper-case hex in groups of 8-4-4-4-12 without braces. Position 14 holds the version
  // digit, which is 4 for random GUIDs.
  auto IsGuid = [](const std::string& G) {
    if (G.size() != 36) return false;
    for (size_t I = 0; I < G.size(); ++I) {
      bool Dash = I == 8 || I == 13 || I == 18 || I == 23;
      if (Dash != (G[I] == '-')) return false;
      if (!Dash && !std::isxdigit(static_cast<unsigned char>(G[I]))) return false;
      if (!Dash && std::islower(static_cast<unsigned char>(G[I]))) return false;
    }
    return G[14] == '4';
  };
  std::set<std::string> Seen;
  for (int I = 0; I < 100; ++I) {
    std::string G = CreateGUIDString();
    EXPECT_TRUE(IsGuid(G)) << G;
    Seen.insert(G);
  }
  EXPECT_EQ(Seen.size(), 100u);
}

// The mark is skipped only when the stream stands at its start and holds more than the three bytes
// of the mark. The literals are split before "AB" because a hex escape would swallow those letters
// as further digits.
TEST(TextHelpers, SkipBOM) {
  struct Case {
    std::string Data;
    std::streamoff Start, End;
  } Cases[] = {
      {"\xEF\xBB\xBF", 0, 0}, // 3 bytes: nothing happens
      {"\xEF\xBB\xBF"
       "AB",
       0, 3},
      {"ABCD", 0, 0},
      {"\xEF\xBB\xBF"
       "AB",
       1, 1}, // not at the start: nothing happens
  };
  for (const Case& C : Cases) {
    std::istringstream S(C.Data);
    S.seekg(C.Start);
    SkipBOM(S);
    EXPECT_EQ(std::streamoff(S.tellg()), C.End);
  }
}

} // namespace
} // namespace kx
