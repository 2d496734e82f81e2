// Variant helpers of the system unit: VarType with the varXxx codes of the
// Pascal variant, VarToStr and the type tests. Null, Unassigned, VarIsNull
// and VarIsEmpty are compiler intrinsics.
#include "pascal/SystemUnitParts.h"

#include <climits>

namespace kx::pascal::sysunit {

namespace {

// The engine's Variant keeps every integer as Int64; a value that fits 32 bits
// answers varInteger, as the same value assigned in Pascal would.
int64_t VarTypeCode(const Variant& V) {
  switch (V.VarType()) {
  case TVarType::vtUnassigned:
    return 0x0000; // varEmpty
  case TVarType::vtNull:
    return 0x0001; // varNull
  case TVarType::vtBoolean:
    return 0x000B; // varBoolean
  case TVarType::vtInteger:
    return V.GetInt() >= INT32_MIN && V.GetInt() <= INT32_MAX ? 0x0003 : 0x0014;
  case TVarType::vtDouble:
    return 0x0005; // varDouble
  case TVarType::vtCurrency:
    return 0x0006; // varCurrency
  case TVarType::vtDate:
    return 0x0007; // varDate
  case TVarType::vtString:
    return 0x0100; // varString
  case TVarType::vtArray:
    return 0x200C; // varArray or varVariant
  }
  return 0;
}

const Variant& Var(HostCall& C, size_t I) {
  return VariantOf(C.Arg(I));
}

} // namespace

void AddVariants(Decls& D) {
  Ty(D, "TVarType", "Word");
  const char* Codes[][2] = {
      {"varEmpty", "$0000"},    {"varNull", "$0001"},    {"varSmallint", "$0002"},
      {"varInteger", "$0003"},  {"varSingle", "$0004"},  {"varDouble", "$0005"},
      {"varCurrency", "$0006"}, {"varDate", "$0007"},    {"varOleStr", "$0008"},
      {"varDispatch", "$0009"}, {"varError", "$000A"},   {"varBoolean", "$000B"},
      {"varVariant", "$000C"},  {"varUnknown", "$000D"}, {"varShortInt", "$0010"},
      {"varByte", "$0011"},     {"varWord", "$0012"},    {"varLongWord", "$0013"},
      {"varInt64", "$0014"},    {"varQWord", "$0015"},   {"varString", "$0100"},
      {"varAny", "$0101"},      {"varUString", "$0102"}, {"varTypeMask", "$0FFF"},
      {"varArray", "$2000"},    {"varByRef", "$4000"},
  };
  for (auto& [Name, Code] : Codes)
    Cn(D, Name, Code);
  Fn(D, "function VarType(const V: Variant): TVarType",
     [](HostCall& C) { RetInt(C, VarTypeCode(Var(C, 0))); });
  Fn(D, "function VarToStr(const V: Variant): String",
     [](HostCall& C) { RetStr(C, Var(C, 0).AsString()); });
  Fn(D, "function VarToStrDef(const V: Variant; const Default: String): String", [](HostCall& C) {
    const Variant& V = Var(C, 0);
    // The default stands for Null only: Unassigned reads as the empty text.
    RetStr(C, V.IsNull() ? Str(C, 1) : V.AsString());
  });
  Fn(D, "function VarIsStr(const V: Variant): Boolean",
     [](HostCall& C) { RetBool(C, Var(C, 0).IsString()); });
  // Booleans count: Pascal takes them for ordinals.
  Fn(D, "function VarIsNumeric(const V: Variant): Boolean",
     [](HostCall& C) { RetBool(C, Var(C, 0).IsNumeric() || Var(C, 0).IsBoolean()); });
  Fn(D, "function VarIsArray(const V: Variant): Boolean",
     [](HostCall& C) { RetBool(C, Var(C, 0).IsArray()); });
}

} // namespace kx::pascal::sysunit
