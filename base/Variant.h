// The one dynamically typed value of the server, of expressions and of the
// script engine. Unassigned and Null are distinct (expressions and scripts tell
// them apart); integers are 64-bit; currency is an int64 scaled by 10 000;
// date-times are days since 1899-12-30 as a double (the Pascal encoding).
// Conversions to and from text follow the process-wide format settings.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kx {

using TDateTime = double;

// Currency: a fixed-point number with four decimals.
struct Currency {
  int64_t Scaled = 0; // value * 10000
  static constexpr int64_t Scale = 10000;
  static Currency FromDouble(double V); // rounds half away from zero; raises EOverflow
  double ToDouble() const { return double(Scaled) / Scale; }
  friend bool operator==(Currency, Currency) = default;
  friend auto operator<=>(Currency, Currency) = default;
};

// Currency arithmetic as the platform computes it (Free Pascal on x86-64):
// on scaled values (value * 10 000) in extended precision, a Double operand
// scaled in double precision first; + and - work on the scaled values, *
// divides their product by the scale, / multiplies their quotient by it. The
// result rounds half to even once, when it is stored as a Currency.
inline long double ScaledCurrency(double V) {
  const double S = V * double(Currency::Scale);
  return S;
}
// Raises EInvalidOp "Invalid floating point operation" (the platform's error
// for a currency out of range) when Scaled does not fit.
Currency CurrencyFromScaled(long double Scaled);
[[noreturn]] void RaiseCurrencyOverflow();

enum class TVarType : uint8_t {
  vtUnassigned,
  vtNull,
  vtBoolean,
  vtInteger, // int64
  vtDouble,
  vtCurrency,
  vtDate,
  vtString, // UTF-8
  vtArray,
};

class Variant;
using TVariantArray = std::vector<Variant>;

class Variant {
public:
  Variant() noexcept {} // Unassigned
  Variant(bool B) noexcept : FType(TVarType::vtBoolean) { FPayload.Bool = B; }
  Variant(int V) noexcept : Variant(int64_t(V), IntTag{}) {}
  Variant(unsigned V) noexcept : Variant(int64_t(V), IntTag{}) {}
  Variant(long V) noexcept : Variant(int64_t(V), IntTag{}) {}
  Variant(long long V) noexcept : Variant(int64_t(V), IntTag{}) {}
  Variant(unsigned long V) noexcept : Variant(int64_t(V), IntTag{}) {}
  Variant(double V) noexcept : FType(TVarType::vtDouble) { FPayload.Double = V; }
  Variant(Currency V) noexcept : FType(TVarType::vtCurrency) { FPayload.Curr = V; }
  Variant(std::string S) : FType(TVarType::vtString) {
    new (&FPayload.String) std::string(std::move(S));
  }
  Variant(std::string_view S) : Variant(std::string(S)) {}
  Variant(const char* S) : Variant(std::string(S)) {}
  Variant(TVariantArray A) : FType(TVarType::vtArray) {
    new (&FPayload.Array) ArrayPtr(std::make_shared<TVariantArray>(std::move(A)));
  }

  // Values without a heap part (every kind but texts and arrays) copy as a
  // tag and eight bytes; this is the assignment every expression node and
  // script statement makes, so it stays inline and branch-light.
  //
  // Arrays hold variants that may hold arrays again, as deep as a script
  // nests them: the last reference frees them level by level in a loop, not
  // by a destructor call per level that could exhaust the stack. An
  // assignment over an array hands it to a temporary for that reason.
  Variant(const Variant& Other) : FType(Other.FType) {
    if (!Other.HasHeapPart())
      CopyPayload(Other);
    else
      CopyHeapPart(Other);
  }
  Variant(Variant&& Other) noexcept : FType(Other.FType) {
    if (!Other.HasHeapPart())
      CopyPayload(Other);
    else
      MoveHeapPart(Other);
  }
  Variant& operator=(const Variant& Other) {
    if (!HasHeapPart() && !Other.HasHeapPart()) {
      FType = Other.FType;
      CopyPayload(Other);
      return *this;
    }
    return AssignSlow(Other);
  }
  Variant& operator=(Variant&& Other) noexcept {
    if (!HasHeapPart() && !Other.HasHeapPart()) {
      FType = Other.FType;
      CopyPayload(Other);
      return *this;
    }
    return MoveAssignSlow(std::move(Other));
  }
  ~Variant() {
    if (HasHeapPart()) DestroyHeapPart();
  }

  static Variant Null() noexcept {
    Variant V;
    V.FType = TVarType::vtNull;
    return V;
  }
  static Variant Unassigned() noexcept { return Variant(); }
  static Variant FromDateTime(TDateTime D) noexcept {
    Variant V;
    V.FType = TVarType::vtDate;
    V.FPayload.Double = D;
    return V;
  }

  TVarType VarType() const { return FType; }
  bool IsUnassigned() const { return VarType() == TVarType::vtUnassigned; }
  bool IsNull() const { return VarType() == TVarType::vtNull; }
  // Null or Unassigned: the "no value" test of VarIsNull/VarIsEmpty callers.
  bool IsEmptyOrNull() const { return VarType() <= TVarType::vtNull; }
  bool IsBoolean() const { return VarType() == TVarType::vtBoolean; }
  bool IsInteger() const { return VarType() == TVarType::vtInteger; }
  bool IsDouble() const { return VarType() == TVarType::vtDouble; }
  bool IsCurrency() const { return VarType() == TVarType::vtCurrency; }
  bool IsDate() const { return VarType() == TVarType::vtDate; }
  bool IsString() const { return VarType() == TVarType::vtString; }
  bool IsArray() const { return VarType() == TVarType::vtArray; }
  // Integer, double, currency (not date, not Boolean).
  bool IsNumeric() const;
  bool IsOrdinal() const { return IsInteger() || IsBoolean(); }

  // Direct access without conversion; the caller has checked the type (a
  // wrong one raises std::bad_variant_access).
  bool GetBool() const { return Checked(TVarType::vtBoolean).Bool; }
  int64_t GetInt() const { return Checked(TVarType::vtInteger).Int; }
  double GetDouble() const { return Checked(TVarType::vtDouble).Double; }
  Currency GetCurrency() const { return Checked(TVarType::vtCurrency).Curr; }
  TDateTime GetDate() const { return Checked(TVarType::vtDate).Double; }
  const std::string& GetString() const { return Checked(TVarType::vtString).String; }
  const TVariantArray& GetArray() const { return *Checked(TVarType::vtArray).Array; }
  TVariantArray& GetArrayForWrite(); // unshares a shared array first

  // Conversions with the Pascal variant rules: Unassigned converts to 0, False
  // and ""; Null converts to "" but raises EVariantError for every other type
  // (as Pascal's strict Null conversion); a text that does not read as the
  // wanted type raises EVariantError naming both types.
  std::string AsString() const; // VarToStr: Null and Unassigned give ""
  int64_t AsInteger() const;    // doubles round (banker's rounding, as Pascal)
  double AsDouble() const;
  Currency AsCurrency() const;
  bool AsBoolean() const;       // numbers: non-zero; texts: "True"/"False" or a number
  TDateTime AsDateTime() const; // texts read with the default date-time format

  // The Pascal type name of the value's type: "Empty", "Null", "Boolean",
  // "Int64", "Double", "Currency", "Date", "String", "Array".
  const char* TypeName() const;
  static const char* TypeName(TVarType T);

  // Same type and same value (texts byte-equal, arrays element by element).
  bool SameAs(const Variant& Other) const;

private:
  using ArrayPtr = std::shared_ptr<TVariantArray>;
  struct IntTag {};
  Variant(int64_t V, IntTag) noexcept : FType(TVarType::vtInteger) { FPayload.Int = V; }

  // The value of the kind FType names; only that member is alive. Dates
  // use Double.
  union TPayload {
    TPayload() noexcept : Int(0) {}
    ~TPayload() {}
    bool Bool;
    int64_t Int;
    double Double;
    Currency Curr;
    std::string String;
    ArrayPtr Array;
  };
  static_assert(sizeof(Currency) == sizeof(int64_t) && sizeof(double) == sizeof(int64_t));

  // Texts and arrays own memory; every other kind is its eight bytes.
  bool HasHeapPart() const { return FType >= TVarType::vtString; }
  void CopyPayload(const Variant& Other) noexcept {
    std::memcpy(static_cast<void*>(&FPayload), &Other.FPayload, sizeof(int64_t));
  }
  const TPayload& Checked(TVarType T) const {
    if (FType != T) [[unlikely]]
      RaiseBadAccess();
    return FPayload;
  }
  [[noreturn]] static void RaiseBadAccess();
  void CopyHeapPart(const Variant& Other);
  void MoveHeapPart(Variant& Other) noexcept;
  void DestroyHeapPart() noexcept;
  Variant& AssignSlow(const Variant& Other);
  Variant& MoveAssignSlow(Variant&& Other) noexcept;
  void ReleaseArray() noexcept;

  TVarType FType = TVarType::vtUnassigned;
  TPayload FPayload;
};

// Raises EVariantError "Could not convert variant of type (From) into type (To)".
[[noreturn]] void RaiseVariantConvertError(TVarType From, TVarType To);

} // namespace kx
