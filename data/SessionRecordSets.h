// The record sets a session has opened, as the session holds them: an
// owning list of TSsRecordSet. The record set itself (dataset, form copy,
// parent and children, events) belongs to its own unit; here it is only the
// polymorphic base the list owns and frees, so the session can be built and
// tested before record sets exist.
#pragma once

#include <memory>
#include <vector>

namespace kx {

// Base of the server-side record set of one form or query in one session.
class TSsRecordSet {
public:
  TSsRecordSet() = default;
  TSsRecordSet(const TSsRecordSet&) = delete;
  TSsRecordSet& operator=(const TSsRecordSet&) = delete;
  virtual ~TSsRecordSet() = default;
};

class TSsRecordSets {
public:
  TSsRecordSets() = default;
  TSsRecordSets(const TSsRecordSets&) = delete;
  TSsRecordSets& operator=(const TSsRecordSets&) = delete;
  ~TSsRecordSets() { Clear(); }

  int Count() const { return int(FItems.size()); }
  TSsRecordSet* Items(int Index) const; // EListError outside the list
  // Appends; the list owns the record set from then on.
  TSsRecordSet* Add(std::unique_ptr<TSsRecordSet> RecordSet);
  // Removes and frees RecordSet; false when it is not in the list.
  bool Delete(const TSsRecordSet* RecordSet);
  // Frees every record set, the last added first (a later one may refer to
  // an earlier one).
  void Clear();

private:
  std::vector<std::unique_ptr<TSsRecordSet>> FItems;
};

} // namespace kx
