// Field references at run time: columns of every field class, lookup paths
// (display text kept with the row, single-row selects per hop), calculated
// labels computed once and guarded against recursion, sub-forms and their
// parent, the sub-form rows copy, and query columns. Lookup hops run against
// the in-memory session's tables; real databases come with the record sets.
#include "ExprFixture.h"
#include "base/CompilerQuirks.h"

#include "expr/ExprEval.h"
#include "model/KxReports.h"

namespace kx::test {
namespace {

class FieldTest : public ExprTest {
protected:
  std::string Eval(const std::string& Text, IExprRecordSet* RS = nullptr) {
    try {
      auto E = Parse(Text, RS);
      Variant V;
      E->Calc(V);
      return Show(V);
    } catch (const ECalcError& E) {
      return E.Message() + " @" + std::to_string(E.Position);
    } catch (const Exception& E) {
      return std::string(E.ClassName()) + ": " + E.Message();
    }
  }
  std::string CalcNode(TEField& F) {
    try {
      Variant V;
      F.Calc(V);
      return Show(V);
    } catch (const Exception& E) {
      return std::string(E.ClassName()) + ": " + E.Message();
    }
  }
};

TEST_F(FieldTest, ReadsTheColumnOfEachFieldClass) {
  const struct {
    const char* Text;
    const char* Result;
  } Cases[] = {
      {"[Name]", "text 'Smith'"},
      {"[name]", "text 'Smith'"}, // names compare case-insensitively
      {"[:Name]", "text 'Smith'"},
      {"[!Name]", "text 'Smith'"},     // a main form has no parent: the prefix changes nothing
      {"[Doc]", "text 'contract'"},    // a file field's description column
      {"[Photo]", "text 'photo.png'"}, // a database image's source column
      {"[Note]", "text 'deep note'"},  // at any depth of the form
      {"[RecNo]", "int 100"},
      {"[CustPhone]", "text '555-1234'"}, // an object field's own column
      {"[NoLink]", "null"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(Eval(C.Text), C.Result) << C.Text;
  EXPECT_TRUE(Session.Statements.empty());
}

TEST_F(FieldTest, LookupPaths) {
  const struct {
    const char* Text;
    const char* Result;
    std::vector<std::string> Statements;
  } Cases[] = {
      {"[Customer|CName]", "text 'ACME'", {}}, // the display text kept with the row
      {"[Customer|CId]", "int 7", {}},         // the id just read
      {"[Customer|Phone]", "text '555-1234'", {"select f24 from t2 where id=7"}},
      {"[Customer|City|Region]",
       "text 'Ile-de-France'",
       {"select f22 from t2 where id=7", "select f32 from (tree 3) where id=70"}},
      {"[Customer|City|Town]",
       "text 'Paris'",
       {"select f22 from t2 where id=7", "select f31 from (tree 3) where id=70"}},
  };
  for (const auto& C : Cases) {
    Session.Statements.clear();
    EXPECT_EQ(Eval(C.Text), C.Result) << C.Text;
    EXPECT_EQ(Session.Statements, C.Statements) << C.Text;
  }
}

TEST_F(FieldTest, LookupPathEndsQuietly) {
  Session.Tables["t2"][8].Set("f22", Variant::Null());
  Orders.Data.Set("f8", int64_t(8));
  EXPECT_EQ(Eval("[Customer|City|Region]"), "null"); // a Null on the way
  EXPECT_EQ(Session.Statements, std::vector<std::string>{"select f22 from t2 where id=8"});
  Session.Statements.clear();
  Orders.Data.Set("f8", Variant::Null());
  EXPECT_EQ(Eval("[Customer|Phone]"), "null"); // no lookup value: no query
  EXPECT_TRUE(Session.Statements.empty());
  Orders.Data.Set("f8", int64_t(404));
  EXPECT_EQ(Eval("[Customer|Phone]"), "null"); // no such record
  TEField Gone("Gone|X", 's', &Orders, false, false, 1);
  EXPECT_EQ(CalcNode(Gone), "null"); // the source form does not exist
}

TEST_F(FieldTest, FieldNodeErrorsArePlain) {
  TEField Missing("Customer|Nope", 's', &Orders, false, false, 1);
  EXPECT_EQ(CalcNode(Missing), "Exception: Field not found: Customer|Nope");
  TEField Empty("", 's', &Orders, false, false, 1);
  EXPECT_EQ(CalcNode(Empty), "Exception: Field name is empty");
  TEField NoLabels("Total", 'v', &Orders, true, false, 1);
  EXPECT_EQ(CalcNode(NoLabels), "Exception: Field not found: Total");
  Session.Tables.erase("t2"); // a database error passes unchanged
  EXPECT_EQ(Eval("[Customer|Phone]"), "EDatabaseError: Table unknown: t2");
}

TEST_F(FieldTest, LabelsAreComputedOnceOnDemand) {
  TkxLabel* Total = OrdersForm->FindLabelByFieldName("Total", false);
  ASSERT_NE(Total, nullptr);
  EXPECT_TRUE(Total->Value.IsUnassigned());
  EXPECT_EQ(Eval("[Total] + 1"), "double 11");
  EXPECT_EQ(Show(Total->Value), "double 10");
  Orders.Data.Set("f3", 5.0);
  EXPECT_EQ(Eval("[Total]"), "double 10"); // kept until the record set resets it
  Total->Value = Variant();
  EXPECT_EQ(Eval("[Total]"), "double 20");
  EXPECT_EQ(Eval("[Title] + '!'"), "text 'Order Smith!'");
  EXPECT_EQ(Eval("[Loop]"), "null");               // names itself (in lower case)
  EXPECT_EQ(Eval("[PingA]"), "null");              // a cycle ends at the label set to Null first
  EXPECT_EQ(Eval("[Bad]"), "Operand expected @4"); // the label's own error passes
  EXPECT_EQ(Show(OrdersForm->FindLabelByFieldName("Bad", false)->Value), "null");
}

TEST_F(FieldTest, SubFormAndParent) {
  const struct {
    const char* Text;
    const char* Result;
  } Cases[] = {
      {"[Amount] * 2", "double 12"}, {"[Item] + ' of ' + [!Name]", "text 'bolt of Smith'"},
      {"[!Total]", "double 10"}, // the parent form's label, on the parent's record
      {"[Twice]", "double 12"},      {"[!Customer|Phone]", "text '555-1234'"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(Eval(C.Text, &Lines), C.Result) << C.Text;
  EXPECT_EQ(Eval("[Name]", &Lines), "Field not found: Name @1");
}

TEST_F(FieldTest, SubFormRowsCopy) {
  Lines.Rows = std::make_unique<TExprMemDataSet>();
  Lines.Rows->Set("f42", int64_t(9));
  TExpressionBuilder B;
  B.RecordSet = &Lines;
  B.SubFormRows = true;
  auto E = B.Build("[Amount]");
  Variant V;
  E->Calc(V);
  EXPECT_EQ(Show(V), "int 9");
  EXPECT_EQ(Eval("[Amount]", &Lines), "int 6");
}

class QueryTest : public FieldTest {
protected:
  QueryTest() : Query(Session) {
    Report.Kind = rkQuery;
    auto* Src = Report.Sources.AddSource();
    Src->Id = 1;
    const struct {
      int32_t Id;
      const char* Name;
      TRpFieldType Tp;
      bool Visible;
      const char* Caption = nullptr; // the grid column's; the field's name when null
    } Fields[] = {{2, "Client", flText, true}, {3, "Sum", flNumber, true},
                  {5, "Day", flDate, true},    {6, "Secret", flText, false},
                  {7, "Pic", flFile, true},    {8, "Note", flText, true, "Remark"}};
    for (const auto& F : Fields) {
      TRpField* R = Src->Fields.AddField();
      R->Id = F.Id;
      R->Name = F.Name;
      R->Tp = F.Tp;
      R->Visible = F.Visible;
      TRpGridColumn* C = Report.Grid.AddColumn();
      KX_GCC12_NO_FALSE_RESTRICT_BEGIN
      C->FieldName = "f" + std::to_string(F.Id);
      KX_GCC12_NO_FALSE_RESTRICT_END
      C->Caption = F.Caption ? F.Caption : F.Name;
    }
    Query.Query = &Report;
    Query.ParentRS = &Orders;
    Query.Data.Set("f2", "Jones");
    Query.Data.Set("f3", 42.0);
    Query.Data.Set("f8", "noted");
  }
  TReportData Report;
  TExprMemRecordSet Query;
};

TEST_F(QueryTest, ColumnsByDisplayName) {
  const struct {
    const char* Text;
    const char* Result;
  } Cases[] = {
      {"[Client]", "text 'Jones'"},
      {"[client] + '/' + [!Name]", "text 'Jones/Smith'"}, // "!" reads the parent form
      {"[:Name]", "text 'Smith'"},
      {"[Sum] / 2", "double 21"},
      {"[Day]", "null"}, // no such column in the data set
      {"[Secret]", "Field not found: Secret @1"},
      {"[Nope]", "Field not found: Nope @1"},
      // A column is named by its caption; the report field's name is no name.
      {"[Remark]", "text 'noted'"},
      {"[remark] + '.'", "text 'noted.'"},
      {"[Note]", "Field not found: Note @1"},
      {"[Pic] + 1", "Operation + is not valid for Unknown type. @1"},
      {"[Day] + 1", "Operation + is not valid for Date type. @1"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(Eval(C.Text, &Query), C.Result) << C.Text;
  Query.ParentRS = nullptr;
  EXPECT_EQ(Eval("[!Name]", &Query), "Field not found: !Name @1");
}

} // namespace
} // namespace kx::test
