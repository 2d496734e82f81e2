// How a name is written in Firebird SQL. Firebird reads an unquoted name in
// upper case and a quoted one exactly as written, so a printed name keeps its
// meaning only when it is quoted wherever the bare form would read differently
// (lower-case or other characters, keywords).
#pragma once

#include <string>
#include <string_view>

namespace kx {

// A name Firebird reads the same bare: a letter A-Z, then A-Z, 0-9, "_" or "$".
bool IsPlainSQLName(std::string_view Text);
// A word of our own SQL scanner's keyword table (any letter case).
bool IsSQLKeyword(std::string_view Text);
// A word Firebird reserves, or one of our scanner's keywords (any letter case).
bool IsSQLReservedWord(std::string_view Text);
// Text in double quotes, inner double quotes doubled.
std::string QuoteSQLIdentifier(std::string_view Text);
// One part of a (qualified) name as it must be printed. An unquoted part means
// its upper-case form: printed bare unless it is not plain or is a keyword of
// our scanner (then quoted in upper case). A quoted part is printed bare only
// when it is plain and no reserved word, else quoted as written.
std::string FormatSQLNamePart(std::string_view Text, bool Quoted);

} // namespace kx
