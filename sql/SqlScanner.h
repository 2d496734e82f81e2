// The SQL scanner: cuts Firebird SQL text into tokens for the SQL parser.
// It reads its source line by line through a line reader, so positions are a
// line number and a column, and recognises keywords case-insensitively. The
// token kinds, their display texts (used in the parser's error messages) and
// the token set type live here too.
#pragma once

#include "base/Exceptions.h"

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

namespace kx {

KX_DECLARE_EXCEPTION(ESQLScannerError, Exception);

// Token kinds. The order is fixed: the parser's "expected one of" messages list
// set members in this order, and every kind from tsqlALL on is a keyword.
// clang-format off
enum class TSQLToken : uint8_t {
  // Non-keyword kinds.
  tsqlUnknown, tsqlEOF, tsqlWhiteSpace, tsqlString, tsqlIdentifier, tsqlSymbolString,
  tsqlIntegerNumber, tsqlFloatNumber, tsqlComment, tsqlBraceOpen, tsqlBraceClose,
  tsqlSquareBraceOpen, tsqlSquareBraceClose, tsqlPlaceHolder, tsqlCOMMA, tsqlCOLON, tsqlDOT,
  tsqlSEMICOLON, tsqlGT, tsqlLT, tsqlPLUS, tsqlMINUS, tsqlMUL, tsqlDIV, tsqlConcatenate, tsqlEQ,
  tsqlGE, tsqlLE, tsqlNE,
  // Keywords.
  tsqlALL, tsqlAND, tsqlANY, tsqlASC, tsqlASCENDING, tsqlAVG, tsqlALTER, tsqlAdd, tsqlActive,
  tsqlAction, tsqlAs, tsqlAt, tsqlAuto, tsqlAfter, tsqlAdmin, tsqlBETWEEN, tsqlBinary, tsqlBY,
  tsqlBLOB, tsqlBegin, tsqlBefore, tsqlCOLLATE, tsqlCONTAINING, tsqlCOUNT, tsqlCREATE,
  tsqlCOLUMN, tsqlCONSTRAINT, tsqlChar, tsqlCHARACTER, tsqlCHECK, tsqlComputed, tsqlCASCADE,
  tsqlCast, tsqlCommit, tsqlConnect, tsqlCache, tsqlConditional, tsqlCString, tsqlDESC,
  tsqlDESCENDING, tsqlDISTINCT, tsqlDEFAULT, tsqlDELETE, tsqlDO, tsqlDouble, tsqlDECLARE,
  tsqlDROP, tsqlDomain, tsqlDecimal, tsqlDate, tsqlDatabase, tsqlESCAPE, tsqlEXISTS, tsqlELSE,
  tsqlException, tsqlExternal, tsqlExecute, tsqlEnd, tsqlExit, tsqlEntrypoint, tsqlExtract,
  tsqlFROM, tsqlFULL, tsqlFOREIGN, tsqlFOR, tsqlFUNCTION, tsqlFLOAT, tsqlFile, tsqlFreeIt,
  tsqlGenerator, tsqlGROUP, tsqlGenID, tsqlGDSCODE, tsqlGrant, tsqlHAVING, tsqlIF, tsqlIN,
  tsqlINNER, tsqlINSERT, tsqlINT, tsqlINTEGER, tsqlINTO, tsqlIS, tsqlINDEX, tsqlInactive,
  tsqlJOIN, tsqlKEY, tsqlLEFT, tsqlLIKE, tsqlLength, tsqlMAX, tsqlMIN, tsqlMERGE, tsqlManual,
  tsqlModuleName, tsqlNOT, tsqlNULL, tsqlNUMERIC, tsqlNChar, tsqlNATIONAL, tsqlNO, tsqlNatural,
  tsqlOFF, tsqlON, tsqlOR, tsqlORDER, tsqlOUTER, tsqlOption, tsqlPrecision, tsqlPRIMARY,
  tsqlProcedure, tsqlPosition, tsqlPlan, tsqlPassword, tsqlPage, tsqlPages, tsqlPageSize,
  tsqlPostEvent, tsqlPrivileges, tsqlPublic, tsqlRIGHT, tsqlROLE, tsqlReferences, tsqlRollBack,
  tsqlRelease, tsqlretain, tsqlReturningValues, tsqlReturns, tsqlrevoke, tsqlSELECT, tsqlSET,
  tsqlSINGULAR, tsqlSOME, tsqlSTARTING, tsqlSUM, tsqlSKIP, tsqlSUBTYPE, tsqlSize, tsqlSegment,
  tsqlSORT, tsqlSnapShot, tsqlSchema, tsqlShadow, tsqlSuspend, tsqlSQLCode, tsqlSmallint,
  tSQLTABLE, tsqlText, tsqlTrigger, tsqlTime, tsqlTimeStamp, tsqlType, tsqlTo, tsqlTransaction,
  tsqlThen, tsqlUNION, tsqlUPDATE, tsqlUPPER, tsqlUNIQUE, tsqlUSER, tsqlValue, tsqlVALUES,
  tsqlVARIABLE, tsqlVIEW, tsqlVARCHAR, TSQLVARYING, tsqlWHERE, tsqlWITH, tsqlWHILE, tsqlWork,
  tsqlRecursive, tsqlWhen, tsqlFIRST,
};
// clang-format on

inline constexpr int SQLTokenCount = 202;
inline constexpr TSQLToken FirstSQLKeyword = TSQLToken::tsqlALL;
inline constexpr TSQLToken LastSQLKeyword = TSQLToken::tsqlFIRST;

// The display text of a token kind: the keyword itself for keywords, the
// symbol for punctuation ("(", "<>"), a word for the rest ("identifier", "EOF").
std::string_view SQLTokenText(TSQLToken T);
inline bool IsSQLKeyword(TSQLToken T) {
  return T >= FirstSQLKeyword;
}

// A set of token kinds, one bit per kind.
class TSQLTokens {
public:
  constexpr TSQLTokens() = default;
  TSQLTokens(std::initializer_list<TSQLToken> Tokens) {
    for (TSQLToken T : Tokens)
      Include(T);
  }
  bool Contains(TSQLToken T) const { return FBits.test(static_cast<size_t>(T)); }
  TSQLTokens& Include(TSQLToken T) {
    FBits.set(static_cast<size_t>(T));
    return *this;
  }
  TSQLTokens& Exclude(TSQLToken T) {
    FBits.reset(static_cast<size_t>(T));
    return *this;
  }
  bool Empty() const { return FBits.none(); }
  friend TSQLTokens operator+(TSQLTokens A, const TSQLTokens& B) {
    A.FBits |= B.FBits;
    return A;
  }
  friend bool operator==(const TSQLTokens& A, const TSQLTokens& B) = default;

private:
  std::bitset<256> FBits;
};

enum class TSQLScannerOption : uint8_t {
  soReturnComments,           // comment tokens are returned
  soReturnWhiteSpace,         // whitespace tokens are returned
  soBackslashEscapes,         // backslash escapes inside quoted text
  soNoDoubleDelimIsChar,      // a doubled delimiter ends the text instead of standing for one
  soDoubleQuoteStringLiteral, // double-quoted text is a string, not an identifier
  soSingleQuoteIdentifier,    // single-quoted text is an identifier
  soBackQuoteIdentifier,      // back-quoted text is an identifier
};

class TSQLScannerOptions {
public:
  constexpr TSQLScannerOptions() = default;
  constexpr TSQLScannerOptions(std::initializer_list<TSQLScannerOption> Options) {
    for (TSQLScannerOption O : Options)
      FBits |= Bit(O);
  }
  constexpr bool Contains(TSQLScannerOption O) const { return (FBits & Bit(O)) != 0; }
  constexpr uint8_t Bits() const { return FBits; }
  static constexpr TSQLScannerOptions FromBits(uint8_t Bits) {
    TSQLScannerOptions R;
    R.FBits = Bits & 0x7F;
    return R;
  }

private:
  static constexpr uint8_t Bit(TSQLScannerOption O) { return uint8_t(1u << uint8_t(O)); }
  uint8_t FBits = 0;
};

// A source of lines; each line keeps its terminator (LF, CR or CR LF).
class TLineReader {
public:
  virtual ~TLineReader() = default;
  virtual bool AtEnd() = 0;
  virtual std::string ReadLine() = 0;
};

// Reads lines from a stream through a buffer of 1024 bytes. A CR LF pair split
// across two refills still ends one line.
class TStreamLineReader final : public TLineReader {
public:
  explicit TStreamLineReader(std::istream& Stream) : FStream(Stream) {}
  bool AtEnd() override;
  std::string ReadLine() override;

private:
  bool Fill();

  std::istream& FStream;
  std::array<char, 1025> FBuffer{};
  int32_t FBufferPos = 0;
  int32_t FBufferLen = 0;
};

class TSQLScanner {
public:
  // Scans a stream (not owned), through a line reader the scanner owns.
  explicit TSQLScanner(std::istream& Source, TSQLScannerOptions Options = {});
  // Scans the lines of a reader the caller keeps.
  explicit TSQLScanner(TLineReader& Reader, TSQLScannerOptions Options = {});
  ~TSQLScanner();
  TSQLScanner(const TSQLScanner&) = delete;
  TSQLScanner& operator=(const TSQLScanner&) = delete;

  // The next token; also stored in Token() and TokenText(). At the end of the
  // input tsqlEOF, again on every later call. Raises ESQLScannerError.
  TSQLToken NextToken();

  TSQLToken Token() const { return FToken; }
  const std::string& TokenText() const { return FTokenText; }
  // Whether the last token was quoted text: a quoted identifier keeps its case
  // in Firebird, so the parser records it on the identifier name.
  bool TokenQuoted() const { return FTokenQuoted; }
  TSQLScannerOptions Options() const { return FOptions; }
  void SetOptions(TSQLScannerOptions Options) { FOptions = Options; }
  const std::string& FileName() const { return FFileName; }
  void SetFileName(std::string Name) { FFileName = std::move(Name); }
  // Number of lines read so far: the 1-based number of the current line.
  int32_t LineNumber() const { return FLineNumber; }
  // Characters (UTF-8 code points) of the current line before the scanning position.
  int32_t Column() const;
  // Where a message about the last token points: LineNumber and Column while
  // a line is being scanned; once the input is used up, the place just after
  // its last character (line 1, pos 0 for an empty input; the start of a
  // further line when the input ends with a line break), so that an error at
  // the end names the end rather than the exhausted scanner's column 0.
  int32_t ReportLine() const { return FHasPos ? FLineNumber : FEndLine; }
  int32_t ReportColumn() const { return FHasPos ? Column() : FEndColumn; }
  // The current line with its terminator; empty after the end of the input.
  const std::string& Line() const { return FLine; }
  // Upper-case texts that are scanned as identifiers, not keywords.
  std::unordered_set<std::string>& ExcludedKeywords() { return FExcludedKeywords; }

private:
  bool ReadNextLine();
  void NoteEndOfInput(); // keeps the end position before the last line goes
  int Cur() const { return At(FPos); }
  int At(size_t Pos) const {
    return Pos < FLine.size() ? static_cast<unsigned char>(FLine[Pos]) : -1;
  }
  TSQLToken ScanWhiteSpace();
  TSQLToken ScanLineComment();
  TSQLToken ScanBlockComment();
  void ScanQuoted(char Delim);
  void ScanEscape();
  TSQLToken ScanNumber();
  TSQLToken ScanIdentifier();
  TSQLToken ScanSymbolString();
  TSQLToken Single(TSQLToken T, size_t Len);

  TSQLScannerOptions FOptions;
  std::unique_ptr<TLineReader> FOwnedReader;
  TLineReader* FLineReader;
  std::string FFileName;
  int32_t FLineNumber = 0;
  TSQLToken FToken = TSQLToken::tsqlUnknown;
  std::string FTokenText;
  bool FTokenQuoted = false;
  std::string FLine;
  size_t FPos = 0;
  bool FHasPos = false;          // no scanning position before the first line and after the input
  mutable size_t FColumnPos = 0; // Column() counted the characters of FLine up to here
  mutable int32_t FColumnCount = 0;
  int32_t FEndLine = 1; // ReportLine and ReportColumn after the input
  int32_t FEndColumn = 0;
  std::unordered_set<std::string> FExcludedKeywords;
};

} // namespace kx
