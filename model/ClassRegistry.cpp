/*
 * Maps class names, in any ASCII letter case, to factories that build form components. The
 * constructor fills the table with the built-in classes, and one shared instance serves both
 * CreateComponent functions. An index from folded name to position finds the entry, while the
 * entry list keeps the spelling and order of registration.
 */
#include "model/ClassRegistry.h"

#include "base/Utf8.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "model/KxPivotGrid.h"
#include "model/KxShapes.h"

namespace kx {

namespace {

// Builds a throwaway T just to ask its class name, so T must be default-constructible without side
// effects that matter.
template <class T>
void Add(TkxClassRegistry& R) {
  R.Register(T().ClassName(), [] { return std::make_unique<T>(); });
}

} // namespace

TkxClassRegistry::TkxClassRegistry() {
  // The classes a form design can name, in the design reader's table order.
  Add<TkxLabel>(*this);
  Add<TkxEdit>(*this);
  Add<TkxCalcEdit>(*this);
  Add<TkxDateEdit>(*this);
  Add<TkxMemo>(*this);
  Add<TkxCheckBox>(*this);
  Add<TkxComboBox>(*this);
  Add<TkxLookupComboBox>(*this);
  Add<TkxImage>(*this);
  Add<TkxDBImage>(*this);
  Add<TkxShape>(*this);
  Add<TkxFile>(*this);
  Add<TkxGrid>(*this);
  Add<TkxGroupBox>(*this);
  Add<TkxPageControl>(*this);
  Add<TkxTabSheet>(*this);
  Add<TkxForm>(*this);
  Add<TkxQueryGrid>(*this);
  Add<TkxObjectField>(*this);
  Add<TkxTimeEdit>(*this);
  Add<TkxCounter>(*this);
  Add<TkxButton>(*this);
  Add<TkxChart>(*this);
  Add<TkxPivotGrid>(*this);
  Add<TkxRecordId>(*this);
}

TkxClassRegistry& TkxClassRegistry::Instance() {
  static TkxClassRegistry Registry;
  return Registry;
}

// Folds only A to Z, so "TAb" gives "tab" and the bytes of non-ASCII UTF-8 letters stay unchanged.
std::string TkxClassRegistry::Key(std::string_view Name) {
  std::string K(Name);
  for (char& C : K)
    if (C >= 'A' && C <= 'Z') C = char(C + 32);
  return K;
}

const TkxClassRegistry::TEntry* TkxClassRegistry::Find(std::string_view Name) const {
  auto It = FIndex.find(Key(Name));
  return It == FIndex.end() ? nullptr : &FEntries[It->second];
}

void TkxClassRegistry::Register(std::string_view Name, TkxComponentFactory Factory) {
  // The size before the push is the new entry's position: with 25 entries the index stores 25. A
  // name already known keeps its position and first spelling, and only its factory is replaced.
  auto [It, Added] = FIndex.emplace(Key(Name), FEntries.size());
  if (!Added) {
    FEntries[It->second].Factory = std::move(Factory);
    return;
  }
  FEntries.push_back({std::string(Name), std::move(Factory)});
}

bool TkxClassRegistry::IsRegistered(std::string_view Name) const {
  return Find(Name) != nullptr;
}

std::unique_ptr<TkxComponent> TkxClassRegistry::Create(std::string_view Name) const {
  const TEntry* E = Find(Name);
  // An unknown name yields a plain TkxControl, not null; IsRegistered tells the two cases apart.
  if (!E) return std::make_unique<TkxControl>();
  return E->Factory();
}

std::vector<std::string> TkxClassRegistry::Names() const {
  std::vector<std::string> Result;
  for (auto& E : FEntries)
    Result.push_back(E.Name);
  return Result;
}

TkxComponent* CreateComponent(std::string_view ClassName, TkxComponent& Owner) {
  return Owner.InsertComponent(TkxClassRegistry::Instance().Create(ClassName));
}

// Without an owner, the caller holds the component.
std::unique_ptr<TkxComponent> CreateComponent(std::string_view ClassName) {
  return TkxClassRegistry::Instance().Create(ClassName);
}

} // namespace kx
