// Field values as expressions read them on a session's record set: by the
// column's position in the fetched row, each kind the form table gives
// (double, integer, date, text, Null) handed to the operators as it is,
// and positions that follow the data set when it is opened again or its
// row is edited.
#include "data/StoreSession.h"
#include "expr/ExprFixture.h"

#include "data/Session.h"
#include "data/SessionRecordSets.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

// Customer 1: Name "C01", Since 2024-03-02, Active 1, Credit 100.5,
// No 1 (counter), Code 1 (record id), Bonus Null; customer 2: Credit 200.5.
class RecordFields : public testing::Test {
public:
  static void SetUpTestSuite() { Store = std::make_unique<TStoreSession>(); }
  static void TearDownTestSuite() { Store.reset(); }
  void SetUp() override { RS = &Store->Record(2, 1); }
  void TearDown() override {
    if (RS->IsEditing()) RS->Cancel();
    Store->Session().FormRecordSets().Delete(RS);
  }
  TExpressionPtr Parse(const std::string& Text) {
    TExpressionBuilder B;
    B.RecordSet = RS;
    return B.Build(Text);
  }
  std::string Eval(TExpression& E) {
    try {
      Variant V;
      E.Calc(V);
      return Show(V);
    } catch (const ECalcError& Err) {
      return Err.Message() + " @" + std::to_string(Err.Position);
    }
  }
  static inline std::unique_ptr<TStoreSession> Store;
  TSsRecordSet* RS = nullptr;
};

class RecordFieldKinds : public RecordFields, public testing::WithParamInterface<TEvalCase> {};

TEST_P(RecordFieldKinds, Evaluates) {
  auto E = Parse(GetParam().Text);
  ASSERT_TRUE(E);
  EXPECT_EQ(Eval(*E), GetParam().Expected) << GetParam().Text;
  // A second evaluation reads by the positions the first one found.
  EXPECT_EQ(Eval(*E), GetParam().Expected) << GetParam().Text;
}

INSTANTIATE_TEST_SUITE_P(
    Store, RecordFieldKinds,
    testing::Values(
        TEvalCase{"DoubleField", "[Credit] * 2 - 1", "double 200"},
        TEvalCase{"NullDoubleField", "[Bonus] + [Credit] * 2", "null"},
        TEvalCase{"NullFieldCompared", "[Bonus] > [Credit]", "null"},
        TEvalCase{"IntegerFields", "[No] + [Active] * [Code]", "int 2"},
        TEvalCase{"IntegerTimesDouble", "[No] * [Credit]", "double 100.5"},
        TEvalCase{"DivisionByIntegerZero", "[Credit] / ([Active] - 1)", "Division by zero @12"},
        TEvalCase{"DivisionByDoubleZero", "[Credit] / ([Credit] - 100.5)", "Division by zero @12"},
        TEvalCase{"DateFieldsCompare", "[Since] >= [Since]", "bool true"},
        TEvalCase{"DatePlusNumber", "IIF(1=1, [Since], 0) + [Credit]",
                  "Operation + is not valid for operands of different types: Date/Time and "
                  "Number. Operands must be of the same type. @24"},
        TEvalCase{"TextPlusNumber", "IIF(1=1, [Name], 0) + [Credit]",
                  "Operation + is not valid for operands of different types: Text and Number. "
                  "Operands must be of the same type. @23"},
        TEvalCase{"TextField", "[Name] + '!'", "text 'C01!'"},
        TEvalCase{"IifOverFields", "IIF([Credit] > 100, [Credit] * 2, [No]) + 1", "double 202"}),
    EvalCaseName);

TEST_F(RecordFields, PositionsFollowTheDataSet) {
  auto E = Parse("[Credit] * 2 + [No]");
  ASSERT_TRUE(E);
  EXPECT_EQ(Eval(*E), "double 202");
  // Another record: the data set is opened again.
  RS->OpenRecord(2);
  EXPECT_EQ(Eval(*E), "double 403");
  // The row under edit.
  RS->Edit();
  RS->SetFieldValue(*RS->OwnForm()->FindByFieldName("Credit"), 7.25);
  EXPECT_EQ(Eval(*E), "double 16.5");
  RS->SetFieldValue(*RS->OwnForm()->FindByFieldName("Credit"), Variant::Null());
  EXPECT_EQ(Eval(*E), "null");
}

TEST_F(RecordFields, IntegerFieldsOverflowToFloat) {
  RS->Edit();
  RS->SetFieldValue(*RS->OwnForm()->FindByFieldName("No"), int64_t(2000000000));
  auto Square = Parse("[No] * [No]");
  auto Overflow = Parse("[No] * [No] * [No] - [No] * [No] * [No]");
  ASSERT_TRUE(Square && Overflow);
  EXPECT_EQ(Eval(*Square), "int 4000000000000000000");
  EXPECT_EQ(Eval(*Overflow), "double 0");
}

} // namespace
} // namespace kx::test
