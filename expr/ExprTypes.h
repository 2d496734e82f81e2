// The error of the expression language (a message and a 1-based byte
// position in the expression text) and the names of its static type letters
// and run-time value kinds, as error messages show them.
#pragma once

#include "base/Exceptions.h"
#include "base/Variant.h"

#include <cstdint>
#include <string>

namespace kx {

// Raised by the parser and by evaluation; Position is a 1-based byte index
// into the expression text.
class ECalcError : public Exception {
public:
  ECalcError(std::string Msg, int32_t APosition) : Exception(std::move(Msg)), Position(APosition) {}
  const char* ClassName() const noexcept override { return "ECalcError"; }
  int32_t Position;
};

// Static type letters of nodes and function parameters.
inline constexpr char tyNumber = 'n';
inline constexpr char tyText = 's';
inline constexpr char tyDate = 'd';
inline constexpr char tyTime = 't';
inline constexpr char tyBoolean = 'b';
inline constexpr char tyAny = 'v'; // matches every type
inline constexpr char tyUnknown = '?';

// The display name of a type letter: "Number", "Text", ..., "Unknown" for
// any letter outside the table.
std::string TypeToStr(char Letter);

// The type name of a run-time value: texts "Text", Booleans "Boolean",
// date-times "Date/Time", integers, floats and currency "Number", anything
// else (Null, Empty, arrays) the empty text.
std::string ValueTypeToStr(const Variant& V);

// Numeric in the operators' sense: every integer and floating kind and
// Boolean (a Boolean mixed with a number counts as a number).
inline bool IsNumberValue(const Variant& V) {
  switch (V.VarType()) {
  case TVarType::vtBoolean:
  case TVarType::vtInteger:
  case TVarType::vtDouble:
  case TVarType::vtCurrency:
    return true;
  default:
    return false;
  }
}

} // namespace kx
