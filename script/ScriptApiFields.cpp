// The data set field as scripts see it (what a form's and a query object's
// Field give), and the Field properties that hand it out.
#include "base/Exceptions.h"
#include "data/SqlPorts.h"
#include "db/DataSet.h"
#include "db/Fields.h"
#include "model/KxForm.h"
#include "script/ScriptApiHelpers.h"
#include "script/ScriptProgramApi.h"

namespace kx {

using namespace api;
using pascal::Method;
using pascal::SetResultObject;
using A = pascal::Compiler::Access;

namespace {

// The script's TFieldType follows the desktop data set library's order.
int64_t ScriptFieldType(TFieldType T) {
  // Each type is mapped by name instead of casting the enum, so reordering TFieldType in C++
  // leaves the numbers in existing scripts unchanged. The results have gaps: ftInteger gives 3 and
  // ftBoolean gives 5, and no case returns 4. A new enumerator needs its own case here.
  switch (T) {
  case TFieldType::ftUnknown:
    return 0;
  case TFieldType::ftString:
    return 1;
  case TFieldType::ftSmallint:
    return 2;
  case TFieldType::ftInteger:
    return 3;
  case TFieldType::ftBoolean:
    return 5;
  case TFieldType::ftFloat:
    return 6;
  case TFieldType::ftBCD:
    return 8;
  case TFieldType::ftDate:
    return 9;
  case TFieldType::ftTime:
    return 10;
  case TFieldType::ftDateTime:
    return 11;
  case TFieldType::ftBytes:
    return 12;
  case TFieldType::ftBlob:
    return 15;
  case TFieldType::ftMemo:
    return 16;
  case TFieldType::ftFixedChar:
    return 23;
  case TFieldType::ftLargeint:
    return 25;
  case TFieldType::ftFMTBcd:
    return 37;
  }
  // Reached only by a value that has no case above; scripts then see the same 0 as for ftUnknown.
  return 0;
}

// Registers TField with its typed views of one value. The As properties read through the matching
// conversion of the field. Writes wrap the argument in a Variant and go through SetValue, except
// AsString, which uses SetAsString. Alignment and ReadOnly bypass both and set members of the
// field directly.
void DeclareField(pascal::Compiler& C) {
  using T = TField;
  const std::string K = "TField";
  C.DeclareClass<TField>(K, "TComponent");
  C.DeclareMethod(K, "procedure Clear", Method<T>([](T& X, HostCall&) { X.Clear(); }));
  // Pages have no focus a script could move.
  C.DeclareMethod(K, "procedure FocusControl", Method<T>([](T&, HostCall&) {}));
  C.DeclareProperty(K, "AsBoolean", "Boolean", A::ReadWrite,
                    Method<T>([](T& X, HostCall& H) { ResultBool(H, X.AsBoolean()); }),
                    Method<T>([](T& X, HostCall& H) { X.SetValue(Variant(BoolArg(H, 0))); }));
  // Currency travels as a Variant in both directions instead of using the float helpers that
  // AsFloat and AsDateTime use.
  C.DeclareProperty(K, "AsCurrency", "Currency", A::ReadWrite,
                    Method<T>([](T& X, HostCall& H) { H.SetResult(Variant(X.AsCurrency())); }),
                    Method<T>([](T& X, HostCall& H) { X.SetValue(H.ArgVariant(0)); }));
  C.DeclareProperty(K, "AsDateTime", "TDateTime", A::ReadWrite,
                    Method<T>([](T& X, HostCall& H) { ResultFloat(H, X.AsDateTime()); }),
                    Method<T>([](T& X, HostCall& H) {
                      // The script passes a date as a plain float. FromDateTime marks the Variant
                      // as a date, so SetValue can tell this write from one made through AsFloat.
                      X.SetValue(Variant::FromDateTime(TDateTime(FloatArg(H, 0))));
                    }));
  C.DeclareProperty(K, "AsFloat", "Double", A::ReadWrite,
                    Method<T>([](T& X, HostCall& H) { ResultFloat(H, X.AsFloat()); }),
                    Method<T>([](T& X, HostCall& H) { X.SetValue(Variant(FloatArg(H, 0))); }));
  C.DeclareProperty(K, "AsInteger", "LongInt", A::ReadWrite,
                    Method<T>([](T& X, HostCall& H) { ResultInt(H, X.AsInteger()); }),
                    Method<T>([](T& X, HostCall& H) {
                      // The cast names one exact integer type for the Variant constructor,
                      // whichever type int64_t stands for on the platform.
                      X.SetValue(Variant(static_cast<long long>(IntArg(H, 0))));
                    }));
  C.DeclareProperty(K, "AsString", "string", A::ReadWrite,
                    Method<T>([](T& X, HostCall& H) { ResultStr(H, X.AsString()); }),
                    Method<T>([](T& X, HostCall& H) { X.SetAsString(StrArg(H, 0)); }));
  // Two script names for the same pair of handlers. The Variant is passed on as it is, without one
  // of the typed conversions used above.
  for (const char* Name : {"AsVariant", "Value"})
    C.DeclareProperty(K, Name, "Variant", A::ReadWrite,
                      Method<T>([](T& X, HostCall& H) { H.SetResult(X.Value()); }),
                      Method<T>([](T& X, HostCall& H) { X.SetValue(H.ArgVariant(0)); }));
  C.DeclareProperty(K, "OldValue", "Variant", A::ReadOnly,
                    Method<T>([](T& X, HostCall& H) { H.SetResult(X.OldValue()); }));
  C.DeclareProperty(K, "IsNull", "Boolean", A::ReadOnly,
                    Method<T>([](T& X, HostCall& H) { ResultBool(H, X.IsNull()); }));
  // Derived from the ReadOnly flag alone, so a script that sets ReadOnly to True reads CanModify
  // as False straight afterwards. The state of the data set plays no part.
  C.DeclareProperty(K, "CanModify", "Boolean", A::ReadOnly,
                    Method<T>([](T& X, HostCall& H) { ResultBool(H, !X.ReadOnly); }));
  C.DeclareProperty(K, "DataType", "TFieldType", A::ReadOnly, Method<T>([](T& X, HostCall& H) {
                      ResultInt(H, ScriptFieldType(X.DataType()));
                    }));
  C.DeclareProperty(K, "Alignment", "TAlignment", A::ReadWrite,
                    Method<T>([](T& X, HostCall& H) { ResultInt(H, X.Alignment); }),
                    Method<T>([](T& X, HostCall& H) {
                      int64_t V = IntArg(H, 0);
                      // Tested at 64 bits, before the cast: 4294967296 would narrow to 0 and look
                      // valid. The values 0, 1 and 2 are accepted; 3 or -1 raises the error and
                      // leaves the old alignment in place.
                      if (V < 0 || V > 2) throw ERangeError("Alignment out of range");
                      X.Alignment = int32_t(V);
                    }));
  C.DeclareProperty(K, "ReadOnly", "Boolean", A::ReadWrite,
                    Method<T>([](T& X, HostCall& H) { ResultBool(H, X.ReadOnly); }),
                    Method<T>([](T& X, HostCall& H) { X.ReadOnly = BoolArg(H, 0); }));
  // Taken from the data set that the field belongs to, not from the field. Unlike DataType, the
  // number goes out without a mapping, so renumbering the states in C++ would change what scripts
  // read.
  C.DeclareProperty(K, "State", "TDataSetState", A::ReadOnly,
                    Method<T>([](T& X, HostCall& H) { ResultInt(H, X.DataSet().State()); }));
  C.DeclareProperty(K, "FieldName", "String", A::ReadOnly,
                    Method<T>([](T& X, HostCall& H) { ResultStr(H, X.FieldName()); }));
}

} // namespace

// Declares the type only. The properties that return a TField are added by
// DeclareFieldPropertiesApi, to classes that neither function declares.
void DeclareFieldApi(pascal::Compiler& C) {
  DeclareField(C);
}

// Extends TkxForm and TkxSQLQuery with a way to reach their fields. The form looks a field up by
// name and the query by position. Scripts get the field object itself, so a write through it acts
// on that field and not on a copy.
void DeclareFieldPropertiesApi(pascal::Compiler& C) {
  C.DeclareProperty(
      "TkxForm", "Field", "TField String", A::ReadOnly,
      Method<TkxForm>([](TkxForm& X, HostCall& H) { SetResultObject(H, X.Field(StrArg(H, 0))); }));
  C.DeclareProperty("TkxSQLQuery", "Field", "TField Integer", A::ReadOnly,
                    Method<TkxSQLQuery>([](TkxSQLQuery& X, HostCall& H) {
                      int I = int(IntArg(H, 0));
                      // With three fields, indexes 0 to 2 pass and 3 raises; with no fields, every
                      // index raises. The check has to come first because Field(I) yields a
                      // reference, which leaves no null to signal a miss.
                      if (I < 0 || I >= X.FieldCount())
                        throw EListError("List index (" + std::to_string(I) + ") out of bounds");
                      SetResultObject(H, &X.Field(I));
                    }));
}

} // namespace kx
