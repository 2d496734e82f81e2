#include "expr/ExprLexer.h"

#include "base/Exceptions.h"
#include "base/Utf8.h"

#include <algorithm>
#include <limits>

namespace kx {

namespace {
bool IsBlank(char C) {
  return C == ' ' || C == '\t' || C == '\n' || C == '\r';
}
} // namespace

void TExprLexer::Reset(std::string_view AText) {
  if (AText.size() >= size_t(std::numeric_limits<int32_t>::max()))
    throw Exception("Expression text too long: " + std::to_string(AText.size()) + " bytes");
  Text.assign(AText);
  Pos = 1;
  Len = int32_t(Text.size());
}

bool TExprLexer::CheckStr(std::string_view S) const {
  if (Pos < 1 || size_t(Len - Pos + 1) < S.size()) return false;
  return std::string_view(Text).substr(size_t(Pos - 1), S.size()) == S;
}

bool TExprLexer::SkipStr(std::string_view S) {
  if (!CheckStr(S)) return false;
  Pos += int32_t(S.size());
  SkipBlanks();
  return true;
}

// Block comments skip blanks and comments right after their opening marker
// (so "//" there starts a line comment inside the block comment) before they
// look for their end. That nesting is kept on an explicit stack rather than
// by recursion, so that a text of many comments cannot exhaust the stack.
void TExprLexer::SkipBlanks() {
  int PendingBlocks = 0; // block comments whose end is still to be found
  bool Skip = true;
  for (;;) {
    if (Skip) {
      while (Pos <= Len && IsBlank(At(Pos)))
        ++Pos;
      if (CheckStr("//")) {
        // A line comment runs to the end of its line, whatever it holds.
        Pos += 2;
        while (Pos <= Len && At(Pos) != '\n' && At(Pos) != '\r')
          ++Pos;
        continue;
      }
      if (CheckStr("/*")) {
        Pos += 2;
        ++PendingBlocks;
        continue;
      }
    }
    if (PendingBlocks == 0) return;
    --PendingBlocks;
    while (Pos < Len && !CheckStr("*/"))
      ++Pos;
    Skip = CheckStr("*/");
    if (Skip) Pos += 2;
  }
}

std::string TExprLexer::CharAtPos() const {
  if (AtEnd()) return {};
  size_t N = Utf8CharLen(static_cast<unsigned char>(At(Pos)));
  N = std::min(N, size_t(Len - Pos + 1));
  return Text.substr(size_t(Pos - 1), N);
}

} // namespace kx
