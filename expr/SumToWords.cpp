#include "expr/SumToWords.h"

#include "base/AppSettings.h"
#include "base/Exceptions.h"

#include <cmath>
#include <cstdint>

namespace kx {

namespace {

constexpr const char* Hundreds[9] = {"сто ",       "двести ",    "триста ",
                                     "четыреста ", "пятьсот ",   "шестьсот ",
                                     "семьсот ",   "восемьсот ", "девятьсот "};
constexpr const char* Tens[8] = {"двадцать ",   "тридцать ",  "сорок ",       "пятьдесят ",
                                 "шестьдесят ", "семьдесят ", "восемьдесят ", "девяносто "};
constexpr const char* Teens[10] = {"десять ",       "одиннадцать ", "двенадцать ",  "тринадцать ",
                                   "четырнадцать ", "пятнадцать ",  "шестнадцать ", "семнадцать ",
                                   "восемнадцать ", "девятнадцать "};
constexpr const char* UnitsMale[9] = {"один ",  "два ",  "три ",    "четыре ", "пять ",
                                      "шесть ", "семь ", "восемь ", "девять "};
constexpr const char* UnitsFemale[9] = {"одна ",  "две ",  "три ",    "четыре ", "пять ",
                                        "шесть ", "семь ", "восемь ", "девять "};
// Forms 1 (after 1), 2 (after 2 to 4) and 3 (after 0, 5 to 9 and 10 to 19).
constexpr const char* Billions[3] = {"миллиард ", "миллиарда ", "миллиардов "};
constexpr const char* Millions[3] = {"миллион ", "миллиона ", "миллионов "};
constexpr const char* Thousands[3] = {"тысяча ", "тысячи ", "тысяч "};
constexpr const char* RubleWords[3] = {"рубль", "рубля", "рублей"};
constexpr const char* KopeckWords[3] = {"копейка", "копейки", "копеек"};

constexpr uint64_t MaxRubles = 999999999999; // 12 digits

// Spells the digits left to right; Left counts the digits not yet spelt, so
// its value names the position (3, 6, 9, 12 hundreds; 2, 5, 8, 11 tens; 1,
// 4, 7, 10 units).
class TSpeller {
public:
  explicit TSpeller(uint64_t N) : FDigits(std::to_string(N)), FLeft(int(FDigits.size())) {}

  // The rubles part without the currency word; RubleForm() then gives the
  // form of the ruble word.
  std::string Spell() {
    Group(10, Billions);
    Group(7, Millions);
    Group(4, Thousands);
    Triad(0);
    return std::move(FText);
  }
  int RubleForm() const { return FRubleForm; }

private:
  // A group ending at position Low + 1 (its units digit): leading zeros are
  // skipped first, and the group is spelt with its word only when some digit
  // of it is left.
  void Group(int Low, const char* const (&Words)[3]) {
    while (FLeft > 0 && Digit() == 0)
      Next(1);
    if (FLeft < Low || FLeft > Low + 2) return;
    Triad(Low - 1);
    FText += Words[FGroupForm - 1];
  }

  // Spells digits while more than Stop are left.
  void Triad(int Stop) {
    while (FLeft > Stop) {
      const int D = Digit();
      switch (FLeft % 3) {
      case 0: // hundreds
        FGroupForm = FRubleForm = 3;
        if (D > 0) FText += Hundreds[D - 1];
        Next(1);
        break;
      case 2: // tens; a 1 takes the units digit with it
        FGroupForm = FRubleForm = 3;
        if (D == 1) {
          FText += Teens[FDigits[FPos + 1] - '0'];
          Next(2);
        } else {
          if (D >= 2) FText += Tens[D - 2];
          Next(1);
        }
        break;
      default: // units; the thousands take the feminine numerals
        FGroupForm = D == 1 ? 1 : D >= 2 && D <= 4 ? 2 : 3;
        if (D > 0) FText += (FLeft == 4 ? UnitsFemale : UnitsMale)[D - 1];
        FRubleForm = FLeft == 7 || FLeft == 10 ? 3 : FGroupForm;
        Next(1);
        break;
      }
    }
  }

  int Digit() const { return FDigits[FPos] - '0'; }
  void Next(int N) {
    FPos += size_t(N);
    FLeft -= N;
  }

  std::string FDigits;
  int FLeft;
  size_t FPos = 0;
  int FGroupForm = 3;
  int FRubleForm = 3;
  std::string FText;
};

} // namespace

std::string SumToWords(Currency Value, bool WithKopecks) {
  if (AppSettings().Language != "ru") return "Unsupported";
  const bool Negative = Value.Scaled < 0;
  const uint64_t Abs = Negative ? 0 - uint64_t(Value.Scaled) : uint64_t(Value.Scaled);
  uint64_t Rubles = Abs / uint64_t(Currency::Scale);
  int Kop = 0;
  if (WithKopecks) {
    // Kopecks round half to even; 99.5 of them and more carry into the
    // rubles (1.996 is two rubles, not one ruble and 00 kopecks).
    const uint64_t Rest = Abs % uint64_t(Currency::Scale);
    Kop = int(Rest / 100);
    const uint64_t Below = Rest % 100;
    if (Below > 50 || (Below == 50 && Kop % 2 == 1)) ++Kop;
    if (Kop == 100) {
      Kop = 0;
      ++Rubles;
    }
  }
  if (Rubles > MaxRubles) return {};

  std::string S;
  int RubleForm = 3;
  if (Rubles == 0) {
    S = WithKopecks ? "Ноль рублей" : "Ноль";
  } else {
    TSpeller Sp(Rubles);
    S = Sp.Spell();
    RubleForm = Sp.RubleForm();
    if (WithKopecks) S += RubleWords[RubleForm - 1];
  }
  if (WithKopecks) {
    const char Tens = char('0' + Kop / 10), Units = char('0' + Kop % 10);
    const int Form = Tens == '1' ? 3 : Units == '1' ? 1 : Units >= '2' && Units <= '4' ? 2 : 3;
    S += ' ';
    S += Tens;
    S += Units;
    S += ' ';
    S += KopeckWords[Form - 1];
  }
  if (Negative && (Rubles != 0 || Kop != 0)) {
    // "Ноль" loses its capital after the sign.
    if (Rubles == 0) S.replace(0, std::string_view("Н").size(), "н");
    S.insert(0, "минус ");
  }
  return S;
}

std::string SumToWords(double Value, bool WithKopecks) {
  if (AppSettings().Language != "ru") return "Unsupported";
  if (std::isnan(Value)) throw EConvertError("Value Nan is not an amount of money");
  if (std::fabs(Value) >= 1e12) return {};
  return SumToWords(Currency::FromDouble(Value), WithKopecks);
}

} // namespace kx
