// Column definitions and column objects of datasets. A TFieldDef describes a
// column (name, type, size in characters, required); a TField reads and writes
// that column in the dataset's current row, converting values to the column's
// type, and carries what the layers above hang on a column: tag, change
// handler, display format, required and read-only flags.
#pragma once

#include "base/HostObject.h"
#include "base/Variant.h"
#include "db/FieldTypes.h"

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class TDataSet;

struct TFieldDef {
  std::string Name;
  TFieldType DataType = TFieldType::ftUnknown;
  int Size = 0; // characters for texts; decimals for BCD/FMTBcd; else 0
  bool Required = false;
  int FieldNo = 0; // 1-based position, set by TFieldDefs::Add
};

class TFieldDefs {
public:
  TFieldDef& Add(std::string Name, TFieldType Type, int Size = 0, bool Required = false);
  // ASCII case-insensitive; -1 / nullptr when absent.
  int IndexOf(std::string_view Name) const;
  const TFieldDef* Find(std::string_view Name) const;
  size_t Count() const { return FItems.size(); }
  const TFieldDef& operator[](size_t I) const { return FItems[I]; }
  TFieldDef& operator[](size_t I) { return FItems[I]; }
  void Clear() { FItems.clear(); }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

private:
  std::vector<TFieldDef> FItems;
};

// Scripts hold fields through handles (HostObject): a field kept over a
// reopen of its dataset is gone for them, never dangling.
class TField : public HostObject {
public:
  TField(TDataSet& DataSet, const TFieldDef& Def, int Index);

  TDataSet& DataSet() const { return FDataSet; }
  const std::string& FieldName() const { return FName; }
  TFieldType DataType() const { return FType; }
  int Size() const { return FSize; }
  int Index() const { return FIndex; }       // 0-based
  int FieldNo() const { return FIndex + 1; } // 1-based
  bool IsBlob() const { return IsBlobType(FType); }

  bool Required = false;
  bool ReadOnly = false;
  int Tag = 0;
  std::string DisplayFormat;
  int32_t Alignment = 0; // display alignment scripts set: 0 left, 1 right, 2 centre
  // Runs after every change of the column's value in the current row.
  std::function<void(TField&)> OnChange;

  // Null when the dataset has no current row. The reference is valid until the
  // row changes or the cursor moves.
  const Variant& Value() const;
  const Variant& OldValue() const; // as fetched or last applied; Null for a new row
  bool IsNull() const { return Value().IsEmptyOrNull(); }
  // Converts V to the column's type ("Invalid value for field ..." when it does
  // not fit) and stores it; the dataset must be in edit or insert state.
  void SetValue(const Variant& V);
  void Clear() { SetValue(Variant::Null()); }

  std::string AsString() const; // locale-free text; "" for Null
  int64_t AsInteger() const;    // 0 for Null
  double AsFloat() const;
  TDateTime AsDateTime() const;
  bool AsBoolean() const;
  Currency AsCurrency() const;
  void SetAsString(const std::string& S) { SetValue(Variant(S)); }

  // Blob contents as streams (any column type reads and writes its text).
  void LoadFromStream(std::istream& In);
  void SaveToStream(std::ostream& Out) const;

private:
  TDataSet& FDataSet;
  std::string FName;
  TFieldType FType;
  int FSize;
  int FIndex;
};

} // namespace kx
