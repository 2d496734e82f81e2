// Collections of items of one class, as scripts see them (TCollection,
// TCollectionItem): an item knows its collection and its index, and moving
// it to another collection checks the item class, so a typed list never
// holds an item of a foreign class.
#pragma once

#include "base/HostObject.h"

#include <memory>
#include <typeindex>
#include <vector>

namespace kx {

class TCollection;

class TCollectionItem : public HostObject {
public:
  ~TCollectionItem() override = default;
  TCollection* Collection() const { return FCollection; }
  int Index() const;
  // Moves the item to another position of its collection (EListError outside it).
  void SetIndex(int Value);
  // Moves the item into another collection, which takes it; EListError when
  // that collection holds another item class; nil is refused.
  void SetCollection(TCollection* Value);
  std::string_view ImplClassName() const override { return "TCollectionItem"; }

private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
};

class TCollection : public HostObject {
public:
  explicit TCollection(std::type_index ItemClass) : FItemClass(ItemClass) {}
  TCollection(const TCollection&) = delete;
  TCollection& operator=(const TCollection&) = delete;
  ~TCollection() override = default;

  int Count() const { return int(FItems.size()); }
  TCollectionItem* Items(int Index) const; // EListError outside the list
  void Clear() { FItems.clear(); }
  // Appends an item of the collection's item class (EListError for another).
  TCollectionItem* Add(std::unique_ptr<TCollectionItem> Item);
  std::type_index ItemClass() const { return FItemClass; }
  std::string_view ImplClassName() const override { return "TCollection"; }

private:
  friend class TCollectionItem;
  std::type_index FItemClass;
  std::vector<std::unique_ptr<TCollectionItem>> FItems;
};

} // namespace kx
