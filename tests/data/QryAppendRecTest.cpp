// A query's filter copied into a new record (TQryAppendRecParser): the
// values of its "=" conditions are written into the target record through
// its field writes, typed by the field's class; every other condition, and
// every field the database or the server owns, is left alone. First into
// an in-memory record that lists the writes, then into a new record of a
// real record set of the "filters" items.
#include "FilterDatabase.h"
#include "data/StoreSession.h"

#include "base/DateUtils.h"
#include "base/SysUtils.h"
#include "data/KxDataSet.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "data/SqlSourceFilter.h"
#include "expr/ExprMemRecordSet.h"
#include "expr/FilterParsers.h"
#include "fuzz/FuzzForms.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxShapes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kx::test {
namespace {

using fuzz::AddField;

// A write as "column=value:type", the type i (integer), d (double),
// t (date and time) or s (text), so a value written as a text shows.
std::string WriteText(const std::pair<std::string, Variant>& W) {
  const Variant& V = W.second;
  if (V.IsDate()) return W.first + "=" + FormatDateTime("yyyy-mm-dd hh:nn:ss", V.GetDate()) + ":t";
  const char* Type = V.IsInteger() ? ":i" : V.IsDouble() ? ":d" : V.IsString() ? ":s" : ":?";
  return W.first + "=" + FilterValueText(V) + Type;
}

struct TAppendCase {
  const char* Name;
  const char* Filter;
  const char* Writes; // the writes in order, joined by "; "
};

// clang-format off
const TAppendCase kAppendCases[] = {
    {"Text", "[Name] = 'Pear'", "f1=Pear:s"},
    {"TextFromTheHoldingRecord", "[Name] = [Probe]", "f1=from the order:s"},
    {"ParentMarkIsIgnored", "[!Name] = 'Pear'", "f1=Pear:s"},
    {"NumberIsADouble", "[Price] = 1.5", "f2=1.5:d"},
    {"NumberFromTheHoldingRecord", "[Price] = [Limit] * 2", "f2=5:d"},
    {"Date", "[Since] = '01.02.2024'", "f3=2024-02-01 00:00:00:t"},
    {"Time", "[At] = '10:15'", "f4=1899-12-30 10:15:00:t"},
    {"CheckBox", "[Active] = 1", "f5=1:i"},
    {"LookupId", "[Region] = 7", "f8=7:i"},
    {"EveryEqualConditionIsWritten", "[Name] = 'a' & [Price] = 2 | {[Region] = 3}",
     "f1=a:s; f2=2:d; f8=3:i"},
    {"OtherOperatorsWriteNothing", "[Name] == 'a' & [Price] >= 1 & [Region] in '1;2' & [Name] <> 'b'",
     ""},
    {"LookupZeroIsNoRecord", "[Region] = 0", ""},
    {"LookupWithoutSourceTakesNothing", "[Loose] = 5", ""},
    {"CounterAndRecordIdAreTheDatabases", "[No] = 5 & [RecNo] = 6", ""},
    {"PictureAndFileAreNeverChosen", "[Photo] = '/etc/passwd' & [Manual] = '/etc/passwd'", ""},
    {"ObjectFieldStoresNothing", "[Shown] = 'x'", ""},
    {"ValueTheFieldRefusesIsSkipped", "[Price] = 'abc' & [Since] = 'x' & [Active] = 2", ""},
    {"NullIsNotWritten", "[Name] = NULL()", ""},
    {"UnknownNameIsNoError", "[Nothing] = 1 & [Name] = 'a'", "f1=a:s"},
};
// clang-format on

class QryAppendRec : public ::testing::TestWithParam<TAppendCase> {
protected:
  QryAppendRec() : Target(Values.Session) {
    AddField<TkxEdit>(Form, 1, "Name");
    AddField<TkxCalcEdit>(Form, 2, "Price");
    AddField<TkxDateEdit>(Form, 3, "Since");
    AddField<TkxTimeEdit>(Form, 4, "At")->TimeFormat = ttHHMM;
    AddField<TkxCheckBox>(Form, 5, "Active");
    AddField<TkxCounter>(Form, 6, "No");
    AddField<TkxRecordId>(Form, 7, "RecNo");
    auto* Region = AddField<TkxLookupComboBox>(Form, 8, "Region");
    Region->SourceTId = 1;
    Region->SourceFId = 101;
    AddField<TkxLookupComboBox>(Form, 9, "Loose");
    AddField<TkxDBImage>(Form, 10, "Photo");
    AddField<TkxFile>(Form, 11, "Manual");
    auto* Shown = AddField<TkxObjectField>(Form, 12, "Shown");
    Shown->ObjId = 8;
    Shown->FieldId = 101;
    Target.FormCopy = &Form;
    Target.Editing = true;
    Values.SetProbe("from the order");
    Values.SetLimit(2.5);
  }

  std::string Apply(const std::string& Filter) {
    TQryAppendRecParser P;
    P.ExprRecordSet = &Values.RS;
    P.TargetRecordSet = &Target;
    EXPECT_EQ(P.ApplyFilter(Filter), "");
    EXPECT_EQ(P.Builder, nullptr);
    std::string R;
    for (const auto& W : Target.Writes)
      R += (R.empty() ? "" : "; ") + WriteText(W);
    return R;
  }

  TValueRecord Values;
  TkxForm Form;
  TExprMemRecordSet Target;
};

TEST_P(QryAppendRec, Writes) {
  EXPECT_EQ(Apply(GetParam().Filter), GetParam().Writes) << GetParam().Filter;
}

INSTANTIATE_TEST_SUITE_P(Items, QryAppendRec, ::testing::ValuesIn(kAppendCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(QryAppendRec, SyntaxErrorsAreFilterErrorsAndFreeTheBuilder) {
  TQryAppendRecParser P;
  P.ExprRecordSet = &Values.RS;
  P.TargetRecordSet = &Target;
  try {
    P.ApplyFilter("[Name] = 'a' &");
    FAIL() << "no error";
  } catch (const EFilterParserError& E) {
    EXPECT_EQ(E.Message(), "Source field expected");
    EXPECT_EQ(E.Position, 15);
  }
  EXPECT_EQ(P.Builder, nullptr);
  // The conditions before the error were written already; the caller
  // abandons the new record.
  ASSERT_EQ(Target.Writes.size(), 1u);
}

// The new record of a real record set: each value goes through the record
// set's own field change (a lookup gets its display text with the id), and
// what the record set or the database owns keeps the new record's value.
class QryAppendRecord : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Store = std::make_unique<TStoreSession>(-1, "filters"); }
  static void TearDownTestSuite() { Store.reset(); }
  void SetUp() override {
    RS = &Store->Session().AddRecordSet(Store->Design(3));
    RS->OpenRecords();
    RS->Append();
  }
  void TearDown() override { RS->Cancel(); }

  void Apply(const std::string& Filter) {
    TQryAppendRecParser P;
    P.ExprRecordSet = &Values.RS;
    P.TargetRecordSet = RS;
    EXPECT_EQ(P.ApplyFilter(Filter), "");
  }
  Variant Column(const std::string& Name) { return RS->Data().FieldByName(Name).Value(); }

  static std::unique_ptr<TStoreSession> Store;
  TSsRecordSet* RS = nullptr;
  TValueRecord Values;
};
std::unique_ptr<TStoreSession> QryAppendRecord::Store;

TEST_F(QryAppendRecord, FillsTheNewRecordThroughItsFieldChanges) {
  Values.SetProbe("from the order");
  Values.SetLimit(2.5);
  const int64_t NewId = RS->GetRecId();
  Apply("[Name] = [Probe] & [Notes] = 'a ' + 'note' & [Color] = 'Red' & [Price] = [Limit] * 0.5 "
        "& [Since] = '01.02.2024' & [AtMinute] = '10:15' & [Active] = 1 & [Region] = 3 "
        "& [Supplier] = 4 & [No] = 5 & [RecNo] = 6 & [SupplierName] = 'x'");
  EXPECT_EQ(Column("f301").AsString(), "from the order");
  EXPECT_EQ(Column("f302").AsString(), "a note");
  EXPECT_EQ(Column("f303").AsString(), "Red");
  EXPECT_DOUBLE_EQ(Column("f304").AsDouble(), 1.25);
  EXPECT_DOUBLE_EQ(Column("f305").AsDateTime(), EncodeDate(2024, 2, 1));
  EXPECT_DOUBLE_EQ(Column("f307").AsDateTime(), EncodeTime(10, 15, 0, 0));
  EXPECT_EQ(Column("f309").AsInteger(), 1);
  EXPECT_EQ(Column("f312").AsInteger(), 3);
  EXPECT_EQ(Column("f312l").AsString(), "World\\Europe\\France");
  EXPECT_EQ(Column("f313").AsInteger(), 4);
  EXPECT_EQ(Column("f313l").AsString(), "O'Hara");
  // The counter is drawn at post, the record id is the new record's.
  EXPECT_TRUE(Column("f310").IsNull());
  EXPECT_EQ(Column("f311").AsInteger(), NewId);
  EXPECT_EQ(RS->GetRecId(), NewId);
}

TEST_F(QryAppendRecord, PicturesAndFilesOfTheNewRecordStayEmpty) {
  // The value would be read as a file on the server and stored.
  Apply("[Photo] = '/etc/passwd' & [Manual] = '/etc/passwd' & [Name] = 'Kept'");
  EXPECT_EQ(Column("f301").AsString(), "Kept");
  for (const char* C : {"f316", "f316src", "f316dest", "f316thumb", "f317", "f317d", "f317dest"})
    EXPECT_TRUE(Column(C).IsNull()) << C;
}

TEST_F(QryAppendRecord, LookupIdsOfTheDeepBranch) {
  // Ten-digit ids, with their whole path as the text.
  Apply("[Region] = 2000000010");
  EXPECT_EQ(Column("f312").AsInteger(), 2000000010);
  EXPECT_EQ(Column("f312l").AsString(), "D1\\D2\\D3\\D4\\D5\\D6\\D7\\D8\\D9\\D10");
  // An id no id column holds is no value of the lookup: nothing changes.
  Apply("[Region] = 3000000000");
  EXPECT_EQ(Column("f312").AsInteger(), 2000000010);
}

} // namespace
} // namespace kx::test
