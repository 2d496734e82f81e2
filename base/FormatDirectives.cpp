// Pascal's Format: its directives (%s %d %u %x %p %e %f %g %n %m), their
// index, width and precision, and the platform's errors for a bad one.
#include "base/ConversionText.h"
#include "base/Exceptions.h"
#include "base/FloatTexts.h"
#include "base/SysUtils.h"

#include <string>
#include <vector>

namespace kx {

// ============================================================================
// Format
// ============================================================================

namespace {

// Widths and precisions beyond this are a faulty format, not a wish for
// megabytes of blanks.
constexpr int64_t MaxFormatWidth = 1 << 20;

class TFormatter {
public:
  TFormatter(std::string_view Fmt, const Variant* Args, size_t Count, const TFormatSettings& FS,
             const std::vector<bool>* Int32 = nullptr)
      : FFmt(Fmt), FArgs(Args), FCount(Count), FFS(FS), FInt32(Int32) {}

  std::string Run() {
    for (size_t I = 0; I < FFmt.size();) {
      const size_t Pct = FFmt.find('%', I);
      if (Pct == std::string_view::npos) {
        FOut.append(FFmt.substr(I));
        break;
      }
      FOut.append(FFmt.substr(I, Pct - I));
      I = Pct + 1;
      if (I < FFmt.size() && FFmt[I] == '%') {
        FOut += '%';
        ++I;
        continue;
      }
      Directive(I);
    }
    return std::move(FOut);
  }

private:
  // The platform's two texts: a directive it cannot read, and an argument
  // that is missing or of the wrong kind.
  [[noreturn]] void Fail() const {
    throw EConvertError("Invalid format specifier : \"" + std::string(FFmt) + "\"");
  }
  [[noreturn]] void FailArg() const {
    throw EConvertError("Invalid argument index in format \"" + std::string(FFmt) + "\"");
  }

  const Variant& NextArg() {
    if (FArgPos >= FCount) FailArg();
    return FArgs[FArgPos++];
  }

  // A number written in the directive, or "*" taking it from the arguments;
  // false (and V = 0) when neither is there. Not an optional: GCC 12 at -Os
  // takes a reassigned optional for uninitialized.
  bool ReadCount(size_t& I, int64_t& V) {
    V = 0;
    if (I < FFmt.size() && FFmt[I] == '*') {
      ++I;
      const Variant& A = NextArg();
      if (!A.IsInteger()) FailArg();
      V = A.GetInt();
      return true;
    }
    if (I >= FFmt.size() || !convtext::IsDigit(FFmt[I])) return false;
    while (I < FFmt.size() && convtext::IsDigit(FFmt[I])) {
      V = V * 10 + (FFmt[I] - '0');
      if (V > MaxFormatWidth) Fail();
      ++I;
    }
    return true;
  }

  // "%" [index ":"] ["-"] [width] ["." precision] type
  void Directive(size_t& I) {
    int64_t Width = 0;
    bool HasWidth = ReadCount(I, Width);
    bool Left = false;
    if (HasWidth && I < FFmt.size() && FFmt[I] == ':') {
      ++I;
      if (Width < 0 || uint64_t(Width) >= FCount) FailArg();
      FArgPos = size_t(Width);
      HasWidth = false;
    }
    if (!HasWidth) {
      if (I < FFmt.size() && FFmt[I] == '-') {
        Left = true;
        ++I;
      }
      ReadCount(I, Width);
    }
    // A negative width from the arguments counts by its size (checked
    // before it is negated: the most negative integer has no size).
    if (Width < -MaxFormatWidth) Fail();
    const int64_t W = Width < 0 ? -Width : Width;
    int64_t Prec = -1;
    if (I < FFmt.size() && FFmt[I] == '.') {
      ++I;
      ReadCount(I, Prec);      // none written: 0
      if (Prec < 0) Prec = -1; // a negative precision from the arguments means none
    }
    if (W > MaxFormatWidth || Prec > MaxFormatWidth) Fail();
    if (I >= FFmt.size()) Fail();
    const char Type = convtext::AsciiLower(FFmt[I++]);
    // "%5%" is a padded percent sign, as the platform writes it.
    Pad(Type == '%' ? std::string("%") : Convert(Type, int(Prec)), W, Left);
  }

  static bool IsFloatArg(const Variant& A) { return A.IsDouble() || A.IsCurrency() || A.IsDate(); }

  // The platform hands Format its floats as extended numbers, so a double
  // is written from its exact binary value (21 digits): %.2f of 2.675
  // (2.67499999999999982) gives 2,67. A currency is written from its exact
  // decimals (2,68).
  static floattext::TShownFloat FloatArg(const Variant& A) {
    if (A.IsCurrency()) return floattext::ShownCurrency(A.GetCurrency());
    return floattext::ShownDouble(A.IsDate() ? A.GetDate() : A.GetDouble(), 21);
  }

  // %s of any value prints its text, as a variant turned into a string.
  std::string ArgText(const Variant& A) const {
    switch (A.VarType()) {
    case TVarType::vtUnassigned:
    case TVarType::vtNull:
      return {};
    case TVarType::vtBoolean:
      return A.GetBool() ? "True" : "False";
    case TVarType::vtInteger:
      return IntToStr(A.GetInt());
    case TVarType::vtDouble:
      return FloatToStr(A.GetDouble(), FFS);
    case TVarType::vtCurrency:
      return CurrToStr(A.GetCurrency(), FFS);
    case TVarType::vtDate:
      return DateTimeToStr(A.GetDate(), FFS);
    case TVarType::vtString:
      return A.GetString();
    case TVarType::vtArray:
      break;
    }
    FailArg();
  }

  static std::string ZeroPad(std::string Digits, int Prec) {
    const bool Neg = !Digits.empty() && Digits[0] == '-';
    const size_t Len = Digits.size() - (Neg ? 1 : 0);
    if (Prec > 0 && Len < size_t(Prec)) Digits.insert(Neg ? 1 : 0, size_t(Prec) - Len, '0');
    return Digits;
  }

  std::string Convert(char Type, int Prec) {
    switch (Type) {
    case 's': {
      std::string T = ArgText(NextArg());
      if (Prec >= 0) T = std::string(CutChars(T, size_t(Prec)));
      return T;
    }
    case 'd':
    case 'u':
    case 'x': {
      const Variant& A = NextArg();
      if (!A.IsInteger()) FailArg();
      const int64_t V = A.GetInt();
      if (Type == 'd') return ZeroPad(IntToStr(V), Prec);
      // An Integer shows its 32 bits (-5 is FFFFFFFB); the platform writes
      // at most 16 hexadecimal digits of one, 31 of an Int64.
      const bool Int32 = FInt32 && FArgPos - 1 < FInt32->size() && (*FInt32)[FArgPos - 1];
      const uint64_t U = Int32 ? uint64_t(uint32_t(V)) : uint64_t(V);
      if (Type == 'u') return ZeroPad(std::to_string(U), Prec);
      return IntToHex(U, std::min(Prec, Int32 ? 16 : 31));
    }
    case 'p': {
      const Variant& A = NextArg();
      if (A.IsEmptyOrNull()) return IntToHex(0, 16);
      if (!A.IsInteger()) FailArg();
      return IntToHex(uint64_t(A.GetInt()), 16);
    }
    case 'e':
    case 'f':
    case 'g':
    case 'n':
    case 'm': {
      const Variant& A = NextArg();
      if (!IsFloatArg(A)) FailArg();
      if (!A.IsCurrency()) {
        std::string Special;
        if (floattext::SpecialFloatText(A.IsDate() ? A.GetDate() : A.GetDouble(), Special))
          return Special;
      }
      const floattext::TShownFloat F = FloatArg(A);
      switch (Type) {
      case 'e':
        return floattext::ShownFloatText(F, TFloatFormat::ffExponent, Prec < 0 ? 15 : Prec, 3, FFS);
      case 'f':
        return floattext::ShownFloatText(F, TFloatFormat::ffFixed, 18, Prec, FFS);
      case 'g':
        return floattext::ShownFloatText(F, TFloatFormat::ffGeneral, Prec < 0 ? 15 : Prec, 3, FFS);
      case 'n':
        return floattext::ShownFloatText(F, TFloatFormat::ffNumber, 18, Prec, FFS);
      default:
        return floattext::ShownFloatText(F, TFloatFormat::ffCurrency, 18, Prec, FFS);
      }
    }
    default:
      Fail();
    }
  }

  // The first Count characters of UTF-8 text (a cut never splits a character).
  static std::string_view CutChars(std::string_view S, size_t Count) {
    size_t Pos = 0;
    for (size_t N = 0; N < Count && Pos < S.size(); ++N) {
      ++Pos;
      while (Pos < S.size() && (static_cast<unsigned char>(S[Pos]) & 0xC0) == 0x80)
        ++Pos;
    }
    return S.substr(0, Pos);
  }

  static size_t CharCount(std::string_view S) {
    size_t N = 0;
    for (unsigned char C : S)
      if ((C & 0xC0) != 0x80) ++N;
    return N;
  }

  void Pad(const std::string& Text, int64_t Width, bool Left) {
    const size_t Chars = CharCount(Text);
    const size_t Fill = Width > 0 && size_t(Width) > Chars ? size_t(Width) - Chars : 0;
    if (!Left) FOut.append(Fill, ' ');
    FOut += Text;
    if (Left) FOut.append(Fill, ' ');
  }

  std::string_view FFmt;
  const Variant* FArgs;
  size_t FCount;
  const TFormatSettings& FFS;
  const std::vector<bool>* FInt32;
  size_t FArgPos = 0;
  std::string FOut;
};

} // namespace

std::string Format(std::string_view Fmt, std::initializer_list<Variant> Args) {
  return TFormatter(Fmt, Args.begin(), Args.size(), *DefaultFormatSettings()).Run();
}

std::string Format(std::string_view Fmt, const TVariantArray& Args) {
  return TFormatter(Fmt, Args.data(), Args.size(), *DefaultFormatSettings()).Run();
}

std::string Format(std::string_view Fmt, const TVariantArray& Args, const TFormatSettings& FS) {
  return TFormatter(Fmt, Args.data(), Args.size(), FS).Run();
}

std::string Format(std::string_view Fmt, const TVariantArray& Args,
                   const std::vector<bool>& Int32Args) {
  return TFormatter(Fmt, Args.data(), Args.size(), *DefaultFormatSettings(), &Int32Args).Run();
}

} // namespace kx
