/*
 * Runs the scanner over in-memory text and compares the kind, text and position of its tokens with
 * written-out lists. The tables go through ScanAll, which calls NextToken until the end of the
 * input and records what the scanner reports after each call; ScanError wraps the same loop and
 * hands back the message of a scanner failure. Other tests hold a scanner themselves, to set it up
 * before the first token or to read state that the recorded list leaves out. The line reader is
 * also tested on its own, with line ends placed around multiples of 1024.
 */
#include "sql/SqlScanner.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace kx {
namespace {

using enum TSQLToken;
using enum TSQLScannerOption;

// One scanned token with the scanner's position right after it.
struct TScanned {
  TSQLToken Token;
  // The content, not the source spelling: quotes are gone and doubled ones folded, so 'it''s'
  // gives it's. Words and numbers keep their spelling, as in Select or 0XaB9.
  std::string Text;
  // Counts from 1 while tokens are read. At the end it stays at the last line read, so empty input
  // gives 0 and two blank lines give 2.
  int Line;
  // Equals the 1-based column of the token's last character: in a-1 the number -1 ends at 3. The
  // tables expect 0 at the end of the input.
  int Column;
  // Compares all four members; EXPECT_EQ on vectors of TScanned needs it.
  friend bool operator==(const TScanned&, const TScanned&) = default;
};

// GoogleTest finds this operator through the namespace of TScanned and prints a failed row as
// {identifier, "a", 1, 1}; without it the elements would show as raw bytes.
std::ostream& operator<<(std::ostream& Os, const TScanned& T) {
  return Os << "{" << SQLTokenText(T.Token) << ", \"" << T.Text << "\", " << T.Line << ", "
            << T.Column << "}";
}

// Every token up to and including the end of the input.
std::vector<TScanned> ScanAll(const std::string& Text, TSQLScannerOptions Options = {}) {
  std::istringstream In(Text);
  TSQLScanner S(In, Options);
  std::vector<TScanned> Result;
  for (;;) {
    // NextToken must come first: TokenText, LineNumber and Column describe the token it has just
    // read.
    TSQLToken T = S.NextToken();
    Result.push_back({T, S.TokenText(), S.LineNumber(), S.Column()});
    // The push comes before this test, so the end token is part of the result. The count stops a
    // scanner that never reaches the end; such a list then differs from the expected one instead
    // of hanging the run.
    if (T == tsqlEOF || Result.size() > 1000) return Result;
  }
}

// Returns the message instead of checking it, so callers can compare it in one line. Exceptions
// other than ESQLScannerError pass through to GoogleTest.
std::string ScanError(const std::string& Text, TSQLScannerOptions Options = {}) {
  try {
    ScanAll(Text, Options);
  } catch (const ESQLScannerError& E) {
    return E.Message();
  }
  // No expected message reads like this, so input that scans without a fault shows up as a
  // mismatch.
  return "no error";
}

struct TScanCase {
  const char* Name;
  // A std::string rather than a C string, because one row holds a zero byte and a C string would
  // end there.
  std::string Input;
  std::vector<TScanned> Expected; // the final EOF included
};

class ScanTable : public testing::TestWithParam<TScanCase> {};

TEST_P(ScanTable, TokensKindsAndPositions) {
  // Compares the whole list, so an extra, missing or misplaced token fails the row as surely as a
  // wrong kind does.
  EXPECT_EQ(ScanAll(GetParam().Input), GetParam().Expected) << GetParam().Input;
}

// The rows show where tokens split without blanks. Operators take the longest match: <><=>=< gives
// <>, <=, >= and <. A sign joins the digit after it, so 1.5-2 is 1.5 and -2, while 1.5+x has a
// separate plus. Two dashes start a comment, so --5 vanishes but - -5 gives a minus and -5. A
// symbol string runs on to the next blank and takes the comma in "имя,". The operators !> and !<
// share kinds with <= and >=, as "not greater" means "less or equal".
INSTANTIATE_TEST_SUITE_P(
    Scanner, ScanTable,
    testing::Values(
        TScanCase{"Empty", "", {{tsqlEOF, "", 0, 0}}},
        TScanCase{"BlanksOnly", " \t\r\n  \n", {{tsqlEOF, "", 2, 0}}},
        // The minus before a digit belongs to the number; the parser makes a-1 a + (-1).
        TScanCase{
            "MinusGluedToNumber",
            "a-1",
            {{tsqlIdentifier, "a", 1, 1}, {tsqlIntegerNumber, "-1", 1, 3}, {tsqlEOF, "", 1, 0}}},
        TScanCase{"MinusWithBlanks",
                  "a - 1",
                  {{tsqlIdentifier, "a", 1, 1},
                   {tsqlMINUS, "-", 1, 3},
                   {tsqlIntegerNumber, "1", 1, 5},
                   {tsqlEOF, "", 1, 0}}},
        TScanCase{
            "HexNumberThenBrace",
            "0x1F)",
            {{tsqlIntegerNumber, "0x1F", 1, 4}, {tsqlBraceClose, ")", 1, 5}, {tsqlEOF, "", 1, 0}}},
        TScanCase{"HexUpperCaseX",
                  "0XaB9 0x",
                  {{tsqlIntegerNumber, "0XaB9", 1, 5},
                   {tsqlIntegerNumber, "0x", 1, 8},
                   {tsqlEOF, "", 1, 0}}},
        TScanCase{"FloatForms",
                  "1. 1.5e-3 2E10 3.e2 4e+1",
                  {{tsqlFloatNumber, "1.", 1, 2},
                   {tsqlFloatNumber, "1.5e-3", 1, 9},
                   {tsqlFloatNumber, "2E10", 1, 14},
                   {tsqlFloatNumber, "3.e2", 1, 19},
                   {tsqlFloatNumber, "4e+1", 1, 24},
                   {tsqlEOF, "", 1, 0}}},
        // A sign after the fraction starts the next number: 1.5-2 is 1.5 and -2.
        TScanCase{"FloatThenSignedNumber",
                  "1.5-2 1.5+x",
                  {{tsqlFloatNumber, "1.5", 1, 3},
                   {tsqlIntegerNumber, "-2", 1, 5},
                   {tsqlFloatNumber, "1.5", 1, 9},
                   {tsqlPLUS, "+", 1, 10},
                   {tsqlIdentifier, "x", 1, 11},
                   {tsqlEOF, "", 1, 0}}},
        TScanCase{"NumberThenLetters",
                  "12abc 1.5.3",
                  {{tsqlIntegerNumber, "12", 1, 2},
                   {tsqlIdentifier, "abc", 1, 5},
                   {tsqlFloatNumber, "1.5", 1, 9},
                   {tsqlDOT, ".", 1, 10},
                   {tsqlIntegerNumber, "3", 1, 11},
                   {tsqlEOF, "", 1, 0}}},
        TScanCase{"DoubledQuoteInString",
                  "'it''s' ''",
                  {{tsqlString, "it's", 1, 7}, {tsqlString, "", 1, 10}, {tsqlEOF, "", 1, 0}}},
        TScanCase{"QuotedIdentifierIsNeverKeyword",
                  "\"Order\" \"a\"\"b\"",
                  {{tsqlIdentifier, "Order", 1, 7},
                   {tsqlIdentifier, "a\"b", 1, 14},
                   {tsqlEOF, "", 1, 0}}},
        TScanCase{"KeywordsInAnyCase",
                  "select SELECT Select",
                  {{tsqlSELECT, "select", 1, 6},
                   {tsqlSELECT, "SELECT", 1, 13},
                   {tsqlSELECT, "Select", 1, 20},
                   {tsqlEOF, "", 1, 0}}},
        TScanCase{"KeywordsWithUnderscore",
                  "recursive First gen_id Entry_Point sub_type",
                  {{tsqlRecursive, "recursive", 1, 9},
                   {tsqlFIRST, "First", 1, 15},
                   {tsqlGenID, "gen_id", 1, 22},
                   {tsqlEntrypoint, "Entry_Point", 1, 34},
                   {tsqlSUBTYPE, "sub_type", 1, 43},
                   {tsqlEOF, "", 1, 0}}},
        TScanCase{"IdentifierCharacters",
                  "RDB$RELATIONS a_b1 first_name",
                  {{tsqlIdentifier, "RDB$RELATIONS", 1, 13},
                   {tsqlIdentifier, "a_b1", 1, 18},
                   {tsqlIdentifier, "first_name", 1, 29},
                   {tsqlEOF, "", 1, 0}}},
        // Columns count characters, not bytes.
        TScanCase{"NonAsciiWordIsSymbolString",
                  "имя, 'é' x",
                  {{tsqlSymbolString, "имя,", 1, 4},
                   {tsqlString, "é", 1, 8},
                   {tsqlIdentifier, "x", 1, 10},
                   {tsqlEOF, "", 1, 0}}},
        TScanCase{"OtherCharactersAreSymbolStrings",
                  "_a $b #c @d {e}\t%",
                  {{tsqlSymbolString, "_a", 1, 2},
                   {tsqlSymbolString, "$b", 1, 5},
                   {tsqlSymbolString, "#c", 1, 8},
                   {tsqlSymbolString, "@d", 1, 11},
                   {tsqlSymbolString, "{e}", 1, 15},
                   {tsqlSymbolString, "%", 1, 17},
                   {tsqlEOF, "", 1, 0}}},
        // A zero byte is an ordinary character: nothing after it is dropped.
        TScanCase{"ZeroByteKeepsTheRest",
                  std::string("a\0b c", 5),
                  {{tsqlIdentifier, "a", 1, 1},
                   {tsqlSymbolString, std::string("\0b", 2), 1, 3},
                   {tsqlIdentifier, "c", 1, 5},
                   {tsqlEOF, "", 1, 0}}},
        TScanCase{"Bang",
                  "!= !> !< !x !",
                  {{tsqlNE, "!=", 1, 2},
                   {tsqlLE, "!>", 1, 5},
                   {tsqlGE, "!<", 1, 8},
                   {tsqlUnknown, "!x", 1, 11},
                   {tsqlUnknown, "!", 1, 13},
                   {tsqlEOF, "", 1, 0}}},
        TScanCase{"Operators",
                  "<><=>=< >||+*/",
                  {{tsqlNE, "<>", 1, 2},
                   {tsqlLE, "<=", 1, 4},
                   {tsqlGE, ">=", 1, 6},
                   {tsqlLT, "<", 1, 7},
                   {tsqlGT, ">", 1, 9},
                   {tsqlConcatenate, "||", 1, 11},
                   {tsqlPLUS, "+", 1, 12},
                   {tsqlMUL, "*", 1, 13},
                   {tsqlDIV, "/", 1, 14},
                   {tsqlEOF, "", 1, 0}}},
        TScanCase{"Punctuation",
                  "()[]?,:.;=",
                  {{tsqlBraceOpen, "(", 1, 1},
                   {tsqlBraceClose, ")", 1, 2},
                   {tsqlSquareBraceOpen, "[", 1, 3},
                   {tsqlSquareBraceClose, "]", 1, 4},
                   {tsqlPlaceHolder, "?", 1, 5},
                   {tsqlCOMMA, ",", 1, 6},
                   {tsqlCOLON, ":", 1, 7},
                   {tsqlDOT, ".", 1, 8},
                   {tsqlSEMICOLON, ";", 1, 9},
                   {tsqlEQ, "=", 1, 10},
                   {tsqlEOF, "", 1, 0}}},
        TScanCase{"Comments",
                  "a -- rest\n/* one\n two */ b --5\n- -5",
                  {{tsqlIdentifier, "a", 1, 1},
                   {tsqlIdentifier, "b", 3, 9},
                   {tsqlMINUS, "-", 4, 1},
                   {tsqlIntegerNumber, "-5", 4, 4},
                   {tsqlEOF, "", 4, 0}}},
        TScanCase{"UnterminatedBlockCommentEndsInput",
                  "a /* never\nclosed",
                  {{tsqlIdentifier, "a", 1, 1}, {tsqlEOF, "", 2, 0}}},
        TScanCase{
            "StringSpansLines",
            "'one\r\ntwo' x",
            {{tsqlString, "one\r\ntwo", 2, 4}, {tsqlIdentifier, "x", 2, 6}, {tsqlEOF, "", 2, 0}}},
        TScanCase{"LineTerminators",
                  "a\r\nb\rc\nd",
                  {{tsqlIdentifier, "a", 1, 1},
                   {tsqlIdentifier, "b", 2, 1},
                   {tsqlIdentifier, "c", 3, 1},
                   {tsqlIdentifier, "d", 4, 1},
                   {tsqlEOF, "", 4, 0}}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// These messages carry no line or position. An x after digits is refused unless the digits are a
// single 0, so 1x and 00x1 fail, although 12abc splits into a number and a name. A string may
// cross line breaks, so "abc\nd fails only when the input runs out. The back quote is unknown here
// because its option isn't set.
TEST(SqlScanner, ErrorsCarryPlainMessages) {
  struct {
    std::string Input;
    std::string Message;
  } Cases[] = {
      {"a | b", "| character expected"},      {"a |", "| character expected"},
      {"'abc", "string exceeds end of line"}, {"\"abc\nd", "string exceeds end of line"},
      {"1x", "Invalid hexadecimal number"},   {"00x1", "Invalid hexadecimal number"},
      {"-12x", "Invalid hexadecimal number"}, {"`a`", "Unknown token: `"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(ScanError(C.Input), C.Message) << C.Input;
}

TEST(SqlScanner, EndOfInputRepeats) {
  std::istringstream In("a");
  TSQLScanner S(In);
  EXPECT_EQ(S.NextToken(), tsqlIdentifier);
  // Reading past the end must be repeatable: each call gives the end token again, and the text is
  // empty rather than the a left from the last real token.
  for (int I = 0; I < 3; ++I) {
    EXPECT_EQ(S.NextToken(), tsqlEOF);
    EXPECT_EQ(S.Token(), tsqlEOF);
    EXPECT_EQ(S.TokenText(), "");
  }
}

// Each row turns on just the options it names. Comment text leaves out the markers but keeps the
// blanks, and a -- comment ends after its line break: the c in a -- c is character 6, the reported
// column 7. Columns count source characters, not decoded ones: the long escape string has 22 of
// them and decodes to nine. With soNoDoubleDelimIsChar a doubled quote ends one string and starts
// the next, so 'it''s' gives it and s.
TEST(SqlScanner, Options) {
  struct {
    std::string Input;
    TSQLScannerOptions Options;
    std::vector<TScanned> Expected;
  } Cases[] = {
      {"a -- c\n/* d */",
       {soReturnComments},
       {{tsqlIdentifier, "a", 1, 1},
        {tsqlComment, " c", 1, 7},
        {tsqlComment, " d ", 2, 7},
        {tsqlEOF, "", 2, 0}}},
      {"a \t b",
       {soReturnWhiteSpace},
       {{tsqlIdentifier, "a", 1, 1},
        {tsqlWhiteSpace, " \t ", 1, 4},
        {tsqlIdentifier, "b", 1, 5},
        {tsqlWhiteSpace, "", 1, 0}, // the end of the last line
        {tsqlEOF, "", 1, 0}}},
      {R"('a\nb\u0041\'\\\"\/\t')",
       {soBackslashEscapes},
       {{tsqlString, "a\nbA'\\\"/\t", 1, 22}, {tsqlEOF, "", 1, 0}}},
      {R"('\u00e9')", {soBackslashEscapes}, {{tsqlString, "é", 1, 8}, {tsqlEOF, "", 1, 0}}},
      // Without the option a backslash is an ordinary character.
      {R"('a\n')", {}, {{tsqlString, "a\\n", 1, 5}, {tsqlEOF, "", 1, 0}}},
      {"'it''s'",
       {soNoDoubleDelimIsChar},
       {{tsqlString, "it", 1, 4}, {tsqlString, "s", 1, 7}, {tsqlEOF, "", 1, 0}}},
      {"\"x\" 'y'",
       {soDoubleQuoteStringLiteral, soSingleQuoteIdentifier},
       {{tsqlString, "x", 1, 3}, {tsqlIdentifier, "y", 1, 7}, {tsqlEOF, "", 1, 0}}},
      {"`a``b`", {soBackQuoteIdentifier}, {{tsqlIdentifier, "a`b", 1, 6}, {tsqlEOF, "", 1, 0}}},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(ScanAll(C.Input, C.Options), C.Expected) << C.Input;
}

TEST(SqlScanner, BackslashEscapeErrors) {
  // The message names the character after the backslash, not the backslash itself.
  EXPECT_EQ(ScanError(R"('\q')", {soBackslashEscapes}), "Invalid character 'q'");
  EXPECT_EQ(ScanError(R"('\u00G1')", {soBackslashEscapes}), "Invalid character 'G'");
  // The closing quote is read where the third digit should be, so the message shows a quote
  // between quotes.
  EXPECT_EQ(ScanError(R"('\u00')", {soBackslashEscapes}), "Invalid character '''");
  // The input is a quote and a backslash, nothing more. Running out inside an escape counts as an
  // unclosed string, not as a bad escape.
  EXPECT_EQ(ScanError("'\\", {soBackslashEscapes}), "string exceeds end of line");
}

TEST(SqlScanner, ExcludedKeywordsScanAsIdentifiers) {
  std::istringstream In("first skip");
  TSQLScanner S(In);
  // The name goes in in upper case although the text has first in lower case. Without this line
  // first would scan as tsqlFIRST; skip below shows that the other keywords are untouched.
  S.ExcludedKeywords().insert("FIRST");
  EXPECT_EQ(S.NextToken(), tsqlIdentifier);
  EXPECT_EQ(S.NextToken(), tsqlSKIP);
}

// Every keyword's display text scans back, in lower case, to that keyword.
TEST(SqlScanner, KeywordTableRoundTrips) {
  int Keywords = 0;
  // Walks the token kinds by number from 0 up to SQLTokenCount, so a keyword added to the
  // enumeration is covered without a change to this loop.
  for (int I = 0; I < SQLTokenCount; ++I) {
    auto T = static_cast<TSQLToken>(I);
    if (!IsSQLKeyword(T)) continue;
    ++Keywords;
    std::string Text(SQLTokenText(T));
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char may hold.
    for (char& C : Text)
      C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    auto Scanned = ScanAll(Text);
    // Exactly two: the keyword and the end token. A display text that the scanner split into parts
    // would give more. ASSERT keeps the next line from indexing a list of the wrong size.
    ASSERT_EQ(Scanned.size(), 2u) << Text;
    EXPECT_EQ(Scanned[0].Token, T) << Text;
  }
  // Pins the number of keywords, so adding or removing one means changing this value. It also
  // catches IsSQLKeyword turning everything away, when the loop would check nothing.
  EXPECT_EQ(Keywords, 173);
  EXPECT_EQ(SQLTokenText(tsqlEOF), "EOF");
  EXPECT_EQ(SQLTokenText(tsqlIdentifier), "identifier");
  EXPECT_EQ(SQLTokenText(tsqlNE), "<>");
  EXPECT_EQ(SQLTokenText(tsqlModuleName), "MODULE_NAME");
  EXPECT_EQ(SQLTokenText(TSQLVARYING), "VARYING");
}

TEST(SqlScanner, TokenSets) {
  TSQLTokens S{tsqlCOMMA, tsqlFROM};
  EXPECT_TRUE(S.Contains(tsqlCOMMA));
  EXPECT_TRUE(S.Contains(tsqlFROM));
  EXPECT_FALSE(S.Contains(tsqlFIRST));
  // The sum is a new set holding the members of both; tsqlFIRST was not in S, as the line above
  // shows.
  EXPECT_TRUE((S + TSQLTokens{tsqlFIRST}).Contains(tsqlFIRST));
  EXPECT_TRUE(TSQLTokens().Empty());
}

// Lines keep their terminators, and a CR LF pair split by a buffer refill is
// still one terminator.
TEST(StreamLineReader, SplitsAtEveryTerminatorAcrossRefills) {
  // The lengths put the CR LF pair on and around multiples of 1024. With 1023 letters the CR is
  // character 1024 and the LF 1025, so the pair straddles the boundary; 2047 does the same at
  // 2048.
  for (size_t Len : {1022u, 1023u, 1024u, 1025u, 2047u}) {
    std::string First(Len, 'a');
    // The tail adds a lone CR, a lone LF, an empty line and a last line without a terminator.
    std::istringstream In(First + "\r\nb\rc\n\nd");
    TStreamLineReader R(In);
    std::vector<std::string> Lines;
    while (!R.AtEnd())
      Lines.push_back(R.ReadLine());
    // Joined together, these five lines give back the input exactly, so no character is lost or
    // doubled at a boundary.
    std::vector<std::string> Expected{First + "\r\n", "b\r", "c\n", "\n", "d"};
    EXPECT_EQ(Lines, Expected) << Len;
  }
}

TEST(SqlScanner, LongTokensAcrossBufferRefills) {
  // Both tokens are longer than 1024 characters, so a token cut at such a boundary would show up
  // as extra tokens or as missing text.
  std::string Name(5000, 'n');
  std::string Text(3000, 'x');
  auto Scanned = ScanAll(Name + " '" + Text + "'");
  ASSERT_EQ(Scanned.size(), 3u);
  EXPECT_EQ(Scanned[0].Token, tsqlIdentifier);
  EXPECT_EQ(Scanned[0].Text, Name);
  EXPECT_EQ(Scanned[1].Token, tsqlString);
  EXPECT_EQ(Scanned[1].Text, Text);
}

} // namespace
} // namespace kx

namespace kx {
namespace {

// The parser needs to know which identifiers were quoted: "Order" is a name
// that keeps its case, Order a keyword.
TEST(SqlScanner, TokenQuotedMarksQuotedText) {
  std::istringstream In("\"Order\" Order 'x' abc");
  TSQLScanner S(In);
  std::vector<std::pair<TSQLToken, bool>> Got;
  while (S.NextToken() != TSQLToken::tsqlEOF)
    Got.emplace_back(S.Token(), S.TokenQuoted());
  // String literals count as quoted too, so the mark alone doesn't tell a quoted name; it has to
  // be read together with the token kind.
  std::vector<std::pair<TSQLToken, bool>> Expected{{TSQLToken::tsqlIdentifier, true},
                                                   {TSQLToken::tsqlORDER, false},
                                                   {TSQLToken::tsqlString, true},
                                                   {TSQLToken::tsqlIdentifier, false}};
  EXPECT_EQ(Got, Expected);
  EXPECT_FALSE(S.TokenQuoted());
}

// The position messages name: the scanning position while a line is read;
// once the input is used up (where LineNumber and Column read line, 0), the
// place just after the last character.
TEST(SqlScanner, ReportPositionAtTheEndIsJustAfterTheLastCharacter) {
  // Line and Column are the expected place of the end. Empty input gives 1, 0, although LineNumber
  // reads 0 there. A final line break moves the end to the next line, so abc\n gives 2, 0, and
  // blanks and comments count up to their last character. The row with \xC3\xA9 has four bytes but
  // three characters, hence 3.
  struct {
    const char* Input;
    int Line, Column;
  } Cases[] = {
      {"", 1, 0},           {"abc", 1, 3},       {"abc  ", 1, 5},
      {"abc\n", 2, 0},      {"a\r\nbc", 2, 2},   {"a\r", 2, 0},
      {"\xC3\xA9 x", 1, 3}, {"a /* open", 1, 9}, {"a -- note", 1, 9},
  };
  for (const auto& C : Cases) {
    std::istringstream In(C.Input);
    TSQLScanner S(In);
    // While tokens still come, the two kinds of position must agree; they part only at the end of
    // the input.
    while (S.NextToken() != TSQLToken::tsqlEOF) {
      EXPECT_EQ(S.ReportLine(), S.LineNumber()) << C.Input;
      EXPECT_EQ(S.ReportColumn(), S.Column()) << C.Input;
    }
    EXPECT_EQ(S.ReportLine(), C.Line) << C.Input;
    EXPECT_EQ(S.ReportColumn(), C.Column) << C.Input;
    S.NextToken(); // EOF again: the end stays where it was
    EXPECT_EQ(S.ReportLine(), C.Line) << C.Input;
    EXPECT_EQ(S.ReportColumn(), C.Column) << C.Input;
  }
}

} // namespace
} // namespace kx
