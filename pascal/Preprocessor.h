// The preprocessor of Pascal Script: reads a main module through the lexer,
// follows {$I}/{$INCLUDE} through a callback that supplies the included text,
// and keeps or drops tokens by {$IFDEF}/{$IFNDEF}/{$ELSE}/{$ENDIF} over a define
// list. It works on tokens, so every token keeps the module it came from.
#pragma once

#include "pascal/Token.h"

#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace kx::pascal {

// Gives the text of FileName included from CallingFile (empty for the main
// module); answers false when there is no such file. May throw to fail the
// compilation with its own message.
using IncludeHandler = std::function<bool(const std::string& CallingFile,
                                          const std::string& FileName, std::string& Text)>;
// Called for a directive the preprocessor does not handle; true lets the
// compilation go on, false makes it an error.
using DirectiveHandler = std::function<bool(const std::string& Name, const std::string& Param)>;

class Preprocessor {
public:
  // Module names live in Names (stable addresses) for as long as the tokens.
  explicit Preprocessor(std::deque<std::string>& Names) : FNames(Names) {}

  void Define(const std::string& Name);
  void Undefine(const std::string& Name);
  bool IsDefined(const std::string& Name) const;
  void SetIncludeHandler(IncludeHandler H) { FOnInclude = std::move(H); }
  void SetDirectiveHandler(DirectiveHandler H) { FOnDirective = std::move(H); }

  // Tokens of the whole program, ending with one Eof token. Throws ECompileError.
  std::vector<Token> Run(std::string MainText, const std::string& MainName);

private:
  void ReadModule(const std::string* Module, size_t TextIndex, int Depth, std::vector<Token>& Out);
  void Directive(const Token& D, int Depth, std::vector<Token>& Out);

  struct Cond {
    bool Active;       // tokens are kept
    bool ParentActive; // the enclosing block keeps tokens
    bool ElseSeen;
    SourcePos Pos;
  };

  std::deque<std::string>& FNames;
  std::deque<std::string> FTexts; // stable storage of every text being read
  std::set<std::string> FDefines; // upper case
  std::vector<Cond> FConds;
  IncludeHandler FOnInclude;
  DirectiveHandler FOnDirective;
};

} // namespace kx::pascal
