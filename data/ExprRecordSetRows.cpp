// What the expression language's aggregates and row functions read of a
// record set: whether its query grid is refreshed by hand, opening when it
// is flagged to open, and a read-only walk of its rows.
#include "data/SessionRecordSets.h"

#include "model/KxGrids.h"

namespace kx {

bool TSsRecordSet::ManualRefresh() {
  return FQueryGrid && FQueryGrid->ManualRefresh;
}

bool TSsRecordSet::OpenIfNeeded() {
  if (!FNeedOpen) return true;
  // A failed open clears the flag too, so the data set tells the truth.
  return TryOpen() && FDataSet->Active();
}

void TSsRecordSet::ReadRows(const std::function<bool()>& Visit) {
  if (!FDataSet->Active()) return;
  FDataSet->ReadRows(Visit);
}

} // namespace kx
