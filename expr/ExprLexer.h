// The scanner of the expression language: the text with a 1-based byte
// position, tests and consumption of fixed texts, and the skipping of blanks
// (TAB, LF, CR, space), line comments ("//" to the line end) and block
// comments ("/*" to "*/" or to the last character) after every token.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

class TExprLexer {
public:
  // Stores the text and starts at position 1 (nothing skipped yet).
  void Reset(std::string_view AText);

  bool AtEnd() const { return Pos > Len; }
  // The byte at 1-based position P (P within 1..Len).
  char At(int32_t P) const { return Text[size_t(P - 1)]; }
  // S stands at Pos (byte comparison).
  bool CheckStr(std::string_view S) const;
  // Consumes S when it stands at Pos, then skips blanks and comments.
  bool SkipStr(std::string_view S);
  void SkipBlanks();
  // The whole UTF-8 character at Pos (cut at the end of the text).
  std::string CharAtPos() const;

  std::string Text;
  int32_t Pos = 1; // the next unread byte
  int32_t Len = 0; // byte length of Text
};

} // namespace kx
