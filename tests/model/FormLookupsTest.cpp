/*
 * Checks the helpers that follow references between forms: lookup boxes, object fields, field
 * paths and report fields. The fixture loads a set of designs into one form manager before each
 * test, and the tests name a component by form id and component id. Results are mostly compared as
 * pointers, so a helper must return the very component held by the manager. The rest covers type
 * names and the checking of typed-in values.
 */
#include "model/FormLookups.h"
#include "base/Exceptions.h"
#include "base/FileText.h"
#include "base/SysUtils.h"
#include "model/FormManager.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxReports.h"
#include "model/KxShapes.h"
#include "model/LfmParser.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

// The designs of lookup_forms.lfm: several form blocks, one after another.
class Lookups : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string All = ReadFileText(std::string(KX_TEST_DATA_DIR) + "/lookup_forms.lfm");
    TLfmParser P;
    // Cuts the file at each "object" that begins a line; nested ones are indented and do not
    // match. With a match at 40 the block is 0 to 40, its newline included, and the next one
    // starts at 41, past that newline, so it cannot match itself again.
    for (size_t Start = 0; Start < All.size();) {
      size_t Next = All.find("\nobject ", Start);
      size_t End = Next == std::string::npos ? All.size() : Next + 1;
      auto F = P.Parse(std::string_view(All).substr(Start, End - Start));
      // A fatal failure in SetUp keeps the test body from running, so tests may rely on every form
      // being loaded.
      ASSERT_TRUE(F);
      Forms.AddForm(std::move(F));
      Start = End;
    }
    Customers = Forms.FindForm(12);
    ASSERT_TRUE(Customers);
  }
  // The form must exist; an id missing inside it gives null, which As would then dereference.
  const TkxComponent* C(int32_t FormId, int32_t Id) { return Forms.FindForm(FormId)->FindById(Id); }
  template <class T>
  const T& As(int32_t FormId, int32_t Id) {
    return dynamic_cast<const T&>(*C(FormId, Id));
  }

  // Owns all the forms; Customers and the pointers from C point into it.
  TFormManager Forms;
  const TkxForm* Customers = nullptr;
};

// The column name is "f" and the id, but some classes add a suffix: 14 gives "f14d" and 15 gives
// "f15src".
TEST_F(Lookups, Names) {
  EXPECT_EQ(TableStr(12), "t12");
  EXPECT_EQ(FieldStr(7), "f7");
  EXPECT_EQ(GetComponentColumnName(*C(12, 14)), "f14d");
  EXPECT_EQ(GetComponentColumnName(*C(12, 15)), "f15src");
  EXPECT_EQ(GetComponentColumnName(*C(12, 9)), "f9");
}

TEST_F(Lookups, ObjectFieldsAndLookupBoxes) {
  EXPECT_EQ(GetObjectFieldComponent(Forms, As<TkxObjectField>(12, 4)), C(20, 22));
  // The flag tells whether to go on when the shown component is itself a reference. Without it the
  // search stops at 22 on form 20; with it 22 is followed to 31 on form 30.
  EXPECT_EQ(GetSourceComponent(Forms, As<TkxObjectField>(12, 4), false), C(20, 22));
  EXPECT_EQ(GetSourceComponent(Forms, As<TkxObjectField>(12, 4), true), C(30, 31));
  EXPECT_EQ(GetSourceComponent(Forms, As<TkxObjectField>(12, 7), true), C(20, 21));
  EXPECT_EQ(GetObjectFieldComponent(Forms, As<TkxObjectField>(12, 8)), nullptr);
  EXPECT_EQ(GetComponentFieldType(Forms, C(12, 8)), flNone);
  EXPECT_EQ(GetLookupSourceComponent(Forms, As<TkxLookupComboBox>(12, 3)), C(20, 21));
  EXPECT_EQ(GetLookupSourceComponent(Forms, As<TkxLookupComboBox>(12, 6)), nullptr);
  EXPECT_TRUE(IsTreeSource(Forms, As<TkxLookupComboBox>(12, 5)));
  EXPECT_FALSE(IsTreeSource(Forms, As<TkxLookupComboBox>(12, 3)));
  EXPECT_FALSE(IsTreeSource(Forms, As<TkxLookupComboBox>(12, 6)));
}

TEST_F(Lookups, TypesTable) {
  // The columns are independent. Field 4 has type flObject yet is numeric, and both object fields
  // are named "Unknown", because the name is taken from the component without the form manager.
  struct {
    int32_t Id;
    int32_t Type;
    bool Numeric;
    const char* Name;
  } Cases[] = {
      {3, flObject, true, "Number"}, {4, flObject, true, "Unknown"},  {7, flText, false, "Unknown"},
      {8, flNone, false, "Unknown"}, {9, flNumber, true, "Number"},   {10, flBool, true, "Number"},
      {11, flDate, false, "Date"},   {13, flTime, false, "Time"},     {14, flNone, false, "Text"},
      {15, flNone, false, "Text"},   {16, flCounter, true, "Number"},
  };
  for (auto& T : Cases) {
    EXPECT_EQ(GetComponentFieldType(Forms, C(12, T.Id)), T.Type) << T.Id;
    EXPECT_EQ(IsNumericComponent(Forms, C(12, T.Id)), T.Numeric) << T.Id;
    EXPECT_EQ(ComponentTypeToStr(C(12, T.Id)), T.Name) << T.Id;
  }
  EXPECT_EQ(GetComponentFieldType(Forms, C(30, 32)), flRecId);
  EXPECT_FALSE(IsNumericComponent(Forms, nullptr));
}

// An object field may show another object field; a design in which such
// a chain comes back to where it began ends nowhere, and is no number.
TEST(LookupCycles, ObjectFieldShowingItselfIsNotNumeric) {
  // Field 2 goes through box 1 to form 50, field 2, which is itself. The test passes only if the
  // walk notices this and ends with false.
  TFormManager Forms;
  TLfmParser P;
  Forms.AddForm(P.Parse("object F: TkxForm\n  Id = 50\n"
                        "  object Box: TkxLookupComboBox\n    Id = 1\n    SourceTId = 50\n"
                        "    SourceFId = 2\n  end\n"
                        "  object Obj: TkxObjectField\n    Id = 2\n    ObjId = 1\n"
                        "    FieldId = 2\n  end\nend\n"));
  const TkxComponent* Obj = Forms.FindForm(50)->FindById(2);
  ASSERT_TRUE(Obj);
  EXPECT_FALSE(IsNumericComponent(Forms, Obj));
}

TEST_F(Lookups, FieldPaths) {
  // Each lookup step moves to the form the box draws from: the first City is box 3 on form 12, the
  // second is field 21 on form 20.
  EXPECT_EQ(FindComponentByFieldPath(Forms, *Customers, "City|City"), C(20, 21));
  EXPECT_EQ(FindComponentByFieldPath(Forms, *Customers, "city|country|name"), C(30, 31));
  EXPECT_EQ(FindComponentByFieldPath(Forms, *Customers, "Debt"), C(12, 9));
  // One unknown step makes the whole result null; no partial match is returned.
  EXPECT_EQ(FindComponentByFieldPath(Forms, *Customers, "City|Missing"), nullptr);
  EXPECT_EQ(FindComponentByFieldPath(Forms, *Customers, "Gone|X"), nullptr);
  // A step that is no lookup box stays in the same form.
  EXPECT_EQ(FindComponentByFieldPath(Forms, *Customers, "Debt|Active"), C(12, 10));
}

TEST_F(Lookups, FillRpFieldByPath) {
  auto Field = NewRpField();
  // The component stands for the first step of the path, and each later step becomes a nested sub
  // field: 12/3, then 20/22, then field 31. Parent leads back up the chain.
  FillRpFieldByPath(Forms, *C(12, 3), "City|Country|Name", *Field);
  EXPECT_EQ(Field->TId, 12);
  EXPECT_EQ(Field->FId, 3);
  EXPECT_EQ(Field->Tp, flObject);
  ASSERT_TRUE(Field->SubField);
  EXPECT_EQ(Field->SubField->Parent, Field.get());
  EXPECT_EQ(Field->SubField->TId, 20);
  EXPECT_EQ(Field->SubField->FId, 22);
  ASSERT_TRUE(Field->SubField->SubField);
  EXPECT_EQ(Field->SubField->SubField->FId, 31);
  EXPECT_EQ(Field->SubField->SubField->Tp, flText);

  auto Short = NewRpField();
  // Unlike the path search, this keeps what was resolved: the head is filled in and the chain just
  // ends there.
  FillRpFieldByPath(Forms, *C(12, 3), "City|Missing", *Short);
  EXPECT_EQ(Short->FId, 3);
  EXPECT_FALSE(Short->SubField);
}

TEST_F(Lookups, RpFieldComponent) {
  TReportData R;
  for (int S = 0; S < 2; ++S) {
    TRpSource* Src = R.Sources.AddSource();
    TRpField* F = Src->Fields.AddField();
    F->Id = 100;
    F->Zero = S == 0; // the first source gives the column no value
    F->TId = 12;
    F->FId = 3;
    TRpField* Sub = F->AddSubField();
    Sub->TId = 20;
    Sub->FId = 21;
  }
  // The innermost sub field decides, so 12/3 followed by 20/21 gives 21 on form 20.
  EXPECT_EQ(GetRpFieldComponent(Forms, R, 100), C(20, 21));
  EXPECT_EQ(GetRpFieldComponent(Forms, R, 101), nullptr);
  TReportData Empty;
  EXPECT_EQ(GetRpFieldComponent(Forms, Empty, 100), nullptr);
}

TEST_F(Lookups, LookupText) {
  int Calls = 0;
  auto Read = [&](const TkxLookupComboBox&, int64_t) {
    ++Calls;
    return std::string("A\\B\\C");
  };
  auto& Region = As<TkxLookupComboBox>(12, 5);
  // For a tree source only the last name is shown, indented by two spaces for each level above it:
  // C has two, hence four spaces. The flag asks for the whole path instead.
  EXPECT_EQ(GetLookupText(Forms, Region, 7, false, Read), "    C");
  EXPECT_EQ(GetLookupText(Forms, Region, 7, true, Read), "A\\B\\C");
  EXPECT_EQ(GetLookupText(Forms, As<TkxLookupComboBox>(12, 3), 7, false, Read), "A\\B\\C");
  // Counting restarts here because the calls above did read. A zero key or a box without a source
  // must give empty text without reading.
  Calls = 0;
  EXPECT_EQ(GetLookupText(Forms, Region, 0, false, Read), "");
  EXPECT_EQ(GetLookupText(Forms, As<TkxLookupComboBox>(12, 6), 5, false, Read), "");
  EXPECT_EQ(Calls, 0);
}

TEST_F(Lookups, TypeNames) {
  EXPECT_EQ(VarTypeToStr(Variant("x")), "Text");
  EXPECT_EQ(VarTypeToStr(Variant(true)), "Boolean");
  EXPECT_EQ(VarTypeToStr(Variant(int64_t(5))), "Number");
  EXPECT_EQ(VarTypeToStr(Variant(2.5)), "Number");
  EXPECT_EQ(VarTypeToStr(Variant::Null()), "");
  EXPECT_EQ(VarTypeToStr(Variant()), "");
  // Both the class and the text count: the wording must go on to name a field, and a plain
  // Exception with the same message is refused.
  EXPECT_TRUE(IsInvalidValueError(EDatabaseError("Invalid value for field 'f1'")));
  EXPECT_FALSE(IsInvalidValueError(EDatabaseError("Invalid value for fields")));
  EXPECT_FALSE(IsInvalidValueError(Exception("Invalid value for field 'f1'")));
}

TEST_F(Lookups, CheckFieldValue) {
  // V is passed by reference and may be rewritten: "1.50" comes back as "1.5". The decimal sign is
  // a point, a check box takes "1" but not "true", and Out matters only in the accepted rows.
  struct {
    int32_t Id;
    const char* In;
    bool Ok;
    const char* Out;
  } Cases[] = {
      {3, "12", true, "12"},    {3, "1.5", false, ""},   {16, "x", false, ""},
      {10, "1", true, "1"},     {10, "true", false, ""}, {9, "1,5", false, ""},
      {9, "1.50", true, "1.5"}, {9, "abc", false, ""},   {14, "anything", true, "anything"},
  };
  for (auto& T : Cases) {
    std::string V = T.In;
    EXPECT_EQ(CheckFieldValue(C(12, T.Id), V), T.Ok) << T.Id << " " << T.In;
    if (T.Ok) {
      EXPECT_EQ(V, T.Out) << T.Id << " " << T.In;
    }
  }
  // Well formed, but February has no day 31, so the calendar is checked as well as the pattern.
  std::string Bad = "31.02.2024";
  EXPECT_FALSE(CheckFieldValue(C(12, 11), Bad));
}

} // namespace
} // namespace kx
