/*
 * Builds form designs in memory, with no database read. Each function gets a form from NewForm,
 * which sets its id and its parent form's id, lets Add create the controls on it, and hands the
 * form back with shared ownership. Control ids are fixed, so tests can name fields by number.
 */
#include "data/FormFixture.h"

#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxShapes.h"

namespace kx::test {

namespace {

// F creates the component and Parent places it: the form itself or a box on it. The field name
// follows the id, so 101 becomes Field101.
template <class T>
T* Add(TkxForm& F, TkxWinControl& Parent, int Id) {
  T* C = F.CreateComponent<T>();
  C->Id = Id;
  C->FieldName = "Field" + std::to_string(Id);
  C->SetParent(&Parent);
  return C;
}

std::shared_ptr<TkxForm> NewForm(int Id, int PId) {
  auto F = std::make_shared<TkxForm>();
  F->Id = Id;
  F->PId = PId;
  return F;
}

} // namespace

std::shared_ptr<TkxForm> ShopItemsForm() {
  auto F = NewForm(1, 0);
  auto* Box = F->CreateComponent<TkxGroupBox>();
  Box->SetParent(F.get());
  Add<TkxEdit>(*F, *Box, 101)->FieldSize = 40;
  Add<TkxCalcEdit>(*F, *Box, 102);
  Add<TkxDBImage>(*F, *F, 103);
  Add<TkxFile>(*F, *F, 104)->FieldSize = 50;
  Add<TkxDateEdit>(*F, *F, 105);
  Add<TkxObjectField>(*F, *F, 106);
  Add<TkxRecordId>(*F, *F, 107);
  return F;
}

std::shared_ptr<TkxForm> ShopNotesForm() {
  auto F = NewForm(2, 1);
  Add<TkxEdit>(*F, *F, 201);
  Add<TkxCalcEdit>(*F, *F, 202);
  return F;
}

std::shared_ptr<TkxForm> EditImageFileForm(int Id, int PId) {
  auto F = NewForm(Id, PId);
  Add<TkxEdit>(*F, *F, 101);
  Add<TkxDBImage>(*F, *F, 102);
  Add<TkxFile>(*F, *F, 103);
  return F;
}

std::shared_ptr<TkxForm> NoColumnsForm(int Id, int PId) {
  auto F = NewForm(Id, PId);
  Add<TkxObjectField>(*F, *F, 11);
  Add<TkxRecordId>(*F, *F, 12);
  return F;
}

} // namespace kx::test
