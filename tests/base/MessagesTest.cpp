/*
 * Follows a translation from PO text to the message a caller reads: the parser splits the text
 * into entries, and a translation run lays the matching ones over the English resource strings.
 * Those strings are shared by the whole process, so the fixture puts English back after each of
 * its tests. The last test runs on the Russian file in the source tree, which is why the build has
 * to define KX_SOURCE_DIR.
 */
#include "ScratchDir.h"

#include "base/Messages.h"
#include "base/TextHelpers.h"

#include <gtest/gtest.h>

namespace kx {

// The three strings take different ways through the tests: the first is matched by a reference,
// the second by its English text alone, the third only by a fuzzy entry, which must not be
// applied.
KX_RESOURCESTRING(rstestgreeting, "Hello");
KX_RESOURCESTRING(rstestbymsgid, "Good bye");
KX_RESOURCESTRING(rstestuntranslated, "Stays English");

namespace {

class Messages : public ::testing::Test {
protected:
  void TearDown() override { ResetResourceStrings(); }
  test::TScratchDir Tmp{"messages"};
};

TEST(PoReader, EntriesWithContinuedLinesEscapesAndFlags) {
  const char* Po = R"(# translator comment
msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\n"

#: kxwebsrv.rsone
msgid "One"
msgstr "Од"
"но"

#: unit.rstwo other.rsthree
#, fuzzy, c-format
msgctxt "ctx"
msgid "Tab\there \"q\" \\ \101\x42"
msgstr "x"
#~ msgid "old"
#~ msgstr "obsolete"
msgid "no blank line before me"
msgstr "ok"
garbage line
)";
  std::vector<TPoEntry> E = ParsePoText(Po);
  // The four are the header with its empty msgid, "One", the fuzzy entry and the last one. Lines
  // with #~ yield no entry, a new msgid starts one even without a blank line before it, and the
  // garbage line leaves the entry above it intact.
  ASSERT_EQ(E.size(), 4u);
  EXPECT_EQ(E[0].MsgId, "");
  EXPECT_EQ(E[0].MsgStr, "Content-Type: text/plain; charset=UTF-8\n");
  EXPECT_EQ(E[1].References, (std::vector<std::string>{"kxwebsrv.rsone"}));
  EXPECT_EQ(E[1].MsgStr, "Одно");
  EXPECT_EQ(E[2].References, (std::vector<std::string>{"unit.rstwo", "other.rsthree"}));
  EXPECT_TRUE(E[2].Fuzzy);
  EXPECT_EQ(E[2].MsgCtxt, "ctx");
  // \101 is octal and \x42 hexadecimal, giving "AB". The raw literal passes the escapes on
  // unchanged, so it is the parser that decodes them.
  EXPECT_EQ(E[2].MsgId, "Tab\there \"q\" \\ AB");
  EXPECT_EQ(E[3].MsgId, "no blank line before me");
  EXPECT_EQ(E[3].MsgStr, "ok");
}

TEST_F(Messages, TranslatesByReferenceThenByEnglishText) {
  std::string Po = Tmp.Write("t.po", R"(
#: kxwebsrv.RSTESTGREETING
msgid "Something else"
msgstr "Привет"

msgid "Good bye"
msgstr "Пока"

#: kxwebsrv.rstestuntranslated
#, fuzzy
msgid "Stays English"
msgstr "Не надо"

#: kxwebsrv.rsexceptionmsg
msgid "%sException class: %s"
msgstr ""
)");
  // The greeting matches by its reference although its msgid differs and the reference is in
  // capitals; "Good bye" matches by msgid. The fuzzy entry and the empty msgstr are not counted.
  EXPECT_EQ(TranslateResourceStrings(Po), 2);
  EXPECT_EQ(rstestgreeting.Text(), "Привет");
  EXPECT_EQ(rstestbymsgid.Text(), "Пока");
  EXPECT_EQ(rstestuntranslated.Text(), "Stays English");
  EXPECT_EQ(rsexceptionmsg.Text(), "%sException class: %s"); // empty translation ignored
  EXPECT_EQ(ResourceText("RsTestGreeting"), "Привет");
  EXPECT_EQ(std::string(rstestgreeting.Default()), "Hello");
  ResetResourceStrings();
  EXPECT_EQ(rstestgreeting.Text(), "Hello");
}

TEST_F(Messages, MissingFileKeepsEnglish) {
  // The scratch folder is empty, so there is no file to find; the answer is -1 and not a count of
  // 0.
  EXPECT_EQ(TranslateMessages(Tmp.Dir(), "en"), -1);
  EXPECT_EQ(rstestgreeting.Text(), "Hello");
}

TEST_F(Messages, ShippedRussianFileTranslatesEveryBaseMessage) {
  ASSERT_GT(TranslateMessages(std::string(KX_SOURCE_DIR) + "/", "ru"), 0);
  for (const TResourceString* S : {&rsexceptionmsg, &rsiifnulldetect, &rsiifparamnotlogic})
    EXPECT_NE(S->Text(), S->Default()) << S->Id();
  // The translation keeps the placeholders the code fills in.
  EXPECT_EQ(GetExceptionText(std::runtime_error("x")).find("x<br><br>"), 0u);
}

} // namespace
} // namespace kx
