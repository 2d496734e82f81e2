// The user filter: reading "FILTER:" texts (with their error cases), range
// values, and conditions found by field name.
#include "model/FilterObject.h"
#include "base/Exceptions.h"
#include "model/KxFields.h"
#include "model/KxForm.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

// A plain snapshot of one condition, so that a whole filter can be compared with == against a
// table.
struct Cond {
  int32_t FieldId;
  bool IsNot, IsNull;
  std::string Values; // joined by ";"
  friend bool operator==(const Cond&, const Cond&) = default;
};

// Two values "a" and "" join to "a;", so a final empty value stays visible. No values and one
// empty value both give an empty string, so the join cannot tell these two apart.
std::vector<Cond> Conditions(const TFilterObject& F) {
  std::vector<Cond> R;
  for (int I = 0; I < F.Count(); ++I) {
    const TFilterField* X = F.Fields(I);
    std::string V;
    for (int J = 0; J < X->Values.Count(); ++J)
      V += (J ? ";" : "") + X->Values[J];
    R.push_back({X->FieldId, X->IsNot, X->IsNull, V});
  }
  return R;
}

// Conditions are parted by " ~~ ", and each holds field id, not flag, null flag and values,
// divided by "|". Only "1" sets a flag in these cases: the "x" in "7|x|1" reads as false without
// an error. The prefix is matched by case, and a text without it gives an empty filter instead of
// an error.
TEST(FilterObjectTest, LoadsFilterTexts) {
  struct Case {
    const char* Text;
    std::vector<Cond> Expected;
  };
  const Case Cases[] = {
      {"FILTER:12|1|0|a;b", {{12, true, false, "a;b"}}},
      {"FILTER:12|0|1| ~~ 7|x|1|10 .. 20", {{12, false, true, ""}, {7, false, true, "10 .. 20"}}},
      {"FILTER:3|1|1|a;", {{3, true, true, "a;"}}},
      {"FILTER:", {}},
      {"filter:12|1|0|a", {}},
      {"", {}},
      {"12|1|0|a", {}},
  };
  for (auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    TkxForm Form;
    TFilterObject F(Form);
    // This condition has to be gone after Load even when the text is empty or lacks the prefix.
    F.AddField(); // Load starts afresh
    F.Load(C.Text);
    EXPECT_EQ(Conditions(F), C.Expected);
  }
  TkxForm Form;
  TFilterObject F(Form);
  F.Load("FILTER:3|1|1|a;");
  EXPECT_EQ(F.Fields(0)->Values.Count(), 2); // a final empty value
}

// A condition joins the filter before its parts are read, so the failing one stays behind with
// whatever was set. "5|1" leaves id 5 with the not flag on and then fails on the absent third
// part, while an id that is no whole number leaves id 0. Conditions read earlier are kept.
TEST(FilterObjectTest, MalformedTextsRaiseAfterAppendingWhatWasRead) {
  struct Case {
    const char* Text;
    bool ConvertError; // else a list-index error
    std::vector<Cond> Expected;
  };
  const Case Cases[] = {
      {"FILTER:5|0|0|a ~~ ", false, {{5, false, false, "a"}, {0, false, false, ""}}},
      {"FILTER:5|1", false, {{5, true, false, ""}}},
      {"FILTER:x|1|0|a", true, {{0, false, false, ""}}},
      {"FILTER:1|0|0|a ~~ 2.5|0|0|b", true, {{1, false, false, "a"}, {0, false, false, ""}}},
  };
  for (auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    TkxForm Form;
    TFilterObject F(Form);
    if (C.ConvertError)
      EXPECT_THROW(F.Load(C.Text), EConvertError);
    else
      EXPECT_THROW(F.Load(C.Text), EListError);
    EXPECT_EQ(Conditions(F), C.Expected);
  }
}

// The first " .. ", blanks included, splits a value, so "a .. b .. c" gives "a" and "b .. c". A
// value without it counts as the end, and its start is empty: "15" gives "" and "15", and so does
// "10..20" with its whole text.
TEST(FilterObjectTest, RangeValues) {
  struct Case {
    const char* Value;
    const char* Start;
    const char* End;
  };
  const Case Cases[] = {
      {"10 .. 20", "10", "20"}, {" .. 20", "", "20"},           {"15", "", "15"},
      {"5 .. ", "5", ""},       {"a .. b .. c", "a", "b .. c"}, {"10..20", "", "10..20"},
  };
  TkxForm Form;
  TFilterField F(Form);
  for (auto& C : Cases)
    F.Values.Add(C.Value);
  // Values were added in the order of the table, so the same index serves both lists.
  for (int I = 0; I < F.Values.Count(); ++I) {
    SCOPED_TRACE(Cases[I].Value);
    EXPECT_EQ(F.Value(I), Cases[I].Start);
    EXPECT_EQ(F.EndValue(I), Cases[I].End);
  }
  EXPECT_THROW(F.Value(99), EListError);
}

// The limit counts characters: 255 letters of two bytes are 510 bytes, whereas a cut at 255 bytes
// would split the 128th letter. It applies to the end part of a range, and the single value keeps
// all 600 bytes.
TEST(FilterObjectTest, EndValueIsCutAfter255Characters) {
  TkxForm Form;
  TFilterField F(Form);
  std::string Long;
  for (int I = 0; I < 300; ++I)
    Long += "я"; // two bytes each
  F.Values.Add("a .. " + Long);
  std::string End = F.EndValue(0);
  EXPECT_EQ(End.size(), 510u); // 255 whole characters
  EXPECT_EQ(End, Long.substr(0, 510));
  F.Values.Add(Long); // a single value stays whole
  EXPECT_EQ(F.EndValue(1), Long);
}

// The form owns both fields, so the raw pointers need no delete.
struct FormWithFields {
  TkxForm Form;
  FormWithFields() {
    auto* City = Form.CreateComponent<TkxEdit>();
    City->Id = 4;
    City->FieldName = "Город";
    City->SetParent(&Form);
    auto* Age = Form.CreateComponent<TkxCalcEdit>();
    Age->Id = 5;
    Age->FieldName = "Age";
    Age->SetParent(&Form);
  }
};

// A condition stores only the field's id and looks the name up in the form, which is why it shows
// the field's own spelling. Names match without regard to case, Cyrillic included. FindField
// returns null for a known field without a condition but raises for an unknown name.
TEST(FilterObjectTest, ConditionsByFieldName) {
  FormWithFields W;
  TFilterObject& F = W.Form.Filter;
  TFilterField* City = F.AddField("ГОРОД");
  EXPECT_EQ(City->FieldId, 4);
  EXPECT_EQ(City->FieldName(), "Город");
  EXPECT_EQ(F.FindField("город"), City);
  EXPECT_EQ(F.FindField("age"), nullptr); // a field without a condition
  // The plus sign turns each lambda into a plain function pointer. Without it the two would have
  // different types and could not share one list.
  for (auto Op : {+[](TFilterObject& X) { X.AddField("Nope"); },
                  +[](TFilterObject& X) { X.FindField("Nope"); }}) {
    try {
      Op(F);
      // Reached only if the call raised nothing.
      ADD_FAILURE();
    } catch (const Exception& E) {
      EXPECT_STREQ(E.what(), "Field not found: Nope");
    }
  }
  TFilterField* Gone = F.AddField();
  Gone->FieldId = 99;
  EXPECT_EQ(Gone->FieldName(), ""); // its component no longer exists

  TkxForm Other;
  TFilterObject Foreign(Other);
  TFilterField* NotOurs = Foreign.AddField();
  F.DeleteField(NotOurs); // not in this filter: nothing happens
  // The two left are those for City and id 99.
  EXPECT_EQ(F.Count(), 2);
  F.DeleteField(City);
  EXPECT_EQ(F.Count(), 1);
  EXPECT_EQ(F.Fields(0), Gone);
  F.Clear();
  EXPECT_EQ(F.Count(), 0);
}

} // namespace
} // namespace kx
