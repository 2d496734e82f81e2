// Date and time routines of the system unit. TDateTime is the Pascal encoding
// (days since 1899-12-30, the time of day as the fraction); texts follow the
// process format settings (on the server dd.mm.yyyy and hh:mm:ss).
#include "pascal/SystemUnitParts.h"

#include "base/DateUtils.h"
#include "base/SysUtils.h"

#include <cmath>

namespace kx::pascal::sysunit {

namespace {

// Word arguments arrive wrapped to 0..65535; the calendar rejects what is out
// of range.
int W(HostCall& C, size_t I) {
  return int(Int(C, I));
}

// Decoding a value that is no date at all (NaN, infinite, before the year 1,
// far beyond the year 9999) is an error in the script, not a made-up date.
// 0001-01-01 is day -693593; a time on it is -693593.x.
double DateArg(HostCall& C, size_t I) {
  double D = Flt(C, I);
  if (!std::isfinite(D) || D <= -693594.0 || D > 3.0e6)
    throw EConvertError("Invalid date value " + FloatToStr(D));
  return D;
}

} // namespace

void AddDates(Decls& D) {
  Fn(D, "function Now: TDateTime", [](HostCall& C) { RetFlt(C, Now()); });
  Fn(D, "function Date: TDateTime", [](HostCall& C) { RetFlt(C, Date()); });
  Fn(D, "function Time: TDateTime", [](HostCall& C) { RetFlt(C, TimeOf(Now())); });

  Fn(D, "function EncodeDate(Year, Month, Day: Word): TDateTime",
     [](HostCall& C) { RetFlt(C, EncodeDate(W(C, 0), W(C, 1), W(C, 2))); });
  Fn(D, "function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime",
     [](HostCall& C) { RetFlt(C, EncodeTime(W(C, 0), W(C, 1), W(C, 2), W(C, 3))); });
  Fn(D, "function TryEncodeDate(Year, Month, Day: Word; var Date: TDateTime): Boolean",
     [](HostCall& C) {
       TDateTime V = 0;
       bool Ok = TryEncodeDate(W(C, 0), W(C, 1), W(C, 2), V);
       if (Ok) SetFltArg(C, 3, V);
       RetBool(C, Ok);
     });
  Fn(D, "function TryEncodeTime(Hour, Min, Sec, MSec: Word; var Time: TDateTime): Boolean",
     [](HostCall& C) {
       TDateTime V = 0;
       bool Ok = TryEncodeTime(W(C, 0), W(C, 1), W(C, 2), W(C, 3), V);
       if (Ok) SetFltArg(C, 4, V);
       RetBool(C, Ok);
     });
  Fn(D, "procedure DecodeDate(const DateTime: TDateTime; var Year, Month, Day: Word)",
     [](HostCall& C) {
       int Y = 0, M = 0, Dd = 0;
       DecodeDate(DateArg(C, 0), Y, M, Dd);
       SetIntArg(C, 1, Y);
       SetIntArg(C, 2, M);
       SetIntArg(C, 3, Dd);
     });
  Fn(D, "procedure DecodeTime(const DateTime: TDateTime; var Hour, Min, Sec, MSec: Word)",
     [](HostCall& C) {
       int H = 0, M = 0, S = 0, Ms = 0;
       DecodeTime(DateArg(C, 0), H, M, S, Ms);
       SetIntArg(C, 1, H);
       SetIntArg(C, 2, M);
       SetIntArg(C, 3, S);
       SetIntArg(C, 4, Ms);
     });
  Fn(D, "function DayOfWeek(const DateTime: TDateTime): Word",
     [](HostCall& C) { RetInt(C, DayOfWeek(DateArg(C, 0))); });
  Fn(D, "function IncMonth(const DateTime: TDateTime; NumberOfMonths: Integer = 1): TDateTime",
     [](HostCall& C) { RetFlt(C, IncMonth(DateArg(C, 0), int(Int(C, 1)))); });
  Fn(D, "function DateTimeToUnix(const D: TDateTime): Int64",
     [](HostCall& C) { RetInt(C, DateTimeToUnix(DateArg(C, 0))); });
  Fn(D, "function UnixToDateTime(const U: Int64): TDateTime", [](HostCall& C) {
    // Seconds beyond the calendar's reach would make a date no routine can read.
    int64_t U = Int(C, 0);
    if (U < -62135596800 || U > 253402300799)
      throw EConvertError("Invalid Unix time " + std::to_string(U));
    RetFlt(C, UnixToDateTime(U));
  });
  Fn(D, "function IsLeapYear(Year: Word): Boolean",
     [](HostCall& C) { RetBool(C, IsLeapYear(W(C, 0))); });

  Fn(D, "function DateToStr(D: TDateTime): String",
     [](HostCall& C) { RetStr(C, DateToStr(DateArg(C, 0))); });
  Fn(D, "function TimeToStr(D: TDateTime): String",
     [](HostCall& C) { RetStr(C, TimeToStr(DateArg(C, 0))); });
  Fn(D, "function DateTimeToStr(D: TDateTime): String",
     [](HostCall& C) { RetStr(C, DateTimeToStr(DateArg(C, 0))); });
  Fn(D, "function FormatDateTime(const Fmt: String; D: TDateTime): String",
     [](HostCall& C) { RetStr(C, FormatDateTime(Str(C, 0), DateArg(C, 1))); });
  Fn(D, "function StrToDate(const S: String): TDateTime",
     [](HostCall& C) { RetFlt(C, StrToDate(Str(C, 0))); });
  Fn(D, "function StrToTime(const S: String): TDateTime",
     [](HostCall& C) { RetFlt(C, StrToTime(Str(C, 0))); });
  Fn(D, "function StrToDateTime(const S: String): TDateTime",
     [](HostCall& C) { RetFlt(C, StrToDateTime(Str(C, 0))); });
  Fn(D, "function TryStrToDate(const S: String; out Value: TDateTime): Boolean", [](HostCall& C) {
    TDateTime V = 0;
    bool Ok = TryStrToDate(Str(C, 0), V);
    if (Ok) SetFltArg(C, 1, V);
    RetBool(C, Ok);
  });
  Fn(D, "function TryStrToTime(const S: String; out Value: TDateTime): Boolean", [](HostCall& C) {
    TDateTime V = 0;
    bool Ok = TryStrToTime(Str(C, 0), V);
    if (Ok) SetFltArg(C, 1, V);
    RetBool(C, Ok);
  });
  Fn(D, "function TryStrToDateTime(const S: String; out Value: TDateTime): Boolean",
     [](HostCall& C) {
       TDateTime V = 0;
       bool Ok = TryStrToDateTime(Str(C, 0), V);
       if (Ok) SetFltArg(C, 1, V);
       RetBool(C, Ok);
     });
}

} // namespace kx::pascal::sysunit
