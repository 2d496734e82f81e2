/*
 * Checks a tokenizer and three searches for names in expressions. The tokenizer cases go through a
 * helper that calls NextToken until the end token and collects each text with its kind character,
 * so a table row describes a whole input. The searches share one row type with a name, an
 * expression and the expected answer. They differ in what must surround the name: brackets,
 * brackets with a leading mark, or quotes.
 */
#include "base/TextScanners.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kx {
namespace {

using TTokens = std::vector<std::pair<std::string, char>>;

// All tokens of Text up to and including the end token.
TTokens Tokens(std::string_view Text) {
  TTokens Out;
  // Positions count from 1, and NextToken moves this one past each token it returns.
  size_t Pos = 1;
  // Each token takes at least one byte, so a text of n bytes needs at most n + 1 calls with the
  // end token. The bound leaves room for one more and stops the loop if NextToken ever fails to
  // advance.
  for (size_t Guard = 0; Guard <= Text.size() + 1; ++Guard) {
    // No table expects this kind, so a call that leaves Kind unset shows up as a mismatch.
    char Kind = 'x';
    std::string T = NextToken(Text, Pos, Kind);
    Out.emplace_back(T, Kind);
    if (T.empty()) break; // a NUL byte is a token of kind 0 too; only the end is empty
  }
  return Out;
}

// Blanks and comments are tokens too, so the pieces joined together give the input back. A doubled
// quote is not treated as an escape: 'a''b' comes out as two adjacent strings.
TEST(TextScannersTest, NextTokenCutsAFilter) {
  EXPECT_EQ(Tokens("[Price] >= 10 and Name = 'a''b' // note"), (TTokens{{"[Price]", '['},
                                                                        {" ", ' '},
                                                                        {">=", '='},
                                                                        {" ", ' '},
                                                                        {"10", '0'},
                                                                        {" ", ' '},
                                                                        {"and", 'a'},
                                                                        {" ", ' '},
                                                                        {"Name", 'a'},
                                                                        {" ", ' '},
                                                                        {"=", '='},
                                                                        {" ", ' '},
                                                                        {"'a'", '\''},
                                                                        {"'b'", '\''},
                                                                        {" ", ' '},
                                                                        {"// note", '/'},
                                                                        {"", '\0'}}));
}

// Unclosed strings, comments and brackets run to the end of the text and keep their usual kind. A
// number is any run of digits and points, so "3.14.15" is one token, while "1a" splits in two.
// Punctuation uses its own character as kind, and so does each byte of a non-ASCII letter. A line
// comment stops before the CR, which then belongs to the blanks.
TEST(TextScannersTest, NextTokenKinds) {
  struct {
    const char* Text;
    TTokens Expected;
  } Cases[] = {
      {"", {{"", '\0'}}},
      {"3.14.15", {{"3.14.15", '0'}, {"", '\0'}}},
      {"(=", {{"(", '='}, {"=", '='}, {"", '\0'}}},
      {")>", {{")", '='}, {">", '='}, {"", '\0'}}},
      {"<=<>==->|>#&*+",
       {{"<=", '='},
        {"<>", '='},
        {"==", '='},
        {"->", '='},
        {"|>", '='},
        {"#", '='},
        {"&", '='},
        {"*", '='},
        {"+", '='},
        {"", '\0'}}},
      {"\t\r\n x", {{"\t\r\n ", ' '}, {"x", 'a'}, {"", '\0'}}},
      {"\"a'b\"'c", {{"\"a'b\"", '\''}, {"'c", '\''}, {"", '\0'}}},
      {"/* a */b", {{"/* a */", '/'}, {"b", 'a'}, {"", '\0'}}},
      {"/* open", {{"/* open", '/'}, {"", '\0'}}},
      {"//x\r\ny", {{"//x", '/'}, {"\r\n", ' '}, {"y", 'a'}, {"", '\0'}}},
      {"a/b", {{"a", 'a'}, {"/", '='}, {"b", 'a'}, {"", '\0'}}},
      {"/=", {{"/", '='}, {"=", '='}, {"", '\0'}}},
      {"_a1 1a", {{"_a1", 'a'}, {" ", ' '}, {"1", '0'}, {"a", 'a'}, {"", '\0'}}},
      {"[open", {{"[open", '['}, {"", '\0'}}},
      {"[a]]", {{"[a]", '['}, {"]", ']'}, {"", '\0'}}},
      {",.:;!?{}",
       {{",", ','},
        {".", '.'},
        {":", ':'},
        {";", ';'},
        {"!", '!'},
        {"?", '?'},
        {"{", '{'},
        {"}", '}'},
        {"", '\0'}}},
      {"\xD0\xB0", {{"\xD0", '\xD0'}, {"\xB0", '\xB0'}, {"", '\0'}}},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(Tokens(C.Text), C.Expected) << C.Text;
  using namespace std::string_literals;
  // Needs a std::string, because a plain literal would end at the NUL. Kind 0 is shared with the
  // end token, so the text has to tell them apart.
  EXPECT_EQ(Tokens("a\0b"s), (TTokens{{"a", 'a'}, {"\0"s, '\0'}, {"b", 'a'}, {"", '\0'}}));
}

// Position 5 is the "d" of "abc def". After the last token the position is 8, one past the length,
// and a further call leaves it there. A start far beyond the end also yields the end token.
TEST(TextScannersTest, NextTokenPositions) {
  size_t Pos = 5;
  char Kind = 0;
  EXPECT_EQ(NextToken("abc def", Pos, Kind), "def");
  EXPECT_EQ(Pos, 8u);
  EXPECT_EQ(NextToken("abc def", Pos, Kind), "");
  EXPECT_EQ(Kind, tkEnd);
  EXPECT_EQ(Pos, 8u);
  Pos = 100;
  EXPECT_EQ(NextToken("abc", Pos, Kind), "");
  EXPECT_EQ(Kind, tkEnd);
}

// One search: the name looked for, the expression and whether it must be found. Shared by the
// three tests below.
struct TExistsCase {
  const char* Name;
  const char* Text;
  bool Expected;
};

// A reference starts at "[", may carry "!" and ":" marks, and must match the whole name without
// regard to case, Cyrillic included. A new "[" starts afresh, so "[Other [Price]" still finds
// Price. The last character of the text only ends a reference and is not read as part of it, which
// is why "a [Price" matches "Pric". A blank after the bracket is not skipped.
TEST(TextScannersTest, FieldExistsInExpr) {
  const TExistsCase Cases[] = {
      {"Price", "[price] * 2", true},
      {"Price", "1 + [:Price]", true},
      {"Price", "[!PRICE]", true},
      {"Price", "[Price2]", false},
      {"Price", "Price", false},
      {"Price", "'[Price'", true},  // the last character ends the reference unseen
      {"Price", "a [Price", false}, // unclosed: the last character is left out
      {"Pric", "a [Price", true},
      {"Price", "[Other] + [Price]", true},
      {"Price", "[Other [Price]", true},
      {"Price", "[!:Price]", true},
      {"Price", "[ Price]", false},
      {"Цена", "[цЕНА] > 0", true},
      {"Price", "", false},
      {"Price", "[", false},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(FieldExistsInExpr(C.Name, C.Text), C.Expected) << C.Name << " in " << C.Text;
}

// Here the "!" or ":" mark is required, and the name compared ends at the first "|":
// "[!Customer|Name]" refers to Customer and not to Name. An unclosed reference at the end does not
// match.
TEST(TextScannersTest, FormFieldExistsInExpr) {
  const TExistsCase Cases[] = {
      {"Customer", "[!Customer|Name]", true},
      {"Customer", "[:customer]", true},
      {"Customer", "[Customer]", false},
      {"Customer", "[Customer|Name]", false},
      {"Name", "[!Customer|Name]", false},
      {"Customer", "select * where x = [!Customer", false},
      {"Customer", "[!Other] [:CUSTOMER|City|Name]", true},
      {"Клиент", "[!клиент]", true},
      {"Customer", "[!", false},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(FormFieldExistsInExpr(C.Name, C.Text), C.Expected) << C.Name << " in " << C.Text;
}

// The quoted text must equal the whole name, again without regard to case, and both quotes must be
// of the same sort. A bare name does not count.
TEST(TextScannersTest, QuotedNameExistsInExpr) {
  const TExistsCase Cases[] = {
      {"Orders", "SUM('orders', 'Total')", true},
      {"Orders", "COUNT(\"ORDERS\")", true},
      {"Orders", "Orders", false},
      {"Orders", "'Orders2'", false},
      {"Orders", "   ", false},
      {"Заказы", "'зАКАЗЫ'", true},
      {"Orders", "'Orders\"", false},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(QuotedNameExistsInExpr(C.Name, C.Text), C.Expected) << C.Name << " in " << C.Text;
}

} // namespace
} // namespace kx
