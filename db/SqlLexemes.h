// The stretches of SQL text that hold no SQL to look into: string literals
// (the quote doubled inside), Firebird's q-strings (q'{...}', q'(...)',
// q'[...]', q'<...>', q'x...x' with any other delimiter), quoted names, "--"
// line comments and "/* */" block comments. Code that scans SQL text for marks
// of its own (":name" parameters, statement terminators) steps over them here,
// so a ";" or ":x" inside one is left alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kx {

enum class TSqlLexeme : uint8_t { None, Text, QString, QuotedName, LineComment, BlockComment };

struct TSqlLexemeSpan {
  TSqlLexeme Kind = TSqlLexeme::None;
  size_t End = 0; // just after the lexeme
};

// The lexeme that starts at Pos of Sql: its kind and where it ends. An
// unterminated one runs to the end of the text; a line comment ends before
// its line break. Kind None (and End == Pos) when none starts at Pos.
TSqlLexemeSpan SqlLexemeAt(std::string_view Sql, size_t Pos);

// Characters of unquoted names (ASCII letters, digits, "_", "$" and every
// byte of a UTF-8 sequence); a q-string starts only where no name goes on.
bool IsSqlNameChar(char C);

} // namespace kx
