// Tokens of Pascal Script source and the source positions they carry. Every
// token keeps the module, line and column it was read from, so a message about
// code that came through an include points into the included module.
#pragma once

#include <cstdint>
#include <string>

namespace kx::pascal {

struct SourcePos {
  const std::string* Module = nullptr; // owned by the compilation's module list
  int Line = 0;
  int Col = 0;
  const std::string& ModuleName() const;
};

enum class Tok : uint8_t {
  Eof,
  Ident,
  IntLit,    // IntVal
  FloatLit,  // FloatVal
  StrLit,    // Text (quoted strings and #nn chars merged)
  Directive, // Text: the directive body without "{$" and "}"
  // symbols
  Plus,
  Minus,
  Star,
  Slash,
  Eq,
  Ne,
  Lt,
  Le,
  Gt,
  Ge,
  LParen,
  RParen,
  LBracket,
  RBracket,
  Comma,
  Semicolon,
  Colon,
  Assign,
  Dot,
  DotDot,
  Caret,
  At,
  // keywords
  KwAnd,
  KwArray,
  KwAs,
  KwBegin,
  KwCase,
  KwClass,
  KwConst,
  KwConstructor,
  KwDestructor,
  KwDiv,
  KwDo,
  KwDownto,
  KwElse,
  KwEnd,
  KwExcept,
  KwFinalization,
  KwFinally,
  KwFor,
  KwFunction,
  KwGoto,
  KwIf,
  KwImplementation,
  KwIn,
  KwInitialization,
  KwInterface,
  KwIs,
  KwLabel,
  KwMod,
  KwNil,
  KwNot,
  KwObject,
  KwOf,
  KwOr,
  KwPacked,
  KwProcedure,
  KwProgram,
  KwProperty,
  KwRaise,
  KwRecord,
  KwRepeat,
  KwSet,
  KwShl,
  KwShr,
  KwString,
  KwThen,
  KwTo,
  KwTry,
  KwType,
  KwUnit,
  KwUntil,
  KwUses,
  KwVar,
  KwWhile,
  KwWith,
  KwXor,
};

struct Token {
  Tok Kind = Tok::Eof;
  SourcePos Pos;
  std::string Text; // identifier as written, string literal value, directive body
  int64_t IntVal = 0;
  double FloatVal = 0;
};

// Keyword lookup by upper-cased name; Tok::Ident when it is no reserved word.
// Words that are keywords only in some places (forward, external, out, read,
// write, default, index) stay identifiers and the parser tests their text.
Tok KeywordKind(const std::string& UpperName);
const char* TokName(Tok T);

} // namespace kx::pascal
