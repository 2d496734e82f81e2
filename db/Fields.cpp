/*
 * Keeps column definitions and gives typed access to one column of a dataset's current row. A
 * TField holds no value itself: reads and writes go to its TDataSet by FIndex. Writes are first
 * converted to the column's type, while the typed getters convert a copy of the value to the type
 * asked for.
 */
#include "db/Fields.h"

#include "base/Exceptions.h"
#include "db/DataSet.h"
#include "db/ValueConvert.h"

#include <cmath>
#include <istream>
#include <iterator>
#include <ostream>

namespace kx {

// Folds only A to Z, by adding 32 ('A' 65 becomes 'a' 97), so the result does not depend on the
// locale and UTF-8 bytes must match exactly.
static bool SameAscii(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I) {
    char X = A[I], Y = B[I];
    if (X >= 'A' && X <= 'Z') X = char(X + 32);
    if (Y >= 'A' && Y <= 'Z') Y = char(Y + 32);
    if (X != Y) return false;
  }
  return true;
}

TFieldDef& TFieldDefs::Add(std::string Name, TFieldType Type, int Size, bool Required) {
  TFieldDef D;
  D.Name = std::move(Name);
  D.DataType = Type;
  D.Size = Size;
  D.Required = Required;
  // Counted before the push, so the first column gets 1.
  D.FieldNo = int(FItems.size()) + 1;
  FItems.push_back(std::move(D));
  // The reference lasts only until the next Add, which may move the vector's items.
  return FItems.back();
}

int TFieldDefs::IndexOf(std::string_view Name) const {
  for (size_t I = 0; I < FItems.size(); ++I)
    if (SameAscii(FItems[I].Name, Name)) return int(I);
  return -1;
}

const TFieldDef* TFieldDefs::Find(std::string_view Name) const {
  int I = IndexOf(Name);
  return I < 0 ? nullptr : &FItems[size_t(I)];
}

// Copies what it needs from Def, so later changes to the definitions do not reach this field. The
// dataset is held by reference and must outlive it.
TField::TField(TDataSet& DataSet, const TFieldDef& Def, int Index)
    : Required(Def.Required), FDataSet(DataSet), FName(Def.Name), FType(Def.DataType),
      FSize(Def.Size), FIndex(Index) {}

const Variant& TField::Value() const {
  return FDataSet.GetFieldValue(FIndex);
}

const Variant& TField::OldValue() const {
  return FDataSet.GetOldFieldValue(FIndex);
}

void TField::SetValue(const Variant& V) {
  if (ReadOnly) throw EDatabaseError("Field " + FName + " cannot be modified, it is read-only.");
  // Conversion comes before the store, so a value that does not fit throws with the row untouched.
  FDataSet.SetFieldValue(FIndex, ConvertToFieldType(V, FType, FName));
}

std::string TField::AsString() const {
  return ValueToText(Value());
}

int64_t TField::AsInteger() const {
  Variant V = Value();
  // Null is answered before the conversion, so it reads as 0 instead of reaching
  // ConvertToFieldType; the other typed getters do the same.
  if (V.IsEmptyOrNull()) return 0;
  return ConvertToFieldType(V, TFieldType::ftLargeint, FName).GetInt();
}

double TField::AsFloat() const {
  Variant V = Value();
  if (V.IsEmptyOrNull()) return 0;
  return ConvertToFieldType(V, TFieldType::ftFloat, FName).GetDouble();
}

TDateTime TField::AsDateTime() const {
  Variant V = Value();
  if (V.IsEmptyOrNull()) return 0;
  return ConvertToFieldType(V, TFieldType::ftDateTime, FName).GetDate();
}

bool TField::AsBoolean() const {
  Variant V = Value();
  if (V.IsEmptyOrNull()) return false;
  return ConvertToFieldType(V, TFieldType::ftBoolean, FName).GetBool();
}

Currency TField::AsCurrency() const {
  Variant V = Value();
  if (V.IsEmptyOrNull()) return Currency{};
  return ConvertToFieldType(V, TFieldType::ftBCD, FName).GetCurrency();
}

void TField::LoadFromStream(std::istream& In) {
  std::string Data((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  // Goes through SetValue, so the read-only check and the type conversion apply to streams too.
  SetValue(Variant(std::move(Data)));
}

void TField::SaveToStream(std::ostream& Out) const {
  Variant V = Value();
  if (V.IsString()) {
    // Written by length, so zero bytes inside the contents are kept.
    Out.write(V.GetString().data(), std::streamsize(V.GetString().size()));
    return;
  }
  std::string S = ValueToText(V);
  Out.write(S.data(), std::streamsize(S.size()));
}

} // namespace kx
