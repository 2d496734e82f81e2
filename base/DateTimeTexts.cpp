// Dates and times as text: FormatDateTime, DateToStr and its kin, and
// reading them back (StrToDate, StrToTime, StrToDateTime) as the platform
// reads them.
#include "base/ConversionText.h"
#include "base/DateUtils.h"
#include "base/Exceptions.h"
#include "base/SysUtils.h"

#include <string>

namespace kx {

// ============================================================================
// FormatDateTime
// ============================================================================

namespace {

struct TDateParts {
  int Year, Month, Day, Hour, Min, Sec, MSec, WeekDay;
  // "c" leaves out a time that shows as midnight: milliseconds do not count.
  bool HasTime() const { return Hour != 0 || Min != 0 || Sec != 0; }
};

TDateParts DecodeParts(TDateTime D) {
  TDateParts P{};
  DecodeDateTime(D, P.Year, P.Month, P.Day, P.Hour, P.Min, P.Sec, P.MSec);
  P.WeekDay = DayOfWeek(D);
  return P;
}

void AppendNumber(std::string& Out, int V, int Width) {
  const std::string T = std::to_string(V);
  if (int(T.size()) < Width) Out.append(size_t(Width) - T.size(), '0');
  Out += T;
}

// Length of the run of the same letter (either case) at Pos.
size_t RunLength(std::string_view S, size_t Pos) {
  const char C = convtext::AsciiLower(S[Pos]);
  size_t N = 1;
  while (Pos + N < S.size() && convtext::AsciiLower(S[Pos + N]) == C)
    ++N;
  return N;
}

// The am/pm marker that starts at Pos: its length, or 0.
size_t AmPmLength(std::string_view S, size_t Pos) {
  if (convtext::StartsWithNoCase(S, Pos, "am/pm")) return 5;
  if (convtext::StartsWithNoCase(S, Pos, "a/p")) return 3;
  if (convtext::StartsWithNoCase(S, Pos, "ampm")) return 4;
  return 0;
}

// An hour token uses the 12-hour clock when an am/pm marker follows it.
bool AmPmFollows(std::string_view S, size_t Pos) {
  for (size_t I = Pos; I < S.size(); ++I) {
    const char C = S[I];
    if (C == '\'' || C == '"') {
      const size_t End = S.find(C, I + 1);
      if (End == std::string_view::npos) return false;
      I = End;
      continue;
    }
    if (AmPmLength(S, I) > 0) return true;
  }
  return false;
}

// Nested formats (c, ddddd, t, ...) may name each other; this depth stops a
// settings text that names itself.
constexpr int MaxFormatDepth = 3;

// An "m" means minutes right after an hour, and everywhere in a time format
// (TimeOnly: the formats "t", "tt" and "c" name). Only a blank or another
// format letter ends an hour's context: quoted text, separators, other
// characters and am/pm markers leave it, so "hh.mm", "hh-mm" and
// 'hh"h"mm' show minutes while "hh mm" shows the month.
void FormatDateParts(std::string& Out, std::string_view F, const TDateParts& P,
                     const TFormatSettings& FS, int Depth, bool TimeOnly = false) {
  if (Depth > MaxFormatDepth) return;
  bool AfterHour = false;
  for (size_t I = 0; I < F.size();) {
    const char C = F[I];
    const char L = convtext::AsciiLower(C);
    if (C == '\'' || C == '"') {
      size_t End = F.find(C, I + 1);
      if (End == std::string_view::npos) End = F.size();
      Out.append(F.substr(I + 1, End - I - 1));
      I = End + 1;
      continue;
    }
    if (const size_t A = AmPmLength(F, I)) {
      const bool Pm = P.Hour >= 12;
      if (A == 4)
        Out += Pm ? FS.TimePMString : FS.TimeAMString;
      else if (A == 5)
        Out.append(F.substr(Pm ? I + 3 : I, 2)); // the case as written
      else
        Out += F[Pm ? I + 2 : I];
      I += A;
      continue;
    }
    if (C == '/' || C == ':') {
      Out += C == '/' ? FS.DateSeparator : FS.TimeSeparator;
      ++I;
      continue;
    }
    const size_t N = (L == 'd' || L == 'm' || L == 'y' || L == 'h' || L == 'n' || L == 's' ||
                      L == 'z' || L == 't' || L == 'c')
                         ? RunLength(F, I)
                         : 0;
    if (N == 0) {
      if (C == ' ') AfterHour = false;
      Out += C;
      ++I;
      continue;
    }
    switch (L) {
    case 'c':
      FormatDateParts(Out, FS.ShortDateFormat, P, FS, Depth + 1);
      if (P.HasTime()) {
        Out += ' ';
        FormatDateParts(Out, FS.LongTimeFormat, P, FS, Depth + 1, true);
      }
      AfterHour = false;
      I += N; // "cc" is one field, as the platform reads it
      continue;
    case 'd':
      if (N == 1 || N == 2)
        AppendNumber(Out, P.Day, int(N));
      else if (N == 3)
        Out += FS.ShortDayNames[P.WeekDay - 1];
      else if (N == 4)
        Out += FS.LongDayNames[P.WeekDay - 1];
      else if (N == 5)
        FormatDateParts(Out, FS.ShortDateFormat, P, FS, Depth + 1);
      else
        FormatDateParts(Out, FS.LongDateFormat, P, FS, Depth + 1);
      break;
    case 'm':
      if (AfterHour || TimeOnly)
        AppendNumber(Out, P.Min, N >= 2 ? 2 : 1);
      else if (N <= 2)
        AppendNumber(Out, P.Month, int(N));
      else if (N == 3)
        Out += FS.ShortMonthNames[P.Month - 1];
      else
        Out += FS.LongMonthNames[P.Month - 1];
      break;
    case 'y':
      if (N <= 2)
        AppendNumber(Out, P.Year % 100, 2);
      else
        AppendNumber(Out, P.Year, 4);
      break;
    case 'h': {
      int H = P.Hour;
      if (AmPmFollows(F, I + N)) {
        H %= 12;
        if (H == 0) H = 12;
      }
      AppendNumber(Out, H, N >= 2 ? 2 : 1);
      break;
    }
    case 'n':
      AppendNumber(Out, P.Min, N >= 2 ? 2 : 1);
      break;
    case 's':
      AppendNumber(Out, P.Sec, N >= 2 ? 2 : 1);
      break;
    case 'z':
      AppendNumber(Out, P.MSec, N >= 2 ? 3 : 1);
      break;
    case 't':
      FormatDateParts(Out, N >= 2 ? FS.LongTimeFormat : FS.ShortTimeFormat, P, FS, Depth + 1, true);
      break;
    }
    AfterHour = L == 'h';
    I += N;
  }
}

} // namespace

std::string FormatDateTime(std::string_view Pattern, TDateTime D) {
  return FormatDateTime(Pattern, D, *DefaultFormatSettings());
}

std::string FormatDateTime(std::string_view Pattern, TDateTime D, const TFormatSettings& FS) {
  const TDateParts P = DecodeParts(D);
  std::string Out;
  FormatDateParts(Out, Pattern.empty() ? std::string_view("c") : Pattern, P, FS, 0);
  return Out;
}

std::string DateToStr(TDateTime D) {
  return DateToStr(D, *DefaultFormatSettings());
}
std::string TimeToStr(TDateTime D) {
  return TimeToStr(D, *DefaultFormatSettings());
}
std::string DateTimeToStr(TDateTime D) {
  return DateTimeToStr(D, *DefaultFormatSettings());
}

std::string DateToStr(TDateTime D, const TFormatSettings& FS) {
  return FormatDateTime("ddddd", D, FS);
}

std::string TimeToStr(TDateTime D, const TFormatSettings& FS) {
  return FormatDateTime("tt", D, FS);
}

std::string DateTimeToStr(TDateTime D, const TFormatSettings& FS) {
  return FormatDateTime("c", D, FS);
}

// ============================================================================
// Reading dates and times
// ============================================================================

namespace {

// Reads up to MaxDigits decimal digits at Pos.
bool ScanInt(std::string_view S, size_t& Pos, int& V, size_t& Len, size_t MaxDigits = 9) {
  const size_t Start = Pos;
  V = 0;
  while (Pos < S.size() && convtext::IsDigit(S[Pos]) && Pos - Start < MaxDigits) {
    V = V * 10 + (S[Pos] - '0');
    ++Pos;
  }
  Len = Pos - Start;
  return Len > 0 && (Pos >= S.size() || !convtext::IsDigit(S[Pos]));
}

int CurrentYear(int& Month) {
  int Y, D;
  DecodeDate(Date(), Y, Month, D);
  return Y;
}

// The order of day, month and year in a short date format, e.g. "dmy".
std::string DateOrder(std::string_view F) {
  std::string Order;
  for (size_t I = 0; I < F.size(); ++I) {
    const char C = F[I];
    if (C == '\'' || C == '"') {
      const size_t End = F.find(C, I + 1);
      if (End == std::string_view::npos) break;
      I = End;
      continue;
    }
    const char L = convtext::AsciiLower(C);
    if ((L == 'd' || L == 'm' || L == 'y') && Order.find(L) == std::string::npos) Order += L;
  }
  for (char L : std::string_view("dmy"))
    if (Order.find(L) == std::string::npos) Order += L;
  return Order;
}

// The platform reads a date ignoring every blank unless the date separator is
// a blank: "01. 02. 2024" is 1 February 2024, and "1 2.3.2024" the 12th.
bool ScanDate(std::string_view Text, const TFormatSettings& FS, TDateTime& D) {
  std::string Packed;
  if (FS.DateSeparator != ' ') {
    Packed.reserve(Text.size());
    for (char C : Text)
      if (C != ' ') Packed += C;
    Text = Packed;
  }
  const std::string_view S = convtext::TrimBlanks(Text);
  int Values[3];
  size_t Lens[3];
  int Count = 0;
  size_t Pos = 0;
  while (Count < 3) {
    if (!ScanInt(S, Pos, Values[Count], Lens[Count])) return false;
    ++Count;
    if (Pos >= S.size()) break;
    if (S[Pos] != FS.DateSeparator) return false;
    ++Pos; // a separator after the last number is allowed
    if (Pos >= S.size()) break;
  }
  if (Pos != S.size()) return false;
  int CurMonth = 0;
  const int CurYear = CurrentYear(CurMonth);
  int Year = CurYear, Month = CurMonth, Day = 0;
  size_t YearLen = 4;
  const std::string Order = DateOrder(FS.ShortDateFormat);
  if (Count == 1) {
    Day = Values[0];
  } else if (Count == 2) {
    const bool DayFirst = Order.find('d') < Order.find('m');
    Day = Values[DayFirst ? 0 : 1];
    Month = Values[DayFirst ? 1 : 0];
  } else {
    for (int I = 0; I < 3; ++I) {
      switch (Order[size_t(I)]) {
      case 'd':
        Day = Values[I];
        break;
      case 'm':
        Month = Values[I];
        break;
      default:
        Year = Values[I];
        YearLen = Lens[I];
      }
    }
  }
  if (YearLen <= 2) {
    // Two-digit years fall in the window of years around the current one.
    const int Window = FS.TwoDigitYearCenturyWindow;
    const int Base = CurYear - Window;
    Year += Base / 100 * 100;
    if (Window > 0 && Year < Base) Year += 100;
  }
  return TryEncodeDate(Year, Month, Day, D);
}

// Blanks may stand before and after each number and separator of a time
// ("1: 02", "01 : 02"), as the platform reads it, but not inside a number.
bool ScanTime(std::string_view S, const TFormatSettings& FS, TDateTime& T) {
  S = convtext::TrimBlanks(S);
  size_t Pos = 0, Len = 0;
  auto SkipBlanks = [&S, &Pos] {
    while (Pos < S.size() && S[Pos] == ' ')
      ++Pos;
  };
  // The separator Sep (or Alt) after blanks, and the blanks after it.
  auto Separator = [&](char Sep, char Alt) {
    const size_t Start = Pos;
    SkipBlanks();
    if (Pos < S.size() && (S[Pos] == Sep || S[Pos] == Alt)) {
      ++Pos;
      SkipBlanks();
      return true;
    }
    Pos = Start;
    return false;
  };
  int Hour = 0, Min = 0, Sec = 0, MSec = 0;
  if (!ScanInt(S, Pos, Hour, Len, 4)) return false;
  if (Separator(FS.TimeSeparator, FS.TimeSeparator)) {
    if (!ScanInt(S, Pos, Min, Len, 4)) return false;
    if (Separator(FS.TimeSeparator, FS.TimeSeparator)) {
      if (!ScanInt(S, Pos, Sec, Len, 4)) return false;
      if (Separator(FS.DecimalSeparator, '.')) {
        // The milliseconds as the number written, as "z" prints them.
        if (!ScanInt(S, Pos, MSec, Len, 3)) return false;
      }
    }
  }
  while (Pos < S.size() && convtext::IsBlank(S[Pos]))
    ++Pos;
  if (Pos < S.size()) {
    const std::string_view Rest = S.substr(Pos);
    auto Is = [&Rest](std::string_view W) {
      return !W.empty() && Rest.size() == W.size() && convtext::StartsWithNoCase(Rest, 0, W);
    };
    const bool Am = Is(FS.TimeAMString) || Is("AM");
    const bool Pm = !Am && (Is(FS.TimePMString) || Is("PM"));
    if (!Am && !Pm) return false;
    if (Hour > 12) return false;
    if (Pm && Hour < 12) Hour += 12;
    if (Am && Hour == 12) Hour = 0;
  }
  return TryEncodeTime(Hour, Min, Sec, MSec, T);
}

TDateTime JoinDateTime(TDateTime D, TDateTime T) {
  return D >= 0 ? D + T : D - T;
}

} // namespace

bool TryStrToDate(std::string_view S, TDateTime& D) {
  return ScanDate(S, *DefaultFormatSettings(), D);
}

bool TryStrToDate(std::string_view S, TDateTime& D, const TFormatSettings& FS) {
  return ScanDate(S, FS, D);
}

bool TryStrToTime(std::string_view S, TDateTime& D) {
  return ScanTime(S, *DefaultFormatSettings(), D);
}

bool TryStrToTime(std::string_view S, TDateTime& D, const TFormatSettings& FS) {
  return ScanTime(S, FS, D);
}

bool TryStrToDateTime(std::string_view S, TDateTime& D) {
  return TryStrToDateTime(S, D, *DefaultFormatSettings());
}

bool TryStrToDateTime(std::string_view S, TDateTime& D, const TFormatSettings& FS) {
  S = convtext::TrimBlanks(S);
  // Within a date and time the time needs its separator: "5 6" is no 5th at
  // 06:00, and "13" alone is a date.
  auto ScanTimePart = [&FS](std::string_view T, TDateTime& Out) {
    return T.find(FS.TimeSeparator) != std::string_view::npos && ScanTime(T, FS, Out);
  };
  const size_t Blank = S.find_first_of(" \t");
  if (Blank == std::string_view::npos) return ScanDate(S, FS, D) || ScanTimePart(S, D);
  TDateTime Day = 0, Time = 0;
  if (!ScanDate(S.substr(0, Blank), FS, Day)) return ScanTimePart(S, D);
  if (!ScanTimePart(S.substr(Blank), Time)) return false;
  D = JoinDateTime(Day, Time);
  return true;
}

TDateTime StrToDate(std::string_view S) {
  TDateTime D = 0;
  if (!TryStrToDate(S, D)) throw EConvertError(convtext::Quoted(S) + " is not a valid date format");
  return D;
}

TDateTime StrToTime(std::string_view S) {
  TDateTime D = 0;
  if (!TryStrToTime(S, D)) throw EConvertError(convtext::Quoted(S) + " is not a valid time");
  return D;
}

// The error names the part that failed, as the platform's does: the date
// before the first blank, else the time after it; a text without a blank is
// a time when it holds the time separator.
TDateTime StrToDateTime(std::string_view S) {
  TDateTime D = 0;
  if (TryStrToDateTime(S, D)) return D;
  const TFormatSettings& FS = *DefaultFormatSettings();
  const std::string_view T = convtext::TrimBlanks(S);
  const size_t Blank = T.find_first_of(" \t");
  if (Blank == std::string_view::npos) {
    if (T.find(FS.TimeSeparator) != std::string_view::npos) StrToTime(T);
    StrToDate(T);
    throw EConvertError(convtext::Quoted(S) + " is not a valid date format");
  }
  const std::string_view Day = T.substr(0, Blank);
  if (!TryStrToDate(Day, D) && Day.find(FS.TimeSeparator) == std::string_view::npos) StrToDate(Day);
  StrToTime(convtext::TrimBlanks(T.substr(Blank)));
  throw EConvertError(convtext::Quoted(S) + " is not a valid date format");
}

} // namespace kx
