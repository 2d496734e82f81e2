// The record sets a session has opened, as the session holds them: an
// owning list of TSsRecordSet. The record set itself (dataset, form copy,
// parent and children, events) belongs to its own unit; here it is only the
// polymorphic base the list owns and frees, so the session can be built and
// tested before record sets exist.
#pragma once

#include "base/Variant.h"

#include <memory>
#include <vector>

namespace kx {

class IExprRecordSet;
class TkxComponent;
class TkxForm;

// Base of the server-side record set of one form or query in one session.
class TSsRecordSet {
public:
  TSsRecordSet() = default;
  TSsRecordSet(const TSsRecordSet&) = delete;
  TSsRecordSet& operator=(const TSsRecordSet&) = delete;
  virtual ~TSsRecordSet() = default;

  // --- what the builder's SQL dialect reads of a record set ---
  // Its [:Field] and [!Field] read the current values of the parent's (and
  // the parent's parent's) form, its braces are evaluated as expressions of
  // the parent. The defaults are those of a record set with no form and no
  // parent.
  // The parent record set: the form record set a sub-form or query belongs
  // to; null for a top-level or report record set.
  virtual TSsRecordSet* GetParent() const { return nullptr; }
  // The private form copy; null for a query record set.
  virtual TkxForm* GetFormCopy() const { return nullptr; }
  // The current row's value of the component's column (data/ComponentField);
  // a missing column raises the dataset's error. EInvalidOperation by default.
  virtual Variant GetComponentFieldValue(const TkxComponent& Component);
  // The record set as expressions see it; null when it has none.
  virtual IExprRecordSet* GetExprRecordSet() { return nullptr; }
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
