/*
 * Turns source text into one flat token list, taking out directives on the way. Run reads the main
 * text through ReadModule, which passes each directive token to Directive; an include makes
 * Directive call ReadModule again, so included tokens land at the point of the directive. Both
 * share a stack of conditionals whose top entry decides whether tokens are kept. Texts and module
 * names sit in deques because growing one at the end leaves existing elements where they are,
 * while outer lexers and tokens still refer to them.
 */
#include "pascal/Preprocessor.h"

#include "pascal/Errors.h"
#include "pascal/Lexer.h"

#include <cctype>

namespace kx::pascal {

namespace {

// Deeper include chains than this are a loop, not a program.
constexpr int MaxIncludeDepth = 32;

std::string Upper(std::string S) {
  // The cast is needed because toupper is undefined for negative values other than EOF, which a
  // signed char can hold.
  for (char& C : S)
    C = char(std::toupper(static_cast<unsigned char>(C)));
  return S;
}

// Strips blanks and control characters from both ends; a string of nothing else becomes empty.
// Without the casts, bytes above 127 could compare as negative and be stripped too.
std::string Trim(const std::string& S) {
  size_t B = 0, E = S.size();
  while (B < E && static_cast<unsigned char>(S[B]) <= ' ')
    ++B;
  while (E > B && static_cast<unsigned char>(S[E - 1]) <= ' ')
    --E;
  return S.substr(B, E - B);
}

} // namespace

void Preprocessor::Define(const std::string& Name) {
  FDefines.insert(Upper(Trim(Name)));
}
void Preprocessor::Undefine(const std::string& Name) {
  FDefines.erase(Upper(Trim(Name)));
}
bool Preprocessor::IsDefined(const std::string& Name) const {
  return FDefines.count(Upper(Trim(Name))) != 0;
}

std::vector<Token> Preprocessor::Run(std::string MainText, const std::string& MainName) {
  // FNames is not cleared, since tokens from an earlier run may still point into it. FDefines is
  // kept as well, so symbols set before the call apply.
  FConds.clear();
  FTexts.clear();
  FNames.push_back(MainName);
  FTexts.push_back(std::move(MainText));
  std::vector<Token> Out;
  ReadModule(&FNames.back(), FTexts.size() - 1, 0, Out);
  if (!FConds.empty()) throw ECompileError("Missing {$ENDIF}", FConds.back().Pos);
  Token End;
  End.Kind = Tok::Eof;
  End.Pos = Out.empty() ? SourcePos{&FNames.front(), 1, 1} : Out.back().Pos;
  Out.push_back(End);
  return Out;
}

void Preprocessor::ReadModule(const std::string* Module, size_t TextIndex, int Depth,
                              std::vector<Token>& Out) {
  Lexer L(FTexts[TextIndex], Module);
  size_t CondBase = FConds.size();
  for (;;) {
    Token T = L.Next();
    if (T.Kind == Tok::Eof) break;
    if (T.Kind == Tok::Directive) {
      // Directives are handled even in a dropped block, because nested conditionals there must
      // still be counted to find the matching {$ENDIF}.
      Directive(T, Depth, Out);
      continue;
    }
    if (!FConds.empty() && !FConds.back().Active) continue;
    Out.push_back(std::move(T));
  }
  // A conditional opened in an included module must close there.
  if (FConds.size() > CondBase) throw ECompileError("Missing {$ENDIF}", FConds.back().Pos);
}

void Preprocessor::Directive(const Token& D, int Depth, std::vector<Token>& Out) {
  std::string Body = Trim(D.Text);
  size_t NameEnd = 0;
  while (NameEnd < Body.size() &&
         (std::isalnum(static_cast<unsigned char>(Body[NameEnd])) || Body[NameEnd] == '_'))
    ++NameEnd;
  std::string Name = Upper(Body.substr(0, NameEnd));
  std::string Param = Trim(Body.substr(NameEnd));
  // The first word of a conditional's parameter is its symbol.
  std::string Symbol = Param.substr(0, Param.find_first_of(" \t\r\n"));
  bool Active = FConds.empty() || FConds.back().Active;

  if (Name == "IFDEF" || Name == "IFNDEF") {
    if (Active && Symbol.empty()) throw ECompileError("Missing symbol in {$" + Name + "}", D.Pos);
    bool Holds = IsDefined(Symbol) == (Name == "IFDEF");
    // A conditional in a dropped block is pushed as inactive whatever its symbol, only to keep the
    // nesting right.
    FConds.push_back(Cond{Active && Holds, Active, false, D.Pos});
    return;
  }
  if (Name == "ELSE") {
    if (FConds.empty()) throw ECompileError("{$ELSE} without {$IFDEF}", D.Pos);
    Cond& C = FConds.back();
    if (C.ElseSeen) throw ECompileError("Duplicate {$ELSE}", D.Pos);
    C.ElseSeen = true;
    // With A undefined, {$IFDEF A} pushes Active false and ParentActive true, so {$ELSE} turns
    // tokens on. When the enclosing block is dropped, ParentActive is false and both halves stay
    // off.
    C.Active = C.ParentActive && !C.Active;
    return;
  }
  if (Name == "ENDIF" || Name == "IFEND") {
    if (FConds.empty()) throw ECompileError("{$ENDIF} without {$IFDEF}", D.Pos);
    FConds.pop_back();
    return;
  }
  if (!Active) return; // every other directive in a dropped block is ignored
  if (Name == "DEFINE") {
    if (Symbol.empty()) throw ECompileError("Missing symbol in {$DEFINE}", D.Pos);
    Define(Symbol);
    return;
  }
  if (Name == "UNDEF") {
    if (Symbol.empty()) throw ECompileError("Missing symbol in {$UNDEF}", D.Pos);
    Undefine(Symbol);
    return;
  }
  if (Name == "I" || Name == "INCLUDE") {
    // {$I+} and {$I-} are the I/O checking switch, not includes.
    if (Param == "+" || Param == "-") return;
    std::string File = Param;
    // The length test stops a lone quote from counting as both the opening and the closing one.
    if (File.size() >= 2 && File.front() == '\'' && File.back() == '\'')
      File = File.substr(1, File.size() - 2);
    if (File.empty()) throw ECompileError("Missing file name in {$" + Name + "}", D.Pos);
    // The main module has depth 0, so 32 nested includes are accepted and the next one fails. This
    // also ends a file that includes itself.
    if (Depth >= MaxIncludeDepth) throw ECompileError("Includes nested too deeply: " + File, D.Pos);
    std::string Text;
    bool Found = false;
    try {
      // Without a handler Found stays false, and the include is reported as a file that cannot be
      // found.
      Found = FOnInclude && FOnInclude(D.Pos.ModuleName(), File, Text);
    } catch (const ECompileError&) {
      // Passed on unchanged to keep its own position; other exceptions are given the position of
      // the directive.
      throw;
    } catch (const std::exception& E) {
      throw ECompileError(E.what(), D.Pos);
    }
    if (!Found) throw ECompileError("Unable to find file '" + File + "'", D.Pos);
    FNames.push_back(File);
    FTexts.push_back(std::move(Text));
    ReadModule(&FNames.back(), FTexts.size() - 1, Depth + 1, Out);
    return;
  }
  if (FOnDirective && FOnDirective(Name, Param)) return;
  if (!FOnDirective) return; // switches such as {$R+} or {$MODE} need no handler
  throw ECompileError("Unknown directive {$" + Name + "}", D.Pos);
}

} // namespace kx::pascal
