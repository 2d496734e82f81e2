// Tokens of Pascal Script source and the source positions they carry. Every
// token keeps the module, line and column it was read from, so a message about
// code that came through an include points into the included module.
#pragma once

#include <cstdint>
#include <string>

namespace kx::pascal {

// A position is one pointer and two numbers, so tokens and whatever is built from them can carry
// it by value without copying the module's name.
struct SourcePos {
  // The string must stay at its address for as long as any position refers to it. A container that
  // moves its string objects when it grows, as a vector of strings does, would leave earlier
  // positions dangling. Null in a position that was never filled in.
  const std::string* Module = nullptr; // owned by the compilation's module list
  // Line and Col are both 0 in a default position, which together with the null Module tells it
  // from one that was set.
  int Line = 0;
  int Col = 0;
  // Hands out a reference instead of a copy, so a caller that needs the name after the compilation
  // has released its modules must copy it. Code that reads Module directly has to test for null
  // itself, since a default position has none.
  const std::string& ModuleName() const;
};

// Every token kind with its name in messages, one line each. K lines are the
// reserved words: the kind is "Kw" + the first column, the word (as written
// in messages, and upper-cased for the keyword look-up) the second.
#define KX_PASCAL_TOKENS(X, K)                                                                     \
  X(Eof, "end of file")                                                                            \
  X(Ident, "identifier")                                                                           \
  X(IntLit, "integer constant") /* IntVal */                                                       \
  X(FloatLit, "float constant") /* FloatVal, Text */                                               \
  X(StrLit, "string constant")  /* Text (quoted strings and #nn chars merged) */                   \
  X(Directive, "directive")     /* Text: the directive body without "{$" and "}" */                \
  /* symbols */                                                                                    \
  X(Plus, "'+'")                                                                                   \
  X(Minus, "'-'")                                                                                  \
  X(Star, "'*'")                                                                                   \
  X(Slash, "'/'")                                                                                  \
  X(Eq, "'='")                                                                                     \
  X(Ne, "'<>'")                                                                                    \
  X(Lt, "'<'")                                                                                     \
  X(Le, "'<='")                                                                                    \
  X(Gt, "'>'")                                                                                     \
  X(Ge, "'>='")                                                                                    \
  X(LParen, "'('")                                                                                 \
  X(RParen, "')'")                                                                                 \
  X(LBracket, "'['")                                                                               \
  X(RBracket, "']'")                                                                               \
  X(Comma, "','")                                                                                  \
  X(Semicolon, "';'")                                                                              \
  X(Colon, "':'")                                                                                  \
  X(Assign, "':='")                                                                                \
  X(Dot, "'.'")                                                                                    \
  X(DotDot, "'..'")                                                                                \
  X(Caret, "'^'")                                                                                  \
  X(At, "'@'")                                                                                     \
  /* keywords */                                                                                   \
  K(And, "and")                                                                                    \
  K(Array, "array")                                                                                \
  K(As, "as")                                                                                      \
  K(Begin, "begin")                                                                                \
  K(Case, "case")                                                                                  \
  K(Class, "class")                                                                                \
  K(Const, "const")                                                                                \
  K(Constructor, "constructor")                                                                    \
  K(Destructor, "destructor")                                                                      \
  K(Div, "div")                                                                                    \
  K(Do, "do")                                                                                      \
  K(Downto, "downto")                                                                              \
  K(Else, "else")                                                                                  \
  K(End, "end")                                                                                    \
  K(Except, "except")                                                                              \
  K(Finalization, "finalization")                                                                  \
  K(Finally, "finally")                                                                            \
  K(For, "for")                                                                                    \
  K(Function, "function")                                                                          \
  K(Goto, "goto")                                                                                  \
  K(If, "if")                                                                                      \
  K(Implementation, "implementation")                                                              \
  K(In, "in")                                                                                      \
  K(Initialization, "initialization")                                                              \
  K(Interface, "interface")                                                                        \
  K(Is, "is")                                                                                      \
  K(Label, "label")                                                                                \
  K(Mod, "mod")                                                                                    \
  K(Nil, "nil")                                                                                    \
  K(Not, "not")                                                                                    \
  K(Object, "object")                                                                              \
  K(Of, "of")                                                                                      \
  K(Or, "or")                                                                                      \
  K(Packed, "packed")                                                                              \
  K(Procedure, "procedure")                                                                        \
  K(Program, "program")                                                                            \
  K(Property, "property")                                                                          \
  K(Raise, "raise")                                                                                \
  K(Record, "record")                                                                              \
  K(Repeat, "repeat")                                                                              \
  K(Set, "set")                                                                                    \
  K(Shl, "shl")                                                                                    \
  K(Shr, "shr")                                                                                    \
  K(String, "string")                                                                              \
  K(Then, "then")                                                                                  \
  K(To, "to")                                                                                      \
  K(Try, "try")                                                                                    \
  K(Type, "type")                                                                                  \
  K(Unit, "unit")                                                                                  \
  K(Until, "until")                                                                                \
  K(Uses, "uses")                                                                                  \
  K(Var, "var")                                                                                    \
  K(While, "while")                                                                                \
  K(With, "with")                                                                                  \
  K(Xor, "xor")

// The kinds are numbered in list order, from Eof as 0 through At as 27, with the reserved words
// following from KwAnd as 28 to KwXor as 82. All of them fit the uint8_t, which ends at 255.
// Inserting an entry shifts the number of each one after it, so code should use the names and not
// the values. Keeping the reserved words in one block at the end also keeps their numbers
// contiguous.
enum class Tok : uint8_t {
// Literals, symbols and the other non-word kinds keep their name as it stands: the Plus entry
// becomes Plus. The message text is dropped here, because an enumerator has no use for it. The
// comma belongs to the helper, so the list needs no separators, and the one left after the last
// entry is allowed in an enum.
#define KX_TOK(Name, Text) Name,
// The ## operator glues the prefix to the first column, so the Begin entry becomes KwBegin. The
// prefix shows at the place of use that a kind is a reserved word, and it keeps a word from
// clashing with a symbol or literal kind of the same name.
#define KX_KW(Name, Word) Kw##Name,
  // The list takes its two helpers as parameters, so another expansion can pass different ones and
  // draw, for instance, the names from the same entries without a second table to keep in step.
  // Inside the list, comments must stay in the block form and each line but the last must end in a
  // backslash: lines are joined before comments are removed, so a line comment would swallow all
  // entries after it.
  KX_PASCAL_TOKENS(KX_TOK, KX_KW)
#undef KX_TOK
#undef KX_KW
};

// Kind decides which of the value fields mean anything; they sit side by side, so nothing stops a
// reader from looking at the wrong one. The number 42 is an IntLit with IntVal 42, while 1.5 is a
// FloatLit with FloatVal 1.5 and its digits in Text. A quoted a followed directly by #66 is one
// StrLit whose Text is aB.
struct Token {
  // A token that was never filled in counts as the end of the source, so a loop that runs until
  // Eof stops on it.
  Tok Kind = Tok::Eof;
  // Stored with the token, so an error noticed only after reading further ahead can still be
  // reported at the place of the token that caused it.
  SourcePos Pos;
  // Identifiers keep their spelling here, while KeywordKind expects upper case: for Begin the
  // caller has to pass BEGIN. Pascal ignores case in names, so tests of this text against a word
  // must do so too.
  std::string Text; // identifier as written, string literal value, directive body, float digits
  // Zero is a valid constant as well as the default, so test Kind for IntLit and not this field.
  // Being signed, it holds at most 9223372036854775807.
  int64_t IntVal = 0;
  // A binary double cannot hold most decimal fractions exactly, 0.1 among them; code that needs
  // the constant as it was written has the digits in Text.
  double FloatVal = 0;
};

// Keyword lookup by upper-cased name; Tok::Ident when it is no reserved word.
// Words that are keywords only in some places (forward, external, out, read,
// write, default, index) stay identifiers and the parser tests their text.
Tok KeywordKind(const std::string& UpperName);
// The names come from the second column of the list. Those of symbols already include their single
// quotes, as in ':=', while reserved words and descriptions such as end of file have none, so a
// message should insert the name as it is and not add quotes of its own.
const char* TokName(Tok T);

} // namespace kx::pascal
