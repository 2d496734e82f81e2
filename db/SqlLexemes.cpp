#include "db/SqlLexemes.h"

namespace kx {

namespace {

// A literal or a quoted name from the opening quote Q at Pos: the quote
// doubled inside stands for itself.
size_t QuotedEnd(std::string_view Sql, size_t Pos, char Q) {
  size_t J = Pos + 1;
  const size_t N = Sql.size();
  while (J < N) {
    if (Sql[J] != Q) {
      ++J;
      continue;
    }
    if (J + 1 < N && Sql[J + 1] == Q) {
      J += 2;
      continue;
    }
    return J + 1;
  }
  return N;
}

char ClosingDelimiter(char Open) {
  switch (Open) {
  case '(':
    return ')';
  case '{':
    return '}';
  case '[':
    return ']';
  case '<':
    return '>';
  default:
    return Open;
  }
}

bool IsBlank(char C) {
  return C == ' ' || C == '\t' || C == '\r' || C == '\n';
}

// q'<delimiter> ... <closing delimiter>' from the "q" at Pos; 0 when no
// q-string starts there.
size_t QStringEnd(std::string_view Sql, size_t Pos) {
  const size_t N = Sql.size();
  if (Pos + 2 >= N || (Sql[Pos] != 'q' && Sql[Pos] != 'Q') || Sql[Pos + 1] != '\'') return 0;
  if (Pos > 0 && IsSqlNameChar(Sql[Pos - 1])) return 0; // "seq'..." is a name, then a literal
  const char Open = Sql[Pos + 2];
  if (IsBlank(Open)) return 0;
  const char Close = ClosingDelimiter(Open);
  for (size_t J = Pos + 3; J + 1 < N; ++J)
    if (Sql[J] == Close && Sql[J + 1] == '\'') return J + 2;
  return N;
}

} // namespace

bool IsSqlNameChar(char C) {
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '_' ||
         C == '$' || (unsigned char)C >= 0x80;
}

TSqlLexemeSpan SqlLexemeAt(std::string_view Sql, size_t Pos) {
  const size_t N = Sql.size();
  if (Pos >= N) return {TSqlLexeme::None, Pos};
  const char C = Sql[Pos];
  if (C == '\'') return {TSqlLexeme::Text, QuotedEnd(Sql, Pos, C)};
  if (C == '"') return {TSqlLexeme::QuotedName, QuotedEnd(Sql, Pos, C)};
  if (size_t E = QStringEnd(Sql, Pos)) return {TSqlLexeme::QString, E};
  if (C == '-' && Pos + 1 < N && Sql[Pos + 1] == '-') {
    size_t E = Sql.find('\n', Pos);
    return {TSqlLexeme::LineComment, E == std::string_view::npos ? N : E};
  }
  if (C == '/' && Pos + 1 < N && Sql[Pos + 1] == '*') {
    size_t E = Sql.find("*/", Pos + 2);
    return {TSqlLexeme::BlockComment, E == std::string_view::npos ? N : E + 2};
  }
  return {TSqlLexeme::None, Pos};
}

} // namespace kx
