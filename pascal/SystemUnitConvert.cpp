// Number, Boolean and currency conversions of the system unit. Every default
// conversion reads the process format settings (the decimal separator is ","
// on the server unless a script changed it); the work is done by base/SysUtils.
#include "pascal/SystemUnitParts.h"

#include "base/SysUtils.h"
#include "base/Utf8.h"

#include <algorithm>

namespace kx::pascal::sysunit {

namespace {

// Pascal's TryStrToBool: a decimal number (non-zero is True) or True/False
// in any case; "$1" is no number here, as on the platform.
bool TryStrToBool(std::string_view S, bool& B) {
  double F = 0;
  if (TryStrToFloat(S, F)) {
    B = F != 0;
    return true;
  }
  std::string_view T = Trim(S);
  if (SameText(T, "True")) {
    B = true;
    return true;
  }
  if (SameText(T, "False")) {
    B = false;
    return true;
  }
  return false;
}

Currency ReadCurrency(const std::string& S) {
  Currency V;
  if (!TryStrToCurr(S, V)) throw EConvertError("\"" + S + "\" is an invalid float");
  return V;
}

} // namespace

void AddConversions(Decls& D) {
  Fn(D, "function StrToInt64(const S: String): Int64",
     [](HostCall& C) { RetInt(C, StrToInt64(Str(C, 0))); });
  Fn(D, "function StrToInt64Def(const S: String; Default: Int64): Int64", [](HostCall& C) {
    int64_t V = 0;
    RetInt(C, TryStrToInt64(Str(C, 0), V) ? V : Int(C, 1));
  });
  Fn(D, "function TryStrToInt(const S: String; out I: LongInt): Boolean", [](HostCall& C) {
    int32_t V = 0;
    bool Ok = TryStrToInt(Str(C, 0), V);
    if (Ok) SetIntArg(C, 1, V);
    RetBool(C, Ok);
  });
  Fn(D, "function TryStrToInt64(const S: String; out I: Int64): Boolean", [](HostCall& C) {
    int64_t V = 0;
    bool Ok = TryStrToInt64(Str(C, 0), V);
    if (Ok) SetIntArg(C, 1, V);
    RetBool(C, Ok);
  });

  Fn(D, "function StrToFloat(const S: String): Double",
     [](HostCall& C) { RetFlt(C, StrToFloat(Str(C, 0))); });
  Fn(D, "function StrToFloatDef(const S: String; Default: Double): Double", [](HostCall& C) {
    double V = 0;
    RetFlt(C, TryStrToFloat(Str(C, 0), V) ? V : Flt(C, 1));
  });
  Fn(D, "function TryStrToFloat(const S: String; out Value: Double): Boolean", [](HostCall& C) {
    double V = 0;
    bool Ok = TryStrToFloat(Str(C, 0), V);
    if (Ok) SetFltArg(C, 1, V);
    RetBool(C, Ok);
  });
  Fn(D, "function FormatFloat(const Format: String; Value: Double): String",
     [](HostCall& C) { RetStr(C, FormatFloat(Str(C, 0), Flt(C, 1))); });
  Ty(D, "TFloatFormat", "(ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency)");
  Fn(D,
     "function FloatToStrF(Value: Double; Format: TFloatFormat; Precision, Digits: Integer): "
     "String",
     [](HostCall& C) {
       int Precision = int(std::clamp<int64_t>(Int(C, 2), 0, 18));
       int Digits = int(std::clamp<int64_t>(Int(C, 3), 0, 18));
       RetStr(C, FloatToStrF(Flt(C, 0), TFloatFormat(Int(C, 1)), Precision, Digits));
     });

  Fn(D, "function CurrToStr(Value: Currency): String", [](HostCall& C) {
    Currency V;
    V.Scaled = Int(C, 0);
    RetStr(C, CurrToStr(V));
  });
  Fn(D, "function StrToCurr(const S: String): Currency",
     [](HostCall& C) { RetInt(C, ReadCurrency(Str(C, 0)).Scaled); });

  // Pascal's BoolToStr: "-1" and "0" unless the Boolean texts are asked for.
  Fn(D, "function BoolToStr(B: Boolean; UseBoolStrs: Boolean = False): String", [](HostCall& C) {
    bool B = Bool(C, 0);
    if (Bool(C, 1)) return RetStr(C, B ? "True" : "False");
    RetStr(C, B ? "-1" : "0");
  });
  Fn(D, "function StrToBool(const S: String): Boolean", [](HostCall& C) {
    bool B = false;
    if (!TryStrToBool(Str(C, 0), B))
      throw EConvertError("\"" + Str(C, 0) + "\" is not a valid boolean.");
    RetBool(C, B);
  });
  Fn(D, "function StrToBoolDef(const S: String; Default: Boolean): Boolean", [](HostCall& C) {
    bool B = false;
    RetBool(C, TryStrToBool(Str(C, 0), B) ? B : Bool(C, 1));
  });
}

} // namespace kx::pascal::sysunit
