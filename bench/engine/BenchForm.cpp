/*
 * Creates each control through the form itself, then one lambda gives it its id and the form as
 * its parent.
 */
#include "BenchForm.h"

#include "model/KxFields.h"
#include "model/KxForm.h"

namespace kx {

std::shared_ptr<TkxForm> DemoProductsForm() {
  auto F = std::make_shared<TkxForm>();
  F->Id = 4;
  auto Add = [&](auto* C, int Id) {
    C->Id = Id;
    C->SetParent(F.get());
  };
  Add(F->CreateComponent<TkxEdit>(), 401);
  Add(F->CreateComponent<TkxCalcEdit>(), 402);
  Add(F->CreateComponent<TkxComboBox>(), 403);
  return F;
}

} // namespace kx
