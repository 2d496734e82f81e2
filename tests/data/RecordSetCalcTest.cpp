// Calculated fields and labels following changes, their loop guards,
// dependent query grids and the mass calculation, on form 7 Sums of the
// "depot" design: A; B = A * 2; C = B + 1; Acc names itself; X and Y name
// each other; Quoted and Bracketed name the sub-form 'Rows' in quotes and in
// brackets; the labels LB = C * 10, LC = LB + 1, Bad (fails), LQuoted,
// LBracketed, and P and Q naming each other; query grids Follows (uses A),
// Manual (uses A, refreshed by hand), Ping (uses A, names 'Pong'), Pong
// (names 'Ping') and Still.
#include "data/StoreSession.h"

#include "base/Exceptions.h"
#include "base/SharedLists.h"
#include "base/StringList.h"
#include "data/KxDataSet.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxForm.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

class RecordSetCalc : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Store = new TStoreSession(-1, "depot"); }
  static void TearDownTestSuite() {
    delete Store;
    Store = nullptr;
  }
  void TearDown() override { S().FormRecordSets().Clear(); }

  static TSession& S() { return Store->Session(); }
  static TSsRecordSet& Sums(int64_t RecId) {
    TSsRecordSet& RS = Store->Record(7, RecId);
    RS.Edit();
    RS.ClearChanges();
    return RS;
  }
  static TkxField& F(TSsRecordSet& RS, int32_t Id) { return *RS.OwnForm()->FindById(Id); }
  static void Set(TSsRecordSet& RS, int32_t Id, const Variant& V) {
    RS.SetFieldValue(F(RS, Id), V);
  }
  static Variant Get(TSsRecordSet& RS, int32_t Id) {
    // Appended, not "f" + text: GCC 12 at -O3 warns of an overlap it cannot have.
    std::string Name = "f";
    Name += std::to_string(Id);
    return RS.Data().FieldByName(Name).Value();
  }
  static TkxLabel& L(TSsRecordSet& RS, const std::string& Name) {
    return *RS.OwnForm()->FindLabelByFieldName(Name, false);
  }
  static std::vector<std::string> Lines(TSsRecordSet& RS) {
    std::vector<std::string> Out;
    const TStringList& M = RS.OwnForm()->Msgs;
    for (int I = 0; I < M.Count(); ++I)
      Out.push_back(M[I]);
    return Out;
  }
  static int Count(const std::vector<std::string>& Lines, const std::string& Part) {
    int N = 0;
    for (const std::string& L : Lines)
      N += L.find(Part) != std::string::npos;
    return N;
  }
  static std::string Q(const std::string& Sql) { return Store->Query(Sql); }

  static TStoreSession* Store;
};

TStoreSession* RecordSetCalc::Store = nullptr;

const std::string LoopText = "A loop was detected while modifying the field or label [";

TEST_F(RecordSetCalc, AChangeRunsThroughFieldsAndLabels) {
  TSsRecordSet& RS = Sums(1);
  Set(RS, 701, Variant(5.0));
  struct {
    const char* Name;
    int32_t Id;
    double Value;
    bool Changed;
  } Fields[] = {
      {"A", 701, 5, true},      {"B", 702, 10, true},        {"C", 703, 11, true},
      {"Acc", 704, 5, true}, // names itself: computed once, not again by its own change
      {"Quoted", 707, 5, true}, {"Bracketed", 708, 5, true},
  };
  for (const auto& C : Fields) {
    SCOPED_TRACE(C.Name);
    EXPECT_DOUBLE_EQ(Get(RS, C.Id).AsDouble(), C.Value);
    EXPECT_EQ(RS.ChangedFields.IndexOf(&F(RS, C.Id)) >= 0, C.Changed);
  }
  EXPECT_EQ(RS.ChangedFields.IndexOf(&F(RS, 705)), -1); // X and Y do not name A
  EXPECT_EQ(RS.RecalcDepth, 0);
  // Labels: LB from C, LC from LB; Bad fails and shows its own name.
  EXPECT_EQ(L(RS, "LB").Caption(), "110");
  EXPECT_EQ(L(RS, "LC").Caption(), "111");
  EXPECT_EQ(L(RS, "Bad").Caption(), "Bad");
  EXPECT_EQ(Count(Lines(RS), "Bad: "), 1);
  for (const char* Name : {"LB", "LC", "Bad"})
    EXPECT_GE(RS.ChangedLabels.IndexOf(&L(RS, Name)), 0) << Name;
  EXPECT_EQ(RS.ChangedLabels.IndexOf(&L(RS, "LQuoted")), -1);
  // A second change in the same command adds to Acc once more.
  Set(RS, 701, Variant(1.0));
  EXPECT_DOUBLE_EQ(Get(RS, 704).AsDouble(), 6);
  EXPECT_EQ(L(RS, "LB").Caption(), "110"); // a label is computed once per command
  RS.Cancel();
}

TEST_F(RecordSetCalc, FieldsNamingEachOtherStopWithTheLoopMessage) {
  TSsRecordSet& RS = Sums(1);
  for (int Round = 1; Round <= 2; ++Round) {
    SCOPED_TRACE(Round);
    RS.ClearChanges();
    Set(RS, 705, Variant(1.0));
    EXPECT_EQ(Count(Lines(RS), LoopText), 1);
    EXPECT_EQ(RS.RecalcDepth, 0); // the next change may go 100 levels deep again
    EXPECT_GT(Get(RS, 705).AsDouble() + Get(RS, 706).AsDouble(), 100);
  }
  RS.Cancel();
}

TEST_F(RecordSetCalc, LabelsNamingEachOtherGiveOneMessage) {
  TSsRecordSet& RS = Sums(1);
  RS.RecalcAllLabels();
  EXPECT_EQ(Count(Lines(RS), LoopText), 1);
  EXPECT_FALSE(L(RS, "P").Value.IsEmptyOrNull());
  EXPECT_FALSE(L(RS, "Q").Value.IsEmptyOrNull());
  // The labels before them in the form were computed on the way.
  EXPECT_EQ(L(RS, "LB").Caption(), "30");
  EXPECT_EQ(L(RS, "LQuoted").Caption(), "Rows");
  RS.Cancel();
}

TEST_F(RecordSetCalc, LabelsWaitForTheEndOfANewRecord) {
  TSsRecordSet& RS = S().AddRecordSet(Store->Design(7));
  RS.OpenRecord(0);
  RS.ClearChanges();
  RS.Append();
  EXPECT_TRUE(L(RS, "LB").Value.IsUnassigned());
  EXPECT_EQ(RS.ChangedLabels.Count(), 0);
  RS.RecalcAllLabels();
  EXPECT_FALSE(L(RS, "LB").Value.IsUnassigned());
  EXPECT_FALSE(L(RS, "LBracketed").Value.IsUnassigned());
  RS.Cancel();
}

TEST_F(RecordSetCalc, ARowPostFollowsQuotedSubFormNames) {
  TSsRecordSet& RS = Sums(1);
  Set(RS, 701, Variant(4.0));
  RS.ClearChanges();
  TSsRecordSet& Rows = *RS.Forms().FindForm(8);
  Rows.TryOpen();
  Rows.Append();
  Rows.SetFieldValue(*Rows.OwnForm()->FindById(801), Variant(9.0));
  Rows.Post();
  EXPECT_GE(RS.ChangedFields.IndexOf(&F(RS, 707)), 0);
  EXPECT_EQ(RS.ChangedFields.IndexOf(&F(RS, 708)), -1);
  EXPECT_GE(RS.ChangedLabels.IndexOf(&L(RS, "LQuoted")), 0);
  EXPECT_EQ(RS.ChangedLabels.IndexOf(&L(RS, "LBracketed")), -1);
  EXPECT_GE(RS.ChangedForms.IndexOf(&Rows), 0);
  RS.Cancel();
}

TEST_F(RecordSetCalc, DependentQueriesReopen) {
  TSsRecordSet& RS = Sums(1);
  RS.OpenChildren();
  TSsRecordSets& Qs = RS.Queries();
  TSsRecordSet& Manual = *Qs.FindQueryByName("Manual");
  ASSERT_FALSE(Manual.Data().Active());
  RS.ClearChanges();
  Set(RS, 701, Variant(2.0));
  struct {
    const char* Name;
    bool Reopened;
  } Cases[] = {
      {"Follows", true}, {"Ping", true},
      {"Pong", true}, // names Ping, which names it back: each once
      {"Manual", false}, {"Still", false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSsRecordSet* Q = Qs.FindQueryByName(C.Name);
    ASSERT_NE(Q, nullptr);
    EXPECT_EQ(RS.ChangedQueries.IndexOf(Q) >= 0, C.Reopened);
  }
  EXPECT_EQ(RS.ChangedQueries.Count(), 3);
  EXPECT_FALSE(Manual.Data().Active()); // refreshed by hand only
  EXPECT_TRUE(Qs.FindQueryByName("Pong")->Data().Active());
  RS.Cancel();
}

TEST_F(RecordSetCalc, MassCalculation) {
  TSsRecordSet& RS = S().AddRecordSet(Store->Design(7));
  RS.OpenRecords();
  struct {
    const char* Name;
    const char* SubForm;
    const char* Field;
    const char* Expr;
    const char* Check; // the values afterwards, in id order
    const char* Expected;
  } Cases[] = {
      {"EmptyExpressionNullsEveryRecord", "", "A", "",
       "select list(coalesce(f701, 'null')) from (select f701 from t7 order by id)", "null,null"},
      {"AValueInEveryRecord", "", "A", " 3 + 4 ",
       "select list(cast(f701 as integer) || '/' || cast(f702 as integer)) from "
       "(select f701, f702 from t7 order by id)",
       "7/14,7/14"},
      {"EmptyExpressionNullsEveryRow", "rows", "amount", "",
       "select count(*) from t8 where f801 is not null", "0"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    RS.MassCalc(C.SubForm, C.Field, C.Expr);
    EXPECT_EQ(RS.States, 0u);
    EXPECT_EQ(Q(C.Check), C.Expected);
  }
  struct {
    const char* Name;
    const char* SubForm;
    const char* Field;
    const char* Expr;
  } Errors[] = {
      {"ParseError", "", "A", "1 +"},
      {"EvaluationError", "", "A", "1 / 0"},
      {"NoSuchSubForm", "Nothing", "A", ""},
      {"NoSuchField", "", "Nothing", ""},
  };
  for (const auto& E : Errors) {
    SCOPED_TRACE(E.Name);
    EXPECT_THROW(RS.MassCalc(E.SubForm, E.Field, E.Expr), std::exception);
    EXPECT_EQ(RS.States, 0u);
    if (RS.Data().State() == dsEdit) RS.Cancel();
  }
  S().FormRecordSets().Clear();
  Store->Exec("update t7 set f701=id, f702=id*2, f703=id*2+1 ;"
              "update t8 set f801=id+4");
}

TEST_F(RecordSetCalc, AMassCalculationOverRowsThatCannotBeReadFails) {
  Store->Redesign("alter table t8 alter column f801 to f801x");
  TSsRecordSet& RS = S().AddRecordSet(Store->Design(7));
  RS.OpenRecords();
  EXPECT_THROW(RS.MassCalc("rows", "amount", "1"), std::exception);
  EXPECT_EQ(RS.States, 0u);
  if (RS.Data().State() == dsEdit) RS.Cancel();
  S().FormRecordSets().Clear();
  Store->Redesign("alter table t8 alter column f801x to f801");
}

} // namespace
} // namespace kx::test
