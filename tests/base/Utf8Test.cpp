#include "base/Utf8.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(Utf8Case, FullUnicodeMapping) {
  struct Case {
    const char* In;
    const char* Lower;
    const char* Upper;
  } Cases[] = {
      {"ABC def", "abc def", "ABC DEF"},
      {"ПРИВЕТ мир", "привет мир", "ПРИВЕТ МИР"},
      {"ÄÖÜ", "äöü", "ÄÖÜ"},
      {"straße", "straße", "STRASSE"}, // full mapping: one character becomes two
      {"", "", ""},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(Utf8LowerCase(C.In), C.Lower) << C.In;
    EXPECT_EQ(Utf8UpperCase(C.In), C.Upper) << C.In;
  }
}

TEST(Utf8Case, InvalidBytesSurvive) {
  std::string Bad = "A\xff"
                    "B";
  EXPECT_EQ(Utf8LowerCase(Bad).size() >= 2, true);
  EXPECT_FALSE(IsValidUtf8(Bad));
  EXPECT_TRUE(IsValidUtf8("привет"));
}

// What a log line or a message shows of a client's bytes: whole UTF-8,
// each byte that is none of it written as an escape.
TEST(Utf8Escape, WhatIsNoTextBecomesEscapes) {
  struct Case {
    const char* Name;
    std::string In, Out;
  } Cases[] = {
      {"plain and Cyrillic", "ab Ж €", "ab Ж €"},
      {"lone continuation and lead bytes",
       "\xFF"
       "ab\xC3",
       "\\xFFab\\xC3"},
      {"a cut three-byte character",
       "a\xE2\x82"
       "b",
       "a\\xE2\\x82b"},
      {"overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
      {"surrogate half", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"NUL and controls", std::string("a\0b\r\n\t\x7F", 7), "a\\x00b\\r\\n\\x09\\x7F"},
      {"a backslash is the text's", "C:\\x", "C:\\x"},
      // What some readers of a log take for a line's end, and the rest of C1.
      {"next line",
       "a\xC2\x85"
       "b",
       "a\\u0085b"},
      {"first and last of C1", "\xC2\x80\xC2\x9F", "\\u0080\\u009F"},
      {"line and paragraph separators",
       "a\xE2\x80\xA8"
       "b\xE2\x80\xA9",
       "a\\u2028b\\u2029"},
      {"no-break space and the marks beside the separators are text",
       "\xC2\xA0\xE2\x80\xA7\xE2\x80\xB0", "\xC2\xA0\xE2\x80\xA7\xE2\x80\xB0"},
  };
  for (const Case& C : Cases) {
    const std::string Got = EscapedText(C.In);
    EXPECT_EQ(Got, C.Out) << C.Name;
    EXPECT_TRUE(IsValidUtf8(Got)) << C.Name;
  }
}

// What a header field or a file name cannot hold becomes "_": C0, DEL and
// the C1 range, and each byte of a broken sequence; the rest is kept.
TEST(Utf8Escape, ControlCharactersAreReplaced) {
  struct Case {
    const char* Name;
    std::string In;
    std::string Out;
  } Cases[] = {
      {"tab and line end", "a\tb\r\nc", "a_b__c"},
      {"NUL", std::string("a\0b", 3), "a_b"},
      {"DEL", "a\x7f", "a_"},
      {"first and last of C1", "\xc2\x80-\xc2\x9f", "_-_"},
      {"no-break space after C1 is text", "\xc2\xa0", "\xc2\xa0"},
      {"letters of other scripts", "ж€😀", "ж€😀"},
      {"a lone byte", "caf\xe9", "caf_"},
      {"a cut sequence at the end", "a\xe2\x82", "a__"},
      {"an overlong slash", "\xc0\xaf", "__"},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(ReplaceControlChars(C.In), C.Out) << C.Name;
  }
}

TEST(Utf8Compare, Table) {
  struct Case {
    const char* A;
    const char* B;
    int Text;   // Utf8CompareText
    int Str;    // Utf8CompareStr
    bool Ascii; // SameText
  } Cases[] = {
      {"abc", "ABC", 0, 1, true},     {"ПРИВЕТ", "привет", 0, -1, false},
      {"abc", "abcd", -1, -1, false}, {"abd", "abc", 1, 1, false},
      {"Äbc", "äBC", 0, -1, false},   {"", "", 0, 0, true},
      {"a", "", 1, 1, false},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(Utf8CompareText(C.A, C.B), C.Text) << C.A << " / " << C.B;
    EXPECT_EQ(Utf8CompareStr(C.A, C.B), C.Str) << C.A << " / " << C.B;
    EXPECT_EQ(SameText(C.A, C.B), C.Ascii) << C.A << " / " << C.B;
  }
  // The differing characters are ordered by code point, not by their first byte alone.
  EXPECT_LT(Utf8CompareStr("я", "ё"), 0);
  EXPECT_LT(Utf8CompareStr("z", "ж"), 0);
}

TEST(Utf8Chars, LengthCopyTruncate) {
  EXPECT_EQ(Utf8Length("привет"), 6u);
  EXPECT_EQ(Utf8Copy("привет", 2, 3), "рив");
  EXPECT_EQ(Utf8Copy("abc", 3, 10), "c");
  EXPECT_EQ(Utf8Copy("abc", 5, 1), "");
  EXPECT_EQ(Utf8TruncateBytes("жж", 3), "ж"); // never cuts inside a character
  EXPECT_EQ(Utf8TruncateBytes("abc", 10), "abc");
  EXPECT_EQ(Utf8CharToByte("жa", 1), 2u);
}

TEST(Utf8Chars, Utf16RoundTrip) {
  for (const char* S : {"", "abc", "привет", "😀 x"})
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(S)), S);
  EXPECT_EQ(Utf8ToUtf16("😀").size(), 2u);
}

TEST(Utf8Helpers, TrimAndReplace) {
  EXPECT_EQ(Trim("  a b \t\r\n"), "a b");
  EXPECT_EQ(StringReplaceAll("aaa", "aa", "a"), "aa"); // replaced text is not rescanned
  EXPECT_EQ(StringReplaceAll("x;y;", ";", "#59"), "x#59y#59");
  EXPECT_TRUE(StartsText("SEL", "select 1"));
  EXPECT_TRUE(EndsText(".PNG", "a.png"));
}

} // namespace
} // namespace kx
