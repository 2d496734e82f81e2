/*
 * Turns a stream of SQL text into statement trees, one statement for each call of Parse. The
 * scanner is read through NextToken, with room for one token looked at ahead by PeekToken; FToken
 * and its text describe the current token. Parse picks a statement parser by the first word, and
 * that parser has to leave FToken on the token after its statement, where Parse demands a
 * semicolon or the end. Syntax errors leave as ESQLParser exceptions with a position.
 */
#include "sql/SqlParser.h"

#include "sql/SqlTreeProcedures.h"
#include "sql/SqlTreeStatements.h"

#include <charconv>
#include <limits>
#include <sstream>

namespace kx {

using enum TSQLToken;

// The scanner reads from the caller's stream, which is not copied and must outlive the parser.
TSQLParser::TSQLParser(std::istream& Input)
    : FInput(Input), FScanner(std::make_unique<TSQLScanner>(FInput)) {}

TSQLParser::~TSQLParser() = default;

void TSQLParser::Stamp(TSQLElement& Element) {
  Element.SourceName = FScanner->FileName();
  Element.SourceLine = FScanner->LineNumber();
  Element.SourcePos = FScanner->Column();
}

// Leaves the identifier as the current token: the caller moves on, and further parts of a
// qualified name are not read here.
std::unique_ptr<TSQLIdentifierName> TSQLParser::CreateIdentifier(TSQLElement* Parent) {
  Expect(tsqlIdentifier);
  auto Id = MakeElement<TSQLIdentifierName>(Parent);
  Id->AddPart(FTokenText, FTokenQuoted);
  return Id;
}

// --- token handling ---

TSQLToken TSQLParser::NextToken() {
  FPreviousToken = FToken;
  // tsqlUnknown marks the peek slot as empty. A token peeked earlier is handed out before the
  // scanner is asked again, or it would be lost.
  if (FPeekedToken != tsqlUnknown) {
    FToken = FPeekedToken;
    FTokenText = std::move(FPeekedText);
    FTokenQuoted = FPeekedQuoted;
    FPeekedToken = tsqlUnknown;
    FPeekedText.clear();
    return FToken;
  }
  FToken = FScanner->NextToken();
  FTokenText = FScanner->TokenText();
  FTokenQuoted = FScanner->TokenQuoted();
  return FToken;
}

TSQLToken TSQLParser::PeekToken() {
  if (FPeekedToken == tsqlUnknown) {
    FPeekedToken = FScanner->NextToken();
    FPeekedText = FScanner->TokenText();
    FPeekedQuoted = FScanner->TokenQuoted();
  }
  return FPeekedToken;
}

// Checks without advancing; Consume checks and then advances.
void TSQLParser::Expect(TSQLToken T) {
  if (FToken == T) return;
  RaiseError("Unexpected token: '" + FTokenText + "', expected: '" + std::string(SQLTokenText(T)) +
             "'");
}

void TSQLParser::RaiseExpectedOneOf(const TSQLTokens& Set) {
  std::string Names;
  for (int I = 0; I < SQLTokenCount; ++I) {
    auto T = static_cast<TSQLToken>(I);
    if (!Set.Contains(T)) continue;
    if (!Names.empty()) Names += ',';
    Names += SQLTokenText(T);
  }
  RaiseError("Unexpected token: " + FTokenText + ", expected one of " + Names);
}

void TSQLParser::ExpectOneOf(const TSQLTokens& Set) {
  if (!Set.Contains(FToken)) RaiseExpectedOneOf(Set);
}

void TSQLParser::Consume(TSQLToken T) {
  Expect(T);
  NextToken();
}

void TSQLParser::ConsumeOneOf(const TSQLTokens& Set) {
  ExpectOneOf(Set);
  NextToken();
}

void TSQLParser::CheckNotEnd() {
  if (FToken == tsqlEOF) RaiseError("Unexpected end of command");
}

void TSQLParser::RaiseUnexpected() {
  RaiseError("Unexpected token: " + FTokenText);
}

// Always throws. Parse relies on that: its default case and its last line have no result to
// return.
void TSQLParser::RaiseError(std::string_view Message) {
  const int32_t Line = FScanner->ReportLine();
  const int32_t Column = FScanner->ReportColumn();
  std::string Text = "Error: line " + std::to_string(Line) + ", pos " + std::to_string(Column) +
                     ": " + std::string(Message);
  throw ESQLParser(std::move(Text), Line, Column, FScanner->FileName());
}

TSQLParser::TDepthGuard::TDepthGuard(TSQLParser& P, int Levels) : FParser(P), FLevels(0) {
  for (int I = 0; I < Levels; ++I)
    Deeper();
}

void TSQLParser::TDepthGuard::Deeper() {
  // The test comes before the increment, so FDepth may reach MaxDepth and the next level raises
  // the error.
  if (FParser.FDepth >= MaxDepth)
    FParser.RaiseError("Statement nested too deeply (more than " + std::to_string(MaxDepth) +
                       " levels)");
  ++FParser.FDepth;
  ++FLevels;
}

// --- statement dispatch ---

std::unique_ptr<TSQLElement> TSQLParser::Parse() {
  // After the end of input, further calls return null without touching the scanner. After a
  // semicolon FToken still holds it, and NextToken below steps to the first word of the next
  // statement.
  if (FToken == tsqlEOF) return nullptr;
  std::unique_ptr<TSQLElement> Result;
  switch (NextToken()) {
  case tsqlEOF:
    return nullptr;
  case tsqlSELECT:
  case tsqlWITH:
    Result = ParseSelect(nullptr, {});
    break;
  case tsqlALTER:
  case tsqlCREATE:
    Result = ParseCreateOrAlter(FToken == tsqlALTER);
    break;
  case tsqlCommit:
    Result = ParseCommit();
    break;
  case tsqlConnect:
    Result = ParseConnect();
    break;
  case tsqlDECLARE:
    Result = ParseDeclareExternalFunction();
    break;
  case tsqlDELETE:
    Result = ParseDelete(nullptr);
    break;
  case tsqlDROP:
    Result = ParseDrop();
    break;
  case tsqlExecute:
    Result = ParseExecuteProcedure(nullptr);
    break;
  case tsqlGrant:
    Result = ParseGrantOrRevoke(false);
    break;
  case tsqlINSERT:
    Result = ParseInsert(nullptr);
    break;
  case tsqlrevoke:
    Result = ParseGrantOrRevoke(true);
    break;
  case tsqlRollBack:
    Result = ParseRollback();
    break;
  case tsqlSET:
    Result = ParseSetGenerator();
    break;
  case tsqlUPDATE:
    Result = ParseUpdate(nullptr);
    break;
  default:
    RaiseUnexpected();
  }
  if (FToken == tsqlEOF || FToken == tsqlSEMICOLON) return Result;
  if (FToken == tsqlBraceClose) RaiseError("Expected ).");
  RaiseUnexpected();
}

// --- numbers ---

int64_t SQLTokenToInteger(std::string_view Text, int Bits) {
  auto Invalid = [&]() -> EConvertError {
    return EConvertError("\"" + std::string(Text) + "\" is an invalid integer");
  };
  std::string_view S = Text;
  const bool Negative = !S.empty() && S[0] == '-';
  if (Negative) S.remove_prefix(1);
  int64_t Value = 0;
  if (S.size() > 2 && S[0] == '0' && (S[1] == 'x' || S[1] == 'X')) {
    // Firebird reads the digits as the bit pattern of an INTEGER (up to 8
    // digits) or a BIGINT (up to 16): 0xFFFFFFFF is -1, not 4294967295.
    std::string_view Digits = S.substr(2);
    if (Digits.size() > 16) throw Invalid();
    uint64_t U = 0;
    auto R = std::from_chars(Digits.data(), Digits.data() + Digits.size(), U, 16);
    if (R.ec != std::errc() || R.ptr != Digits.data() + Digits.size()) throw Invalid();
    // The digit count, not the value, picks the width: 0xFFFFFFFF has 8 digits and gives -1,
    // 0x0FFFFFFFF has 9 and gives 4294967295.
    Value = Digits.size() <= 8 ? int64_t(int32_t(uint32_t(U))) : int64_t(U);
    if (Negative) {
      // The smallest 64-bit value has no positive counterpart, so negating it would overflow.
      if (Value == std::numeric_limits<int64_t>::min()) throw Invalid();
      Value = -Value;
    }
  } else {
    // Parses Text with its sign. The whole text must be used up, so 12a fails, and so does a bare
    // 0x, which is too short for the branch above.
    auto R = std::from_chars(Text.data(), Text.data() + Text.size(), Value, 10);
    if (Text.empty() || R.ec != std::errc() || R.ptr != Text.data() + Text.size()) throw Invalid();
  }
  if (Bits == 32 &&
      (Value < std::numeric_limits<int32_t>::min() || Value > std::numeric_limits<int32_t>::max()))
    throw Invalid();
  return Value;
}

// Text that is no 32-bit integer, such as 2147483648, gives 0, which the caller cannot tell from a
// written 0.
int32_t TSQLParser::IntegerOrZero() const {
  try {
    return static_cast<int32_t>(SQLTokenToInteger(FTokenText, 32));
  } catch (const EConvertError&) {
    return 0;
  }
}

// Only the first statement is read and printed; empty text gives an empty string, and parse errors
// pass to the caller.
std::string ParseAndPrintSQL(std::string_view Text, TSQLFormatOptions Options) {
  std::istringstream In{std::string(Text)};
  TSQLParser Parser(In);
  std::unique_ptr<TSQLElement> Statement = Parser.Parse();
  return Statement ? Statement->PrintSQL(Options, 0) : std::string();
}

} // namespace kx
