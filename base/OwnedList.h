// A list that owns its items and hands them out by position: the shape of
// most design lists (sources, fields, rights, menu items). Index errors raise
// EListError, as the class library's lists do.
#pragma once

#include "base/Exceptions.h"

#include <memory>
#include <string>
#include <vector>

namespace kx {

template <class T>
class TOwnedList {
public:
  int Count() const { return int(FItems.size()); }
  T* Items(int Index) const {
    if (Index < 0 || Index >= Count())
      throw EListError("List index (" + std::to_string(Index) + ") out of bounds");
    return FItems[size_t(Index)].get();
  }
  void Clear() { FItems.clear(); }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

protected:
  T* Append(std::unique_ptr<T> Item) {
    FItems.push_back(std::move(Item));
    return FItems.back().get();
  }
  T* Append() { return Append(std::make_unique<T>()); }
  std::vector<std::unique_ptr<T>> FItems;
};

} // namespace kx
