// Scanners over the texts of the builder's languages. NextToken cuts filter
// text into tokens for the filter parser; the three "exists" scans tell
// whether an expression, filter or SQL text mentions a field or a query, so
// that only the calculated fields, labels and query grids that depend on a
// change are recomputed. The scans look at the text only; they do not parse.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kx {

// Token kinds of NextToken.
inline constexpr char tkEnd = '\0';      // Pos is past the end
inline constexpr char tkBlank = ' ';     // a run of characters 1 to 32
inline constexpr char tkQuoted = '\'';   // '...' or "..." (quotes included)
inline constexpr char tkOperator = '=';  // # & ( ) * + - < = > | /, and <= >= <> == ->
inline constexpr char tkComment = '/';   // // to the line end, or /* ... */
inline constexpr char tkNumber = '0';    // digits and dots
inline constexpr char tkName = 'a';      // letters, digits, "_"
inline constexpr char tkReference = '['; // [ ... ] (bracket included)
// Any other byte is a token of its own whose kind is the byte itself.

// Reads one token starting at the 1-based byte position Pos and leaves Pos on
// the first byte after it. Unterminated quotes, comments and brackets run to
// the end of Text.
std::string NextToken(std::string_view Text, size_t& Pos, char& Kind);

// Text holds a field reference [Name], [!Name] or [:Name] (names compared
// after UTF-8 lower-casing).
bool FieldExistsInExpr(std::string_view Name, std::string_view Text);
// Text holds [!Name] or [:Name], also as the first step of a path [!Name|...].
bool FormFieldExistsInExpr(std::string_view Name, std::string_view Text);
// Text holds the name between single or double quotes (how expressions and
// filters name a query or sub-form), compared after UTF-8 lower-casing.
bool QuotedNameExistsInExpr(std::string_view Name, std::string_view Text);

} // namespace kx
