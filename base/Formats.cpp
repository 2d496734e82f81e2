// Display formats, SQL literals of dates and times, the fresh-page token, the
// build date and the JSON error object.
#include "base/Formats.h"

#include "base/DateUtils.h"
#include "base/Json.h"
#include "base/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace kx {

std::string MakeNumberFormat(int Precision, bool GroupDigits, bool PadZeros) {
  std::string R = GroupDigits ? "," : "";
  R += '0';
  if (Precision <= 0) return R;
  R += '.';
  // No number shows more decimals than this (a double holds 17 digits); a
  // stored precision beyond it would only build a pattern of that size.
  constexpr int MaxDecimals = 30;
  R.append(size_t(std::min(Precision, MaxDecimals)), PadZeros ? '0' : '#');
  return R;
}

std::string DateToSqlStr(TDateTime D) {
  int Y = 0, M = 0, Day = 0;
  DecodeDate(D, Y, M, Day);
  return fmt::format("{:04}-{:02}-{:02}", Y, M, Day);
}

std::string TimeToSqlStr(TDateTime T) {
  int H = 0, N = 0, S = 0, Ms = 0;
  DecodeTime(T, H, N, S, Ms);
  return fmt::format("{:02}:{:02}:{:02}.{:03}", H, N, S, Ms);
}

TDateTime TruncTimeToFormat(TkxTimeFormat TimeFormat, TDateTime V) {
  int H = 0, N = 0, S = 0, Ms = 0;
  DecodeTime(V, H, N, S, Ms);
  switch (TimeFormat) {
  case ttHH:
    return EncodeTime(H, 0, 0, 0);
  case ttHHMM:
    return EncodeTime(H, N, 0, 0);
  case ttHHMMSS:
    break;
  }
  return EncodeTime(H, N, S, 0);
}

int64_t SecondsSince1990At(TDateTime NowValue) {
  // Half a millisecond keeps a time that is a whole second from truncating
  // down to the second before it.
  double Days = NowValue - EncodeDate(1990, 1, 1) + 0.5 / MSecsPerDay;
  return static_cast<int64_t>(std::trunc(Days * SecsPerDay));
}

int64_t SecondsSince1990() {
  return SecondsSince1990At(Now());
}

TDateTime GetBuildDate() {
  return EncodeDate(2024, 5, 14);
}

std::string GetVersionText() {
  return FormatDateTime("yy.m.d", GetBuildDate());
}

std::string JsonObjectText(std::initializer_list<TJsonPair> Pairs) {
  TJsonWriter W;
  W.BeginObject();
  for (const TJsonPair& P : Pairs) {
    W.Key(P.Name);
    std::visit(
        [&W](const auto& V) {
          using T = std::decay_t<decltype(V)>;
          if constexpr (std::is_same_v<T, std::string_view>)
            W.String(V);
          else if constexpr (std::is_same_v<T, int64_t>)
            W.Int(V);
          else if constexpr (std::is_same_v<T, double>)
            W.Float(V);
          else
            W.Bool(V);
        },
        P.Value);
  }
  W.EndObject();
  return W.Text();
}

std::string JsonError(int Code, std::string_view Msg) {
  return JsonObjectText({{"code", Code}, {"error", Msg}});
}

} // namespace kx
