// The shared lists: property changes, unique pointers, values, variables,
// parameters and the UTF-8 string list's comparison.
#include "base/SharedLists.h"

#include "base/Exceptions.h"
#include "base/Utf8.h"

namespace kx {

namespace {

// An Index equal to Count is refused too, so an empty list refuses every index.
void CheckIndex(int Index, size_t Count) {
  if (Index < 0 || size_t(Index) >= Count)
    throw EListError("List index (" + std::to_string(Index) + ") out of bounds");
}

} // namespace

TUniPropData& TUniPropList::GetProps(int Index) const {
  CheckIndex(Index, FItems.size());
  return *FItems[size_t(Index)];
}

TUniPropData* TUniPropList::FindProp(const TkxControl* Control, std::string_view PropName) const {
  for (const auto& P : FItems)
    if (P->Control == Control && P->PropName == PropName) return P.get();
  return nullptr;
}

TUniPropData& TUniPropList::AddProp(TkxControl* Control, std::string_view PropName) {
  if (TUniPropData* P = FindProp(Control, PropName)) return *P;
  // Each item has its own heap block, so references handed out earlier survive the vector's
  // growth; they end with Clear.
  FItems.push_back(std::make_unique<TUniPropData>(TUniPropData{Control, std::string(PropName)}));
  return *FItems.back();
}

void* TUniList::Items(int Index) const {
  CheckIndex(Index, FItems.size());
  return FItems[size_t(Index)];
}

int TUniList::IndexOf(const void* P) const {
  for (size_t I = 0; I < FItems.size(); ++I)
    if (FItems[I] == P) return int(I);
  return -1;
}

// A linear search comes before each append, so a pointer added again keeps its first position.
// Null is stored like any other pointer.
int TUniList::AddUnique(void* P) {
  int I = IndexOf(P);
  if (I >= 0) return I;
  FItems.push_back(P);
  return int(FItems.size()) - 1;
}

uint32_t TCardinalList::GetValues(int Index) const {
  CheckIndex(Index, FItems.size());
  return FItems[size_t(Index)];
}

TVrData& TVarList::GetVars(int Index) const {
  CheckIndex(Index, FItems.size());
  return *FItems[size_t(Index)];
}

TVrData& TVarList::AddVar(std::string_view Name, const Variant& Value) {
  // A second variable of the same name is reachable by index only, as FindVar stops at the first.
  FItems.push_back(std::make_unique<TVrData>(TVrData{std::string(Name), Value}));
  return *FItems.back();
}

TVrData* TVarList::FindVar(std::string_view Name) const {
  for (const auto& V : FItems)
    if (Utf8CompareText(V->Name, Name) == 0) return V.get();
  return nullptr;
}

// --- TParamList ---

TParamData& TParamList::GetParams(int Index) const {
  CheckIndex(Index, FItems.size());
  return *FItems[size_t(Index)];
}

const std::string& TParamList::GetNames(int Index) const {
  return GetParams(Index).Name;
}

TParamData* TParamList::FindParam(std::string_view Name) const {
  for (const auto& P : FItems)
    if (Utf8CompareText(P->Name, Name) == 0) return P.get();
  return nullptr;
}

TParamData& TParamList::AddParam(std::string_view Name, const Variant& Value, void* Obj) {
  // The braces follow the field order of TParamData, so Obj comes before Value, unlike in the
  // arguments. No event fires and no duplicate is looked for here.
  FItems.push_back(std::make_unique<TParamData>(TParamData{std::string(Name), Obj, Value, nullptr}));
  return *FItems.back();
}

void TParamList::DoGetParam(const std::string& Name) {
  if (OnGetParam) OnGetParam(*this, Name);
}

void TParamList::DoSetParam(const std::string& Name) {
  if (OnSetParam) OnSetParam(*this, Name);
}

Variant TParamList::GetValues(std::string_view NameView) {
  const std::string Name(NameView); // the event may change what the view points at
  DoGetParam(Name);
  // Looked up after the event: its handler may have added the parameter.
  const TParamData* P = FindParam(Name);
  return P ? P->Value : Variant::Null();
}

void TParamList::SetValues(std::string_view NameView, const Variant& V) {
  // Copied because the view may point into text that the write or the handler changes.
  const std::string Name(NameView);
  // Only the value is replaced; an object attached to the parameter stays with its link.
  if (TParamData* P = FindParam(Name))
    P->Value = V;
  else
    AddParam(Name, V, nullptr);
  DoSetParam(Name);
}

void* TParamList::GetObjects(std::string_view NameView) {
  const std::string Name(NameView);
  DoGetParam(Name);
  const TParamData* P = FindParam(Name);
  return P ? P->Obj : nullptr;
}

void TParamList::SetObjects(std::string_view NameView, void* O) {
  // The null link replaces the one kept for an earlier object, which would otherwise describe the
  // wrong object.
  SetObjects(NameView, O, nullptr);
}

void TParamList::SetHostObject(std::string_view Name, HostObject* O) {
  SetObjects(Name, O, O ? O->Link() : nullptr);
}

void TParamList::SetObjects(std::string_view NameView, void* O, std::shared_ptr<HostLink> L) {
  const std::string Name(NameView);
  TParamData* P = FindParam(Name);
  // AddParam is silent, so OnSetParam fires just once, below, when object and link are both in
  // place.
  if (!P) P = &AddParam(Name, Variant::Null(), O);
  P->Obj = O;
  P->ObjLink = std::move(L);
  DoSetParam(Name);
}

Variant TParamList::GetValueFromIndex(int Index) {
  // A copy, since the handler may free the item that holds the name. The item is then fetched
  // again by index, with a new range check, so a list cleared meanwhile raises EListError instead
  // of reading freed memory.
  std::string Name = GetParams(Index).Name;
  DoGetParam(Name);
  return GetParams(Index).Value; // the handler may have cleared the list
}

void TParamList::SetValueFromIndex(int Index, const Variant& V) {
  TParamData& P = GetParams(Index);
  P.Value = V;
  // The handler gets a temporary copy of the name, which stays valid even if it clears the list. P
  // may dangle after this call and is not used again.
  DoSetParam(std::string(P.Name));
}

void* TParamList::GetObjectFromIndex(int Index) {
  std::string Name = GetParams(Index).Name;
  DoGetParam(Name);
  // Fetched anew for the same reason as in GetValueFromIndex: no reference is held across the
  // event.
  return GetParams(Index).Obj;
}

void TParamList::SetObjectFromIndex(int Index, void* O) {
  TParamData& P = GetParams(Index);
  P.Obj = O;
  // The old link belongs to the object just replaced.
  P.ObjLink.reset();
  DoSetParam(std::string(P.Name));
}

void TParamList::SetHostObjectFromIndex(int Index, HostObject* O) {
  TParamData& P = GetParams(Index);
  P.Obj = O;
  // A null O clears the link along with the pointer, so the two always change together.
  P.ObjLink = O ? O->Link() : nullptr;
  DoSetParam(std::string(P.Name));
}

// --- TStringListUtf8 ---

int TStringListUtf8::DoCompareText(std::string_view S1, std::string_view S2) const {
  // The handler's number is returned unchanged, and CaseSensitive is not consulted.
  if (OnCompare) return OnCompare(*this, S1, S2);
  if (!CaseSensitive()) return Utf8CompareText(S1, S2);
  return Utf8CompareStr(S1, S2);
}

} // namespace kx
