// What the bindings of the script API share: arguments by type and results.
#pragma once

#include "base/Exceptions.h"
#include "pascal/Compiler.h"
#include "pascal/HostObject.h"

#include <string>

namespace kx::api {

using pascal::HostCall;
using pascal::HostFn;
using pascal::MakeStr;
using pascal::Value;
using pascal::VK;

inline const std::string& StrArg(HostCall& H, size_t I) {
  return pascal::StrOf(H.Arg(I));
}
inline int64_t IntArg(HostCall& H, size_t I) {
  return H.Arg(I).I;
}
inline bool BoolArg(HostCall& H, size_t I) {
  return H.Arg(I).I != 0;
}
inline double FloatArg(HostCall& H, size_t I) {
  return H.Arg(I).D;
}
// A Char argument: its byte.
inline char CharArg(HostCall& H, size_t I) {
  return char(H.Arg(I).I);
}
// The bits of a set argument (ordinal N is bit N).
inline uint64_t SetArg(HostCall& H, size_t I) {
  const Value& V = H.Arg(I);
  if (!V.P) return 0;
  return static_cast<pascal::SetObj*>(V.P)->Bits.to_ullong();
}
inline Value SetValue(uint64_t Bits) {
  if (!Bits) return Value::Heap(VK::Set, nullptr);
  auto* S = new pascal::SetObj;
  S->Bits = std::bitset<256>(Bits);
  return Value::Heap(VK::Set, S);
}

inline void ResultInt(HostCall& H, int64_t V) {
  H.Result = Value::Int(V);
}
inline void ResultBool(HostCall& H, bool V) {
  H.Result = Value::Int(V ? 1 : 0);
}
inline void ResultStr(HostCall& H, std::string S) {
  H.Result = MakeStr(std::move(S));
}
inline void ResultFloat(HostCall& H, double V) {
  H.Result = Value::Float(V);
}

// A non-nil object argument.
template <class T>
T& NeedObject(HostCall& H, size_t I) {
  T* X = pascal::ObjectArg<T>(H, I);
  if (!X) pascal::RaiseNilObject(H.Sig.Params[I].Name);
  return *X;
}

// The record walk that a query grid and a script query both offer scripts,
// on class K of type Q: MoveBy, MoveTo, BOF, EOF, RecNo and RecordCount.
template <class Q>
void DeclareRecordWalk(pascal::Compiler& C, const std::string& K) {
  using pascal::Method;
  C.DeclareMethod(K, "procedure MoveBy(Distance: Integer)",
                  Method<Q>([](Q& X, HostCall& H) { X.MoveBy(int32_t(IntArg(H, 0))); }));
  C.DeclareMethod(K, "procedure MoveTo(aRecNo: Integer)",
                  Method<Q>([](Q& X, HostCall& H) { X.MoveTo(int32_t(IntArg(H, 0))); }));
  C.DeclareMethod(K, "function BOF: Boolean",
                  Method<Q>([](Q& X, HostCall& H) { ResultBool(H, X.Bof()); }));
  C.DeclareMethod(K, "function EOF: Boolean",
                  Method<Q>([](Q& X, HostCall& H) { ResultBool(H, X.Eof()); }));
  C.DeclareMethod(K, "function RecNo: Integer",
                  Method<Q>([](Q& X, HostCall& H) { ResultInt(H, X.RecNo()); }));
  C.DeclareMethod(K, "function RecordCount: Integer",
                  Method<Q>([](Q& X, HostCall& H) { ResultInt(H, X.RecordCount()); }));
}

} // namespace kx::api
