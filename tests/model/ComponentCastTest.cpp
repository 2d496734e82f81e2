// The remembering cast answers as dynamic_cast does, for every registered
// class, whichever class was asked about before: to a base, to a sibling
// rule mixin (a cross cast with an offset), and to an unrelated class.
#include "model/ComponentCast.h"
#include "model/ClassRegistry.h"
#include "model/FieldRules.h"
#include "model/KxComponent.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace kx {
namespace {

template <class T>
void ExpectSameAsDynamicCast(TkxComponent& C, const char* Target, const std::string& Class) {
  EXPECT_EQ(ComponentCast<T>(&C), dynamic_cast<T*>(&C)) << Class << " as " << Target;
  const TkxComponent& Const = C;
  EXPECT_EQ(ComponentCast<const T>(&Const), dynamic_cast<const T*>(&Const))
      << "const " << Class << " as " << Target;
}

TEST(ComponentCastTest, AnswersAsDynamicCastForEveryClassInTurn) {
  const std::vector<std::string> Names = TkxClassRegistry::Instance().Names();
  ASSERT_FALSE(Names.empty());
  std::vector<std::unique_ptr<TkxComponent>> Objects;
  for (const std::string& N : Names)
    Objects.push_back(TkxClassRegistry::Instance().Create(N));
  // Twice over, so the second round meets remembered answers after a
  // change of class at every step.
  for (int Round = 0; Round < 2; ++Round)
    for (size_t I = 0; I < Objects.size(); ++I) {
      TkxComponent& C = *Objects[I];
      ExpectSameAsDynamicCast<TkxControl>(C, "TkxControl", Names[I]);
      ExpectSameAsDynamicCast<TkxField>(C, "TkxField", Names[I]);
      ExpectSameAsDynamicCast<TkxForm>(C, "TkxForm", Names[I]);
      ExpectSameAsDynamicCast<TkxCustomGrid>(C, "TkxCustomGrid", Names[I]);
      ExpectSameAsDynamicCast<TRequiredRule>(C, "TRequiredRule", Names[I]);
      ExpectSameAsDynamicCast<TFieldSizeRule>(C, "TFieldSizeRule", Names[I]);
      ExpectSameAsDynamicCast<TCheckExpressionRule>(C, "TCheckExpressionRule", Names[I]);
    }
}

TEST(ComponentCastTest, NullStaysNullAndAWrongReferenceRaises) {
  TkxComponent* None = nullptr;
  EXPECT_EQ(ComponentCast<TkxControl>(None), nullptr);
  std::unique_ptr<TkxComponent> Edit = TkxClassRegistry::Instance().Create("TkxEdit");
  EXPECT_EQ(&ComponentRef<TkxField>(*Edit), dynamic_cast<TkxField*>(Edit.get()));
  EXPECT_THROW(ComponentRef<TkxForm>(*Edit), std::bad_cast);
}

} // namespace
} // namespace kx
