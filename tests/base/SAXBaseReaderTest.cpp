/*
 * Exercises the static helpers that read a tag's attribute as text, integer or truth value, or
 * just ask whether it is there. Each case goes through a real parse: AttsOf feeds a small document
 * to a reader that keeps the attributes, and the helper then looks one up by name. The tables
 * therefore pin down parser and helpers together. A missing attribute raises no error but reads as
 * an empty text, 0 or false.
 */
#include "base/SAXBaseReader.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

// Keeps the attributes of the first start tag.
class TFirstTag : public TSAXBaseReader {
public:
  // Copied inside the callback, so it is still there once Parse has returned; it stays empty if no
  // start tag was seen.
  TXmlAttributes Atts;

protected:
  void DoStartElement(const std::string&, const std::string&, const std::string&,
                      const TXmlAttributes& A) override {
    if (!FSeen) Atts = A;
    FSeen = true;
  }

private:
  bool FSeen = false;
};

TXmlAttributes AttsOf(std::string_view Xml) {
  TFirstTag R;
  R.Parse(Xml);
  return R.Atts;
}

TEST(SAXBaseReaderTest, GetStrMatchesLocalNamesIgnoringCase) {
  // A prefix does not count, so p:name answers to "name", yet the declaration xmlns:name does not.
  // Of two spellings the first in the tag wins, and &amp; comes back undecoded.
  struct {
    const char* Xml;
    const char* Name;
    const char* Expected;
  } Cases[] = {
      {"<e NAME=\"a\"/>", "name", "a"},
      {"<e name=\"a\"/>", "NaMe", "a"},
      {"<e p:name=\"a\"/>", "name", "a"},
      {"<e name=\"first\" NAME=\"second\"/>", "name", "first"},
      {"<e other=\"x\"/>", "name", ""},
      {"<e name=\"A &amp; B\"/>", "name", "A &amp; B"},
      {"<e name=\"\xD0\x98\xD0\xBC\xD1\x8F\"/>", "name", "\xD0\x98\xD0\xBC\xD1\x8F"},
      {"<e xmlns:name=\"u\"/>", "name", ""},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(TSAXBaseReader::GetStr(AttsOf(C.Xml), C.Name), C.Expected) << C.Xml;
}

TEST(SAXBaseReaderTest, GetIntReadsTheIntegerSyntaxLeniently) {
  // "$" marks hexadecimal and follows the sign, so "-$10" is -16. Eight hex digits fill the 32
  // bits, which makes $FFFFFFFF -1; a ninth digit, or a decimal outside the int32 range, gives 0.
  // Blanks, a lone "-" or "$" and the 0x form give 0 as well.
  struct {
    const char* Value;
    int32_t Expected;
  } Cases[] = {
      {"12", 12},
      {"-3", -3},
      {"+7", 7},
      {"$1F", 31},
      {"$1f", 31},
      {"-$10", -16},
      {"$FFFFFFFF", -1},
      {"$100000000", 0},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", 0},
      {"1.5", 0},
      {"abc", 0},
      {"", 0},
      {" 12", 0},
      {"12 ", 0},
      {"-", 0},
      {"$", 0},
      {"0x1F", 0},
      {"99999999999999999999", 0},
  };
  for (const auto& C : Cases) {
    std::string Xml = std::string("<e v=\"") + C.Value + "\"/>";
    EXPECT_EQ(TSAXBaseReader::GetInt(AttsOf(Xml), "v"), C.Expected) << C.Value;
  }
  EXPECT_EQ(TSAXBaseReader::GetInt(AttsOf("<e/>"), "v"), 0);
}

TEST(SAXBaseReaderTest, GetBoolIsTrueOnlyForOne) {
  // "01" is false although its number is 1: the text has to be exactly "1".
  struct {
    const char* Value;
    bool Expected;
  } Cases[] = {{"1", true},   {"0", false},  {"true", false}, {"yes", false},
               {"01", false}, {"1 ", false}, {"", false}};
  for (const auto& C : Cases) {
    std::string Xml = std::string("<e b=\"") + C.Value + "\"/>";
    EXPECT_EQ(TSAXBaseReader::GetBool(AttsOf(Xml), "B"), C.Expected) << C.Value;
  }
  EXPECT_FALSE(TSAXBaseReader::GetBool(AttsOf("<e/>"), "b"));
}

TEST(SAXBaseReaderTest, AttrExistsAlsoForEmptyValues) {
  TXmlAttributes Atts = AttsOf("<e x=\"\" Y=\"0\"/>");
  EXPECT_TRUE(TSAXBaseReader::AttrExists(Atts, "x"));
  EXPECT_TRUE(TSAXBaseReader::AttrExists(Atts, "y"));
  EXPECT_FALSE(TSAXBaseReader::AttrExists(Atts, "z"));
  // GetStr answers "" for an empty and for a missing attribute alike; only AttrExists tells the
  // two apart.
  EXPECT_EQ(TSAXBaseReader::GetStr(Atts, "x"), "");
}

} // namespace
} // namespace kx
