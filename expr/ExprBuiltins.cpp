// The text, number, choice and logic built-ins. Texts are UTF-8 and
// positions count characters (code points); conversions between numbers and
// texts use the process-wide format settings.
#include "expr/ExprBuiltins.h"

#include "base/Exceptions.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "base/Utf8.h"
#include "expr/ExprArgs.h"
#include "expr/ExprMath.h"
#include "expr/ExprTree.h"

#include <cmath>

namespace kx {

namespace {

// Widths and decimal counts, like Format's, stop at 1 MiB: a field value can
// reach them, and the text they ask for would exhaust memory.
constexpr int32_t MaxWidth = 1 << 20;
// REPLACEALL multiplies a text, and nested calls multiply it again: beyond
// this a result is refused before it is built (a few nested calls could
// otherwise ask for terabytes, which overcommitted memory grants and the
// process then dies writing).
constexpr size_t MaxReplacedText = size_t(64) << 20;

int32_t WidthArg(const Variant& V, const char* What) {
  const int32_t N = Int32Arg(V);
  if (N > MaxWidth)
    throw EConvertError("The " + std::string(What) + " " + IntToStr(N) + " exceeds " +
                        IntToStr(MaxWidth));
  return N;
}

// "0" for no decimals, else "0." and N zeros; Grouped puts "," in front.
std::string DecimalsPattern(int32_t N, bool Grouped) {
  std::string P = Grouped ? ",0" : "0";
  if (N > 0) {
    P += '.';
    P.append(size_t(N), '0');
  }
  return P;
}

Variant Extreme(TFuncCall& Call, TBinOp Op, const char* OpText) {
  if (Call.Args.empty()) return Variant::Null();
  Variant Best = Call.Args[0];
  for (size_t I = 1; I < Call.Args.size(); ++I) {
    Variant Better;
    ApplyBinaryOp(Op, OpText, Call.Args[I], Best, Call.Node.Args[I]->Position, Better);
    if (Better.IsBoolean() && Better.GetBool()) Best = Call.Args[I];
  }
  return Best;
}

// Calls Fn(item, index) for each item of List split at Sep (empty items
// kept, a trailing separator giving a last empty item) until Fn returns true.
template <class Fn>
void ForEachItem(std::string_view List, char Sep, Fn&& F) {
  size_t Start = 0;
  for (int64_t Index = 0;; ++Index) {
    const size_t End = List.find(Sep, Start);
    const std::string_view Item =
        List.substr(Start, End == std::string_view::npos ? std::string_view::npos : End - Start);
    if (F(Item, Index) || End == std::string_view::npos) return;
    Start = End + 1;
  }
}

} // namespace

Variant FnLength(TFuncCall& Call) {
  std::string Buf;
  return int64_t(Utf8Length(TextArg(Call.Args[0], Buf)));
}

// A start or count below 1 gives empty text.
Variant FnCut(TFuncCall& Call) {
  std::string Buf;
  const std::string_view S = TextArg(Call.Args[0], Buf);
  const int64_t Start = Int64Arg(Call.Args[1]);
  const int64_t Count = Int64Arg(Call.Args[2]);
  if (Start < 1 || Count < 1) return std::string();
  return Utf8Copy(S, size_t(Start), size_t(Count));
}

// A start below 1 searches from the first character; an empty text to find
// is never found.
Variant FnFind(TFuncCall& Call) {
  std::string B1, B2;
  const std::string_view What = TextArg(Call.Args[0], B1);
  const std::string_view S = TextArg(Call.Args[1], B2);
  const int64_t Start = std::max<int64_t>(Int64Arg(Call.Args[2]), 1);
  if (What.empty()) return int64_t(0);
  const size_t From = Utf8CharToByte(S, size_t(Start - 1));
  const size_t At = From >= S.size() ? std::string_view::npos : S.find(What, From);
  if (At == std::string_view::npos) return int64_t(0);
  return Start + int64_t(Utf8Length(S.substr(From, At - From)));
}

// An empty text to find leaves s as it is.
Variant FnReplace(TFuncCall& Call) {
  std::string B0, B1, B2;
  const std::string_view S = TextArg(Call.Args[0], B0);
  const std::string_view Old = TextArg(Call.Args[1], B1);
  const std::string_view New = TextArg(Call.Args[2], B2);
  const size_t At = Old.empty() ? std::string_view::npos : S.find(Old);
  if (At == std::string_view::npos) return std::string(S);
  std::string R;
  R.reserve(S.size() - Old.size() + New.size());
  R.append(S.substr(0, At)).append(New).append(S.substr(At + Old.size()));
  return R;
}

Variant FnReplaceAll(TFuncCall& Call) {
  std::string B0, B1, B2;
  const std::string_view S = TextArg(Call.Args[0], B0);
  const std::string_view Old = TextArg(Call.Args[1], B1);
  const std::string_view New = TextArg(Call.Args[2], B2);
  if (New.size() > Old.size() && !Old.empty()) {
    size_t Count = 0;
    for (size_t P = S.find(Old); P != std::string_view::npos; P = S.find(Old, P + Old.size()))
      ++Count;
    if (Count > (MaxReplacedText - std::min(S.size(), MaxReplacedText)) / (New.size() - Old.size()))
      throw EConvertError("The text after replacing would exceed " +
                          IntToStr(int64_t(MaxReplacedText >> 20)) + " MiB");
  }
  return StringReplaceAll(S, Old, New);
}

Variant FnUpper(TFuncCall& Call) {
  std::string Buf;
  return Utf8UpperCase(TextArg(Call.Args[0], Buf));
}

Variant FnLower(TFuncCall& Call) {
  std::string Buf;
  return Utf8LowerCase(TextArg(Call.Args[0], Buf));
}

Variant FnFUpper(TFuncCall& Call) {
  std::string Buf;
  std::string S = Utf8LowerCase(TextArg(Call.Args[0], Buf));
  if (S.empty()) return S;
  const size_t N = std::min(S.size(), Utf8CharLen(static_cast<unsigned char>(S[0])));
  return Utf8UpperCase(std::string_view(S).substr(0, N)) + S.substr(N);
}

Variant FnTrim(TFuncCall& Call) {
  std::string Buf;
  return Trim(TextArg(Call.Args[0], Buf));
}

// Null arguments count as empty text.
Variant FnConcat(TFuncCall& Call) {
  std::string S;
  for (const Variant& A : Call.Args)
    S += A.AsString();
  return Trim(S);
}

Variant FnNewLine(TFuncCall&) {
  return "\n";
}

Variant FnIndexOf(TFuncCall& Call) {
  const int64_t Wanted = Int64Arg(Call.Args[0]);
  std::string Buf;
  const std::string_view List = TextArg(Call.Args[1], Buf);
  std::string R;
  if (Wanted < 0) return R;
  ForEachItem(List, ';', [&](std::string_view Item, int64_t Index) {
    if (Index != Wanted) return false;
    R = Item;
    return true;
  });
  return R;
}

// Items without "=" have no key.
Variant FnCaseOf(TFuncCall& Call) {
  std::string B0, B1;
  const std::string_view Key = TextArg(Call.Args[0], B0);
  const std::string_view List = TextArg(Call.Args[1], B1);
  std::string R;
  ForEachItem(List, ';', [&](std::string_view Item, int64_t) {
    const size_t Eq = Item.find('=');
    if (Eq == std::string_view::npos || !Utf8SameText(Item.substr(0, Eq), Key)) return false;
    R = Item.substr(Eq + 1);
    return true;
  });
  return R;
}

Variant FnPathLen(TFuncCall& Call) {
  std::string Buf;
  const std::string_view Path = TextArg(Call.Args[0], Buf);
  if (Path.empty()) return int64_t(0);
  return int64_t(1 + std::count(Path.begin(), Path.end(), '\\'));
}

Variant FnExtractPath(TFuncCall& Call) {
  std::string Buf;
  const std::string_view Path = TextArg(Call.Args[0], Buf);
  const int64_t Start = Int64Arg(Call.Args[1]);
  const int64_t Count = Int64Arg(Call.Args[2]);
  const int64_t Parts = Path.empty() ? 0 : 1 + std::count(Path.begin(), Path.end(), '\\');
  std::string R;
  if (Start < 1 || Count < 1 || Start > Parts || Count > Parts - Start + 1) return R;
  const int64_t Last = Start + Count - 1;
  ForEachItem(Path, '\\', [&](std::string_view Item, int64_t Index) {
    if (Index + 1 < Start) return false;
    if (Index + 1 > Start) R += '\\';
    R += Item;
    return Index + 1 == Last;
  });
  return R;
}

Variant FnRound(TFuncCall& Call) {
  return RoundTo(DoubleArg(Call.Args[0]), Int32Arg(Call.Args[1]));
}

Variant FnTrunc(TFuncCall& Call) {
  const Variant& A = Call.Args[0];
  if (A.IsInteger()) return A.GetInt();
  return TruncToInt64(DoubleArg(A));
}

// The first N decimals of X as a signed integer; the fraction is scaled by
// repeated multiplication and rounded half to even: FRAC(-2.75, 1) is -8.
Variant FnFrac(TFuncCall& Call) {
  const double X = DoubleArg(Call.Args[0]);
  const int64_t N = Int64Arg(Call.Args[1]);
  CheckRange(N, 0, 255, "an unsigned byte");
  double F = X - std::trunc(X);
  for (int64_t I = 0; I < N; ++I)
    F *= 10;
  return RoundToInt64(F);
}

Variant FnPower(TFuncCall& Call) {
  return Power(DoubleArg(Call.Args[0]), DoubleArg(Call.Args[1]));
}

Variant FnRoundTo(TFuncCall& Call) {
  const int32_t N = WidthArg(Call.Args[1], "decimal count");
  return FormatFloat(DecimalsPattern(N, false), RoundTo(DoubleArg(Call.Args[0]), N));
}

Variant FnFNumber(TFuncCall& Call) {
  const int32_t N = WidthArg(Call.Args[1], "decimal count");
  return FormatFloat(DecimalsPattern(N, true), RoundTo(DoubleArg(Call.Args[0]), N));
}

Variant FnZeros(TFuncCall& Call) {
  const int32_t N = WidthArg(Call.Args[1], "width");
  return FillZeros(DoubleArg(Call.Args[0]), N);
}

Variant FnCStr(TFuncCall& Call) {
  return Call.Args[0].AsString();
}

Variant FnCNum(TFuncCall& Call) {
  std::string Buf;
  return StrToFloat(TextArg(Call.Args[0], Buf));
}

Variant FnNull(TFuncCall&) {
  return Variant::Null();
}

// Only the chosen branch was evaluated; it is handed on without a copy.
Variant FnIIF(TFuncCall& Call) {
  return std::move(Call.Args[IIFChoice(Call.Args[0]) ? 1 : 2]);
}

Variant FnNz(TFuncCall& Call) {
  return std::move(Call.Args[Call.Args[0].IsNull() ? 1 : 0]);
}

// Null does not equal 0, so a Null number stays Null.
Variant FnIfZ(TFuncCall& Call) {
  Variant& N = Call.Args[0];
  if (!N.IsNull() && N.AsDouble() == 0) return std::move(Call.Args[1]);
  return std::move(N);
}

Variant FnIfE(TFuncCall& Call) {
  Variant& S = Call.Args[0];
  if (!S.IsNull() && S.AsString().empty()) return std::move(Call.Args[1]);
  return std::move(S);
}

Variant FnMaxV(TFuncCall& Call) {
  return Extreme(Call, TBinOp::Gt, ">");
}

Variant FnMinV(TFuncCall& Call) {
  return Extreme(Call, TBinOp::Lt, "<");
}

// Every argument has been evaluated in order; no arguments give Null.
Variant FnBlock(TFuncCall& Call) {
  if (Call.Args.empty()) return Variant::Null();
  return std::move(Call.Args.back());
}

} // namespace kx
