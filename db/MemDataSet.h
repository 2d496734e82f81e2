// The in-memory dataset: columns defined by hand (FieldDefs, then
// CreateTable), rows added with Append/Insert and Post. Copies of other
// datasets (CopyDataSet) and the layers' scratch tables live in it.
#pragma once

#include "db/DataSet.h"

namespace kx {

class TMemDataSet : public TDataSet {
public:
  // Takes the current FieldDefs as the structure; the dataset stays closed.
  void CreateTable();
  // Closes and drops rows and structure.
  void Clear();
  bool TableCreated() const { return FCreated; }

protected:
  void InternalOpen() override;

private:
  bool FCreated = false;
};

// Rebuilds Dest's structure from Source's columns (name, type, size, required,
// position) and, with CopyRows, fills it with every row of Source (opened when
// closed), the copied rows counting as unchanged. Source returns to its row.
void CopyDataSet(TMemDataSet& Dest, TDataSet& Source, bool CopyRows);

} // namespace kx
