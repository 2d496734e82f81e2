// The most a browser may send in one list: the conditions of a filter or of
// a report's parameters, the values of one condition, and the search text of
// a drop-down list. Every list a page posts is turned into SQL, and a
// statement grows with each entry: without a cap one request could hold a
// session's lock and a thread for minutes, or overflow the database
// engine's stack and end the whole server. Anything over a cap is refused
// before it changes anything.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kx {

// Conditions of one posted filter, and parameters of one report run.
inline constexpr size_t kMaxFilterConditions = 100;
// Values of one condition or parameter.
inline constexpr size_t kMaxConditionValues = 1000;
// Values of all the conditions of one filter or report run together: each
// value becomes a comparison the database evaluates for every row, and 100
// conditions of 1,000 values cost minutes a page.
inline constexpr size_t kMaxFilterValues = 1000;
// Bytes of the SQL condition a posted filter makes (long values make long
// SQL however few they are).
inline constexpr size_t kMaxFilterSqlBytes = 256 * 1024;
// Bytes of the JSON body of a posted filter or report run: the most
// conditions, each with its members, holding the most values, whose texts
// fill the SQL a filter may make with every byte written as an escape
// ("\u0001", 6 bytes). A longer body holds nothing the commands would take,
// and is refused before the JSON reader spends memory on it.
inline constexpr size_t kMaxConditionsBodyBytes =
    6 * kMaxFilterSqlBytes + kMaxFilterConditions * 64 + kMaxFilterValues * 32 + 64;
// Levels of arrays and objects in such a body: the list, a condition, its
// values, a value. Deeper nesting is no list of conditions, and the JSON
// reader would build it level by level (8 MiB of "[" took half a gigabyte).
inline constexpr int kMaxConditionsBodyDepth = 4;
// Characters (not bytes) of a drop-down list's search text ("frags").
inline constexpr size_t kMaxSearchTextLength = 255;
// The rows a drop-down list may skip: the database takes FIRST and SKIP as
// 32-bit integers and fails on anything larger.
inline constexpr int64_t kMaxListSkip = INT32_MAX;

} // namespace kx
