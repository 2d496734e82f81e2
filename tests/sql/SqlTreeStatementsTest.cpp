// Statement elements made by hand, for what no parsed text reaches: the
// insert's two exclusive sources, the typed views of an ALTER TABLE ADD,
// elements with their optional parts missing, and which statements end with
// END (and so take no ";").
#include "SqlTreeBuilders.h"

#include "base/Exceptions.h"
#include "sql/SqlTreeProcedures.h"
#include "sql/SqlTreeStatements.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kx {
namespace {

using namespace kx::test;

// Switches the source from values to a select and back. Setting one must clear the other, which
// both the getters and the text confirm.
TEST(SqlTreeStatements, InsertKeepsOneSource) {
  TSQLInsertStatement I(nullptr);
  I.TableName = Adopt(Name("t"), &I);
  auto Values = std::make_unique<TSQLElementList>();
  Values->Add(Adopt(Int(1), &I));
  I.SetValues(std::move(Values));
  EXPECT_EQ(I.PrintSQL({}, 0), "INSERT INTO T VALUES (1)");
  std::vector<ExprPtr> Fields;
  Fields.push_back(Ident("a"));
  I.SetSelect(Adopt(Select(std::move(Fields), {"u"}), &I));
  EXPECT_EQ(I.Values(), nullptr);
  EXPECT_EQ(I.PrintSQL({}, 0), "INSERT INTO T SELECT A FROM U");
  // An empty list still counts as a source: it replaces the select and prints VALUES () with
  // nothing between the parentheses.
  I.SetValues(std::make_unique<TSQLElementList>());
  EXPECT_EQ(I.Select(), nullptr);
  EXPECT_EQ(I.PrintSQL({}, 0), "INSERT INTO T VALUES ()");
}

// FieldDef and ConstraintDef are checked views of the same Element member. A missing element gives
// null, while an element of another class throws EInvalidCast.
TEST(SqlTreeStatements, AddOperationsViewTheirElementByClass) {
  TSQLAlterTableAddFieldOperation Field(nullptr);
  EXPECT_EQ(Field.FieldDef(), nullptr);
  Field.Element = std::make_unique<TSQLTableFieldDef>(&Field);
  EXPECT_NE(Field.FieldDef(), nullptr);
  TSQLAlterTableAddConstraintOperation Constraint(nullptr);
  // A field definition placed where a constraint is expected. The assignment succeeds, and the
  // mismatch shows only when the typed view is asked for.
  Constraint.Element = std::make_unique<TSQLTableFieldDef>(&Constraint);
  EXPECT_THROW(Constraint.ConstraintDef(), EInvalidCast);
  Field.Element = std::make_unique<TSQLTableUniqueConstraintDef>(&Field);
  EXPECT_THROW(Field.FieldDef(), EInvalidCast);
}

// Works like a row of the select table, but without options: these elements are printed with the
// default format.
struct TElementCase {
  const char* Name;
  std::function<std::unique_ptr<TSQLElement>()> Build;
  std::string Printed;
};

// Each entry leaves out or varies one optional part. Names must differ from each other, as they
// end up in the test names.
const TElementCase ElementCases[] = {
    {"SetCommandPrintsAsAComment",
     [] {
       auto S = std::make_unique<TSQLSetISQLStatement>(nullptr);
       S->Arguments = "TERM ^";
       return S;
     },
     "-- SET TERM ^"},
    {"PostEventWithoutNamePrintsAnEmptyName",
     [] { return std::make_unique<TSQLPostEventStatement>(nullptr); }, "POST_EVENT ''"},
    {"EmptyBlock", [] { return std::make_unique<TSQLStatementBlock>(nullptr); }, "BEGIN\n\nEND"},
    {"UnnamedConstraintAddedByAlterTable",
     [] {
       // The constraint is given no name, so the text goes from ADD straight to PRIMARY KEY, with
       // no CONSTRAINT clause.
       auto Op = std::make_unique<TSQLAlterTableAddConstraintOperation>(nullptr);
       auto C = std::make_unique<TSQLTablePrimaryKeyConstraintDef>(Op.get());
       C->FieldList.Add(Adopt(Name("id"), C.get()));
       Op->Element = std::move(C);
       return Op;
     },
     "ADD PRIMARY KEY (ID)"},
    {"ForeignKeyWithoutColumnsPrintsNoParentheses",
     [] {
       // Only the table and the delete action are set. The empty column list prints no
       // parentheses, and no ON UPDATE appears.
       auto D = std::make_unique<TSQLForeignKeyDefinition>(nullptr);
       D->TableName = Adopt(Name("u"), D.get());
       D->OnDelete = TForeignKeyAction::fkaSetNull;
       return D;
     },
     "U ON DELETE SET NULL"},
    {"ConnectWithoutOptionalParts",
     [] {
       auto C = std::make_unique<TSQLConnectStatement>(nullptr);
       // The quote inside the name is doubled in the printed literal, so it does not end the
       // string early.
       C->DatabaseName = "it's.fdb";
       return C;
     },
     "CONNECT 'it''s.fdb'"},
};

class SqlTreeStatementElement : public ::testing::TestWithParam<TElementCase> {};

TEST_P(SqlTreeStatementElement, Prints) {
  EXPECT_EQ(GetParam().Build()->PrintSQL({}, 0), GetParam().Printed);
}

INSTANTIATE_TEST_SUITE_P(Table, SqlTreeStatementElement, ::testing::ValuesIn(ElementCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Goes from single statements to nested ones. A null statement is allowed and gives false, so
// callers may pass a branch that is not there.
TEST(SqlTreeStatements, StatementsEndingWithEnd) {
  auto Block = [](TSQLElement* Parent) { return std::make_unique<TSQLStatementBlock>(Parent); };
  auto Exit = [](TSQLElement* Parent) { return std::make_unique<TSQLExitStatement>(Parent); };
  EXPECT_TRUE(SQLStatementEndsWithEnd(Block(nullptr).get()));
  EXPECT_FALSE(SQLStatementEndsWithEnd(Exit(nullptr).get()));
  EXPECT_FALSE(SQLStatementEndsWithEnd(nullptr));

  // With no ELSE the true branch is the last one, and its block gives true.
  TSQLIFStatement If(nullptr);
  If.TrueBranch = Block(&If);
  EXPECT_TRUE(SQLStatementEndsWithEnd(&If));
  If.FalseBranch = Exit(&If);
  EXPECT_FALSE(SQLStatementEndsWithEnd(&If)); // the last branch decides
  If.FalseBranch = Block(&If);
  EXPECT_TRUE(SQLStatementEndsWithEnd(&If));

  TSQLWhileStatement While(nullptr);
  // A loop within a loop, still without a body: the question passes through both and ends at null,
  // so the answer is false.
  While.Statement = std::make_unique<TSQLForStatement>(&While);
  EXPECT_FALSE(SQLStatementEndsWithEnd(&While));
  // Fills the inner loop's body through a cast, as Statement is held by its base type. The block
  // two levels down now turns the outer answer to true.
  static_cast<TSQLForStatement&>(*While.Statement).Statement = Block(While.Statement.get());
  EXPECT_TRUE(SQLStatementEndsWithEnd(&While));

  // The handler ends with EXIT and not with a block, so the answer is false.
  TSQLWhenStatement When(nullptr);
  When.Statement = Exit(&When);
  EXPECT_FALSE(SQLStatementEndsWithEnd(&When));
}

} // namespace
} // namespace kx
