/*
 * Turns script text into tokens, one for each call of Next. Next first skips blanks and comments,
 * handing back a compiler directive as a token of its own, then lets the first character choose
 * between names, numbers, strings and operators. The readers share one cursor and, once the
 * constructor has placed it, move it through Advance, which keeps the line and column in step with
 * the byte offset. Errors leave as an ECompileError that carries a position.
 */
#include "pascal/Lexer.h"

#include "pascal/Errors.h"

#include <cctype>
#include <cmath>
#include <unordered_map>

namespace kx::pascal {

namespace {

// ModuleName returns a reference, so the name for "no module" has to be an object that outlives
// the call.
const std::string EmptyModule;

// The cast matters: the ctype functions are undefined for negative values, which bytes of 128 and
// up can be where char is signed.
bool IsIdentStart(char C) {
  return std::isalpha(static_cast<unsigned char>(C)) || C == '_';
}
bool IsIdentChar(char C) {
  return std::isalnum(static_cast<unsigned char>(C)) || C == '_';
}

// Code must lie in 0 to 0x10FFFF, which ReadString checks before calling. For example 0xE9 gives
// the single byte E9, while 0x20AC takes the three-byte branch and gives E2 82 AC.
void AppendCodePoint(std::string& S, int64_t Code) {
  // Codes up to 255 are bytes (the string type is a byte string); larger ones
  // are written as UTF-8 so that #$20AC gives the euro sign.
  if (Code < 256) {
    S += char(Code);
  } else if (Code < 0x800) {
    S += char(0xC0 | (Code >> 6));
    S += char(0x80 | (Code & 0x3F));
  } else if (Code < 0x10000) {
    S += char(0xE0 | (Code >> 12));
    S += char(0x80 | ((Code >> 6) & 0x3F));
    S += char(0x80 | (Code & 0x3F));
  } else {
    S += char(0xF0 | ((Code >> 18) & 0x07));
    S += char(0x80 | ((Code >> 12) & 0x3F));
    S += char(0x80 | ((Code >> 6) & 0x3F));
    S += char(0x80 | (Code & 0x3F));
  }
}

} // namespace

const std::string& SourcePos::ModuleName() const {
  return Module ? *Module : EmptyModule;
}

// The base class is initialised before the members, so the message is built from Text before Text
// is moved into FText.
ECompileError::ECompileError(std::string Text, SourcePos Pos)
    : Exception(FormatPos(Pos) + ": " + Text), FText(std::move(Text)), FPos(Pos) {}

std::string FormatPos(const SourcePos& Pos) {
  return Pos.ModuleName() + "(" + std::to_string(Pos.Line) + ":" + std::to_string(Pos.Col) + ")";
}

// U must already be in upper case, as the table holds its words that way; this makes keywords
// case-insensitive. The table is built once, on the first call, and a word not in it is an
// ordinary identifier.
Tok KeywordKind(const std::string& U) {
  static const std::unordered_map<std::string, Tok> Words = [] {
    std::unordered_map<std::string, Tok> M;
    auto Add = [&M](std::string Word, Tok T) {
      for (char& C : Word)
        C = char(std::toupper(static_cast<unsigned char>(C)));
      M.emplace(std::move(Word), T);
    };
#define KX_TOK(Name, Text)
#define KX_KW(Name, Word) Add(Word, Tok::Kw##Name);
    KX_PASCAL_TOKENS(KX_TOK, KX_KW)
#undef KX_TOK
#undef KX_KW
    return M;
  }();
  auto It = Words.find(U);
  return It == Words.end() ? Tok::Ident : It->second;
}

const char* TokName(Tok T) {
  switch (T) {
#define KX_TOK(Name, Text)                                                                         \
  case Tok::Name:                                                                                  \
    return Text;
#define KX_KW(Name, Word)                                                                          \
  case Tok::Kw##Name:                                                                              \
    return "'" Word "'";
    KX_PASCAL_TOKENS(KX_TOK, KX_KW)
#undef KX_TOK
#undef KX_KW
  }
  // Reached only by a value that matches no enumerator.
  return "token";
}

// A null Module is replaced here, so every position the lexer makes points at a real string.
// Positions keep the pointer, not the text, so the module name must outlive the tokens and errors
// made from it.
Lexer::Lexer(std::string_view Text, const std::string* Module)
    : FText(Text), FModule(Module ? Module : &EmptyModule) {
  // A UTF-8 byte order mark is not part of the program.
  if (FText.substr(0, 3) == "\xEF\xBB\xBF") FPos = 3;
}

// Never returns, and callers rely on that: the code after a failed check assumes the check held.
void Lexer::Fail(const std::string& Msg, int Line, int Col) const {
  throw ECompileError(Msg, SourcePos{FModule, Line, Col});
}

// Does nothing at the end of the text, so callers may step without testing first. A two-byte
// character such as C3 A9 moves the column by one, on its first byte.
void Lexer::Advance() {
  if (FPos >= FText.size()) return;
  if (FText[FPos] == '\n') {
    ++FLine;
    FCol = 1;
  } else if ((static_cast<unsigned char>(FText[FPos]) & 0xC0) != 0x80) {
    ++FCol; // columns count characters, not UTF-8 continuation bytes
  }
  ++FPos;
}

// Skips blanks and comments; returns true with DirectiveOut filled when a
// compiler directive was met instead.
bool Lexer::SkipBlanksAndComments(Token& D) {
  for (;;) {
    char C = Peek();
    // A zero byte inside the text counts as a blank, so the position has to confirm that this is
    // really the end.
    if (C == 0 && FPos >= FText.size()) return false;
    if (C == ' ' || C == '\t' || C == '\r' || C == '\n' || C == '\f' || C == 0) {
      Advance();
      continue;
    }
    // Kept from the opening mark, so an unterminated comment is reported where it starts, not at
    // the end of the text.
    int Line = FLine, Col = FCol;
    if (C == '/' && Peek(1) == '/') {
      while (FPos < FText.size() && Peek() != '\n')
        Advance();
      continue;
    }
    bool Brace = C == '{';
    bool Paren = C == '(' && Peek(1) == '*';
    if (!Brace && !Paren) return false;
    Advance();
    // Both characters of "(*" are consumed before the search for the end, so "(*)" does not close
    // itself.
    if (Paren) Advance();
    bool IsDirective = Peek() == '$';
    size_t Start = FPos + (IsDirective ? 1 : 0);
    size_t End;
    // Comments do not nest, and each kind ends only at its own closing mark: "(* } *)" is one
    // comment.
    for (;;) {
      if (FPos >= FText.size()) Fail("Unterminated comment", Line, Col);
      if (Brace && Peek() == '}') {
        End = FPos;
        Advance();
        break;
      }
      if (Paren && Peek() == '*' && Peek(1) == ')') {
        End = FPos;
        Advance();
        Advance();
        break;
      }
      Advance();
    }
    if (IsDirective) {
      D.Kind = Tok::Directive;
      D.Pos = SourcePos{FModule, Line, Col};
      D.Text = std::string(FText.substr(Start, End - Start));
      return true;
    }
  }
}

void Lexer::ReadNumber(Token& T) {
  int Line = FLine, Col = FCol;
  if (Peek() == '$') {
    Advance();
    if (!std::isxdigit(static_cast<unsigned char>(Peek())))
      Fail("Invalid hexadecimal number", Line, Col);
    uint64_t V = 0;
    while (std::isxdigit(static_cast<unsigned char>(Peek()))) {
      char C = Peek();
      int Digit =
          std::isdigit(static_cast<unsigned char>(C)) ? C - '0' : (std::toupper(C) - 'A' + 10);
      // A bit set in the top four would be shifted out by the next digit. Sixteen significant
      // digits still fit, so $FFFFFFFFFFFFFFFF is accepted and becomes -1 as a signed value.
      if (V >> 60) Fail("Number too large", Line, Col);
      V = V * 16 + Digit;
      Advance();
    }
    T.Kind = Tok::IntLit;
    T.IntVal = int64_t(V);
    return;
  }
  size_t Start = FPos;
  while (std::isdigit(static_cast<unsigned char>(Peek())))
    Advance();
  bool IsFloat = false;
  // The digit after the point is required so that the range 1..5 reads as 1, "..", 5.
  if (Peek() == '.' && std::isdigit(static_cast<unsigned char>(Peek(1)))) {
    IsFloat = true;
    Advance();
    while (std::isdigit(static_cast<unsigned char>(Peek())))
      Advance();
  }
  // Without a digit after the "e", with or without a sign, the letter is left for the next token.
  if ((Peek() == 'e' || Peek() == 'E') &&
      (std::isdigit(static_cast<unsigned char>(Peek(1))) ||
       ((Peek(1) == '+' || Peek(1) == '-') && std::isdigit(static_cast<unsigned char>(Peek(2)))))) {
    IsFloat = true;
    Advance();
    if (Peek() == '+' || Peek() == '-') Advance();
    while (std::isdigit(static_cast<unsigned char>(Peek())))
      Advance();
  }
  std::string Digits(FText.substr(Start, FPos - Start));
  if (IsFloat) {
    T.Kind = Tok::FloatLit;
    T.FloatVal = std::strtod(Digits.c_str(), nullptr);
    T.Text = Digits; // a Currency constant reads it exactly
    return;
  }
  uint64_t V = 0;
  for (char C : Digits) {
    // The limit leaves room for any next digit: at most 1844674407370955160 * 10 + 9, which is
    // still below UINT64_MAX.
    if (V > (UINT64_MAX - 9) / 10) {
      // Too large for an integer: Pascal reads it as a real constant.
      T.Kind = Tok::FloatLit;
      T.FloatVal = std::strtod(Digits.c_str(), nullptr);
      return;
    }
    V = V * 10 + uint64_t(C - '0');
  }
  // 9223372036854775807 is the last integer; one more fits the unsigned V but becomes a real.
  if (V > uint64_t(INT64_MAX)) {
    T.Kind = Tok::FloatLit;
    T.FloatVal = double(V);
    return;
  }
  T.Kind = Tok::IntLit;
  T.IntVal = int64_t(V);
}

// A string constant: quoted parts and #nn characters written next to each other.
void Lexer::ReadString(Token& T) {
  T.Kind = Tok::StrLit;
  // Each round reads one part, so 'a'#13'b' is a single three-byte token. A blank between parts
  // ends the string.
  for (;;) {
    int Line = FLine, Col = FCol;
    if (Peek() == '\'') {
      Advance();
      for (;;) {
        if (FPos >= FText.size() || Peek() == '\n' || Peek() == '\r')
          Fail("Unterminated string", Line, Col);
        if (Peek() == '\'') {
          // A doubled quote stands for one quote: 'it''s' gives it's.
          if (Peek(1) == '\'') {
            T.Text += '\'';
            Advance();
            Advance();
            continue;
          }
          Advance();
          break;
        }
        T.Text += Peek();
        Advance();
      }
    } else if (Peek() == '#') {
      Advance();
      int64_t Code = 0;
      if (Peek() == '$') {
        Advance();
        if (!std::isxdigit(static_cast<unsigned char>(Peek())))
          Fail("Invalid character code", Line, Col);
        while (std::isxdigit(static_cast<unsigned char>(Peek()))) {
          char C = Peek();
          Code =
              Code * 16 +
              (std::isdigit(static_cast<unsigned char>(C)) ? C - '0' : std::toupper(C) - 'A' + 10);
          if (Code > 0x10FFFF) Fail("Invalid character code", Line, Col);
          Advance();
        }
      } else {
        if (!std::isdigit(static_cast<unsigned char>(Peek())))
          Fail("Invalid character code", Line, Col);
        while (std::isdigit(static_cast<unsigned char>(Peek()))) {
          Code = Code * 10 + (Peek() - '0');
          // Testing after each digit also keeps Code from overflowing on a long run of digits.
          if (Code > 0x10FFFF) Fail("Invalid character code", Line, Col);
          Advance();
        }
      }
      AppendCodePoint(T.Text, Code);
    } else {
      return;
    }
  }
}

// At the end of the text it returns Eof, however often it is called.
Token Lexer::Next() {
  Token T;
  if (SkipBlanksAndComments(T)) return T;
  T.Pos = SourcePos{FModule, FLine, FCol};
  if (FPos >= FText.size()) {
    T.Kind = Tok::Eof;
    return T;
  }
  char C = Peek();
  if (IsIdentStart(C)) {
    size_t Start = FPos;
    while (IsIdentChar(Peek()))
      Advance();
    T.Text = std::string(FText.substr(Start, FPos - Start));
    // Only this copy is folded for the keyword lookup; the token keeps the spelling of the source.
    std::string U = T.Text;
    for (char& Ch : U)
      Ch = char(std::toupper(static_cast<unsigned char>(Ch)));
    T.Kind = KeywordKind(U);
    return T;
  }
  if (std::isdigit(static_cast<unsigned char>(C)) || C == '$') {
    ReadNumber(T);
    return T;
  }
  if (C == '\'' || C == '#') {
    ReadString(T);
    return T;
  }
  // Consumes the first character, then takes Second as well if it follows; otherwise that
  // character starts the next token.
  auto Two = [&](char Second, Tok IfTwo, Tok IfOne) {
    Advance();
    if (Peek() == Second) {
      Advance();
      T.Kind = IfTwo;
    } else {
      T.Kind = IfOne;
    }
  };
  switch (C) {
  case '+':
    T.Kind = Tok::Plus;
    Advance();
    break;
  case '-':
    T.Kind = Tok::Minus;
    Advance();
    break;
  case '*':
    T.Kind = Tok::Star;
    Advance();
    break;
  case '/':
    T.Kind = Tok::Slash;
    Advance();
    break;
  case '=':
    T.Kind = Tok::Eq;
    Advance();
    break;
  case '(':
    T.Kind = Tok::LParen;
    Advance();
    break;
  case ')':
    T.Kind = Tok::RParen;
    Advance();
    break;
  case '[':
    T.Kind = Tok::LBracket;
    Advance();
    break;
  case ']':
    T.Kind = Tok::RBracket;
    Advance();
    break;
  case ',':
    T.Kind = Tok::Comma;
    Advance();
    break;
  case ';':
    T.Kind = Tok::Semicolon;
    Advance();
    break;
  case '^':
    T.Kind = Tok::Caret;
    Advance();
    break;
  case '@':
    T.Kind = Tok::At;
    Advance();
    break;
  case ':':
    Two('=', Tok::Assign, Tok::Colon);
    break;
  case '.':
    Two('.', Tok::DotDot, Tok::Dot);
    break;
  case '>':
    Two('=', Tok::Ge, Tok::Gt);
    break;
  // Two handles a single possible second character, and "<" has two: "<=" and "<>".
  case '<':
    Advance();
    if (Peek() == '=') {
      Advance();
      T.Kind = Tok::Le;
    } else if (Peek() == '>') {
      Advance();
      T.Kind = Tok::Ne;
    } else {
      T.Kind = Tok::Lt;
    }
    break;
  default: {
    // Control characters are shown by number, such as #1, since they would not be readable in the
    // message.
    std::string Shown =
        (static_cast<unsigned char>(C) < 32) ? "#" + std::to_string(int(C)) : std::string(1, C);
    Fail("Unexpected character '" + Shown + "'", FLine, FCol);
  }
  }
  return T;
}

} // namespace kx::pascal
