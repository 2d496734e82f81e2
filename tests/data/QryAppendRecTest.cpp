// A query's filter copied into a new record (TQryAppendRecParser): the
// values of its "=" conditions are written into the target record through
// its field writes, typed by the field's class; every other condition, and
// every field the database or the server owns, is left alone.
#include "FilterDatabase.h"

#include "base/SysUtils.h"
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

} // namespace
} // namespace kx::test
