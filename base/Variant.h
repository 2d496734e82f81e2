// The one dynamically typed value of the server, of expressions and of the
// script engine. Unassigned and Null are distinct (expressions and scripts tell
// them apart); integers are 64-bit; currency is an int64 scaled by 10 000;
// date-times are days since 1899-12-30 as a double (the Pascal encoding).
// Conversions to and from text follow the process-wide format settings.
#pragma once

#include <cstdint>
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
  Variant() = default; // Unassigned
  Variant(bool B) : FValue(B) {}
  Variant(int V) : FValue(int64_t(V)) {}
  Variant(unsigned V) : FValue(int64_t(V)) {}
  Variant(long V) : FValue(int64_t(V)) {}
  Variant(long long V) : FValue(int64_t(V)) {}
  Variant(unsigned long V) : FValue(int64_t(V)) {}
  Variant(double V) : FValue(V) {}
  Variant(Currency V) : FValue(V) {}
  Variant(std::string S) : FValue(std::move(S)) {}
  Variant(std::string_view S) : FValue(std::string(S)) {}
  Variant(const char* S) : FValue(std::string(S)) {}
  Variant(TVariantArray A) : FValue(std::make_shared<TVariantArray>(std::move(A))) {}

  // Arrays hold variants that may hold arrays again, as deep as a script
  // nests them: the last reference frees them level by level in a loop, not
  // by a destructor call per level that could exhaust the stack. An
  // assignment over an array hands it to a temporary for that reason.
  Variant(const Variant&) = default;
  Variant(Variant&&) noexcept = default;
  Variant& operator=(const Variant& Other) {
    if (!std::holds_alternative<ArrayPtr>(FValue)) {
      FValue = Other.FValue;
    } else {
      Variant Copy(Other);
      FValue.swap(Copy.FValue);
    }
    return *this;
  }
  Variant& operator=(Variant&& Other) noexcept {
    if (!std::holds_alternative<ArrayPtr>(FValue)) {
      FValue = std::move(Other.FValue);
    } else {
      Variant Taken(std::move(Other));
      FValue.swap(Taken.FValue);
    }
    return *this;
  }
  ~Variant() {
    if (std::holds_alternative<ArrayPtr>(FValue)) ReleaseArray();
  }

  static Variant Null() {
    Variant V;
    V.FValue = NullTag{};
    return V;
  }
  static Variant Unassigned() { return Variant(); }
  static Variant FromDateTime(TDateTime D) {
    Variant V;
    V.FValue = DateTag{D};
    return V;
  }

  TVarType VarType() const { return TVarType(FValue.index()); }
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

  // Direct access without conversion; the caller has checked the type.
  bool GetBool() const { return std::get<bool>(FValue); }
  int64_t GetInt() const { return std::get<int64_t>(FValue); }
  double GetDouble() const { return std::get<double>(FValue); }
  Currency GetCurrency() const { return std::get<Currency>(FValue); }
  TDateTime GetDate() const { return std::get<DateTag>(FValue).Value; }
  const std::string& GetString() const { return std::get<std::string>(FValue); }
  const TVariantArray& GetArray() const { return *std::get<ArrayPtr>(FValue); }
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
  struct NullTag {
    bool operator==(const NullTag&) const = default;
  };
  struct DateTag {
    TDateTime Value;
    bool operator==(const DateTag&) const = default;
  };
  using ArrayPtr = std::shared_ptr<TVariantArray>;
  void ReleaseArray() noexcept;
  // Order matches TVarType.
  std::variant<std::monostate, NullTag, bool, int64_t, double, Currency, DateTag, std::string,
               ArrayPtr>
      FValue;
};

// Raises EVariantError "Could not convert variant of type (From) into type (To)".
[[noreturn]] void RaiseVariantConvertError(TVarType From, TVarType To);

} // namespace kx
