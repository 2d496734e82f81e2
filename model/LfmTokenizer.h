// The tokens of the LFM form design text (the desktop builder's textual
// object format): strings with their '#' code runs, numbers, identifiers,
// raw set and binary-block texts and one-character symbols. The stored
// designs depend on these exact rules, quirks included (a string reaches to
// the end of its line), so the reader never tokenizes any other way.
#pragma once

#include "base/Exceptions.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

// Structural errors of a design text; the message comes from the code.
class ELfmParserError : public Exception {
public:
  explicit ELfmParserError(int32_t ACode);
  const char* ClassName() const noexcept override { return "ELfmParserError"; }
  int32_t Code;
};

enum TLfmTokenKind : uint8_t {
  ltkEnd,
  ltkIdentifier,
  ltkString,
  ltkNumber,
  ltkSet,
  ltkBinary,
  ltkSymbol // the token is the one character
};

class TLfmTokenizer {
public:
  void Reset(std::string_view Text);
  // Reads the next token into Kind and Token.
  void Next();
  // Next, raising ELfmParserError 2 at the end of the text.
  void NextRequired();

  size_t Position() const { return FPos; }
  void SetPosition(size_t Pos) { FPos = Pos; }
  bool IsSymbol(char C) const { return Kind == ltkSymbol && Token.size() == 1 && Token[0] == C; }

  TLfmTokenKind Kind = ltkEnd;
  std::string Token;

private:
  void ReadString();
  void ReadCodeRun();
  template <class TAccept>
  void ReadWhile(TAccept Accept); // inlined per character class
  void ReadUpTo(char Close);

  std::string_view FText;
  size_t FPos = 0; // 0-based here; the next unread byte
};

} // namespace kx
