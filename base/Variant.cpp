/*
 * Implements the parts of the dynamically typed value that are too heavy to stay inline: ownership
 * of texts and arrays, conversions between kinds, and comparison. The type tag decides which union
 * member is alive, so the heap functions construct and destroy members by hand and keep the tag in
 * step. Arrays are shared between copies and duplicated when GetArrayForWrite finds other holders.
 * The conversions switch on the tag, and a value that cannot become the wanted type ends in
 * RaiseVariantConvertError; the currency helpers report overflow with exceptions of their own.
 */
#include "base/Variant.h"

#include "base/Exceptions.h"
#include "base/SysUtils.h"
#include "base/Utf8.h"

#include <cmath>
#include <limits>

namespace kx {

namespace {

int64_t RoundToInt64(double V, TVarType From) {
  // The range is tested before the cast, since converting an unfitting double to int64 is
  // undefined. The constant reads as 2^63, which does not fit, while -2^63 does; hence >= on one
  // side and < on the other.
  if (!std::isfinite(V) || V >= 9.2233720368547758e18 || V < -9.2233720368547758e18)
    RaiseVariantConvertError(From, TVarType::vtInteger);
  // 2.5 becomes 2 and 3.5 becomes 4.
  return int64_t(std::nearbyint(V)); // the default rounding mode is ties-to-even, as Pascal's Round
}

} // namespace

Currency Currency::FromDouble(double V) {
  double S = V * double(Scale);
  if (!std::isfinite(S) || std::fabs(S) >= 9.2233720368547758e18)
    throw EOverflow("Floating point overflow");
  // Halves go away from zero here: 0.03125 scales to 312.5 and becomes 313, where
  // CurrencyFromScaled makes 312 of the same scaled value.
  return Currency{int64_t(std::round(S))};
}

Currency CurrencyFromScaled(long double Scaled) {
  const long double R = std::nearbyint(Scaled); // ties to even in the default rounding mode
  // Written as a negated range test so that NaN, for which every comparison is false, is refused
  // as well.
  if (!(R >= -9223372036854775808.0L && R < 9223372036854775808.0L)) RaiseCurrencyOverflow();
  return Currency{int64_t(R)};
}

void RaiseCurrencyOverflow() {
  throw EInvalidOp("Invalid floating point operation");
}

void RaiseVariantConvertError(TVarType From, TVarType To) {
  // Null to an integer, for example, reads "Could not convert variant of type (Null) into type
  // (Int64)".
  throw EVariantError(std::string("Could not convert variant of type (") + Variant::TypeName(From) +
                      ") into type (" + Variant::TypeName(To) + ")");
}

const char* Variant::TypeName(TVarType T) {
  switch (T) {
  case TVarType::vtUnassigned:
    return "Empty";
  case TVarType::vtNull:
    return "Null";
  case TVarType::vtBoolean:
    return "Boolean";
  case TVarType::vtInteger:
    return "Int64";
  case TVarType::vtDouble:
    return "Double";
  case TVarType::vtCurrency:
    return "Currency";
  case TVarType::vtDate:
    return "Date";
  case TVarType::vtString:
    return "String";
  case TVarType::vtArray:
    return "Array";
  }
  return "Unknown";
}

const char* Variant::TypeName() const {
  return TypeName(VarType());
}

bool Variant::IsNumeric() const {
  TVarType T = VarType();
  return T == TVarType::vtInteger || T == TVarType::vtDouble || T == TVarType::vtCurrency;
}

void Variant::RaiseBadAccess() {
  throw std::bad_variant_access();
}

// Expects raw payload storage and a source that holds a text or an array. A text is duplicated,
// but an array copy only adds a holder to the same vector.
void Variant::CopyHeapPart(const Variant& Other) {
  if (Other.FType == TVarType::vtString)
    new (&FPayload.String) std::string(Other.FPayload.String);
  else
    new (&FPayload.Array) ArrayPtr(Other.FPayload.Array);
}

// The source keeps its kind with an empty text or no array, as a moved-from
// value does.
void Variant::MoveHeapPart(Variant& Other) noexcept {
  if (Other.FType == TVarType::vtString)
    new (&FPayload.String) std::string(std::move(Other.FPayload.String));
  else
    new (&FPayload.Array) ArrayPtr(std::move(Other.FPayload.Array));
}

void Variant::DestroyHeapPart() noexcept {
  if (FType == TVarType::vtString) {
    FPayload.String.~basic_string();
  } else {
    // Empties the pointer first, so that the member's destructor on the next line has nothing left
    // to free. That destructor still has to run, since the union does not call it.
    ReleaseArray();
    FPayload.Array.~ArrayPtr();
  }
  // With the tag reset HasHeapPart is false, so the destroyed member cannot be destroyed a second
  // time.
  FType = TVarType::vtUnassigned;
}

Variant& Variant::AssignSlow(const Variant& Other) {
  if (this == &Other) return *this;
  if (FType == TVarType::vtString && Other.FType == TVarType::vtString) {
    FPayload.String = Other.FPayload.String; // keeps the text's buffer
    return *this;
  }
  // A copy first: Other may live inside the array this value gives up, and
  // the old value goes through the destructor's loop.
  Variant Copy(Other);
  // The copy is the step that can throw; it is finished before this value changes, so a failure
  // leaves the old value intact.
  return MoveAssignSlow(std::move(Copy));
}

Variant& Variant::MoveAssignSlow(Variant&& Other) noexcept {
  if (this == &Other) return *this;
  if (FType == TVarType::vtString && Other.FType == TVarType::vtString) {
    FPayload.String = std::move(Other.FPayload.String);
    return *this;
  }
  if (FType == TVarType::vtArray) {
    // Other may be an element of this array: take it out before the array goes.
    Variant Taken(std::move(Other));
    DestroyHeapPart();
    // The tag was reset by DestroyHeapPart and must name the new kind before the payload is
    // filled.
    FType = Taken.FType;
    if (!Taken.HasHeapPart())
      CopyPayload(Taken);
    else
      MoveHeapPart(Taken);
    return *this;
  }
  // This value is no array here, so Other cannot live inside it and its old text may go before
  // Other is read.
  if (HasHeapPart()) DestroyHeapPart();
  FType = Other.FType;
  if (!Other.HasHeapPart())
    CopyPayload(Other);
  else
    MoveHeapPart(Other);
  return *this;
}

void Variant::ReleaseArray() noexcept {
  // Taking the pointer out leaves the member null, and a nested call on an already emptied element
  // returns at once.
  ArrayPtr A = std::move(FPayload.Array);
  // Holds arrays still to be freed. For an array nested 100 000 deep it has one entry at a time,
  // and the loop runs once per level instead of the stack growing.
  std::vector<ArrayPtr> Pending;
  for (;;) {
    // Only the last holder of an array frees its elements; the nested arrays
    // they hold are taken out first and freed here in turn.
    if (A && A.use_count() == 1)
      for (Variant& E : *A)
        if (E.FType == TVarType::vtArray && E.FPayload.Array)
          Pending.push_back(std::move(E.FPayload.Array));
    // Frees the vector if this was the last holder, otherwise just drops one reference. Its
    // elements' own arrays were moved to Pending, so their destructors go no deeper.
    A.reset();
    if (Pending.empty()) return;
    A = std::move(Pending.back());
    Pending.pop_back();
  }
}

TVariantArray& Variant::GetArrayForWrite() {
  if (FType != TVarType::vtArray) RaiseBadAccess();
  ArrayPtr& P = FPayload.Array;
  // The copy is one level deep: nested arrays stay shared until they are themselves fetched for
  // writing. Call this again after copying the variant, because a reference fetched earlier would
  // write into the array that the copy now shares.
  if (P.use_count() > 1) P = std::make_shared<TVariantArray>(*P);
  return *P;
}

std::string Variant::AsString() const {
  switch (VarType()) {
  case TVarType::vtUnassigned:
  case TVarType::vtNull:
    return {};
  case TVarType::vtBoolean:
    return GetBool() ? "True" : "False";
  case TVarType::vtInteger:
    return IntToStr(GetInt());
  case TVarType::vtDouble:
    return FloatToStr(GetDouble());
  case TVarType::vtCurrency:
    return CurrToStr(GetCurrency());
  case TVarType::vtDate:
    return DateTimeToStr(GetDate());
  case TVarType::vtString:
    return GetString();
  case TVarType::vtArray:
    break;
  }
  // Arrays are the one kind without a text form; Null has already returned "" above.
  RaiseVariantConvertError(VarType(), TVarType::vtString);
}

int64_t Variant::AsInteger() const {
  switch (VarType()) {
  case TVarType::vtUnassigned:
    return 0;
  case TVarType::vtBoolean:
    return GetBool() ? -1 : 0; // Pascal's variant True is -1
  case TVarType::vtInteger:
    return GetInt();
  case TVarType::vtDouble:
    return RoundToInt64(GetDouble(), VarType());
  case TVarType::vtCurrency:
    return RoundToInt64(GetCurrency().ToDouble(), VarType());
  case TVarType::vtDate:
    return RoundToInt64(GetDate(), VarType());
  case TVarType::vtString: {
    int64_t I;
    // Tried before the floating-point reading to keep all 64 bits: 9007199254740993 would come
    // back as 9007199254740992 from a double.
    if (TryStrToInt64(GetString(), I)) return I;
    double D;
    // Texts with a fraction are accepted and rounded like doubles, so one read as 2.5 gives 2.
    if (TryStrToFloat(GetString(), D)) return RoundToInt64(D, VarType());
    break;
  }
  case TVarType::vtNull:
  case TVarType::vtArray:
    break;
  }
  RaiseVariantConvertError(VarType(), TVarType::vtInteger);
}

double Variant::AsDouble() const {
  switch (VarType()) {
  case TVarType::vtUnassigned:
    return 0;
  case TVarType::vtBoolean:
    return GetBool() ? -1 : 0;
  case TVarType::vtInteger:
    return double(GetInt());
  case TVarType::vtDouble:
    return GetDouble();
  case TVarType::vtCurrency:
    return GetCurrency().ToDouble();
  case TVarType::vtDate:
    return GetDate();
  case TVarType::vtString: {
    double D;
    if (TryStrToFloat(GetString(), D)) return D;
    break;
  }
  case TVarType::vtNull:
  case TVarType::vtArray:
    break;
  }
  RaiseVariantConvertError(VarType(), TVarType::vtDouble);
}

Currency Variant::AsCurrency() const {
  switch (VarType()) {
  case TVarType::vtCurrency:
    return GetCurrency();
  case TVarType::vtInteger: {
    int64_t I = GetInt();
    // Tested before multiplying, as signed overflow is undefined. The largest whole amount
    // accepted is 922337203685477.
    if (I > std::numeric_limits<int64_t>::max() / Currency::Scale ||
        I < std::numeric_limits<int64_t>::min() / Currency::Scale)
      RaiseVariantConvertError(VarType(), TVarType::vtCurrency);
    return Currency{I * Currency::Scale};
  }
  case TVarType::vtString: {
    Currency C;
    // Read straight as a currency, without the detour through a double and its rounding.
    if (TryStrToCurr(GetString(), C)) return C;
    RaiseVariantConvertError(VarType(), TVarType::vtCurrency);
  }
  // Doubles, dates, Booleans and Unassigned go through AsDouble, so True becomes -1, stored as
  // -10000. Null and arrays raise inside that call, and the error then names Double as the target
  // type.
  default:
    return Currency::FromDouble(AsDouble());
  }
}

bool Variant::AsBoolean() const {
  switch (VarType()) {
  case TVarType::vtUnassigned:
    return false;
  case TVarType::vtBoolean:
    return GetBool();
  case TVarType::vtInteger:
    return GetInt() != 0;
  case TVarType::vtDouble:
    return GetDouble() != 0;
  case TVarType::vtCurrency:
    return GetCurrency().Scaled != 0;
  case TVarType::vtDate:
    return GetDate() != 0;
  case TVarType::vtString: {
    const std::string& S = GetString();
    // The two words are matched in any ASCII case before a number is tried; other text that is no
    // number raises.
    if (SameText(S, "True")) return true;
    if (SameText(S, "False")) return false;
    double D;
    if (TryStrToFloat(S, D)) return D != 0;
    break;
  }
  case TVarType::vtNull:
  case TVarType::vtArray:
    break;
  }
  RaiseVariantConvertError(VarType(), TVarType::vtBoolean);
}

TDateTime Variant::AsDateTime() const {
  switch (VarType()) {
  case TVarType::vtString: {
    TDateTime D;
    if (TryStrToDateTime(GetString(), D)) return D;
    RaiseVariantConvertError(VarType(), TVarType::vtDate);
  }
  // Raised here and not left to AsDouble, so that the error names Date as the target type.
  case TVarType::vtNull:
  case TVarType::vtArray:
    RaiseVariantConvertError(VarType(), TVarType::vtDate);
  // Numbers are taken as day counts: Unassigned gives 0, which is 1899-12-30, and True gives the
  // day before.
  default:
    return AsDouble();
  }
}

bool Variant::SameAs(const Variant& Other) const {
  // No conversion takes place: the integer 1 and the double 1.0 are not the same.
  if (VarType() != Other.VarType()) return false;
  switch (VarType()) {
  case TVarType::vtUnassigned:
  case TVarType::vtNull:
    return true;
  case TVarType::vtBoolean:
    return GetBool() == Other.GetBool();
  case TVarType::vtInteger:
    return GetInt() == Other.GetInt();
  case TVarType::vtDouble:
  case TVarType::vtDate:
    return FPayload.Double == Other.FPayload.Double; // NaN is never the same
  case TVarType::vtCurrency:
    return GetCurrency() == Other.GetCurrency();
  case TVarType::vtString:
    return GetString() == Other.GetString();
  case TVarType::vtArray:
    break;
  }
  const TVariantArray& A = GetArray();
  const TVariantArray& B = Other.GetArray();
  if (A.size() != B.size()) return false;
  // Elements are compared even when both sides share one array, so an array that holds a NaN is
  // not the same as itself.
  for (size_t I = 0; I < A.size(); ++I)
    if (!A[I].SameAs(B[I])) return false;
  return true;
}

} // namespace kx
