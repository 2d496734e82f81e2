#include "data/SessionRecordSets.h"

#include "base/Exceptions.h"

#include <algorithm>
#include <string>

namespace kx {

Variant TSsRecordSet::GetComponentFieldValue(const TkxComponent&) {
  throw EInvalidOperation("This record set has no field values");
}

TSsRecordSet* TSsRecordSets::Items(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EListError("Record set index out of range: " + std::to_string(Index));
  return FItems[size_t(Index)].get();
}

TSsRecordSet* TSsRecordSets::Add(std::unique_ptr<TSsRecordSet> RecordSet) {
  FItems.push_back(std::move(RecordSet));
  return FItems.back().get();
}

bool TSsRecordSets::Delete(const TSsRecordSet* RecordSet) {
  auto It = std::find_if(FItems.begin(), FItems.end(),
                         [&](const auto& P) { return P.get() == RecordSet; });
  if (It == FItems.end()) return false;
  // Out of the list before it is freed: its destructor may look at the list.
  std::unique_ptr<TSsRecordSet> Gone = std::move(*It);
  FItems.erase(It);
  return true;
}

void TSsRecordSets::Clear() {
  while (!FItems.empty()) {
    std::unique_ptr<TSsRecordSet> Gone = std::move(FItems.back());
    FItems.pop_back();
  }
}

} // namespace kx
