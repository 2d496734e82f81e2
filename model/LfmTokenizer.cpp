#include "model/LfmTokenizer.h"
#include "base/CompilerQuirks.h"

namespace kx {

namespace {

const char* LfmErrorText(int32_t Code) {
  switch (Code) {
  case 0:
    return "Unknown token";
  case 1:
    return "Unknown object";
  case 2:
    return "Unexpected end of file";
  case 3:
    return "Property assignment expected";
  case 4:
    return "Unknown property value";
  default:
    return "Unknown error";
  }
}

bool IsBlank(char C) {
  return C == 9 || C == 10 || C == 13 || C == 32;
}
bool IsDigit(char C) {
  return C >= '0' && C <= '9';
}
bool IsLetter(char C) {
  return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z');
}
bool IsNumberChar(char C) {
  return IsDigit(C) || C == '+' || C == '-' || C == '.' || C == 'E' || C == 'e';
}
bool IsIdentChar(char C) {
  return IsLetter(C) || IsDigit(C) || C == '_' || C == '.';
}

void ReplaceAll(std::string& S, std::string_view From, std::string_view To) {
  KX_GCC12_NO_FALSE_RESTRICT_BEGIN
  for (size_t P = S.find(From); P != std::string::npos; P = S.find(From, P + To.size()))
    S.replace(P, From.size(), To);
  KX_GCC12_NO_FALSE_RESTRICT_END
}

} // namespace

ELfmParserError::ELfmParserError(int32_t ACode) : Exception(LfmErrorText(ACode)), Code(ACode) {}

void TLfmTokenizer::Reset(std::string_view Text) {
  FText = Text;
  FPos = 0;
  Kind = ltkEnd;
  Token.clear();
}

template <class TAccept>
void TLfmTokenizer::ReadWhile(TAccept Accept) {
  size_t Start = FPos;
  while (FPos < FText.size() && Accept(FText[FPos]))
    ++FPos;
  Token.assign(FText.substr(Start, FPos - Start));
}

void TLfmTokenizer::NextRequired() {
  Next();
  if (Kind == ltkEnd) throw ELfmParserError(2);
}

void TLfmTokenizer::Next() {
  Token.clear();
  while (FPos < FText.size() && IsBlank(FText[FPos]))
    ++FPos;
  if (FPos >= FText.size()) {
    Kind = ltkEnd;
    return;
  }
  char C = FText[FPos];
  if (C == '\'' || C == '#') {
    Kind = ltkString;
    ReadString();
  } else if (C == '-' || IsDigit(C)) {
    Kind = ltkNumber;
    ReadWhile([](char C) { return IsNumberChar(C); });
  } else if (IsLetter(C) || C == '_') {
    Kind = ltkIdentifier;
    ReadWhile([](char C) { return IsIdentChar(C); });
  } else if (C == '[') {
    Kind = ltkSet;
    ReadUpTo(']');
  } else if (C == '{') {
    Kind = ltkBinary;
    ReadUpTo('}');
  } else {
    Kind = ltkSymbol;
    Token.assign(1, C);
    ++FPos;
  }
}

void TLfmTokenizer::ReadUpTo(char Close) {
  size_t Start = ++FPos;
  size_t End = FText.find(Close, Start);
  if (End == std::string_view::npos) End = FText.size();
  Token.assign(FText.substr(Start, End - Start));
  FPos = End < FText.size() ? End + 1 : End;
}

// A run of character codes between quoted texts: up to the next quote or
// control character. Only #13 and #10 are decoded; the builder writes no
// other codes that the server shows, and the stored designs rely on the
// rest staying as written.
void TLfmTokenizer::ReadCodeRun() {
  size_t Start = FPos;
  while (FPos < FText.size() && FText[FPos] != '\'' && uint8_t(FText[FPos]) >= 32)
    ++FPos;
  std::string Run(FText.substr(Start, FPos - Start));
  ReplaceAll(Run, "#13", "\r");
  ReplaceAll(Run, "#10", "\n");
  Token += Run;
}

// A string is quoted texts with code runs between them ('line1'#10'line2'),
// and reaches to the end of its line: what follows a closing quote on the
// same line belongs to it, without the quotes. Inside quotes every
// character stands for itself ('' for a quote), a '#' too: a caption
// 'Room #101', or an action list's XML whose attribute holds "&#10;", is
// the text as written, where a '#' read as a code everywhere would cut it.
void TLfmTokenizer::ReadString() {
  bool Quoted = FText[FPos] == '\'';
  if (Quoted) ++FPos;
  while (FPos < FText.size()) {
    char C = FText[FPos];
    if (C == '\r' || C == '\n') {
      ++FPos;
      return;
    }
    if (C == '\'') {
      ++FPos;
      if (Quoted && FPos < FText.size() && FText[FPos] == '\'') {
        Token += '\'';
        ++FPos;
      } else {
        Quoted = !Quoted;
      }
      continue;
    }
    if (C == '#' && !Quoted) {
      ReadCodeRun();
      continue;
    }
    Token += C;
    ++FPos;
  }
}

} // namespace kx
