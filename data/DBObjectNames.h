// The names of the database objects the server reads and writes: one table
// per form ("t" + form id), one column per field component ("f" + component
// id, with suffix columns for lookups, pictures and files), generators
// "gen_" + table or column name, calculated query columns "cf" + id. Built by
// plain concatenation, lower case, ids in decimal, because the designer that
// created the database named them so.
#pragma once

#include "base/CompilerQuirks.h"

#include <cstdint>
#include <string>

namespace kx {

inline std::string FormTableName(int64_t FormId) {
  KX_GCC12_NO_FALSE_RESTRICT_BEGIN
  return "t" + std::to_string(FormId);
  KX_GCC12_NO_FALSE_RESTRICT_END
}
inline std::string FieldColumnName(int64_t ComponentId) {
  KX_GCC12_NO_FALSE_RESTRICT_BEGIN
  return "f" + std::to_string(ComponentId);
  KX_GCC12_NO_FALSE_RESTRICT_END
}
inline std::string GeneratorName(const std::string& TableOrColumn) {
  return "gen_" + TableOrColumn;
}
inline std::string CalcColumnName(int64_t CalcFieldId) {
  return "cf" + std::to_string(CalcFieldId);
}

// Suffixes of the columns that belong to one field component.
inline constexpr const char* kLookupTextSuffix = "l"; // display text of a lookup, never written
inline constexpr const char* kSourceSuffix = "src";   // source file name of a picture or file
inline constexpr const char* kDestSuffix = "dest";    // stored file name
inline constexpr const char* kThumbSuffix = "thumb";  // thumbnail of a picture
inline constexpr const char* kDescSuffix = "d";       // description of a file
inline constexpr const char* kCounterSuffix = "c";    // change counter, selected as constant 0

} // namespace kx
