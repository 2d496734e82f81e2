// Internal to the system unit: the groups of declarations, one per file, and
// the small accessors their implementations share for reading arguments and
// writing results of host calls.
#pragma once

#include "pascal/SystemUnit.h"

#include <string_view>

namespace kx::pascal::sysunit {

using Decls = std::vector<SystemDecl>;

inline void Fn(Decls& D, const char* Header, HostFn F) {
  D.push_back(SystemDecl{SystemDecl::Function, "", Header, std::move(F)});
}
inline void Ty(Decls& D, const char* Name, const char* Text) {
  D.push_back(SystemDecl{SystemDecl::Type, Name, Text, {}});
}
inline void Cn(Decls& D, const char* Name, const char* Text) {
  D.push_back(SystemDecl{SystemDecl::Const, Name, Text, {}});
}

// Arguments by position, as the declared header types them.
inline const std::string& Str(HostCall& C, size_t I) {
  return StrOf(C.Arg(I));
}
inline int64_t Int(HostCall& C, size_t I) {
  return C.Arg(I).I;
}
inline double Flt(HostCall& C, size_t I) {
  const Value& V = C.Arg(I);
  return V.K == VK::Int ? double(V.I) : V.D;
}
inline bool Bool(HostCall& C, size_t I) {
  return C.Arg(I).I != 0;
}

inline void RetStr(HostCall& C, std::string S) {
  C.Result = MakeStr(std::move(S));
}
inline void RetInt(HostCall& C, int64_t V) {
  C.Result = Value::Int(V);
}
inline void RetFlt(HostCall& C, double V) {
  C.Result = Value::Float(V);
}
inline void RetBool(HostCall& C, bool V) {
  C.Result = Value::Int(V ? 1 : 0);
}
// A var or out parameter of an ordinal type (wrapped to its width) or a real.
void SetIntArg(HostCall& C, size_t I, int64_t V);
void SetFltArg(HostCall& C, size_t I, double V);

// A text the script wants built, refused beyond the runner's string limit.
void CheckLength(HostCall& C, uint64_t Bytes);

void AddStrings(Decls& D);
void AddConversions(Decls& D);
void AddDates(Decls& D);
void AddMath(Decls& D);
void AddVariants(Decls& D);
void AddErrors(Decls& D);

} // namespace kx::pascal::sysunit
