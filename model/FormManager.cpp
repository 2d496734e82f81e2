/*
 * Stores the forms in a vector of owning pointers and answers look-ups by walking it from the
 * front, so a miss costs a full scan. Of the look-ups, only the one by position throws; the others
 * return null. The list queries hand out the same plain pointers, so every result is valid only
 * while the manager lives.
 */
#include "model/FormManager.h"

#include "base/Exceptions.h"
#include "base/StringList.h"
#include "base/Utf8.h"
#include "model/KxForm.h"

#include <string>

namespace kx {

TFormManager::TFormManager() = default;
TFormManager::~TFormManager() = default;

const TkxForm* TFormManager::AddForm(std::unique_ptr<TkxForm> Form) {
  if (!Form) throw EInvalidOperation("TFormManager.AddForm: no form given");
  FForms.push_back(std::move(Form));
  return FForms.back().get();
}

const TkxForm* TFormManager::GetForms(int Index) const {
  if (Index < 0 || Index >= FormCount())
    throw EListError("List index (" + std::to_string(Index) + ") out of bounds");
  return FForms[size_t(Index)].get();
}

const TkxForm* TFormManager::FindForm(int32_t Id) const {
  for (const auto& F : FForms)
    if (F->Id == Id) return F.get();
  return nullptr;
}

const TkxForm* TFormManager::FindFormByName(std::string_view Name) const {
  for (const auto& F : FForms)
    if (Utf8CompareText(F->FormCaption, Name) == 0) return F.get();
  return nullptr;
}

// The list's objects are untyped; its readers only read the designs.
void TFormManager::AllForms(TStringList& List) const {
  // A top-level form has PId 0, so these are simply the children of parent 0.
  SubForms(0, List);
}

void TFormManager::SubForms(int32_t ParentId, TStringList& List) const {
  List.Clear();
  for (const auto& F : FForms)
    if (F->PId == ParentId) List.AddObject(F->FormCaption, const_cast<TkxForm*>(F.get()));
}

} // namespace kx
