#include "pascal/Intrinsics.h"

namespace kx::pascal {

namespace {

#define KX_IN_ROW(Name, Min, Max, Chk, Ev) {In##Name, #Name, Min, Max, Check##Chk, &Eval##Ev},
const IntrinsicDef Table[] = {KX_PASCAL_INTRINSICS(KX_IN_ROW)};
#undef KX_IN_ROW

// The expression intrinsics follow the statement ones in the enumeration, in
// table order.
#define KX_IN_FIRST(Name, Min, Max, Chk, Ev) In##Name,
constexpr Intrinsic FirstRow[] = {KX_PASCAL_INTRINSICS(KX_IN_FIRST)};
#undef KX_IN_FIRST

} // namespace

const IntrinsicDef* FindIntrinsic(int Id) {
  const int I = Id - FirstRow[0];
  if (I < 0 || size_t(I) >= std::size(Table)) return nullptr;
  return &Table[I];
}

} // namespace kx::pascal
