/*
 * Decides whether a name can stand bare in printed Firebird SQL and puts it in double quotes where
 * it cannot. FormatSQLNamePart combines a character test with lookups in two word sets, the
 * scanner's keywords and the Firebird words listed below. Both sets are built on first use and
 * then only read. Lookups are exact, so the public word tests fold their argument to upper case
 * first.
 */
#include "sql/SqlIdentifiers.h"

#include "base/Utf8.h"
#include "sql/SqlScanner.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

namespace kx {

namespace {

// Firebird's reserved words that our scanner does not treat as keywords; a
// quoted name spelled like one of them must stay quoted. Context variables
// (CURRENT_DATE ...) are here too: bare, they are no longer a column name.
// clang-format off
constexpr std::string_view FirebirdReservedWords[] = {
    "ARE", "BIGINT", "BIT_LENGTH", "BOOLEAN", "BOTH", "CASE", "CHAR_LENGTH", "CHARACTER_LENGTH",
    "CLOSE", "COMMENT", "CORR", "COVAR_POP", "COVAR_SAMP", "CROSS", "CURRENT",
    "CURRENT_CONNECTION", "CURRENT_DATE", "CURRENT_ROLE", "CURRENT_TIME", "CURRENT_TIMESTAMP",
    "CURRENT_TRANSACTION", "CURRENT_USER", "CURSOR", "DAY", "DEC", "DECFLOAT", "DELETING",
    "DETERMINISTIC", "DISCONNECT", "FALSE", "FETCH", "FILTER", "GLOBAL", "HOUR", "INSENSITIVE",
    "INSERTING", "INT128", "LATERAL", "LEADING", "LOCAL", "LOCALTIME", "LOCALTIMESTAMP", "LONG",
    "LOWER", "MINUTE", "MONTH", "OCTET_LENGTH", "OF", "OFFSET", "ONLY", "OPEN", "OVER",
    "PARAMETER", "PUBLICATION", "RDB$DB_KEY", "RDB$ERROR", "RDB$GET_CONTEXT",
    "RDB$GET_TRANSACTION_CN", "RDB$RECORD_VERSION", "RDB$ROLE_IN_USE", "RDB$SET_CONTEXT",
    "RDB$SYSTEM_PRIVILEGE", "REAL", "RECORD_VERSION", "RECREATE", "REGR_AVGX", "REGR_AVGY",
    "REGR_COUNT", "REGR_INTERCEPT", "REGR_R2", "REGR_SLOPE", "REGR_SXX", "REGR_SXY", "REGR_SYY",
    "RESETTING", "RETURN", "ROW", "ROW_COUNT", "ROWS", "SAVEPOINT", "SCROLL", "SECOND",
    "SENSITIVE", "SIMILAR", "SQLSTATE", "START", "STDDEV_POP", "STDDEV_SAMP", "TIMEZONE_HOUR",
    "TIMEZONE_MINUTE", "TRAILING", "TRIM", "TRUE", "UNBOUNDED", "UNKNOWN", "UPDATING", "USING",
    "VAR_POP", "VAR_SAMP", "VARBINARY", "WINDOW", "WITHOUT", "YEAR"};
// clang-format on

bool IsKeywordUpper(std::string_view Upper) {
  // The scanner's table is the source of truth for what it reads as a keyword.
  static const std::unordered_set<std::string_view> Keywords = [] {
    std::unordered_set<std::string_view> S;
    // Everything from FirstSQLKeyword to the end of the enumeration counts as a keyword, so a
    // token that is not a word has to stand before FirstSQLKeyword. The set keeps views, not
    // copies: the text behind SQLTokenText must live as long as the set.
    for (int I = static_cast<int>(FirstSQLKeyword); I < SQLTokenCount; ++I)
      S.insert(SQLTokenText(static_cast<TSQLToken>(I)));
    return S;
  }();
  return Keywords.count(Upper) != 0;
}

bool IsFirebirdReservedUpper(std::string_view Upper) {
  static const std::unordered_set<std::string_view> Words(std::begin(FirebirdReservedWords),
                                                          std::end(FirebirdReservedWords));
  return Words.count(Upper) != 0;
}

} // namespace

bool IsPlainSQLName(std::string_view Text) {
  // Explicit ranges keep the test free of the locale; a lower-case letter, a leading digit or
  // underscore and any non-ASCII byte fail it.
  if (Text.empty() || Text[0] < 'A' || Text[0] > 'Z') return false;
  return std::all_of(Text.begin(), Text.end(), [](char C) {
    return (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '_' || C == '$';
  });
}

bool IsSQLKeyword(std::string_view Text) {
  return IsKeywordUpper(AsciiUpperCase(Text));
}

bool IsSQLReservedWord(std::string_view Text) {
  std::string Upper = AsciiUpperCase(Text);
  return IsKeywordUpper(Upper) || IsFirebirdReservedUpper(Upper);
}

std::string QuoteSQLIdentifier(std::string_view Text) {
  std::string Result = "\"";
  for (char C : Text) {
    if (C == '"') Result += '"';
    Result += C;
  }
  Result += '"';
  return Result;
}

std::string FormatSQLNamePart(std::string_view Text, bool Quoted) {
  if (Quoted) {
    // CLIENTS comes out bare here, while Clients and YEAR keep their quotes: the first would be
    // folded to upper case, the second is reserved.
    if (IsPlainSQLName(Text) && !IsSQLReservedWord(Text)) return std::string(Text);
    return QuoteSQLIdentifier(Text);
  }
  std::string Upper = AsciiUpperCase(Text);
  // Only the scanner's keywords force quotes here. An unquoted CURRENT_DATE must stay bare, since
  // in quotes it would name a column instead of the context variable.
  if (IsPlainSQLName(Upper) && !IsKeywordUpper(Upper)) return Upper;
  return QuoteSQLIdentifier(Upper);
}

} // namespace kx
