/*
 * Turns a component into its column name and finds the field by it; reading the value uses the
 * same lookup.
 */
#include "data/ComponentField.h"

#include "db/DataSet.h"
#include "model/FormLookups.h"

namespace kx {

TField& GetComponentField(TDataSet& DataSet, const TkxComponent& Component) {
  return DataSet.FieldByName(GetComponentColumnName(Component));
}

Variant GetComponentFieldValue(TDataSet& DataSet, const TkxComponent& Component) {
  return GetComponentField(DataSet, Component).Value();
}

} // namespace kx
