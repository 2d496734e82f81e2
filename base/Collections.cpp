/*
 * Keeps owned items in an ordered list and lets an item find or change its place, or move to
 * another list. The item's back pointer and the list that owns it must agree, so Add and
 * SetCollection update both. An index is searched for rather than stored, so it stays right after
 * other items move.
 */
#include "base/Collections.h"

#include "base/Exceptions.h"

#include <algorithm>

namespace kx {

namespace {

[[noreturn]] void IndexError(int Index) {
  throw EListError("List index (" + std::to_string(Index) + ") out of bounds");
}

} // namespace

int TCollectionItem::Index() const {
  if (!FCollection) return -1;
  auto& L = FCollection->FItems;
  for (size_t I = 0; I < L.size(); ++I)
    if (L[I].get() == this) return int(I);
  return -1;
}

void TCollectionItem::SetIndex(int Value) {
  int Cur = Index();
  if (Cur < 0) return;
  auto& L = FCollection->FItems;
  if (Value < 0 || Value >= int(L.size())) IndexError(Value);
  if (Value == Cur) return;
  // Value is the final position, counted after the erase: moving A to 2 in A B C D gives B C A D.
  std::unique_ptr<TCollectionItem> Me = std::move(L[size_t(Cur)]);
  L.erase(L.begin() + Cur);
  L.insert(L.begin() + Value, std::move(Me));
}

void TCollectionItem::SetCollection(TCollection* Value) {
  if (Value == FCollection) return;
  if (!Value) throw EListError("A collection item cannot leave its collection");
  // The checks come before anything moves, so a refused call leaves both lists unchanged. The
  // class must match exactly; a derived one is refused.
  if (std::type_index(typeid(*this)) != Value->FItemClass)
    throw EListError("The collection does not hold items of this class");
  if (!FCollection) throw EListError("The item belongs to no collection");
  auto& L = FCollection->FItems;
  int Cur = Index();
  std::unique_ptr<TCollectionItem> Me = std::move(L[size_t(Cur)]);
  L.erase(L.begin() + Cur);
  FCollection = Value;
  Value->FItems.push_back(std::move(Me));
}

TCollectionItem* TCollection::Items(int Index) const {
  if (Index < 0 || Index >= Count()) IndexError(Index);
  return FItems[size_t(Index)].get();
}

TCollectionItem* TCollection::Add(std::unique_ptr<TCollectionItem> Item) {
  const TCollectionItem& Added = *Item;
  if (std::type_index(typeid(Added)) != FItemClass)
    throw EListError("The collection does not hold items of this class");
  Item->FCollection = this;
  FItems.push_back(std::move(Item));
  return FItems.back().get();
}

} // namespace kx
