// The field rules, said once per class (model/FieldRules.h), read back through
// the three places that used to keep their own class lists: the design reader
// (which rule names a class accepts), Assign (which rules a copy takes) and
// the getters. Each row is one class given every rule in its design; the
// copies of the old lists differed in two places only, kept as they were: an
// image field's Assign leaves its check expression, and a lookup box reads and
// copies FieldSize while GetFieldSize answers 0 for it.
#include "model/ClassRegistry.h"
#include "model/KxForm.h"
#include "model/KxProps.h"
#include "model/LfmParser.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

struct TRulesCase {
  const char* Name;
  const char* Class;
  const char* Expression;
  const char* DefaultValue;
  const char* CheckExpression;
  bool Required;
  bool Editable; // the design says False; a class without the rule answers True
  int32_t FieldSize;
  const char* CopiedCheckExpression; // after Assign to a fresh object of the class
};

const TRulesCase RulesCases[] = {
    {"Label", "TkxLabel", "e", "", "", false, true, 0, ""},
    {"Edit", "TkxEdit", "e", "d", "c", true, false, 7, "c"},
    {"Memo", "TkxMemo", "e", "d", "c", true, false, 7, "c"},
    {"NumberField", "TkxCalcEdit", "e", "d", "c", true, false, 0, "c"},
    {"DateField", "TkxDateEdit", "e", "d", "c", true, false, 0, "c"},
    {"TimeField", "TkxTimeEdit", "e", "d", "c", true, false, 0, "c"},
    {"CheckBoxHasNoRequired", "TkxCheckBox", "e", "d", "c", false, false, 0, "c"},
    {"Counter", "TkxCounter", "", "", "c", true, true, 0, "c"},
    {"ComboBox", "TkxComboBox", "e", "d", "c", true, false, 7, "c"},
    {"LookupBoxHasNoTextSize", "TkxLookupComboBox", "e", "d", "c", true, false, 0, "c"},
    {"ImageFieldCopyLeavesItsCheck", "TkxDBImage", "", "", "c", true, true, 0, ""},
    {"FileField", "TkxFile", "", "", "c", true, true, 7, "c"},
    {"ObjectFieldHasNone", "TkxObjectField", "", "", "", false, true, 0, ""},
    {"RecordIdHasNone", "TkxRecordId", "", "", "", false, true, 0, ""},
};

class FieldRules : public ::testing::TestWithParam<TRulesCase> {};

TEST_P(FieldRules, ReadCopiedAndAnsweredPerClass) {
  const TRulesCase& C = GetParam();
  const std::string Design = std::string("object F: TkxForm\n  object X: ") + C.Class +
                             "\n"
                             "    Expression = 'e'\n"
                             "    DefaultValue = 'd'\n"
                             "    CheckExpression = 'c'\n"
                             "    Required = True\n"
                             "    Editable = False\n"
                             "    FieldSize = 7\n"
                             "  end\n"
                             "end\n";
  TLfmParser P;
  auto Form = P.Parse(Design);
  ASSERT_TRUE(Form);
  const TkxComponent* X = Form->FindComponent("X");
  ASSERT_NE(X, nullptr);
  EXPECT_STREQ(X->ClassName(), C.Class);
  auto ExpectRules = [&](const TkxComponent* P, const std::string& Check) {
    EXPECT_EQ(GetExpression(P), C.Expression);
    EXPECT_EQ(GetDefaultValue(P), C.DefaultValue);
    EXPECT_EQ(GetCheckExpression(P), Check);
    EXPECT_EQ(GetRequired(P), C.Required);
    EXPECT_EQ(GetEditable(P), C.Editable);
    EXPECT_EQ(GetFieldSize(P), C.FieldSize);
  };
  ExpectRules(X, C.CheckExpression);

  std::unique_ptr<TkxComponent> Copy = CreateComponent(C.Class);
  Copy->Assign(*X);
  SCOPED_TRACE("the copy");
  ExpectRules(Copy.get(), C.CopiedCheckExpression);
}

INSTANTIATE_TEST_SUITE_P(Classes, FieldRules, ::testing::ValuesIn(RulesCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A rule the class does not carry is not read: its value is skipped whole,
// so a value that is no number breaks nothing.
TEST(FieldRulesReader, SkipsRulesTheClassDoesNotCarry) {
  TLfmParser P;
  auto Form = P.Parse("object F: TkxForm\n  object X: TkxCalcEdit\n    FieldSize = 'wide'\n"
                      "  end\nend\n");
  ASSERT_TRUE(Form);
  EXPECT_EQ(GetFieldSize(Form->FindComponent("X")), 0);
}

} // namespace
} // namespace kx
