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

// Raised for a back quote without its option, a single |, quoted text that never closes, a bad
// escape and a malformed hexadecimal prefix. An unclosed block comment does not raise it; it ends
// in tsqlEOF.
KX_DECLARE_EXCEPTION(ESQLScannerError, Exception);

// Token kinds with their display texts, one line each, in the fixed order:
// the parser's "expected one of" messages list set members in this order, and
// every kind of the keyword table is a keyword whose text is what the scanner
// recognises (case-insensitively). The other kinds' texts are what error
// messages show for them ("identifier", "(").
#define KX_SQL_SYMBOL_TOKENS(X)                                                                    \
  X(tsqlUnknown, "unknown")                                                                        \
  X(tsqlEOF, "EOF")                                                                                \
  X(tsqlWhiteSpace, "whitespace")                                                                  \
  X(tsqlString, "String")                                                                          \
  X(tsqlIdentifier, "identifier")                                                                  \
  X(tsqlSymbolString, "symbol string")                                                             \
  X(tsqlIntegerNumber, "integer number")                                                           \
  X(tsqlFloatNumber, "float number")                                                               \
  X(tsqlComment, "comment")                                                                        \
  X(tsqlBraceOpen, "(")                                                                            \
  X(tsqlBraceClose, ")")                                                                           \
  X(tsqlSquareBraceOpen, "[")                                                                      \
  X(tsqlSquareBraceClose, "]")                                                                     \
  X(tsqlPlaceHolder, "?")                                                                          \
  X(tsqlCOMMA, ",")                                                                                \
  X(tsqlCOLON, ":")                                                                                \
  X(tsqlDOT, ".")                                                                                  \
  X(tsqlSEMICOLON, ";")                                                                            \
  X(tsqlGT, ">")                                                                                   \
  X(tsqlLT, "<")                                                                                   \
  X(tsqlPLUS, "+")                                                                                 \
  X(tsqlMINUS, "-")                                                                                \
  X(tsqlMUL, "*")                                                                                  \
  X(tsqlDIV, "/")                                                                                  \
  X(tsqlConcatenate, "||")                                                                         \
  X(tsqlEQ, "=")                                                                                   \
  X(tsqlGE, ">=")                                                                                  \
  X(tsqlLE, "<=")                                                                                  \
  X(tsqlNE, "<>")

// The second text, not the member name, is what is matched, and it must be upper case because
// ScanIdentifier looks words up in upper case. A word added here stops being a plain identifier
// for every scanner unless it is put into ExcludedKeywords. If a text appeared twice, the map
// would keep the first kind. Each line but the last needs its trailing backslash, and a // comment
// inside would swallow the entries after it.
#define KX_SQL_KEYWORD_TOKENS(X)                                                                   \
  X(tsqlALL, "ALL")                                                                                \
  X(tsqlAND, "AND")                                                                                \
  X(tsqlANY, "ANY")                                                                                \
  X(tsqlASC, "ASC")                                                                                \
  X(tsqlASCENDING, "ASCENDING")                                                                    \
  X(tsqlAVG, "AVG")                                                                                \
  X(tsqlALTER, "ALTER")                                                                            \
  X(tsqlAdd, "ADD")                                                                                \
  X(tsqlActive, "ACTIVE")                                                                          \
  X(tsqlAction, "ACTION")                                                                          \
  X(tsqlAs, "AS")                                                                                  \
  X(tsqlAt, "AT")                                                                                  \
  X(tsqlAuto, "AUTO")                                                                              \
  X(tsqlAfter, "AFTER")                                                                            \
  X(tsqlAdmin, "ADMIN")                                                                            \
  X(tsqlBETWEEN, "BETWEEN")                                                                        \
  X(tsqlBinary, "BINARY")                                                                          \
  X(tsqlBY, "BY")                                                                                  \
  X(tsqlBLOB, "BLOB")                                                                              \
  X(tsqlBegin, "BEGIN")                                                                            \
  X(tsqlBefore, "BEFORE")                                                                          \
  X(tsqlCOLLATE, "COLLATE")                                                                        \
  X(tsqlCONTAINING, "CONTAINING")                                                                  \
  X(tsqlCOUNT, "COUNT")                                                                            \
  X(tsqlCREATE, "CREATE")                                                                          \
  X(tsqlCOLUMN, "COLUMN")                                                                          \
  X(tsqlCONSTRAINT, "CONSTRAINT")                                                                  \
  X(tsqlChar, "CHAR")                                                                              \
  X(tsqlCHARACTER, "CHARACTER")                                                                    \
  X(tsqlCHECK, "CHECK")                                                                            \
  X(tsqlComputed, "COMPUTED")                                                                      \
  X(tsqlCASCADE, "CASCADE")                                                                        \
  X(tsqlCast, "CAST")                                                                              \
  X(tsqlCommit, "COMMIT")                                                                          \
  X(tsqlConnect, "CONNECT")                                                                        \
  X(tsqlCache, "CACHE")                                                                            \
  X(tsqlConditional, "CONDITIONAL")                                                                \
  X(tsqlCString, "CSTRING")                                                                        \
  X(tsqlDESC, "DESC")                                                                              \
  X(tsqlDESCENDING, "DESCENDING")                                                                  \
  X(tsqlDISTINCT, "DISTINCT")                                                                      \
  X(tsqlDEFAULT, "DEFAULT")                                                                        \
  X(tsqlDELETE, "DELETE")                                                                          \
  X(tsqlDO, "DO")                                                                                  \
  X(tsqlDouble, "DOUBLE")                                                                          \
  X(tsqlDECLARE, "DECLARE")                                                                        \
  X(tsqlDROP, "DROP")                                                                              \
  X(tsqlDomain, "DOMAIN")                                                                          \
  X(tsqlDecimal, "DECIMAL")                                                                        \
  X(tsqlDate, "DATE")                                                                              \
  X(tsqlDatabase, "DATABASE")                                                                      \
  X(tsqlESCAPE, "ESCAPE")                                                                          \
  X(tsqlEXISTS, "EXISTS")                                                                          \
  X(tsqlELSE, "ELSE")                                                                              \
  X(tsqlException, "EXCEPTION")                                                                    \
  X(tsqlExternal, "EXTERNAL")                                                                      \
  X(tsqlExecute, "EXECUTE")                                                                        \
  X(tsqlEnd, "END")                                                                                \
  X(tsqlExit, "EXIT")                                                                              \
  X(tsqlEntrypoint, "ENTRY_POINT")                                                                 \
  X(tsqlExtract, "EXTRACT")                                                                        \
  X(tsqlFROM, "FROM")                                                                              \
  X(tsqlFULL, "FULL")                                                                              \
  X(tsqlFOREIGN, "FOREIGN")                                                                        \
  X(tsqlFOR, "FOR")                                                                                \
  X(tsqlFUNCTION, "FUNCTION")                                                                      \
  X(tsqlFLOAT, "FLOAT")                                                                            \
  X(tsqlFile, "FILE")                                                                              \
  X(tsqlFreeIt, "FREE_IT")                                                                         \
  X(tsqlGenerator, "GENERATOR")                                                                    \
  X(tsqlGROUP, "GROUP")                                                                            \
  X(tsqlGenID, "GEN_ID")                                                                           \
  X(tsqlGDSCODE, "GDSCODE")                                                                        \
  X(tsqlGrant, "GRANT")                                                                            \
  X(tsqlHAVING, "HAVING")                                                                          \
  X(tsqlIF, "IF")                                                                                  \
  X(tsqlIN, "IN")                                                                                  \
  X(tsqlINNER, "INNER")                                                                            \
  X(tsqlINSERT, "INSERT")                                                                          \
  X(tsqlINT, "INT")                                                                                \
  X(tsqlINTEGER, "INTEGER")                                                                        \
  X(tsqlINTO, "INTO")                                                                              \
  X(tsqlIS, "IS")                                                                                  \
  X(tsqlINDEX, "INDEX")                                                                            \
  X(tsqlInactive, "INACTIVE")                                                                      \
  X(tsqlJOIN, "JOIN")                                                                              \
  X(tsqlKEY, "KEY")                                                                                \
  X(tsqlLEFT, "LEFT")                                                                              \
  X(tsqlLIKE, "LIKE")                                                                              \
  X(tsqlLength, "LENGTH")                                                                          \
  X(tsqlMAX, "MAX")                                                                                \
  X(tsqlMIN, "MIN")                                                                                \
  X(tsqlMERGE, "MERGE")                                                                            \
  X(tsqlManual, "MANUAL")                                                                          \
  X(tsqlModuleName, "MODULE_NAME")                                                                 \
  X(tsqlNOT, "NOT")                                                                                \
  X(tsqlNULL, "NULL")                                                                              \
  X(tsqlNUMERIC, "NUMERIC")                                                                        \
  X(tsqlNChar, "NCHAR")                                                                            \
  X(tsqlNATIONAL, "NATIONAL")                                                                      \
  X(tsqlNO, "NO")                                                                                  \
  X(tsqlNatural, "NATURAL")                                                                        \
  X(tsqlOFF, "OFF")                                                                                \
  X(tsqlON, "ON")                                                                                  \
  X(tsqlOR, "OR")                                                                                  \
  X(tsqlORDER, "ORDER")                                                                            \
  X(tsqlOUTER, "OUTER")                                                                            \
  X(tsqlOption, "OPTION")                                                                          \
  X(tsqlPrecision, "PRECISION")                                                                    \
  X(tsqlPRIMARY, "PRIMARY")                                                                        \
  X(tsqlProcedure, "PROCEDURE")                                                                    \
  X(tsqlPosition, "POSITION")                                                                      \
  X(tsqlPlan, "PLAN")                                                                              \
  X(tsqlPassword, "PASSWORD")                                                                      \
  X(tsqlPage, "PAGE")                                                                              \
  X(tsqlPages, "PAGES")                                                                            \
  X(tsqlPageSize, "PAGE_SIZE")                                                                     \
  X(tsqlPostEvent, "POST_EVENT")                                                                   \
  X(tsqlPrivileges, "PRIVILEGES")                                                                  \
  X(tsqlPublic, "PUBLIC")                                                                          \
  X(tsqlRIGHT, "RIGHT")                                                                            \
  X(tsqlROLE, "ROLE")                                                                              \
  X(tsqlReferences, "REFERENCES")                                                                  \
  X(tsqlRollBack, "ROLLBACK")                                                                      \
  X(tsqlRelease, "RELEASE")                                                                        \
  X(tsqlretain, "RETAIN")                                                                          \
  X(tsqlReturningValues, "RETURNING_VALUES")                                                       \
  X(tsqlReturns, "RETURNS")                                                                        \
  X(tsqlrevoke, "REVOKE")                                                                          \
  X(tsqlSELECT, "SELECT")                                                                          \
  X(tsqlSET, "SET")                                                                                \
  X(tsqlSINGULAR, "SINGULAR")                                                                      \
  X(tsqlSOME, "SOME")                                                                              \
  X(tsqlSTARTING, "STARTING")                                                                      \
  X(tsqlSUM, "SUM")                                                                                \
  X(tsqlSKIP, "SKIP")                                                                              \
  X(tsqlSUBTYPE, "SUB_TYPE")                                                                       \
  X(tsqlSize, "SIZE")                                                                              \
  X(tsqlSegment, "SEGMENT")                                                                        \
  X(tsqlSORT, "SORT")                                                                              \
  X(tsqlSnapShot, "SNAPSHOT")                                                                      \
  X(tsqlSchema, "SCHEMA")                                                                          \
  X(tsqlShadow, "SHADOW")                                                                          \
  X(tsqlSuspend, "SUSPEND")                                                                        \
  X(tsqlSQLCode, "SQLCODE")                                                                        \
  X(tsqlSmallint, "SMALLINT")                                                                      \
  X(tSQLTABLE, "TABLE")                                                                            \
  X(tsqlText, "TEXT")                                                                              \
  X(tsqlTrigger, "TRIGGER")                                                                        \
  X(tsqlTime, "TIME")                                                                              \
  X(tsqlTimeStamp, "TIMESTAMP")                                                                    \
  X(tsqlType, "TYPE")                                                                              \
  X(tsqlTo, "TO")                                                                                  \
  X(tsqlTransaction, "TRANSACTION")                                                                \
  X(tsqlThen, "THEN")                                                                              \
  X(tsqlUNION, "UNION")                                                                            \
  X(tsqlUPDATE, "UPDATE")                                                                          \
  X(tsqlUPPER, "UPPER")                                                                            \
  X(tsqlUNIQUE, "UNIQUE")                                                                          \
  X(tsqlUSER, "USER")                                                                              \
  X(tsqlValue, "VALUE")                                                                            \
  X(tsqlVALUES, "VALUES")                                                                          \
  X(tsqlVARIABLE, "VARIABLE")                                                                      \
  X(tsqlVIEW, "VIEW")                                                                              \
  X(tsqlVARCHAR, "VARCHAR")                                                                        \
  X(TSQLVARYING, "VARYING")                                                                        \
  X(tsqlWHERE, "WHERE")                                                                            \
  X(tsqlWITH, "WITH")                                                                              \
  X(tsqlWHILE, "WHILE")                                                                            \
  X(tsqlWork, "WORK")                                                                              \
  X(tsqlRecursive, "RECURSIVE")                                                                    \
  X(tsqlWhen, "WHEN")                                                                              \
  X(tsqlFIRST, "FIRST")

// The members take the numbers 0, 1, 2 and so on in table order; the text array in the source file
// relies on this, so both must expand the symbol table first and the keyword table second.
#define KX_SQL_TOKEN_MEMBER(Member, Text) Member,
enum class TSQLToken : uint8_t {
  KX_SQL_SYMBOL_TOKENS(KX_SQL_TOKEN_MEMBER) KX_SQL_KEYWORD_TOKENS(KX_SQL_TOKEN_MEMBER)
};
#undef KX_SQL_TOKEN_MEMBER

// Each entry turns into +1, so a table expands to a constant sum that follows the table when
// entries come or go.
#define KX_SQL_TOKEN_COUNT(Member, Text) +1
// The 29 entries of the symbol table give 29, which is also the number of the first keyword.
inline constexpr int SQLSymbolTokenCount = 0 KX_SQL_SYMBOL_TOKENS(KX_SQL_TOKEN_COUNT);
// With 173 keywords this is 29 + 173 = 202, one more than the highest token number.
inline constexpr int SQLTokenCount =
    SQLSymbolTokenCount + 0 KX_SQL_KEYWORD_TOKENS(KX_SQL_TOKEN_COUNT);
#undef KX_SQL_TOKEN_COUNT
// The kinds fit the enumeration's byte and the 256 bits of a token set.
static_assert(SQLTokenCount <= 256);
// Member 29, tsqlALL: numbering starts at 0, so the count of the symbol kinds is the number of the
// first kind after them.
inline constexpr TSQLToken FirstSQLKeyword = static_cast<TSQLToken>(SQLSymbolTokenCount);
// Number 201, tsqlFIRST, the last entry of the keyword table. It moves by itself when the table
// grows at its end.
inline constexpr TSQLToken LastSQLKeyword = static_cast<TSQLToken>(SQLTokenCount - 1);

// The display text of a token kind: the keyword itself for keywords, the
// symbol for punctuation ("(", "<>"), a word for the rest ("identifier", "EOF").
std::string_view SQLTokenText(TSQLToken T);
// A lower bound is enough because the keyword table is expanded last. A kind placed after it in
// the enumeration would count as a keyword, so other kinds belong in the symbol table.
inline bool IsSQLKeyword(TSQLToken T) {
  return T >= FirstSQLKeyword;
}

// A set of token kinds, one bit per kind.
class TSQLTokens {
public:
  constexpr TSQLTokens() = default;
  // Not explicit, so a braced list of kinds can be given where a set is expected. A kind listed
  // twice sets the same bit and does no harm.
  TSQLTokens(std::initializer_list<TSQLToken> Tokens) {
    for (TSQLToken T : Tokens)
      Include(T);
  }
  // The index comes from a one-byte enumeration, so it is at most 255 and test() cannot raise its
  // out-of-range exception.
  bool Contains(TSQLToken T) const { return FBits.test(static_cast<size_t>(T)); }
  // Changes this set and returns it, so calls can be chained; use operator+ to leave the set as it
  // is.
  TSQLTokens& Include(TSQLToken T) {
    FBits.set(static_cast<size_t>(T));
    return *this;
  }
  // Excluding a kind that is not in the set changes nothing.
  TSQLTokens& Exclude(TSQLToken T) {
    FBits.reset(static_cast<size_t>(T));
    return *this;
  }
  bool Empty() const { return FBits.none(); }
  // The union. A is taken by value and serves as the result, so neither operand of the caller
  // changes.
  friend TSQLTokens operator+(TSQLTokens A, const TSQLTokens& B) {
    A.FBits |= B.FBits;
    return A;
  }
  // Compares the bits, so the order in which the kinds were added plays no part.
  friend bool operator==(const TSQLTokens& A, const TSQLTokens& B) = default;

private:
  // The bit number is the token number. 256 is the limit the static_assert on SQLTokenCount
  // guards; with 202 kinds, 54 bits are spare.
  std::bitset<256> FBits;
};

// The position of an option here is its bit number in TSQLScannerOptions. Inserting or moving one
// changes the meaning of every number obtained from Bits() before, so a new option belongs at the
// end, together with a wider mask in FromBits.
enum class TSQLScannerOption : uint8_t {
  // Without it NextToken scans a comment to its end and goes on to the next token in the same
  // call.
  soReturnComments,           // comment tokens are returned
  // With it, a token with an empty text can come too: NextToken makes one when it steps from a
  // used-up line to the next.
  soReturnWhiteSpace,         // whitespace tokens are returned
  // Applies to all three kinds of quote. Without it a backslash is an ordinary character of the
  // text.
  soBackslashEscapes,         // backslash escapes inside quoted text
  // With it 'a''b' scans as two tokens, a and b; without it as one, a'b.
  soNoDoubleDelimIsChar,      // a doubled delimiter ends the text instead of standing for one
  // Changes the token kind only; the text is scanned the same way and TokenQuoted() is true in
  // both cases.
  soDoubleQuoteStringLiteral, // double-quoted text is a string, not an identifier
  // Independent of the option before it: with both set, the two quotes swap their default
  // meanings.
  soSingleQuoteIdentifier,    // single-quoted text is an identifier
  // Without it a back quote outside quoted text and comments raises ESQLScannerError.
  soBackQuoteIdentifier,      // back-quoted text is an identifier
};

// A set of options packed into one byte. A default-made set is empty, which means comments and
// white space are skipped, double quotes give identifiers and single quotes give strings.
class TSQLScannerOptions {
public:
  constexpr TSQLScannerOptions() = default;
  constexpr TSQLScannerOptions(std::initializer_list<TSQLScannerOption> Options) {
    for (TSQLScannerOption O : Options)
      FBits |= Bit(O);
  }
  constexpr bool Contains(TSQLScannerOption O) const { return (FBits & Bit(O)) != 0; }
  // The set as a number, which FromBits turns back into the same set.
  constexpr uint8_t Bits() const { return FBits; }
  static constexpr TSQLScannerOptions FromBits(uint8_t Bits) {
    TSQLScannerOptions R;
    // Keeps the bits of the seven options, 0 to 6, and drops the top one: 0xFF becomes 0x7F. An
    // eighth option would be lost here unless the mask grows with it.
    R.FBits = Bits & 0x7F;
    return R;
  }

private:
  // soBackslashEscapes is number 2, so its bit is 1 << 2 = 4; soBackQuoteIdentifier, number 6,
  // gives 64. The shift yields an unsigned int, hence the cast back to a byte.
  static constexpr uint8_t Bit(TSQLScannerOption O) { return uint8_t(1u << uint8_t(O)); }
  uint8_t FBits = 0;
};

// A source of lines; each line keeps its terminator (LF, CR or CR LF).
class TLineReader {
public:
  // Virtual because the scanner deletes the reader it owns through a pointer to this base class.
  virtual ~TLineReader() = default;
  // The scanner asks before each ReadLine, and asks again on every NextToken after the end. An
  // implementation should go on answering true then, or scanning would resume with a new line.
  virtual bool AtEnd() = 0;
  // The terminator must stay on the line: the scanner takes the line breaks inside quoted text and
  // block comments from it, and looks at it to tell where the input ends. Each call counts as one
  // line, even if the result is empty.
  virtual std::string ReadLine() = 0;
};

// Reads lines from a stream through a buffer of 1024 bytes. A CR LF pair split
// across two refills still ends one line.
class TStreamLineReader final : public TLineReader {
public:
  // Keeps a reference, so the stream must outlive the reader. Nothing is read until the first
  // AtEnd or ReadLine.
  explicit TStreamLineReader(std::istream& Stream) : FStream(Stream) {}
  // Can read from the stream: when the buffer is used up, the end is known only after trying to
  // fill it again. The bytes read stay in the buffer for ReadLine.
  bool AtEnd() override;
  // Returns an empty string at the end of the stream. A real line is never empty, since it has at
  // least its terminator or, as the last one, some text.
  std::string ReadLine() override;

private:
  // Replaces the buffer and sets the position to 0, so it may be called only when each byte has
  // been consumed; unread bytes would be lost. False means the stream gave nothing more.
  bool Fill();

  std::istream& FStream;
  // One byte more than a read can deliver, because Fill writes a zero after the data: after a full
  // read of 1024 bytes it goes to index 1024.
  std::array<char, 1025> FBuffer{};
  // The unread bytes are those from FBufferPos up to, not including, FBufferLen. Equal values mean
  // the buffer is used up, which is also the state before the first read.
  int32_t FBufferPos = 0;
  int32_t FBufferLen = 0;
};

// Holds one current line and one current token. Each NextToken call overwrites the token, and
// reading on replaces the line, so a caller that needs either for longer must copy it. There is no
// way back to an earlier token.
class TSQLScanner {
public:
  // Scans a stream (not owned), through a line reader the scanner owns.
  explicit TSQLScanner(std::istream& Source, TSQLScannerOptions Options = {});
  // Scans the lines of a reader the caller keeps.
  explicit TSQLScanner(TLineReader& Reader, TSQLScannerOptions Options = {});
  ~TSQLScanner();
  // A copy would share the line reader, and each scanner would take lines away from the other.
  TSQLScanner(const TSQLScanner&) = delete;
  TSQLScanner& operator=(const TSQLScanner&) = delete;

  // The next token; also stored in Token() and TokenText(). At the end of the
  // input tsqlEOF, again on every later call. Raises ESQLScannerError.
  TSQLToken NextToken();

  // tsqlUnknown before the first NextToken. When NextToken raises, the kind of the token before
  // stays here, although the text may already have changed.
  TSQLToken Token() const { return FToken; }
  // Quoted text comes without its quotes and with doubled delimiters and escapes resolved, a
  // comment without its marks, a negative number with its minus, and a keyword in the spelling of
  // the source. The reference shows the next token's text after the next call.
  const std::string& TokenText() const { return FTokenText; }
  // Whether the last token was quoted text: a quoted identifier keeps its case
  // in Firebird, so the parser records it on the identifier name.
  bool TokenQuoted() const { return FTokenQuoted; }
  TSQLScannerOptions Options() const { return FOptions; }
  // Takes effect with the next NextToken; the token already scanned keeps its kind and text.
  void SetOptions(TSQLScannerOptions Options) { FOptions = Options; }
  const std::string& FileName() const { return FFileName; }
  // The scanner only stores the name and hands it back through FileName(); it opens nothing.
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
  // Replaces FLine and starts it at position 0. False at the end of the input, when FLine is empty
  // and FHasPos is false; a method in the middle of a token must then finish without touching the
  // line.
  bool ReadNextLine();
  void NoteEndOfInput(); // keeps the end position before the last line goes
  // -1 means the end of the current line, not of the input; whoever needs to go on calls
  // ReadNextLine.
  int Cur() const { return At(FPos); }
  // Looks within the current line only, and any position past it is allowed. The cast keeps a byte
  // such as 0xFF at 255; as a signed char it would be -1 and look like the end of the line.
  int At(size_t Pos) const {
    return Pos < FLine.size() ? static_cast<unsigned char>(FLine[Pos]) : -1;
  }
  // Needs FPos on a white space character and takes that one whatever it is, so the call moves on
  // even at a line break.
  TSQLToken ScanWhiteSpace();
  // Needs FPos on the first of the two dashes. The text is what follows them, up to the line
  // break.
  TSQLToken ScanLineComment();
  TSQLToken ScanBlockComment();
  // Needs FPos on the opening quote and leaves it after the closing one. NextToken chooses the
  // token kind, since the same scan serves strings and identifiers.
  void ScanQuoted(char Delim);
  void ScanEscape();
  // Needs FPos on a digit. A point or an exponent makes the result a float number, while 0x and
  // its digits stay an integer number. The text is kept as written and no value is computed, so
  // there is no overflow here.
  TSQLToken ScanNumber();
  // Needs FPos on a letter; digits, _ and $ may follow, so RDB$DATABASE is one token. A word is a
  // keyword if its upper-case form is in the table and not excluded.
  TSQLToken ScanIdentifier();
  // The last resort for characters with no other rule, such as @, # or a leading underscore. It
  // runs up to the next white space, so "@a,b" is one token, comma included.
  TSQLToken ScanSymbolString();
  // Takes Len characters as the token T. They must lie within the line: the copy would stop at its
  // end, but FPos would still move by the full Len.
  TSQLToken Single(TSQLToken T, size_t Len);

  TSQLScannerOptions FOptions;
  // Empty when the caller supplied the reader. It must be declared before FLineReader, because
  // members are initialised in this order and the stream constructor takes FLineReader from it.
  std::unique_ptr<TLineReader> FOwnedReader;
  // The reader in use, either the owned one or the caller's, which must then outlive the scanner.
  TLineReader* FLineReader;
  std::string FFileName;
  // Goes up by one per line read and stays at the last line after the end of the input.
  int32_t FLineNumber = 0;
  TSQLToken FToken = TSQLToken::tsqlUnknown;
  std::string FTokenText;
  bool FTokenQuoted = false;
  std::string FLine;
  // A byte index into FLine, not a character count; Column() converts it. It can equal the line's
  // size, which means the line is used up.
  size_t FPos = 0;
  bool FHasPos = false;          // no scanning position before the first line and after the input
  mutable size_t FColumnPos = 0; // Column() counted the characters of FLine up to here
  // Characters found before FColumnPos. The two belong together and to the current FLine, so
  // ReadNextLine resets both; a count left from the old line would shift every column of the new
  // one.
  mutable int32_t FColumnCount = 0;
  int32_t FEndLine = 1; // ReportLine and ReportColumn after the input
  int32_t FEndColumn = 0;
  // Consulted after the keyword table has matched, so other words in it have no effect. An entry
  // in lower case never matches, because the word is compared in upper case.
  std::unordered_set<std::string> FExcludedKeywords;
};

} // namespace kx
