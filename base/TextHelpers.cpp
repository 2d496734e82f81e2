// Escaping, splitting, conversion and rounding helpers.
#include "base/TextHelpers.h"

#include "base/Exceptions.h"
#include "base/FormatSettings.h"
#include "base/StringList.h"
#include "base/SysUtils.h"
#include "base/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <istream>
#include <mutex>
#include <openssl/rand.h>

namespace kx {

namespace {

// Each pair runs over the whole result of the pair before it, so a later pair also sees text that
// an earlier one put in. The order of Pairs is therefore part of the result.
std::string ReplaceSeq(std::string S,
                       std::initializer_list<std::pair<std::string_view, std::string_view>> Pairs) {
  for (const auto& P : Pairs)
    S = StringReplaceAll(S, P.first, P.second);
  return S;
}

std::mutex HookLock;
TScriptErrorTextHook ScriptErrorTextHook;

} // namespace

std::string StrToXml(std::string_view S) {
  // "&" must come first: after "<" had become "&lt;", it would turn that into "&amp;lt;".
  return ReplaceSeq(std::string(S),
                    {{"&", "&amp;"}, {"\"", "&quot;"}, {"<", "&lt;"}, {">", "&gt;"}});
}

std::string XmlToStr(std::string_view S) {
  // "&amp;" goes first (so "&amp;lt;" gives "<"), and the misspelt "&gr;"
  // is accepted: stored designs contain both.
  return ReplaceSeq(
      std::string(S),
      {{"&amp;", "&"}, {"&quot;", "\""}, {"&lt;", "<"}, {"&gr;", ">"}, {"&gt;", ">"}});
}

std::string StrToXmlKeepEntities(std::string_view S) {
  // Entities already in S are hidden behind "#", where the "&" replacement of StrToXml can't touch
  // them: "&lt; & <" gives "#lt; &amp; &lt;".
  return StrToXml(
      ReplaceSeq(std::string(S),
                 {{"&amp;", "#amp;"}, {"&quot;", "#quot;"}, {"&lt;", "#lt;"}, {"&gt;", "#gt;"}}));
}

std::string XmlToStrKeepEntities(std::string_view S) {
  // Decoding comes first. Were the "#" forms restored before it, XmlToStr would decode them as
  // well and "#lt;" would end as "<" instead of "&lt;".
  return ReplaceSeq(XmlToStr(S),
                    {{"#amp;", "&amp;"}, {"#quot;", "&quot;"}, {"#lt;", "&lt;"}, {"#gt;", "&gt;"}});
}

std::string NewLineToBr(std::string_view S) {
  return StringReplaceAll(S, "\n", "<br>");
}

std::string EscapeSQuotes(std::string_view S) {
  return StringReplaceAll(S, "'", "''");
}

std::string UnescapeSemicolon(std::string_view S) {
  return StringReplaceAll(S, "#59", ";");
}

std::string UnescapeListValue(std::string_view S) {
  return ReplaceSeq(std::string(S), {{"&00A6", "|"}, {"&003B", ";"}});
}

std::string StrToHtml(std::string_view S, bool Br, bool NbSp) {
  // Must stop at just the characters the switch below handles: its default branch takes whatever
  // is left for a line feed.
  auto Changes = [&](char C) {
    switch (C) {
    case '&':
    case '"':
    case '<':
    case '>':
      return true;
    case ' ':
      return NbSp;
    case '\r':
    case '\n':
      return Br;
    default:
      return false;
    }
  };
  std::string R;
  R.reserve(S.size() + S.size() / 8);
  size_t I = 0;
  while (I < S.size()) {
    // A run of characters that stay as they are is copied at once.
    size_t Run = I;
    while (Run < S.size() && !Changes(S[Run]))
      ++Run;
    R.append(S.data() + I, Run - I);
    if (Run == S.size()) break;
    I = Run;
    switch (S[I]) {
    case '&':
      R += "&amp;";
      break;
    case '"':
      R += "&quot;";
      break;
    case '<':
      R += "&lt;";
      break;
    case '>':
      R += "&gt;";
      break;
    case ' ':
      R += "&nbsp;";
      break;
    case '\r':
      // Each CR is a break; a LF right after the last one belongs to it.
      while (I < S.size() && S[I] == '\r') {
        R += "<br>";
        ++I;
      }
      if (I < S.size() && S[I] == '\n') ++I;
      continue;
    default: // '\n'
      R += "<br>";
      break;
    }
    ++I;
  }
  return R;
}

std::string StrToPageText(std::string_view S, bool Br) {
  std::string H = StrToHtml(S, Br);
  // Most texts hold no bracket: they are returned as escaped, not copied again.
  if (H.find('[') == std::string::npos) return H;
  // Comes after the escaping, which would otherwise turn "&#91;" into "&amp;#91;".
  return StringReplaceAll(H, "[", "&#91;");
}

std::string DecodeURLElement(std::string_view S) {
  auto Hex = [](char C) -> int {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    return -1;
  };
  std::string R;
  R.reserve(S.size());
  for (size_t I = 0; I < S.size(); ++I) {
    if (S[I] != '%') {
      R += S[I];
      continue;
    }
    if (I + 2 >= S.size()) continue; // a "%" without two characters after it is dropped
    int H = Hex(S[I + 1]), L = Hex(S[I + 2]);
    // Just the "%" is lost; the loop reads on with the character after it, so "%zz" gives "zz".
    if (H < 0 || L < 0) continue;
    R += char(H * 16 + L);
    I += 2;
  }
  return R;
}

void SetScriptErrorTextHook(TScriptErrorTextHook Hook) {
  std::lock_guard<std::mutex> G(HookLock);
  ScriptErrorTextHook = std::move(Hook);
}

std::optional<std::string> ScriptErrorText(const std::exception& E) {
  TScriptErrorTextHook Hook;
  {
    std::lock_guard<std::mutex> G(HookLock);
    // The hook is copied and then called without the lock, so a hook that itself calls
    // SetScriptErrorTextHook does not block on a mutex this thread holds.
    Hook = ScriptErrorTextHook;
  }
  if (!Hook) return std::nullopt;
  return Hook(E);
}

std::string FormatMessage(const TResourceString& Message, const TVariantArray& Args) {
  try {
    return Format(Message.Text(), Args);
  } catch (const std::exception&) {
    return Format(Message.Default(), Args);
  }
}

std::string GetExceptionText(const std::exception& E) {
  // The page is HTML: script texts and messages may quote user input.
  if (std::optional<std::string> T = ScriptErrorText(E)) return NewLineToBr(StrToHtml(*T));
  // Escaping comes before NewLineToBr, or the "<br>" tags would be escaped too. With the default
  // text, "a<b" gives "a&lt;b<br><br>Exception class: " and the class name.
  return NewLineToBr(FormatMessage(
      rsexceptionmsg, {Variant(StrToHtml(E.what()) + "\n\n"), Variant(ExceptionClassName(E))}));
}

void SplitString(std::string_view S, std::string_view Delim, TStringList& List) {
  // List is emptied before S is read, so S must not view text that List holds.
  List.Clear();
  if (S.empty()) return;
  if (Delim.empty()) {
    List.Add(S);
    return;
  }
  size_t Start = 0;
  for (;;) {
    size_t P = S.find(Delim, Start);
    if (P == std::string_view::npos) break;
    List.Add(S.substr(Start, P - Start));
    Start = P + Delim.size();
  }
  // Runs even when nothing is left: "a,,b," split at "," gives "a", "", "b" and "".
  List.Add(S.substr(Start));
}

void SplitTrailingNumber(std::string_view S, std::string& Prefix, int32_t& N) {
  size_t J = S.size();
  // Stops at the first character even when it is a digit: "123" gives "1" and 23, "a007" gives "a"
  // and 7.
  while (J > 1 && S[J - 1] >= '0' && S[J - 1] <= '9')
    --J;
  Prefix = std::string(S.substr(0, J));
  N = 0;
  std::string_view Digits = S.substr(J);
  if (Digits.empty()) return;
  int32_t V = 0;
  auto Res = std::from_chars(Digits.data(), Digits.data() + Digits.size(), V);
  if (Res.ec == std::errc() && Res.ptr == Digits.data() + Digits.size()) N = V;
}

std::string Bool2Str(bool B) {
  return B ? "1" : "0";
}

bool Str2Bool(std::string_view S) {
  return S == "1";
}

bool TryTextToFloat(std::string_view S, double& V) {
  TFormatSettingsPtr FS = DefaultFormatSettings();
  std::string T(S);
  if (size_t P = T.find(' '); P != std::string::npos) T[P] = FS->DecimalSeparator;
  return TryStrToFloat(T, V, *FS);
}

bool TryTextToDate(std::string_view S, TDateTime& V) {
  TFormatSettingsPtr FS = DefaultFormatSettings();
  std::string T(S);
  for (char& C : T)
    if (C == ' ') C = FS->DateSeparator;
  return TryStrToDate(T, V, *FS);
}

bool TryTextToTime(std::string_view S, TDateTime& V) {
  TFormatSettingsPtr FS = DefaultFormatSettings();
  std::string T(S);
  for (char& C : T)
    if (C == ' ') C = FS->TimeSeparator;
  return TryStrToTime(T, V, *FS);
}

double RoundTo(double Value, int Digits) {
  Digits = std::clamp(Digits, -37, 37);
  double R;
  if (Digits >= 0) {
    // The added Value * 2E-16 tips exact decimal halves (2.675 is stored as
    // 2.67499...) away from zero, as users expect of money.
    long double P = std::pow(10.0L, -Digits);
    // In the default rounding mode nearbyint sends halves to the even neighbour, so Q has to lie
    // just past the half. For 2.675 and Digits 2, P is 0.01 and Q comes out slightly above 267.5,
    // which rounds to 268 and gives 2.68; the bare value would give 267.
    long double Q =
        (static_cast<long double>(Value) + static_cast<long double>(Value) * 2E-16L) / P;
    R = static_cast<double>(std::nearbyint(Q) * P);
  } else {
    double D = std::pow(10.0, -Digits);
    double Q = Value / D + Value * 2E-16;
    R = std::nearbyint(Q) * D;
  }
  // Negative zero equals 0 and is swapped for plain zero, as when -0.001 is rounded to two
  // decimals.
  return R == 0 ? 0.0 : R;
}

std::string FillZeros(double E, int N) {
  if (!std::isfinite(E)) throw EConvertError("FillZeros: invalid number");
  // Must happen before to_chars, which rounds at precision 0: 2.7 would give "3".
  double T = std::trunc(E);
  if (T == 0) T = 0; // no "-0"
  // The largest double has 309 digits before the point, so with a sign it fits and Res.ec needs no
  // test.
  char Buf[400];
  auto Res = std::to_chars(Buf, Buf + sizeof(Buf), T, std::chars_format::fixed, 0);
  std::string S(Buf, Res.ptr);
  // Pads but does not cut: 7.9 with N 3 gives "007", -5 with N 4 gives "00-5".
  if (N > int(S.size())) S.insert(0, size_t(N) - S.size(), '0');
  return S;
}

bool IIFChoice(const Variant& Cond) {
  if (Cond.IsNull()) throw Exception(rsiifnulldetect.Text());
  if (!Cond.IsBoolean()) throw Exception(rsiifparamnotlogic.Text());
  return Cond.GetBool();
}

Variant IIF(const Variant& Cond, const Variant& V1, const Variant& V2) {
  return IIFChoice(Cond) ? V1 : V2;
}

std::string CreateGUIDString() {
  unsigned char B[16];
  if (RAND_bytes(B, sizeof(B)) != 1) throw Exception("CreateGUIDString: no random data");
  B[6] = (B[6] & 0x0F) | 0x40; // version 4 (random)
  B[8] = (B[8] & 0x3F) | 0x80; // RFC 4122 variant
  static const char Hex[] = "0123456789ABCDEF";
  std::string R;
  R.reserve(36);
  for (int I = 0; I < 16; ++I) {
    // Dashes before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits; 32 digits and 4
    // dashes fill the 36 reserved.
    if (I == 4 || I == 6 || I == 8 || I == 10) R += '-';
    R += Hex[B[I] >> 4];
    R += Hex[B[I] & 15];
  }
  return R;
}

void SkipBOM(std::istream& Stream) {
  std::streampos Pos = Stream.tellg();
  if (Pos != std::streampos(0)) return;
  Stream.seekg(0, std::ios::end);
  std::streamoff Size = Stream.tellg();
  Stream.seekg(0, std::ios::beg);
  if (Size <= 3) return;
  char B[4];
  Stream.read(B, 4);
  bool Bom = Stream.gcount() >= 3 && static_cast<unsigned char>(B[0]) == 0xEF &&
             static_cast<unsigned char>(B[1]) == 0xBB && static_cast<unsigned char>(B[2]) == 0xBF;
  // A seekg does nothing on a stream whose fail bit is set, so flags left by the read are cleared
  // first.
  Stream.clear();
  Stream.seekg(Bom ? 3 : 0, std::ios::beg);
}

} // namespace kx
