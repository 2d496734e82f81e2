// Amounts in Russian words through TOWORDS and RURTOWORDS: group boundaries
// and their word forms, kopecks, the 12-digit limit, negative amounts and
// a server configured for another language.
#include "ExprFixture.h"

#include "base/AppSettings.h"
#include "expr/SumToWords.h"

#include <limits>

namespace kx::test {
namespace {

// Checks how amounts are spelt in two ways: as expressions run through the evaluator, and by
// calling SumToWords directly with raw Currency values. The rows of four tables share one
// parameterised body that compares the whole shown result, so a wrong word ending or a missing
// blank fails. RURTOWORDS adds the currency word and two kopeck digits, while TOWORDS gives the
// bare number. The direct tests add the ends of the Currency range and other language settings;
// the last one changes the shared setting and must put "ru" back.
class Words : public EvalTable {};

// The shown form names the kind of the value and quotes texts, which keeps a trailing blank
// visible. A raised error is shown as its message chain, so rows for values and for errors need no
// separate bodies.
TEST_P(Words, Spells) {
  EXPECT_EQ(EvalShown(GetParam().Text), GetParam().Expected) << GetParam().Text;
}

// The end of the number chooses the noun: 1, 21 and 101 take "рубль", 2 and 102 take "рубля", 5
// and 11 take "рублей". Thousands are feminine ("одна тысяча", "две тысячи"), and a group of zeros
// is left out, so 1000005 goes from the million straight to "пять". Too large an amount gives an
// empty text, even 10 to the 20th, which is beyond the range of Currency itself, but NaN raises an
// error.
INSTANTIATE_TEST_SUITE_P(
    Groups, Words,
    ::testing::Values(
        TEvalCase{"One", "RURTOWORDS(1)", "text 'один рубль 00 копеек'"},
        TEvalCase{"Two", "RURTOWORDS(2)", "text 'два рубля 00 копеек'"},
        TEvalCase{"Five", "RURTOWORDS(5)", "text 'пять рублей 00 копеек'"},
        TEvalCase{"Eleven", "RURTOWORDS(11)", "text 'одиннадцать рублей 00 копеек'"},
        TEvalCase{"TwentyOne", "RURTOWORDS(21)", "text 'двадцать один рубль 00 копеек'"},
        TEvalCase{"HundredOne", "RURTOWORDS(101)", "text 'сто один рубль 00 копеек'"},
        TEvalCase{"HundredTwo", "RURTOWORDS(102)", "text 'сто два рубля 00 копеек'"},
        TEvalCase{"ThousandOne", "RURTOWORDS(1001)", "text 'одна тысяча один рубль 00 копеек'"},
        TEvalCase{"ThousandTen", "RURTOWORDS(1010)", "text 'одна тысяча десять рублей 00 копеек'"},
        TEvalCase{"TwoThousand", "RURTOWORDS(2000)", "text 'две тысячи рублей 00 копеек'"},
        TEvalCase{"TwelveThousand", "RURTOWORDS(12000)",
                  "text 'двенадцать тысяч рублей 00 копеек'"},
        TEvalCase{"Million", "RURTOWORDS(1000000)", "text 'один миллион рублей 00 копеек'"},
        TEvalCase{"TwoMillion", "RURTOWORDS(2000000)", "text 'два миллиона рублей 00 копеек'"},
        TEvalCase{"TwentyOneMillion", "RURTOWORDS(21000000)",
                  "text 'двадцать один миллион рублей 00 копеек'"},
        TEvalCase{"MillionAndFive", "RURTOWORDS(1000005)",
                  "text 'один миллион пять рублей 00 копеек'"},
        TEvalCase{"Billion", "RURTOWORDS(1000000000)", "text 'один миллиард рублей 00 копеек'"},
        TEvalCase{"FiveBillion", "RURTOWORDS(5000000000)",
                  "text 'пять миллиардов рублей 00 копеек'"},
        TEvalCase{"BillionAndFiveThousand", "RURTOWORDS(1000005000)",
                  "text 'один миллиард пять тысяч рублей 00 копеек'"},
        TEvalCase{"LargestAmount", "RURTOWORDS(999999999999)",
                  "text 'девятьсот девяносто девять миллиардов девятьсот девяносто девять "
                  "миллионов девятьсот девяносто девять тысяч девятьсот девяносто девять рублей "
                  "00 копеек'"},
        TEvalCase{"TenToTheTwelve", "RURTOWORDS(1000000000000)", "text ''"},
        TEvalCase{"FarBeyondCurrency", "TOWORDS(POWER(10, 20))", "text ''"},
        TEvalCase{"NotANumber", "TOWORDS(POWER(-8, 1 / 3))",
                  "TOWORDS -> Value Nan is not an amount of money @1"}),
    EvalCaseName);

// Rounding to kopecks can change the rubles: 1.996 is 199.6 kopecks, which rounds to 200 and is
// spelt as two rubles. Halves go to the even kopeck, so 12.5 becomes 12 and 13.5 becomes 14.
INSTANTIATE_TEST_SUITE_P(
    Kopecks, Words,
    ::testing::Values(
        TEvalCase{"Sample", "RURTOWORDS(123.45)", "text 'сто двадцать три рубля 45 копеек'"},
        TEvalCase{"ZeroRubles", "RURTOWORDS(0.5)", "text 'Ноль рублей 50 копеек'"},
        TEvalCase{"Zero", "RURTOWORDS(0)", "text 'Ноль рублей 00 копеек'"},
        TEvalCase{"OneKopeck", "RURTOWORDS(0.01)", "text 'Ноль рублей 01 копейка'"},
        TEvalCase{"ElevenKopecks", "RURTOWORDS(0.11)", "text 'Ноль рублей 11 копеек'"},
        TEvalCase{"TwentyOneKopecks", "RURTOWORDS(1.21)", "text 'один рубль 21 копейка'"},
        TEvalCase{"TwentyTwoKopecks", "RURTOWORDS(1.22)", "text 'один рубль 22 копейки'"},
        TEvalCase{"HalfKopeckToEvenDown", "RURTOWORDS(0.125)", "text 'Ноль рублей 12 копеек'"},
        TEvalCase{"HalfKopeckToEvenUp", "RURTOWORDS(0.135)", "text 'Ноль рублей 14 копеек'"},
        TEvalCase{"RoundedKopecksCarryIntoRubles", "RURTOWORDS(1.996)",
                  "text 'два рубля 00 копеек'"}),
    EvalCaseName);

// A spelt number keeps the blank after its last word, but "Ноль" has none. Without kopecks the
// fraction is cut and not rounded, so 1.99 stays at one.
INSTANTIATE_TEST_SUITE_P(
    WithoutKopecks, Words,
    ::testing::Values(TEvalCase{"KeepsTrailingBlank", "TOWORDS(5)", "text 'пять '"},
                      TEvalCase{"Zero", "TOWORDS(0)", "text 'Ноль'"},
                      TEvalCase{"CutsTheFraction", "TOWORDS(1.99)", "text 'один '"},
                      TEvalCase{"Teens", "TOWORDS(14000)", "text 'четырнадцать тысяч '"},
                      TEvalCase{"Million", "TOWORDS(1000000)", "text 'один миллион '"}),
    EvalCaseName);

// The absolute value is spelt after "минус "; kopecks are those of the
// absolute value, not their complement.
INSTANTIATE_TEST_SUITE_P(
    Negative, Words,
    ::testing::Values(
        TEvalCase{"OnlyKopecks", "RURTOWORDS(-0.25)", "text 'минус ноль рублей 25 копеек'"},
        TEvalCase{"RublesAndKopecks", "RURTOWORDS(-5.5)", "text 'минус пять рублей 50 копеек'"},
        TEvalCase{"AllSpeltIsZero", "RURTOWORDS(-0.001)", "text 'Ноль рублей 00 копеек'"},
        TEvalCase{"ZeroWithoutKopecks", "TOWORDS(-0.3)", "text 'Ноль'"},
        TEvalCase{"WithoutKopecks", "TOWORDS(-21)", "text 'минус двадцать один '"},
        TEvalCase{"BeyondTheLimit", "TOWORDS(-1000000000000)", "text ''"}),
    EvalCaseName);

TEST(SumToWords, CurrencyExtremes) {
  // Currency counts ten-thousandths in an int64_t. The absolute value of this minimum is one more
  // than the type can hold, so a plain negation would overflow.
  const Currency Min{std::numeric_limits<int64_t>::min()};
  const Currency Max{std::numeric_limits<int64_t>::max()};
  EXPECT_EQ(SumToWords(Min, true), "");
  EXPECT_EQ(SumToWords(Max, false), "");
  // Below the limit as stored, but rounding to kopecks carries it to 1000000000000, which has 13
  // digits.
  EXPECT_EQ(SumToWords(Currency{9999999999999999}, true), ""); // 999 999 999 999.9999
  EXPECT_EQ(SumToWords(Currency{-10000}, true), "минус один рубль 00 копеек");
}

TEST(SumToWords, OtherLanguageIsUnsupported) {
  AppSettings().Language = "en";
  const std::string Rur = SumToWords(Currency{1234500}, true);
  // This amount gives an empty text under "ru", so "Unsupported" here shows that the language
  // decides before the size does.
  const std::string Big = SumToWords(1e20, false);
  // The language code is compared with its case: "RU" is not taken for "ru".
  AppSettings().Language = "RU";
  const std::string Upper = SumToWords(Currency{10000}, false);
  // Restored before the checks, so that tests run later in this process spell in Russian again.
  AppSettings().Language = "ru";
  EXPECT_EQ(Rur, "Unsupported");
  EXPECT_EQ(Big, "Unsupported");
  EXPECT_EQ(Upper, "Unsupported");
}

} // namespace
} // namespace kx::test
