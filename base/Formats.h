// How values look: the number display format of number fields, the SQL
// literal forms of dates and times, truncation of times to a time field's
// format, the fresh-page token, the build date and version text, and the JSON
// error object every JSON command answers with when it fails.
#pragma once

#include "base/Variant.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace kx {

// The time formats of a time edit.
enum TkxTimeFormat { ttHH = 0, ttHHMM = 1, ttHHMMSS = 2 };

// "0" for Precision <= 0, else "0." + Precision times "0" (PadZeros) or "#"
// (at most 30 of them); GroupDigits puts "," in front.
std::string MakeNumberFormat(int Precision, bool GroupDigits, bool PadZeros);

// "yyyy-mm-dd" and "hh:nn:ss.zzz", whatever the process-wide settings are.
std::string DateToSqlStr(TDateTime D);
std::string TimeToSqlStr(TDateTime T);

// The time of day of V with the parts finer than the format set to zero.
TDateTime TruncTimeToFormat(TkxTimeFormat TimeFormat, TDateTime V);

// Whole seconds from 1990-01-01 00:00:00 to the current local time: the
// fresh-page token of record and report pages.
int64_t SecondsSince1990();
// The same for a given local time (what SecondsSince1990 computes).
int64_t SecondsSince1990At(TDateTime Now);

// The build date, 2024-05-14, and the version text it gives ("yy.m.d": 24.5.14).
TDateTime GetBuildDate();
std::string GetVersionText();

// One member value of JsonObjectText.
using TJsonPairValue = std::variant<std::string_view, int64_t, double, bool>;
struct TJsonPair {
  std::string_view Name;
  TJsonPairValue Value;
  TJsonPair(std::string_view N, std::string_view V) : Name(N), Value(V) {}
  TJsonPair(std::string_view N, const char* V) : Name(N), Value(std::string_view(V)) {}
  TJsonPair(std::string_view N, const std::string& V) : Name(N), Value(std::string_view(V)) {}
  TJsonPair(std::string_view N, int V) : Name(N), Value(int64_t(V)) {}
  TJsonPair(std::string_view N, int64_t V) : Name(N), Value(V) {}
  TJsonPair(std::string_view N, double V) : Name(N), Value(V) {}
  TJsonPair(std::string_view N, bool V) : Name(N), Value(V) {}
};

// A JSON object with the members in the given order, in the JSON writer's
// default form: { "code" : 9, "error" : "text" }.
std::string JsonObjectText(std::initializer_list<TJsonPair> Pairs);
// The JSON error object {"code", "error"}, the body of every 223 reply.
std::string JsonError(int Code, std::string_view Msg);

// The error codes of the JSON error object.
enum TJsonErrorCode {
  jeRecordSetGone = 1,
  jeRecordInUse = 2,
  jeDeleteRestricted = 3,
  jeAnotherRowEditing = 4,
  jeTemplateNotFound = 5,
  jePrintFailed = 6,
  jeWrongUserOrPassword = 7,
  jeRecordNotEditing = 8,
  jeStalePage = 9,
  jeConnectFailed = 10,
  jeOther = 99,
};

// The display text of a data-set field belongs to the data-set layer, which
// defines the field type (GetFieldDisplayText is declared there).

} // namespace kx
