#include "pascal/Intrinsics.h"

#include <iterator>

namespace kx::pascal {

namespace {

#define KX_IN_ROW(Name, Min, Max, Chk, Ev) {In##Name, #Name, Min, Max, Check##Chk, &Eval##Ev},
const IntrinsicDef Table[] = {KX_PASCAL_INTRINSICS(KX_IN_ROW)};
#undef KX_IN_ROW

} // namespace

// The enumeration lists the expression intrinsics after the statement ones,
// in table order: a row is found by its distance from the first.
const IntrinsicDef* FindIntrinsic(int Id) {
  const int I = Id - Table[0].Id;
  if (I < 0 || size_t(I) >= std::size(Table)) return nullptr;
  return &Table[I];
}

} // namespace kx::pascal
