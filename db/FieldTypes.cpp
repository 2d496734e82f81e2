/*
 * Turns column types into the names shown in messages and sorts them into groups by plain
 * comparison, without any state. The groups overlap: ftMemo is both a blob and a text type, while
 * ftUnknown, ftBoolean and ftBytes belong to none of them.
 */
#include "db/FieldTypes.h"

namespace kx {

const char* FieldTypeName(TFieldType T) {
  switch (T) {
  case TFieldType::ftUnknown:
    return "Unknown";
  case TFieldType::ftString:
    return "String";
  case TFieldType::ftFixedChar:
    return "FixedChar";
  case TFieldType::ftSmallint:
    return "Smallint";
  case TFieldType::ftInteger:
    return "Integer";
  case TFieldType::ftLargeint:
    return "Largeint";
  case TFieldType::ftBoolean:
    return "Boolean";
  case TFieldType::ftFloat:
    return "Float";
  case TFieldType::ftBCD:
    return "BCD";
  case TFieldType::ftFMTBcd:
    return "FMTBcd";
  case TFieldType::ftDate:
    return "Date";
  case TFieldType::ftTime:
    return "Time";
  case TFieldType::ftDateTime:
    return "DateTime";
  case TFieldType::ftMemo:
    return "Memo";
  case TFieldType::ftBlob:
    return "Blob";
  case TFieldType::ftBytes:
    return "Bytes";
  }
  // Reached only by a value outside the enumeration, such as a cast integer. The switch has no
  // default, so a compiler can warn when a new type lacks its case.
  return "Unknown";
}

bool IsBlobType(TFieldType T) {
  return T == TFieldType::ftMemo || T == TFieldType::ftBlob;
}

bool IsTextType(TFieldType T) {
  return T == TFieldType::ftString || T == TFieldType::ftFixedChar || T == TFieldType::ftMemo;
}

bool IsIntegerType(TFieldType T) {
  return T == TFieldType::ftSmallint || T == TFieldType::ftInteger || T == TFieldType::ftLargeint;
}

bool IsNumericType(TFieldType T) {
  // Builds on IsIntegerType, so a type added there becomes numeric here too.
  return IsIntegerType(T) || T == TFieldType::ftFloat || T == TFieldType::ftBCD ||
         T == TFieldType::ftFMTBcd;
}

bool IsDateTimeType(TFieldType T) {
  return T == TFieldType::ftDate || T == TFieldType::ftTime || T == TFieldType::ftDateTime;
}

} // namespace kx
