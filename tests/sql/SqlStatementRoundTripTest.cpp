// Every statement of the corpus parsed, printed and parsed again: the two
// trees must describe alike field by field (so a field the printer drops
// fails), printing must be stable, and the whole file must read as the same
// statements one after another.
#include "SqlCorpus.h"
#include "SqlTreeDescription.h"

#include "sql/SqlParser.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kx {
namespace {

using test::TCorpusCase;

// The statements of a text, parsed one by one.
std::vector<std::unique_ptr<TSQLElement>> ParseAll(const std::string& Text) {
  std::istringstream In(Text);
  TSQLParser Parser(In);
  std::vector<std::unique_ptr<TSQLElement>> Result;
  while (auto S = Parser.Parse())
    Result.push_back(std::move(S));
  return Result;
}

class SqlStatementRoundTrip : public ::testing::TestWithParam<TCorpusCase> {};

TEST_P(SqlStatementRoundTrip, PrintedStatementReadsBackToTheSameTree) {
  const TCorpusCase& C = GetParam();
  std::vector<std::unique_ptr<TSQLElement>> Original;
  ASSERT_NO_THROW(Original = ParseAll(C.Text)) << C.Text;
  ASSERT_EQ(Original.size(), 1u) << "a case holds one statement: " << C.Text;
  const std::string Described = test::DescribeSQL(Original[0].get());
  EXPECT_EQ(Described.find("UNDESCRIBED"), std::string::npos) << Described;

  const std::string Printed = Original[0]->PrintSQL({}, 0);
  std::vector<std::unique_ptr<TSQLElement>> Again;
  ASSERT_NO_THROW(Again = ParseAll(Printed)) << Printed;
  ASSERT_EQ(Again.size(), 1u) << Printed;
  EXPECT_EQ(test::DescribeSQL(Again[0].get()), Described) << Printed;
  EXPECT_EQ(Again[0]->PrintSQL({}, 0), Printed);
}

INSTANTIATE_TEST_SUITE_P(Corpus, SqlStatementRoundTrip,
                         ::testing::ValuesIn(test::ReadWholeCorpus()),
                         [](const auto& Info) { return test::CorpusCaseName(Info.param); });

// A family's file is one text of statements; it reads as its cases do.
TEST(SqlStatementCorpus, EachFileReadsAsItsCases) {
  for (const std::string& Family : test::CorpusFamilies()) {
    SCOPED_TRACE(Family);
    std::vector<std::unique_ptr<TSQLElement>> Whole = ParseAll(test::CorpusText(Family));
    std::vector<TCorpusCase> Cases = test::ReadCorpus(Family);
    ASSERT_EQ(Whole.size(), Cases.size());
    for (size_t I = 0; I < Cases.size(); ++I)
      EXPECT_EQ(test::DescribeSQL(Whole[I].get()),
                test::DescribeSQL(ParseAll(Cases[I].Text).at(0).get()))
          << Cases[I].Name;
  }
}

// The corpus names every case once, so a failing row names its statement.
TEST(SqlStatementCorpus, CaseNamesAreUnique) {
  std::set<std::string> Names;
  for (const TCorpusCase& C : test::ReadWholeCorpus())
    EXPECT_TRUE(Names.insert(test::CorpusCaseName(C)).second) << C.Name;
}

} // namespace
} // namespace kx
