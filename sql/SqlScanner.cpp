/*
 * Turns SQL text into tokens, one for each NextToken call that returns. ReadNextLine fetches a
 * line into FLine and sets FPos to its start; NextToken looks at the character there and the one
 * after it to pick a Scan method, which moves FPos on and builds FTokenText. White space, block
 * comments and quoted text can run over a line end, so their methods call ReadNextLine themselves;
 * that replaces FLine, so no index or pointer into the old line may be used afterwards. Words are
 * looked up, in upper case, in a map built from the header's keyword table.
 */
#include "sql/SqlScanner.h"

#include "base/CompilerQuirks.h"
#include "base/Utf8.h"

#include <algorithm>
#include <istream>
#include <unordered_map>

namespace kx {

namespace {

#define KX_SQL_TOKEN_TEXT(Member, Text) Text,
// The tables expand here in the same order as in the TSQLToken enumeration, so a token's number is
// the index of its text: tsqlEOF is 1 and TokenTexts[1] is "EOF".
constexpr std::string_view TokenTexts[] = {KX_SQL_SYMBOL_TOKENS(KX_SQL_TOKEN_TEXT)
                                               KX_SQL_KEYWORD_TOKENS(KX_SQL_TOKEN_TEXT)};
#undef KX_SQL_TOKEN_TEXT

// Keyword text to token, built once for every scanner of the process.
const std::unordered_map<std::string_view, TSQLToken>& Keywords() {
  static const auto Map = [] {
    std::unordered_map<std::string_view, TSQLToken> M;
    // Starting past the symbol kinds keeps their display texts out of the map; otherwise a column
    // called eof would scan as tsqlEOF.
    for (int I = static_cast<int>(FirstSQLKeyword); I < SQLTokenCount; ++I)
      M.emplace(TokenTexts[I], static_cast<TSQLToken>(I));
    return M;
  }();
  return Map;
}

// At() gives -1 past the line and 128 to 255 for non-ASCII bytes; both fail these tests, which is
// what ends the scanning loops.
bool IsDigit(int C) {
  return C >= '0' && C <= '9';
}
bool IsLetter(int C) {
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
}
bool IsHexDigit(int C) {
  return IsDigit(C) || (C >= 'A' && C <= 'F') || (C >= 'a' && C <= 'f');
}
bool IsIdentChar(int C) {
  return IsLetter(C) || IsDigit(C) || C == '_' || C == '$';
}
// The tokens of one character that never combine with the next one.
TSQLToken Punctuation(int C) {
  using enum TSQLToken;
  switch (C) {
  case '(':
    return tsqlBraceOpen;
  case ')':
    return tsqlBraceClose;
  case '*':
    return tsqlMUL;
  case '+':
    return tsqlPLUS;
  case ',':
    return tsqlCOMMA;
  case '.':
    return tsqlDOT;
  case ':':
    return tsqlCOLON;
  case ';':
    return tsqlSEMICOLON;
  case '=':
    return tsqlEQ;
  case '?':
    return tsqlPlaceHolder;
  case '[':
    return tsqlSquareBraceOpen;
  case ']':
    return tsqlSquareBraceClose;
  // Not an error yet: NextToken goes on to try a number, a word and then a symbol string.
  default:
    return tsqlUnknown;
  }
}

// Needs a character that IsHexDigit accepts. Setting bit 0x20 folds the case: 'F' (0x46) becomes
// 'f' (0x66), and 0x66 - 0x61 + 10 is 15.
int HexValue(int C) {
  if (IsDigit(C)) return C - '0';
  return (C | 0x20) - 'a' + 10;
}

} // namespace

std::string_view SQLTokenText(TSQLToken T) {
  auto I = static_cast<size_t>(T);
  return I < std::size(TokenTexts) ? TokenTexts[I] : std::string_view("unknown");
}

// --- TStreamLineReader ---

bool TStreamLineReader::Fill() {
  FBufferPos = 0;
  FBufferLen = 0;
  if (FStream) {
    FStream.read(FBuffer.data(), 1024);
    // A last read of fewer than 1024 bytes puts the stream in a failed state, yet gcount still
    // tells how many arrived; the next Fill then skips the read and reports the end.
    FBufferLen = static_cast<int32_t>(FStream.gcount());
  }
  FBuffer[static_cast<size_t>(FBufferLen)] = '\0';
  return FBufferLen > 0;
}

bool TStreamLineReader::AtEnd() {
  if (FBufferPos < FBufferLen) return false;
  return !Fill();
}

std::string TStreamLineReader::ReadLine() {
  std::string Result;
  for (;;) {
    if (FBufferPos >= FBufferLen && !Fill()) return Result;
    const char* Start = FBuffer.data() + FBufferPos;
    int32_t N = 0;
    while (FBufferPos + N < FBufferLen && Start[N] != '\n' && Start[N] != '\r')
      ++N;
    Result.append(Start, static_cast<size_t>(N));
    FBufferPos += N;
    // The line goes on past the buffer: its piece is already in Result, and the next round refills
    // or, at the end of the stream, returns it without a terminator.
    if (FBufferPos >= FBufferLen) continue;
    char Term = FBuffer[static_cast<size_t>(FBufferPos++)];
    Result += Term;
    // With "ab\r" ending one buffer and "\nc" starting the next, the refill here lets the LF join
    // its CR instead of counting as a further line. Any other character stays in the buffer for
    // the next line.
    if (Term == '\r' && (FBufferPos < FBufferLen || Fill()) &&
        FBuffer[static_cast<size_t>(FBufferPos)] == '\n') {
      Result += '\n';
      ++FBufferPos;
    }
    return Result;
  }
}

// --- TSQLScanner ---

TSQLScanner::TSQLScanner(std::istream& Source, TSQLScannerOptions Options)
    : FOptions(Options), FOwnedReader(std::make_unique<TStreamLineReader>(Source)),
      FLineReader(FOwnedReader.get()) {}

TSQLScanner::TSQLScanner(TLineReader& Reader, TSQLScannerOptions Options)
    : FOptions(Options), FLineReader(&Reader) {}

TSQLScanner::~TSQLScanner() = default;

int32_t TSQLScanner::Column() const {
  if (!FHasPos) return 0;
  // The parser asks after every element it makes: count on from the last
  // answer instead of from the start of a possibly long line.
  size_t End = std::min(FPos, FLine.size());
  // The stored count covers more than is asked for, so counting restarts at the start of the line.
  if (End < FColumnPos) {
    FColumnPos = 0;
    FColumnCount = 0;
  }
  // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted: for the bytes C3 A9
  // 3D with FPos 2 the result is 1.
  for (; FColumnPos < End; ++FColumnPos)
    if ((static_cast<unsigned char>(FLine[FColumnPos]) & 0xC0) != 0x80) ++FColumnCount;
  return FColumnCount;
}

bool TSQLScanner::ReadNextLine() {
  if (FLineReader->AtEnd()) {
    // Must run before the line is cleared, as it reads FLine and Column(). Later calls at the end
    // find FHasPos false and so keep the position noted first.
    if (FHasPos) NoteEndOfInput();
    FLine.clear();
    FHasPos = false;
    FPos = 0;
    return false;
  }
  FLine = FLineReader->ReadLine();
  FPos = 0;
  FColumnPos = 0;
  FColumnCount = 0;
  FHasPos = true;
  ++FLineNumber;
  return true;
}

void TSQLScanner::NoteEndOfInput() {
  const bool EndsWithBreak = !FLine.empty() && (FLine.back() == '\n' || FLine.back() == '\r');
  if (EndsWithBreak) {
    FEndLine = FLineNumber + 1;
    FEndColumn = 0;
    return;
  }
  FPos = FLine.size();
  FEndLine = FLineNumber;
  FEndColumn = Column();
}

TSQLToken TSQLScanner::Single(TSQLToken T, size_t Len) {
  KX_GCC12_NO_FALSE_RESTRICT_BEGIN
  FTokenText.assign(FLine, FPos, Len);
  KX_GCC12_NO_FALSE_RESTRICT_END
  FPos += Len;
  return T;
}

TSQLToken TSQLScanner::NextToken() {
  using enum TSQLToken;
  while (FHasPos || ReadNextLine()) {
    // The white space, block comment and quote methods append to the text, so it must start empty,
    // also after a token that was skipped.
    FTokenText.clear();
    FTokenQuoted = false;
    TSQLToken T = tsqlUnknown;
    int C = Cur();
    int N = At(FPos + 1);
    switch (C) {
    // The line is used up, which need not be the end of the input. If no further line comes,
    // FHasPos is now false and the loop ends in tsqlEOF on the next round.
    case -1:
      ReadNextLine();
      T = tsqlWhiteSpace;
      break;
    case '\t':
    case '\n':
    case '\r':
    case ' ':
      T = ScanWhiteSpace();
      break;
    case '!':
      // "!>" is "not greater", "!<" is "not less"; the character after an
      // unknown "!" goes with it.
      if (N == '>')
        T = tsqlLE;
      else if (N == '<')
        T = tsqlGE;
      else if (N == '=')
        T = tsqlNE;
      T = Single(T, N == -1 ? 1 : 2);
      break;
    case '"':
      ScanQuoted('"');
      T = FOptions.Contains(TSQLScannerOption::soDoubleQuoteStringLiteral) ? tsqlString
                                                                           : tsqlIdentifier;
      break;
    case '\'':
      ScanQuoted('\'');
      T = FOptions.Contains(TSQLScannerOption::soSingleQuoteIdentifier) ? tsqlIdentifier
                                                                        : tsqlString;
      break;
    case '`':
      if (!FOptions.Contains(TSQLScannerOption::soBackQuoteIdentifier))
        throw ESQLScannerError("Unknown token: `");
      ScanQuoted('`');
      T = tsqlIdentifier;
      break;
    case '-':
      if (N == '-') {
        T = ScanLineComment();
      } else if (IsDigit(N)) {
        // ScanNumber starts at the digit and assigns the text, so the sign is put in front
        // afterwards. "a-1" thus gives the identifier a and the number -1, with no tsqlMINUS
        // between them.
        ++FPos;
        T = ScanNumber();
        FTokenText.insert(0, 1, '-');
      } else {
        T = Single(tsqlMINUS, 1);
      }
      break;
    case '/':
      T = N == '*' ? ScanBlockComment() : Single(tsqlDIV, 1);
      break;
    case '<':
      if (N == '>')
        T = Single(tsqlNE, 2);
      else if (N == '=')
        T = Single(tsqlLE, 2);
      else
        T = Single(tsqlLT, 1);
      break;
    case '>':
      T = N == '=' ? Single(tsqlGE, 2) : Single(tsqlGT, 1);
      break;
    case '|':
      if (N != '|') throw ESQLScannerError("| character expected");
      T = Single(tsqlConcatenate, 2);
      break;
    default:
      if (TSQLToken P = Punctuation(C); P != tsqlUnknown)
        T = Single(P, 1);
      else if (IsDigit(C))
        T = ScanNumber();
      else if (IsLetter(C))
        T = ScanIdentifier();
      else
        T = ScanSymbolString();
      break;
    }
    if (T == tsqlComment && !FOptions.Contains(TSQLScannerOption::soReturnComments)) continue;
    if (T == tsqlWhiteSpace && !FOptions.Contains(TSQLScannerOption::soReturnWhiteSpace)) continue;
    FToken = T;
    return T;
  }
  FTokenText.clear();
  FTokenQuoted = false;
  FToken = tsqlEOF;
  return FToken;
}

TSQLToken TSQLScanner::ScanWhiteSpace() {
  FTokenText += FLine[FPos++];
  for (;;) {
    while (Cur() == ' ' || Cur() == '\t')
      FTokenText += FLine[FPos++];
    // Only blanks and tabs are gathered after the first character, so a run can come in pieces:
    // for a blank, LF and a blank, the first token is the blank and the second the LF with the
    // blank of the next line.
    if (Cur() != -1 || !ReadNextLine()) break;
  }
  return TSQLToken::tsqlWhiteSpace;
}

TSQLToken TSQLScanner::ScanLineComment() {
  size_t End = FLine.find_first_of("\r\n", FPos + 2);
  if (End == std::string::npos) End = FLine.size();
  FTokenText.assign(FLine, FPos + 2, End - FPos - 2);
  // Goes past the terminator as well, so no white space token follows for this line's break.
  FPos = FLine.size();
  return TSQLToken::tsqlComment;
}

TSQLToken TSQLScanner::ScanBlockComment() {
  FPos += 2;
  for (;;) {
    size_t End = FLine.find("*/", FPos);
    if (End != std::string::npos) {
      FTokenText.append(FLine, FPos, End - FPos);
      FPos = End + 2;
      return TSQLToken::tsqlComment;
    }
    FTokenText.append(FLine, FPos);
    if (!ReadNextLine()) {
      FTokenText.clear();
      return TSQLToken::tsqlEOF;
    }
  }
}

void TSQLScanner::ScanQuoted(char Delim) {
  const bool Escapes = FOptions.Contains(TSQLScannerOption::soBackslashEscapes);
  const bool DoubleIsChar = !FOptions.Contains(TSQLScannerOption::soNoDoubleDelimIsChar);
  FTokenQuoted = true;
  ++FPos;
  for (;;) {
    int C = Cur();
    if (C == -1) {
      // Quoted text may span lines: the terminator is already part of the text.
      if (!ReadNextLine()) throw ESQLScannerError("string exceeds end of line");
      continue;
    }
    if (C == Delim) {
      // This test comes before the closing one: 'it''s' gives it's, and only a delimiter without a
      // twin ends the text.
      if (DoubleIsChar && At(FPos + 1) == Delim) {
        FTokenText += Delim;
        FPos += 2;
        continue;
      }
      ++FPos;
      return;
    }
    if (C == '\\' && Escapes) {
      ScanEscape();
      continue;
    }
    FTokenText += static_cast<char>(C);
    ++FPos;
  }
}

void TSQLScanner::ScanEscape() {
  int C = At(FPos + 1);
  if (C == -1) throw ESQLScannerError("string exceeds end of line");
  auto Invalid = [this](size_t Pos) {
    throw ESQLScannerError("Invalid character '" + FLine.substr(Pos, 1) + "'");
  };
  switch (C) {
  case '"':
  case '\'':
  case '/':
  case '\\':
    FTokenText += static_cast<char>(C);
    break;
  case 'b':
    FTokenText += '\b';
    break;
  case 'f':
    FTokenText += '\f';
    break;
  case 'n':
    FTokenText += '\n';
    break;
  case 'r':
    FTokenText += '\r';
    break;
  case 't':
    FTokenText += '\t';
    break;
  case 'u': {
    char32_t Code = 0;
    for (size_t I = 0; I < 4; ++I) {
      int H = At(FPos + 2 + I);
      if (H == -1) throw ESQLScannerError("string exceeds end of line");
      if (!IsHexDigit(H)) Invalid(FPos + 2 + I);
      Code = Code * 16 + static_cast<char32_t>(HexValue(H));
    }
    AppendUtf8(FTokenText, Code);
    // Backslash, u and four digits make six characters; the return skips the two-character step
    // used by the other escapes.
    FPos += 6;
    return;
  }
  default:
    Invalid(FPos + 1);
  }
  FPos += 2;
}

TSQLToken TSQLScanner::ScanNumber() {
  const size_t Start = FPos;
  bool Float = false;
  while (IsDigit(Cur()))
    ++FPos;
  auto ScanExponent = [this] {
    if (Cur() != 'E' && Cur() != 'e') return;
    ++FPos;
    if (Cur() == '+' || Cur() == '-') ++FPos;
    while (IsDigit(Cur()))
      ++FPos;
  };
  int C = Cur();
  if (C == '.') {
    // Digits and an exponent only: "1.5-2" is 1.5 followed by -2, not one number.
    Float = true;
    ++FPos;
    while (IsDigit(Cur()))
      ++FPos;
    ScanExponent();
  } else if (C == 'E' || C == 'e') {
    Float = true;
    ScanExponent();
  } else if (C == 'x' || C == 'X') {
    // Exactly one digit, a zero, may stand before the x: "0x1F" passes, "10x1" and "1x1" raise.
    if (FPos - Start != 1 || FLine[Start] != '0')
      throw ESQLScannerError("Invalid hexadecimal number");
    ++FPos;
    while (IsHexDigit(Cur()))
      ++FPos;
  }
  FTokenText.assign(FLine, Start, FPos - Start);
  return Float ? TSQLToken::tsqlFloatNumber : TSQLToken::tsqlIntegerNumber;
}

TSQLToken TSQLScanner::ScanIdentifier() {
  const size_t Start = FPos;
  while (IsIdentChar(Cur()))
    ++FPos;
  FTokenText.assign(FLine, Start, FPos - Start);
  if (FTokenText.size() > 255) return TSQLToken::tsqlIdentifier; // longer than any keyword
  std::string Upper = AsciiUpperCase(FTokenText);
  auto It = Keywords().find(Upper);
  if (It == Keywords().end()) return TSQLToken::tsqlIdentifier;
  if (!FExcludedKeywords.empty() && FExcludedKeywords.count(Upper))
    return TSQLToken::tsqlIdentifier;
  return It->second;
}

TSQLToken TSQLScanner::ScanSymbolString() {
  // NextToken has dealt with these four characters already, so End lies past FPos and the scanner
  // moves on.
  size_t End = FLine.find_first_of(" \t\r\n", FPos);
  if (End == std::string::npos) End = FLine.size();
  FTokenText.assign(FLine, FPos, End - FPos);
  FPos = End;
  return TSQLToken::tsqlSymbolString;
}

} // namespace kx
