/*
 * Checks the helpers that build number patterns, SQL date literals, version texts and JSON texts.
 * Display texts follow the format settings, while SQL and JSON must come out the same whatever
 * separators are set, so those tests run with the server formats in place. The JSON part goes from
 * single values, quoted strings and floats, to TJsonWriter, which adds the separators and refuses
 * calls in a wrong order.
 */
#include "base/Formats.h"
#include "ServerFormats.h"

#include "base/DateUtils.h"
#include "base/Exceptions.h"
#include "base/FormatSettings.h"
#include "base/Json.h"
#include "base/JsonTree.h"
#include "base/SysUtils.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace kx {
namespace {

// Group puts the "," in front, and Pad chooses "0", which always shows a decimal, over "#", which
// drops trailing zeros. A precision of zero or less leaves out the decimal point too, so -1 gives
// "0".
TEST(Formats, MakeNumberFormat) {
  struct Case {
    int Precision;
    bool Group, Pad;
    const char* Out;
  } Cases[] = {
      {2, true, true, ",0.00"}, {3, false, false, "0.###"}, {0, true, false, ",0"},
      {0, false, true, "0"},    {1, false, false, "0.#"},   {-1, false, true, "0"},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(MakeNumberFormat(C.Precision, C.Group, C.Pad), C.Out);
  // A stored precision far beyond what a number can show gives the largest
  // pattern the report designs allow (30 decimals), not megabytes of pattern.
  EXPECT_EQ(MakeNumberFormat(1000000, false, true), "0." + std::string(30, '0'));
  // This is the largest int, so adding to it before limiting it would overflow.
  EXPECT_EQ(MakeNumberFormat(2147483647, true, false), ",0." + std::string(30, '#'));
}

TEST(Formats, ServerFormatsGroupWithABlank) {
  test::TServerFormats Formats;
  EXPECT_EQ(FormatFloat(MakeNumberFormat(2, true, true), 1234567.5), "1 234 567,50");
  EXPECT_EQ(FormatFloat(",0.0", 1234.5), "1 234,5");
  EXPECT_EQ(FloatToStr(1234.5), "1234,5");
  EXPECT_EQ(DateToStr(EncodeDate(2025, 1, 5)), "05.01.2025");
}

// The year is filled up to four digits, and a time literal drops the date but keeps the
// milliseconds.
TEST(Formats, SqlLiteralsIgnoreTheSettings) {
  test::TServerFormats Formats;
  EXPECT_EQ(DateToSqlStr(EncodeDate(2024, 3, 5)), "2024-03-05");
  EXPECT_EQ(DateToSqlStr(EncodeDate(987, 12, 31)), "0987-12-31");
  EXPECT_EQ(TimeToSqlStr(EncodeTime(13, 5, 0, 0)), "13:05:00.000");
  EXPECT_EQ(TimeToSqlStr(EncodeDateTime(2024, 1, 1, 23, 59, 59, 999)), "23:59:59.999");
}

// The date is dropped and the time is cut, not rounded: 13:47:59.5 becomes 13:47 with ttHHMM, not
// 13:48.
TEST(Formats, TruncTimeToFormat) {
  TDateTime V = EncodeDateTime(2024, 5, 14, 13, 47, 59, 500);
  struct Case {
    TkxTimeFormat F;
    TDateTime Out;
  } Cases[] = {
      {ttHH, EncodeTime(13, 0, 0, 0)},
      {ttHHMM, EncodeTime(13, 47, 0, 0)},
      {ttHHMMSS, EncodeTime(13, 47, 59, 0)},
  };
  // Times are fractions of a day, so 1e-9 is less than a tenth of a millisecond.
  for (const Case& C : Cases)
    EXPECT_NEAR(TruncTimeToFormat(C.F, V), C.Out, 1e-9) << C.F;
}

TEST(Formats, SecondsSince1990) {
  EXPECT_EQ(SecondsSince1990At(EncodeDateTime(1990, 1, 1, 0, 1, 5, 0)), 65);
  EXPECT_EQ(SecondsSince1990At(EncodeDate(1990, 1, 2)), 86400);
  EXPECT_GT(SecondsSince1990(), SecondsSince1990At(EncodeDate(2024, 1, 1)));
}

// Both must name the same day; the version has a two-digit year and no leading zero in the month.
TEST(Formats, BuildDateAndVersion) {
  EXPECT_DOUBLE_EQ(GetBuildDate(), EncodeDate(2024, 5, 14));
  EXPECT_EQ(GetVersionText(), "24.5.14");
}

TEST(Formats, JsonErrorKeepsMemberOrderAndEscapes) {
  std::string J = JsonError(9, "say \"hi\"\nnow");
  EXPECT_EQ(J, "{ \"code\" : 9, \"error\" : \"say \\\"hi\\\"\\nnow\" }");
  auto Parsed = nlohmann::json::parse(J);
  EXPECT_EQ(Parsed["code"], 9);
  EXPECT_EQ(Parsed["error"], "say \"hi\"\nnow");
  // The parsed object sorts its members by name, so their order can only be seen in the text.
  EXPECT_LT(J.find("\"code\""), J.find("\"error\""));
}

// Members stay in the order given, here b, a, t, n. A double gets the long exponent form and an
// integer plain digits.
TEST(Formats, JsonObjectText) {
  EXPECT_EQ(JsonObjectText({}), "{}");
  EXPECT_EQ(JsonObjectText({{"b", true}, {"a", 1.5}, {"t", "x"}, {"n", int64_t(-7)}}),
            "{ \"b\" : true, \"a\" : 1.5000000000000000E+000, \"t\" : \"x\", \"n\" : -7 }");
}

// A byte that is not valid UTF-8 becomes U+FFFD, the bytes EF BF BD, and the text after it is
// kept. The literal "\xFF" is split from "a" because the compiler would otherwise read the "a" as
// another hexadecimal digit.
TEST(Json, QuoteGivesValidJsonForAnyBytes) {
  struct Case {
    std::string In, Out;
  } Cases[] = {
      {"a\\b/c", "\"a\\\\b/c\""},
      {std::string("\x01\t\r", 3), "\"\\u0001\\t\\r\""},
      {"Жук", "\"Жук\""},
      {"\xFF"
       "a",
       "\"\xEF\xBF\xBD"
       "a\""},
      {"\xD0", "\"\xEF\xBF\xBD\""}, // a cut multi-byte character
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(JsonQuote(C.In), C.Out);
    EXPECT_TRUE(nlohmann::json::accept(JsonQuote(C.In))) << C.In;
  }
}

TEST(Json, FloatTexts) {
  test::TServerFormats Formats; // the "," separator must not leak in
  struct Case {
    double V;
    const char* Plain;
    const char* Library;
  } Cases[] = {
      {1, "1.0", "1.0000000000000000E+000"},
      {0.1, "0.1", "1.0000000000000001E-001"},
      {2.5, "2.5", "2.5000000000000000E+000"},
      {-3, "-3.0", "-3.0000000000000000E+000"},
      {1e20, "1E20", "1.0000000000000000E+020"},
      {1234567.25, "1234567.25", "1.2345672500000000E+006"},
  };
  for (const Case& C : Cases) {
    TJSONFloatNumberEx F(C.V);
    EXPECT_EQ(F.GetAsString(), C.Library);
    // The library form is the default; the switch can be set on an existing number and changes
    // only its text.
    F.PlainFloat = true;
    EXPECT_EQ(F.GetAsString(), C.Plain);
  }
  // JSON has no NaN or infinity, so both forms write null.
  EXPECT_EQ(JsonFloatText(std::numeric_limits<double>::quiet_NaN(), true), "null");
  EXPECT_EQ(JsonFloatText(INFINITY, false), "null");
}

TEST(Json, WriterStructure) {
  TJsonWriter W;
  W.BeginObject().Key("a").BeginArray().Int(1).Float(2, true).EndArray();
  W.Key("o").BeginObject().EndObject().Key("n").Null().EndObject();
  EXPECT_EQ(W.Text(), "{ \"a\" : [1, 2.0], \"o\" : {}, \"n\" : null }");
  TJsonWriter C(TJsonWriter::jsCompact);
  C.BeginArray().String("x").BeginObject().Key("k").Bool(false).EndObject().EndArray();
  EXPECT_EQ(C.Text(), "[\"x\",{\"k\":false}]");
  // Inside an object a value needs a key first, and an open object cannot be closed as an array.
  TJsonWriter Bad;
  Bad.BeginObject();
  EXPECT_THROW(Bad.Int(1), Exception);
  EXPECT_THROW(Bad.EndArray(), Exception);
}

} // namespace
} // namespace kx
