// The scanner of Pascal Script: turns one module's text into tokens with their
// positions. Comments are skipped; compiler directives come out as Directive
// tokens for the preprocessor.
#pragma once

#include "pascal/Token.h"

#include <string_view>

namespace kx::pascal {

class Lexer {
public:
  // Module must outlive the tokens (they point at it).
  Lexer(std::string_view Text, const std::string* Module);
  Token Next();

private:
  [[noreturn]] void Fail(const std::string& Msg, int Line, int Col) const;
  char Peek(size_t Ahead = 0) const {
    return FPos + Ahead < FText.size() ? FText[FPos + Ahead] : 0;
  }
  void Advance();
  bool SkipBlanksAndComments(Token& DirectiveOut);
  void ReadNumber(Token& T);
  void ReadString(Token& T);

  std::string_view FText;
  const std::string* FModule;
  size_t FPos = 0;
  int FLine = 1;
  int FCol = 1;
};

} // namespace kx::pascal
