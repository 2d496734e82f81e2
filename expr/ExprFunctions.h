// The built-in function table of the expression language (139 rows known by
// index: upper-case name, one type letter per parameter or "..." for any
// number of arguments, result letter, implementation) and the dispatcher
// that applies the Null rule and runs a row's implementation or calls an
// extension function of the design's web-expression modules.
#pragma once

#include "base/Variant.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace kx {

class TEFunction;

// What an implementation receives: the call's node (its record set, name and
// position) and the argument values, already evaluated and Null-checked.
struct TFuncCall {
  const TEFunction& Node;
  std::span<Variant> Args;
};
using TBuiltinImpl = Variant (*)(TFuncCall& Call);

struct TBuiltinFunc {
  std::string_view Name; // upper case
  std::string_view Args; // type letters, or "..."
  char Result;
  TBuiltinImpl Impl; // null for a row this build does not implement yet
  bool IsVariadic() const { return Args == "..."; }
};

inline constexpr int32_t BuiltinFuncCount = 139;
// Indexes the evaluator itself refers to.
inline constexpr int32_t fnIIF = 30;

// The index of the row whose name equals Name exactly (upper case), or -1.
int32_t FindFunc(std::string_view Name);
// The row of Index (0 to BuiltinFuncCount - 1); EListError otherwise.
const TBuiltinFunc& BuiltinFunc(int32_t Index);
// The functions that receive Null arguments and decide themselves.
bool IsNullExempt(int32_t Index);

// Produces the value of a call from its argument values: an extension
// function is called as it is; for a built-in any Null argument gives Null
// unless the row is exempt, else the row's implementation runs.
void CallFunc(const TEFunction& Node, std::span<Variant> Args, Variant& Result);
// How many more calls may be evaluated inside each other on this thread
// before evaluation stops with "too deep".
int CallNestingRoom();
// Calls the node's extension function through the session.
void CallExtensionFunc(const TEFunction& Node, std::span<Variant> Args, Variant& Result);

} // namespace kx
