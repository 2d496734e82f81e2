// The data-set field of a form component, on a dataset of the "shop"
// fixture's item table: the column each component class maps to, the field
// found or the data set's error for a missing column, and the value.
#include "data/ComponentField.h"
#include "data/TestDatabase.h"

#include "base/Exceptions.h"
#include "base/Utf8.h"
#include "data/DBEngine.h"
#include "data/KxDataSet.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxShapes.h"

#include <gtest/gtest.h>

#include <memory>

namespace kx::test {
namespace {

class ComponentField : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Engine = std::make_unique<TDBEngine>(Client());
    Engine->SetDatabase(BuildTestDatabase("shop"));
    Engine->Connect();
  }
  static void TearDownTestSuite() { Engine.reset(); }
  static std::unique_ptr<TkxDataSet> Items(const std::string& Where) {
    return Engine->OpenDataSet("select id, f101, f102, f103, f103src, f104, f104d from t1 " +
                               Where + " order by id");
  }
  template <class T>
  static std::unique_ptr<T> Component(int32_t Id) {
    auto C = std::make_unique<T>();
    C->Id = Id;
    return C;
  }
  static inline std::unique_ptr<TDBEngine> Engine;
};

TEST_F(ComponentField, EachClassFindsItsColumn) {
  auto D = Items("where id = 1");
  struct {
    std::unique_ptr<TkxComponent> C;
    const char* Column;
    const char* Value; // "-" for Null
  } Cases[] = {
      {Component<TkxEdit>(101), "F101", "Pen"},
      {Component<TkxCalcEdit>(102), "F102", "1.5"},
      // A database image by its source file name, a file by its description.
      {Component<TkxDBImage>(103), "F103SRC", "dot.png"},
      {Component<TkxFile>(104), "F104D", "-"},
  };
  for (auto& C : Cases) {
    TField& F = GetComponentField(*D, *C.C);
    EXPECT_TRUE(SameText(F.FieldName(), C.Column)) << F.FieldName();
    EXPECT_EQ(&F, D->FindField(C.Column)) << C.Column;
    Variant V = GetComponentFieldValue(*D, *C.C);
    EXPECT_EQ(V.IsNull() ? std::string("-") : F.AsString(), C.Value) << C.Column;
  }
}

TEST_F(ComponentField, MissingColumnRaisesTheDataSetError) {
  auto D = Engine->OpenDataSet("select id, f101 from t1");
  struct {
    std::unique_ptr<TkxComponent> C;
    const char* Column;
  } Cases[] = {
      {Component<TkxEdit>(999), "f999"},    // no such field on the form's table
      {Component<TkxFile>(104), "f104d"},   // the query left the column out
      {std::make_unique<TkxLabel>(), "f0"}, // not a field: no id of its own
  };
  for (auto& C : Cases) {
    try {
      GetComponentField(*D, *C.C);
      ADD_FAILURE() << C.Column << " found";
    } catch (const EDatabaseError& E) {
      EXPECT_NE(E.Message().find(std::string("Field not found: \"") + C.Column + "\""),
                std::string::npos)
          << E.Message();
    }
    EXPECT_THROW(GetComponentFieldValue(*D, *C.C), EDatabaseError) << C.Column;
  }
}

TEST_F(ComponentField, ValueFollowsTheCurrentRowAndIsNullWithoutOne) {
  auto D = Items("");
  auto Edit = Component<TkxEdit>(101);
  EXPECT_EQ(GetComponentFieldValue(*D, *Edit).AsString(), "Pen");
  D->Next();
  EXPECT_EQ(GetComponentFieldValue(*D, *Edit).AsString(), "Ink, blue");
  auto Empty = Items("where id = 0");
  EXPECT_TRUE(GetComponentFieldValue(*Empty, *Edit).IsNull());
}

} // namespace
} // namespace kx::test
