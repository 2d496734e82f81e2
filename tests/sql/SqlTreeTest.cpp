/*
 * Checks the helpers that turn an SQL tree into text, and the list that owns the tree's elements.
 * The printing tests compare exact strings, mostly from tables of input and expected output, so a
 * changed space or line break fails them. The list tests fill a TSQLElementList with probe
 * elements whose output shows the indent they received and whose destructor bumps a counter owned
 * by the test.
 */
#include "sql/SqlTree.h"

#include "base/CompilerQuirks.h"
#include "base/Exceptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kx {
namespace {

using enum TSQLFormatOption;

// The active delimiter is doubled inside the text, while the other quote character passes through
// unchanged. Two single quotes therefore become six: each is doubled, giving four, and the
// enclosing pair adds two.
TEST(SqlTreePrinting, QuoteSQLString) {
  struct {
    std::string Text;
    TSQLFormatOptions Options;
    std::string Expected;
  } Cases[] = {
      {"O'Neil", {}, "'O''Neil'"},
      {"O'Neil", {sfoDoubleQuotes}, "\"O'Neil\""},
      {"say \"hi\"", {}, "'say \"hi\"'"},
      {"say \"hi\"", {sfoDoubleQuotes}, "\"say \"\"hi\"\"\""},
      {"", {}, "''"},
      {"''", {}, "''''''"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(QuoteSQLString(C.Text, C.Options), C.Expected) << C.Text;
}

TEST(SqlTreePrinting, FormatKeyword) {
  EXPECT_EQ(FormatKeyword("ORDER BY", {}), "ORDER BY");
  EXPECT_EQ(FormatKeyword("ORDER BY", {sfoLowercaseKeyword}), "order by");
  // Only ASCII letters are lowercased: B changes, while the non-ASCII letters keep their case.
  EXPECT_EQ(FormatKeyword("ÄB Ж", {sfoLowercaseKeyword}), "Äb Ж");
}

TEST(SqlTreePrinting, ListSeparator) {
  EXPECT_EQ(ListSeparator({}), " , ");
  EXPECT_EQ(ListSeparator({sfoListNoSpaceBeforeComma}), ", ");
  EXPECT_EQ(ListSeparator({sfoListNoSpaceAfterComma}), " ,");
  EXPECT_EQ(ListSeparator({sfoListNoSpaceBeforeComma, sfoListNoSpaceAfterComma}), ",");
}

// Indenting items matters only with one item per line; otherwise prefix and indent stay empty and
// zero.
TEST(SqlTreePrinting, LineBreakSeparators) {
  struct {
    bool OnePerLine, IndentItems;
    std::string Separator, Prefix;
    int Indent;
  } Cases[] = {
      {false, false, ", ", "", 0},
      {false, true, ", ", "", 0},
      {true, false, ",\n", "", 0},
      {true, true, ",\n", "  ", 2},
  };
  for (const auto& C : Cases) {
    auto S = LineBreakSeparators(C.OnePerLine, C.IndentItems);
    EXPECT_EQ(S.Separator, C.Separator);
    EXPECT_EQ(S.Prefix, C.Prefix);
    EXPECT_EQ(S.Indent, C.Indent);
  }
}

// Outside quotes, CRLF and lone CR become LF, one trailing break is dropped, and blank lines still
// get the two spaces. A doubled quote does not end the quoted text, so the breaks after it are
// also kept as they are.
TEST(SqlTreePrinting, IndentLines) {
  struct {
    std::string Text, Expected;
  } Cases[] = {
      {"", ""},
      {"A", "  A"},
      {"A\nB", "  A\n  B"},
      {"A\r\nB\rC", "  A\n  B\n  C"},
      {"A\n", "  A"},
      {"A\n\nB", "  A\n  \n  B"},
      {"\nB", "  \n  B"},
      // Line breaks of quoted text belong to its value.
      {"X = 'a\nb'\nY", "  X = 'a\nb'\n  Y"},
      {"X = 'it''s\r\n'\n\"A\nB\" = 1", "  X = 'it''s\r\n'\n  \"A\nB\" = 1"},
      {"'\n''\n'\nZ", "  '\n''\n'\n  Z"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(IndentLines(C.Text), C.Expected) << C.Text;
}

// An element that prints a fixed text and counts its destructions.
class TProbe final : public TSQLElement {
public:
  TProbe(std::string Text, int* Freed)
      : TSQLElement(nullptr), FText(std::move(Text)), FFreed(Freed) {}
  ~TProbe() override { ++*FFreed; }
  // A nonzero indent is appended as "@2", for example, which makes the value passed down visible
  // in the result.
  std::string PrintSQL(TSQLFormatOptions, int Indent) const override {
    KX_GCC12_NO_FALSE_RESTRICT_BEGIN
    return FText + (Indent ? "@" + std::to_string(Indent) : "");
    KX_GCC12_NO_FALSE_RESTRICT_END
  }

private:
  std::string FText;
  int* FFreed;
};

TEST(SqlElementList, OwnsItsElements) {
  // Declared outside the inner scope so the counter outlives the list, whose destructor frees "d"
  // and brings the count from 3 to 4.
  int Freed = 0;
  {
    TSQLElementList L;
    EXPECT_TRUE(L.Empty());
    TProbe* A = L.Add(std::make_unique<TProbe>("a", &Freed));
    L.Add(std::make_unique<TProbe>("b", &Freed));
    EXPECT_EQ(L.Count(), 2);
    EXPECT_EQ(L.Elements(0), A);
    // Writing through Elements frees the element it replaces.
    L.SetElements(1, std::make_unique<TProbe>("c", &Freed));
    EXPECT_EQ(Freed, 1);
    EXPECT_EQ(PrintSQLList(&L, ";", {}, 0), "a;c");
    L.Clear();
    EXPECT_EQ(Freed, 3);
    L.Add(std::make_unique<TProbe>("d", &Freed));
  }
  EXPECT_EQ(Freed, 4);
}

TEST(SqlElementList, IndexOutOfRangeRaises) {
  TSQLElementList L;
  EXPECT_THROW(L.Elements(0), EListError);
  EXPECT_THROW(L.Elements(-1), EListError);
  EXPECT_THROW(L.SetElements(0, nullptr), EListError);
  try {
    L.Elements(3);
  } catch (const EListError& E) {
    EXPECT_EQ(E.Message(), "List index (3) out of bounds");
  }
}

TEST(SqlElementList, CommonListPattern) {
  int Freed = 0;
  TSQLElementList L;
  L.Add(std::make_unique<TProbe>("", &Freed));
  L.Add(std::make_unique<TProbe>("x", &Freed));
  L.Add(std::make_unique<TProbe>("y", &Freed));
  // An empty first item adds no separator before the next; the indent is handed on.
  EXPECT_EQ(PrintSQLList(&L, ", ", {}, 0), "x, y");
  // With an indent the first probe prints "@2" instead of nothing, so a separator now follows it.
  EXPECT_EQ(PrintSQLList(&L, ", ", {}, 2), "@2, x@2, y@2");
  EXPECT_EQ(PrintSQLList(nullptr, ", ", {}, 0), "");
}

TEST(SqlFormatOptions, BitsAreMemberNumbers) {
  EXPECT_EQ(TSQLFormatOptions({sfoDoubleQuotes}).Bits(), 1u);
  EXPECT_EQ(TSQLFormatOptions({sfoIndentProcedureBlock}).Bits(), 1u << 30);
  TSQLFormatOptions O;
  O.Include(sfoIndentWhere).Include(sfoForceAscending).Exclude(sfoIndentWhere);
  EXPECT_EQ(O, TSQLFormatOptions({sfoForceAscending}));
  // Bit 30 is the highest member, so FromBits drops bit 31.
  EXPECT_EQ(TSQLFormatOptions::FromBits(0xFFFFFFFFu).Bits(), 0x7FFFFFFFu);
}

} // namespace
} // namespace kx
